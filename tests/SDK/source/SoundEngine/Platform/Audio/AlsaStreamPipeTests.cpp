// An ALSA stream on the file plug-in writing into a FIFO, as the program writes into a listening
// program's pipe: when the reader goes, the next write into the FIFO finds no reader. The stream
// then fails as a lost device does (every call answers kAudioDeviceInvalidated) and its close
// closes the FIFO; the process lives on, and neither its disposition of SIGPIPE nor the test
// thread's signal mask changes, and no SIGPIPE is left pending. The test program keeps SIGPIPE's
// default action, which would end it.
#include "FifoReader.h"
#include "SDK/source/SoundEngine/Platform/PipeSignalState.h"

#include <Platform/Audio/AlsaStreamClient.h>
#include <Platform/PlatformEvent.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace ZK::Platform;

namespace
{
using namespace ZkSignalTest;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFramesPerBuffer = 1024;
constexpr int64_t kFourBuffersDuration = 853'332;
constexpr auto kPatience = std::chrono::seconds(10);
constexpr float kToneLevel = 0.25f;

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
} // namespace
