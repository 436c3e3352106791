// CZkModulatorMgr: life cycle, value queries, the target table and the start of instances.
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/ZkScopedValues.h"
#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

#include <cstring>

namespace ZK::SoundEngine
{
// Keeps the table that maps a target address to the modulators driving it, filled and emptied by
// game-parameter subscriptions, and starts instances when a play walks its targets' entries. Each
// lookup of a modulator id goes through ModulatorRef, which holds an object-index reference only
// for the call. ProcessEntry recurses into the entries keyed on a modulator itself, so modulators
// that drive other modulators start with the same trigger, to a bounded depth. Init must come
// before AppendInstance; Term empties the table before tearing down the instance engine.
CZkModulatorMgr* g_pModulatorMgr = nullptr;

namespace
{
// The loaded modulator of the id with a reference for the call (released by the holder).
struct ModulatorRef
{
    // Null when the object index does not exist yet or has no modulator under the id; the
    // destructor then has nothing to release.
    explicit ModulatorRef(ZkUniqueID id)
        : modulator(g_pObjectIndex != nullptr ? static_cast<CZkModulator*>(
                                                    g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Modulators, id))
                                              : nullptr)
    {
    }
    ~ModulatorRef()
    {
        if (modulator != nullptr)
            modulator->Release();
    }
    // Copying is deleted so the single reference is released exactly once.
    ModulatorRef(const ModulatorRef&) = delete;
    ModulatorRef& operator=(const ModulatorRef&) = delete;
    CZkModulator* modulator;
};

bool IsVoiceLinkedBit(uint32_t bit)
{
    return bit == CZkModulatorMgr::kLinkedBits[0] || bit == CZkModulatorMgr::kLinkedBits[1];
}
} // namespace

ZKRESULT CZkModulatorMgr::Init()
{
    // A second Init keeps the existing engine and its instances.
    if (m_engine != nullptr)
        return ZK_Success;
    void* memory = ZK::MemoryMgr::Malloc(kEnginePool, sizeof(Engine));
    if (memory == nullptr)
        return ZK_InsufficientMemory;
    // Zeroed so the instance list and all three batch lists start with zero counts and null ends.
    std::memset(memory, 0, sizeof(Engine));
    m_engine = static_cast<Engine*>(memory);
    m_lastStepResult = ZK_Success;
    return ZK_Success;
}

void CZkModulatorMgr::Term()
{
    // Each bucket is drained from its head, because FreeTarget deletes the entry whose pNextItem a
    // forward walk would still need.
    for (uint32_t bucket = 0; bucket < m_targets.BucketCount(); ++bucket)
    {
        while (ZkModulatorTargetEntry* entry = m_targets.Bucket(bucket))
        {
            m_targets.Unlink(entry);
            FreeTarget(entry);
        }
    }
    m_targets.Term();
    TermInstances();
}

bool CZkModulatorMgr::GetValue(ZkUniqueID modulatorID, const ZkRTPCKey& key, float& value) const
{
    const ModulatorRef found(modulatorID);
    return found.modulator != nullptr && found.modulator->GetValue(key, value);
}

bool CZkModulatorMgr::IsModulator(ZkUniqueID modulatorID) const
{
    const ModulatorRef found(modulatorID);
    return found.modulator != nullptr && found.modulator->IsLinkable();
}

// --- Targets ---

ZkModulatorTargetEntry* CZkModulatorMgr::FindTarget(const void* target) const
{
    const uint32_t key = ZkModulatorTargetEntry::KeyOf(target);
    // Guards the modulo below against a table with no buckets.
    if (m_targets.BucketCount() == 0)
        return nullptr;
    for (ZkModulatorTargetEntry* entry = m_targets.Bucket(key % m_targets.BucketCount()); entry != nullptr;
         entry = entry->pNextItem)
    {
        if (entry->target == target)
            return entry;
    }
    return nullptr;
}

const ZkModulatorTargetEntry* CZkModulatorMgr::FindEntry(const void* target) const { return FindTarget(target); }

ZkModulatorTargetEntry* CZkModulatorMgr::FindOrCreateTarget(const void* target)
{
    if (ZkModulatorTargetEntry* entry = FindTarget(target))
        return entry;
    auto* entry = ZK::ZkNew<ZkModulatorTargetEntry>(kEnginePool);
    if (entry == nullptr)
        return nullptr;
    entry->target = target;
    entry->key = ZkModulatorTargetEntry::KeyOf(target);
    // The entry holds no modulator yet, so on failure it is deleted directly with nothing to
    // release.
    if (m_targets.Insert(entry) != ZK_Success)
    {
        ZK::ZkDelete(kEnginePool, entry);
        return nullptr;
    }
    return entry;
}

void CZkModulatorMgr::FreeTarget(ZkModulatorTargetEntry* entry)
{
    for (CZkModulator* modulator : entry->modulators)
        modulator->Release();
    ZK::ZkDelete(kEnginePool, entry);
}

ZKRESULT CZkModulatorMgr::AddSubscription(ZkUniqueID modulatorID, ZkRTPCSubscription* subscription)
{
    const ModulatorRef found(modulatorID);
    if (found.modulator == nullptr || subscription == nullptr)
        return ZK_Fail;
    ZkModulatorTargetEntry* entry = FindOrCreateTarget(subscription->target);
    if (entry == nullptr)
        return ZK_Fail;
    // Find returns Length when absent, so a modulator enters a target's entry once however many of
    // that target's subscriptions name it, and the entry takes its reference only then.
    if (entry->modulators.Find(found.modulator) == entry->modulators.Length())
    {
        if (entry->modulators.AddLast(found.modulator) == nullptr)
        {
            // An entry left without modulators is removed, so no empty entry stays in the table.
            if (entry->modulators.IsEmpty())
            {
                m_targets.Unlink(entry);
                FreeTarget(entry);
            }
            return ZK_Fail;
        }
        found.modulator->AddRef();
    }
    // Reached also when the modulator was already in the entry: the subscription is added to the
    // modulator either way and that result is returned.
    return found.modulator->AddSubscriber(subscription);
}

ZKRESULT CZkModulatorMgr::RemoveSubscription(ZkRTPCSubscription* subscription, ZkUniqueID modulatorID)
{
    ZkModulatorTargetEntry* entry = subscription != nullptr ? FindTarget(subscription->target) : nullptr;
    if (entry == nullptr)
        return ZK_Success;
    // Walks backward so Erase at the index does not shift modulators still to be visited.
    for (uint32_t index = entry->modulators.Length(); index-- > 0;)
    {
        CZkModulator* modulator = entry->modulators[index];
        // Skips modulators other than the one asked for, and any the subscription still names, so
        // it stays subscribed to those.
        if ((modulatorID != 0 && modulator->ID() != modulatorID) || subscription->NamesParam(modulator->ID()))
            continue;
        modulator->RemoveSubscriber(subscription);
        // The entry keeps the modulator and its reference while another subscriber of the same
        // target remains; e.g. two subscriptions of one target on the modulator keep it after
        // either one leaves.
        bool targetStillUses = false;
        for (const ZkRTPCSubscription* other : modulator->Subscribers())
            targetStillUses = targetStillUses || other->target == subscription->target;
        if (targetStillUses)
            continue;
        entry->modulators.Erase(index);
        modulator->Release();
    }
    if (entry->modulators.IsEmpty())
    {
        m_targets.Unlink(entry);
        FreeTarget(entry);
    }
    return ZK_Success;
}

void CZkModulatorMgr::AppendEntryForKey(const ZkModulatorTargetKey& key, ZkModulatorKeyList& list) const
{
    // Targets without an entry add nothing, so a play's list holds only targets that have
    // modulators.
    if (ZkModulatorTargetEntry* entry = FindTarget(key.target))
        list.AddLast(ZkModulatorKeyItem{key, entry});
}

bool CZkModulatorMgr::GetLinkEntry(const void* target, uint32_t bit, ZkUniqueID modulatorID,
                                   ZkModulatorLinkEntry& entry) const
{
    // Refuses bits other than 0 and 7, ids that are not linking modulators, and calls before the
    // game-parameter manager exists.
    if (g_pRTPCMgr == nullptr || !IsVoiceLinkedBit(bit) || !IsModulator(modulatorID))
        return false;
    ZkRTPCSubscription* subscription = g_pRTPCMgr->FindSubscription(target, bit);
    // Effect subscriptions are never linked; PushValues notifies them on these bits as usual.
    if (subscription == nullptr || subscription->kind == ZkRTPCSubscriberKind_Effect)
        return false;
    bool matched = false;
    // Each qualifying curve overwrites entry, so the last one with a linear range wins; curves
    // without a linear range are skipped and, if none qualifies, entry is left untouched.
    for (const ZkRTPCCurveRef& curve : subscription->curves)
    {
        float scale = 0.0f;
        float offset = 0.0f;
        if (curve.paramID != modulatorID || !curve.curve.GetLinearRange(scale, offset))
            continue;
        // Stored as offset, scale and bit, the line Product applies as value * scale + offset.
        entry = ZkModulatorLinkEntry{offset, scale, static_cast<uint8_t>(bit)};
        matched = true;
    }
    return matched;
}

// --- Starting instances ---

ZKRESULT CZkModulatorMgr::ProcessEntry(const ZkModulatorTargetEntry& entry, const ZkModulatorTargetKey& key,
                                       const ZkModulatorTrigger& trigger, ZkModulatorLinksHandle* links,
                                       CZkHierarchyNode* drivingNode, uint32_t depth)
{
    ZKRESULT result = ZK_Success;
    // The entry may lose modulators while they attach (a scope refused): walk by index, each
    // modulator held for its turn.
    for (uint32_t index = 0; index < entry.modulators.Length(); ++index)
    {
        CZkModulator* modulator = entry.modulators[index];
        modulator->AddRef();
        // A failed attach marks the result but the remaining modulators are still attached.
        if (modulator->Attach(key, trigger, *this, links) != ZK_Success)
            result = ZK_Fail;
        // The modulators that drive this one's own parameters start with the same trigger; their
        // results do not count.
        const ZkModulatorTargetEntry* driving = FindTarget(modulator);
        // With the limit 8 the recursion stops at depth 7, so a chain spans at most 8 levels and a
        // cycle such as A drives B drives A ends there.
        if (driving != nullptr && depth + 1 < kMaxDriveDepth)
        {
            // The key now targets the modulator itself, with drivingNode as its node, while
            // keeping the original key's minimum scope.
            const ZkModulatorTargetKey drivingKey{modulator, drivingNode, ZkRTPCSubscriberKind_Modulator,
                                                  key.minimumScope};
            ProcessEntry(*driving, drivingKey, trigger, links, drivingNode, depth + 1);
        }
        modulator->Release();
    }
    return result;
}

ZKRESULT CZkModulatorMgr::ProcessForKey(const ZkModulatorTargetKey& key, const ZkModulatorTrigger& trigger,
                                        ZkModulatorLinksHandle* links)
{
    const ZkModulatorTargetEntry* entry = FindTarget(key.target);
    // No driving node here, so modulators reached through recursion start with a null node; the
    // key-list path passes each item's node instance.
    return entry != nullptr ? ProcessEntry(*entry, key, trigger, links, nullptr, 0) : ZK_Success;
}

ZKRESULT CZkModulatorMgr::ProcessForKeyList(const ZkModulatorKeyList& list, const ZkModulatorTrigger& trigger,
                                            ZkModulatorLinksHandle* links)
{
    ZKRESULT result = ZK_Success;
    for (const ZkModulatorKeyItem& item : list)
    {
        // One failing item does not stop the rest; the result only reports that some attach
        // failed.
        if (ProcessEntry(*item.entry, item.key, trigger, links, item.key.nodeInstance, 0) != ZK_Success)
            result = ZK_Fail;
    }
    return result;
}

bool CZkModulatorMgr::AppendInstance(CZkModulatorInstance* instance)
{
    if (m_engine == nullptr)
        return false;
    InstanceList& list = m_engine->instances;
    // The list's reference, released by PurgeFinished or TermInstances.
    instance->AddRef();
    // Cleared so the new tail ends the list walk.
    instance->next = nullptr;
    if (list.tail != nullptr)
        list.tail->next = instance;
    else
        list.head = instance;
    list.tail = instance;
    ++list.count;
    return true;
}

void ZkScopedValues::StopModulator(ZkUniqueID modulatorID, const ZkRTPCKey& key)
{
    // Does nothing before the manager exists, and the result of StopForKey is dropped.
    if (g_pModulatorMgr != nullptr)
        g_pModulatorMgr->StopForKey(modulatorID, key);
}

ZKRESULT CZkModulatorMgr::StopForKey(ZkUniqueID modulatorID, const ZkRTPCKey& key)
{
    const ModulatorRef found(modulatorID);
    if (found.modulator == nullptr)
        return ZK_Fail;
    // Returning true removes each matching instance from the modulator's tree after it is marked
    // stopped and loses the tree's reference; the instance list still holds its own reference.
    found.modulator->Instances().VisitMatchingWithRemoval(key, [](CZkModulatorInstance* instance) {
        instance->MarkStopped();
        instance->Release();
        return true;
    });
    return ZK_Success;
}
} // namespace ZK::SoundEngine
