// Mix connections: made into a bus (both lists), refused by the bus's device, their entries
// (inside the connection, then in a block growing 2, 5, 12), pruning, and what a mixer plug-in
// reads of its input.
#include "TestMixContext.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include <MemoryMgr/ZkMemoryFaultInjection.h>
#include <ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h>
#include <ZkAudiolib/Common/Containers/ZkNew.h>
#include <ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h>
#include <ZkAudiolib/Common/MixGraph/CZkMixBus.h>
#include <ZkAudiolib/Common/Output/CZkOutputDevice.h>
#include <ZkAudiolib/Common/GameObjects/ZkRay.h>
#include <ZkAudiolib/Common/EngineState/ZkAudioSettings.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkMixGraphTest::TestBus;
using ZkMixGraphTest::TestMixContext;
namespace FaultInjection = ZK::MemoryMgr::FaultInjection;

class MixerInputContext : public ZkEngineTest::EngineMemoryTest
{
protected:
    void SetUp() override
    {
        EngineMemoryTest::SetUp();
        // The sample rate and frame count are set before any connection is made in a test.
        SetAudioFormatGlobals(48000, 1024);
        // Game object 77 is what a connection takes as its listener when the bus has none, and it
        // is the listener whose rays the tests below count.
        voice.View().gameObjectID = 77;
    }
    // Rays towards the given listeners, handed to the voice's view.
    void GiveRays(std::vector<ZkRay>& rays, std::initializer_list<ZkGameObjectID> listeners)
    {
        // The view keeps only the raw pointer to the caller's vector, so the vector must outlive
        // its use and must not be resized after this call.
        rays.resize(listeners.size());
        uint32_t i = 0;
        for (ZkGameObjectID listener : listeners)
            rays[i++].listenerID = listener;
        voice.View().rays = rays.data();
        voice.View().rayCount = i;
    }
    void TearDown() override
    {
        // Connections are removed before the base tear-down so that every entry, block and matrix
        // they own is given back before the memory fixture checks its mappings.
        while (voice.FirstOutput() != nullptr)
            voice.RemoveConnection(voice.FirstOutput());
        EngineMemoryTest::TearDown();
    }
    // The destination of every connection made by `voice` in these tests.
    TestBus bus;
    TestMixContext voice;
};

TEST_F(MixerInputContext, ConnectionJoinsBothListsAndLeavesThemWhenRemoved)
{
    // Two connections of different types to the same bus: each type is counted once, and the
    // second one shows both list orders.
    CZkMixerInputContext* first = voice.ConnectTo(bus, kConnectionDirect);
    CZkMixerInputContext* second = voice.ConnectTo(bus, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(voice.FirstOutput(), second) << "pushed at the head of the input's list";
    EXPECT_EQ(bus.FirstInput(), first) << "appended to the destination's list";
    EXPECT_EQ(first->nextInput, second);
    EXPECT_EQ(first->listenerID, 77u) << "no listener of the bus: the input's game object";
    // A new connection starts at the -4096 dB floor until its level is computed.
    EXPECT_EQ(first->currentDb, -4096.0f);
    EXPECT_EQ(first->EntryCount(), 1u);
    EXPECT_EQ(voice.CountConnectionsOfType(kConnectionDirect), 1u);
    EXPECT_EQ(voice.CountConnectionsOfType(1), 1u);

    // Removing the first connection unlinks it from both lists, so the second becomes the only
    // member of each.
    voice.RemoveConnection(first);
    EXPECT_EQ(bus.FirstInput(), second);
    EXPECT_EQ(second->nextInput, nullptr);
    EXPECT_EQ(voice.FirstOutput(), second);
    EXPECT_EQ(second->nextOutput, nullptr);

    // The listener game object the bus's key references.
    auto* listener = ZK::ZkNew<CZkRegisteredObj>(CZkGameObject::kPool, 5);
    ASSERT_NE(listener, nullptr);
    // Giving the bus a listener in its key changes the listener ID that a new connection takes.
    bus.SetKey(nullptr, listener);
    // The test releases its own reference at once; ID 5 is still read through the bus's key
    // afterwards.
    listener->Release();
    CZkMixerInputContext* perListener = voice.ConnectTo(bus, kConnectionDirect);
    ASSERT_NE(perListener, nullptr);
    EXPECT_EQ(perListener->listenerID, 5u) << "the bus's listener";
    voice.RemoveConnection(perListener);
    // The key is cleared before tear-down so that the bus holds no game object when the memory
    // checks run.
    bus.SetKey(nullptr);
}

// The destination's input list is linked both ways: a connection leaves it from any place, the
// rest keep their order both ways, and the next connection still goes to the end.
TEST_F(MixerInputContext, ConnectionsLeaveTheBusListFromAnyPlaceAndNewOnesGoToItsEnd)
{
    // Five inputs, each with one connection to the same bus, so the bus's input list is five long.
    TestMixContext voices[5];
    CZkMixerInputContext* connections[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        connections[i] = voices[i].ConnectTo(bus, kConnectionDirect);
        ASSERT_NE(connections[i], nullptr);
    }
    // Each walk also checks every `previousInput` against the node before it, so one call checks
    // the list in both directions.
    const auto inputs = [this] {
        std::vector<CZkMixerInputContext*> forward;
        CZkMixerInputContext* last = nullptr;
        for (CZkMixerInputContext* c = bus.FirstInput(); c != nullptr; c = c->nextInput)
        {
            EXPECT_EQ(c->previousInput, last) << "the list linked back";
            forward.push_back(c);
            last = c;
        }
        return forward;
    };
    // The slot is set to null so that later expectations can only name connections that still
    // exist.
    const auto remove = [&](int i) {
        voices[i].RemoveConnection(connections[i]);
        connections[i] = nullptr;
    };
    // With 0..4 linked, taking out 2 must leave 0, 1, 3, 4 with 1 and 3 linked to each other.
    remove(2); // the middle
    EXPECT_EQ(inputs(), (std::vector<CZkMixerInputContext*>{connections[0], connections[1], connections[3], connections[4]}));
    remove(4); // the end
    remove(0); // the start
    EXPECT_EQ(inputs(), (std::vector<CZkMixerInputContext*>{connections[1], connections[3]}));
    // Added after removals from both ends, the new connection still goes after the current last,
    // 3.
    connections[2] = voices[2].ConnectTo(bus, kConnectionDirect);
    ASSERT_NE(connections[2], nullptr);
    EXPECT_EQ(inputs(), (std::vector<CZkMixerInputContext*>{connections[1], connections[3], connections[2]}));
    remove(3);
    remove(2);
    remove(1);
    EXPECT_EQ(bus.FirstInput(), nullptr);
    // On an emptied list, a new connection is both first and last, with no previous link.
    connections[0] = voices[0].ConnectTo(bus, kConnectionDirect);
    EXPECT_EQ(inputs(), (std::vector<CZkMixerInputContext*>{connections[0]}));
    remove(0);
}

// The first entry is held inside the connection (capacity 1). The second moves both into a block
// of 2, the third into a block of 5, and the sixth into a block of 12, as `expected` lists for
// entries 2 to 6.
TEST_F(MixerInputContext, EntriesStayInsideUntilASecondThenGrowTwoFiveTwelve)
{
    CZkMixerInputContext* connection = voice.ConnectTo(bus, kConnectionDirect);
    ASSERT_NE(connection, nullptr);
    EXPECT_FALSE(connection->HasEntryBlock());
    EXPECT_EQ(connection->EntryCapacity(), 1u);
    const uint32_t expected[] = {2, 5, 5, 5, 12};
    for (uint32_t i = 0; i < 5; ++i)
    {
        // The second argument is the ray ID, checked below; entries 2..6 take ray IDs 1..5.
        ZkMixInputEntry* entry = connection->AddEntry(0, i + 1);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(connection->HasEntryBlock());
        EXPECT_EQ(connection->EntryCapacity(), expected[i]) << "entry " << i + 2;
        // Each new entry takes the bus's channel configuration as its destination.
        EXPECT_EQ(entry->destinationConfig, bus.GetChannelConfig());
    }
    // Serials come from one counter; every entry kept its ray id through the moves.
    for (uint32_t i = 1; i < connection->EntryCount(); ++i)
    {
        EXPECT_EQ(connection->Entry(i).rayID, i);
        EXPECT_GT(connection->Entry(i).serial, connection->Entry(i - 1).serial);
    }
    // With entry-pool allocation made to fail, entries 7 to 12 still fit in the block of 12, but a
    // 13th would need a new block and gets null.
    FaultInjection::FailFrom(CZkMixerInputContext::kEntryPool, 1);
    for (uint32_t i = connection->EntryCount(); i < 12; ++i)
        EXPECT_NE(connection->AddEntry(0, i), nullptr) << "room left in the block";
    EXPECT_EQ(connection->AddEntry(0, 99), nullptr) << "the array cannot grow: no entry this frame";
    EXPECT_EQ(connection->EntryCount(), 12u);
    // Disarmed so that the tear-down's own frees and allocations run normally.
    FaultInjection::Disarm();
}

// When the inline entry moves into a block, its matrix pointer and value and its filter memory
// move with it instead of being rebuilt.
TEST_F(MixerInputContext, MovedEntriesTakeTheirMatricesAndFilterAlong)
{
    CZkMixerInputContext* connection = voice.ConnectTo(bus, kConnectionDirect);
    ZkMixInputEntry& first = connection->Entry(0);
    ASSERT_EQ(first.matrices.Allocate(2, 2), ZK_Success);
    first.matrices.current[0] = 0.75f;
    ASSERT_EQ(first.filter.Setup(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO)), ZK_Success);
    const float* matrix = first.matrices.current;
    ASSERT_NE(connection->AddEntry(0, 1), nullptr);
    EXPECT_EQ(connection->Entry(0).matrices.current, matrix);
    EXPECT_EQ(connection->Entry(0).matrices.current[0], 0.75f);
    EXPECT_TRUE(connection->Entry(0).filter.HasAllMemory());
    // Removal does not keep the order of entries: the last one fills the gap.
    connection->RemoveEntry(0);
    EXPECT_EQ(connection->EntryCount(), 1u);
    EXPECT_EQ(connection->Entry(0).rayID, 1u) << "the last entry moved into the hole";
    // Everything left is given back with the connection (the fixture checks the mappings).
}

TEST_F(MixerInputContext, PruneKeepsEntriesWithChannelsAndRemovesKeptEmptyOnes)
{
    CZkMixerInputContext* connection = voice.ConnectTo(bus, kConnectionDirect);
    const ZkChannelConfig stereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);
    // This case covers each of the four entry kinds that pruning tells apart.
    connection->Entry(0).configWord = stereo.word;                    // channels: kept
    connection->AddEntry(0, 1)->configWord = 0;                      // no keep byte: reset, stale
    ZkMixInputEntry* kept = connection->AddEntry(0, 2);
    kept->configWord = 0;
    kept->keep = 1;                                                   // kept empty: removed
    connection->AddEntry(0, 3)->configWord = ZkChannelConfig(0x300).word; // objects: kept
    // Mono is the configuration given to entries that are reset.
    connection->PruneEntries(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO));
    // The kept-empty entry (ray 2) is gone. The reset entry (ray 1) now holds mono and is marked
    // stale, and the entry with ray 3 ends at index 2.
    ASSERT_EQ(connection->EntryCount(), 3u);
    EXPECT_EQ(connection->Entry(1).configWord, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO).word);
    EXPECT_EQ(connection->Entry(1).stale, 1);
    EXPECT_EQ(connection->Entry(2).rayID, 3u);
}

TEST_F(MixerInputContext, RefreshMakesOneEntryPerRayOfTheListener)
{
    CZkMixerInputContext* connection = voice.ConnectTo(bus, kConnectionDirect);
    std::vector<ZkRay> rays;
    // Three of the four rays are towards listener 77, the voice's own game object, and one is
    // towards listener 8.
    GiveRays(rays, {77, 8, 77, 77});
    const ZkChannelConfig stereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);
    // Without ray tracking, one entry gathers all three rays of listener 77.
    connection->RefreshFromInput(stereo, false);
    ASSERT_EQ(connection->EntryCount(), 1u) << "one ray is tracked: one entry";
    EXPECT_EQ(connection->Entry(0).rays.count, 3u);
    // With tracking on, a refresh makes one entry per matching ray, in ray order: rays 0, 2 and 3.
    // Each entry takes the given configuration and is marked stale.
    voice.View().tracksRays = true;
    connection->RefreshFromInput(stereo, false);
    ASSERT_EQ(connection->EntryCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(connection->Entry(i).rays.count, 1u);
        EXPECT_EQ(connection->Entry(i).configWord, stereo.word);
        EXPECT_EQ(connection->Entry(i).stale, 1);
    }
    EXPECT_EQ(connection->Entry(1).rays.items[0], &rays[2]);
    EXPECT_EQ(connection->Entry(2).rays.items[0], &rays[3]);
}

TEST_F(MixerInputContext, PluginViewOfThePositioningBlock)
{
    CZkMixerInputContext* connection = voice.ConnectTo(bus, 2);
    ZkMixPositioning& positioning = voice.View().positioning;
    // The expectations below read the values scaled by a hundredth and held to -1..1: 150 gives 1,
    // -250 gives -1 and 50 gives 0.5. The ratio 40 gives 0.4.
    positioning.panX = 150.0f;
    positioning.panY = -250.0f;
    positioning.panZ = 50.0f;
    positioning.ratio = 40.0f;
    // Mode 5 sits in the low bits, next to the panner flag, with spatial mode 3 and spatial kind 6
    // at their shifts; each getter must pull out its own field alone.
    positioning.flags = 5 | ZkMixPositioning::kFlagPanner | (3u << ZkMixPositioning::kSpatialModeShift) |
                        (6u << ZkMixPositioning::kSpatialKindShift);
    float x = 0, y = 0, z = 0;
    connection->GetPannerPosition(x, y, z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(z, 0.5f);
    EXPECT_FLOAT_EQ(connection->GetPositioningRatio(), 0.4f);
    EXPECT_EQ(connection->GetPannerMode(), 5u);
    EXPECT_TRUE(connection->IsPannerFlagSet());
    EXPECT_EQ(connection->GetSpatialMode(), 3u);
    EXPECT_EQ(connection->GetSpatialKind(), 6u);
    EXPECT_EQ(connection->GetConnectionType(), 2u);
    connection->SetUserData(0xFEEDu);
    EXPECT_EQ(connection->GetUserData(), 0xFEEDu);
    EXPECT_EQ(connection->ForwardToPositioning(), &positioning);

    std::vector<ZkRay> rays;
    // Only rays towards listener 77 count as records, so there are two, and record 1 is `rays[2]`
    // with its 12.5 m distance. Index 2 is past the end and fails.
    GiveRays(rays, {77, 9, 77});
    rays[2].distance = 12.5f;
    EXPECT_EQ(connection->GetListenerRecordCount(), 2u);
    ZkRay record;
    EXPECT_EQ(connection->GetListenerRecord(1, record), ZK_Success);
    EXPECT_EQ(record.distance, 12.5f);
    EXPECT_EQ(connection->GetListenerRecord(2, record), ZK_Fail);
    EXPECT_EQ(connection->EvaluateCurveA(5), 0.0f) << "no record, no curve";
}

TEST_F(MixerInputContext, VolumeMatricesOfAnEntryWithoutMatrixAreZeroFilled)
{
    voice.outputConfig = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1);
    CZkMixerInputContext* connection = voice.ConnectTo(bus, kConnectionDirect);
    // Each padded row holds 4 floats, so a 6-row matrix is 24 floats. Filling both arrays with 9
    // shows which cells were written.
    const size_t floats = 6 * 4; // 6 inputs x (2 outputs rounded up to 4)
    std::vector<float> current(floats, 9.0f);
    std::vector<float> previous(floats, 9.0f);
    // With no matrix allocated, both arrays are zeroed in full.
    connection->GetVolumeMatrices(current.data(), previous.data());
    EXPECT_EQ(current, std::vector<float>(floats, 0.0f));
    EXPECT_EQ(previous, std::vector<float>(floats, 0.0f));

    // Once the entry has 6x2 matrices, their values appear in the caller's arrays at the same
    // indexes set here.
    ASSERT_EQ(connection->Entry(0).matrices.Allocate(6, 2), ZK_Success);
    connection->Entry(0).matrices.current[5] = 0.5f;
    connection->Entry(0).matrices.previous[7] = 0.25f;
    connection->GetVolumeMatrices(current.data(), previous.data());
    EXPECT_EQ(current[5], 0.5f);
    EXPECT_EQ(previous[7], 0.25f);
}

TEST_F(MixerInputContext, DeviceThatCannotLayOutTheConfigurationRefusesTheConnection)
{
    // A bus with an output device makes a connection depend on the device laying out the input's
    // configuration.
    CZkOutputDevice device;
    bus.device = &device;
    voice.outputConfig = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1);
    // No memory for a layout: neither the configuration nor the one without centre can be laid out.
    FaultInjection::FailFrom(ZkMemID_Default, 1);
    EXPECT_EQ(voice.ConnectTo(bus, kConnectionDirect), nullptr);
    FaultInjection::Disarm();
    EXPECT_EQ(voice.FirstOutput(), nullptr);
    EXPECT_EQ(bus.FirstInput(), nullptr);
    // Mono needs no layout; a laid-out configuration connects.
    voice.outputConfig = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
    FaultInjection::FailFrom(ZkMemID_Default, 1);
    // Mono connects even while allocations fail.
    EXPECT_NE(voice.ConnectTo(bus, kConnectionDirect), nullptr);
    FaultInjection::Disarm();
    voice.outputConfig = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1);
    // With memory back, 5.1 connects; tear-down removes both connections.
    EXPECT_NE(voice.ConnectTo(bus, kConnectionDirect), nullptr);
}
} // namespace
