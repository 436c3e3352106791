// AlsaStreamClient: a stream client on an ALSA PCM. Streams are 32-bit float, interleaved
// (read-write access), at the mix rate of 48 kHz; the buffer holds the requested duration and a
// period lasts about the device period. A rate other than the PCM's own is converted by alsa-lib's
// plug layer only when the stream asks for automatic conversion; otherwise it is refused, so that
// the program converts the rate itself.
//
// The stream behaves as a shared-mode stream of the platform the engine was made for: releasing a
// buffer never waits on the device, and the padding is the frames that have not played yet. This
// matters because the engine releases its buffers inside its lock: a PCM whose writes block while
// it claims its whole buffer free (a file output read at real-time pace) would hold that lock for
// every write, and one that never fills (alsa-lib's null PCM) would be rendered as fast as the
// machine can. So a released buffer goes into the stream's frame ring (AlsaFrameRing.h), as long
// as the stream's buffer; the stream's pump (AlsaPump.h) writes the ring on to the PCM, at the pace
// of real time where the PCM sets none itself, and sets the stream's event whenever room comes
// free. The padding is what is still to play: what the ring holds and what the PCM holds by its
// own report, or, for a PCM that claims its whole buffer free, by the play clock. It is counted as
// what was released less what has played, so that it is one consistent figure: it never rises
// between two releases, the room it shows is always granted by the next buffer request, and the
// frames queued in all stay within one buffer's time.
//
// An underrun (-EPIPE) is recovered (the PCM is prepared again and restarts with the next write);
// a device that is gone (-ENODEV), a PCM in a bad state (-EBADFD), a write the PCM failed (-EIO:
// the file plug-in's pipe lost its reader, whose SIGPIPE is held, PlatformPipeSignal.h) or one that
// gives no room for a whole buffer's time (a sound server that stopped answering) makes every
// later call answer the failure the pump latched: kAudioDeviceInvalidated, or kAudioFail for no
// room. Frames are never reported played that the PCM did not take. Stop is prompt, even while
// the pump waits for room the PCM does not give, and no failure: the stream can be started again.
//
// Initialize opens and configures the PCM on a thread of its own (StreamCallThread.h), since the
// open may never answer (the file plug-in's FIFO without a reader); a stream whose open its owner
// stopped waiting for answers kAudioDeviceInvalidated to every call, and closes the PCM the open
// made when the open's thread lets it go.
//
// A write the PCM holds for longer than its whole buffer plays (a file output whose FIFO reader
// stopped reading: the write does not return until the reader reads again or goes) is a stall,
// not a loss (AlsaPump.h), since a second stream could not write past it either: the stream keeps
// its PCM open, so that the reader that comes back finds its writer and hears the stream go on,
// and meanwhile drops what it is released, counting it played at the pace of real time, so that
// its owner renders on in real time (its calls are served, what it plays ends in time) and nothing
// rendered during the stall is delivered late. When the write returns, what the ring held from
// before is discarded and the stream plays on. Only what the PCM (and the FIFO) took before the
// stall is heard late. A stream that stays stalled is one stream: no second one is opened on the
// device, and none is left behind.
//
// The stream's end may wait on the device for ever too: a write into the file plug-in's FIFO whose
// reader stopped reading (and stays) does not return, and the stop joins the pump that makes it;
// the drop and the close write out what the plug-in holds, into the same full FIFO. So a stop, and
// the close with the last reference, run on a thread of their own (StreamCallThread.h) after the
// owner's event is detached from the pump, and the owner waits for them kStreamEndPatienceMs at
// most. A stop not done by then is left: it answers kAudioDeviceInvalidated, and so does every
// later call, as for a lost device. What a left end keeps is the stream's device record alone
// (AlsaStreamDevice.h): the PCM, the ring and the pump's thread and wake-up descriptor; it closes
// them once the write returns (the reader reads again, or goes).
//
// Threading: one stream, one driving thread (plus the pump, the open's thread during Initialize,
// and the end's during a stop or the close). Ownership: the PCM is opened by Initialize; it and
// what goes with it (AlsaStreamDevice) close with the last reference to them.
#pragma once

#include "Platform/Audio/AlsaPcmWriter.h"
#include "Platform/Audio/StreamInterfaces.h"

#include <string>

namespace ZK::Platform
{
constexpr uint32_t kAlsaMixRateHz = 48000;
constexpr uint16_t kAlsaMixChannels = 2;
constexpr int64_t kAlsaDefaultPeriod = 10 * kDurationUnitsPerMillisecond;
constexpr int64_t kAlsaMinimumPeriod = 3 * kDurationUnitsPerMillisecond;

// The format ALSA streams mix in: 32-bit float, stereo, 48 kHz, extensible.
WaveFormat AlsaStreamMixFormat();
// A client on the PCM of that name (not opened yet); null when out of memory.
IStreamClient2* MakeAlsaStreamClient(std::string pcmName, AlsaPcmWriter writer = AlsaLibPcmWriter());
} // namespace ZK::Platform
