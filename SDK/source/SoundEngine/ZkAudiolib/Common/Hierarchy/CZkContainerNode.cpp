/*
 * Implements the container base: a child array sorted by id that starts in one inline slot and
 * grows on the heap, the checks and sorted insert for new children, and the forwarding of node
 * operations to them. Insert and removal keep the order, so LowerBound's binary search serves
 * FindChild, AddChild and RemoveChild alike. Actions reach the children only while the container
 * has plays or virtual plays, and media preparation walks every child, rolling back on failure.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkContainerNode.h"

#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

#include <algorithm>
#include <cstring>

namespace ZK::SoundEngine
{
CZkContainerNode::~CZkContainerNode() { FreeChildren(); }

// Puts the array back to the inline slot with capacity 1; the heap block is freed only when the
// array had left that slot.
void CZkContainerNode::FreeChildren()
{
    if (!ChildrenInline())
        ZK::MemoryMgr::Free(kArrayPool, m_children);
    m_children = &m_inlineChild;
    m_childCapacity = 1;
    m_childCount = 0;
}

ZKRESULT CZkContainerNode::ReserveChildren(uint32_t count)
{
    if (count <= m_childCapacity)
        return ZK_Success;
    // The new block is swapped in only once the allocation has succeeded, so a failure leaves the
    // old array and count untouched.
    auto* grown = static_cast<CZkHierarchyNode**>(ZK::MemoryMgr::Malloc(kArrayPool, sizeof(CZkHierarchyNode*) * count));
    if (grown == nullptr)
        return ZK_InsufficientMemory;
    if (m_childCount > 0)
        std::memcpy(grown, m_children, sizeof(CZkHierarchyNode*) * m_childCount);
    if (!ChildrenInline())
        ZK::MemoryMgr::Free(kArrayPool, m_children);
    m_children = grown;
    m_childCapacity = count;
    return ZK_Success;
}

bool CZkContainerNode::GrowChildren()
{
    // Capacity grows by two and a half times, rounded down: 1 gives 2, 2 gives 5, 4 gives 10. The
    // sum is taken in 64 bits, so a result past UINT32_MAX is refused instead of wrapping.
    const uint64_t grown = uint64_t{m_childCapacity} + m_childCapacity + m_childCapacity / 2;
    return grown <= UINT32_MAX && ReserveChildren(static_cast<uint32_t>(grown)) == ZK_Success;
}

uint32_t CZkContainerNode::LowerBound(ZkUniqueID id, bool& found) const
{
    CZkHierarchyNode** end = m_children + m_childCount;
    // The search needs the array sorted by ascending id, which AddChild's insert keeps.
    CZkHierarchyNode** at =
        std::lower_bound(m_children, end, id, [](const CZkHierarchyNode* child, ZkUniqueID key) { return child->ID() < key; });
    found = at != end && (*at)->ID() == id;
    return static_cast<uint32_t>(at - m_children);
}

ZKRESULT CZkContainerNode::ReadCommonBody(CZkHierarchyNode* node, ZkNodeCategory category, ZK::ZkByteCursor& cursor,
                                          bool partial)
{
    if (node->Category() != category)
        return ZK_AlreadyExists; // the id is another class's node: it stays as it is
    if (!cursor.Skip(sizeof(ZkUniqueID)))
        return ZK_InvalidFile;
    const ZKRESULT base = node->SetBaseFromBank(cursor, partial);
    // A partial read that succeeds reports ZK_NothingToReport, so the caller stops before the
    // class's own fields; any failure passes through unchanged.
    return base == ZK_Success && partial ? ZK_NothingToReport : base;
}

CZkHierarchyNode* CZkContainerNode::FindChild(ZkUniqueID id) const
{
    bool found = false;
    const uint32_t index = LowerBound(id, found);
    return found ? m_children[index] : nullptr;
}

ZKRESULT CZkContainerNode::CanLinkChild(const CZkHierarchyNode* child) const
{
    if (child->Parent() != nullptr)
        return ZK_ChildRoutedElsewhere;
    if (FindChild(child->ID()) == child)
        return ZK_AlreadyAChild;
    if (HasAncestor(child))
        return ZK_BusWouldBeOwnChild;
    return ZK_Success;
}

ZKRESULT CZkContainerNode::CanAddChild(const CZkHierarchyNode* child) const
{
    if (m_childCount == UINT32_MAX)
        return ZK_EffectInOtherSlot;
    const ZkNodeCategory category = child->Category();
    if (category < ZkNodeCategory_Playlist || category > ZkNodeCategory_Layered)
        return ZK_NotImplemented;
    return CanLinkChild(child);
}

ZKRESULT CZkContainerNode::AddChild(CZkHierarchyNode* child)
{
    const ZKRESULT valid = CanAddChild(child);
    if (valid != ZK_Success)
        return valid;
    if (m_childCount == m_childCapacity && !GrowChildren())
        return ZK_Fail;
    bool found = false;
    // Example: with ids 3, 8 and 12 and 10 added, the index is 2; 12 moves to slot 3 and 10 takes
    // slot 2. The parent link is set only after the insert.
    const uint32_t index = LowerBound(child->ID(), found);
    std::memmove(m_children + index + 1, m_children + index, sizeof(CZkHierarchyNode*) * (m_childCount - index));
    m_children[index] = child;
    ++m_childCount;
    child->SetParent(this);
    return ZK_Success;
}

ZKRESULT CZkContainerNode::AddChildByID(ZkUniqueID id)
{
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    auto* child = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (child == nullptr)
        return ZK_InvalidID;
    const ZKRESULT result = AddChild(child);
    // Only the look-up's reference is given back, since the array itself holds no reference on the
    // child.
    child->Release();
    return result;
}

void CZkContainerNode::RemoveChild(CZkHierarchyNode* child)
{
    // Leaves the child's parent link as it is; RemoveChildByID clears it after this returns.
    if (child->Parent() != this)
        return;
    bool found = false;
    const uint32_t index = LowerBound(child->ID(), found);
    if (!found || m_children[index] != child)
        return;
    std::memmove(m_children + index, m_children + index + 1, sizeof(CZkHierarchyNode*) * (m_childCount - index - 1));
    --m_childCount;
}

void CZkContainerNode::RemoveChildByID(ZkUniqueID id)
{
    CZkHierarchyNode* child = FindChild(id);
    if (child == nullptr || child->Parent() != this)
        return;
    RemoveChild(child);
    child->SetParent(nullptr);
}

void CZkContainerNode::RemoveAllChildren()
{
    while (ChildCount() > 0)
    {
        const uint32_t before = ChildCount();
        RemoveChildByID(Child(before - 1)->ID());
        // A child that stays, such as one whose parent is not this container, would bring back the
        // same id forever; the count check ends the loop instead.
        if (ChildCount() == before)
            break;
    }
}

ZKRESULT CZkContainerNode::ExecuteAction(const ZkActionParams& params)
{
    if (IsExcepted(params))
        return ZK_Success;
    // State transitions are followed even when nothing plays; only the forwarding to children
    // depends on the play counts.
    FollowStateTransitions(params);
    if (PlayCount() <= 0 && VirtualCount() <= 0)
        return ZK_Success;
    for (uint32_t index = m_childCount; index-- > 0;)
    {
        // A child's action may take children out of the array, so the index is checked against the
        // current count before each call.
        if (index < m_childCount)
            m_children[index]->ExecuteAction(params);
    }
    return ZK_Success;
}

void CZkContainerNode::PropagateParamDelta(uint32_t parameter, float delta)
{
    ActiveChildren().PropagateParamDelta(parameter, delta);
}

void CZkContainerNode::UpdateContribution(CZkGameObject* object) { ActiveChildren().UpdateContribution(object); }

void CZkContainerNode::RefreshPositioningParam(uint32_t parameter, float value)
{
    ActiveChildren().RefreshPositioningParam(parameter, value);
}

void CZkContainerNode::Refresh() { ActiveChildren().Refresh(); }

void CZkContainerNode::RefreshPositioning() { ActiveChildren().RefreshPositioning(); }

ZKRESULT CZkContainerNode::PrepareMedia()
{
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        const ZKRESULT result = m_children[index]->PrepareMedia();
        if (result != ZK_Success)
        {
            // Rolls back children 0 to index-1 in reverse order; for example, a failure on the
            // third child unprepares the second, then the first.
            while (index-- > 0)
                UnprepareHeld(*m_children[index]);
            return result;
        }
    }
    return ZK_Success;
}

void CZkContainerNode::UnprepareMedia()
{
    for (uint32_t index = 0; index < m_childCount;)
    {
        // The index moves on only when UnprepareHeld returns true; a false return visits the same
        // slot again, so for the loop to end it must come with that child having left the array.
        if (UnprepareHeld(*m_children[index]))
            ++index;
    }
}

void CZkContainerNode::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    for (uint32_t index = 0; index < m_childCount; ++index)
        m_children[index]->CollectStreamedMedia(request, active);
}

ZKRESULT CZkContainerNode::PlayChild(CZkHierarchyNode* child, PlayLaunchParams& params)
{
    // A child that is not a playable node cannot be launched and yields ZK_NotImplemented.
    auto* playable = dynamic_cast<CZkPlayableNode*>(child);
    return playable != nullptr ? playable->Launch(params) : ZK_NotImplemented;
}
} // namespace ZK::SoundEngine
