// Shared by the threaded tests of device opens: the engine started the game's way on its own thread
// (EngineWithBanks with engineThread 1) over two virtual endpoints played in real time, the
// speakers (the default) and the headphones, whose opens a test may hold. TearDown releases every
// hold before the engine ends. Each game frame closes its batch, so a posted request reaches the
// engine with the next frame.
#pragma once

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/EngineWithBanksFixture.h"

#include <ZK/SoundEngine/Common/ZkQueryParameters.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ZkEngineLifeTest
{
inline constexpr wchar_t kRealTimeSpeakers[] = L"{virtual}.speakers";
inline constexpr wchar_t kRealTimeHeadphones[] = L"{virtual}.headphones";
// Two ticks of a device's four buffers (170 ms): the bound the game's own tests give a call.
inline constexpr double kTwoTicksSeconds = 2 * 4 * 1024 / 48000.0;

class EngineOnRealTimeEndpoints : public EngineWithBanks
{
protected:
    void SetUp() override
    {
        EngineWithBanks::SetUp();
        ZK::Platform::VirtualEndpointSettings headphones;
        headphones.id = kRealTimeHeadphones;
        headphones.friendlyName = L"Headphones";
        m_audio->AddEndpoint(headphones);
        settings.engineThread = 1;
        m_audio->StartRealTimeClock();
    }
    void TearDown() override
    {
        m_audio->ReleaseInitialize(kRealTimeSpeakers);
        m_audio->ReleaseInitialize(kRealTimeHeadphones);
        EngineWithBanks::TearDown();
        m_audio->StopRealTimeClock();
    }

    uint64_t Written(const wchar_t* id) { return m_audio->Fill(id).releasedFrames; }

    // Ten game frames, each with a query of the engine's state: the longest wait of a query, in
    // seconds.
    static double LongestQueryOverTenFrames()
    {
        double longest = 0.0;
        for (int call = 0; call < 10; ++call)
        {
            float value = 0.0f;
            auto type = ZK::SoundEngine::Query::RTPCValue_Global;
            const auto start = std::chrono::steady_clock::now();
            ZK::SoundEngine::Query::GetRTPCValue(1u, ZK_ALL_GAME_OBJECTS, ZK_INVALID_PLAYING_ID, value, type);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            RenderAudio();
            std::this_thread::sleep_for(kGameFrame);
        }
        return longest;
    }
};
} // namespace ZkEngineLifeTest
