// CZkHierarchyNode: activity records, play and virtual counting through parents and output buses,
// the node's limit tests, its live-instance list, and the counts that move with an output bus.
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Containers/ZkTwoWayList.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"
#include "ZkAudiolib/Common/Hierarchy/ZkActivitySlabs.h"
#include "ZkAudiolib/Common/Hierarchy/ZkUpdatedNodes.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

namespace ZK::SoundEngine
{
namespace
{
// A result of one level kept for the whole count: the first failure (80 included) wins.
void Keep(ZKRESULT& result, ZKRESULT level)
{
    // The first non-success level is kept and later levels cannot replace it: Success, then A,
    // then B leaves A. A success level never overwrites anything.
    if (result == ZK_Success)
        result = level;
}
} // namespace

// The key is built from the node's ID, depth and bus flag. The embedded limiter and every
// per-object limiter of this node are created with it.
uint64_t CZkHierarchyNode::OwnLimiterKey() const { return LimiterKey(ID(), Depth(), IsBus()); }

float CZkHierarchyNode::ParamValueForKey(uint32_t bit, const ZkRTPCKey& key)
{
    // With no RTPC manager the modulated value is 0.0f. That value still passes through
    // MaxFromValue in MaxInstancesFor.
    return g_pRTPCMgr != nullptr ? g_pRTPCMgr->GetModulatorValue(&m_params, bit, key) : 0.0f;
}

uint16_t CZkHierarchyNode::MaxInstancesFor(CZkGameObject* object)
{
    // A bank value of 0 is returned before the parameter is consulted, so modulation never applies
    // to a node with no bank limit. Modulation also applies only while the max-instances bit is
    // set in UsedBits.
    const uint16_t bank = MaxInstances();
    if (bank == 0 || (m_params.UsedBits() >> kMaxInstancesParam & 1u) == 0)
        return bank;
    const ZkRTPCKey key =
        object != nullptr ? ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(object)) : ZkRTPCKey::Global();
    return CZkNodeLimiter::MaxFromValue(ParamValueForKey(kMaxInstancesParam, key));
}

// Takes the record lazily from the slabs, sized by the global (null-object) max, and subscribes
// this node to its embedded limiter. It then recurses so the whole output-bus chain and the whole
// parent chain also hold records.
bool CZkHierarchyNode::EnsureActivity()
{
    if (m_activity == nullptr)
    {
        m_activity = ZkActivitySlabs::Take(MaxInstancesFor(nullptr), (m_flagsA & kNodeFlagA_TieBreakReversed) != 0,
                                           (m_flagsA & kNodeFlagA_VirtualOnLimit) != 0, OwnLimiterKey(),
                                           (m_flagsA & kNodeFlagA_GlobalLimit) != 0);
        if (m_activity == nullptr)
            return false;
        m_activity->limiter.Subscribe(this);
    }
    const bool busReady = m_outputBus == nullptr || m_outputBus->EnsureActivity();
    // The parent chain is tried only when the bus chain succeeded, so a bus failure never leaves
    // freshly taken parent records behind.
    const bool parentReady = busReady && (m_parent == nullptr || m_parent->EnsureActivity());
    if (busReady && parentReady)
        return true;
    // This undoes a record taken above for a node that still has nothing counted, so a failed call
    // leaves no new record on this node.
    FreeActivityIfIdle();
    return false;
}

void CZkHierarchyNode::FreeActivityIfIdle()
{
    // Non-idle records are kept; only an idle one goes back to the slabs.
    if (m_activity != nullptr && m_activity->IsIdle())
        FreeActivity();
}

// The per-frame flag lives in the record, so a node without one cannot join. The
// IsUpdatedEachFrame test keeps the node from being appended twice.
bool CZkHierarchyNode::JoinUpdatedNodes()
{
    if (m_activity == nullptr)
        return false;
    if (!IsUpdatedEachFrame())
    {
        ZkUpdatedNodes::Append(this);
        m_activity->flags |= ZkActivityRecord::kFlagPerFrameList;
    }
    return true;
}

void CZkHierarchyNode::LeaveUpdatedNodes()
{
    // A node that is not on the list is left alone; otherwise the flag is cleared too, so a later
    // join appends again.
    if (!IsUpdatedEachFrame())
        return;
    ZkUpdatedNodes::Remove(this);
    m_activity->flags &= static_cast<uint8_t>(~ZkActivityRecord::kFlagPerFrameList);
}

void CZkHierarchyNode::FreeActivity()
{
    // Membership lives in the record: the node leaves the list with it.
    LeaveUpdatedNodes();
    ZkActivityRecord* record = m_activity;
    // The node's own record is detached before the parent and output bus are asked to free theirs.
    m_activity = nullptr;
    if (m_parent != nullptr)
        m_parent->FreeActivityIfIdle();
    if (m_outputBus != nullptr)
        m_outputBus->FreeActivityIfIdle();
    // Per-object limiters are owned by the record and are deleted from their pool before the
    // record returns to the slabs.
    for (const ZkObjectLimiter& entry : record->objectLimiters)
        ZK::ZkDelete(CZkNodeLimiter::kPool, entry.limiter);
    // The embedded limiter leaves its subscriptions when the record is destroyed.
    ZkActivitySlabs::Give(record);
}

ZKRESULT CZkHierarchyNode::AddLiveInstance(CZkLiveInstance* instance)
{
    // On failure the instance is not linked. Pushing to the front makes the list newest-first when
    // walked through pNextInNode.
    if (!EnsureActivity())
        return ZK_InsufficientMemory;
    ZK::TwoWayList::PushFront<&CZkLiveInstance::pNextInNode, &CZkLiveInstance::pPrevInNode>(m_activity->instances,
                                                                                          instance);
    return ZK_Success;
}

void CZkHierarchyNode::RemoveLiveInstance(CZkLiveInstance* instance)
{
    if (m_activity == nullptr)
        return;
    ZK::TwoWayList::Unlink<&CZkLiveInstance::pNextInNode, &CZkLiveInstance::pPrevInNode>(m_activity->instances,
                                                                                       nullptr, instance);
    // Drops the per-object limiter of the instance's game object if it is idle, before the
    // record's own idle check, so the limiter cannot keep the record alive.
    DropIdleObjectLimiter(instance->GameObject());
    FreeActivityIfIdle();
}

CZkNodeLimiter* CZkHierarchyNode::ObjectLimiter(CZkGameObject* object) const
{
    if (m_activity == nullptr)
        return nullptr;
    // This is a linear search in which a null object is matched like any other. It returns null
    // when no record exists.
    for (const ZkObjectLimiter& entry : m_activity->objectLimiters)
    {
        if (entry.object == object)
            return entry.limiter;
    }
    return nullptr;
}

void CZkHierarchyNode::DropIdleObjectLimiter(CZkGameObject* object)
{
    if (m_activity == nullptr)
        return;
    ZK::ZkArray<ZkObjectLimiter>& limiters = m_activity->objectLimiters;
    // Only the first entry for the object is examined, and the loop returns after it whether or
    // not it was deleted. A busy limiter stays.
    for (uint32_t index = 0; index < limiters.Length(); ++index)
    {
        if (limiters[index].object == object)
        {
            if (limiters[index].limiter->IsIdle())
            {
                ZK::ZkDelete(CZkNodeLimiter::kPool, limiters[index].limiter);
                limiters.Erase(index);
                // Term releases the array's storage once the last entry is erased.
                if (limiters.IsEmpty())
                    limiters.Term();
            }
            return;
        }
    }
}

void CZkHierarchyNode::UpdateLimiterFlags()
{
    if (m_activity == nullptr)
        return;
    // Re-reads both flag bits and pushes them to the embedded limiter and to every per-object
    // limiter. Limiters created later read the flags at creation.
    const bool olderFirst = (m_flagsA & kNodeFlagA_TieBreakReversed) != 0;
    const bool virtualOnLimit = (m_flagsA & kNodeFlagA_VirtualOnLimit) != 0;
    m_activity->limiter.SetTieBreak(olderFirst);
    m_activity->limiter.SetVirtualOnLimit(virtualOnLimit);
    for (const ZkObjectLimiter& entry : m_activity->objectLimiters)
    {
        entry.limiter->SetTieBreak(olderFirst);
        entry.limiter->SetVirtualOnLimit(virtualOnLimit);
    }
}

void CZkHierarchyNode::SetMaxInstances(uint16_t maxInstances)
{
    // Only the bits under kMaxInstancesMask change; other bits of m_limitWord and input bits
    // outside the mask are dropped.
    m_limitWord = static_cast<uint16_t>((m_limitWord & ~kMaxInstancesMask) | (maxInstances & kMaxInstancesMask));
    if (m_activity == nullptr)
        return;
    // A global-limit record updates only its embedded limiter. Otherwise each per-object limiter
    // is recomputed for its own object, so per-object modulated values apply.
    if (m_activity->IsGlobalLimit())
    {
        m_activity->limiter.SetMaxCount(MaxInstancesFor(nullptr));
        return;
    }
    for (const ZkObjectLimiter& entry : m_activity->objectLimiters)
        entry.limiter->SetMaxCount(MaxInstancesFor(entry.object));
}

ZKRESULT CZkHierarchyNode::TestLimit(ZkPlayCount& play)
{
    // This needs m_activity to be non-null, which PlayCountUp provides through EnsureActivity.
    // noGlobalCheck skips the test and also keeps the limiter out of play.limiters.
    if (m_activity->IsGlobalLimit())
        return play.noGlobalCheck ? ZK_Success : TestGlobalLimit(play);
    return TestObjectLimit(play);
}

ZKRESULT CZkHierarchyNode::TestGlobalLimit(ZkPlayCount& play)
{
    const uint16_t max = MaxInstancesFor(nullptr);
    if (max == 0)
        return ZK_Success; // unlimited: no limiter takes the play
    CZkNodeLimiter& limiter = m_activity->limiter;
    // The limiter joins play.limiters even when the check below is skipped.
    if (play.limiters != nullptr && play.limiters->AddLast(&limiter) == nullptr)
        return ZK_InsufficientMemory;
    // A play tests at most one global limit: once play.checks is non-zero, later levels pass.
    // Example: max 4, held 5, virtual 1 gives 4, which is not below 4, so the check runs.
    if (!play.checkLimits || play.checks != 0 || limiter.HeldCount() - limiter.VirtualCount() < max)
        return ZK_Success;
    ++play.checks;
    return ZkNodePlays::CheckNodeLimit(&limiter, max, play.priority, nullptr, limiter.OlderFirst(),
                                              limiter.VirtualOnLimit(), play.stoppedNode, kNodeLimitReason);
}

ZKRESULT CZkHierarchyNode::TestObjectLimit(ZkPlayCount& play)
{
    CZkNodeLimiter* limiter = ObjectLimiter(play.gameObject);
    ZKRESULT result = ZK_Success;
    // On a game object's first play its limiter is created and no limit check runs for that play.
    if (limiter == nullptr)
    {
        const ZkRTPCKey key = play.gameObject != nullptr
                                  ? ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(play.gameObject))
                                  : ZkRTPCKey::Global();
        limiter = ZK::ZkNew<CZkNodeLimiter>(CZkNodeLimiter::kPool, key, MaxInstancesFor(play.gameObject),
                                            (m_flagsA & kNodeFlagA_TieBreakReversed) != 0,
                                            (m_flagsA & kNodeFlagA_VirtualOnLimit) != 0, OwnLimiterKey());
        // Allocation failures here give ZK_Fail, not ZK_InsufficientMemory.
        if (limiter == nullptr)
            return ZK_Fail;
        if (m_activity->objectLimiters.AddLast(ZkObjectLimiter{play.gameObject, limiter}) == nullptr)
        {
            ZK::ZkDelete(CZkNodeLimiter::kPool, limiter);
            return ZK_Fail;
        }
        // The node subscribes only after the limiter is stored, so a limiter deleted on failure
        // never had a subscription.
        limiter->Subscribe(this);
    }
    else
    {
        const uint16_t max = limiter->MaxCount();
        // Checks already made by lower levels are subtracted. Example: max 3, held 4, checks 1,
        // virtual 0 gives 3 ≥ 3, so this level checks too and checks becomes 2.
        const int64_t counted = int64_t{limiter->HeldCount()} - play.checks - limiter->VirtualCount();
        if (play.checkLimits && max != 0 && counted >= max)
        {
            ++play.checks;
            result = ZkNodePlays::CheckNodeLimit(limiter, max, play.priority, play.gameObject,
                                                        limiter->OlderFirst(), limiter->VirtualOnLimit(),
                                                        play.stoppedNode, kNodeLimitReason);
        }
    }
    // Unlimited limiters (max 0) are not collected. A list-append failure is kept only if the
    // limit check succeeded.
    if (limiter->MaxCount() != 0 && play.limiters != nullptr && play.limiters->AddLast(limiter) == nullptr)
        Keep(result, ZK_InsufficientMemory);
    return result;
}

ZKRESULT CZkHierarchyNode::PlayCountUp(ZkPlayCount& play)
{
    if (!EnsureActivity())
        return ZK_InsufficientMemory;
    // playCount and busPathPlayCount rise before any limit test, and a failing test does not undo
    // them.
    if (play.countPlay)
    {
        ++m_activity->playCount;
        if (play.toBus)
            ++m_activity->busPathPlayCount;
    }
    ZKRESULT result = ZK_Success;
    if (!play.stopChecks && (play.checkLimits || play.limiters != nullptr))
        result = TestLimit(play);
    // This is set after this node's own test, so the node still tests while every level above it
    // skips.
    if ((m_flagsC & kNodeFlagC_LimitCheckStops) != 0)
        play.stopChecks = true;
    if (m_outputBus != nullptr && play.toBus)
    {
        // The same play record carries on through the bus chain and then the parent chain, so
        // toBus is cleared first. The bus is counted once, and anything the bus chain sets, such
        // as stopChecks or checks, carries into the parent chain.
        play.toBus = false;
        Keep(result, m_outputBus->PlayCountUp(play));
    }
    if (m_parent != nullptr)
        Keep(result, m_parent->PlayCountUp(play));
    return result;
}

void CZkHierarchyNode::PlayCountDown(CZkGameObject* object, bool toBus)
{
    // Mirrors PlayCountUp. toBus is a by-value copy, the walk continues upward even where a level
    // has no record, and each level drops its idle limiter for the object.
    if (m_activity != nullptr)
    {
        --m_activity->playCount;
        if (toBus)
            --m_activity->busPathPlayCount;
        DropIdleObjectLimiter(object);
        FreeActivityIfIdle();
    }
    if (m_outputBus != nullptr && toBus)
    {
        m_outputBus->PlayCountDown(object, false);
        toBus = false;
    }
    if (m_parent != nullptr)
        m_parent->PlayCountDown(object, toBus);
}

ZKRESULT CZkHierarchyNode::VirtualCountUp(bool toBus)
{
    // This EnsureActivity has already taken records for the bus and parent chains, so the upward
    // calls' results are not checked.
    if (!EnsureActivity())
        return ZK_InsufficientMemory;
    ++m_activity->virtualCount;
    if (toBus)
        ++m_activity->busPathVirtualCount;
    if (m_outputBus != nullptr && toBus)
    {
        m_outputBus->VirtualCountUp(false);
        toBus = false;
    }
    if (m_parent != nullptr)
        m_parent->VirtualCountUp(toBus);
    return ZK_Success;
}

void CZkHierarchyNode::VirtualCountDown(bool toBus)
{
    // Decrements the same counters VirtualCountUp raised and offers the record for freeing. The
    // bus is reached once, then the parent chain continues with toBus cleared.
    if (m_activity != nullptr)
    {
        --m_activity->virtualCount;
        if (toBus)
            --m_activity->busPathVirtualCount;
        FreeActivityIfIdle();
    }
    if (m_outputBus != nullptr && toBus)
    {
        m_outputBus->VirtualCountDown(false);
        toBus = false;
    }
    if (m_parent != nullptr)
        m_parent->VirtualCountDown(toBus);
}

bool CZkHierarchyNode::MoveBusPathCounts(CZkHierarchyNode* bus, int32_t sign, int16_t plays, int16_t virtuals)
{
    // A null bus means the counts travel the ancestors' path. Each ancestor up to and including
    // the first with an output bus has its bus-path counts shifted by sign times the amount.
    // Example: sign +1, plays 2 adds 2 to each. The sum is computed in int32 and narrowed to
    // int16.
    if (bus == nullptr)
    {
        // The counts went (or go) to the bus of the first ancestor that has one, through every
        // ancestor up to it.
        for (CZkHierarchyNode* level = m_parent; level != nullptr; level = level->m_parent)
        {
            if (level->m_activity != nullptr)
            {
                level->m_activity->busPathPlayCount = static_cast<int16_t>(level->m_activity->busPathPlayCount + sign * plays);
                level->m_activity->busPathVirtualCount =
                    static_cast<int16_t>(level->m_activity->busPathVirtualCount + sign * virtuals);
            }
            if (level->m_outputBus != nullptr)
            {
                bus = level->m_outputBus;
                break;
            }
        }
        // If no ancestor has an output bus there is nothing more to count.
        if (bus == nullptr)
            return true;
    }
    if (sign < 0)
    {
        // Removal cannot fail. The bus and its parents are counted with toBus false, so no further
        // bus is reached.
        for (int16_t count = 0; count < virtuals; ++count)
            bus->VirtualCountDown(false);
        for (int16_t count = 0; count < plays; ++count)
            bus->PlayCountDown(nullptr, false);
        return true;
    }
    int16_t virtualDone = 0;
    int16_t playsDone = 0;
    bool failed = false;
    // The increment runs after the failing call, so one is taken back. Example: virtuals 3 with
    // the second call failing leaves virtualDone 2, then 1, and one call is undone.
    for (; virtualDone < virtuals && !failed; ++virtualDone)
        failed = bus->VirtualCountUp(false) != ZK_Success;
    if (failed)
        --virtualDone;
    for (; playsDone < plays && !failed; ++playsDone)
    {
        ZkPlayCount count;
        // Limit checks are off, so a move never stops or virtualises other plays. Only
        // ZK_InsufficientMemory counts as failure.
        count.checkLimits = false;
        count.toBus = false;
        failed = bus->PlayCountUp(count) == ZK_InsufficientMemory;
    }
    if (!failed)
        return true;
    if (playsDone > 0)
        --playsDone; // the call that failed counted nothing
    // The rollback undoes plays before virtuals.
    for (int16_t count = 0; count < playsDone; ++count)
        bus->PlayCountDown(nullptr, false);
    for (int16_t count = 0; count < virtualDone; ++count)
        bus->VirtualCountDown(false);
    return false;
}

// Must run while m_outputBus still names the old bus, because it is the source of the move. Moving
// to the same bus does nothing.
bool CZkHierarchyNode::MoveActivityCounts(CZkHierarchyNode* bus)
{
    if (m_activity == nullptr || bus == m_outputBus)
        return true;
    for (CZkLiveInstance* instance = m_activity->instances; instance != nullptr; instance = instance->pNextInNode)
        instance->RefreshFromNode();
    // Only bus-path counts move. Example: plays 2 moving from bus A to bus B takes 2 from A and
    // its parents and adds 2 to B.
    const int16_t plays = m_activity->busPathPlayCount;
    const int16_t virtuals = m_activity->busPathVirtualCount;
    if (plays <= 0 && virtuals <= 0)
        return true;
    MoveBusPathCounts(m_outputBus, -1, plays, virtuals);
    // If the new bus cannot take the counts, or there is none, they go to the ancestors' bus path
    // instead. The result is false only when a given bus failed.
    if (bus != nullptr && MoveBusPathCounts(bus, +1, plays, virtuals))
        return true;
    MoveBusPathCounts(nullptr, +1, plays, virtuals);
    return bus == nullptr;
}
} // namespace ZK::SoundEngine
