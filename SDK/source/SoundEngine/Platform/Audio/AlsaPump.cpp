#include "Platform/Audio/AlsaPump.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformPipeSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ZK::Platform
{
namespace
{
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;
// Waits that said the PCM had room, each followed by a write that took nothing, before the PCM
// counts as stalled (a wait that lies would otherwise hold the pump for ever).
constexpr uint32_t kMaxWaitsWithoutProgress = 4;

bool IsDeviceGone(long error)
{
    return error == -ENODEV || error == -EBADFD || error == -ENXIO;
}

int MillisecondsRoundedUp(int64_t nanoseconds)
{
    return static_cast<int>((nanoseconds + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
}
} // namespace

bool AlsaPump::Start(const Stream& stream)
{
    Stop();
    m_stream = stream;
    m_stream.periodFrames = std::max<uint32_t>(1, std::min(stream.periodFrames, stream.bufferFrames));
    m_stopping.store(false, std::memory_order_release);
    m_playedFrames.store(0, std::memory_order_release);
    m_writeSince.store(0, std::memory_order_release);
    m_wakeSignal = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeSignal < 0)
        return false;
    ThreadProperties properties;
    properties.name = "ZK ALSA pump";
    if (StartThread(m_thread, &Main, this, properties).status != ThreadStartStatus::Started)
    {
        close(m_wakeSignal);
        m_wakeSignal = -1;
        return false;
    }
    return true;
}

void AlsaPump::Stop()
{
    if (!m_thread.IsValid())
        return;
    m_stopping.store(true, std::memory_order_release);
    Wake();
    JoinThread(m_thread);
    close(m_wakeSignal);
    m_wakeSignal = -1;
    m_playedFrames.store(0, std::memory_order_release);
}

void AlsaPump::Wake() const
{
    if (m_wakeSignal < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeSignal, &one, sizeof(one));
}

void AlsaPump::Main(void* argument)
{
    static_cast<AlsaPump*>(argument)->Run();
}

bool AlsaPump::WaitForWake(int timeoutMilliseconds) const
{
    pollfd wake{m_wakeSignal, POLLIN, 0};
    if (poll(&wake, 1, std::max(0, timeoutMilliseconds)) <= 0 || (wake.revents & POLLIN) == 0)
        return false;
    TakeWake();
    return true;
}

void AlsaPump::TakeWake() const
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeSignal, &count, sizeof(count));
}

void AlsaPump::SetEvent() const
{
    std::lock_guard guard(m_eventLock);
    if (m_stream.event != nullptr)
        m_stream.event->Set();
}

void AlsaPump::DetachEvent()
{
    std::lock_guard guard(m_eventLock);
    m_stream.event = nullptr;
}

int64_t AlsaPump::BufferPlayNanoseconds() const
{
    return static_cast<int64_t>((uint64_t{m_stream.bufferFrames} * kPerformanceFrequencyHz + m_stream.rateHz - 1) /
                                m_stream.rateHz);
}

void AlsaPump::Run()
{
    AlsaPlayClock clock(m_stream.rateHz);
    const uint32_t period = m_stream.periodFrames;
    const int periodMilliseconds =
        std::max(1, MillisecondsRoundedUp(int64_t{period} * PerformanceFrequency() / m_stream.rateHz));
    // The most the writes run ahead of real time: what the PCM's own buffer holds.
    const uint32_t lead = m_stream.bufferFrames;
    uint64_t written = 0; // frames taken from the ring since the start
    while (!Stopping())
    {
        uint32_t frames = 0;
        const float* interleaved = m_stream.ring->Readable(period, frames);
        AudioResult result = kAudioOk;
        if (frames == 0)
        {
            // Nothing to write: the PCM plays on, and its owner is woken once a period to fill
            // the room that came free.
            if (WaitForWake(periodMilliseconds))
                continue;
            result = ReportPlayed(clock, written);
        }
        else
        {
            const int64_t now = PerformanceCounter();
            if (clock.Ahead(now) + frames > lead)
            {
                // As far ahead of real time as the PCM's buffer: the next write waits for its
                // frames' worth of time to pass.
                WaitForWake(MillisecondsRoundedUp(clock.TimeUntilAhead(lead - frames, now)));
                continue;
            }
            // A write the PCM holds for longer than its whole buffer plays is a stall (Stalled).
            m_writeSince.store(now, std::memory_order_release);
            result = WriteWhole(interleaved, frames);
            if (Stopping())
                return; // the stream discards what is left, with the PCM's queue
            // Out of the ring before they count as played: the room the owner is shown is there.
            m_stream.ring->Consume(frames);
            written += frames;
            const int64_t wrote = PerformanceCounter();
            if (wrote - now > BufferPlayNanoseconds())
                written += DiscardStaleFrames();
            if (AudioSucceeded(result))
            {
                clock.Wrote(frames, wrote);
                result = ReportPlayed(clock, written);
            }
            // Only now, with what the stall left discarded and counted: the owner fills the ring
            // again from what it renders now.
            m_writeSince.store(0, std::memory_order_release);
        }
        if (AudioFailed(result))
        {
            m_failure.store(result, std::memory_order_release);
            SetEvent();
            return;
        }
        SetEvent();
    }
}

bool AlsaPump::Stalled(int64_t now) const
{
    const int64_t since = m_writeSince.load(std::memory_order_acquire);
    return since != 0 && now - since > BufferPlayNanoseconds();
}

uint32_t AlsaPump::DiscardStaleFrames()
{
    const uint32_t stale = m_stream.ring->Fill();
    m_stream.ring->Consume(stale);
    return stale;
}

AudioResult AlsaPump::WriteWhole(const float* interleaved, uint32_t frames)
{
    uint32_t left = frames;
    bool recovered = false;
    uint32_t waitsWithoutProgress = 0;
    while (left > 0)
    {
        long written = m_stream.writer.write(m_stream.pcm, interleaved, left);
        if (written == -EAGAIN || written == 0)
        {
            // The PCM took fewer frames than it reported free: the rest waits for room.
            if (++waitsWithoutProgress > kMaxWaitsWithoutProgress)
                return kAudioFail;
            const int ready = WaitForRoom();
            if (ready == kAlsaWaitWoken)
                return kAudioOk; // stopping
            if (ready == 0)
                return kAudioFail; // stalled: no room within a whole buffer's time
            if (ready > 0)
                continue;
            written = ready;
        }
        if (written < 0)
        {
            // One recovery per write: a PCM that underruns again at once drops the rest, and is
            // recovered at the next write.
            if (recovered)
                break;
            if (const AudioResult result = Recover(written); AudioFailed(result))
                return result;
            recovered = true;
            continue;
        }
        left -= static_cast<uint32_t>(written);
        interleaved += static_cast<size_t>(written) * m_stream.channels;
        waitsWithoutProgress = 0;
    }
    return kAudioOk;
}

AudioResult AlsaPump::Recover(long error)
{
    if (IsDeviceGone(error))
        return kAudioDeviceInvalidated;
    // A recovery prepares the PCM again, and a plug-in may write out what it holds meanwhile.
    ZkScopedPipeSignalHold hold;
    if (snd_pcm_recover(m_stream.pcm, static_cast<int>(error), 1) < 0)
        return kAudioDeviceInvalidated;
    return kAudioOk;
}

int AlsaPump::WaitForRoom() const
{
    const int64_t deadline = PerformanceCounter() + BufferPlayNanoseconds();
    for (;;)
    {
        if (Stopping())
            return kAlsaWaitWoken;
        const int64_t left = std::max<int64_t>(0, deadline - PerformanceCounter());
        const int ready = m_stream.writer.wait(m_stream.pcm, MillisecondsRoundedUp(left), m_wakeSignal);
        if (ready != kAlsaWaitWoken)
            return ready;
        // Woken by a stop, which ends the wait, or by new frames in the ring, which give the PCM no
        // room: the wait goes on for the rest of its time.
        TakeWake();
        if (left == 0 && !Stopping())
            return 0;
    }
}

AudioResult AlsaPump::ReportPlayed(AlsaPlayClock& clock, uint64_t written)
{
    long available = m_stream.writer.avail(m_stream.pcm);
    const bool underran = available < 0;
    if (underran)
    {
        if (const AudioResult recovered = Recover(available); AudioFailed(recovered))
            return recovered;
        available = static_cast<long>(m_stream.bufferFrames); // emptied by the underrun
    }
    const uint32_t queued =
        m_stream.bufferFrames - std::min<uint32_t>(m_stream.bufferFrames, static_cast<uint32_t>(available));
    const int64_t now = PerformanceCounter();
    // A PCM that holds a queue tells what is still to play; for one that claims its whole buffer
    // free, the clock does.
    if (queued > 0 || underran)
        clock.Follow(queued, now);
    const uint64_t played = written - std::min<uint64_t>(written, clock.Ahead(now));
    // A PCM's report may lag what an earlier one said: the count never falls (only the pump
    // writes it).
    if (played > m_playedFrames.load(std::memory_order_relaxed))
        m_playedFrames.store(played, std::memory_order_release);
    return kAudioOk;
}
} // namespace ZK::Platform
