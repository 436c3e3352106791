// How an ALSA stream writes to its PCM, on alsa-lib's "null" PCM (which claims its whole buffer
// free at every moment) with a test's stand-in for alsa-lib's calls where a test needs a PCM of
// another behaviour:
// - a release never waits on the PCM: while a write blocks, every buffer the room allows is
//   released at once, and the padding counts them all as not played;
// - a PCM that takes only a part of each write gets every frame of a released buffer, in order,
//   after waits for room; one that never has room again fails the stream instead of dropping the
//   rest;
// - a PCM that takes every write at once is written no faster than real time: the room a stream
//   offers grows at the pace its frames would play, and what it released stays within one buffer
//   of real time;
// - a stopped stream holds nothing: what it had not written yet is discarded with the PCM's queue;
// - a stop ends at once a wait for room that a PCM never grants, records no failure, and the
//   stream starts again.
#include "AlsaNullStream.h"

#include <Platform/Audio/AlsaStreamClient.h>
#include <Platform/Audio/StreamInterfaces.h>
#include <Platform/PlatformEvent.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace ZK::Platform;

namespace
{
using Clock = std::chrono::steady_clock;

using namespace ZK::Platform::Testing;

// A PCM whose every write blocks until the test opens its gate (or, so that a stream that waits
// for it cannot hang the run, until long after).
struct GatedPcm
{
    ZkEvent gate;
    std::atomic<bool> gateTimedOut{false};
    std::atomic<uint64_t> framesTaken{0};
};
GatedPcm* g_gated = nullptr;
constexpr uint32_t kGatePatienceMs = 10'000;

AlsaPcmWriter GatedWriter()
{
    AlsaPcmWriter writer = AlsaLibPcmWriter();
    writer.write = [](void*, const float*, unsigned long frames) -> long {
        if (!g_gated->gate.Wait(kGatePatienceMs))
        {
            g_gated->gateTimedOut = true;
            g_gated->gate.Set();
        }
        g_gated->framesTaken += frames;
        return static_cast<long>(frames);
    };
    return writer;
}

TEST(ThreadedAlsaStreamWrites, AReleaseNeverWaitsOnAWriteThatBlocks)
{
    GatedPcm pcm;
    ASSERT_TRUE(pcm.gate.Init(EventReset::Manual));
    g_gated = &pcm;
    {
        NullStream stream(GatedWriter(), true);
        ASSERT_EQ(stream.Client().Start(), kAudioOk);
        const uint32_t buffers = stream.BufferFrames() / kFramesPerBuffer;
        ASSERT_GE(buffers, 2u);
        for (uint32_t buffer = 0; buffer < buffers; ++buffer)
            ASSERT_EQ(stream.Release(kFramesPerBuffer), kAudioOk) << "buffer " << buffer;
        EXPECT_FALSE(pcm.gateTimedOut) << "a release waited for the blocked write";
        uint32_t padding = 0;
        ASSERT_EQ(stream.Client().GetCurrentPadding(&padding), kAudioOk);
        EXPECT_EQ(padding, buffers * kFramesPerBuffer) << "nothing has played";
        pcm.gate.Set();
        EXPECT_EQ(stream.WaitUntilWritten(), kAudioOk);
        EXPECT_EQ(pcm.framesTaken, uint64_t{buffers} * kFramesPerBuffer);
    }
    pcm.gate.Term();
    g_gated = nullptr;
}

TEST(ThreadedAlsaStreamWrites, AStoppedStreamHoldsNothingAndPlaysOnlyWhatComesAfter)
{
    GatedPcm pcm;
    ASSERT_TRUE(pcm.gate.Init(EventReset::Manual));
    pcm.gate.Set(); // every write is taken at once
    g_gated = &pcm;
    {
        NullStream stream(GatedWriter(), true);
        ASSERT_EQ(stream.Release(kFramesPerBuffer), kAudioOk); // waits for the start
        ASSERT_EQ(stream.Client().Stop(), kAudioOk);
        uint32_t padding = 0;
        ASSERT_EQ(stream.Client().GetCurrentPadding(&padding), kAudioOk);
        EXPECT_EQ(padding, 0u) << "a stop discards what the stream held, as the PCM's drop does";
        ASSERT_EQ(stream.Release(kFramesPerBuffer / 2), kAudioOk);
        ASSERT_EQ(stream.Client().Start(), kAudioOk);
        EXPECT_EQ(stream.WaitUntilWritten(), kAudioOk);
        EXPECT_EQ(pcm.framesTaken, uint64_t{kFramesPerBuffer / 2}) << "only the frames released after the stop";
    }
    pcm.gate.Term();
    g_gated = nullptr;
}

// A PCM that takes at most kTaken frames a write and has no room after each write until a wait.
struct PartialPcm
{
    static constexpr unsigned long kTaken = 100;
    std::vector<float> taken;
    uint32_t writes = 0;
    uint32_t takes = 0;
    uint32_t waits = 0;
    int waitAnswer = 1; // 1: room again; 0: the time-out
    bool full = false;
};
PartialPcm g_partial; // the stream's pump alone uses it while the stream lives

AlsaPcmWriter PartialWriter()
{
    AlsaPcmWriter writer = AlsaLibPcmWriter();
    writer.write = [](void*, const float* interleaved, unsigned long frames) -> long {
        ++g_partial.writes;
        if (g_partial.full)
            return -EAGAIN;
        const unsigned long taken = std::min(frames, PartialPcm::kTaken);
        g_partial.taken.insert(g_partial.taken.end(), interleaved, interleaved + taken * kAlsaMixChannels);
        ++g_partial.takes;
        g_partial.full = true;
        return static_cast<long>(taken);
    };
    writer.wait = [](void*, int timeoutMs, int) {
        ++g_partial.waits;
        EXPECT_GT(timeoutMs, 0);
        g_partial.full = g_partial.waitAnswer <= 0;
        return g_partial.waitAnswer;
    };
    return writer;
}

TEST(ThreadedAlsaStreamWrites, APcmTakingPartOfEachWriteGetsTheWholeBufferOrTheStreamFails)
{
    for (const int waitAnswer : {1, 0})
    {
        SCOPED_TRACE(waitAnswer == 1 ? "room comes" : "no room comes");
        g_partial = PartialPcm{};
        g_partial.waitAnswer = waitAnswer;
        std::vector<float> released(kFramesPerBuffer * kAlsaMixChannels);
        for (size_t i = 0; i < released.size(); ++i)
            released[i] = static_cast<float>(i);
        AudioResult written = kAudioOk;
        {
            NullStream stream(PartialWriter());
            ASSERT_EQ(stream.Release(kFramesPerBuffer), kAudioOk);
            ASSERT_EQ(stream.Client().Start(), kAudioOk);
            written = stream.WaitUntilWritten();
        } // the pump has ended: its PCM is the test's again
        if (waitAnswer == 1)
        {
            EXPECT_EQ(written, kAudioOk);
            EXPECT_EQ(g_partial.taken, released) << "every frame, once, in order";
            EXPECT_EQ(g_partial.waits, g_partial.takes - 1) << "a wait for room after each part";
        }
        else
        {
            EXPECT_EQ(written, kAudioFail) << "the frames it could not write are not reported written";
            EXPECT_EQ(g_partial.taken.size(), PartialPcm::kTaken * kAlsaMixChannels);
            EXPECT_EQ(g_partial.waits, 1u);
        }
    }
}

TEST(ThreadedAlsaStreamWrites, APcmThatTakesEveryWriteAtOnceIsWrittenAtThePaceOfRealTime)
{
    NullStream stream(AlsaLibPcmWriter(), true);
    ASSERT_EQ(stream.Client().Start(), kAudioOk);
    const Clock::time_point start = Clock::now();
    const auto run = std::chrono::milliseconds(250);
    uint64_t released = 0;
    while (Clock::now() - start < run)
    {
        uint32_t padding = 0;
        ASSERT_EQ(stream.Client().GetCurrentPadding(&padding), kAudioOk);
        const uint32_t room = stream.BufferFrames() - padding;
        if (room > 0)
        {
            ASSERT_EQ(stream.Release(room, 0.0f, true), kAudioOk);
            released += room;
        }
        stream.Event().Wait(10);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Real time, what the stream holds ahead of it (one buffer in all: what its ring holds and
    // what the PCM took ahead of the play clock), and an engine buffer more for the rounding of
    // the times.
    EXPECT_LE(released, seconds * kAlsaMixRateHz + stream.BufferFrames() + kFramesPerBuffer) << seconds << " s";
    EXPECT_GE(released, uint64_t{stream.BufferFrames()}) << "the room was filled at least once";
}
// A PCM that reports room but takes nothing until the test lets it: each wait for room lasts its
// whole time-out (unless the stream's pump is woken) and then says there is room.
struct RoomlessPcm
{
    std::atomic<bool> takes{false};
    std::atomic<uint32_t> waitsBegun{0};
    std::atomic<uint64_t> framesTaken{0};
};
RoomlessPcm* g_roomless = nullptr;

AlsaPcmWriter RoomlessWriter()
{
    AlsaPcmWriter writer = AlsaLibPcmWriter();
    writer.write = [](void*, const float*, unsigned long frames) -> long {
        if (!g_roomless->takes)
            return 0;
        g_roomless->framesTaken += frames;
        return static_cast<long>(frames);
    };
    writer.wait = [](void*, int timeoutMs, int wakeSignal) {
        ++g_roomless->waitsBegun;
        pollfd wake{wakeSignal, POLLIN, 0};
        return poll(&wake, 1, timeoutMs) > 0 ? kAlsaWaitWoken : 1;
    };
    return writer;
}

TEST(ThreadedAlsaStreamWrites, AStopEndsAWaitForRoomAtOnceRecordsNoFailureAndTheStreamStartsAgain)
{
    RoomlessPcm pcm;
    g_roomless = &pcm;
    {
        // A long buffer: each wait for room the PCM never grants lasts 200 ms.
        constexpr int64_t kBufferDuration = 200 * kDurationUnitsPerMillisecond;
        NullStream stream(RoomlessWriter(), true, kBufferDuration);
        const double bufferSeconds = static_cast<double>(stream.BufferFrames()) / kAlsaMixRateHz;
        ASSERT_EQ(stream.Client().Start(), kAudioOk);
        ASSERT_EQ(stream.Release(kFramesPerBuffer), kAudioOk);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (pcm.waitsBegun == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(pcm.waitsBegun, 0u) << "the pump never waited for room";

        const Clock::time_point stopping = Clock::now();
        EXPECT_EQ(stream.Client().Stop(), kAudioOk);
        const double stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
        ::testing::Test::RecordProperty("StopSeconds", std::to_string(stopSeconds));
        EXPECT_LT(stopSeconds, bufferSeconds) << "the stop waited out the PCM's wait for room";
        uint32_t padding = 1;
        EXPECT_EQ(stream.Client().GetCurrentPadding(&padding), kAudioOk) << "the stop recorded a failure";
        EXPECT_EQ(padding, 0u);

        pcm.takes = true;
        ASSERT_EQ(stream.Client().Start(), kAudioOk) << "the stream does not start again";
        EXPECT_EQ(stream.Release(kFramesPerBuffer), kAudioOk);
        EXPECT_EQ(stream.WaitUntilWritten(), kAudioOk);
        EXPECT_EQ(pcm.framesTaken, uint64_t{kFramesPerBuffer}) << "the frames released after the start are written";
        EXPECT_EQ(stream.Client().Stop(), kAudioOk);
    }
    g_roomless = nullptr;
}
} // namespace
