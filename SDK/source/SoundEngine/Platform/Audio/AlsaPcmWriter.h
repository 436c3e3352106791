// The calls through which an ALSA stream moves its frames into its PCM (pcm is alsa-lib's
// snd_pcm_t): alsa-lib's own in what ships; a test stands in for them with a PCM of its own
// behaviour (one that takes part of each write, or one whose writes block for their frames' time).
//
// Threading: the calls are made on the stream's pump (AlsaPump.h). Ownership: plain functions.
#pragma once

namespace ZK::Platform
{
struct AlsaPcmWriter
{
    // As snd_pcm_writei: the frames taken, or a negative error (-EAGAIN: no room now).
    long (*write)(void* pcm, const float* interleaved, unsigned long frames);
    // As snd_pcm_wait: 1 once the PCM has room, 0 at the time-out, or a negative error.
    int (*wait)(void* pcm, int timeoutMs);
};
AlsaPcmWriter AlsaLibPcmWriter();
} // namespace ZK::Platform
