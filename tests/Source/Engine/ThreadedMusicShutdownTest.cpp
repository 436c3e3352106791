// The game's sound shutdown while its streamed musics play. The engine starts as the game starts it
// (its own threads, both banks); the menu's and the play field's musics are posted on game objects
// of their own; a virtual speaker's clock runs in real time, as a sound card's would, also while the
// engine ends; the game renders for a while, then TEAudio::Term. Every play of a streamed music owns
// an automatic stream of a loose file, and the stream device's I/O thread ends only once every
// stream is destroyed: an owner that forgot its stream would keep Term waiting for ever. A watchdog
// turns such a wait into a failure of the program instead of a hang of the run; and at the engine's
// termination callback (every voice gone, the device still there) no stream may be left that its
// client has not destroyed.
#include "Engine/TEAudio.h"
#include "Game/SoundEvents.h"
#include "AssertionRecorder.h"

#include <Platform/Audio/VirtualAudioSystem.h>
#include <StreamMgr/CZkStreamDevice.h>
#include <StreamMgr/StreamMgrDevices.h>
#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/IZkStreamMgr.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

const std::wstring kSpeakers = L"{virtual}.speakers";
constexpr ZkGameObjectID kMenuBackground = 0x4D454E55;
constexpr ZkGameObjectID kFieldBackground = 0x4649454C;
constexpr uint32_t kClockPeriodMs = 10;
constexpr auto kGameFrame = std::chrono::milliseconds(16);
// Far beyond what an end of the engine takes, even under a sanitizer on a busy machine.
constexpr auto kShutdownPatience = std::chrono::seconds(60);
constexpr auto kStartPatience = std::chrono::seconds(10);

// Ends the program with a message when the guarded step has not returned in time: a hang would
// otherwise keep the test runner waiting until its own limit, with nothing said.
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::seconds patience)
        : m_thread(
              [this, what = std::move(what), patience]
              {
                  std::unique_lock<std::mutex> lock(m_mutex);
                  if (!m_done.wait_for(lock, patience, [this] { return m_finished; }))
                  {
                      std::fprintf(stderr, "%s did not return within %lld s\n", what.c_str(),
                                   static_cast<long long>(patience.count()));
                      std::fflush(stderr);
                      std::_Exit(EXIT_FAILURE);
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

int64_t StreamsHeld()
{
    ZK::StreamMgr::CZkStreamDevice* device = ZK::StreamMgr::GetDevice(0);
    return device != nullptr ? static_cast<int64_t>(device->StreamsHeldByClients()) : -1;
}

// The streams the device still serves for a client once the sound engine's voices are all gone
// (-1: no device).
int64_t g_streamsHeldAtTerm = -1;

void CountStreamsHeld(ZK::IZkGlobalPluginContext*, ZK::ZkGlobalCallbackLocation, void*)
{
    g_streamsHeldAtTerm = StreamsHeld();
}

// How the game leaves the musics before the engine ends.
enum class Ending
{
    AsTheyPlay,          // the engine stops them
    StoppedByTheObjects, // each object's plays stopped at once, the object unregistered (a scene's end)
};

class ThreadedMusicShutdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZK::Platform::VirtualEndpointSettings speakers;
        speakers.id = kSpeakers;
        speakers.friendlyName = L"Speakers";
        speakers.mixRate = 48000;
        speakers.mixChannels = 2;
        m_audio->AddEndpoint(speakers);
    }

    // The engine thread starts the speaker's stream on its own time.
    void WaitForSpeakerStream()
    {
        const auto deadline = Clock::now() + kStartPatience;
        while (m_audio->Fill(kSpeakers).bufferFrames == 0)
        {
            ZK::SoundEngine::RenderAudio();
            ASSERT_LT(Clock::now(), deadline) << "the engine did not start the speaker";
            std::this_thread::yield();
        }
    }

    static void StopEachObjectsPlays()
    {
        for (ZkGameObjectID object : {kMenuBackground, kFieldBackground})
        {
            std::array<ZkPlayingID, 16> ids{};
            uint32_t count = ids.size();
            ZK::SoundEngine::Query::GetPlayingIDsFromGameObject(object, count, ids.data());
            for (uint32_t index = 0; index < count && index < ids.size(); ++index)
                ZK::SoundEngine::StopPlayingID(ids[index], 0, ZkCurveInterpolation_Linear);
            ZK::SoundEngine::UnregisterGameObj(object);
        }
    }

    ZK::Platform::ScopedVirtualAudioSystem m_audio;
    kp::test::AssertionRecorder m_assertions;
};

TEST_F(ThreadedMusicShutdown, TermReturnsAndLeavesNoStreamWhileBothMusicsStream)
{
    // From the first frames (the streams not open yet) to 2 s of music.
    constexpr std::array<int, 5> kFramesBeforeTheEnd = {1, 6, 25, 60, 120};
    bool streamedBeforeAnEnd = false;
    for (Ending ending : {Ending::AsTheyPlay, Ending::StoppedByTheObjects})
    {
        for (int frames : kFramesBeforeTheEnd)
        {
            const std::string cycle = std::to_string(frames) + " frames, ending " + std::to_string(static_cast<int>(ending));
            TEAudio::Init();
            TEAudio::LoadBanks();
            ASSERT_TRUE(m_assertions.All().empty()) << cycle;
            ASSERT_NO_FATAL_FAILURE(WaitForSpeakerStream());
            ZK::SoundEngine::RegisterGameObj(kMenuBackground, "Menu background");
            ZK::SoundEngine::RegisterGameObj(kFieldBackground, "Play field background");
            ASSERT_NE(ZK::SoundEngine::PostEvent(SoundEvents::kMenuMusic, kMenuBackground), ZK_INVALID_PLAYING_ID);
            ASSERT_NE(ZK::SoundEngine::PostEvent(SoundEvents::kGameMusic, kFieldBackground), ZK_INVALID_PLAYING_ID);
            ASSERT_EQ(ZK::SoundEngine::RegisterGlobalCallback(&CountStreamsHeld, ZK::ZkGlobalCallbackLocation_Term),
                      ZK_Success);
            m_audio->StartRealTimeClock(kClockPeriodMs);
            for (int frame = 0; frame < frames; ++frame)
            {
                ZK::SoundEngine::RenderAudio();
                std::this_thread::sleep_for(kGameFrame);
            }
            streamedBeforeAnEnd = streamedBeforeAnEnd || StreamsHeld() > 0;
            if (ending == Ending::StoppedByTheObjects)
                StopEachObjectsPlays();
            g_streamsHeldAtTerm = -1;
            {
                Watchdog watchdog("TEAudio::Term after " + cycle, kShutdownPatience);
                TEAudio::Term();
            }
            m_audio->StopRealTimeClock();
            EXPECT_EQ(g_streamsHeldAtTerm, 0) << "streams left on the device after " << cycle;
            EXPECT_EQ(ZK::IZkStreamMgr::m_pStreamMgr, nullptr) << cycle;
        }
    }
    // The musics did stream when the engine ended.
    EXPECT_TRUE(streamedBeforeAnEnd);
}
} // namespace
