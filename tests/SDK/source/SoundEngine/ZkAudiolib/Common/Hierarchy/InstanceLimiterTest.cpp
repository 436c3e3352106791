// Instance limiters: the sorted order (priority, then sequence number and tie word by the tie-break
// flag), priorities that are not finite, priority changes, removal by key, and the per-frame
// enforcement that sends the instances beyond the maximum off, one limiter alone or several that
// share instances at once.
#include "HierarchyTestInstances.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Hierarchy/ZkLimitPass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
using namespace ZkHierarchyTest;

using InstanceLimiter = ZkEngineTest::EngineMemoryTest;

// The sequence numbers of the limiter's instances, highest rank first.
std::vector<uint32_t> Order(const CZkInstanceLimiter& limiter)
{
    std::vector<uint32_t> order;
    for (uint32_t index = 0; index < limiter.HeldCount(); ++index)
        order.push_back(limiter.At(index)->priority.sequence);
    return order;
}

// Every case uses a fresh limiter whose maximum of 10 no case reaches, and inserts in the listed
// order. The expected order therefore shows the sort, not the order of insertion.
TEST_F(InstanceLimiter, OrdersByPriorityThenByTheTieBreakFlag)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        bool olderFirst;
        std::vector<std::pair<float, uint32_t>> instances; // {priority, sequence} in insertion order
        std::vector<uint32_t> expected;
    };
    // In the last case the NaN and the infinity both rank as 50. That puts 60 (sequence 2) first,
    // then the two 50s with the newer sequence 4 ahead of 1 because the flag is off, then 40
    // (sequence 3), giving {2, 4, 1, 3}.
    const std::vector<Case> cases = {
        {"higher priority first", false, {{10, 1}, {90, 2}, {50, 3}}, {2, 3, 1}},
        {"equal priorities: newer first", false, {{50, 1}, {50, 3}, {50, 2}}, {3, 2, 1}},
        {"equal priorities with the flag: older first", true, {{50, 1}, {50, 3}, {50, 2}}, {1, 2, 3}},
        {"a priority that is not finite ranks as 50", false, {{kNaN, 1}, {60, 2}, {40, 3}, {kInfinity, 4}}, {2, 4, 1, 3}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The arguments are the maximum, the tie-break flag, the flag for going virtual on the
        // limit, the key and the reason, in the same order as the set-up in the shared-limiter
        // test.
        CZkInstanceLimiter limiter(10, test.olderFirst, false, 0, kNodeLimitReason);
        std::vector<std::unique_ptr<TestInstance>> instances;
        for (const auto& [priority, sequence] : test.instances)
        {
            instances.push_back(std::make_unique<TestInstance>(priority, sequence));
            ASSERT_EQ(limiter.Insert(instances.back().get()), ZK_Success);
        }
        EXPECT_EQ(Order(limiter), test.expected);
        // Each instance is removed by pointer and the held count must reach 0, so the limiter is
        // emptied before its instances are destroyed at the end of the iteration.
        for (auto& instance : instances)
            limiter.Remove(instance.get());
        EXPECT_EQ(limiter.HeldCount(), 0u);
    }
}

TEST_F(InstanceLimiter, TheTieWordDecidesBetweenEqualSequenceNumbers)
{
    // The two instances share priority and sequence number, so only their tie words, 1 and 2, can
    // order them.
    TestInstance low(50.0f, 7);
    TestInstance high(50.0f, 7);
    low.priority.tieWord = 1;
    high.priority.tieWord = 2;
    // A maximum of 0 limits nothing (see the enforcement case "no maximum limits nothing"), so
    // only the ordering is exercised here.
    CZkInstanceLimiter limiter(0, false, false, 0, kNodeLimitReason);
    ASSERT_EQ(limiter.Insert(&low), ZK_Success);
    ASSERT_EQ(limiter.Insert(&high), ZK_Success);
    // With the flag off, the higher tie word ranks first, just as a higher sequence number would.
    EXPECT_EQ(limiter.At(0), &high);
    // Setting the flag re-sorts instances already held, without a new insert.
    limiter.SetTieBreak(true);
    EXPECT_EQ(limiter.At(0), &low) << "the flag turns the order of equal priorities over";
    limiter.Remove(&low);
    EXPECT_EQ(limiter.HeldCount(), 1u);
    EXPECT_EQ(limiter.At(0), &high) << "removal finds the instance by its key";
    // Removing an instance that is no longer held is tolerated and leaves the count unchanged.
    limiter.Remove(&low);
    EXPECT_EQ(limiter.HeldCount(), 1u) << "an absent instance changes nothing";
    limiter.Remove(&high);
}

TEST_F(InstanceLimiter, APriorityChangeMovesTheInstanceToItsNewPlace)
{
    std::vector<std::unique_ptr<TestInstance>> instances;
    CZkInstanceLimiter limiter(0, false, false, 0, kNodeLimitReason);
    // Sequence n gets priority 10·n, so the starting order is 5 (50), 4, 3, 2, 1 (10).
    for (uint32_t sequence = 1; sequence <= 5; ++sequence)
    {
        instances.push_back(std::make_unique<TestInstance>(static_cast<float>(sequence * 10), sequence));
        ASSERT_EQ(limiter.Insert(instances.back().get()), ZK_Success);
    }
    EXPECT_EQ(Order(limiter), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    struct Move
    {
        uint32_t sequence;
        float priority;
        std::vector<uint32_t> expected;
    };
    // Trace: 1 moves to 45, between 5 (50) and 4 (40). Then 5 drops to 0 and goes last. Then 3
    // gets NaN, ranks as 50, and rises above 1 (45). Finally 2 goes from 20 to 30, which still
    // lies between 4 (40) and 5 (0), so the order does not change.
    const std::vector<Move> moves = {
        {1, 45.0f, {5, 1, 4, 3, 2}},
        {5, 0.0f, {1, 4, 3, 2, 5}},
        {3, std::nanf(""), {3, 1, 4, 2, 5}}, // 50
        {2, 30.0f, {3, 1, 4, 2, 5}},
    };
    for (const Move& move : moves)
    {
        TestInstance& instance = *instances[move.sequence - 1];
        // ChangePriority runs while the instance still carries its old priority. The stored value
        // is written only after the call.
        limiter.ChangePriority(&instance, move.priority);
        instance.priority.priority = RankedPriority(move.priority); // the owner stores it afterwards
        EXPECT_EQ(Order(limiter), move.expected) << "sequence " << move.sequence << " to " << move.priority;
    }
    for (auto& instance : instances)
        limiter.Remove(instance.get());
}

TEST_F(InstanceLimiter, EnforcementSendsOffWhatLiesBeyondTheMaximum)
{
    using S = ZkLimitStanding;
    struct Case
    {
        const char* name;
        uint16_t max;
        bool virtualOnLimit;
        uint8_t reason;
        // The priorities 100, 99, 98, … set below make this list order the rank order. All the
        // instances share sequence 1, so the tie-break never decides here.
        std::vector<S> standings; // highest priority first
        std::vector<bool> sentOff;
    };
    // Trace of the fourth case, maximum 2: the held instance 0 takes place 1 and the virtual one
    // is skipped. Instance 2 takes place 2. Instance 3, held, and instance 4 both lie beyond the
    // maximum and are sent off.
    const std::vector<Case> cases = {
        {"two places for four", 2, false, kNodeLimitReason, {S::HoldsPlace, S::HoldsPlace, S::HoldsPlace, S::HoldsPlace},
         {false, false, true, true}},
        {"virtual and stopping instances hold no place", 2, true, kEngineLimitReason,
         {S::Virtual, S::HoldsPlace, S::Stopping, S::HoldsPlace, S::HoldsPlace}, {false, false, false, false, true}},
        {"a transitional instance holds no place but is sent off beyond", 1, false, kNodeLimitReason,
         {S::Transitional, S::HoldsPlace, S::Transitional, S::Virtual}, {false, false, true, false}},
        {"an instance a limit held takes a free place, and is held again beyond", 2, true, kNodeLimitReason,
         {S::HeldByLimit, S::Virtual, S::HoldsPlace, S::HeldByLimit, S::HoldsPlace}, {false, false, false, true, true}},
        {"no maximum limits nothing", 0, false, kNodeLimitReason, {S::HoldsPlace, S::HoldsPlace}, {false, false}},
        {"within the maximum nothing happens", 3, false, kNodeLimitReason, {S::HoldsPlace, S::HoldsPlace, S::HoldsPlace},
         {false, false, false}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        CZkInstanceLimiter limiter(test.max, false, test.virtualOnLimit, 0, test.reason);
        std::vector<std::unique_ptr<TestInstance>> instances;
        for (size_t index = 0; index < test.standings.size(); ++index)
        {
            instances.push_back(std::make_unique<TestInstance>(100.0f - static_cast<float>(index), 1));
            instances.back()->standing = test.standings[index];
            ASSERT_EQ(limiter.Insert(instances.back().get()), ZK_Success);
        }
        // A single limiter is enforced here on its own; shared limiters go through the limit pass
        // in the next test.
        limiter.Enforce();
        for (size_t index = 0; index < instances.size(); ++index)
        {
            // overLimit records each send-off as a pair: the virtual flag and the reason.
            const auto& calls = instances[index]->overLimit;
            EXPECT_EQ(!calls.empty(), test.sentOff[index]) << "instance " << index;
            if (!calls.empty())
            {
                // A sent-off instance receives the limiter's own flag and reason, whatever its
                // standing.
                EXPECT_EQ(calls[0], std::make_pair(test.virtualOnLimit, test.reason));
            }
        }
        for (auto& instance : instances)
            limiter.Remove(instance.get());
    }
}

// Limiters that share instances (a child group's limit inside its parent's, the engine's voice
// limit over both) are decided at once: walked in either order they send off the same instances,
// and an instance one of them sends off or holds takes a place in none.
TEST_F(InstanceLimiter, LimitersThatShareInstancesAreDecidedAtOnceInEitherOrder)
{
    using S = ZkLimitStanding;
    struct LimiterSetUp
    {
        uint16_t max;
        bool virtualOnLimit;
        uint64_t key;
        uint8_t reason;
        bool olderFirst = false;
    };
    struct InstanceSetUp
    {
        float priority;
        S standing;
        std::vector<size_t> limiters;
        uint8_t behaviour = 2; // below the threshold: 0 plays on, 2 virtual
    };
    // A fate is read from the calls recorded: no call means Plays; a call whose flag is true means
    // Virtual; otherwise Killed.
    enum Fate
    {
        Plays,
        Virtual,
        Killed,
    };
    struct Case
    {
        const char* name;
        std::vector<LimiterSetUp> limiters;
        std::vector<InstanceSetUp> instances; // sequence numbers 1, 2, ... in this order
        std::vector<Fate> fates;
    };
    // A parent group (depth 0) and its child (depth 1); the engine's voice limit has key 0.
    const LimiterSetUp parentKill{2, false, LimiterKey(241, 0, false), kNodeLimitReason};
    const LimiterSetUp parentVirtual{2, true, LimiterKey(241, 0, false), kNodeLimitReason};
    const LimiterSetUp child{1, true, LimiterKey(240, 1, false), kNodeLimitReason};
    const LimiterSetUp voices{2, true, 0, kEngineLimitReason, true};
    // Trace of the case "a held sound comes back only where every limit it is in has a place for
    // it": the stopping 80 takes no place, so the child has room for 50. The parent's two places
    // go to 60 and 55, however, so 50 stays virtual.
    const std::vector<Case> cases = {
        {"a held sound leaves its place in a parent's kill limit to a lower sound",
         {parentKill, child},
         {{80, S::HoldsPlace, {0, 1}}, {50, S::HeldByLimit, {0, 1}}, {40, S::HoldsPlace, {0}}},
         {Plays, Virtual, Plays}},
        {"a held sound is not killed by a parent's limit that higher sounds fill",
         {parentKill, child},
         {{80, S::HoldsPlace, {0, 1}}, {60, S::HoldsPlace, {0}}, {50, S::HeldByLimit, {0, 1}}},
         {Plays, Plays, Virtual}},
        {"a playing sound past a kill limit is killed, whichever other limit holds it",
         {parentKill, child},
         {{80, S::HoldsPlace, {0, 1}}, {60, S::HoldsPlace, {0}}, {50, S::HoldsPlace, {0, 1}}},
         {Plays, Plays, Killed}},
        {"a sound the child sends off leaves its place in the parent's to a lower sound",
         {parentVirtual, child},
         {{80, S::HoldsPlace, {0, 1}}, {50, S::HoldsPlace, {0, 1}}, {40, S::HoldsPlace, {0}}},
         {Plays, Virtual, Plays}},
        {"a sound that plays on past the child's limit keeps its place in the parent's",
         {parentVirtual, child},
         {{80, S::HoldsPlace, {0, 1}}, {50, S::HoldsPlace, {0, 1}, 0}, {40, S::HoldsPlace, {0}}},
         {Plays, Virtual, Virtual}},
        {"a held sound leaves its place in the engine's voice limit to a lower sound",
         {voices, child},
         {{80, S::HoldsPlace, {0, 1}}, {50, S::HeldByLimit, {0, 1}}, {40, S::HoldsPlace, {0}}},
         {Plays, Virtual, Plays}},
        {"a held sound comes back only where every limit it is in has a place for it",
         {parentVirtual, child},
         {{80, S::Stopping, {0, 1}}, {60, S::HoldsPlace, {0}}, {55, S::HoldsPlace, {0}}, {50, S::HeldByLimit, {0, 1}}},
         {Plays, Plays, Plays, Virtual}},
        {"a kill limit alone kills the sounds beyond it that play, and leaves a held one virtual",
         {parentKill},
         {{80, S::HoldsPlace, {0}}, {60, S::HoldsPlace, {0}}, {50, S::HeldByLimit, {0}}, {40, S::HoldsPlace, {0}}},
         {Plays, Plays, Virtual, Killed}},
        {"a held sound that has a place in every limit is let go",
         {parentVirtual, child},
         {{80, S::Stopping, {0, 1}}, {60, S::HoldsPlace, {0}}, {50, S::HeldByLimit, {0, 1}}, {40, S::HoldsPlace, {0}}},
         {Plays, Plays, Plays, Virtual}},
    };
    for (const Case& test : cases)
    {
        // Each case runs with the limiters walked in both orders, and the fates must be the same
        // both times.
        for (const bool reversed : {false, true})
        {
            SCOPED_TRACE(std::string(test.name) + (reversed ? ", the child's limit walked first" : ""));
            std::vector<std::unique_ptr<CZkInstanceLimiter>> limiters;
            for (const LimiterSetUp& setUp : test.limiters)
                limiters.push_back(std::make_unique<CZkInstanceLimiter>(setUp.max, setUp.olderFirst, setUp.virtualOnLimit,
                                                                        setUp.key, setUp.reason));
            std::vector<std::unique_ptr<TestInstance>> instances;
            for (size_t index = 0; index < test.instances.size(); ++index)
            {
                const InstanceSetUp& setUp = test.instances[index];
                instances.push_back(std::make_unique<TestInstance>(setUp.priority, static_cast<uint32_t>(index + 1)));
                instances.back()->standing = setUp.standing;
                instances.back()->behaviour = setUp.behaviour;
                for (size_t limiter : setUp.limiters)
                {
                    instances.back()->limiters.push_back(limiters[limiter].get());
                    ASSERT_EQ(limiters[limiter]->Insert(instances.back().get()), ZK_Success);
                }
            }
            std::vector<CZkInstanceLimiter*> order;
            for (auto& limiter : limiters)
                order.push_back(limiter.get());
            if (reversed)
                std::reverse(order.begin(), order.end());
            // Decide sees every limiter at once, before any SendOff, so that no limiter acts on a
            // decision another could still change.
            ZkLimitPass::Decide(order.data(), static_cast<uint32_t>(order.size()));
            for (CZkInstanceLimiter* limiter : order)
                ZkLimitPass::SendOff(*limiter);
            for (size_t index = 0; index < instances.size(); ++index)
            {
                const auto& calls = instances[index]->overLimit;
                // An instance beyond several limits must be sent off at most once.
                ASSERT_LE(calls.size(), 1u) << "instance " << index << " sent off twice";
                const Fate fate = calls.empty() ? Plays : calls[0].first ? Virtual : Killed;
                EXPECT_EQ(fate, test.fates[index]) << "instance " << index;
            }
            // Each instance is removed from every limiter it joined, using the list kept on the
            // instance.
            for (auto& instance : instances)
                for (CZkInstanceLimiter* limiter : instance->limiters)
                    limiter->Remove(instance.get());
        }
    }
}

// Two limiters that rank equal priorities in opposite orders (their tie-break flags differ) have
// no order that satisfies both: the pass still ends, and sends off one of the two.
TEST_F(InstanceLimiter, OppositeTieBreaksStillSendOffOneOfTwo)
{
    // Both limiters allow one instance and go virtual on the limit. They differ only in the
    // tie-break flag, so for two equal priorities each ranks a different instance first.
    CZkInstanceLimiter newerFirst(1, false, true, LimiterKey(240, 1, false), kNodeLimitReason);
    CZkInstanceLimiter olderFirst(1, true, true, 0, kEngineLimitReason);
    TestInstance older(50.0f, 1);
    TestInstance newer(50.0f, 2);
    for (TestInstance* instance : {&older, &newer})
    {
        instance->behaviour = 2;
        instance->limiters = {&newerFirst, &olderFirst};
        ASSERT_EQ(newerFirst.Insert(instance), ZK_Success);
        ASSERT_EQ(olderFirst.Insert(instance), ZK_Success);
    }
    CZkInstanceLimiter* const order[] = {&olderFirst, &newerFirst};
    ZkLimitPass::Decide(order, 2);
    ZkLimitPass::SendOff(olderFirst);
    ZkLimitPass::SendOff(newerFirst);
    // Exactly one of the two instances is sent off, whichever one it is.
    EXPECT_EQ(older.overLimit.size() + newer.overLimit.size(), 1u);
    for (TestInstance* instance : {&older, &newer})
    {
        newerFirst.Remove(instance);
        olderFirst.Remove(instance);
    }
}
} // namespace
