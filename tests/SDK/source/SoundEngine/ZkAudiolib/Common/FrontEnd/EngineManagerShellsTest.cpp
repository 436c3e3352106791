// The managers the engine creates and ticks before their contents exist: the modulator manager's
// life and its answers over no modulators, the shared item array's capacity, and the MIDI post
// manager's frame callback; each one's out-of-memory answer.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/Midi/CZkMidiPostMgr.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Playback/CZkSharedItemArray.h"
#include "ZkAudiolib/Common/Plugins/GlobalCallbacks.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"

namespace
{
using namespace ZK::SoundEngine;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// Fixture that starts per-thread memory after the base setup; teardown disarms fault injection,
// destroys the MIDI post manager, clears the global callbacks and the event manager pointer, and
// only then ends thread memory, so no singleton, callback or armed fault carries into the next
// test.
class EngineManagerShells : public ZkEngineTest::EngineMemoryTest
{
protected:
    void SetUp() override
    {
        EngineMemoryTest::SetUp();
        ZK::MemoryMgr::InitForThread();
    }
    void TearDown() override
    {
        Fault::Disarm();
        CZkMidiPostMgr::Destroy();
        GlobalCallbacks::Clear();
        // One test points g_pEventMgr at an EventManager on its own stack, so clearing it here
        // leaves no pointer to a dead object.
        g_pEventMgr = nullptr;
        ZK::MemoryMgr::TermForThread();
        EngineMemoryTest::TearDown();
    }
};

TEST_F(EngineManagerShells, TheModulatorManagerRunsItsFramesOverNoModulators)
{
    CZkModulatorMgr manager;
    EXPECT_FALSE(manager.HasEngine());
    ASSERT_EQ(manager.Init(), ZK_Success);
    EXPECT_TRUE(manager.HasEngine());
    // A second Init on a manager that already has an engine still returns ZK_Success, and
    // HasEngine stays true.
    EXPECT_EQ(manager.Init(), ZK_Success) << "a second Init keeps the engine";
    manager.Update();
    EXPECT_EQ(manager.InstanceCount(), 0u);
    EXPECT_EQ(manager.TargetCount(), 0u);
    float value = 5.0f;
    // With no modulators, GetValue answers false and leaves the out value alone; the 5.0f written
    // before the call checks that it is untouched.
    EXPECT_FALSE(manager.GetValue(12, ZkRTPCKey{}, value));
    EXPECT_EQ(value, 5.0f);
    EXPECT_FALSE(manager.IsModulator(12));
    EXPECT_EQ(manager.StopForKey(12, ZkRTPCKey{}), ZK_Fail) << "an unknown modulator stops nothing";
    // TermInstances drops the engine just as Term does, and the Update after it must still run
    // with no engine present.
    manager.TermInstances();
    EXPECT_FALSE(manager.HasEngine());
    manager.Update();
    ASSERT_EQ(manager.Init(), ZK_Success);
    manager.Term();
    EXPECT_FALSE(manager.HasEngine());

    // When the first allocation from the engine pool fails, Init returns ZK_InsufficientMemory and
    // leaves no engine, the same state Term leaves.
    Fault::FailNth(CZkModulatorMgr::kEnginePool, 1);
    EXPECT_EQ(manager.Init(), ZK_InsufficientMemory);
    EXPECT_FALSE(manager.HasEngine());
}

TEST_F(EngineManagerShells, TheSharedItemArrayHoldsTheSettingsNumberOfPlayers)
{
    CZkSharedItemArray players;
    players.Clear();
    // Init(0) takes the default maximum while the capacity reads 255; Init(12) then sets the
    // maximum to exactly 12.
    ASSERT_EQ(players.Init(0), ZK_Success);
    EXPECT_EQ(players.MaxPlayers(), CZkSharedItemArray::kDefaultMaxPlayers);
    EXPECT_EQ(players.Capacity(), 255u);
    ASSERT_EQ(players.Init(12), ZK_Success);
    EXPECT_EQ(players.MaxPlayers(), 12u);
    // ForEachActive over an array with no active items visits nothing, and Count stays 0.
    players.ForEachActive(1);
    EXPECT_EQ(players.Count(), 0u);
    players.Term();
    EXPECT_EQ(players.Capacity(), 0u);

    Fault::FailNth(CZkSharedItemArray::kSlotsPool, 1);
    // A failed Init leaves capacity 0, the same as after Term.
    EXPECT_EQ(players.Init(12), ZK_InsufficientMemory);
    EXPECT_EQ(players.Capacity(), 0u);
}

TEST_F(EngineManagerShells, TheMidiPostManagerKeepsItsFrameClockInItsLocation16Callback)
{
    EventManager events;
    g_pEventMgr = &events;
    // The callback derives the frame time from this counter: 9 + 1 = 10 frames, times
    // FramesPerBuffer, gives the value checked after the dispatch.
    events.frameCounter = 9;
    CZkMidiPostMgr* manager = CZkMidiPostMgr::Create();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(g_pMidiPostMgr, manager);
    // Create keeps one instance: a second call returns it again and registers no second
    // BeginRender callback, so the count stays 1.
    EXPECT_EQ(CZkMidiPostMgr::Create(), manager) << "one manager";
    EXPECT_EQ(GlobalCallbacks::Count(ZK::ZkGlobalCallbackLocation_BeginRender), 1u);
    GlobalCallbacks::Dispatch(ZK::ZkGlobalCallbackLocation_BeginRender);
    const uint64_t tenthFrame = uint64_t{ZK::SoundEngine::ZkAudioSettings::FramesPerBuffer()} * 10;
    EXPECT_EQ(manager->FrameSampleTime(), tenthFrame);
    EXPECT_EQ(manager->ExecuteActionOnPlayingID(0, 0), ZK_Success) << "no target to stop";
    // Destroy clears g_pMidiPostMgr and unregisters the callback; the second Destroy at the end,
    // with no manager left, must return without effect.
    CZkMidiPostMgr::Destroy();
    EXPECT_EQ(g_pMidiPostMgr, nullptr);
    EXPECT_EQ(GlobalCallbacks::Count(ZK::ZkGlobalCallbackLocation_BeginRender), 0u);
    CZkMidiPostMgr::Destroy();
}

TEST_F(EngineManagerShells, AMidiPostManagerThatCannotBeMadeLeavesNothing)
{
    // The manager, then the callback list's storage: both come from pool 0.
    for (uint32_t nth = 1; nth <= 2; ++nth)
    {
        // Whichever of the two allocations fails, Create returns null and leaves neither the
        // global pointer nor a registered callback, so a creation that fails partway is fully
        // undone.
        Fault::FailNth(CZkMidiPostMgr::kPool, nth);
        EXPECT_EQ(CZkMidiPostMgr::Create(), nullptr) << nth;
        EXPECT_EQ(g_pMidiPostMgr, nullptr);
        EXPECT_EQ(GlobalCallbacks::Count(ZK::ZkGlobalCallbackLocation_BeginRender), 0u);
        Fault::Disarm();
    }
}
} // namespace
