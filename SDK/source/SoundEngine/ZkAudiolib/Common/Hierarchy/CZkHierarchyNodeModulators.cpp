// CZkHierarchyNode: the link entries a modulator attached to one of the node's plays gives.
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/ZkRTPCTypes.h"

namespace ZK::SoundEngine
{
// Collects into entries one link entry for each linked parameter bit that this node's params use
// and for which the modulator manager has a link with modulatorID. The registered-object argument
// is not read. It returns success even when there is no manager or nothing is found.
ZKRESULT CZkHierarchyNode::NotifyParamChange(ZK::ZkArray<ZkModulatorLinkEntry>& entries, ZkUniqueID modulatorID,
                                             CZkRegisteredObj*)
{
    if (g_pModulatorMgr == nullptr)
        return ZK_Success;
    for (const uint32_t bit : CZkModulatorMgr::kLinkedBits)
    {
        // This parses as ((UsedBits >> bit) & 1). With UsedBits 0b100, bit 2 is looked up and bit
        // 0 is skipped.
        if ((m_params.UsedBits() >> bit & 1u) == 0)
            continue;
        ZkModulatorLinkEntry entry{};
        // A fresh entry is built on each round, so a lookup that fails adds nothing and leaves
        // nothing over from the previous bit.
        if (g_pModulatorMgr->GetLinkEntry(&m_params, bit, modulatorID, entry))
            entries.AddLast(entry);
    }
    return ZK_Success;
}

void CZkHierarchyNode::AppendModulatorKey(ZkModulatorKeyList& keys)
{
    // No key is added without a manager, without a record, or when the record's modulatorFlag is
    // 0.
    if (g_pModulatorMgr == nullptr || m_params.Record() == nullptr || m_params.Record()->modulatorFlag == 0)
        return;
    g_pModulatorMgr->AppendEntryForKey(ZkModulatorTargetKey{&m_params, this, ZkRTPCSubscriberKind_TargetList, 0},
                                       keys);
}

void CZkHierarchyNode::RegisterModulatorKeys(ZkModulatorKeyList& keys, bool includeOutputBus)
{
    // Walks from this node up through every ancestor, and each level adds its own key.
    for (CZkHierarchyNode* level = this; level != nullptr; level = level->Parent())
    {
        level->AppendModulatorKey(keys);
        // Each level's output bus adds its own chain of keys. It is called with includeOutputBus
        // false, so a bus chain never goes on into the buses of that bus's levels.
        if (includeOutputBus && level->OutputBus() != nullptr)
            level->OutputBus()->RegisterModulatorKeys(keys, false);
    }
}
} // namespace ZK::SoundEngine
