// The calls through which an ALSA stream moves its frames into its PCM and learns what the PCM
// still holds (pcm is alsa-lib's snd_pcm_t): alsa-lib's own in what ships; a test stands in for
// them with a PCM of its own behaviour (one that takes part of each write, one whose writes block
// for their frames' time, one that keeps a queue draining at its own pace as a sound card does).
//
// Threading: the calls are made on the stream's pump (AlsaPump.h). Ownership: plain functions.
#pragma once

namespace ZK::Platform
{
// What a PCM's wait answers when the descriptor it was given to watch became readable first.
constexpr int kAlsaWaitWoken = 2;

struct AlsaPcmWriter
{
    // As snd_pcm_writei: the frames taken, or a negative error (-EAGAIN: no room now).
    long (*write)(void* pcm, const float* interleaved, unsigned long frames);
    // As snd_pcm_wait (1 once the PCM has room, 0 at the time-out, or a negative error), except that
    // it also ends as soon as wakeSignal (a descriptor, left unread; -1: none) can be read, and then
    // answers kAlsaWaitWoken: so that a stop need not wait out a PCM that has no room.
    int (*wait)(void* pcm, int timeoutMs, int wakeSignal);
    // As snd_pcm_avail: the frames the PCM has room for, or a negative error.
    long (*avail)(void* pcm);
};
AlsaPcmWriter AlsaLibPcmWriter();
} // namespace ZK::Platform
