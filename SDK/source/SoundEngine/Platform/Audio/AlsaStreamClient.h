// AlsaStreamClient: a stream client on an ALSA PCM. Streams are 32-bit float, interleaved
// (read-write access), at the mix rate of 48 kHz; the buffer holds the requested duration and a
// period lasts about the device period. A rate other than the PCM's own is converted by alsa-lib's
// plug layer only when the stream asks for automatic conversion; otherwise it is refused, so that
// the program converts the rate itself.
//
// Padding is the buffer size less what snd_pcm_avail reports free. An underrun (-EPIPE) is
// recovered (the PCM is prepared again and restarts with the next write); a device that is gone
// (-ENODEV) or a PCM in a bad state (-EBADFD) makes every later call answer
// kAudioDeviceInvalidated. The event of an event-driven stream is set by an AlsaPump once per
// period.
//
// A released buffer is written whole: a PCM that takes fewer frames than it reported free (a
// plug-in's estimate; the write answers -EAGAIN) is waited for until it has room for the rest.
// One that has none within the time its whole buffer plays has stalled: the release answers
// kAudioFail (the sink reports the device lost), never success for frames it dropped.
//
// Threading: one stream, one driving thread (plus the pump). Ownership: the PCM is opened by
// Initialize and closed with the last reference.
#pragma once

#include "Platform/Audio/StreamInterfaces.h"

#include <string>

namespace ZK::Platform
{
constexpr uint32_t kAlsaMixRateHz = 48000;
constexpr uint16_t kAlsaMixChannels = 2;
constexpr int64_t kAlsaDefaultPeriod = 10 * kDurationUnitsPerMillisecond;
constexpr int64_t kAlsaMinimumPeriod = 3 * kDurationUnitsPerMillisecond;

// The calls that move a stream's frames into its PCM (pcm is alsa-lib's snd_pcm_t): alsa-lib's
// own in what ships; a test stands in for them with a PCM of its own behaviour.
struct AlsaPcmWriter
{
    // As snd_pcm_writei: the frames taken, or a negative error (-EAGAIN: no room now).
    long (*write)(void* pcm, const float* interleaved, unsigned long frames);
    // As snd_pcm_wait: 1 once the PCM has room, 0 at the time-out, or a negative error.
    int (*wait)(void* pcm, int timeoutMs);
};
AlsaPcmWriter AlsaLibPcmWriter();

// The format ALSA streams mix in: 32-bit float, stereo, 48 kHz, extensible.
WaveFormat AlsaStreamMixFormat();
// A client on the PCM of that name (not opened yet); null when out of memory.
IStreamClient2* MakeAlsaStreamClient(std::string pcmName, AlsaPcmWriter writer = AlsaLibPcmWriter());
} // namespace ZK::Platform
