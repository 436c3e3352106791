// A stream's open (its Initialize) and its end (a stop, or its close) may wait on its device for
// ever: ALSA's file plug-in opening a FIFO that no reader has opened, or writing into one whose
// reader stopped reading, a sound server that does not answer. The engine's end must not wait for
// them, and a thread that waits so must touch nothing the end frees. So such a call runs on a
// thread of its own that holds one reference to the object the call works on, while the caller
// waits for its answer: an open ("ZK stream open") until it answers, an end ("ZK stream end") at
// most kStreamEndPatienceMs. And an owner that ends can stop waiting (StopWaitingForStreamOpens):
// every call waited for, and every open started until WaitForStreamOpensAgain, is then left at
// once (an open not started yet never runs; an end always runs, since what it closes must close).
// A left call goes on alone on its thread, which touches only that object (the layer's own, on the
// C++ heap) and what the call touches; when the call returns, the thread drops its reference, so
// that the object closes whatever it still holds with its last reference, and only then tells its
// answer: a call answered in time has nothing left to wait on.
//
// The caller is told that its call was left (StreamCallAnswer::left) and from then on answers
// every call with a failure without reading what the call's thread still writes: a left open never
// makes a stream usable, a left end never lets it play again.
//
// Threading: OpenOnItsOwnThread and EndOnItsOwnThread on any thread (they wait);
// Stop/WaitForStreamOpensAgain on any thread, in pairs. A call answered in time is joined before
// the caller returns; a left one's thread is let go. Ownership: the call's thread owns one
// reference to the object and its share of the answer's record; the waiting state is never
// destroyed (a left thread may end while the process ends).
#pragma once

#include "Platform/Audio/AudioObject.h"

#include <cstdint>
#include <functional>

namespace ZK::Platform
{
// How long a stream's end waits for its device before it leaves it: a device that answers ends in
// a few periods of sound (a write of one period, and what a file output still holds).
constexpr uint32_t kStreamEndPatienceMs = 100;

struct StreamCallAnswer
{
    AudioResult result = kAudioFail; // the call's own answer, when not left
    bool left = false;               // the caller stopped waiting: the call goes on alone
};

// Runs open() on a thread of its own holding a reference to stream, and waits for its answer
// unless the waits are stopped. No thread to be had: kAudioOutOfMemory, the open never run.
StreamCallAnswer OpenOnItsOwnThread(IAudioUnknown& stream, std::function<AudioResult()> open);
// Runs end() on a thread of its own holding a reference to target, and waits for its answer at
// most kStreamEndPatienceMs (not at all while the waits are stopped). No thread to be had: end()
// runs on the caller's thread.
StreamCallAnswer EndOnItsOwnThread(IAudioUnknown& target, std::function<AudioResult()> end);

// Until WaitForStreamOpensAgain, every call waited for (or open started) is left at once.
void StopWaitingForStreamOpens();
void WaitForStreamOpensAgain();
} // namespace ZK::Platform
