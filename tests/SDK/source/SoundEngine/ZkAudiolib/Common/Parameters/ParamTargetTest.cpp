// Parameter targets: routing of a node's changes by key, the common mask, bit replacement for
// inherited changes, and the registry of targets per node.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/ParametersFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Hierarchy/HierarchyTestNodes.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/RecordingTarget.h"

#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"

#include <memory>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkParamTest::ParametersTest;
using ZkParamTest::RecordingTarget;

// Turns a small number into a distinct fake object pointer (Object(5) is address 320). The tests
// only use it to build keys and never construct an object at that address.
CZkRegisteredObj* Object(uintptr_t n) { return reinterpret_cast<CZkRegisteredObj*>(n * 64); }

// A node outside any table: counts its references on itself.
class TestNode : public ZkHierarchyTest::TestNode
{
public:
    using ZkHierarchyTest::TestNode::TestNode;
    // Only the counter changes, so tests can read how many references a list or subscription
    // takes. Destroy does nothing, so a count that reaches zero frees nothing.
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override { return --refCount; }
    void Destroy() override {}
};

// Owns every target added through AddTarget and detaches each one from m_list in TearDown before
// freeing it.
class ParamTargetTest : public ParametersTest
{
protected:
    // The target is stored in m_targets before the list sees it, so the pointer handed to m_list
    // stays valid until TearDown removes it. Both the target and the list get the same mask.
    RecordingTarget* AddTarget(const ZkRTPCKey& key, uint64_t mask)
    {
        m_targets.push_back(std::make_unique<RecordingTarget>(key, mask));
        EXPECT_EQ(m_list.AddTarget(m_targets.back().get(), mask), ZK_Success);
        return m_targets.back().get();
    }
    // The list keeps the raw target pointers, so each target is removed before m_targets frees it.
    // The base fixture tears down last.
    void TearDown() override
    {
        for (auto& target : m_targets)
            m_list.RemoveTarget(target.get());
        m_targets.clear();
        ParametersTest::TearDown();
    }

    // Owner id 300 is what targets see as ownerID on each change. No node is given, so the list
    // holds no node reference.
    CZkParamTargetList m_list{300, nullptr};
    std::vector<std::unique_ptr<RecordingTarget>> m_targets;
};

TEST_F(ParamTargetTest, ObjectChangesReachTheObjectsTargetsAtEveryDepth)
{
    // Narrower than Object(5) alone: it also names playing id 12.
    ZkRTPCKey playing = ZkRTPCKey::ForObject(Object(5), 12);
    // Object 5 with a MIDI channel and note but no playing id.
    ZkRTPCKey midi = ZkRTPCKey::ForObject(Object(5));
    midi.midiChannel = 3;
    midi.midiNote = 60;
    // Every target but otherBit listens on bit 2. Objects 4 and 6 sit on either side of object 5,
    // to show that routing stops at the object's own targets.
    RecordingTarget* other = AddTarget(ZkRTPCKey::ForObject(Object(4)), 1 << 2);
    RecordingTarget* plain = AddTarget(ZkRTPCKey::ForObject(Object(5)), 1 << 2);
    RecordingTarget* withPlaying = AddTarget(playing, 1 << 2);
    RecordingTarget* withMidi = AddTarget(midi, 1 << 2);
    RecordingTarget* later = AddTarget(ZkRTPCKey::ForObject(Object(6)), 1 << 2);
    RecordingTarget* otherBit = AddTarget(ZkRTPCKey::ForObject(Object(5), 13), 1 << 4);

    // A bit-2 change keyed to object 5 alone reaches each object-5 target whose mask has bit 2,
    // whatever playing id or MIDI fields that target adds. Objects 4 and 6 get nothing, and
    // neither does otherBit.
    m_list.SetParamValue(2, ZkRTPCKey::ForObject(Object(5)), 0.5f, 0.25f, nullptr);
    EXPECT_TRUE(other->changes.empty());
    EXPECT_TRUE(later->changes.empty());
    EXPECT_TRUE(otherBit->changes.empty()) << "its mask lacks the bit";
    for (RecordingTarget* reached : {plain, withPlaying, withMidi})
    {
        ASSERT_EQ(reached->changes.size(), 1u);
        EXPECT_EQ(reached->changes[0].value, 0.5f);
        EXPECT_EQ(reached->changes[0].delta, 0.25f);
        EXPECT_EQ(reached->changes[0].ownerID, 300u);
    }
    // A key that also names playing id 12 narrows delivery to the target with that playing id.
    // plain and withMidi keep 0.5 from the first change.
    m_list.SetParamValue(2, playing, 0.7f, 0.2f, nullptr);
    EXPECT_EQ(withPlaying->LastValue(), 0.7f);
    EXPECT_EQ(plain->LastValue(), 0.5f);
    EXPECT_EQ(withMidi->LastValue(), 0.5f);
}

TEST_F(ParamTargetTest, GlobalChangesReachEveryTargetWithTheBitUnlessOverridden)
{
    RecordingTarget* a = AddTarget(ZkRTPCKey::ForObject(Object(5)), (1 << 2) | (1 << 7));
    RecordingTarget* b = AddTarget(ZkRTPCKey::ForObject(Object(6)), 1 << 2);
    RecordingTarget* c = AddTarget(ZkRTPCKey::ForObject(Object(7)), 1 << 7);
    // Expected to be 0 because no bit appears in all three masks: a has 2 and 7, b has 2, c has 7.
    EXPECT_EQ(m_list.Record()->commonMask, 0u);
    // A global change of bit 7 reaches every target whose mask has bit 7, whatever its object: a
    // and c, but not b.
    m_list.SetParamValue(7, ZkRTPCKey::Global(), 1.0f, 1.0f, nullptr);
    EXPECT_EQ(a->changes.size(), 1u);
    EXPECT_TRUE(b->changes.empty());
    EXPECT_EQ(c->changes.size(), 1u);

    ZkRTPCKeyTree tree;
    ASSERT_TRUE(tree.SetValue(ZkRTPCKey::ForObject(Object(6)), 3.0f));
    // The filter consults the tree, where object 6 holds its own value. For a global change it
    // skips targets whose key has a more specific stored value.
    const CZkRTPCOverrideFilter filter(tree, ZkRTPCKey::Global());
    m_list.SetParamValue(2, ZkRTPCKey::Global(), 2.0f, 1.0f, &filter);
    EXPECT_EQ(a->LastValue(), 2.0f);
    EXPECT_TRUE(b->changes.empty()) << "object 6 holds a more specific value";
    // Releases the tree's storage before the test ends.
    tree.Term();

    // A broadcast takes no key and no filter, so b now gets bit 2 even though object 6 holds its
    // own value in the tree.
    m_list.BroadcastParamValue(2, 9.0f, 0.0f);
    EXPECT_EQ(b->LastValue(), 9.0f);
}

// A controller names a MIDI channel but no note nor playing id: the notes it concerns are spread
// among the object's other targets (the list sorts by playing id before channel), and each of them
// gets the change, whatever sorts in between.
TEST_F(ParamTargetTest, KeysWithWildcardsBeforeTheirLastPartReachEveryMatchingTarget)
{
    // Builds a note key for object 5 on MIDI target 40.
    auto note = [](ZkPlayingID playing, uint8_t channel, uint8_t number) {
        ZkRTPCKey key = ZkRTPCKey::ForObject(Object(5), playing);
        key.midiTargetID = 40;
        key.midiChannel = channel;
        key.midiNote = number;
        return key;
    };
    // The list orders these by playing id before channel: (2,1), (2,2), (3,1), (3,2). So ch2Later
    // sits after ch1Later, and the walk must pass over a non-matching target to reach it.
    RecordingTarget* voice = AddTarget(ZkRTPCKey::ForObject(Object(5), 2), 1 << 2);
    RecordingTarget* ch1 = AddTarget(note(2, 1, 60), 1 << 2);
    RecordingTarget* ch2 = AddTarget(note(2, 2, 60), 1 << 2);
    RecordingTarget* ch2Later = AddTarget(note(3, 2, 64), 1 << 2);
    RecordingTarget* ch1Later = AddTarget(note(3, 1, 64), 1 << 2);
    RecordingTarget* otherObject = AddTarget(ZkRTPCKey::ForObject(Object(6), 2), 1 << 2);

    ZkRTPCKey controller = ZkRTPCKey::ForObject(Object(5));
    controller.midiTargetID = 40;
    controller.midiChannel = 2;
    // Channel 2 with no playing id and no note: both channel-2 notes get the change, under either
    // playing id. The voice target has no MIDI fields and is left alone, as are the channel-1
    // notes and object 6.
    m_list.SetParamValue(2, controller, 0.5f, 0.5f, nullptr);
    EXPECT_EQ(ch2->changes.size(), 1u);
    EXPECT_EQ(ch2Later->changes.size(), 1u) << "another playing id, after a channel-1 note";
    for (RecordingTarget* untouched : {voice, ch1, ch1Later, otherObject})
        EXPECT_TRUE(untouched->changes.empty());

    // A pitch bend of one channel-2 note number, any playing id: the filtered walk alike.
    ZkRTPCKey bend = controller;
    bend.midiNote = 64;
    ZkRTPCKeyTree tree;
    const CZkRTPCOverrideFilter filter(tree, bend);
    // Even with an empty tree and the filter in play, only the channel-2 note 64 target (playing
    // id 3) gets 0.75. ch2, with note 60, keeps 0.5.
    m_list.SetParamValue(2, bend, 0.75f, 0.25f, &filter);
    EXPECT_EQ(ch2Later->LastValue(), 0.75f);
    EXPECT_EQ(ch2->LastValue(), 0.5f);
    EXPECT_TRUE(ch1Later->changes.empty());
    tree.Term();
}

TEST_F(ParamTargetTest, BitFiveFromAnotherNodeArrivesAsBit43)
{
    TestNode registered(900);
    RecordingTarget target(ZkRTPCKey::Global(), 1 << 5);
    // Registers the target with node 900 for bit 5, which adds one target to that node's registry
    // entry.
    target.RegisterWithNode(&registered, 1 << 5, true);
    EXPECT_EQ(target.RegisteredNode(), &registered);
    EXPECT_EQ(CZkParamTargetRegistry::Instance().TargetCount(&registered), 1u);
    // A change from the registered node's own id (900) keeps bit 5. The same bit from owner 901 is
    // stored as bit 43, and receivedBit keeps the original 5. Bit 6 is outside the registered mask
    // and arrives unchanged.
    target.SetParamValue(900, 5, 1.0f, 0.0f);
    target.SetParamValue(901, 5, 2.0f, 0.0f);
    target.SetParamValue(901, 6, 3.0f, 0.0f);
    ASSERT_EQ(target.changes.size(), 3u);
    EXPECT_EQ(target.changes[0].bit, 5u);
    EXPECT_EQ(target.changes[1].bit, 43u);
    EXPECT_EQ(target.changes[1].receivedBit, 5u);
    EXPECT_EQ(target.changes[2].bit, 6u);
    // Unregistering every bit removes the last target of node 900, and its registry entry goes
    // with it.
    target.Unregister(kAllParamBits, true);
    EXPECT_EQ(CZkParamTargetRegistry::Instance().EntryCount(), 0u);
}

TEST_F(ParamTargetTest, RegistryUnregistersAllTargetsOfANode)
{
    TestNode first(1);
    TestNode second(2);
    RecordingTarget a(ZkRTPCKey::Global(), 1);
    RecordingTarget b(ZkRTPCKey::Global(), 1);
    RecordingTarget c(ZkRTPCKey::Global(), 1);
    a.Register(&first);
    b.Register(&first);
    c.Register(&second);
    EXPECT_EQ(CZkParamTargetRegistry::Instance().TargetCount(&first), 2u);
    // Clears the registration of every target of the first node in one call. c belongs to the
    // second node and stays registered, so that node's entry is the only one left.
    CZkParamTargetRegistry::Instance().UnregisterAll(&first);
    EXPECT_EQ(a.RegisteredNode(), nullptr);
    EXPECT_EQ(b.RegisteredNode(), nullptr);
    EXPECT_EQ(c.RegisteredNode(), &second);
    EXPECT_EQ(CZkParamTargetRegistry::Instance().EntryCount(), 1u);
}

// A target leaves its node's chain from any place in it (the chain is linked both ways): the ones
// left stay registered and the entry goes with the last.
TEST_F(ParamTargetTest, TargetsLeaveTheirNodesChainFromAnyPlace)
{
    TestNode node(1);
    std::vector<std::unique_ptr<RecordingTarget>> targets;
    for (int i = 0; i < 6; ++i)
    {
        targets.push_back(std::make_unique<RecordingTarget>(ZkRTPCKey::Global(), 1));
        targets.back()->Register(&node); // each goes to the head: targets[5] first in the chain
    }
    CZkParamTargetRegistry& registry = CZkParamTargetRegistry::Instance();
    // The middle, the head, the tail, one removed twice, then the neighbours of the removed ones.
    const int order[] = {2, 5, 0, 2, 3, 1, 4};
    uint32_t left = 6;
    for (const int index : order)
    {
        // Target 2 appears twice in the order. Its second Unregister must not lower the expected
        // count, so it is recorded whether the target was still registered.
        const bool wasRegistered = targets[index]->RegisteredNode() != nullptr;
        targets[index]->Unregister(1, true);
        left -= wasRegistered ? 1 : 0;
        EXPECT_EQ(targets[index]->RegisteredNode(), nullptr);
        EXPECT_EQ(registry.TargetCount(&node), left) << "after target " << index;
    }
    // The node's entry disappears once its last target leaves.
    EXPECT_EQ(registry.EntryCount(), 0u);
}

TEST_F(ParamTargetTest, BitsAndTheRecordLifeCycle)
{
    // No record exists until a bit or a target is added.
    EXPECT_EQ(m_list.Record(), nullptr);
    EXPECT_EQ(m_list.AddParamBit(9), ZK_Success);
    ASSERT_NE(m_list.Record(), nullptr);
    // Adding the same bit twice succeeds, yet a single RemoveParamBit below removes the record. So
    // the duplicate is not counted twice.
    EXPECT_EQ(m_list.AddParamBit(9), ZK_Success);
    m_list.RemoveParamBit(9, 1);
    EXPECT_EQ(m_list.Record(), nullptr) << "no bit and no target left";
    {
        // The first allocation from ZkMemID_BankObjects fails, and re-creating the record for bit
        // 9 reports ZK_Fail. The scope ends the injected failure.
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_BankObjects, 1);
        EXPECT_EQ(m_list.AddParamBit(9), ZK_Fail);
    }
    RecordingTarget* target = AddTarget(ZkRTPCKey::Global(), 1);
    EXPECT_TRUE(m_list.RemoveTarget(target));
    // A second removal of the same target returns false. Once the list holds no bit and no target,
    // its record goes away.
    EXPECT_FALSE(m_list.RemoveTarget(target));
    EXPECT_EQ(m_list.Record(), nullptr);
}

TEST_F(ParamTargetTest, ActiveSubscriptionsHoldTheirNode)
{
    TestNode node(55);
    {
        CZkParamTargetList list(55, &node);
        RecordingTarget target(ZkRTPCKey::Global(), 1 << 2);
        ASSERT_EQ(list.AddTarget(&target, 1 << 2), ZK_Success);
        const ZkCurvePoint line[] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
        // With a node given, an active subscription takes one reference on it, so the count goes
        // from 1 to 2.
        ASSERT_EQ(list.SubscribeRTPC(700, 0, 0, 2, 1, 0, line, 2), ZK_Success);
        EXPECT_EQ(node.RefCount(), 2u);
        // Deactivating the bit-2 subscriptions gives the reference back. Reactivating them takes
        // it again.
        g_pRTPCMgr->DeactivateSubscriptions(&list, 1 << 2);
        EXPECT_EQ(node.RefCount(), 1u);
        g_pRTPCMgr->ActivateSubscriptions(&list, 1 << 2);
        EXPECT_EQ(node.RefCount(), 2u);
        // target is declared after list and is destroyed before it, so it is taken out of the list
        // first.
        list.RemoveTarget(&target);
    }
    EXPECT_EQ(node.RefCount(), 1u) << "destroying the list unsubscribed and released";
}
} // namespace
