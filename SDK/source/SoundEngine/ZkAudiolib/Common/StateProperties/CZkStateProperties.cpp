// CZkStateProperties: the owner's links, its property list, and applying the current states.
#include "ZkAudiolib/Common/StateProperties/CZkStateProperties.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"
#include "ZkAudiolib/Common/StateProperties/CZkState.h"
#include "ZkAudiolib/Common/StateProperties/CZkStateGroupLink.h"
#include "ZkAudiolib/Common/StateProperties/ZkStateGroupChains.h"

namespace ZK::SoundEngine
{
const ZK::ZkArray<ZkStateProperty>* CZkStateProperties::StatePropertyList() const
{
    const ZkStateStorage* storage = StateStorage();
    return storage != nullptr ? &storage->properties : nullptr;
}

bool CZkStateProperties::HasStateProperty(uint16_t propertyID) const
{
    if (const ZK::ZkArray<ZkStateProperty>* list = StatePropertyList())
    {
        for (const ZkStateProperty& property : *list)
        {
            if (property.propertyID == propertyID)
                return true;
        }
    }
    return false;
}

// This is true only with storage, at least one group link and the property in the list. A listed
// property with no linked group is not state-driven.
bool CZkStateProperties::IsStateDriven(uint16_t propertyID) const
{
    const ZkStateStorage* storage = StateStorage();
    return storage != nullptr && storage->links != nullptr && HasStateProperty(propertyID);
}

// This is a linear walk of the owner's chain. It returns null when there is no storage or no link
// for the group.
CZkStateGroupLink* CZkStateProperties::FindLink(ZkUniqueID groupID) const
{
    const ZkStateStorage* storage = StateStorage();
    for (CZkStateGroupLink* link = storage != nullptr ? storage->links : nullptr; link != nullptr; link = link->nextInOwner)
    {
        if (link->groupID == groupID)
            return link;
    }
    return nullptr;
}

// The storage must already exist. Reserving first means the padding cannot fail halfway. Extra
// entries are cut from the end, and missing ones get the unused id, the default kind and no flags.
bool CZkStateProperties::ResizePropertyList(uint32_t count)
{
    ZK::ZkArray<ZkStateProperty>& list = StateStorage()->properties;
    if (list.Reserve(count) != ZK_Success)
        return false;
    while (list.Length() > count)
        list.Erase(list.Length() - 1);
    while (list.Length() < count)
        list.AddLast(ZkStateProperty{kStatePropertyUnusedID, kStatePropertyDefaultKind, 0});
    return true;
}

void CZkStateProperties::SetStateProperties(uint32_t count, const ZkStatePropertyInput* entries, bool apply)
{
    if (!EnsureStateStorage())
        return;
    // The notice is sent before the comparison, so it goes out even when the list turns out
    // unchanged.
    OnStateUseChanged();
    ZK::ZkArray<ZkStateProperty>& list = StateStorage()->properties;
    // Unchanged means the same length and the same id and kind at every index. Then nothing is
    // rebuilt or applied.
    bool same = list.Length() == count;
    for (uint32_t index = 0; same && index < count; ++index)
        same = list[index].propertyID == entries[index].propertyID &&
               list[index].kind == static_cast<uint8_t>(entries[index].kind);
    if (same)
        return;
    // The list is emptied and rebuilt. If the resize fails, the list is not filled and no states
    // are applied.
    list.Term();
    if (!ResizePropertyList(count))
        return;
    for (uint32_t index = 0; index < count; ++index)
    {
        list[index].propertyID = entries[index].propertyID;
        list[index].kind = static_cast<uint8_t>(entries[index].kind);
        list[index].flags = entries[index].decibels != 0 ? kStatePropertyFlagDecibels : 0;
    }
    if (apply)
        ApplyCurrentStates();
}

CZkStateGroupLink* CZkStateProperties::AddStateGroup(ZkUniqueID groupID, bool apply)
{
    if (!EnsureStateStorage())
        return nullptr;
    // A group that is already linked returns its existing link, and nothing is applied.
    if (CZkStateGroupLink* existing = FindLink(groupID))
        return existing;
    auto* link = ZK::ZkNew<CZkStateGroupLink>(CZkStateGroupLink::kPool, this, groupID);
    if (link == nullptr)
        return nullptr;
    // A link the state manager refuses is deleted before it joins the owner's chain, so neither
    // chain points at it.
    if (ZkStateGroupChains::Join(groupID, link) != ZK_Success)
    {
        ZK::ZkDelete(CZkStateGroupLink::kPool, link);
        return nullptr;
    }
    ZkStateStorage* storage = StateStorage();
    // New links go to the head of the owner's chain and start from the group's current state.
    link->nextInOwner = storage->links;
    storage->links = link;
    link->currentState = ZkStateGroupChains::CurrentState(groupID);
    if (apply)
        ApplyCurrentStates();
    return link;
}

void CZkStateProperties::UnlinkAndDestroy(CZkStateGroupLink* link)
{
    ZkStateStorage* storage = StateStorage();
    // The walk goes through pointers to the next fields, so the head and inner links unlink alike.
    // A link that is not found is still taken off the group's chain and deleted.
    for (CZkStateGroupLink** at = &storage->links; *at != nullptr; at = &(*at)->nextInOwner)
    {
        if (*at == link)
        {
            *at = link->nextInOwner;
            break;
        }
    }
    ZkStateGroupChains::Leave(link->groupID, link);
    // The destructor releases the states one by one, removes the transitions and frees the tables.
    ZK::ZkDelete(CZkStateGroupLink::kPool, link);
}

void CZkStateProperties::RemoveStateGroup(ZkUniqueID groupID, bool apply)
{
    CZkStateGroupLink* link = FindLink(groupID);
    if (link == nullptr)
        return;
    UnlinkAndDestroy(link);
    if (apply)
        ApplyCurrentStates();
}

void CZkStateProperties::RemoveAllStateGroups(bool apply)
{
    ZkStateStorage* storage = StateStorage();
    if (storage == nullptr)
        return;
    // Each pass unlinks the current head, so the loop ends when the chain is empty.
    while (storage->links != nullptr)
        UnlinkAndDestroy(storage->links);
    if (apply)
        ApplyCurrentStates();
}

// Makes the owner's links match the records by adding, resyncing or removing groups and states,
// then applies the states once at the end if anything changed. It returns insufficient memory
// early when storage or a new link cannot be made. A failed AddState only sets the result.
ZKRESULT CZkStateProperties::SetStateGroups(uint32_t count, const ZkStateGroupInput* groups, const ZkStateInput* states)
{
    if (!EnsureStateStorage())
        return ZK_InsufficientMemory;
    ZKRESULT result = ZK_Success;
    bool changed = false;
    // The states form one flat array in which each group's states follow the previous group's.
    // Counts of 2 and 3 read entries 0-1, then 2-4.
    const ZkStateInput* groupStates = states;
    for (uint32_t group = 0; group < count; ++group)
    {
        const ZkStateGroupInput& record = groups[group];
        CZkStateGroupLink* link = FindLink(record.groupID);
        if (link != nullptr)
        {
            // A changed sync type alone counts as a change.
            changed = changed || link->syncType != record.syncType;
        }
        else
        {
            // A new link applies the current states at once, before its states are added.
            link = AddStateGroup(record.groupID, true);
            if (link == nullptr)
                return ZK_InsufficientMemory;
            changed = true;
        }
        link->syncType = record.syncType;
        for (uint32_t index = 0; index < record.stateCount; ++index)
        {
            const ZkStateInput& state = groupStates[index];
            const CZkState* held = link->FindState(state.stateID);
            // A state id already held by the same object is skipped. Anything else is added
            // without applying. A failure does not stop the loop, and the last failure becomes the
            // result.
            if (held != nullptr && held->ID() == state.stateObjectID)
                continue;
            const ZKRESULT added = link->AddState(state.stateObjectID, state.stateID, false);
            if (added != ZK_Success)
                result = added;
            changed = true;
        }
        // States the record no longer names leave the link.
        for (uint32_t index = link->States().Length(); index-- > 0;)
        {
            // The entry is copied before a possible removal. The walk runs backwards, so a removal
            // shifts no entry still to visit. Matching uses the state object id.
            const CZkStateGroupLink::StateEntry held = link->States()[index];
            bool named = false;
            for (uint32_t at = 0; at < record.stateCount && !named; ++at)
                named = groupStates[at].stateObjectID == held.state->ID();
            if (!named)
            {
                link->RemoveStateAt(index);
                changed = true;
            }
        }
        groupStates += record.stateCount;
    }
    // Groups the records no longer name leave the owner.
    for (CZkStateGroupLink* link = StateStorage()->links; link != nullptr;)
    {
        // next is read before RemoveStateGroup may free the link.
        CZkStateGroupLink* next = link->nextInOwner;
        bool named = false;
        for (uint32_t group = 0; group < count && !named; ++group)
            named = groups[group].groupID == link->groupID;
        if (!named)
        {
            RemoveStateGroup(link->groupID, false);
            changed = true;
        }
        link = next;
    }
    if (changed)
        ApplyCurrentStates();
    return result;
}

// For each link, the state object of its current state drives the values. A link without one loses
// its running transitions but keeps its values.
void CZkStateProperties::ApplyCurrentStates()
{
    ZkStateStorage* storage = StateStorage();
    for (CZkStateGroupLink* link = storage != nullptr ? storage->links : nullptr; link != nullptr; link = link->nextInOwner)
    {
        const CZkState* state = link->FindState(link->currentState);
        if (state == nullptr)
        {
            link->RemoveTransitions();
            continue;
        }
        const CZkState::Bundle& bundle = state->Values();
        for (uint32_t index = 0; index < bundle.Length(); ++index)
        {
            const uint16_t propertyID = bundle.IdAt(index);
            const float target = bundle.EntryAt(index);
            // A value with a running transition has that transition retargeted, linear and
            // absolute, with time 0. Otherwise the value jumps to the target. A property seen for
            // the first time is appended with no transition. Properties missing from the state
            // keep their values.
            if (CZkStateGroupLink::Value* entry = link->Values().Find(propertyID))
            {
                if (entry->transition != nullptr && g_pTransitionMgr != nullptr)
                    g_pTransitionMgr->ChangeParameter(entry->transition, propertyID, target, 0,
                                                      ZkCurveInterpolation_Linear, ZkValueMeaning_Absolute);
                else
                    entry->value = target;
            }
            else
            {
                link->Values().Append(propertyID, CZkStateGroupLink::Value{target, nullptr});
            }
        }
    }
    OnStatesApplied();
}

void CZkStateProperties::ClearTransitions()
{
    ZkStateStorage* storage = StateStorage();
    for (CZkStateGroupLink* link = storage != nullptr ? storage->links : nullptr; link != nullptr; link = link->nextInOwner)
        link->RemoveTransitions();
}

void CZkStateProperties::PauseTransitions(bool pause)
{
    ZkStateStorage* storage = StateStorage();
    for (CZkStateGroupLink* link = storage != nullptr ? storage->links : nullptr; link != nullptr; link = link->nextInOwner)
        link->PauseTransitions(pause);
}

void CZkStateProperties::CollectSyncType(ZkUniqueID groupID, ZK::ZkArray<uint32_t>& syncTypes) const
{
    const CZkStateGroupLink* link = FindLink(groupID);
    if (link == nullptr)
        return;
    // Sync type 0 clears what was collected and leaves a single 0. Other types are added once
    // each, because Find returns the length when a type is absent. For example, {3} plus 5 gives
    // {3, 5}, and a later 0 gives {0}.
    if (link->syncType == 0)
    {
        syncTypes.RemoveAll();
        syncTypes.AddLast(0);
        return;
    }
    if (syncTypes.Find(link->syncType) == syncTypes.Length())
        syncTypes.AddLast(link->syncType);
}

void CZkStateProperties::SetStateEnabled(bool enabled)
{
    m_stateUse = enabled ? 1 : 0;
    OnStateUseChanged();
}
} // namespace ZK::SoundEngine
