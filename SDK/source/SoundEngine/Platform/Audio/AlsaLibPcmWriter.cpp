// alsa-lib's own calls for an ALSA stream's pump (AlsaPcmWriter.h).
#include "Platform/Audio/AlsaPcmWriter.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformPipeSignal.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace ZK::Platform
{
namespace
{
// A PCM polls on one descriptor or a few (a plug-in chain may add its own); one with more is waited
// for by alsa-lib alone, without the wake signal.
constexpr int kMostPcmDescriptors = 8;
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

snd_pcm_t* Pcm(void* pcm)
{
    return static_cast<snd_pcm_t*>(pcm);
}

// snd_pcm_wait, watching wakeSignal beside the PCM's own descriptors. alsa-lib itself tells, with a
// wait of no time, whether the PCM has room or is in an error state, as its own wait does after each
// poll; the poll only waits for something to ask it about.
int WaitForRoomOrWake(void* handle, int timeoutMs, int wakeSignal)
{
    snd_pcm_t* pcm = Pcm(handle);
    const int count = wakeSignal >= 0 ? snd_pcm_poll_descriptors_count(pcm) : 0;
    if (count <= 0 || count > kMostPcmDescriptors)
        return snd_pcm_wait(pcm, timeoutMs);
    pollfd descriptors[kMostPcmDescriptors + 1];
    if (snd_pcm_poll_descriptors(pcm, descriptors, static_cast<unsigned>(count)) != count)
        return snd_pcm_wait(pcm, timeoutMs);
    descriptors[count] = pollfd{wakeSignal, POLLIN, 0};
    const int64_t deadline = PerformanceCounter() + int64_t{std::max(0, timeoutMs)} * kNanosecondsPerMillisecond;
    for (;;)
    {
        if (const int answer = snd_pcm_wait(pcm, 0); answer != 0)
            return answer;
        const int64_t left = deadline - PerformanceCounter();
        if (timeoutMs >= 0 && left <= 0)
            return 0;
        const int pollMs =
            timeoutMs < 0 ? -1 : static_cast<int>((left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
        const int ready = poll(descriptors, static_cast<nfds_t>(count + 1), pollMs);
        if (ready < 0 && errno != EINTR)
            return -errno;
        if ((descriptors[count].revents & POLLIN) != 0)
            return kAlsaWaitWoken;
    }
}
} // namespace

AlsaPcmWriter AlsaLibPcmWriter()
{
    AlsaPcmWriter writer;
    writer.write = [](void* pcm, const float* interleaved, unsigned long frames) -> long {
        // A PCM may write into a pipe (the file plug-in): a reader that went fails the write
        // instead of ending the process.
        ZkScopedPipeSignalHold hold;
        return snd_pcm_writei(Pcm(pcm), interleaved, frames);
    };
    writer.wait = &WaitForRoomOrWake;
    writer.avail = [](void* pcm) -> long { return snd_pcm_avail(Pcm(pcm)); };
    return writer;
}
} // namespace ZK::Platform
