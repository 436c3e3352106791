// An ALSA stream on the file plug-in writing into a FIFO, as the program writes into a listening
// program's pipe:
// - When the reader goes, the next write into the FIFO finds no reader. The stream then fails as a
//   lost device does (every call answers kAudioDeviceInvalidated) and its close closes the FIFO;
//   the process lives on, and neither its disposition of SIGPIPE nor the test thread's signal mask
//   changes, and no SIGPIPE is left pending. The test program keeps SIGPIPE's default action,
//   which would end it.
// - When the reader stops reading and stays (a listening program that was stopped), the FIFO
//   fills and the stream's writes wait. The stream's end (a stop, or its last release) does not
//   wait for them: it returns while they still wait, and what it left closes the FIFO and ends
//   once the reader reads again, or goes; a process that ends while they still wait ends cleanly.
#include "FifoReader.h"
#include "SDK/source/SoundEngine/Platform/Eventually.h"
#include "SDK/source/SoundEngine/Platform/PipeSignalState.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/ProcessThreads.h"

#include <Platform/Audio/AlsaStreamClient.h>
#include <Platform/PlatformEvent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace ZK::Platform;

namespace
{
using namespace ZkSignalTest;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFramesPerBuffer = 1024;
constexpr int64_t kFourBuffersDuration = 853'332;
constexpr auto kPatience = std::chrono::seconds(10);
constexpr uint32_t kPatienceMs = 10'000;
constexpr float kToneLevel = 0.25f;
constexpr const char* kPumpThread = "ZK ALSA pump";
constexpr const char* kEndThread = "ZK stream end";

// Releases what room the stream shows (a level, not silence), waiting for its event in between;
// the first failure, or kAudioOk once the condition holds. kAudioFail after the patience.
template <typename Condition>
AudioResult FeedUntil(IStreamClient& client, IStreamRenderClient& render, ZkEvent& event, Condition condition)
{
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return kAudioFail;
        uint32_t buffer = 0;
        uint32_t padding = 0;
        if (const AudioResult got = client.GetBufferSize(&buffer); AudioFailed(got))
            return got;
        if (const AudioResult got = client.GetCurrentPadding(&padding); AudioFailed(got))
            return got;
        if (buffer - padding >= kFramesPerBuffer)
        {
            uint8_t* data = nullptr;
            if (const AudioResult got = render.GetBuffer(kFramesPerBuffer, &data); AudioFailed(got))
                return got;
            auto* samples = reinterpret_cast<float*>(data);
            for (uint32_t sample = 0; sample < kFramesPerBuffer * kAlsaMixChannels; ++sample)
                samples[sample] = kToneLevel;
            if (const AudioResult released = render.ReleaseBuffer(kFramesPerBuffer, 0); AudioFailed(released))
                return released;
            continue;
        }
        event.Wait(10);
    }
    return kAudioOk;
}

TEST(ThreadedAlsaStreamOnAPipe, AReaderThatGoesFailsTheStreamAsALostDeviceAndTheProcessLivesOn)
{
    ASSERT_TRUE(PipeSignalDispositionIsTheDefault());
    ASSERT_FALSE(PipeSignalBlocked());
    Testing::FifoReader fifo;
    fifo.Open();
    IStreamClient2* client = MakeAlsaStreamClient(fifo.PcmName());
    ASSERT_NE(client, nullptr);
    const WaveFormat format = AlsaStreamMixFormat();
    ASSERT_EQ(client->Initialize(ShareMode::Shared, kStreamFlagEventCallback, kFourBuffersDuration, 0, &format, nullptr),
              kAudioOk);
    ZkEvent event;
    ASSERT_TRUE(event.Init(EventReset::Auto));
    IStreamRenderClient* render = nullptr;
    ASSERT_EQ(client->SetEventHandle(&event), kAudioOk);
    ASSERT_EQ(client->GetService(InterfaceId::RenderClient, reinterpret_cast<void**>(&render)), kAudioOk);
    ASSERT_EQ(client->Start(), kAudioOk);
    EXPECT_EQ(FeedUntil(*client, *render, event, [&] { return fifo.SoundBytes() > 0; }), kAudioOk)
        << "the reader hears the stream";

    fifo.Close();
    EXPECT_EQ(FeedUntil(*client, *render, event, [] { return false; }), kAudioDeviceInvalidated)
        << "a write without a reader fails the stream as a lost device";
    uint32_t padding = 0;
    EXPECT_EQ(client->GetCurrentPadding(&padding), kAudioDeviceInvalidated);
    EXPECT_EQ(client->Stop(), kAudioDeviceInvalidated);
    ReleaseAndClear(render);
    ReleaseAndClear(client); // the close writes out what the plug-in held: into the FIFO without reader

    EXPECT_TRUE(PipeSignalDispositionIsTheDefault()) << "the process's handling of SIGPIPE is its own";
    EXPECT_FALSE(PipeSignalBlocked()) << "the thread's mask is as it was";
    EXPECT_FALSE(PipeSignalPending()) << "no SIGPIPE is left for anyone";
    event.Term();
}

bool PipeSignalAsTheProcessHasIt()
{
    return PipeSignalDispositionIsTheDefault() && !PipeSignalBlocked() && !PipeSignalPending();
}

bool StreamThreadsRun()
{
    return ZkProcessTest::HasThreadNamed(kPumpThread) || ZkProcessTest::HasThreadNamed(kEndThread);
}

// A started stream on the FIFO whose reader has heard it, with its event and render client.
struct HeardStream
{
    explicit HeardStream(Testing::FifoReader& fifo)
    {
        client = MakeAlsaStreamClient(fifo.PcmName());
        EXPECT_NE(client, nullptr);
        if (client == nullptr || !event.Init(EventReset::Auto))
            return;
        const WaveFormat format = AlsaStreamMixFormat();
        started = client->Initialize(ShareMode::Shared, kStreamFlagEventCallback, kFourBuffersDuration, 0, &format,
                                     nullptr) == kAudioOk &&
                  client->SetEventHandle(&event) == kAudioOk &&
                  client->GetService(InterfaceId::RenderClient, reinterpret_cast<void**>(&render)) == kAudioOk &&
                  client->Start() == kAudioOk &&
                  FeedUntil(*client, *render, event, [&] { return fifo.SoundBytes() > 0; }) == kAudioOk;
        EXPECT_TRUE(started) << "the reader hears the stream";
    }
    ~HeardStream()
    {
        ReleaseAndClear(render);
        ReleaseAndClear(client);
        event.Term();
    }

    // The reader stops reading: the stream's writes fill the FIFO, then the pump waits in a write.
    AudioResult FillTheStalledFifo(Testing::FifoReader& fifo)
    {
        fifo.Stall();
        return FeedUntil(*client, *render, event,
                         [&] { return fifo.Full() && ZkProcessTest::ThreadWaitsInAPipeWrite(kPumpThread); });
    }

    IStreamClient2* client = nullptr;
    IStreamRenderClient* render = nullptr;
    ZkEvent event;
    bool started = false;
};

enum class Ending
{
    Stop,    // the owner stops the stream, then releases it
    Release, // the owner releases the started stream
};

enum class ReaderLater
{
    ReadsAgain,
    Goes,
};

struct StalledEndCase
{
    const char* name;
    Ending ending;
    ReaderLater later;
};

constexpr StalledEndCase kStalledEndCases[] = {
    {"stop, then the reader reads again", Ending::Stop, ReaderLater::ReadsAgain},
    {"stop, then the reader goes", Ending::Stop, ReaderLater::Goes},
    {"release, then the reader reads again", Ending::Release, ReaderLater::ReadsAgain},
    {"release, then the reader goes", Ending::Release, ReaderLater::Goes},
};

TEST(ThreadedAlsaStreamOnAPipe, TheEndDoesNotWaitForAReaderThatStoppedReadingAndWhatItLeftClosesOnceTheReaderAnswers)
{
    ASSERT_TRUE(PipeSignalAsTheProcessHasIt());
    for (const StalledEndCase& row : kStalledEndCases)
    {
        SCOPED_TRACE(row.name);
        Testing::FifoReader fifo;
        fifo.Open();
        {
            HeardStream stream(fifo);
            ASSERT_TRUE(stream.started);
            ASSERT_EQ(stream.FillTheStalledFifo(fifo), kAudioOk) << "the FIFO fills";

            Testing::StalledReaderWatch watch(fifo, kPatienceMs);
            if (row.ending == Ending::Stop)
            {
                EXPECT_EQ(stream.client->Stop(), kAudioDeviceInvalidated) << "a stop left to its device";
                uint32_t padding = 0;
                EXPECT_EQ(stream.client->GetCurrentPadding(&padding), kAudioDeviceInvalidated);
                EXPECT_EQ(stream.client->Start(), kAudioDeviceInvalidated) << "the stream is as a lost device's";
            }
            ReleaseAndClear(stream.render);
            ReleaseAndClear(stream.client);
            const bool waited = watch.End();
            EXPECT_FALSE(waited) << "the end waited until the reader read again";
            if (!waited)
            {
                EXPECT_TRUE(ZkProcessTest::HasThreadNamed(kEndThread)) << "the end was left to the reader";
            }
        }

        if (row.later == ReaderLater::ReadsAgain)
        {
            fifo.Resume();
            EXPECT_TRUE(ZkWaitTest::Eventually([&] { return fifo.WritersGone(); }, kPatienceMs))
                << "what the end left closed the FIFO";
        }
        else
        {
            fifo.Close();
        }
        EXPECT_TRUE(ZkWaitTest::Eventually([] { return !StreamThreadsRun(); }, kPatienceMs))
            << "what the end left ended";
        EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
    }

    // A stream opened afterwards plays.
    Testing::FifoReader fifo;
    fifo.Open();
    HeardStream stream(fifo);
    EXPECT_TRUE(stream.started);
}

// In a process of its own: a stream with nothing left to write is stopped while its FIFO is full
// (alsa-lib's file plug-in still holds back what it took last), then its reader takes a little and
// goes, and the stream is released. A drop would write out what the plug-in holds, wait on the
// full FIFO, and come back short when the reader goes: alsa-lib then fails an assertion and the
// process aborts. 0 when the process lived on to its end.
[[noreturn]] void StopAStreamOnAFullFifoThenLetTheReaderGo()
{
    constexpr size_t kTwoPages = 8192;
    Testing::FifoReader fifo;
    fifo.Open();
    bool asItShouldBe = false;
    {
        HeardStream stream(fifo);
        uint32_t padding = 1;
        asItShouldBe = stream.started &&
                       ZkWaitTest::Eventually(
                           [&] { return stream.client->GetCurrentPadding(&padding) == kAudioOk && padding == 0; },
                           kPatienceMs);
        fifo.Stall();
        fifo.FillFromAnotherWriter();
        asItShouldBe = asItShouldBe && stream.client->Stop() == kAudioOk;
        fifo.TakeWhileStopped(kTwoPages);
        fifo.Close();
    }
    asItShouldBe = asItShouldBe && ZkWaitTest::Eventually([] { return !StreamThreadsRun(); }, kPatienceMs);
    std::exit(asItShouldBe ? 0 : 2);
}

TEST(ThreadedAlsaStreamOnAPipe, AStreamStoppedOnAFullFifoWritesNothingMoreAndLivesOnWhenItsReaderGoes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StopAStreamOnAFullFifoThenLetTheReaderGo(), ::testing::ExitedWithCode(0), "");
}

// In a process of its own: a stream whose reader stopped reading is ended, and the process ends
// while what the end left still waits on the reader. 0 when all went as it should.
[[noreturn]] void EndAStreamOnAStalledReaderThenEndTheProcess()
{
    // The reader stays with the process to its end, its end of the FIFO open and never read.
    static Testing::FifoReader* fifo = new Testing::FifoReader;
    fifo->Open();
    bool asItShouldBe = false;
    {
        HeardStream stream(*fifo);
        asItShouldBe = stream.started && stream.FillTheStalledFifo(*fifo) == kAudioOk &&
                       stream.client->Stop() == kAudioDeviceInvalidated;
    }
    asItShouldBe = asItShouldBe && ZkProcessTest::HasThreadNamed(kEndThread);
    fifo->Unlink();
    std::exit(asItShouldBe ? 0 : 2);
}

TEST(ThreadedAlsaStreamOnAPipe, AProcessEndsCleanlyWhileWhatAStreamsEndLeftStillWaitsOnItsReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndAStreamOnAStalledReaderThenEndTheProcess(), ::testing::ExitedWithCode(0), "");
}
} // namespace
