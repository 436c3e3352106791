/*
 * Maps each node address to the chain of targets registered under it, held in a hash table that
 * fills on first use and is torn down when its last entry goes. Add finds or creates the node's
 * entry and pushes the target onto the front of its chain. Remove unlinks the target and frees the
 * entry once its chain is empty. UnregisterAll, RefreshAll and TargetCount walk these chains, and
 * Term frees every entry without touching the targets.
 */
#include "ZkAudiolib/Common/Parameters/CZkParamTargetRegistry.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Containers/ZkTwoWayList.h"
#include "ZkAudiolib/Common/Parameters/CZkKeyedParamTarget.h"

namespace ZK::SoundEngine
{
namespace
{
constexpr ZkMemoryId kEntryPool = ZkMemID_Default;

// Truncating the address only chooses the bucket; Find compares full pointers, so nodes that agree
// in their low bits merely share a bucket.
uint32_t LowAddressBits(const void* node) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node)); }
} // namespace

CZkParamTargetRegistry& CZkParamTargetRegistry::Instance()
{
    static CZkParamTargetRegistry registry;
    return registry;
}

CZkParamTargetRegistry::Entry* CZkParamTargetRegistry::Find(const void* node) const
{
    // Before the first Add there are no buckets, and this check keeps the modulo from dividing by
    // zero.
    if (m_table.BucketCount() == 0)
        return nullptr;
    for (Entry* entry = m_table.Bucket(LowAddressBits(node) % m_table.BucketCount()); entry != nullptr;
         entry = entry->pNextItem)
    {
        if (entry->node == node)
            return entry;
    }
    return nullptr;
}

bool CZkParamTargetRegistry::Add(const void* node, CZkKeyedParamTarget* target)
{
    Entry* entry = Find(node);
    if (entry == nullptr)
    {
        entry = ZK::ZkNew<Entry>(kEntryPool);
        if (entry == nullptr)
            return false;
        entry->key = LowAddressBits(node);
        entry->node = node;
        // If insertion fails, the new entry is deleted, and a table that holds nothing is
        // released, as FreeEntry does.
        if (m_table.Insert(entry) != ZK_Success)
        {
            ZK::ZkDelete(kEntryPool, entry);
            if (m_table.Length() == 0)
                m_table.Term();
            return false;
        }
    }
    // Pushing at the front takes constant time, so the newest target is first in its chain.
    ZK::TwoWayList::PushFront<&CZkKeyedParamTarget::pNextTarget, &CZkKeyedParamTarget::pPrevTarget>(entry->head,
                                                                                                  target);
    return true;
}

void CZkParamTargetRegistry::FreeEntry(Entry* entry)
{
    m_table.Unlink(entry);
    ZK::ZkDelete(kEntryPool, entry);
    if (m_table.Length() == 0)
        m_table.Term(); // the table goes with its last entry
}

void CZkParamTargetRegistry::Remove(const void* node, CZkKeyedParamTarget* target)
{
    Entry* entry = Find(node);
    if (entry == nullptr)
        return;
    // A target that is not in this node's chain leaves the entry untouched.
    if (!ZK::TwoWayList::Unlink<&CZkKeyedParamTarget::pNextTarget, &CZkKeyedParamTarget::pPrevTarget>(
            entry->head, nullptr, target))
        return; // not in the node's chain
    if (entry->head == nullptr)
        FreeEntry(entry);
}

void CZkParamTargetRegistry::UnregisterAll(const void* node)
{
    // Each Unregister takes its target out of the chain (and the entry with the last one).
    while (Entry* entry = Find(node))
        entry->head->Unregister(kAllParamBits, true);
}

void CZkParamTargetRegistry::RefreshAll()
{
    for (uint32_t bucket = 0; bucket < m_table.BucketCount(); ++bucket)
    {
        for (Entry* entry = m_table.Bucket(bucket); entry != nullptr; entry = entry->pNextItem)
        {
            // Every target of every node is refreshed, so the cost grows with the total number of
            // registered targets.
            for (CZkKeyedParamTarget* target = entry->head; target != nullptr; target = target->pNextTarget)
                target->Refresh();
        }
    }
}

uint32_t CZkParamTargetRegistry::TargetCount(const void* node) const
{
    uint32_t count = 0;
    if (const Entry* entry = Find(node))
    {
        // The count walks the whole chain, and it is 0 for a node that has no entry.
        for (const CZkKeyedParamTarget* target = entry->head; target != nullptr; target = target->pNextTarget)
            ++count;
    }
    return count;
}

void CZkParamTargetRegistry::Term()
{
    for (uint32_t bucket = 0; bucket < m_table.BucketCount(); ++bucket)
    {
        // Each bucket is emptied from its head. The targets' links and registered nodes are not
        // reset.
        while (Entry* entry = m_table.Bucket(bucket))
        {
            m_table.Unlink(entry);
            ZK::ZkDelete(kEntryPool, entry);
        }
    }
    m_table.Term();
}
} // namespace ZK::SoundEngine
