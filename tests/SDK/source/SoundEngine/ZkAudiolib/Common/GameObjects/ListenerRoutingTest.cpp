// Listeners and listener routing: the routing messages, the default routing, dry levels and aux
// sends, obstruction on several positions, spatialization offsets, and the routing component's life.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/ParametersFixture.h"

#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/Positioning/CZkGeometryParams.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkListenerRouting.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkParamTest::ParametersTest;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// The emitter and three listeners; SetUp registers all four, and tests that need more objects
// register 2, 3 and 5 themselves.
constexpr ZkGameObjectID kEmitter = 1;
constexpr ZkGameObjectID kListenerA = 10;
constexpr ZkGameObjectID kListenerB = 11;
constexpr ZkGameObjectID kListenerC = 12;

// A listener set as the dispatcher builds it from a message's ids.
struct Set : ZkListenerSet
{
    // Each Add is checked as the set is built, so a refused id fails the test where the set is
    // made.
    Set(std::initializer_list<ZkGameObjectID> ids)
    {
        for (ZkGameObjectID id : ids)
            EXPECT_EQ(Add(id), ZK_Success);
    }
};

// Copies the ids in the set's iteration order; the expectations below compare against that order,
// e.g. A, B, C after C is added.
std::vector<ZkGameObjectID> Ids(const ZkListenerSet& set) { return {set.begin(), set.end()}; }

class ListenerRoutingTest : public ParametersTest
{
protected:
    void SetUp() override
    {
        ParametersTest::SetUp();
        for (ZkGameObjectID id : {kEmitter, kListenerA, kListenerB, kListenerC})
            Register(id);
    }
    // Looks the object up by id in the registry; used both for the fixture's objects and for those
    // a test registers.
    CZkRegisteredObj* Object(ZkGameObjectID id) { return g_pRegistryMgr->GetObj(id); }
};

TEST_F(ListenerRoutingTest, SameListenersKeepTheirDryLevels)
{
    // Setting listeners also marks the mix graph for a refresh; it is cleared right after the
    // check.
    EXPECT_EQ(g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA, kListenerB}), ZkListenerOperation_Set),
              ZK_Success);
    EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphRefresh) << "the mix graph is marked";
    CZkAudioRenderer::ClearGraphDirty();
    // Gives A a dry level of 0.25 that the later listener changes must keep.
    ASSERT_EQ(g_pRegistryMgr->SetGameObjectOutputBusVolume(kEmitter, kListenerA, 0.25f), ZK_Success);
    CZkListenerRouting* routing = Object(kEmitter)->ListenerRouting();
    ASSERT_NE(routing, nullptr);
    EXPECT_NE(Object(kListenerA)->Listener(), nullptr);
    EXPECT_NE(Object(kListenerB)->Listener(), nullptr);
    // An empty call first, its result unchecked; only the one-value call that follows is required
    // to succeed.
    g_pRegistryMgr->SetMultipleObstructionAndOcclusion(kEmitter, kListenerB, nullptr, 0);
    const ZkObstructionOcclusionValues value = {0.5f, 0.5f};
    ASSERT_EQ(g_pRegistryMgr->SetMultipleObstructionAndOcclusion(kEmitter, kListenerB, &value, 1), ZK_Success);

    // The same set again: A's 0.25 and B's obstruction both survive.
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA, kListenerB}), ZkListenerOperation_Set);
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerA, 0), 0.25f);
    EXPECT_NE(Object(kEmitter)->Emitter()->FindObstruction(kListenerB), nullptr);

    // A new set: A keeps its level, B leaves with its level and obstruction, C comes at 1.0.
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA, kListenerC}), ZkListenerOperation_Set);
    EXPECT_EQ(Ids(routing->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerC}));
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerA, 0), 0.25f);
    EXPECT_EQ(routing->EffectiveDryTable().Length(), 2u);
    // B's obstruction left with B, and the emitter is marked dirty by the change.
    EXPECT_EQ(Object(kEmitter)->Emitter()->FindObstruction(kListenerB), nullptr);
    EXPECT_TRUE(Object(kEmitter)->Emitter()->IsDirty());
}

TEST_F(ListenerRoutingTest, AddAndRemoveStartFromACopyOfTheDefaults)
{
    g_pRegistryMgr->SetDefaultListeners(Set({kListenerA, kListenerB}), ZkListenerOperation_Set);
    CZkListenerRouting* defaults = CZkListenerRouting::ExistingDefault();
    ASSERT_NE(defaults, nullptr);
    // An object with no routing of its own reports the default listeners.
    EXPECT_EQ(Ids(Object(kEmitter)->GetListenerSet()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB}));

    // Add: a copy of the defaults plus the new one.
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerC}), ZkListenerOperation_Add);
    // Add gave the emitter its own routing, holding the defaults A and B followed by C.
    CZkListenerRouting* own = Object(kEmitter)->ListenerRouting();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->OwnsListeners());
    EXPECT_EQ(Ids(own->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB, kListenerC}));

    // Remove of a listener that is not routed, on an object that followed the defaults: an own copy.
    Register(2);
    // C is not in A and B, so Remove changes no id, yet the object still ends up owning a copy of
    // A and B.
    g_pRegistryMgr->SetListeners(2, Set({kListenerC}), ZkListenerOperation_Remove);
    CZkListenerRouting* copy = Object(2)->ListenerRouting();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->OwnsListeners());
    EXPECT_EQ(Ids(copy->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB}));

    // Default changes reach routings that follow them, not those with their own listeners.
    Register(3);
    // After this volume call, object 3's set no longer follows the defaults: it stays A and B when
    // C joins them, while object 5, registered afterwards, gets A, B and C.
    g_pRegistryMgr->SetGameObjectOutputBusVolume(3, ZK_ALL_GAME_OBJECTS, 0.5f);
    g_pRegistryMgr->SetDefaultListeners(Set({kListenerC}), ZkListenerOperation_Add);
    EXPECT_EQ(Ids(copy->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB}));
    EXPECT_EQ(Ids(Object(4 - 1)->GetListenerSet()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB}));
    Register(5);
    EXPECT_EQ(Ids(Object(5)->GetListenerSet()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB, kListenerC}));

    // Reset: back to the defaults.
    g_pRegistryMgr->ResetListenersToDefault(2);
    EXPECT_FALSE(copy->OwnsListeners());
    EXPECT_EQ(Ids(copy->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB, kListenerC}));
}

TEST_F(ListenerRoutingTest, OutputBusVolumeForANewListenerAddsIt)
{
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA}), ZkListenerOperation_Set);
    // B was not routed, so setting its volume adds it to the listener set with gain 0.75.
    ASSERT_EQ(g_pRegistryMgr->SetGameObjectOutputBusVolume(kEmitter, kListenerB, 0.75f), ZK_Success);
    const CZkListenerRouting* routing = Object(kEmitter)->ListenerRouting();
    EXPECT_EQ(Ids(routing->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB}));
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerB, 0), 0.75f);
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerC, 0), 1.0f); // absent: 1.0
    // ZK_ALL_GAME_OBJECTS overwrites the gain of every routed listener, A and B alike.
    ASSERT_EQ(g_pRegistryMgr->SetGameObjectOutputBusVolume(kEmitter, ZK_ALL_GAME_OBJECTS, 0.5f), ZK_Success);
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerA, 0), 0.5f);
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerB, 0), 0.5f);
    // Object 99 is not registered, so the call fails.
    EXPECT_EQ(g_pRegistryMgr->SetGameObjectOutputBusVolume(99, kListenerA, 0.5f), ZK_Fail);
}

TEST_F(ListenerRoutingTest, AuxSendForEveryListenerGivesOneSendPerListener)
{
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA, kListenerB}), ZkListenerOperation_Set);
    // One send for all listeners to bus 400, one for C to 401 and one for A to 402 at 0.0.
    const ZkAuxSendValue sends[] = {{ZK_ALL_GAME_OBJECTS, 400, 0.5f}, {kListenerC, 401, 1.0f}, {kListenerA, 402, 0.0f}};
    ASSERT_EQ(g_pRegistryMgr->SetGameObjectAuxSendValues(kEmitter, sends, 3), ZK_Success);
    const CZkListenerRouting* routing = Object(kEmitter)->ListenerRouting();
    EXPECT_EQ(routing->EffectiveAuxTable().Length(), 2u); // the send of control value 0 is not stored
    // C is heard through its send only: it joins the listener set and gets a listener.
    EXPECT_EQ(Ids(routing->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB, kListenerC}));
    EXPECT_NE(Object(kListenerC)->Listener(), nullptr);

    ZK::ZkArray<ZkSendRecord> collected;
    // The send to all listeners expands over the dry table's ids, A and B; C's own send comes
    // first, giving C 401, A 400, B 400.
    routing->EffectiveAuxTable().CollectSends(collected, 1.0f, 0.0f, 0, routing->EffectiveDryTable().Ids(), 0.001f);
    ASSERT_EQ(collected.Length(), 3u);
    std::vector<std::pair<ZkGameObjectID, ZkUniqueID>> got;
    for (const ZkSendRecord& record : collected)
        got.push_back({record.listenerID, record.auxBusID});
    EXPECT_EQ(got, (std::vector<std::pair<ZkGameObjectID, ZkUniqueID>>{{kListenerC, 401}, {kListenerA, 400}, {kListenerB, 400}}));
    // Below the volume threshold nothing is collected.
    collected.RemoveAll();
    // At a volume of 0.001 even the 1.0 send comes to 0.001, which the 0.001 threshold passed last
    // does not admit.
    routing->EffectiveAuxTable().CollectSends(collected, 0.001f, 0.0f, 0, routing->EffectiveDryTable().Ids(), 0.001f);
    EXPECT_EQ(collected.Length(), 0u);

    // Fewer sends than before empty the table first.
    ASSERT_EQ(g_pRegistryMgr->SetGameObjectAuxSendValues(kEmitter, sends + 1, 1), ZK_Success);
    // Only C's send to 401 remains; the send for all listeners is gone.
    EXPECT_EQ(routing->EffectiveAuxTable().Length(), 1u);
    EXPECT_EQ(routing->EffectiveAuxTable()[0].auxBusID, 401u);
}

TEST_F(ListenerRoutingTest, RoutingOutOfMemoryLeavesItAsItWas)
{
    g_pRegistryMgr->SetDefaultListeners(Set({kListenerA, kListenerB}), ZkListenerOperation_Set);
    g_pRegistryMgr->SetGameObjectAuxSendValues(kEmitter, nullptr, 0); // an own routing that follows the defaults
    CZkListenerRouting* routing = Object(kEmitter)->ListenerRouting();
    ASSERT_NE(routing, nullptr);
    ASSERT_FALSE(routing->OwnsListeners());
    for (ZkListenerOperation operation : {ZkListenerOperation_Add, ZkListenerOperation_Remove})
    {
        // From the first allocation on, every one in the game-object pool fails, so neither Add
        // nor Remove can make the own copy: the routing keeps following A and B.
        Fault::ScopedAllocationFailure failure(ZkMemID_GameObjects, 1, Fault::ScopedAllocationFailure::Mode::FromNth);
        g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerC}), operation);
        EXPECT_FALSE(routing->OwnsListeners()) << operation;
        EXPECT_EQ(Ids(routing->Listeners()), (std::vector<ZkGameObjectID>{kListenerA, kListenerB})) << operation;
    }
    {
        Fault::ScopedAllocationFailure failure(ZkMemID_GameObjects, 1, Fault::ScopedAllocationFailure::Mode::FromNth);
        // Adding C through its volume needs the same copy and fails the same way.
        g_pRegistryMgr->SetGameObjectOutputBusVolume(kEmitter, kListenerC, 0.5f);
        EXPECT_FALSE(routing->OwnsListeners());
    }
    // Nothing was stored for A, so its gain reads as 1.0.
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListenerA, 0), 1.0f);
}

TEST_F(ListenerRoutingTest, ObstructionOfTwoValuesOnFourPositions)
{
    const ZkChannelEmitter four[4] = {};
    // Four emitter positions, so the geometry below has one ray per position.
    ASSERT_EQ(g_pRegistryMgr->SetPosition(kEmitter, four, 4, 2), ZK_Success);
    const ZkObstructionOcclusionValues two[] = {{0.1f, 0.2f}, {0.3f, 0.4f}};
    ASSERT_EQ(g_pRegistryMgr->SetMultipleObstructionAndOcclusion(kEmitter, kListenerA, two, 2), ZK_Success);
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA}), ZkListenerOperation_Set);
    g_pRegistryMgr->FlushDirtyGameObjects();
    // A reference is held across UpdatePositions and the reads of the geometry, and released at
    // the end.
    Object(kEmitter)->AddRef();
    ASSERT_EQ(g_pRegistryMgr->UpdatePositions(), ZK_Success);
    const CZkGeometryParams* geometry = CZkGeometryParams::Of(*Object(kEmitter));
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->RayCount(), 4u);
    // Each expected occlusion is the first field of the pair times 100, e.g. 0.1 gives 10 for
    // position 0; positions 2 and 3 have no pair of their own and take the last one, 0.3 giving
    // 30.
    const float expectedOcclusion[] = {10.0f, 30.0f, 30.0f, 30.0f};
    for (uint32_t position = 0; position < 4; ++position)
    {
        EXPECT_NEAR(geometry->Ray(position).occlusionPercent, expectedOcclusion[position], 1e-5f) << position;
        EXPECT_EQ(geometry->Ray(position).positionIndex, position);
    }
    Object(kEmitter)->Release();
}

TEST_F(ListenerRoutingTest, SpatializationOffsetsAndTheirGains)
{
    const float offsets[] = {0.0f, -6.0f, -741.0f, 3.0f, -20.0f};
    const ZkChannelConfig five = ZkChannelConfig::Anonymous(5);
    // Five offsets in dB, one per channel of an anonymous five-channel config.
    ASSERT_EQ(CZkListener::SetSpatialization(kListenerA, false, five, offsets), ZK_Success);
    const CZkListener* listener = Object(kListenerA)->Listener();
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(listener->IsSpatialized());
    // Five channels take a capacity of 8, and the gains follow the dB values in the same
    // 16-byte-aligned block, 8 floats on.
    EXPECT_EQ(listener->OffsetCapacity(), 8u);
    EXPECT_EQ(listener->VolumeOffsetGains(), listener->VolumeOffsetsDB() + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(listener->VolumeOffsetsDB()) % 16, 0u);
    EXPECT_FLOAT_EQ(listener->VolumeOffsetGains()[0], 0.32518977f + 0.020805772f + 0.65304345f);
    EXPECT_NEAR(listener->VolumeOffsetGains()[0], 0.99904f, 1e-5f);
    // -6 dB is 10^(-6/20), about 0.501187, and -741 dB gives a gain of exactly 0.
    EXPECT_NEAR(listener->VolumeOffsetGains()[1], 0.501187f, 0.0013f);
    EXPECT_EQ(listener->VolumeOffsetGains()[2], 0.0f);
    // The dB values are kept as given, e.g. -20 for channel 4.
    EXPECT_EQ(listener->VolumeOffsetsDB()[4], -20.0f);

    bool spatialized = true;
    const float* stored = nullptr;
    ZkChannelConfig config;
    // Reads back the flag, the stored offsets' pointer and the config word as set.
    ASSERT_EQ(GetListenerSpatializationImpl(kListenerA, spatialized, stored, config), ZK_Success);
    EXPECT_FALSE(spatialized);
    EXPECT_EQ(stored, listener->VolumeOffsetsDB());
    EXPECT_EQ(config.word, five.word);
    // Refused for the emitter, whose spatialization was never set.
    EXPECT_EQ(GetListenerSpatializationImpl(kEmitter, spatialized, stored, config), ZK_InvalidParameter);

    EXPECT_EQ(CZkListener::SetSpatialization(999, true, five, offsets), ZK_InvalidParameter);
    // Null offsets succeed and leave no offsets stored.
    ASSERT_EQ(CZkListener::SetSpatialization(kListenerA, true, five, nullptr), ZK_Success);
    EXPECT_EQ(listener->VolumeOffsetsDB(), nullptr);
}

// A refused or failed spatialization frees the old offsets; nothing may point at them afterwards
// (under AddressSanitizer a read through a stale pointer is reported).
TEST_F(ListenerRoutingTest, RefusedSpatializationLeavesNoStaleOffsets)
{
    const float offsets[] = {-3.0f, -3.0f};
    const ZkChannelConfig stereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);
    ASSERT_EQ(CZkListener::SetSpatialization(kListenerA, true, stereo, offsets), ZK_Success);
    const CZkListener* listener = Object(kListenerA)->Listener();
    ASSERT_NE(listener->VolumeOffsetGains(), nullptr);

    // A config with no channels is refused, and the offsets set before are freed with it.
    EXPECT_EQ(CZkListener::SetSpatialization(kListenerA, true, ZkChannelConfig(0), offsets), ZK_ChannelConfigWithoutChannels);
    EXPECT_EQ(listener->VolumeOffsetsDB(), nullptr);
    EXPECT_EQ(listener->VolumeOffsetGains(), nullptr);

    ASSERT_EQ(CZkListener::SetSpatialization(kListenerA, true, stereo, offsets), ZK_Success);
    {
        // One allocation in the game-object pool fails, so the second Set fails after letting go
        // of the old offsets.
        Fault::ScopedAllocationFailure failure(ZkMemID_GameObjects, 1);
        EXPECT_EQ(CZkListener::SetSpatialization(kListenerA, true, stereo, offsets), ZK_Fail);
    }
    EXPECT_EQ(listener->VolumeOffsetGains(), nullptr);
    // What the panning step reads: no offsets, every speaker at unity.
    float gains[2] = {1.0f, 1.0f};
    // The gains pointer is null, so the multiply is skipped and both speakers stay at 1.0.
    if (const float* offsetGains = listener->VolumeOffsetGains())
        for (uint32_t channel = 0; channel < 2; ++channel)
            gains[channel] *= offsetGains[channel];
    EXPECT_EQ(gains[0], 1.0f);
    EXPECT_EQ(gains[1], 1.0f);
}

TEST_F(ListenerRoutingTest, MovingListenerMarksTheEmittersThatHearIt)
{
    Register(2);
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA}), ZkListenerOperation_Set);
    g_pRegistryMgr->SetListeners(2, Set({kListenerB}), ZkListenerOperation_Set);
    g_pRegistryMgr->FlushDirtyGameObjects();
    // Dirty flags from the routing changes are cleared so only the move below can set them.
    Object(kEmitter)->Emitter()->ClearDirty();
    Object(2)->Emitter()->ClearDirty();
    const ZkChannelEmitter moved = {{{0, 0, 1}, {0, 1, 0}, {3, 0, 0}}, kZkAllInputChannels};
    // Only the emitter that hears A is marked; emitter 2 hears B.
    ASSERT_EQ(g_pRegistryMgr->SetPosition(kListenerA, &moved, 1, 0), ZK_Success);
    g_pRegistryMgr->FlushDirtyGameObjects();
    EXPECT_TRUE(Object(kEmitter)->Emitter()->IsDirty());
    EXPECT_FALSE(Object(2)->Emitter()->IsDirty());
    // The flush also clears the dirty listeners.
    EXPECT_EQ(g_pRegistryMgr->DirtyListenerCount(), 0u);
    // A panning-rule change refreshes every listener.
    Object(kEmitter)->Emitter()->ClearDirty();
    // RefreshAll marks every listener, so both emitters are dirty after the flush.
    CZkListener::RefreshAll();
    g_pRegistryMgr->FlushDirtyGameObjects();
    EXPECT_TRUE(Object(kEmitter)->Emitter()->IsDirty());
    EXPECT_TRUE(Object(2)->Emitter()->IsDirty());
}

TEST_F(ListenerRoutingTest, DestroyingTheOnlyRoutingEmptiesTheList)
{
    ASSERT_EQ(CZkListenerRouting::Count(), 0u);
    g_pRegistryMgr->SetListeners(kEmitter, Set({kListenerA}), ZkListenerOperation_Set);
    ASSERT_EQ(CZkListenerRouting::Count(), 1u);
    // Unregistering the only object with a routing removes it from the list, leaving Count 0 and
    // First null.
    g_pRegistryMgr->UnregisterObject(kEmitter);
    EXPECT_EQ(CZkListenerRouting::Count(), 0u);
    EXPECT_EQ(CZkListenerRouting::First(), nullptr);
    // The default routing is listed too, until positioning's globals are freed.
    g_pRegistryMgr->SetDefaultListeners(Set({kListenerA}), ZkListenerOperation_Set);
    EXPECT_EQ(CZkListenerRouting::Count(), 1u);
    TermPositioningGlobals();
    EXPECT_EQ(CZkListenerRouting::Count(), 0u);
    EXPECT_EQ(CZkListenerRouting::First(), nullptr);
}
} // namespace
