// The state manager: groups and their transition times, state changes with their notifications,
// hook and transitions, triggers, the bank's state-group section, prepared game syncs.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/GameSyncs/GameSyncFixture.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"

#include <atomic>
#include <thread>

namespace
{
using namespace ZK::SoundEngine;
using ZkGameSyncTest::GameSyncTest;
using ZkGameSyncTest::RecordingReceiver;
using ZkGameSyncTest::RecordingSubscriber;
using ZkGameSyncTest::TestStateOwner;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// Group and state ids used by most tests. State objects 1001 and 1002 carry the values for A and
// B.
constexpr ZkUniqueID kGroup = 100;
constexpr ZkUniqueID kStateA = 11;
constexpr ZkUniqueID kStateB = 12;
constexpr uint16_t kVolume = 5;

// Adds only the Follow helper, so each test starts with no groups.
class StateMgrTest : public GameSyncTest
{
protected:
    // An owner following kGroup through property kVolume (kind 0), with state objects for A (2.0)
    // and B (12.0).
    void Follow(TestStateOwner& owner, uint8_t kind = 0, uint8_t decibels = 0)
    {
        // AddStateGroup succeeds again for a group that exists, as
        // QueriesOfUnknownAndNeverSetGroups shows. Follow may therefore run once per owner within
        // one test.
        ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Success);
        MakeState(1001, {{kVolume, 2.0f}});
        MakeState(1002, {{kVolume, 12.0f}});
        // The owner follows the one property with the given kind and decibels value.
        // SetStateGroups then maps state object 1001 to A and 1002 to B.
        const ZkStatePropertyInput property = {kVolume, kind, decibels};
        owner.SetStateProperties(1, &property, false);
        const ZkStateGroupInput group = {kGroup, 2, 1};
        const ZkStateInput states[] = {{1001, kStateA}, {1002, kStateB}};
        ASSERT_EQ(owner.SetStateGroups(1, &group, states), ZK_Success);
    }
};

TEST_F(StateMgrTest, QueriesOfUnknownAndNeverSetGroups)
{
    // A group that was never added: QueryState fails and reports kZkStateNone, and GetState gives
    // 0. Once added (twice, but counted once), QueryState succeeds while the state is still
    // kZkStateNone.
    ZkUniqueID state = 0;
    EXPECT_FALSE(g_pStateMgr->QueryState(kGroup, state));
    EXPECT_EQ(state, kZkStateNone);
    EXPECT_EQ(g_pStateMgr->GetState(kGroup), 0u);
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Success);
    EXPECT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Success);
    EXPECT_EQ(g_pStateMgr->GroupCount(), 1u);
    EXPECT_TRUE(g_pStateMgr->QueryState(kGroup, state));
    EXPECT_EQ(state, kZkStateNone);
    // Unknown groups: ignored by a state change, 20 from the bank setters.
    g_pStateMgr->SetStateInternal(999, kStateA, false, false);
    EXPECT_EQ(g_pStateMgr->SetDefaultTransitionTime(999, 10), ZK_UnknownStateGroup);
    EXPECT_EQ(g_pStateMgr->AddStateTransition(999, 1, 2, 10, true), ZK_UnknownStateGroup);
}

TEST_F(StateMgrTest, AddStateGroupOutOfMemoryKeepsNothing)
{
    // Each pool in turn fails its first allocation. The failed add must leave the group neither
    // counted nor findable.
    for (ZkMemoryId pool : {ZkMemID_BankObjects, ZkMemID_Default})
    {
        Fault::ScopedAllocationFailure failure(pool, 1);
        EXPECT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Fail) << pool;
        EXPECT_EQ(g_pStateMgr->GroupCount(), 0u);
        EXPECT_EQ(g_pStateMgr->FindGroup(kGroup), nullptr);
    }
}

TEST_F(StateMgrTest, SameStateAgainNotifiesNobodyAndReappliesOnlyWhenImmediate)
{
    TestStateOwner owner;
    Follow(owner);
    RecordingSubscriber subscriber;
    ASSERT_EQ(subscriber.Register(kGroup, ZkGroupType_State), ZK_Success);
    // The first change notifies the subscriber once and sets the link to A's 2.0. The repeats
    // below check what a change to the current state does.
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    ASSERT_EQ(subscriber.notices.size(), 1u);
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 2.0f);

    // Not immediate: nothing at all.
    owner.changes.clear();
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    EXPECT_EQ(subscriber.notices.size(), 1u);
    EXPECT_TRUE(owner.changes.empty());

    // Immediate: nobody notified, but the link re-applies the state's values at once.
    owner.storage.links->Values().Find(kVolume)->value = 7.0f;
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    EXPECT_EQ(subscriber.notices.size(), 1u);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].oldValue, 7.0f);
    EXPECT_EQ(owner.changes[0].newValue, 2.0f);
    EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 0u);
}

TEST_F(StateMgrTest, CustomTransitionIsFollowedFrameByFrameOneWayOnly)
{
    TestStateOwner owner;
    Follow(owner);
    // A default time of 0 makes every pair without a custom transition jump, so only the A to B
    // entry transitions.
    ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kGroup, 0), ZK_Success);
    ASSERT_EQ(g_pStateMgr->AddStateTransition(kGroup, kStateA, kStateB, 500, false), ZK_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);

    // A to B: 500 ms take ceil(500 / 21) = 24 frames on the linear curve.
    owner.changes.clear();
    g_pStateMgr->SetStateInternal(kGroup, kStateB, false, false);
    EXPECT_EQ(g_pStateMgr->GetState(kGroup), kStateB);
    EXPECT_EQ(owner.transitionsStarted, 1);
    EXPECT_TRUE(owner.changes.empty());
    // Frames are absolute numbers, and each step adds exactly one change. Frame 12 gives 2 + 10 *
    // 12 / 24 = 7.0, and only frame 24 is marked ended.
    for (uint32_t frame = 1; frame <= 24; ++frame)
    {
        g_pTransitionMgr->ProcessTransitions(frame);
        ASSERT_EQ(owner.changes.size(), frame);
        EXPECT_NEAR(owner.changes.back().newValue, 2.0f + 10.0f * static_cast<float>(frame) / 24.0f, 1e-4f) << frame;
        EXPECT_EQ(owner.changes.back().ended, frame == 24) << frame;
    }
    EXPECT_EQ(owner.transitionsEnded, 1);
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 12.0f);
    EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 0u);

    // B to A has no custom time (one direction only) and the default is 0: a jump.
    owner.changes.clear();
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].newValue, 2.0f);

    // With both directions set, B to A transitions too.
    ASSERT_EQ(g_pStateMgr->AddStateTransition(kGroup, kStateA, kStateB, 100, true), ZK_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateB, false, false);
    g_pTransitionMgr->ProcessTransitions(100);
    owner.changes.clear();
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    // The transition back to A has started: no change yet, and one entry in the state list.
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 1u);
}

// A state set immediately while the group's transition runs jumps at once: the transition ends and
// the value is the new state's now, not after the transition's next step.
TEST_F(StateMgrTest, AnImmediateStateEndsTheRunningTransition)
{
    TestStateOwner owner;
    Follow(owner);
    // A 1000 ms default leaves the transition still running after one frame.
    ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kGroup, 1000), ZK_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    g_pStateMgr->SetStateInternal(kGroup, kStateB, false, false);
    g_pTransitionMgr->ProcessTransitions(g_pTransitionMgr->CurrentFrame() + 1);
    ASSERT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 1u);
    ASSERT_EQ(owner.transitionsStarted, 1);
    owner.changes.clear();
    // The immediate set ends the transition with a single change marked ended, and
    // transitionsEnded reaches 1.
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].newValue, 2.0f);
    EXPECT_TRUE(owner.changes[0].ended);
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 2.0f);
    EXPECT_EQ(owner.transitionsEnded, 1);
    // The next frame finds the transition gone, and no further change arrives.
    g_pTransitionMgr->ProcessTransitions(g_pTransitionMgr->CurrentFrame() + 1);
    EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 0u);
    EXPECT_EQ(owner.changes.size(), 1u) << "nothing more from the transition";
}

TEST_F(StateMgrTest, KindFourAlwaysJumpsAndARefusedTransitionJumps)
{
    struct Case
    {
        uint8_t kind;
        bool takes;
        bool jumps;
    };
    // Three cases are tested. Kind 4 with a willing owner jumps. Kind 0 with an owner refusing the
    // transition jumps. Kind 0 with a willing owner is the only one that waits for frames.
    for (const Case c : {Case{4, true, true}, Case{0, false, true}, Case{0, true, false}})
    {
        TestStateOwner owner;
        owner.takesTransitions = c.takes;
        Follow(owner, c.kind);
        ASSERT_EQ(g_pStateMgr->SetDefaultTransitionTime(kGroup, 1000), ZK_Success);
        g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
        owner.changes.clear();
        g_pStateMgr->SetStateInternal(kGroup, kStateB, false, false);
        if (c.jumps)
        {
            ASSERT_EQ(owner.changes.size(), 1u) << int(c.kind);
            EXPECT_EQ(owner.changes[0].newValue, 12.0f);
            // A refused transition still leaves one entry in the state list; kind 4 leaves none.
            EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), c.kind == 4 ? 0u : 1u);
        }
        else
        {
            EXPECT_TRUE(owner.changes.empty());
        }
        // 100 frames outlast the 1000 ms transition, which takes 48 frames at the rate given in
        // the custom-transition test. Every case therefore ends at B's 12.0 with the list empty.
        g_pTransitionMgr->ProcessTransitions(g_pTransitionMgr->CurrentFrame() + 100);
        EXPECT_EQ(g_pTransitionMgr->Count(CZkTransitionMgr::kStateList), 0u);
        EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 12.0f);
    }
}

TEST_F(StateMgrTest, MissingValueMovesToNeutralAndMissingStateObjectKeepsValues)
{
    TestStateOwner owner;
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Success);
    MakeState(1001, {{kVolume, 2.0f}, {7, 3.0f}});
    MakeState(1002, {{kVolume, 12.0f}});
    // kVolume is followed as kind 0 and property 7 as kind 3. The assertions below show their
    // neutral values are 0.0 and 1.0.
    const ZkStatePropertyInput properties[] = {{kVolume, 0, 0}, {7, 3, 0}};
    owner.SetStateProperties(2, properties, false);
    const ZkStateGroupInput group = {kGroup, 2, 1};
    const ZkStateInput states[] = {{1001, kStateA}, {1002, kStateB}};
    ASSERT_EQ(owner.SetStateGroups(1, &group, states), ZK_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    EXPECT_EQ(owner.LinkValue(kGroup, 7), 3.0f);
    // B has no value for property 7 (kind 3): it moves to the neutral 1.0.
    g_pStateMgr->SetStateInternal(kGroup, kStateB, true, false);
    EXPECT_EQ(owner.LinkValue(kGroup, 7), 1.0f);
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 12.0f);
    // A state without state object: the change moves every property to neutral, but applying the
    // current states later leaves the values as they are.
    g_pStateMgr->SetStateInternal(kGroup, 13, true, false);
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 0.0f);
    // Written by hand: ApplyCurrentStates must leave it at 9.0, because state 13 has no object to
    // take values from.
    owner.storage.links->Values().Find(kVolume)->value = 9.0f;
    owner.ApplyCurrentStates();
    EXPECT_EQ(owner.LinkValue(kGroup, kVolume), 9.0f);
}

// Global state of the hook: the answer it gives and how often it was asked. TestHook is a plain
// function so that it can be passed as the engine's handler.
bool g_hookAnswer = false;
int g_hookCalls = 0;
bool TestHook(ZkUniqueID, ZkUniqueID)
{
    ++g_hookCalls;
    return g_hookAnswer;
}

TEST_F(StateMgrTest, HookThatTakesTheChangeKeepsTheState)
{
    TestStateOwner owner;
    Follow(owner);
    RecordingSubscriber subscriber;
    ASSERT_EQ(subscriber.Register(kGroup, ZkGroupType_State), ZK_Success);
    // TearDown clears this handler again.
    EngineHooks::SetStateChangeHandler(&TestHook);
    g_hookCalls = 0;
    g_hookAnswer = true;
    // A true answer takes the change. The subscriber hears of it, but the manager keeps
    // kZkStateNone and the owner sees no change.
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(subscriber.notices.size(), 1u); // subscribers are told first
    EXPECT_EQ(g_pStateMgr->GetState(kGroup), kZkStateNone);
    EXPECT_TRUE(owner.changes.empty());
    // Immediate changes and skipped notifications do not ask the hook.
    g_pStateMgr->SetStateInternal(kGroup, kStateA, true, false);
    g_pStateMgr->SetStateInternal(kGroup, kStateB, false, true);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(g_pStateMgr->GetState(kGroup), kStateB);
    // A false answer lets the change through: the hook is asked a second time, and the state
    // becomes A.
    g_hookAnswer = false;
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    EXPECT_EQ(g_hookCalls, 2);
    EXPECT_EQ(g_pStateMgr->GetState(kGroup), kStateA);
}

TEST_F(StateMgrTest, SubscriberMayUnregisterWhileNotified)
{
    ASSERT_EQ(g_pStateMgr->AddStateGroup(kGroup), ZK_Success);
    RecordingSubscriber first;
    RecordingSubscriber leaving;
    RecordingSubscriber last;
    // Unregisters from inside its own notification, in the middle of the walk over three
    // subscribers.
    leaving.onNotice = [](RecordingSubscriber& self) { self.Unregister(); };
    ASSERT_EQ(first.Register(kGroup, ZkGroupType_State), ZK_Success);
    ASSERT_EQ(leaving.Register(kGroup, ZkGroupType_State), ZK_Success);
    ASSERT_EQ(last.Register(kGroup, ZkGroupType_State), ZK_Success);
    ASSERT_EQ(g_pStateMgr->StateAwareCount(), 3u);
    // All three are told, including the subscriber after the one that leaves.
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    EXPECT_EQ(first.notices.size(), 1u);
    EXPECT_EQ(leaving.notices.size(), 1u);
    EXPECT_EQ(last.notices.size(), 1u);
    EXPECT_EQ(g_pStateMgr->StateAwareCount(), 2u); // purged after the walk
    g_pStateMgr->SetStateInternal(kGroup, kStateB, false, false);
    EXPECT_EQ(leaving.notices.size(), 1u);
    EXPECT_EQ(last.notices.size(), 2u);
    EXPECT_EQ(g_pStateMgr->RegisterStateObject(nullptr, kGroup), ZK_InvalidParameter);

    // A subscriber that registers again from its notification is told once per change.
    RecordingSubscriber again;
    // again registers itself while it is already registered. The count afterwards shows that no
    // duplicate entry is made.
    again.onNotice = [](RecordingSubscriber& self) { self.Register(kGroup, ZkGroupType_State); };
    ASSERT_EQ(again.Register(kGroup, ZkGroupType_State), ZK_Success);
    g_pStateMgr->SetStateInternal(kGroup, kStateA, false, false);
    EXPECT_EQ(again.notices.size(), 1u);
    EXPECT_EQ(g_pStateMgr->StateAwareCount(), 3u);
}

TEST_F(StateMgrTest, TriggersReachTheirReceivers)
{
    // Register comes from the base fixture and returns the registered object for id 7.
    CZkRegisteredObj* object = Register(7);
    Register(8);
    RecordingReceiver everyObject;
    RecordingReceiver ofSeven;
    ASSERT_EQ(g_pStateMgr->RegisterTriggerTarget(&everyObject, nullptr), ZK_Success);
    ASSERT_EQ(g_pStateMgr->RegisterTriggerTarget(&ofSeven, object), ZK_Success);
    // The all-objects trigger reaches both receivers. The trigger for object 7 below reaches only
    // the receiver bound to it, not the one registered with null.
    g_pStateMgr->PostTriggerMessage(ZK_ALL_GAME_OBJECTS, 55);
    EXPECT_EQ(everyObject.triggers, std::vector<ZkUniqueID>{55});
    EXPECT_EQ(ofSeven.triggers, std::vector<ZkUniqueID>{55});
    g_pStateMgr->PostTriggerMessage(7, 56);
    EXPECT_EQ(everyObject.triggers.size(), 1u);
    EXPECT_EQ(ofSeven.triggers.back(), 56u);
    g_pStateMgr->PostTriggerMessage(8, 57);   // no receiver of object 8
    g_pStateMgr->PostTriggerMessage(999, 58); // unregistered: dropped
    EXPECT_EQ(ofSeven.triggers.size(), 2u);
    EXPECT_EQ(g_pStateMgr->UnregisterTriggerTarget(&ofSeven), ZK_Success);
    EXPECT_EQ(g_pStateMgr->TriggerTargetCount(), 1u);

    // Beyond the block of 8 nodes, and out of memory.
    std::vector<RecordingReceiver> many(12);
    // 12 receivers on top of everyObject make 13 targets.
    for (RecordingReceiver& receiver : many)
        ASSERT_EQ(g_pStateMgr->RegisterTriggerTarget(&receiver, nullptr), ZK_Success);
    {
        Fault::ScopedAllocationFailure failure(ZkMemID_Default, 1);
        RecordingReceiver refused;
        // The refused target must be neither counted nor triggered.
        EXPECT_EQ(g_pStateMgr->RegisterTriggerTarget(&refused, nullptr), ZK_Fail);
    }
    // A null object reaches each of the 12 exactly once.
    g_pStateMgr->Trigger(60, nullptr);
    for (const RecordingReceiver& receiver : many)
        EXPECT_EQ(receiver.triggers.size(), 1u);
    for (RecordingReceiver& receiver : many)
        g_pStateMgr->UnregisterTriggerTarget(&receiver);
    // Only everyObject remains after the 12 unregister.
    EXPECT_EQ(g_pStateMgr->TriggerTargetCount(), 1u);
}


TEST_F(StateMgrTest, PurgeKeepsGroupsStillLinked)
{
    TestStateOwner owner;
    Follow(owner);
    ASSERT_EQ(g_pStateMgr->AddStateGroup(200), ZK_Success);
    // Group 200 has no owner linked, so the purge drops it. kGroup stays because the owner from
    // Follow still links it.
    StateMgr::PurgeUnusedGroupsLocked();
    EXPECT_NE(g_pStateMgr->FindGroup(kGroup), nullptr);
    EXPECT_EQ(g_pStateMgr->FindGroup(200), nullptr);
}

// Records each prepare and unprepare call in order, and fails only when preparing failOn. failOn
// is 0 by default, a value these tests never prepare.
class TestGroupNode : public IZkPreparedGroupNode
{
public:
    ZKRESULT OnPreparedValue(ZkUniqueID value, bool prepare) override
    {
        calls.push_back({value, prepare});
        return prepare && value == failOn ? ZK_InsufficientMemory : ZK_Success;
    }
    std::vector<std::pair<ZkUniqueID, bool>> calls;
    ZkUniqueID failOn = 0;
};

// Pushes the node at the head and sets the tail only on an empty list. This is the same shape
// AddGroupNode gives in GroupNodeListsLiveOnPreparedGroupsOnly.
void Link(ZkPreparedGroup& record, IZkPreparedGroupNode& node)
{
    node.nextGroupNode = record.head;
    record.head = &node;
    if (record.tail == nullptr)
        record.tail = &node;
}

TEST_F(StateMgrTest, PrepareGameSyncTellsNodesAndUndoesAFailure)
{
    // GetPreparedGroup creates the record on the first request and returns the same one
    // afterwards. The switch and state records of one id are different records.
    ZkPreparedGroup* record = g_pStateMgr->GetPreparedGroup(kGroup, ZkGroupType_Switch);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(g_pStateMgr->GetPreparedGroup(kGroup, ZkGroupType_Switch), record);
    EXPECT_NE(g_pStateMgr->GetPreparedGroup(kGroup, ZkGroupType_State), record);
    TestGroupNode second;
    TestGroupNode first;
    // Linked second and then first, so the list runs first, then second.
    Link(*record, second);
    Link(*record, first);

    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, true), ZK_Success);
    // The second prepare of 5 adds no value and calls no node again.
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, true), ZK_Success); // once
    ASSERT_EQ(record->values.Length(), 1u);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);

    // The second node fails: the first is told to unprepare, the value is not kept.
    second.failOn = 6;
    // Trace: first is called with {6, true}, second fails it, and first then gets {6, false}.
    // first's calls are now {5, true}, {6, true}, {6, false}.
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 6, true), ZK_InsufficientMemory);
    EXPECT_EQ(record->values.Length(), 1u);
    ASSERT_EQ(first.calls.size(), 3u);
    EXPECT_EQ(first.calls[2], (std::pair<ZkUniqueID, bool>{6, false}));

    // Unpreparing 5 removes the value and tells the nodes. Doing it again still succeeds.
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, false), ZK_Success);
    EXPECT_EQ(record->values.Length(), 0u);
    EXPECT_EQ(first.calls.back(), (std::pair<ZkUniqueID, bool>{5, false}));
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, false), ZK_Success);

    // No record can be made: 52 when preparing, 1 when unpreparing.
    Fault::ScopedAllocationFailure failure(ZkMemID_BankObjects, 1);
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_State, 77, 1, true), ZK_InsufficientMemory);
    // Arms the failure again for the second call.
    Fault::FailNth(ZkMemID_BankObjects, 1);
    EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_State, 78, 1, false), ZK_Success);
}

using ThreadedStateMgr = StateMgrTest;

// Two threads create records at once. The bank thread prepares groups 1 to 200 while the main
// thread asks for the records of groups 1000 to 1200, so every call makes a new record.
TEST_F(ThreadedStateMgr, BankThreadPreparesWhileTheAudioThreadFindsRecords)
{
    std::atomic<bool> start{false};
    std::thread bank([&] {
        // Spins until the main thread sets start, so that both loops begin together.
        while (!start.load())
        {
        }
        // The memory manager is set up for this thread before it allocates, and shut down for it
        // before the thread ends.
        ZK::MemoryMgr::InitForThread();
        for (ZkUniqueID group = 1; group <= 200; ++group)
            EXPECT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, group, 9, true), ZK_Success);
        ZK::MemoryMgr::TermForThread();
    });
    start = true;
    for (ZkUniqueID group = 1000; group <= 1200; ++group)
        EXPECT_NE(g_pStateMgr->GetPreparedGroup(group, ZkGroupType_Switch), nullptr);
    bank.join();
    // After the join, each bank group holds its one prepared value.
    for (ZkUniqueID group = 1; group <= 200; ++group)
        EXPECT_EQ(g_pStateMgr->GetPreparedGroup(group, ZkGroupType_Switch)->values.Length(), 1u);
}
} // namespace

namespace
{
TEST_F(StateMgrTest, GroupNodeListsLiveOnPreparedGroupsOnly)
{
    TestGroupNode first;
    TestGroupNode second;
    // GetGroupNodes only finds records and, unlike GetPreparedGroup, makes none. AddGroupNode
    // therefore fails until PrepareGameSync has made the record.
    EXPECT_EQ(g_pStateMgr->GetGroupNodes(ZkGroupType_Switch, kGroup), nullptr) << "not prepared";
    EXPECT_EQ(g_pStateMgr->AddGroupNode(&first, ZkGroupType_Switch, kGroup), ZK_Fail);
    EXPECT_EQ(g_pStateMgr->GetGroupNodes(ZkGroupType_Switch, kGroup), nullptr) << "nothing was created";

    ASSERT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, true), ZK_Success);
    ZkPreparedGroup* record = g_pStateMgr->GetGroupNodes(ZkGroupType_Switch, kGroup);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(g_pStateMgr->GetGroupNodes(ZkGroupType_State, kGroup), nullptr) << "the state list is another";
    EXPECT_EQ(g_pStateMgr->AddGroupNode(&first, ZkGroupType_Switch, kGroup), ZK_Success);
    EXPECT_EQ(record->head, &first);
    EXPECT_EQ(record->tail, &first) << "the tail is set on an empty list";
    // Nodes go in at the head; the tail stays the first node added.
    EXPECT_EQ(g_pStateMgr->AddGroupNode(&second, ZkGroupType_Switch, kGroup), ZK_Success);
    EXPECT_EQ(record->head, &second);
    EXPECT_EQ(record->tail, &first);

    // The nodes hear of the group's values.
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 6, true), ZK_Success);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);

    // first was the tail, so removing it moves the tail back to second.
    g_pStateMgr->RemoveGroupNode(&first, ZkGroupType_Switch, kGroup);
    EXPECT_EQ(record->head, &second);
    EXPECT_EQ(record->tail, &second) << "the tail follows the unlinked last node";
    g_pStateMgr->RemoveGroupNode(&first, ZkGroupType_Switch, kGroup); // not in the list: nothing
    g_pStateMgr->RemoveGroupNode(&second, ZkGroupType_Switch, kGroup);
    EXPECT_EQ(record->head, nullptr);
    EXPECT_EQ(record->tail, nullptr);
    g_pStateMgr->RemoveGroupNode(&second, ZkGroupType_State, 999); // group not prepared: nothing
}
} // namespace

namespace
{
TEST_F(StateMgrTest, PreparedValuesCreateTheRecordNodesJoin)
{
    // Out of memory: null, and no record is left for a node to join.
    {
        Fault::ScopedAllocationFailure failure(ZkMemID_BankObjects, 1);
        // GetPreparedValues makes the record just as GetPreparedGroup does, and a failed
        // allocation leaves none behind.
        EXPECT_EQ(g_pStateMgr->GetPreparedValues(kGroup, ZkGroupType_Switch), nullptr);
    }
    EXPECT_EQ(g_pStateMgr->GetGroupNodes(ZkGroupType_Switch, kGroup), nullptr);

    ZK::ZkArray<ZkUniqueID>* values = g_pStateMgr->GetPreparedValues(kGroup, ZkGroupType_Switch);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->Length(), 0u) << "a fresh group has nothing prepared";
    EXPECT_EQ(g_pStateMgr->GetPreparedValues(kGroup, ZkGroupType_Switch), values) << "found, not made again";
    TestGroupNode node;
    EXPECT_EQ(g_pStateMgr->AddGroupNode(&node, ZkGroupType_Switch, kGroup), ZK_Success)
        << "the record exists once the values were asked for";

    // One id, two types: switch value 5 and state value 6 land in separate arrays. The pointer
    // taken earlier sees the new switch value.
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_Switch, kGroup, 5, true), ZK_Success);
    ASSERT_EQ(g_pStateMgr->PrepareGameSync(ZkGroupType_State, kGroup, 6, true), ZK_Success);
    ASSERT_EQ(values->Length(), 1u);
    EXPECT_EQ((*values)[0], 5u) << "the state group of the same id keeps its own values";
    ZK::ZkArray<ZkUniqueID>* states = g_pStateMgr->GetPreparedValues(kGroup, ZkGroupType_State);
    ASSERT_NE(states, nullptr);
    ASSERT_EQ(states->Length(), 1u);
    EXPECT_EQ((*states)[0], 6u);
    // Unlinks the node before this stack object goes away.
    g_pStateMgr->RemoveGroupNode(&node, ZkGroupType_Switch, kGroup);
}
} // namespace
