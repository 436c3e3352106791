// A stream on alsa-lib's "null" PCM for the ALSA stream tests, written through the PCM calls a test
// chooses (alsa-lib's own, or a stand-in of the test's behaviour), with its render client.
#pragma once

#include <Platform/Audio/AlsaStreamClient.h>
#include <Platform/Audio/StreamInterfaces.h>
#include <Platform/PlatformEvent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ZK::Platform::Testing
{
constexpr int64_t kFourBuffersDuration = 853'332; // four buffers of 1024 frames at 48 kHz
constexpr uint32_t kFramesPerBuffer = 1024;

class NullStream
{
public:
    explicit NullStream(AlsaPcmWriter writer, bool eventDriven = false, int64_t duration = kFourBuffersDuration)
    {
        m_client = MakeAlsaStreamClient("null", writer);
        const WaveFormat format = AlsaStreamMixFormat();
        const uint32_t flags = eventDriven ? kStreamFlagEventCallback : 0;
        EXPECT_EQ(m_client->Initialize(ShareMode::Shared, flags, duration, 0, &format, nullptr), kAudioOk);
        EXPECT_EQ(m_client->GetBufferSize(&m_bufferFrames), kAudioOk);
        EXPECT_EQ(m_client->GetService(InterfaceId::RenderClient, reinterpret_cast<void**>(&m_render)), kAudioOk);
        if (eventDriven)
        {
            EXPECT_TRUE(m_event.Init(EventReset::Auto));
            EXPECT_EQ(m_client->SetEventHandle(&m_event), kAudioOk);
        }
    }
    ~NullStream()
    {
        if (m_render != nullptr)
            m_render->Release();
        m_client->Release(); // ends the pump
        m_event.Term();
    }
    NullStream(const NullStream&) = delete;
    NullStream& operator=(const NullStream&) = delete;

    IStreamClient2& Client() { return *m_client; }
    uint32_t BufferFrames() const { return m_bufferFrames; }
    ZkEvent& Event() { return m_event; }

    // Releases frames whose samples count up from first (silent: zeros); the buffer request's
    // result when it failed, else the release's.
    AudioResult Release(uint32_t frames, float first = 0.0f, bool silent = false)
    {
        uint8_t* data = nullptr;
        const AudioResult got = m_render->GetBuffer(frames, &data);
        if (AudioFailed(got))
            return got;
        auto* samples = reinterpret_cast<float*>(data);
        for (uint32_t sample = 0; sample < frames * kAlsaMixChannels; ++sample)
            samples[sample] = first + static_cast<float>(sample);
        return m_render->ReleaseBuffer(frames, silent ? kBufferFlagSilent : 0);
    }

    // Waits until the stream holds nothing more than its PCM (its padding 0) or a call fails; the
    // last padding call's result.
    AudioResult WaitUntilWritten()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            uint32_t padding = 0;
            const AudioResult result = m_client->GetCurrentPadding(&padding);
            if (AudioFailed(result) || padding == 0 || std::chrono::steady_clock::now() > deadline)
                return result;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    IStreamClient2* m_client = nullptr;
    IStreamRenderClient* m_render = nullptr;
    uint32_t m_bufferFrames = 0;
    ZkEvent m_event;
};
} // namespace ZK::Platform::Testing
