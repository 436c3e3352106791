// CZkStateMgr: life cycle, state groups and their transition times.
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/StateProperties/CZkStateGroupLink.h"
#include "ZkAudiolib/Common/StateProperties/ZkStateGroupChains.h"

namespace ZK::SoundEngine
{
// Null until the engine creates the manager; the ZkStateGroupChains functions below check it and
// return ZK_Fail, 0 or nothing.
CZkStateMgr* g_pStateMgr = nullptr;

const ZkStateTransitionTime* ZkStateGroup::FindTransition(ZkUniqueID from, ZkUniqueID to) const
{
    // Linear scan returning the first entry matching both from and to; AddStateTransition keeps at
    // most one per pair.
    for (const ZkStateTransitionTime& transition : customTransitions)
    {
        if (transition.from == from && transition.to == to)
            return &transition;
    }
    return nullptr;
}

ZKRESULT CZkStateMgr::Init()
{
    // Both lists are terminated on either failure, so a failed Init leaves neither list holding a
    // block.
    if (m_stateAware.Init(kBlockNodes) != ZK_Success || m_triggers.Init(kBlockNodes) != ZK_Success)
    {
        m_stateAware.Term();
        m_triggers.Term();
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

// Deleted from kRecordPool, the pool AddStateGroup allocated the record in.
void CZkStateMgr::DestroyGroup(ZkStateGroup* group) { ZK::ZkDelete(kRecordPool, group); }

void CZkStateMgr::Term()
{
    for (GroupEntry& entry : m_groups)
        DestroyGroup(entry.group);
    m_groups.Term();
    m_stateAware.Term();
    m_triggers.Term();
    m_walking = false;
    m_purgePending = false;
    // The prepared lists are freed under m_preparedLock because the bank manager's thread also
    // reaches them.
    ZK::Platform::ZkScopedLock guard(m_preparedLock);
    FreePreparedList(m_preparedStates);
    FreePreparedList(m_preparedSwitches);
}

ZkStateGroup* CZkStateMgr::FindGroup(ZkUniqueID groupID) const
{
    // Linear search by id over m_groups; the cost grows with the group count.
    for (const GroupEntry& entry : m_groups)
    {
        if (entry.id == groupID)
            return entry.group;
    }
    return nullptr;
}

ZKRESULT CZkStateMgr::AddStateGroup(ZkUniqueID groupID)
{
    // An existing id succeeds and keeps its current state, links and transition times.
    if (FindGroup(groupID) != nullptr)
        return ZK_Success;
    auto* group = ZK::ZkNew<ZkStateGroup>(kRecordPool);
    if (group == nullptr)
        return ZK_Fail;
    if (m_groups.AddLast(GroupEntry{groupID, group}) == nullptr)
    {
        // The new record is deleted when its entry cannot be appended, so nothing stays allocated.
        DestroyGroup(group);
        return ZK_Fail;
    }
    return ZK_Success;
}

ZKRESULT CZkStateMgr::SetDefaultTransitionTime(ZkUniqueID groupID, uint32_t timeMs)
{
    ZkStateGroup* group = FindGroup(groupID);
    if (group == nullptr)
        return ZK_UnknownStateGroup;
    group->defaultTransitionMs = timeMs;
    return ZK_Success;
}

ZKRESULT CZkStateMgr::AddStateTransition(ZkUniqueID groupID, ZkUniqueID from, ZkUniqueID to, uint32_t timeMs,
                                         bool bothDirections)
{
    ZkStateGroup* group = FindGroup(groupID);
    if (group == nullptr)
        return ZK_UnknownStateGroup;
    // Overwrites the time of an existing (a, b) entry in place or appends a new one, keeping one
    // entry per pair.
    const auto set = [group, timeMs](ZkUniqueID a, ZkUniqueID b) {
        if (auto* existing = const_cast<ZkStateTransitionTime*>(group->FindTransition(a, b)))
        {
            existing->timeMs = timeMs;
            return true;
        }
        return group->customTransitions.AddLast(ZkStateTransitionTime{a, b, timeMs}) != nullptr;
    };
    // With bothDirections, a failed reverse append still leaves the forward time set.
    if (!set(from, to) || (bothDirections && !set(to, from)))
        return ZK_Fail;
    return ZK_Success;
}

ZKRESULT CZkStateMgr::RemoveAllStateGroups(bool onlyUnused)
{
    // Walks down from Length() - 1 to 0, and index-- > 0 stops without unsigned wraparound.
    // EraseSwap moves the last entry into the erased slot, and that entry was already visited.
    for (uint32_t index = m_groups.Length(); index-- > 0;)
    {
        // With onlyUnused, a group that any link still points at is kept.
        if (onlyUnused && m_groups[index].group->links != nullptr)
            continue;
        DestroyGroup(m_groups[index].group);
        m_groups.EraseSwap(index);
    }
    return ZK_Success;
}

ZkUniqueID CZkStateMgr::GetState(ZkUniqueID groupID) const
{
    const ZkStateGroup* group = FindGroup(groupID);
    // An unknown group reads as 0 here, while QueryState reports kZkStateNone.
    return group != nullptr ? group->currentState : 0;
}

bool CZkStateMgr::QueryState(ZkUniqueID groupID, ZkUniqueID& state) const
{
    const ZkStateGroup* group = FindGroup(groupID);
    state = group != nullptr ? group->currentState : kZkStateNone;
    return group != nullptr;
}

ZKRESULT CZkStateMgr::AddGroupLink(ZkUniqueID groupID, CZkStateGroupLink* link)
{
    ZkStateGroup* group = FindGroup(groupID);
    if (group == nullptr)
        return ZK_UnknownStateGroup;
    // Pushes at the head, so links run newest first; nextInGroup is overwritten, so the link must
    // not already be in a chain.
    link->nextInGroup = group->links;
    group->links = link;
    return ZK_Success;
}

ZKRESULT CZkStateMgr::RemoveGroupLink(ZkUniqueID groupID, CZkStateGroupLink* link)
{
    ZkStateGroup* group = FindGroup(groupID);
    if (group == nullptr)
        return ZK_UnknownStateGroup;
    // Walking through the address of each next pointer removes the head without a special case. A
    // link not found still gives success.
    for (CZkStateGroupLink** at = &group->links; *at != nullptr; at = &(*at)->nextInGroup)
    {
        if (*at == link)
        {
            *at = link->nextInGroup;
            link->nextInGroup = nullptr;
            break;
        }
    }
    return ZK_Success;
}

ZKRESULT ZkStateGroupChains::Join(ZkUniqueID groupID, CZkStateGroupLink* link)
{
    return g_pStateMgr != nullptr ? g_pStateMgr->AddGroupLink(groupID, link) : ZK_Fail;
}

void ZkStateGroupChains::Leave(ZkUniqueID groupID, CZkStateGroupLink* link)
{
    if (g_pStateMgr != nullptr)
        g_pStateMgr->RemoveGroupLink(groupID, link);
}

ZkUniqueID ZkStateGroupChains::CurrentState(ZkUniqueID groupID)
{
    return g_pStateMgr != nullptr ? g_pStateMgr->GetState(groupID) : 0;
}

namespace StateMgr
{
void PurgeUnusedGroupsLocked()
{
    // The engine lock is held for the whole purge, and only groups no link points at are removed.
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    if (g_pStateMgr != nullptr)
        g_pStateMgr->RemoveAllStateGroups(true);
}
} // namespace StateMgr
} // namespace ZK::SoundEngine
