// A stream's open (its Initialize) may wait on its device for ever: ALSA's file plug-in opening a
// FIFO that no reader has opened, a sound server that does not answer. The engine's end must not
// wait for it, and a thread that waits so must touch nothing the end frees. So such an open runs
// on a thread of its own ("ZK stream open") that holds one reference to the stream, while the
// caller waits for its answer; and an owner that ends can stop waiting
// (StopWaitingForStreamOpens): every open waited for, and every one started until
// WaitForStreamOpensAgain, is then left at once. A left open goes on alone on its thread, which
// touches only the stream (the layer's own object, on the C++ heap) and what the stream's open
// touches; when the open returns, the thread drops its reference, and the stream closes whatever
// it opened with its last reference (the caller, told that the open failed, releases its own).
//
// The stream is told that its open was left (StreamOpenAnswer::left) and from then on answers
// every call with a failure without reading what the open thread still writes: a left open never
// makes a stream usable.
//
// Threading: OpenOnItsOwnThread on any thread (it waits); Stop/WaitForStreamOpensAgain on any
// thread, in pairs. An open answered in time is joined before OpenOnItsOwnThread returns; a left
// one's thread is let go. Ownership: the open thread owns one reference to the stream and its
// share of the answer's record; the waiting state is never destroyed (a left thread may end while
// the process ends).
#pragma once

#include "Platform/Audio/AudioObject.h"

#include <functional>

namespace ZK::Platform
{
struct StreamOpenAnswer
{
    AudioResult result = kAudioFail; // the open's own answer, when not left
    bool left = false;               // the caller stopped waiting: the open goes on alone
};

// Runs open() on a thread of its own holding a reference to stream, and waits for its answer
// unless the waits are stopped. No thread to be had: kAudioOutOfMemory, the open never run.
StreamOpenAnswer OpenOnItsOwnThread(IAudioUnknown& stream, std::function<AudioResult()> open);

// Until WaitForStreamOpensAgain, every open waited for (or started) is left at once.
void StopWaitingForStreamOpens();
void WaitForStreamOpensAgain();
} // namespace ZK::Platform
