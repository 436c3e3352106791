// CZkBus: ducking. A bus's duck entries name target buses; while the bus plays, each target keeps
// a duck record of this bus that moves to the entry's volume, and back to 0 when the bus goes
// quiet (after the recovery time, when the bus has one). A target's duck per property is the sum
// of its records, floored at its maximum duck volume.
#include "ZkAudiolib/Common/Hierarchy/CZkBus.h"

#include "ZkAudiolib/Common/Hierarchy/ZkQueuedActions.h"

namespace ZK::SoundEngine
{
namespace
{
constexpr uint8_t kVolumeProperty = 0;
constexpr uint8_t kBusVolumeProperty = 5;
constexpr uint32_t kNoList = 2;

// Maps a property to its list in m_duckRecords: property 0 to list 0, property 5 to list 1, and
// any other to kNoList.
uint32_t ListOf(uint8_t property)
{
    return property == kVolumeProperty ? 0 : (property == kBusVolumeProperty ? 1 : kNoList);
}

// The loaded bus of the id with a reference, or null.
CZkBus* FindTargetBus(ZkUniqueID busID)
{
    if (g_pObjectIndex == nullptr)
        return nullptr;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(busID, true));
    auto* bus = dynamic_cast<CZkBus*>(node);
    // A node that is not a bus has its reference dropped here, so any bus returned must be
    // released by the caller.
    if (bus == nullptr && node != nullptr)
        node->Release();
    return bus;
}
} // namespace

ZKRESULT CZkBus::AddDuckEntry(const ZkDuckEntry& entry)
{
    // An entry for any other property is neither stored nor marked on its target.
    if (ListOf(entry.property) == kNoList)
        return ZK_Success; // a property that has no duck list: the entry does nothing
    ZkDuckEntry* present = m_ducks.First();
    // Entries are kept one per target bus. A later entry for the same target overwrites the first
    // in place and keeps its list link, even when its property differs.
    while (present != nullptr && present->targetBusID != entry.targetBusID)
        present = present->next;
    if (present != nullptr)
    {
        ZkDuckEntry* next = present->next;
        *present = entry;
        present->next = next;
    }
    else if (m_ducks.Append(entry) == nullptr)
    {
        return ZK_Fail;
    }
    // A target that is not loaded is not an error. A loaded target gets the property's parameter
    // bit in its duck targets.
    CZkBus* target = FindTargetBus(entry.targetBusID);
    if (target == nullptr)
        return ZK_Success;
    const ZKRESULT marked = target->m_duckTargets.AddParamBit(PropertyParameter(entry.property));
    target->Release();
    return marked;
}

ZkDuckRecord* CZkBus::FindDuckRecord(ZkUniqueID duckingBusID, uint8_t property) const
{
    const uint32_t list = ListOf(property);
    if (list == kNoList)
        return nullptr;
    for (ZkDuckRecord* record = m_duckRecords[list].First(); record != nullptr; record = record->next)
    {
        if (record->duckingBusID == duckingBusID)
            return record;
    }
    return nullptr;
}

// Records live in the target's lists, keyed by the ducking bus's id. Null comes back for a
// property without a list or for a failed append.
ZkDuckRecord* CZkBus::FindOrAddDuckRecord(ZkUniqueID duckingBusID, uint8_t property)
{
    if (ZkDuckRecord* present = FindDuckRecord(duckingBusID, property))
        return present;
    const uint32_t list = ListOf(property);
    return list == kNoList ? nullptr : m_duckRecords[list].Append(ZkDuckRecord(this, duckingBusID, property));
}

float CZkBus::DuckValue(uint8_t property) const
{
    const uint32_t list = ListOf(property);
    if (list == kNoList)
        return 0.0f;
    float sum = 0.0f;
    for (const ZkDuckRecord* record = m_duckRecords[list].First(); record != nullptr; record = record->next)
        sum += record->value;
    // With records of -6 and -8, the sum -14 is below a maximum of -12, so -12 is returned: the
    // maximum floors the sum.
    return sum > m_maxDuckVolume ? sum : m_maxDuckVolume;
}

void CZkBus::OnDuckValueChanged(uint8_t property, float before, float after)
{
    m_duckTargets.BroadcastParamValue(PropertyParameter(property), after, after - before);
}

void CZkBus::SetDuckState(ZkDuckState state)
{
    // Only the state bits are replaced, and the other bus flags are kept.
    m_busFlags = static_cast<uint8_t>((m_busFlags & ~kFlagDuckStateMask) | state);
}

void CZkBus::ApplyDucks(DuckMove move)
{
    for (const ZkDuckEntry* entry = m_ducks.First(); entry != nullptr; entry = entry->next)
    {
        CZkBus* target = FindTargetBus(entry->targetBusID);
        if (target == nullptr)
            continue;
        ZkDuckRecord* record = target->FindOrAddDuckRecord(ID(), entry->property);
        // The parameter bit is added again on each move before the record moves. Start reaches the
        // entry's volume over fadeOutMs, Release goes back to 0 over fadeInMs, and Hold keeps the
        // current value.
        if (record != nullptr && target->m_duckTargets.AddParamBit(PropertyParameter(entry->property)) == ZK_Success)
        {
            switch (move)
            {
            case DuckMove::Start: record->MoveTo(entry->volume, entry->fadeOutMs, entry->curve, false); break;
            case DuckMove::Release: record->MoveTo(0.0f, entry->fadeInMs, entry->curve, true); break;
            case DuckMove::Hold: record->Hold(); break;
            }
        }
        target->Release();
    }
}

ZKRESULT CZkBus::PlayCountUp(ZkPlayCount& play)
{
    const int32_t before = PlayCount();
    const ZKRESULT result = CZkHierarchyNode::PlayCountUp(play);
    // Ducks start only on the first play: going from 0 to 1 starts them, going from 1 to 2 does
    // not.
    if (before <= 0 && PlayCount() == 1)
    {
        SetDuckState(ZkDuckState_Ducking);
        ApplyDucks(DuckMove::Start);
    }
    return result;
}

void CZkBus::PlayCountDown(CZkGameObject* object, bool toBus)
{
    const int32_t before = PlayCount();
    CZkHierarchyNode::PlayCountDown(object, toBus);
    // Only the step from one play to none ends the ducks.
    if (before != 1 || PlayCount() > 0)
        return;
    // The bus went quiet: its ducks end now, or after the recovery time.
    ZkDuckState state = ZkDuckState_Idle;
    // Recovery needs a nonzero recovery time, at least one entry and a queued action. If queuing
    // fails, the ducks release at once instead of holding.
    if (m_recoveryFrames != 0 && m_ducks.First() != nullptr &&
        ZkQueuedActions::QueueDuckRecovery(ID(), m_recoveryFrames) == ZK_Success)
        state = ZkDuckState_Recovering;
    SetDuckState(state);
    ApplyDucks(state == ZkDuckState_Idle ? DuckMove::Release : DuckMove::Hold);
}

void CZkBus::EndDuckRecovery()
{
    // A bus that plays again during recovery is back in the ducking state, so a late recovery end
    // is ignored.
    if (DuckState() != ZkDuckState_Recovering)
        return;
    SetDuckState(ZkDuckState_Idle);
    ApplyDucks(DuckMove::Release);
}

void CZkBus::StopDucking()
{
    for (const ZkDuckEntry* entry = m_ducks.First(); entry != nullptr; entry = entry->next)
    {
        CZkBus* target = FindTargetBus(entry->targetBusID);
        if (target == nullptr)
            continue;
        if (ZkDuckRecord* record = target->FindDuckRecord(ID(), entry->property))
        {
            // Leaving the transition first lets the record drop to 0 with time 0. No record is
            // created for a target that has none.
            record->LeaveTransition();
            record->MoveTo(0.0f, 0, entry->curve, true);
        }
        target->Release();
    }
    SetDuckState(ZkDuckState_Idle);
}

void CZkBus::FreeDuckRecords()
{
    for (ZK::ZkPooledList<ZkDuckRecord>& list : m_duckRecords)
    {
        // Each record leaves its transition before the list's storage is released.
        for (ZkDuckRecord* record = list.First(); record != nullptr; record = record->next)
            record->LeaveTransition();
        list.Term();
    }
}
} // namespace ZK::SoundEngine
