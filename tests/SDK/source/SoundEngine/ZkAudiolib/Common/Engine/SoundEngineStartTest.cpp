// The engine's start and end through the interface: the defaults, the refusals before the memory
// and stream managers exist, the settings written back, a second Init on a running engine, the
// location-1024 callbacks, the threads while the engine runs, and Term from any state.
#include "EngineLifeFixture.h"

#include "ZkAudiolib/Common/Banks/BankManager.h"
#include "ZkAudiolib/Common/Buffers/AudioBufferPool.h"
#include "ZkAudiolib/Common/EngineState/EngineLimits.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/Midi/CZkMidiPostMgr.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/Playback/CZkSharedItemArray.h"
#include "ZkAudiolib/Common/Plugins/GlobalCallbacks.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>

namespace
{
using namespace ZkEngineLifeTest;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// Counts calls made at the Init callback location; SetUp resets it for each test.
uint32_t g_initCalls = 0;
void CountInit(ZK::IZkGlobalPluginContext*, ZK::ZkGlobalCallbackLocation, void*)
{
    ++g_initCalls;
}

// Whether no manager of the engine exists.
bool NoManagerLeft()
{
    // Every global manager pointer is null: nothing Init built is left after Term or after a
    // failed Init.
    return g_pObjectIndex == nullptr && g_pRTPCMgr == nullptr && g_pBankManager == nullptr &&
           g_pPlayingMgr == nullptr && g_pPlayPositionRepository == nullptr && g_pRegistryMgr == nullptr &&
           g_pModulatorMgr == nullptr && g_pTransitionMgr == nullptr && g_pSharedItemArray == nullptr &&
           g_pSwitchMgr == nullptr && g_pStateMgr == nullptr && g_pEventMgr == nullptr && g_pMidiPostMgr == nullptr;
}

bool NoEngineThreadLeft()
{
    return !HasThreadNamed("ZK::EventManage") && !HasThreadNamed("ZK::BankManager") && !HasThreadNamed("ZK Suspended") &&
           !HasThreadNamed("ZK Sink Opener") && !HasThreadNamed("ZK Sink Open");
}

class SoundEngineStart : public EngineLifeTest
{
protected:
    void SetUp() override
    {
        EngineLifeTest::SetUp();
        g_initCalls = 0;
    }
    // Clears the registered global callbacks before the base teardown, so CountInit registered in
    // one test does not fire in the next.
    void TearDown() override
    {
        GlobalCallbacks::Clear();
        EngineLifeTest::TearDown();
    }
    void RegisterInitCallback()
    {
        ASSERT_EQ(GlobalCallbacks::Register(&CountInit, ZK::ZkGlobalCallbackLocation_Init, nullptr, 0), ZK_Success);
    }
};

// A plain TEST without the fixture, so the memory manager is not initialized; Init refuses, and
// Term twice on an engine that never started just returns.
TEST(SoundEngineWithoutMemory, InitRefusesWithoutTheMemoryManager)
{
    ASSERT_FALSE(ZK::MemoryMgr::IsInitialized());
    EXPECT_EQ(Init(nullptr, nullptr), ZK_MemoryMgrNotInitialized);
    EXPECT_FALSE(IsInitialized());
    Term();
    Term();
}

TEST_F(SoundEngineStart, InitRefusesWithoutTheStreamManagerAndStillCallsTheInitCallbacks)
{
    // The Init callbacks run once even though Init fails for lack of the stream manager, and no
    // manager is left behind.
    RegisterInitCallback();
    DestroyStreamManager();
    EXPECT_EQ(Init(&settings, &platformSettings), ZK_StreamMgrNotInitialized);
    EXPECT_FALSE(IsInitialized());
    EXPECT_EQ(g_initCalls, 1u);
    EXPECT_TRUE(NoManagerLeft());
}

TEST_F(SoundEngineStart, TheDefaultSettings)
{
    ZkInitSettings defaults;
    // Preset values show which fields the defaults write: reservedE keeps 77, while
    // messageRingSize 5 becomes 0x40000.
    defaults.reservedE = 77;
    defaults.messageRingSize = 5;
    GetDefaultInitSettings(defaults);
    EXPECT_EQ(defaults.reservedE, 77u) << "the defaults leave it alone";
    EXPECT_EQ(defaults.assertHook, nullptr);
    EXPECT_EQ(defaults.sharedItemCapacity, 255u);
    EXPECT_EQ(defaults.messageRingSize, 0x40000u);
    EXPECT_EQ(defaults.gameSyncPreparation, 0u);
    EXPECT_EQ(defaults.lookAheadFrames, 1u);
    EXPECT_EQ(defaults.samplesPerFrame, 1024u);
    EXPECT_EQ(defaults.reservedA, 0x100000u);
    EXPECT_EQ(defaults.mainOutput.audioDeviceShareSetID, 0u);
    EXPECT_EQ(defaults.mainOutput.idDevice, 0u);
    EXPECT_EQ(defaults.tickTimeoutMs, 1000u);
    EXPECT_EQ(defaults.bankThread, 1u);
    EXPECT_EQ(defaults.engineThread, 1u);
    EXPECT_EQ(defaults.pluginFolder, nullptr);
    EXPECT_EQ(defaults.reservedC, 1.0f);
    EXPECT_EQ(defaults.reservedD, 1u);
    EXPECT_EQ(defaults.bankReadBufferSize, 0x8000u);
    EXPECT_EQ(defaults.reservedF, 16.0f);

    ZkPlatformInitSettings platform;
    GetDefaultPlatformInitSettings(platform);
    EXPECT_EQ(platform.numRefillBuffers, 4u);
    EXPECT_EQ(platform.sampleRate, 48000u);
    EXPECT_EQ(platform.engineThread.priority, 1);
    EXPECT_EQ(platform.engineThread.affinityMask, 0u);
    EXPECT_EQ(platform.engineThread.stackSize, 0x20000u);
}

TEST_F(SoundEngineStart, GetAudioSettingsBeforeInitLeavesItsRecordAlone)
{
    ::ZkAudioSettings audio;
    // 3 and 5 are markers that must survive a call that fails before Init.
    audio.samplesPerFrame = 3;
    audio.sampleRate = 5;
    EXPECT_EQ(GetAudioSettings(audio), ZK_Fail);
    EXPECT_EQ(audio.samplesPerFrame, 3u);
    EXPECT_EQ(audio.sampleRate, 5u);
}

TEST_F(SoundEngineStart, TermBeforeInitAndTwiceDoesNothingHarmful)
{
    Term();
    Term();
    EXPECT_FALSE(IsInitialized());
    EXPECT_TRUE(NoManagerLeft());
    EXPECT_EQ(EngineBlocks(), 0);
}

TEST_F(SoundEngineStart, InitWithNullRecordsStartsWithTheDefaults)
{
    // Null records mean the defaults, so the ring's capacity equals the default messageRingSize of
    // 0x40000.
    ASSERT_EQ(Init(nullptr, nullptr), ZK_Success);
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(GetEngineSettings().messageRingSize, 0x40000u);
    EXPECT_EQ(GetEngineSettings().samplesPerFrame, 1024u);
    EXPECT_EQ(GetEngineSettings().bankThread, 1u);
    EXPECT_EQ(GetEngineSettings().engineThread, 1u);
    ASSERT_NE(g_pEventMgr, nullptr);
    EXPECT_EQ(g_pEventMgr->Ring().Capacity(), 0x40000u);
    ::ZkAudioSettings audio;
    ASSERT_EQ(GetAudioSettings(audio), ZK_Success);
    EXPECT_EQ(audio.samplesPerFrame, 1024u);
    EXPECT_EQ(audio.sampleRate, 48000u);
    // 255 is the default sharedItemCapacity.
    EXPECT_EQ(g_pSharedItemArray->MaxPlayers(), 255u);
    Term();
    EXPECT_FALSE(IsInitialized());
    EXPECT_TRUE(NoManagerLeft());
    // EngineBlocks is 0, so Term freed every block the engine allocated.
    EXPECT_EQ(EngineBlocks(), 0);
}

// The engine with all of its threads, started and ended as the game does.
using ThreadedSoundEngineStart = SoundEngineStart;

TEST_F(ThreadedSoundEngineStart, TheEnginesThreadsRunWhileItRunsAndNoneAfterTerm)
{
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    EXPECT_TRUE(HasThreadNamed("ZK::EventManage"));
    EXPECT_TRUE(HasThreadNamed("ZK::BankManager"));
    EXPECT_TRUE(HasThreadNamed("ZK Suspended"));
    EXPECT_TRUE(HasThreadNamed("ZK Sink Opener"));
    // Three frames, each after setting a new seed, while all the engine threads run; after Term
    // none of them may remain.
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(SetRandomSeed(frame + 1), ZK_Success);
        EXPECT_EQ(RenderAudio(), ZK_Success);
    }
    Term();
    EXPECT_TRUE(NoEngineThreadLeft());
}

TEST_F(SoundEngineStart, TheCallersRecordsHoldTheEffectiveSettings)
{
    // A capacity of 0 means the default of 255, a refill count of 1 is raised to 4 and written
    // back into the caller's record, and engineThread 0 starts no engine thread.
    settings.sharedItemCapacity = 0;
    settings.engineThread = 0;
    platformSettings.numRefillBuffers = 1;
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    EXPECT_EQ(platformSettings.numRefillBuffers, 4u) << "raised to 4 below 2";
    EXPECT_EQ(GetPlatformInitSettings().numRefillBuffers, 4u);
    EXPECT_EQ(settings.engineThread, 0u);
    EXPECT_EQ(g_pSharedItemArray->MaxPlayers(), 255u) << "0 players means the default";
    EXPECT_FALSE(HasThreadNamed("ZK::EventManage")) << "no engine thread asked for";
}

TEST_F(SoundEngineStart, ASecondInitOnARunningEngineChangesNothingAndStillCallsTheInitCallbacks)
{
    RegisterInitCallback();
    // A ring size unlike the default, so a second Init that applied its own settings would show.
    settings.messageRingSize = 64 * 1024;
    // Without the engine thread: no frame renders meanwhile (a frame's end empties the buffer pool).
    settings.engineThread = 0;
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    EXPECT_EQ(g_initCalls, 1u);
    // State the second Init would destroy if it ran its first steps: a voice buffer on its free list,
    // a value the game set (priority 0), the settings copies the threads read.
    ZkAudioBuffer buffer;
    // Mask 0x3 asks for two channels; getting and then releasing a buffer leaves CachedBlocks(2)
    // at 1, the state the second Init must keep.
    buffer.channelConfig = ZkChannelConfig::FromMask(0x3);
    ASSERT_EQ(AudioBufferPool::GetCachedBuffer(buffer), ZK_Success);
    AudioBufferPool::ReleaseCachedBuffer(buffer);
    ASSERT_EQ(AudioBufferPool::CachedBlocks(2), 1u);
    // The game's threshold of -30 dB, which a bank value must not override later.
    ASSERT_EQ(SetVolumeThreshold(-30.0f), ZK_Success);

    ZkInitSettings other;
    GetDefaultInitSettings(other);
    other.messageRingSize = 128 * 1024;
    other.engineThread = 1;
    ZkPlatformInitSettings otherPlatform;
    GetDefaultPlatformInitSettings(otherPlatform);
    otherPlatform.sampleRate = 44100;
    // The second Init fails yet calls the callbacks again (count 2), and keeps the running ring
    // size, engineThread, sample rate and cached block; other is not written back.
    EXPECT_EQ(Init(&other, &otherPlatform), ZK_Fail);
    EXPECT_EQ(g_initCalls, 2u);
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(GetEngineSettings().messageRingSize, 64u * 1024);
    EXPECT_EQ(GetEngineSettings().engineThread, 0u);
    EXPECT_EQ(GetPlatformInitSettings().sampleRate, 48000u);
    EXPECT_EQ(other.messageRingSize, 128u * 1024) << "nothing written back either";
    EXPECT_EQ(AudioBufferPool::CachedBlocks(2), 1u);
    // The call succeeds, but -60 from a bank at kBankSettingPriority does not replace the game's
    // -30.
    EXPECT_EQ(SetVolumeThresholdFromBank(-60.0f, kBankSettingPriority), ZK_Success);
    EXPECT_EQ(GetVolumeThresholdDB(), -30.0f) << "the game's value keeps its priority";
}

TEST_F(SoundEngineStart, AFailedInitHasTerminatedEverythingBeforeItsInitCallbacks)
{
    RegisterInitCallback();
    // A ring of 52 bytes is refused; the failure path terminates first and empties the callback
    // lists, so the Init callbacks are never called.
    settings.messageRingSize = 52;
    EXPECT_EQ(Init(&settings, &platformSettings), ZK_InvalidParameter) << "a ring of 52 bytes or less";
    EXPECT_EQ(g_initCalls, 0u) << "Term emptied the lists first";
    EXPECT_FALSE(IsInitialized());
    EXPECT_TRUE(NoManagerLeft());
    EXPECT_TRUE(NoEngineThreadLeft());
    EXPECT_EQ(EngineBlocks(), 0);
}

TEST_F(SoundEngineStart, EveryAllocationFailureDuringInitLeavesTheEngineTerminated)
{
    // Without an engine thread every allocation of Init happens on this thread, in the same order.
    settings.engineThread = 0;
    // For each bankThread value, a counting run finds the number N of allocations Init makes; then
    // N more Inits each fail a different allocation, from the 1st to the Nth, and any run that
    // does not succeed must leave nothing started and no block allocated.
    for (uint8_t bankThread : {0, 1})
    {
        settings.bankThread = bankThread;
        Fault::CountOnly(Fault::kAnyPool);
        const ZKRESULT complete = Init(&settings, &platformSettings);
        const uint32_t allocations = Fault::CountedAllocations();
        Fault::Disarm();
        Term();
        // More than 10 allocations shows the counting worked; at least one injected failure must
        // surface as ZK_InsufficientMemory.
        ASSERT_GT(allocations, 10u);
        uint32_t outOfMemory = 0;
        for (uint32_t nth = 1; nth <= allocations; ++nth)
        {
            Fault::FailNth(Fault::kAnyPool, nth);
            const ZKRESULT result = Init(&settings, &platformSettings);
            Fault::Disarm();
            outOfMemory += result == ZK_InsufficientMemory ? 1 : 0;
            if (result != ZK_Success)
            {
                EXPECT_FALSE(IsInitialized()) << nth;
                EXPECT_TRUE(NoManagerLeft()) << nth;
                EXPECT_EQ(EngineBlocks(), 0) << nth;
            }
            // Term runs after every attempt, successful or not, and must bring the block count
            // back to 0.
            Term();
            EXPECT_EQ(EngineBlocks(), 0) << "allocation " << nth << " of " << allocations;
        }
        EXPECT_GT(outOfMemory, 0u);
        EXPECT_EQ(complete, ZK_Success);
    }
}

using ZkProcessTest::kMappingsAreTheEnginesOwn;

TEST_F(SoundEngineStart, AHundredStartsAndEndsLeaveNoBlockAndNoMapping)
{
    // The mapping count is taken at cycle 4 and compared after cycle 99, only when
    // kMappingsAreTheEnginesOwn holds.
    size_t mappings = 0;
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success) << cycle;
        Term();
        ASSERT_EQ(EngineBlocks(), 0) << cycle;
        // The first cycles let the C library settle its own caches (thread stacks, arenas).
        if (cycle == 4)
            mappings = MappingCount();
    }
    if (kMappingsAreTheEnginesOwn)
    {
        EXPECT_EQ(MappingCount(), mappings);
    }
    EXPECT_TRUE(NoEngineThreadLeft());
}
} // namespace
