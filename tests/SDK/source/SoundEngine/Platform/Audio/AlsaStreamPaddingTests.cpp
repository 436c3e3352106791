// The padding of an ALSA stream as its owner sees it, over thousands of refills that each fill the
// room shown, with the padding read again and again in between, on two kinds of PCM: alsa-lib's
// "null" PCM, which takes every write at once and claims its whole buffer free at every moment, and
// a stand-in that keeps a queue of its own draining at 48 kHz by the system's clock and reports it,
// as a sound card does. On both:
// - the padding never rises between two releases (it is one figure of what is still to play);
// - the room it shows is always granted by the next buffer request;
// - the frames released stay within one buffer of real time: what the padding counts is all that
//   is queued, the play clock's lead included.
// The stand-in holds each report of its queue until the owner watches: the owner reads the padding
// while the pump waits for the report, then lets the report go and reads the padding as the pump
// publishes what it learnt.
#include "AlsaNullStream.h"

#include <Platform/Audio/AlsaPcmWriter.h>
#include <Platform/Audio/AlsaStreamClient.h>
#include <Platform/Audio/StreamInterfaces.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

using namespace ZK::Platform;
using namespace ZK::Platform::Testing;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto kHoldPatience = std::chrono::milliseconds(500);

// Frames of time from start to now at the mix rate, rounded down.
uint64_t FramesOfTime(Clock::time_point start, Clock::time_point now)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    return static_cast<uint64_t>(nanoseconds) * kAlsaMixRateHz / 1'000'000'000u;
}

// Spins until done() or the patience runs out; false at the time-out. Yields now and then, so that
// a machine with fewer cores than spinning threads still gets on.
template <typename Done>
bool SpinUntil(Done done)
{
    const Clock::time_point deadline = Clock::now() + kHoldPatience;
    for (uint32_t spin = 1; !done(); ++spin)
    {
        if (spin % 1024 == 0)
        {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
    }
    return true;
}

// A PCM that keeps a queue as a sound card does: a write takes what its buffer has room for, the
// queue drains by the card's clock from the first write on (silence plays while it is empty), and
// avail reports the room, once the owner lets it (heldReports counts the reports begun; a report
// goes once watchedReports reaches it). Only the stream's pump calls it while the stream lives,
// but for the two counts and the end of the run.
struct CardPcm
{
    uint32_t bufferFrames = 0;
    uint32_t queued = 0;
    bool playing = false;
    Clock::time_point start;
    uint64_t framesOfTimeDrained = 0;
    std::atomic<uint64_t> heldReports{0};
    std::atomic<uint64_t> watchedReports{0};
    std::atomic<bool> runOver{false};

    void Drain()
    {
        if (!playing)
            return;
        const uint64_t framesOfTime = FramesOfTime(start, Clock::now());
        queued -= static_cast<uint32_t>(std::min<uint64_t>(queued, framesOfTime - framesOfTimeDrained));
        framesOfTimeDrained = framesOfTime;
    }
};
CardPcm* g_card = nullptr;

AlsaPcmWriter CardWriter()
{
    AlsaPcmWriter writer = AlsaLibPcmWriter();
    writer.write = [](void*, const float*, unsigned long frames) -> long {
        g_card->Drain();
        if (!g_card->playing)
        {
            g_card->playing = true;
            g_card->start = Clock::now();
        }
        const uint32_t taken = std::min<uint32_t>(static_cast<uint32_t>(frames), g_card->bufferFrames - g_card->queued);
        if (taken == 0)
            return -EAGAIN;
        g_card->queued += taken;
        return static_cast<long>(taken);
    };
    writer.wait = [](void*, int timeoutMs, int wakeSignal) {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            g_card->Drain();
            if (g_card->queued < g_card->bufferFrames)
                return 1;
            if (Clock::now() >= deadline)
                return 0;
            pollfd wake{wakeSignal, POLLIN, 0};
            if (poll(&wake, 1, 1) > 0)
                return kAlsaWaitWoken;
        }
    };
    writer.avail = [](void*) -> long {
        const uint64_t report = g_card->heldReports.fetch_add(1) + 1;
        SpinUntil([report] { return g_card->watchedReports.load() >= report || g_card->runOver.load(); });
        g_card->Drain();
        return static_cast<long>(g_card->bufferFrames - g_card->queued);
    };
    return writer;
}

struct PaddingRun
{
    uint64_t refills = 0;
    uint64_t reportsWatched = 0;
    uint64_t rises = 0;
    uint32_t largestRise = 0;
    uint64_t refused = 0;
    int64_t largestLead = 0; // frames released beyond real time
};

class PaddingWatch
{
public:
    PaddingWatch(NullStream& stream, PaddingRun& run) : m_stream(stream), m_run(run) {}

    // The padding now; a rise over the last one read counts against the stream.
    uint32_t Read()
    {
        uint32_t padding = 0;
        const AudioResult known = m_stream.Client().GetCurrentPadding(&padding);
        if (AudioFailed(known))
        {
            m_failed = true;
            ADD_FAILURE() << "the padding call failed: " << known;
            return m_lastRead;
        }
        if (padding > m_lastRead)
        {
            ++m_run.rises;
            m_run.largestRise = std::max(m_run.largestRise, padding - m_lastRead);
        }
        m_lastRead = padding;
        return padding;
    }
    // After a release of frames.
    void Released(uint32_t frames) { m_lastRead += frames; }
    bool Failed() const { return m_failed; }

private:
    NullStream& m_stream;
    PaddingRun& m_run;
    uint32_t m_lastRead = 0;
    bool m_failed = false;
};

// Refills the room the padding shows, for thousands of refills (or a few seconds on a slow
// machine), reading the padding between refills; with a card, around each report of its queue.
PaddingRun RefillTheRoomShown(NullStream& stream)
{
    constexpr uint64_t kRefills = 3000;
    constexpr int kReadsBetweenLooks = 16;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(5);
    EXPECT_EQ(stream.Client().Start(), kAudioOk);
    PaddingRun run;
    PaddingWatch watch(stream, run);
    uint64_t released = 0;
    while (run.refills < kRefills && Clock::now() < deadline && !watch.Failed())
    {
        // The room shown; with a card, while the pump waits for the card's report, which is then
        // let go, and the padding read until the pump sets the stream's event, having published
        // what the report told: the room shown before is granted after.
        const bool held =
            g_card != nullptr && SpinUntil([&run] { return g_card->heldReports.load() > run.reportsWatched; });
        const uint32_t padding = watch.Read();
        if (held)
        {
            stream.Event().Wait(0);
            run.reportsWatched = g_card->heldReports.load();
            g_card->watchedReports.store(run.reportsWatched);
            const Clock::time_point patience = Clock::now() + kHoldPatience;
            do
            {
                for (int read = 0; read < kReadsBetweenLooks; ++read)
                    watch.Read();
            } while (!stream.Event().Wait(0) && Clock::now() < patience);
        }
        const uint32_t room = stream.BufferFrames() - std::min(padding, stream.BufferFrames());
        if (room == 0)
            continue;
        const AudioResult refilled = stream.Release(room, 0.0f, true);
        if (refilled == kAudioBufferTooLarge)
        {
            ++run.refused;
            continue;
        }
        if (AudioFailed(refilled))
        {
            ADD_FAILURE() << "a refill failed: " << refilled;
            break;
        }
        watch.Released(room);
        released += room;
        ++run.refills;
        const uint64_t played = FramesOfTime(start, Clock::now());
        run.largestLead = std::max(run.largestLead, static_cast<int64_t>(released) - static_cast<int64_t>(played));
    }
    if (g_card != nullptr)
        g_card->runOver = true;
    EXPECT_EQ(stream.Client().Stop(), kAudioOk);
    return run;
}

TEST(ThreadedAlsaStreamPadding, NeverRisesBetweenReleasesGrantsItsRoomAndStaysWithinABufferOfRealTime)
{
    struct Case
    {
        const char* name;
        const char* pcm;
        bool card;
    };
    const Case cases[] = {
        {"NullPcm", "alsa-lib's null PCM, which claims its whole buffer free", false},
        {"CardPcm", "a PCM that reports its queue, as a sound card does", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pcm);
        CardPcm card;
        g_card = c.card ? &card : nullptr;
        PaddingRun run;
        uint32_t bufferFrames = 0;
        {
            NullStream stream(c.card ? CardWriter() : AlsaLibPcmWriter(), true);
            bufferFrames = stream.BufferFrames();
            card.bufferFrames = bufferFrames;
            run = RefillTheRoomShown(stream);
        }
        g_card = nullptr;
        const std::string name = c.name;
        ::testing::Test::RecordProperty(name + "Refills", std::to_string(run.refills));
        ::testing::Test::RecordProperty(name + "ReportsWatched", std::to_string(run.reportsWatched));
        ::testing::Test::RecordProperty(name + "Rises", std::to_string(run.rises));
        ::testing::Test::RecordProperty(name + "LargestRise", std::to_string(run.largestRise));
        ::testing::Test::RecordProperty(name + "Refused", std::to_string(run.refused));
        ::testing::Test::RecordProperty(name + "LargestLead", std::to_string(run.largestLead));
        EXPECT_GT(run.refills, 0u);
        EXPECT_EQ(run.rises, 0u) << "the padding rose without a release, by up to " << run.largestRise << " frames, in "
                                 << run.refills << " refills";
        EXPECT_EQ(run.refused, 0u) << "the room shown was refused";
        // A few frames for the rounding of times to frames.
        constexpr int64_t kRounding = 16;
        EXPECT_LE(run.largestLead, int64_t{bufferFrames} + kRounding)
            << "frames released ahead of real time; the buffer holds " << bufferFrames;
    }
}
} // namespace
