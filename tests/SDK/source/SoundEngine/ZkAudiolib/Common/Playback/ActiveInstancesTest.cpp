// The active instances: the decisions at the engine-wide voice limit and at a node's limit, the
// per-frame enforcement, the array of active limiters, the deferred-command queue's block, the
// radius queries, the stop passes, and the priority of a new play.
#include "PlaybackFixture.h"
#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"
#include "ZkAudiolib/Common/Positioning/CZkEnvCurves.h"

#include <cmath>

namespace
{
using namespace ZkPlaybackTest;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// Builds on PlaybackTest's loading and activation helpers. The helpers below create started
// instances and read back the results that the static CZkActiveInstances checks leave behind.
class ActiveInstances : public PlaybackTest
{
protected:
    // A started instance of priority on a sound whose behaviour below the threshold is behaviour.
    CZkPlayingInstance* Playing(float priority, uint8_t behaviour)
    {
        // Each behaviour gets its own sound id, so behaviour 0 plays sound 500 and behaviour 2
        // plays sound 501 + 1 = 502. A repeated behaviour reuses the sound that is already loaded.
        const ZkUniqueID id = 500 + behaviour;
        // The below-threshold key goes only with the first load of an id. Later calls with the
        // same behaviour pass an empty key string.
        CZkSoundNode* sound = LoadSound(id, FindSound(id) != nullptr ? "" : BelowThreshold(behaviour));
        CZkPlayingInstance* instance = Make(sound, priority);
        Activate(instance);
        return instance;
    }
    static std::string BelowThreshold(uint8_t behaviour)
    {
        // Builds one JSON member for the sound's keys; behaviour 2 gives "below_threshold": 2.
        return R"("below_threshold": )" + std::to_string(behaviour);
    }
    static ZKRESULT Check(float priority)
    {
        uint32_t reason = 0;
        // The reason is an out-parameter that the engine-wide check fills in beside its result.
        const ZKRESULT result = CZkActiveInstances::CheckInstanceLimit(priority, reason);
        // Every call must report kReasonInstanceLimit, including calls that return ZK_Success,
        // because the expectation runs before the result is handed back.
        EXPECT_EQ(reason, kReasonInstanceLimit);
        return result;
    }
    static uint8_t StopReason(const CZkPlayingInstance* instance)
    {
        // The stop byte packs flags with the reason. Masking and then shifting isolates the reason
        // field so it can be compared with kEngineLimitReason or kNodeLimitReason.
        return (instance->StopByte() & CZkPlayingInstance::kStopReasonMask) >>
               CZkPlayingInstance::kStopReasonShift;
    }
};

TEST_F(ActiveInstances, WithoutACandidateBelowTheNewPriorityThePlayStartsVirtual)
{
    // A maximum of 2, filled by the two 80-priority instances below, leaves no free slot for the
    // check at 50.
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    CZkPlayingInstance* first = Playing(80.0f, 1);
    CZkPlayingInstance* second = Playing(80.0f, 1);
    // Every counted instance ranks above the new play: nobody can make room and no instance that
    // keeps playing opens a window.
    EXPECT_EQ(Check(50.0f), ZK_InstanceLimitReached);
    // LimitStanding shows whether the refused check touched the instances that were already
    // counted.
    EXPECT_EQ(first->LimitStanding(), ZkLimitStanding::HoldsPlace) << "nobody was stopped";
    EXPECT_EQ(second->LimitStanding(), ZkLimitStanding::HoldsPlace);
}

TEST_F(ActiveInstances, AtTheEngineLimitAPlayOfEqualPriorityGetsNoRoom)
{
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    // Nothing is playing yet, so the check succeeds without stopping anything.
    EXPECT_EQ(Check(50.0f), ZK_Success) << "room left";
    CZkPlayingInstance* first = Playing(50.0f, 1);
    EXPECT_EQ(Check(50.0f), ZK_Success);
    CZkPlayingInstance* second = Playing(50.0f, 1);
    // Two 50-priority instances now fill the maximum of 2. A third play at 50 ranks above neither
    // of them.
    EXPECT_EQ(Check(50.0f), ZK_InstanceLimitReached) << "equal priority displaces nobody";
    EXPECT_FALSE(first->IsKilled());
    EXPECT_FALSE(second->IsKilled());

    // An instance that keeps playing below the threshold, within the maximum, opens the window.
    CZkActiveInstances::GlobalLimiter().SetMaxCount(3);
    // With the maximum raised to 3, this behaviour-0 instance at 40 fills the third slot.
    Playing(40.0f, 0);
    // 45 ranks above the 40 instance, and that instance keeps playing instead of being stopped, so
    // the check succeeds.
    EXPECT_EQ(Check(45.0f), ZK_Success) << "the window";
}

TEST_F(ActiveInstances, AHigherPriorityStopsTheLowestStoppableInstance)
{
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    CZkPlayingInstance* high = Playing(90.0f, 1);
    CZkPlayingInstance* low = Playing(30.0f, 1);
    // Of 90 and 30, only the 30 instance ranks below 70. Its behaviour 1 means it is stopped at
    // once to free its slot.
    EXPECT_EQ(Check(70.0f), ZK_Success);
    EXPECT_TRUE(low->IsKilled()) << "stopped to make room";
    // The stop-requested flag and the reason both live in the stop byte that StopReason decodes.
    EXPECT_TRUE((low->StopByte() & CZkPlayingInstance::kStopRequested) != 0);
    EXPECT_EQ(StopReason(low), kEngineLimitReason);
    EXPECT_FALSE(high->IsKilled());
}

TEST_F(ActiveInstances, ACandidateThatGoesVirtualIsLeftToTheEnforcement)
{
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    Playing(90.0f, 2);
    CZkPlayingInstance* low = Playing(30.0f, 2);
    // The check succeeds, but the behaviour-2 candidate is neither killed nor changed here.
    EXPECT_EQ(Check(70.0f), ZK_Success);
    EXPECT_FALSE(low->IsKilled());
    // A third instance against a maximum of 2 gives the frame pass something to enforce.
    Playing(70.0f, 2);
    CZkActiveInstances::FrameUpdate();
    EXPECT_TRUE((low->SecondFlags() & CZkNodeInstanceBase::kFlagMadeVirtual) != 0)
        << "the engine-wide limiter hands the lowest instance to its virtual behaviour";
    EXPECT_EQ(low->LimitStanding(), ZkLimitStanding::HeldByLimit);
    // The next frame's pass decides the hold again: still past the maximum, it is held again.
    CZkActiveInstances::FrameUpdate();
    EXPECT_TRUE((low->SecondFlags() & CZkNodeInstanceBase::kFlagMadeVirtual) != 0) << "let go while still past the limit";
}

TEST_F(ActiveInstances, VirtualAndExemptInstancesDoNotCount)
{
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    CZkSoundNode* sound = LoadSound(200);
    PlayLaunchParams exempt = Launch();
    exempt.sequenceNumber = 9;
    // Sequence number 9 is what the test calls exempt.
    Activate(Make(sound, exempt));
    CZkPlayingInstance* goingVirtual = Make(sound);
    Activate(goingVirtual);
    goingVirtual->EnterVirtual();
    Activate(Make(sound));
    // All three are active. The checks that follow show how many of them the limit counts.
    EXPECT_EQ(CZkActiveInstances::ActiveCount(), 3u);
    EXPECT_EQ(CZkActiveInstances::ExcludedCount(), 1u);
    // Even priority 10 finds room, because only one of the two allowed slots is in use.
    EXPECT_EQ(Check(10.0f), ZK_Success) << "one instance counts";
}

TEST_F(ActiveInstances, TheEnforcementSendsOffTheInstancesBeyondEachMaximum)
{
    // The engine-wide limiter: instances that stop below the threshold are stopped (reason 2).
    CZkActiveInstances::GlobalLimiter().SetMaxCount(2);
    CZkPlayingInstance* a = Playing(60.0f, 1);
    CZkPlayingInstance* b = Playing(50.0f, 1);
    CZkPlayingInstance* c = Playing(40.0f, 1);
    // The starts-virtual mark is set by hand to show that the frame pass resets it.
    c->SetStartsVirtual(true);
    EXPECT_EQ(CZkActiveInstances::LimiterCount(), 1u) << "the engine-wide limiter holds instances";
    // Three instances against a maximum of 2: the pass stops the lowest one, c at 40, and keeps a
    // and b.
    CZkActiveInstances::FrameUpdate();
    EXPECT_FALSE(c->StartsVirtual()) << "the frame clears the starts-virtual marks";
    EXPECT_TRUE(c->IsKilled());
    EXPECT_EQ(StopReason(c), kEngineLimitReason);
    EXPECT_FALSE(a->IsKilled());
    EXPECT_FALSE(b->IsKilled());

    // A node's own limit (max instances 1, counted for all objects, no virtual on limit): stopped
    // with reason 1.
    CZkActiveInstances::GlobalLimiter().SetMaxCount(CZkActiveInstances::kDefaultMaxVoices);
    CZkSoundNode* limited = LoadSound(600, R"("max_instances": 1, "limit_flags": 4)");
    CZkPlayingInstance* kept = Make(limited, 70.0f);
    CZkPlayingInstance* over = Make(limited, 20.0f);
    Activate(kept);
    Activate(over);
    // Each instance of this node sits in two limiters, so the engine keeps two of them in its
    // array.
    ASSERT_EQ(over->Limiters().Length(), 2u) << "the node's limiter and the engine's";
    EXPECT_EQ(CZkActiveInstances::LimiterCount(), 2u);
    // The active limiters are kept in ascending OrderKey order.
    EXPECT_LT(CZkActiveInstances::LimiterAt(0)->OrderKey(), CZkActiveInstances::LimiterAt(1)->OrderKey());
    // At max_instances 1, the 20-priority instance is the one beyond the node's limit, and the
    // 70-priority instance stays.
    CZkActiveInstances::FrameUpdate();
    EXPECT_TRUE(over->IsKilled());
    EXPECT_EQ(StopReason(over), kNodeLimitReason);
    EXPECT_FALSE(kept->IsKilled());

    // Every instance that ends leaves its limiters; the array empties with the last.
    for (CZkPlayingInstance* instance : {a, b, c, kept, over})
        RecordingRenderSide::EndVoice(instance);
    // The counts are checked only after the deferred commands are flushed.
    CZkActiveInstances::FlushCommands();
    EXPECT_EQ(CZkActiveInstances::LimiterCount(), 0u);
    EXPECT_EQ(limited->Activity(), nullptr) << "the node's play counts went with them";
}

TEST_F(ActiveInstances, InstancesWithoutLimitersCollectThemWhenTheHierarchyChanged)
{
    CZkSoundNode* sound = LoadSound(200);
    CZkPlayingInstance* unlimited = Make(sound);
    // The instance is played and added directly instead of through Activate. The checks below show
    // it holds no limiters until a rebuild runs.
    ASSERT_EQ(unlimited->Play(0, ZkCurveInterpolation_Linear, false, false), ZK_Success);
    m_loose.erase(std::find(m_loose.begin(), m_loose.end(), unlimited));
    CZkActiveInstances::Add(unlimited);
    CZkActiveInstances::FrameUpdate();
    // A rebuild is requested but blocked, so the next frame leaves the instance without limiters.
    CZkActiveInstances::RequestLimiterRebuild();
    CZkActiveInstances::SetLimiterRebuildBlocked(true); // the latest bus assignment was no bus
    CZkActiveInstances::FrameUpdate();
    EXPECT_TRUE(unlimited->Limiters().IsEmpty());
    // A node takes a bus: the rebuild runs at the next frame.
    CZkSoundNode* other = LoadSound(201, R"("bus": 0)");
    ASSERT_EQ(Parse(BankOfItems(Bus("Effects"))), ZK_Success);
    // Giving a node an output bus lifts the block, so the pending rebuild runs at the next
    // FrameUpdate.
    other->SetOutputBus(FindBus("Effects"));
    CZkActiveInstances::FrameUpdate();
    ASSERT_EQ(unlimited->Limiters().Length(), 1u) << "the engine-wide limiter";
    EXPECT_EQ(CZkActiveInstances::GlobalLimiter().HeldCount(), 1u);
    // The rebuild attaches the existing instance to the limiter without adding to the sound's play
    // count.
    EXPECT_EQ(sound->PlayCount(), 0) << "collected, not counted again";
}

TEST_F(ActiveInstances, NodeLimitDecisions)
{
    CZkSoundNode* sound = LoadSound(200);
    CZkRegisteredObj* other = Register(8);
    // This is a local limiter that holds the 60- and 40-priority instances inserted below. It is
    // emptied at the end of the test.
    CZkNodeLimiter limiter(ZkRTPCKey::Global(), 2, false, false, LimiterKey(200, 0, false));
    CZkPlayingInstance* first = Make(sound, 60.0f);
    CZkPlayingInstance* second = Make(sound, 40.0f);
    ASSERT_EQ(limiter.Insert(first), ZK_Success);
    ASSERT_EQ(limiter.Insert(second), ZK_Success);
    CZkHierarchyNode* stopped = nullptr;
    struct Row
    {
        const char* what;
        CZkInstanceLimiter* limiter;
        uint16_t maxCount;
        float priority;
        CZkGameObject* object;
        bool equalFlag;
        bool useBehaviour;
        ZKRESULT result;
    };
    // Each row gives maxCount, the new play's priority, an optional other object, the
    // equal-priority flag and whether the below-threshold behaviours apply. With maximum 2 and
    // priority 30, both held instances rank higher, which gives ZK_Fail, or
    // ZK_InstanceLimitReached when behaviours are used.
    const Row rows[] = {
        {"no limiter", nullptr, 1, 50.0f, nullptr, false, false, ZK_Success},
        {"room left", &limiter, 3, 50.0f, nullptr, false, false, ZK_Success},
        {"another object's instances do not count", &limiter, 1, 50.0f, other, false, false, ZK_Success},
        {"nothing at or below the priority: refused", &limiter, 2, 30.0f, nullptr, false, false, ZK_Fail},
        {"the same with the behaviours: virtual", &limiter, 2, 30.0f, nullptr, false, true,
         ZK_InstanceLimitReached},
        {"behaviour 0 within the maximum opens the window", &limiter, 2, 50.0f, nullptr, false, true,
         ZK_Success},
        {"equal priority with the flag set displaces nobody", &limiter, 2, 40.0f, nullptr, true, false,
         ZK_Fail},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(CZkActiveInstances::CheckNodeLimit(row.limiter, row.maxCount, row.priority, row.object,
                                                     row.equalFlag, row.useBehaviour, stopped,
                                                     kNodeLimitReason),
                  row.result)
            << row.what;
        // None of the rows may stop the 40-priority instance, so every row sees the same two held
        // instances.
        EXPECT_FALSE(second->IsKilled()) << row.what;
    }
    // The new play's 40 equals the lower instance's 40. Without the flag, equality is enough to
    // displace it.
    EXPECT_EQ(CZkActiveInstances::CheckNodeLimit(&limiter, 2, 40.0f, nullptr, false, false, stopped,
                                                 kNodeLimitReason),
              ZK_Success)
        << "equal priority without the flag displaces the lower instance";
    EXPECT_TRUE(second->IsKilled());
    EXPECT_EQ(StopReason(second), kNodeLimitReason);
    // The out-parameter reports the sound node of the instance that was stopped.
    EXPECT_EQ(stopped, sound);
    // Removing both instances empties the local limiter before it goes out of scope.
    limiter.Remove(first);
    limiter.Remove(second);
}

TEST_F(ActiveInstances, TheCommandQueueHolds64NodesAndThe65thComesFromThePool)
{
    {
        ScopedAllocationFailure noBlock(ZkMemID_Default, 1);
        // Failing the first default-pool allocation makes Init fail with ZK_InsufficientMemory.
        EXPECT_EQ(CZkActiveInstances::Init(), ZK_InsufficientMemory);
    }
    // The block is made; the platform's start follows (the renderer needs the stream manager, which
    // this test does not make).
    EXPECT_EQ(CZkActiveInstances::Init(), ZK_Fail);
    PlatformAudio::DestroyDefaultObject();
    ASSERT_NE(g_pEnvCurves, nullptr) << "the environment curves exist with the active instances";

    CZkPlayingInstance* instance = Make(LoadSound(200));
    // From here on, allocations from ZkMemID_Default are only counted, not failed.
    Fault::CountOnly(ZkMemID_Default);
    // kBlockCommands deferred commands fit in the queue's own block without any allocation.
    for (uint32_t command = 0; command < CZkActiveInstances::kBlockCommands; ++command)
        RecordingRenderSide::KnowDuration(instance, 1.0f);
    EXPECT_EQ(Fault::CountedAllocations(), 0u);
    // One command past the block needs a node from the pool, so the count rises to 1 and 65
    // commands are queued.
    RecordingRenderSide::KnowDuration(instance, 1.0f);
    EXPECT_EQ(Fault::CountedAllocations(), 1u) << "the 65th";
    EXPECT_EQ(CZkActiveInstances::QueuedCommands(), 65u);
    CZkActiveInstances::FlushCommands();
    // The loop runs to <=, so after the flush 65 more commands are queued and make exactly one
    // more counted allocation.
    for (uint32_t command = 0; command <= CZkActiveInstances::kBlockCommands; ++command)
        RecordingRenderSide::KnowDuration(instance, 1.0f);
    EXPECT_EQ(Fault::CountedAllocations(), 2u) << "the single node went back to the pool";
    // Counting stops before the flush and Term, which tear down the queue and the environment
    // curves.
    Fault::Disarm();
    CZkActiveInstances::FlushCommands();
    CZkActiveInstances::Term();
    EXPECT_EQ(g_pEnvCurves, nullptr);
}

TEST_F(ActiveInstances, MaximumRadii)
{
    // A registered object with no playing sound reports -1, the same as an unknown id.
    EXPECT_EQ(CZkActiveInstances::GetMaxRadius(kObject), -1.0f)
        << "a registered object with no playing sound";
    EXPECT_EQ(CZkActiveInstances::GetMaxRadius(12345), -1.0f) << "an unknown object";
    CZkRegisteredObj* other = Register(8);
    CZkSoundNode* sound = LoadSound(200);
    uint32_t reason = 0;
    bool below = false;
    // Two instances on kObject with radii 10 and 25. The query below returns the larger one.
    const float radii[] = {10.0f, 25.0f};
    for (float radius : radii)
    {
        CZkPlayingInstance* instance = Make(sound);
        instance->Initialize(radius, true, reason, below);
        Activate(instance);
    }
    PlayLaunchParams params = Launch();
    params.gameObject = other;
    CZkPlayingInstance* elsewhere = Make(sound, params);
    elsewhere->Initialize(5.0f, true, reason, below);
    Activate(elsewhere);
    EXPECT_EQ(CZkActiveInstances::GetMaxRadius(kObject), 25.0f);

    uint32_t count = 0;
    // A null array asks only for the number of objects. Here that is 2, because the object with
    // the 5 radius counts separately.
    EXPECT_EQ(CZkActiveInstances::GetMaxRadiusAll(nullptr, count), ZK_Success);
    EXPECT_EQ(count, 2u) << "one entry per object";
    ZkRadiusInfo entries[2] = {};
    count = 2;
    EXPECT_EQ(CZkActiveInstances::GetMaxRadiusAll(entries, count), ZK_Success);
    ASSERT_EQ(count, 2u);
    // The entries come back in this order: kObject with its maximum of 25, then object 8 with its
    // maximum of 5.
    EXPECT_EQ(entries[0].gameObject, kObject);
    EXPECT_EQ(entries[0].radius, 25.0f);
    EXPECT_EQ(entries[1].gameObject, 8u);
    EXPECT_EQ(entries[1].radius, 5.0f);
    count = 1;
    EXPECT_EQ(CZkActiveInstances::GetMaxRadiusAll(entries, count), ZK_Success);
    // With room for one entry, the query fills one and reports a count of 1.
    EXPECT_EQ(count, 1u);
    {
        ScopedAllocationFailure noMemory(ZkMemID_Default, 1);
        // The query allocates from the default pool, so a failed allocation fails the whole call.
        EXPECT_EQ(CZkActiveInstances::GetMaxRadiusAll(entries, count), ZK_InsufficientMemory);
    }
}

TEST_F(ActiveInstances, MediaAndBanksThatGoStopTheirUsers)
{
    CZkSoundNode* sound = LoadSound(200);
    CZkPlayingInstance* user = Make(sound);
    CZkPlayingInstance* bystander = Make(sound);
    Activate(user);
    Activate(bystander);
    Frame();
    const int media = 0;
    // Only the user's voice reports the media, so the bystander must stay untouched.
    m_render.VoiceOf(user).usesObject = &media;
    EXPECT_EQ(CZkActiveInstances::StopUsingMedia(&media), ZK_Success) << "the buses' refresh answers";
    EXPECT_EQ(user->PendingStopOffset(), 0) << "stopped at once, where its voice stands";
    EXPECT_TRUE((user->Status() & CZkPlayingInstance::kStatusStopping) != 0);
    EXPECT_FALSE(user->IsKilled()) << "its voice stops it";
    // A pending stop offset of -1 means no stop was scheduled.
    EXPECT_EQ(bystander->PendingStopOffset(), -1);
    EXPECT_EQ(m_render.refreshedObjects, std::vector<const void*>{&media});

    LoadedBank bank;
    // This time the bystander's voice uses the bank, and the bank stop kills it at once.
    m_render.VoiceOf(bystander).usesBank = &bank;
    EXPECT_EQ(CZkActiveInstances::StopForBankMessage(&bank), ZK_Success) << "the buses' refresh answers";
    EXPECT_TRUE(bystander->IsDead()) << "stopped at once";
    EXPECT_FALSE(user->IsKilled());
    EXPECT_EQ(m_render.refreshedBanks, std::vector<const LoadedBank*>{&bank});
}

TEST_F(ActiveInstances, ThePriorityOfANewPlay)
{
    struct Row
    {
        const char* what;
        const char* keys;
        float priority;
        float base;
    };
    const Row rows[] = {
        {"the default", "", 50.0f, 50.0f},
        {"the node's", R"("props": {"priority": 80})", 80.0f, 80.0f},
        {"clamped to 100", R"("props": {"priority": 150})", 100.0f, 150.0f},
        {"clamped to 0", R"("props": {"priority": -5})", 0.0f, -5.0f},
    };
    ZkUniqueID id = 700;
    for (const Row& row : rows)
    {
        // Pre-incrementing gives each row a fresh sound, ids 701 to 704, loaded with that row's
        // keys.
        CZkSoundNode* sound = LoadSound(++id, row.keys);
        ZkPriorityRecord record;
        // The radius starts at -1, so reading 0 afterwards shows that ComputePlayPriority wrote
        // it.
        float radius = -1.0f;
        CZkHierarchyNode::ComputePlayPriority(record, sound, m_object, radius);
        // The priority is clamped to the range 0 to 100, while the base priority keeps the node's
        // raw value, for example 150 and -5.
        EXPECT_EQ(record.priority, row.priority) << row.what;
        EXPECT_EQ(record.basePriority, row.base) << row.what;
        EXPECT_EQ(radius, 0.0f) << row.what << ": no attenuation, no radius";
    }
}
} // namespace
