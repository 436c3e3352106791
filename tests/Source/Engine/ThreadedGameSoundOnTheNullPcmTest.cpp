// The game's sound engine on an ALSA output that claims its whole buffer free at every moment
// (alsa-lib's "null" PCM as the default endpoint), started as the game starts it (TEAudio, the
// engine's own threads, both banks):
// - written through a stand-in that blocks each write for the time its frames play, as a file
//   output read at real-time pace does: with the menu's and the field's musics playing, the
//   engine's end (TEAudio::Term) takes under a second (about a quarter of one on an idle machine,
//   over half of one under ThreadSanitizer on a loaded one), and a bank call or a query made while
//   the engine renders is served within two ticks (a tick that filled such an output rendered its
//   whole buffer: four buffers of 1024 frames, 85 ms);
// - written by alsa-lib itself, which takes every write at once (an output that never fills): the
//   engine renders at the pace of real time, not as fast as it can, and no more than the output's
//   buffer ahead of it;
// - at the quit, with every play of every game object stopped with the game's fade, one that went
//   while its one-shot plays on too: the last 20 ms written to the device, through the stream's
//   ring and its pump, are silence.
// The bounds are upper bounds of waits that the engine's threads keep short; a slow or loaded
// machine only makes the engine render less.
#include "Engine/EngineGlobals.h"
#include "Engine/GameSound.h"
#include "Engine/SoundGameObjects.h"
#include "Engine/TEAudio.h"
#include "Game/SoundEvents.h"
#include "AssertionRecorder.h"

#include <Platform/Audio/AlsaEndpoints.h>
#include <Platform/Audio/AlsaStreamClient.h>
#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using ZK::Platform::AlsaPcmWriter;

constexpr ZkGameObjectID kMenuBackground = 0x4D454E55;
constexpr ZkGameObjectID kFieldBackground = 0x4649454C;
constexpr double kRateHz = 48000.0;
constexpr double kFramesPerBuffer = 1024.0;
constexpr double kBuffersPerTick = 4.0; // the engine's refill buffers: what an output holds
constexpr auto kTick = std::chrono::duration<double>(kBuffersPerTick * kFramesPerBuffer / kRateHz);
constexpr auto kGameFrame = std::chrono::milliseconds(16);
constexpr auto kStartPatience = std::chrono::seconds(20);

// The stand-in's writes: each one returns once its frames have played at real-time pace, as a
// write into a pipe that a reader empties at that pace does. The last kLastWrittenFrames frames
// the PCM took are kept.
std::atomic<uint64_t> g_framesWritten{0};
Clock::time_point g_readerTime;
constexpr size_t kChannels = 2;
constexpr size_t kLastWrittenFrames = 960; // 20 ms
std::mutex g_lastWrittenLock;
std::deque<float> g_lastWritten;

void KeepLastWritten(const float* interleaved, long frames)
{
    std::lock_guard<std::mutex> lock(g_lastWrittenLock);
    g_lastWritten.insert(g_lastWritten.end(), interleaved, interleaved + frames * static_cast<long>(kChannels));
    while (g_lastWritten.size() > kLastWrittenFrames * kChannels)
        g_lastWritten.pop_front();
}

long WriteAtRealTimePace(void* pcm, const float* interleaved, unsigned long frames)
{
    // Only the PCM's writing thread calls this.
    g_readerTime = std::max(g_readerTime, Clock::now()) +
                   std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames / kRateHz));
    std::this_thread::sleep_until(g_readerTime);
    const long written = ZK::Platform::AlsaLibPcmWriter().write(pcm, interleaved, frames);
    if (written > 0)
    {
        g_framesWritten.fetch_add(static_cast<uint64_t>(written), std::memory_order_relaxed);
        KeepLastWritten(interleaved, written);
    }
    return written;
}

long WriteAtOnce(void* pcm, const float* interleaved, unsigned long frames)
{
    const long written = ZK::Platform::AlsaLibPcmWriter().write(pcm, interleaved, frames);
    if (written > 0)
        g_framesWritten.fetch_add(static_cast<uint64_t>(written), std::memory_order_relaxed);
    return written;
}

AlsaPcmWriter WriterOf(long (*write)(void*, const float*, unsigned long))
{
    AlsaPcmWriter writer = ZK::Platform::AlsaLibPcmWriter();
    writer.write = write;
    return writer;
}

class ThreadedGameSoundOnTheNullPcm : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_started)
            TEAudio::Term();
        ZK::Platform::InstallEndpointProvider(nullptr);
    }

    // The game's start-up on the null PCM with these writes; true once the engine writes to it.
    void StartGameSound(long (*write)(void*, const float*, unsigned long))
    {
        g_framesWritten = 0;
        g_readerTime = Clock::now();
        {
            std::lock_guard<std::mutex> lock(g_lastWrittenLock);
            g_lastWritten.clear();
        }
        // The null PCM as the default endpoint, which the game's output opens.
        m_provider.emplace(std::vector<ZK::Platform::AlsaEndpointInfo>{{L"default", L"Null PCM", "null"}},
                           WriterOf(write));
        ZK::Platform::InstallEndpointProvider(&*m_provider);
        TEAudio::Init();
        TEAudio::LoadBanks();
        m_started = true;
        ASSERT_TRUE(m_assertions.All().empty());
        const auto deadline = Clock::now() + kStartPatience;
        while (g_framesWritten.load(std::memory_order_relaxed) == 0)
        {
            ASSERT_LT(Clock::now(), deadline) << "the engine never wrote to the null PCM";
            ZK::SoundEngine::RenderAudio();
            std::this_thread::sleep_for(kGameFrame);
        }
    }

    static void PlayTheMusics()
    {
        ZK::SoundEngine::RegisterGameObj(kMenuBackground, "Menu background");
        ZK::SoundEngine::RegisterGameObj(kFieldBackground, "Play field background");
        ASSERT_NE(ZK::SoundEngine::PostEvent(SoundEvents::kMenuMusic, kMenuBackground), ZK_INVALID_PLAYING_ID);
        ASSERT_NE(ZK::SoundEngine::PostEvent(SoundEvents::kGameMusic, kFieldBackground), ZK_INVALID_PLAYING_ID);
    }

    // The game's frames for a while, each closing its batch of requests.
    static void RunGameFrames(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            ZK::SoundEngine::RenderAudio();
            std::this_thread::sleep_for(kGameFrame);
        }
    }

    std::optional<ZK::Platform::AlsaProvider> m_provider;
    kp::test::AssertionRecorder m_assertions;
    bool m_started = false;
};

TEST_F(ThreadedGameSoundOnTheNullPcm, TermEndsWithinASecondWhileAWriteBlocksForItsFramesTime)
{
    // A few ends: a wait for the engine's lock is a matter of chance.
    constexpr int kEnds = 3;
    for (int end = 1; end <= kEnds; ++end)
    {
        ASSERT_NO_FATAL_FAILURE(StartGameSound(&WriteAtRealTimePace));
        ASSERT_NO_FATAL_FAILURE(PlayTheMusics());
        RunGameFrames(20);
        const Clock::time_point start = Clock::now();
        TEAudio::Term();
        const auto took = std::chrono::duration<double>(Clock::now() - start);
        m_started = false;
        ZK::Platform::InstallEndpointProvider(nullptr);
        EXPECT_LT(took.count(), 1.0) << "end " << end << ": TEAudio::Term took " << took.count() << " s";
        RecordProperty("TermSeconds" + std::to_string(end), std::to_string(took.count()));
    }
}

TEST_F(ThreadedGameSoundOnTheNullPcm, ACallMadeWhileTheEngineRendersIsServedWithinTwoTicks)
{
    ASSERT_NO_FATAL_FAILURE(StartGameSound(&WriteAtRealTimePace));
    ASSERT_NO_FATAL_FAILURE(PlayTheMusics());
    RunGameFrames(10);
    struct Call
    {
        const char* name;
        std::function<ZKRESULT()> make;
    };
    const Call calls[] = {
        {"a bank call (ClearPreparedEvents, on the bank thread)", [] { return ZK::SoundEngine::ClearPreparedEvents(); }},
        {"a query (GetRTPCValue)",
         []
         {
             float value = 0.0f;
             auto type = ZK::SoundEngine::Query::RTPCValue_Global;
             return ZK::SoundEngine::Query::GetRTPCValue(kVolumeParameter1Id, ZK_ALL_GAME_OBJECTS,
                                                         ZK_INVALID_PLAYING_ID, value, type);
         }},
    };
    constexpr int kTimesEach = 10;
    for (const Call& call : calls)
    {
        double longest = 0.0;
        for (int time = 0; time < kTimesEach; ++time)
        {
            RunGameFrames(2);
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(call.make(), ZK_Success) << call.name;
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        RecordProperty(std::string("LongestWaitSeconds of ") + call.name, std::to_string(longest));
        EXPECT_LT(longest, 2 * kTick.count()) << call.name << " waited " << longest << " s; a tick is " << kTick.count()
                                              << " s";
    }
}

// The quit as the game makes it: every play of every game object stopped with the game's fade
// (StopEveryPlayOfTheGame), on objects the game still has (the musics) and on one that went while
// its one-shot plays on (an airship's launch, 1.8 s), then TEAudio::Term. The engine renders the
// fades, and then the output's buffer of the silence after them, before it ends: the stream's ring,
// whose frames a stop discards as a sound card drops its queue, holds silence then, and so do the
// last frames written.
TEST_F(ThreadedGameSoundOnTheNullPcm, TheLastFramesWrittenAfterTheQuitsStopsAreSilent)
{
    ASSERT_NO_FATAL_FAILURE(StartGameSound(&WriteAtRealTimePace));
    for (ZkUniqueID event : {SoundEvents::kMenuMusic, SoundEvents::kGameMusic, SoundEvents::kAirshipLaunch[1]})
    {
        const ZkGameObjectID object = TakeSoundGameObjectId(emitterIds);
        ASSERT_EQ(ZK::SoundEngine::RegisterGameObj(object, "Emitter"), ZK_Success);
        ASSERT_NE(ZK::SoundEngine::PostEvent(event, object), ZK_INVALID_PLAYING_ID);
    }
    const ZkGameObjectID airship = emitterIds.size();
    RunGameFrames(20);
    ASSERT_EQ(ZK::SoundEngine::UnregisterGameObj(airship), ZK_Success);
    RunGameFrames(2);
    ASSERT_EQ(PlaysOn(airship).size(), 1u) << "the launch plays on after its object went";
    StopEveryPlayOfTheGame();
    TEAudio::Term();
    m_started = false;
    std::lock_guard<std::mutex> lock(g_lastWrittenLock);
    ASSERT_EQ(g_lastWritten.size(), kLastWrittenFrames * kChannels);
    double sum = 0.0;
    for (float sample : g_lastWritten)
        sum += static_cast<double>(sample) * sample;
    const double rms = std::sqrt(sum / static_cast<double>(g_lastWritten.size()));
    const double dbfs = rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
    RecordProperty("LastWrittenRmsDbfs", std::to_string(dbfs));
    EXPECT_LT(dbfs, -90.0) << "the last 20 ms written, RMS";
}

TEST_F(ThreadedGameSoundOnTheNullPcm, AnOutputThatNeverFillsIsRenderedAtThePaceOfRealTime)
{
    ASSERT_NO_FATAL_FAILURE(StartGameSound(&WriteAtOnce));
    const uint32_t firstBuffer = ZK::SoundEngine::GetBufferTick();
    const Clock::time_point start = Clock::now();
    RunGameFrames(60);
    const uint32_t buffers = ZK::SoundEngine::GetBufferTick() - firstBuffer;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double inRealTime = seconds * kRateHz / kFramesPerBuffer;
    // Besides real time: what the output holds ahead of it (a tick's buffers in all, what the
    // stream holds and what its PCM took ahead of the play clock), and the buffer in progress.
    const double ahead = kBuffersPerTick + 1;
    RecordProperty("BuffersRendered", std::to_string(buffers));
    RecordProperty("BuffersInRealTime", std::to_string(inRealTime));
    EXPECT_LE(buffers, inRealTime + ahead) << seconds << " s";
    EXPECT_GE(buffers, inRealTime / 4) << seconds << " s: the engine renders";
}
} // namespace
