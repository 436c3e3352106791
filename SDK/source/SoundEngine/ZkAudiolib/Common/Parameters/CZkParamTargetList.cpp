/*
 * Keeps a node's keyed targets, sorted by key, together with the parameter bits the node drives,
 * all in a record that is created on first need and freed once it has neither bits nor targets.
 * SubscribeRTPC, AddParamBit and RemoveParamBit change the used bits at the game-parameter
 * manager. When the set of bits changes, they refresh every registered target through the registry
 * and then recompute the common mask. Targets are inserted by binary search in OrderTuple order.
 * SetTarget switches the manager's subscriptions on with the first target and off when the last
 * one leaves. A change goes either to every target for the global key or to the run of targets
 * that share the key's leading parts.
 */
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Parameters/CZkKeyedParamTarget.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetRegistry.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"

#include <tuple>

namespace ZK::SoundEngine
{
namespace
{
constexpr ZkMemoryId kRecordPool = ZkMemID_BankObjects;

auto OrderTuple(const ZkRTPCKey& key)
{
    // The tuple compares element by element with the game object's address first, so all targets
    // of one game object sit next to each other, and the instance pointer is compared last.
    return std::make_tuple(reinterpret_cast<uintptr_t>(key.gameObject), key.playingID, key.midiTargetID,
                           static_cast<uint32_t>((key.midiChannel + 1u) & 31u),
                           static_cast<uint32_t>((key.midiNote + 1u) & 255u), reinterpret_cast<uintptr_t>(key.instance));
}

// Bits of 64 and above are reported as absent instead of being shifted past the word width.
bool HasBit(uint64_t mask, uint32_t bit) { return bit < 64 && (mask >> bit & 1u) != 0; }

// The parts of key before its first wildcard, the rest wildcards: the targets the key concerns all
// lie in the one run of the list's order whose keys share these parts.
ZkRTPCKey LeadingParts(const ZkRTPCKey& key)
{
    ZkRTPCKey leading = key;
    bool wildcardMet = false;
    // With a key that names the game object and playing id but leaves the MIDI target as a
    // wildcard, the MIDI target and every later part are cleared, even if the channel is named.
    for (uint32_t level = ZkRTPCKeyLevel_GameObject; level <= ZkRTPCKeyLevel_Instance; ++level)
    {
        wildcardMet = wildcardMet || !key.HasPart(level);
        if (wildcardMet)
            leading.ClearPart(level);
    }
    return leading;
}
} // namespace

bool CZkParamTargetList::KeyBefore(const ZkRTPCKey& a, const ZkRTPCKey& b) { return OrderTuple(a) < OrderTuple(b); }

CZkParamTargetList::~CZkParamTargetList()
{
    if (m_record == nullptr)
        return;
    // Each used bit is unsubscribed at the manager if one still exists, and is cleared from the
    // record as it goes.
    for (uint32_t bit = 0; bit < 64; ++bit)
    {
        if (HasBit(m_record->usedBits, bit))
        {
            if (g_pRTPCMgr != nullptr)
                g_pRTPCMgr->UnsubscribeRTPC(this, bit);
            m_record->usedBits &= ~(1ull << bit);
        }
    }
    ZK::ZkDelete(kRecordPool, m_record);
    m_record = nullptr;
}

bool CZkParamTargetList::EnsureRecord()
{
    // Returns false only when the pool allocation fails.
    if (m_record == nullptr)
        m_record = ZK::ZkNew<ZkParamTargetSet>(kRecordPool);
    return m_record != nullptr;
}

void CZkParamTargetList::FreeRecordIfUnused()
{
    if (m_record != nullptr && m_record->usedBits == 0 && m_record->targets.IsEmpty())
    {
        ZK::ZkDelete(kRecordPool, m_record);
        m_record = nullptr;
    }
}

void CZkParamTargetList::RecomputeCommonMask()
{
    // An empty list gives all ones. Masks 0b0110 and 0b0011 give 0b0010, so bit 1 is delivered to
    // every target without testing each mask.
    uint64_t common = ~0ull;
    for (const ZkMaskedTarget& entry : m_record->targets)
        common &= entry.mask;
    m_record->commonMask = common;
}

ZKRESULT CZkParamTargetList::SubscribeRTPC(ZkUniqueID paramID, uint32_t paramType, uint32_t combineMode, uint32_t bit,
                                           uint32_t curveID, uint32_t scaling, const ZkCurvePoint* points,
                                           uint32_t pointCount)
{
    // The record is made before the manager call; if the call fails, it is freed again, as long as
    // nothing else uses it.
    if (bit >= 64 || g_pRTPCMgr == nullptr || !EnsureRecord())
        return ZK_Fail;
    const ZKRESULT result =
        g_pRTPCMgr->SubscribeRTPC(this, paramID, paramType, combineMode, bit, curveID, scaling, points, pointCount,
                                  ZkRTPCKey::Global(), ZkRTPCSubscriberKind_TargetList, !m_record->targets.IsEmpty());
    if (result == ZK_Success)
    {
        // Only a bit that is new triggers the refresh, so subscribing another curve to a bit
        // already used leaves the targets alone.
        if (!HasBit(m_record->usedBits, bit))
        {
            m_record->usedBits |= 1ull << bit;
            CZkParamTargetRegistry::Instance().RefreshAll();
            RecomputeCommonMask();
        }
        // Nothing in this file clears the modulator flag once it is set.
        if (paramType == kRTPCParamTypeModulator)
            m_record->modulatorFlag = 1;
    }
    else
    {
        FreeRecordIfUnused();
    }
    return result;
}

ZKRESULT CZkParamTargetList::AddParamBit(uint32_t bit)
{
    if (bit >= 64 || !EnsureRecord())
        return ZK_Fail;
    // A bit already present succeeds without a refresh.
    if (HasBit(m_record->usedBits, bit))
        return ZK_Success;
    m_record->usedBits |= 1ull << bit;
    CZkParamTargetRegistry::Instance().RefreshAll();
    RecomputeCommonMask();
    return ZK_Success;
}

void CZkParamTargetList::RemoveParamBit(uint32_t bit, uint32_t curveID)
{
    if (m_record == nullptr || bit >= 64)
        return;
    bool stillSubscribed = false;
    // The manager reports whether another curve still drives the bit; if one does, the bit stays
    // used.
    if (g_pRTPCMgr != nullptr)
        g_pRTPCMgr->UnsubscribeRTPCCurve(this, bit, curveID, stillSubscribed);
    if (stillSubscribed)
        return;
    m_record->usedBits &= ~(1ull << bit);
    // A record left with no bits and no targets is freed, and the refresh is skipped.
    if (m_record->usedBits == 0 && m_record->targets.IsEmpty())
    {
        FreeRecordIfUnused();
        return;
    }
    CZkParamTargetRegistry::Instance().RefreshAll();
    RecomputeCommonMask();
}

void CZkParamTargetList::Deliver(const ZkMaskedTarget& entry, uint32_t bit, float value, float delta) const
{
    entry.target->SetParamValue(m_ownerID, bit, value, delta);
}

void CZkParamTargetList::SetParamValue(uint32_t bit, const ZkRTPCKey& key, float value, float delta,
                                       const CZkRTPCOverrideFilter* filter)
{
    // No record means there are no targets to reach.
    if (m_record == nullptr)
        return;
    if (!key.IsGlobal())
    {
        if (filter != nullptr)
            SetParamValueForKeyFiltered(bit, key, value, delta, *filter);
        else
            SetParamValueForKey(bit, key, value, delta);
        return;
    }
    // The common mask is tested once for the whole pass.
    const bool everyTarget = HasBit(m_record->commonMask, bit);
    // m_record is checked again on each pass, and each entry is copied, because delivery runs
    // target code that may change this list or free the record.
    for (uint32_t index = 0; m_record != nullptr && index < m_record->targets.Length(); ++index)
    {
        const ZkMaskedTarget entry = m_record->targets[index];
        if ((everyTarget || HasBit(entry.mask, bit)) && (filter == nullptr || !filter->IsOverridden(entry.target->Key())))
            Deliver(entry, bit, value, delta);
    }
}

void CZkParamTargetList::SetParamValueForKey(uint32_t bit, const ZkRTPCKey& key, float value, float delta)
{
    DeliverForKey(bit, key, value, delta, nullptr);
}

void CZkParamTargetList::SetParamValueForKeyFiltered(uint32_t bit, const ZkRTPCKey& key, float value, float delta,
                                                     const CZkRTPCOverrideFilter& filter)
{
    DeliverForKey(bit, key, value, delta, &filter);
}

void CZkParamTargetList::DeliverForKey(uint32_t bit, const ZkRTPCKey& key, float value, float delta,
                                       const CZkRTPCOverrideFilter* filter)
{
    if (m_record == nullptr)
        return;
    const bool everyTarget = HasBit(m_record->commonMask, bit);
    // For a key naming game object A with a wildcard playing id, the run is every target of A.
    // Each target in it is tested against the full key, so only, for example, those on the named
    // MIDI channel get the change.
    const ZkRTPCKey run = LeadingParts(key);
    for (uint32_t index = FindTarget(run); m_record != nullptr && index < m_record->targets.Length(); ++index)
    {
        const ZkMaskedTarget entry = m_record->targets[index];
        const ZkRTPCKey& targetKey = entry.target->Key();
        // The first target outside the run ends the walk.
        if (!run.Matches(targetKey))
            break;
        if (key.Matches(targetKey) && (everyTarget || HasBit(entry.mask, bit)) &&
            (filter == nullptr || !filter->IsOverridden(targetKey)))
            Deliver(entry, bit, value, delta);
    }
}

void CZkParamTargetList::BroadcastParamValue(uint32_t bit, float value, float delta)
{
    // Broadcast ignores keys and the common mask, and tests only each target's own mask.
    for (uint32_t index = 0; m_record != nullptr && index < m_record->targets.Length(); ++index)
    {
        const ZkMaskedTarget entry = m_record->targets[index];
        if (HasBit(entry.mask, bit))
            Deliver(entry, bit, value, delta);
    }
}

void CZkParamTargetList::ForwardNotification(uint8_t flag, uint32_t value)
{
    for (uint32_t index = 0; m_record != nullptr && index < m_record->targets.Length(); ++index)
        m_record->targets[index].target->OnNotification(flag, value);
}

void CZkParamTargetList::ForwardNotification64(uint8_t flag, uint64_t value)
{
    for (uint32_t index = 0; m_record != nullptr && index < m_record->targets.Length(); ++index)
        m_record->targets[index].target->OnNotification64(flag, value);
}

uint32_t CZkParamTargetList::FindTarget(const ZkRTPCKey& key) const
{
    if (m_record == nullptr)
        return 0;
    uint32_t low = 0;
    uint32_t high = m_record->targets.Length();
    while (low < high)
    {
        // This is a lower-bound search. For sorted keys a, b, b, c and a search for b, it returns
        // 1.
        const uint32_t middle = low + (high - low) / 2;
        if (KeyBefore(m_record->targets[middle].target->Key(), key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

ZKRESULT CZkParamTargetList::AddTarget(CZkKeyedParamTarget* target, uint64_t mask)
{
    if (target == nullptr || !EnsureRecord())
        return ZK_Fail;
    // Inserting at the lower bound places a new target before the targets whose keys are equal to
    // its own.
    if (m_record->targets.Insert(FindTarget(target->Key()), ZkMaskedTarget{mask, target}) == nullptr)
    {
        // If the insertion fails, a record created only for this call is freed again.
        FreeRecordIfUnused();
        return ZK_Fail;
    }
    RecomputeCommonMask();
    return ZK_Success;
}

uint32_t CZkParamTargetList::IndexOf(const CZkKeyedParamTarget* target) const
{
    const uint32_t count = TargetCount();
    if (target == nullptr)
        return count;
    // The scan starts at the first target with an equal key; if no entry holds this exact pointer,
    // it runs to the end and returns the count.
    for (uint32_t index = FindTarget(target->Key()); index < count; ++index)
    {
        if (m_record->targets[index].target == target)
            return index;
    }
    return count;
}

bool CZkParamTargetList::HasTarget(const CZkKeyedParamTarget* target) const { return IndexOf(target) < TargetCount(); }

bool CZkParamTargetList::RemoveTarget(CZkKeyedParamTarget* target)
{
    const uint32_t index = IndexOf(target);
    if (index >= TargetCount())
        return false;
    m_record->targets.Erase(index);
    RecomputeCommonMask();
    FreeRecordIfUnused();
    return true;
}

ZKRESULT CZkParamTargetList::SetTarget(CZkKeyedParamTarget* target, uint64_t mask)
{
    // The bits are read before removal, because RemoveTarget may free the record, and UsedBits
    // then returns 0.
    const uint64_t usedBits = UsedBits();
    if (mask == 0)
    {
        // Subscriptions are switched off only when this removal emptied the list.
        if (RemoveTarget(target) && TargetCount() == 0 && g_pRTPCMgr != nullptr)
            g_pRTPCMgr->DeactivateSubscriptions(this, usedBits);
        return ZK_Success;
    }
    const uint32_t index = IndexOf(target);
    if (index < TargetCount())
    {
        // A target already present keeps its position, since its key has not changed; only its
        // mask is replaced.
        m_record->targets[index].mask = mask;
        RecomputeCommonMask();
        return ZK_Success;
    }
    // Whether the list was empty is measured before the insertion.
    const bool first = TargetCount() == 0;
    const ZKRESULT result = AddTarget(target, mask);
    if (result == ZK_Success && first && g_pRTPCMgr != nullptr)
        g_pRTPCMgr->ActivateSubscriptions(this, usedBits);
    return result;
}
} // namespace ZK::SoundEngine
