// CZkHierarchyNode: construction and destruction, reference counting and the index, parent and
// output-bus links, preparation by id, actions, and the chain queries.
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Positioning/ZkPathData.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetRegistry.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

namespace ZK::SoundEngine
{
// Both target lists are keyed by the node's id and point back at the node; every other member
// starts from its in-class default.
CZkHierarchyNode::CZkHierarchyNode(ZkUniqueID id)
    : CZkIndexedObject(id), m_params(id, this), m_modifiedParams(id, this)
{
}

CZkHierarchyNode::~CZkHierarchyNode()
{
    // No instance is left (each holds the node); limiters still held by the record go with it.
    if (m_activity != nullptr)
        FreeActivity();
    // Targets are registered under the node's own address; none may outlive it.
    CZkParamTargetRegistry::Instance().UnregisterAll(this);
    ClearTransitions();
    RemoveAllStateGroups(false);
    FreeModifiedProps();
    // Drops the references on the parent and output bus, which may destroy either of them when
    // this node held its last reference.
    ReleaseLinks();
    ZK::ZkDelete(kPool, m_stateStorage);
    m_stateStorage = nullptr;
    if (m_attachments != nullptr)
        ZK::MemoryMgr::Free(kPool, m_attachments);
    if (m_auxBusIDs != nullptr)
        ZK::MemoryMgr::Free(kPool, m_auxBusIDs);
    if (m_pathData != nullptr)
    {
        m_pathData->Term();
        ZK::ZkDelete(kPool, m_pathData);
    }
}

void CZkHierarchyNode::SetBusFlag(bool isBus)
{
    // Only bit 7 of flag byte A changes: 0x10 becomes 0x90 when set, and 0x90 becomes 0x10 when
    // cleared. Table() reads this bit to choose its table.
    m_flagsA = static_cast<uint8_t>(isBus ? m_flagsA | kNodeFlagA_IsBus : m_flagsA & ~kNodeFlagA_IsBus);
}

// The bus flag picks the bus table or the actor-mixer table; callers in this file check
// g_pObjectIndex first.
ZkIndexTable& CZkHierarchyNode::Table() const { return g_pObjectIndex->GetNodeTable(IsBus()); }

ZKRESULT CZkHierarchyNode::AddToIndex()
{
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    return Table().Insert(this);
}

uint32_t CZkHierarchyNode::AddRef()
{
    // Without an index the count lives on the node alone, matching the fallback in Release.
    if (g_pObjectIndex == nullptr)
        return ++refCount;
    return Table().AddRef(this);
}

uint32_t CZkHierarchyNode::Release()
{
    if (g_pObjectIndex == nullptr)
    {
        // No index: the node was never in one (or the engine is gone); count on the node alone.
        const uint32_t count = --refCount;
        if (count == 0)
            Destroy();
        return count;
    }
    ZkIndexTable& table = Table();
    // Taken before the decrement, so the count reaching 0 and the removal from the table happen
    // under one hold of the lock.
    ZK::Platform::ZkScopedLock guard(table.Lock());
    const uint32_t count = --refCount;
    if (count == 0)
    {
        // Leaves the table first, so no look-up can find the node during the rest of the teardown.
        table.Remove(this);
        OnDetached();
        // Parent and bus are asked to free idle activity records while this node's links still
        // hold references on them.
        if (m_parent != nullptr)
            m_parent->FreeActivityIfIdle();
        if (m_outputBus != nullptr)
            m_outputBus->FreeActivityIfIdle();
        // The parent's and the bus's child lists drop the node before it goes (their locks are
        // recursive; a bus lives in the bus table, taken after this one).
        if (m_parent != nullptr)
            m_parent->RemoveChild(this);
        if (m_outputBus != nullptr)
            m_outputBus->RemoveChild(this);
        // May release the last reference of the parent or bus, tearing them down in turn inside
        // this lock.
        ReleaseLinks();
        Destroy();
    }
    // Returns the local copy, because the node itself may already be deleted.
    return count;
}

void CZkHierarchyNode::Destroy() { ZK::ZkDelete(kPool, this); }

void CZkHierarchyNode::ReleaseLinks()
{
    ReplaceLink(m_parent, nullptr);
    ReplaceLink(m_outputBus, nullptr);
}

void CZkHierarchyNode::ReplaceLink(CZkHierarchyNode*& link, CZkHierarchyNode* node)
{
    // AddRef comes before Release, so relinking to the node already held never lets its count
    // touch 0 in between.
    if (node != nullptr)
        node->AddRef();
    CZkHierarchyNode* old = link;
    link = node;
    // Release runs only after the link is updated, so a teardown it triggers no longer finds the
    // old node in this link.
    if (old != nullptr)
        old->Release();
}

void CZkHierarchyNode::SetParent(CZkHierarchyNode* parent)
{
    // The same parent again changes nothing and requests no limiter rebuild.
    if (parent == m_parent)
        return;
    ReplaceLink(m_parent, parent);
    ZkNodePlays::RequestLimiterRebuild(); // the limiters of plays below may differ now
}

void CZkHierarchyNode::SetOutputBus(CZkHierarchyNode* bus)
{
    if (bus == m_outputBus)
        return;
    if (!MoveActivityCounts(bus))
        bus = nullptr; // the new bus could not count the node's plays: the node takes none
    // Reached when the move failed and the node already had no bus: nothing changes.
    if (bus == m_outputBus)
        return;
    // With a bus present the mask gains 0x1c000000; without one those three bits are cleared.
    SetOverrideBits(kOverrideBusBits, bus != nullptr);
    ReplaceLink(m_outputBus, bus);
    ZkNodePlays::RequestLimiterRebuild();
    // Rebuilds are blocked while the node ends up without a bus and unblocked once it has one.
    ZkNodePlays::SetLimiterRebuildBlocked(bus == nullptr);
    // Live instances re-read the node's settings after the bus change.
    Refresh();
}

// Defaults for a node without children or instance handling: AddChild fails and the others do
// nothing.
ZKRESULT CZkHierarchyNode::AddChild(CZkHierarchyNode*) { return ZK_Fail; }

void CZkHierarchyNode::RemoveChild(CZkHierarchyNode*) {}

void CZkHierarchyNode::PropagateParamDelta(uint32_t, float) {}

void CZkHierarchyNode::UpdateContribution(CZkGameObject*) {}

void CZkHierarchyNode::RefreshPositioningParam(uint32_t, float) {}

void CZkHierarchyNode::Refresh() {}

void CZkHierarchyNode::RefreshPositioning() {}

ZkUniqueID CZkHierarchyNode::EffectSlotID(uint32_t slotIndex) const
{
    const ZkEffectSlotBlock* block = m_effects.Block();
    // Gives 0 when the node has no effect block or slotIndex is kEffectSlotCount or more.
    return block != nullptr && slotIndex < kEffectSlotCount ? block->slots[slotIndex].effectID : 0;
}

ZKRESULT CZkHierarchyNode::PrepareByID(ZkUniqueID id)
{
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    // The look-up takes a reference before preparing, so the node cannot go during PrepareMedia.
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (node == nullptr)
        return ZK_Fail;
    const ZKRESULT result = node->PrepareMedia();
    // On failure the reference is given back, so a failed prepare leaves no count behind.
    if (result != ZK_Success)
        node->Release();
    return result; // on success the look-up's reference keeps the prepared node alive
}

void CZkHierarchyNode::UnprepareByID(ZkUniqueID id)
{
    if (g_pObjectIndex == nullptr)
        return;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (node == nullptr)
        return;
    // Must follow a successful PrepareByID for the same id: the second Release drops the reference
    // that call kept and may destroy the node.
    node->UnprepareMedia();
    node->Release(); // the look-up's
    node->Release(); // the one PrepareByID kept
}

ZKRESULT CZkHierarchyNode::ExecuteAction(ZkActionCode code, CZkGameObject* object, ZkTimeMs transitionTime,
                                         uint32_t curve, ZkPlayingID playingID)
{
    // Fields not set here keep their default-initialised values.
    ZkActionParams params;
    params.code = code;
    params.gameObject = object;
    params.transitionTime = transitionTime;
    params.curve = curve;
    params.playingID = playingID;
    params.target = this;
    return ExecuteAction(params);
}

void CZkHierarchyNode::FollowStateTransitions(const ZkActionParams& params)
{
    // With either flag clear, or with any other action code, transitions are left as they are.
    if (!params.pausesStateTransitions || !params.resumesStateTransitions)
        return;
    if (params.code == ZkActionCode_Pause)
        PauseTransitions(true);
    else if (params.code == ZkActionCode_Stop || params.code == ZkActionCode_Resume)
        PauseTransitions(false);
}

bool CZkHierarchyNode::HasAncestor(const CZkHierarchyNode* ancestor) const
{
    // The walk starts at the node itself, so a node counts as its own ancestor.
    for (const CZkHierarchyNode* level = this; level != nullptr; level = level->m_parent)
    {
        if (level == ancestor)
            return true;
    }
    return false;
}

bool CZkHierarchyNode::IsInList(const ZkNodeKey* keys, uint32_t count) const
{
    for (uint32_t index = 0; index < count; ++index)
    {
        // A match needs both the id and the bus flag, since bus and non-bus nodes live in separate
        // tables.
        if (keys[index].id == ID() && (keys[index].isBus != 0) == IsBus())
            return true;
    }
    return false;
}

bool CZkHierarchyNode::IsExcepted(const ZkActionParams& params) const
{
    if (params.exceptionCount == 0)
        return false;
    // Only the node and its parents are checked; the output bus chain is not consulted.
    for (const CZkHierarchyNode* level = this; level != nullptr; level = level->m_parent)
    {
        if (level->IsInList(params.exceptions, params.exceptionCount))
            return true;
    }
    return false;
}

uint32_t CZkHierarchyNode::Depth() const
{
    uint32_t depth = 0;
    // Starts at the parent, so a root has depth 0 and a sound under one container under the root
    // has depth 2.
    for (const CZkHierarchyNode* level = m_parent; level != nullptr; level = level->m_parent)
        ++depth;
    return depth;
}

bool CZkHierarchyNode::IsDescendantOf(const CZkHierarchyNode* node) const
{
    bool busChecked = false;
    for (const CZkHierarchyNode* level = this; level != nullptr; level = level->m_parent)
    {
        if (level == node)
            return true;
        // Only the first output bus met going up is checked, with its own parent chain; buses of
        // higher levels are skipped.
        if (!busChecked && level->m_outputBus != nullptr)
        {
            busChecked = true;
            if (level->m_outputBus->HasAncestor(node))
                return true;
        }
    }
    return false;
}

bool CZkHierarchyNode::HasSubscriptionInChain(ZkUniqueID groupID, bool busDone) const
{
    for (const CZkHierarchyNode* level = this; level != nullptr; level = level->m_parent)
    {
        if (level->FindLink(groupID) != nullptr)
            return true;
        if (!busDone && level->m_outputBus != nullptr)
        {
            busDone = true;
            // Passing true keeps the bus chain's own levels from following further output buses.
            if (level->m_outputBus->HasSubscriptionInChain(groupID, true))
                return true;
        }
    }
    return false;
}

ZkPropertyValue CZkHierarchyNode::GetProperty(uint32_t id) const
{
    // Ids at or past kPropertyCount skip the stored list and take the default.
    if (id < kPropertyCount)
    {
        if (const uint8_t* stored = m_props.Find(static_cast<uint8_t>(id)))
            return ZkPropertyValue{ZK::LoadLittleEndian<uint32_t>(stored)};
    }
    return PropertyDefault(id);
}

bool CZkHierarchyNode::FindIdValuedProperty(uint32_t index, ZkPropertyValue& value) const
{
    // Maps the index through IdValuedPropertyID with no range check and no fallback default,
    // unlike GetProperty.
    const uint8_t* stored = m_props.Find(IdValuedPropertyID(index));
    if (stored == nullptr)
        return false;
    value = ZkPropertyValue{ZK::LoadLittleEndian<uint32_t>(stored)};
    return true;
}
} // namespace ZK::SoundEngine
