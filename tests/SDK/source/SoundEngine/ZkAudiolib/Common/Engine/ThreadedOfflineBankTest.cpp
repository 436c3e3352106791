// In offline rendering the game's RenderAudio alone renders frames. The bank thread's asynchronous
// unload, a synchronous unload or load, and ClearBanks, which wait for the engine and apply its
// messages meanwhile, leave the frame counter where the game's last RenderAudio left it.
#include "EngineWithBanksFixture.h"

#include "ZkAudiolib/Common/Banks/LoadedBank.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformThread.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>

#include <atomic>

namespace
{
using namespace ZkEngineLifeTest;

// The dying airship's cue, from Main.bnk: 1.2 s, so it still plays when its bank goes.
constexpr ZkUniqueID kAirshipDying = 914471075;
constexpr ZkGameObjectID kPlayer = 100;
// About two and a half frames of 1024 samples at 48 kHz per RenderAudio: any tick the game did not
// ask for shows.
constexpr float kFrameTimeSeconds = 2.5f * 1024.0f / 48000.0f;
constexpr uint32_t kGenerousWaitMs = 10000;

std::atomic<uint32_t> g_unloadCallbacks{0};
void CountUnload(ZkBankID, const void*, ZKRESULT result, void*)
{
    if (result == ZK_Success)
        ++g_unloadCallbacks;
}

class ThreadedOfflineBanks : public EngineWithBanks
{
protected:
    void SetUp() override
    {
        EngineWithBanks::SetUp();
        settings.bankThread = 1;
        g_unloadCallbacks = 0;
    }

    void StartOffline()
    {
        ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
        ASSERT_EQ(SetOfflineRenderingFrameTime(kFrameTimeSeconds), ZK_Success);
        ASSERT_EQ(SetOfflineRendering(true), ZK_Success);
        ASSERT_EQ(RenderAudio(true), ZK_Success);
        ASSERT_TRUE(IsOfflineRendering());
        const uint32_t frame = GetBufferTick();
        ASSERT_EQ(RenderAudio(true), ZK_Success);
        ASSERT_GE(GetBufferTick(), frame + 2) << "two frames or three per RenderAudio";
    }

    // Waits until the bank thread has closed a batch for the engine (the unload's message), or the
    // engine has rendered: whichever the code under test does.
    static void AwaitBankThreadsBatch(uint32_t frame)
    {
        const int64_t start = ZK::Platform::PerformanceCounter();
        while (g_pEventMgr->Ring().PendingFrameCount() == 0 && GetBufferTick() == frame)
        {
            const double waitedMs =
                static_cast<double>(ZK::Platform::PerformanceCounter() - start) / ZK::Platform::PerformanceFrequency() * 1000.0;
            ASSERT_LT(waitedMs, kGenerousWaitMs) << "the bank thread unloads";
            ZK::Platform::SleepMilliseconds(1);
        }
    }
};

TEST_F(ThreadedOfflineBanks, BankCallsThatWaitForTheEngineRenderNoFrame)
{
    ASSERT_NO_FATAL_FAILURE(StartOffline());
    uint32_t frame = GetBufferTick();
    EXPECT_EQ(UnloadBank("Main.bnk", nullptr), ZK_Success);
    EXPECT_EQ(GetBufferTick(), frame) << "a synchronous unload";
    ZkBankID bankID = 0;
    ASSERT_EQ(LoadBank("Main.bnk", bankID), ZK_Success);
    EXPECT_EQ(GetBufferTick(), frame) << "a synchronous load";

    ASSERT_EQ(UnloadBank("Main.bnk", nullptr, &CountUnload, nullptr), ZK_Success);
    ASSERT_NO_FATAL_FAILURE(AwaitBankThreadsBatch(frame));
    EXPECT_EQ(GetBufferTick(), frame) << "the bank thread's unload";
    EXPECT_EQ(g_unloadCallbacks, 0u) << "the engine lets the bank go in the game's next frame";
    ASSERT_EQ(RenderAudio(true), ZK_Success);
    EXPECT_EQ(g_unloadCallbacks, 1u);
    EXPECT_GE(GetBufferTick(), frame + 2);

    frame = GetBufferTick();
    EXPECT_EQ(ClearBanks(), ZK_Success);
    EXPECT_EQ(GetBufferTick(), frame) << "ClearBanks";
    ASSERT_EQ(RenderAudio(true), ZK_Success);
    EXPECT_GE(GetBufferTick(), frame + 2);
}

// A synchronous unload while a sound of the bank plays still ends: the stopped sound lets the
// bank's media go only over rendered frames, which the waiting game cannot render itself.
TEST_F(ThreadedOfflineBanks, ASynchronousUnloadEndsWhileASoundOfTheBankPlays)
{
    ASSERT_NO_FATAL_FAILURE(StartOffline());
    ASSERT_EQ(RegisterGameObj(kPlayer, "Player"), ZK_Success);
    ASSERT_NE(PostEvent(kAirshipDying, kPlayer), 0u);
    ASSERT_EQ(RenderAudio(true), ZK_Success);
    EXPECT_EQ(UnloadBank("Main.bnk", nullptr), ZK_Success);
    EXPECT_EQ(LoadedBank::BanksWaitingForSources(), 0);
}
} // namespace
