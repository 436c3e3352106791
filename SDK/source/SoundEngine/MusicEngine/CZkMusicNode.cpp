/*
 * Music containers (segments, playlists and switch containers) in the hierarchy, holding their
 * children in an array that starts with one inline slot and grows on the array pool. A child is
 * checked against this node, its existing parent, duplicates and this node's ancestors before
 * being linked both ways. Actions, media preparation and parameter notifications pass from a node
 * to its children. Preparation steps are paired, so a failing step undoes the steps before it in
 * reverse. Playback speed, grid and stingers are resolved by walking up the chain of music
 * parents; a speed change only requests a refresh from MusicEngineState.
 */
#include "MusicEngine/CZkMusicNode.h"

#include "MusicEngine/CZkMusicTrack.h"

#include "MusicEngine/MusicNodePlays.h"

#include "MusicEngine/MusicEngineState.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <cstring>

namespace ZK::MusicEngine
{
using namespace SoundEngine;

CZkMusicNode::CZkMusicNode(ZkUniqueID id) : CZkPlayableNode(id) { SetBusFlag(false); }

CZkMusicNode::~CZkMusicNode()
{
    // FreeChildren only frees the storage; the children's parent links are not cleared here, only
    // by UnlinkChildren.
    FreeChildren();
    m_stingers.Term();
}

bool CZkMusicNode::IsMusicNode(const CZkHierarchyNode* node)
{
    const ZkNodeCategory category = node->Category();
    return category == kCategoryMusicSegment || category == kCategoryMusicPlaylist || category == kCategoryMusicSwitch;
}

// Heap storage is freed only when the inline slot is not in use, so repeated calls are harmless.
// The node is left with the single inline slot, capacity 1 and no children.
void CZkMusicNode::FreeChildren()
{
    if (m_children != &m_inlineChild)
        ZK::MemoryMgr::Free(kArrayPool, m_children);
    m_children = &m_inlineChild;
    m_childCapacity = 1;
    m_childCount = 0;
}

// Never shrinks. If the allocation fails, the old array and its count stay as they were. Only the
// first m_childCount entries are copied.
ZKRESULT CZkMusicNode::ReserveChildren(uint32_t count)
{
    if (count <= m_childCapacity)
        return ZK_Success;
    auto* grown = static_cast<CZkHierarchyNode**>(ZK::MemoryMgr::Malloc(kArrayPool, sizeof(CZkHierarchyNode*) * count));
    if (grown == nullptr)
        return ZK_InsufficientMemory;
    if (m_childCount > 0)
        std::memcpy(grown, m_children, sizeof(CZkHierarchyNode*) * m_childCount);
    if (m_children != &m_inlineChild)
        ZK::MemoryMgr::Free(kArrayPool, m_children);
    m_children = grown;
    m_childCapacity = count;
    return ZK_Success;
}

// Checks run in a fixed order, and the first failing one decides the code. A child that already
// has some other parent is refused with ZK_ChildRoutedElsewhere.
ZKRESULT CZkMusicNode::CanAddChild(const CZkHierarchyNode* child) const
{
    if (m_childCount >= kMaxChildren)
        return ZK_EffectInOtherSlot; // 9: the child list is full
    if (!AcceptsChild(child->Category()))
        return ZK_NotImplemented;
    if (child == this)
        return ZK_BusWouldBeOwnChild;
    if (child->Parent() != nullptr)
        return child->Parent() == this ? ZK_AlreadyAChild : ZK_ChildRoutedElsewhere;
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        if (m_children[index] == child)
            return ZK_AlreadyAChild;
    }
    // An ancestor as a child would close a cycle of parents.
    if (HasAncestor(child))
        return ZK_BusWouldBeOwnChild;
    return ZK_Success;
}

ZKRESULT CZkMusicNode::AddChild(CZkHierarchyNode* child)
{
    const ZKRESULT valid = CanAddChild(child);
    if (valid != ZK_Success)
        return valid;
    // Grows to capacity + capacity / 2 + 1, capped at kMaxChildren, giving 1, 2, 4, 7, 11.
    // CanAddChild has already ensured m_childCount < kMaxChildren, so the capped capacity still
    // has room. The sum is taken in 64 bits so it cannot overflow.
    if (m_childCount == m_childCapacity)
    {
        const uint64_t grown = uint64_t{m_childCapacity} + m_childCapacity / 2 + 1;
        if (ReserveChildren(static_cast<uint32_t>(grown < kMaxChildren ? grown : kMaxChildren)) != ZK_Success)
            return ZK_InsufficientMemory;
    }
    m_children[m_childCount++] = child;
    child->SetParent(this);
    return ZK_Success;
}

// The index lookup adds a reference, and it is released whatever AddChild returns.
ZKRESULT CZkMusicNode::AddChildByID(ZkUniqueID id)
{
    if (id == 0)
        return ZK_InvalidShareSetID; // 14: a child id of 0
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    auto* child = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (child == nullptr)
        return ZK_InvalidID;
    const ZKRESULT result = AddChild(child);
    child->Release();
    return result;
}

// Removes the first match and shifts the later entries down, keeping their order. A child that is
// not present is ignored, and the child's parent link is left as it was.
void CZkMusicNode::RemoveChild(CZkHierarchyNode* child)
{
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        if (m_children[index] != child)
            continue;
        std::memmove(m_children + index, m_children + index + 1, sizeof(CZkHierarchyNode*) * (m_childCount - index - 1));
        --m_childCount;
        return;
    }
}

// Children are unlinked from last to first, and the storage is freed afterwards.
void CZkMusicNode::UnlinkChildren()
{
    while (m_childCount > 0)
    {
        CZkHierarchyNode* child = m_children[--m_childCount];
        // The child's link holds a reference on this node; this node holds one on itself
        // meanwhile, so dropping the link cannot destroy it here.
        AddRef();
        child->SetParent(nullptr);
        Release();
    }
    FreeChildren();
}

// Seeks go only to this node's own plays, and only for segments and switch containers. Every other
// action goes to the plays. State transitions follow in both cases.
ZKRESULT CZkMusicNode::ExecuteAction(const ZkActionParams& params)
{
    AddRef(); // the node stays while its children take the action
    if (params.code == SoundEngine::ZkActionCode_Seek)
    {
        // Segments and switch containers seek their plays (a segment keeps the fraction in 0..1);
        // playlists leave seeks to their children.
        if (Category() == kCategoryMusicSegment || Category() == kCategoryMusicSwitch)
            SeekPlays(*this, params, Category() == kCategoryMusicSegment);
    }
    else
    {
        ApplyActionToPlays(*this, params);
    }
    FollowStateTransitions(params);
    const bool withExceptions = params.exceptionCount > 0;
    // Children receive the action only while this node has plays or the action lists exceptions,
    // which are then tested per child. With throughBuses set, children that have an output bus of
    // their own are skipped. Children are visited in reverse order.
    if (withExceptions || PlayCount() > 0)
    {
        ForEachChildReversed(
            [&](CZkHierarchyNode& child)
            {
                if (params.throughBuses && child.OutputBus() != nullptr)
                    return;
                if (withExceptions && child.IsExcepted(params))
                    return;
                child.ExecuteAction(params);
            });
    }
    Release();
    return ZK_Success;
}

// Stingers with segment id 0 are skipped. On a failure, only the stingers before the failing one
// are unprepared, and the failing code is returned.
ZKRESULT CZkMusicNode::PrepareStingerSegments()
{
    for (uint32_t index = 0; index < m_stingers.Length(); ++index)
    {
        const ZkUniqueID segment = m_stingers[index].segmentID;
        if (segment == 0)
            continue;
        const ZKRESULT result = PrepareByID(segment);
        if (result != ZK_Success)
        {
            UnprepareStingerSegments(index);
            return result;
        }
    }
    return ZK_Success;
}

void CZkMusicNode::UnprepareStingerSegments(uint32_t count)
{
    for (uint32_t index = 0; index < count && index < m_stingers.Length(); ++index)
    {
        if (m_stingers[index].segmentID != 0)
            UnprepareByID(m_stingers[index].segmentID);
    }
}

// Transition segments are prepared after the stingers, and a failure there unprepares every
// stinger again.
ZKRESULT CZkMusicNode::PrepareOwnSegments()
{
    ZKRESULT result = PrepareStingerSegments();
    if (result != ZK_Success)
        return result;
    result = PrepareTransitionSegments();
    if (result != ZK_Success)
        UnprepareStingerSegments(m_stingers.Length());
    return result;
}

void CZkMusicNode::UnprepareOwnSegments()
{
    UnprepareTransitionSegments();
    UnprepareStingerSegments(m_stingers.Length());
}

// If a child fails, the children before it are unprepared in reverse order, then this node's own
// segments, so nothing stays half prepared.
ZKRESULT CZkMusicNode::PrepareMedia()
{
    ZKRESULT result = PrepareOwnSegments();
    if (result != ZK_Success)
        return result;
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        result = m_children[index]->PrepareMedia();
        if (result != ZK_Success)
        {
            while (index-- > 0)
                UnprepareHeld(*m_children[index]);
            UnprepareOwnSegments();
            return result;
        }
    }
    return ZK_Success;
}

void CZkMusicNode::UnprepareMedia()
{
    // The index advances only when UnprepareHeld returns true; otherwise the same slot is tried
    // again.
    for (uint32_t index = 0; index < m_childCount;)
    {
        if (UnprepareHeld(*m_children[index]))
            ++index;
    }
    UnprepareOwnSegments();
}

void CZkMusicNode::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    for (uint32_t index = 0; index < m_childCount; ++index)
        m_children[index]->CollectStreamedMedia(request, active);
}

// The speed is stored and a refresh requested only when the value changes. Every id, speed
// included, is then passed to the base class.
ZKRESULT CZkMusicNode::SetFloatProperty(uint32_t id, float value)
{
    if (id == kPropPlaybackSpeed && GetFloatProperty(id) != value)
    {
        const ZKRESULT stored = StoreProperty(id, ZkPropertyValue::FromFloat(value));
        if (stored != ZK_Success)
            return stored;
        MusicEngineState::Get().RequestSpeedRefresh(0);
    }
    return CZkPlayableNode::SetFloatProperty(id, value);
}

void CZkMusicNode::UpdateContribution(SoundEngine::CZkGameObject* object)
{
    ActiveChildren().UpdateContribution(object);
    ForEachChildReversed([object](CZkHierarchyNode& child) {
        if (child.PlayCount() <= 0 && child.Category() == kCategoryMusicTrack &&
            static_cast<CZkMusicTrack&>(child).FirstMidiPlayer() != nullptr)
            child.UpdateContribution(object);
    });
}

void CZkMusicNode::ReceiveParamValue(uint32_t bit, const ZkRTPCKey& key, float value, float delta,
                                     const CZkRTPCOverrideFilter* filter)
{
    if (bit == kParamPlaybackSpeed)
    {
        MusicEngineState::Get().RequestSpeedRefresh(0);
        return;
    }
    ParamTargets().SetParamValue(bit, key, value, delta, filter);
}

void CZkMusicNode::NotifyParam(uint32_t parameter)
{
    if (parameter == kParamPlaybackSpeed)
        MusicEngineState::Get().RequestSpeedRefresh(0);
}

void CZkMusicNode::NotifyParamMask(uint64_t mask, uint8_t value)
{
    if ((mask & (1ull << kParamPlaybackSpeed)) != 0)
        MusicEngineState::Get().RequestSpeedRefresh(value);
    // A mask holding no bits other than 0, 2 and 3 stops here; any other bit is passed on to the
    // music children that are playing.
    constexpr uint64_t kOwnBits = 0x1ull | 0x4ull | 0x8ull;
    if ((mask & ~kOwnBits) == 0)
        return;
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        if (m_children[index]->PlayCount() > 0 && IsMusicNode(m_children[index]))
            static_cast<CZkMusicNode*>(m_children[index])->NotifyParamMask(mask, value);
    }
}

void CZkMusicNode::NotifyParamWithValue(uint32_t parameter, uint8_t value)
{
    if (parameter == kParamPlaybackSpeed)
    {
        MusicEngineState::Get().RequestSpeedRefresh(value);
        return;
    }
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        if (m_children[index]->PlayCount() > 0 && IsMusicNode(m_children[index]))
            static_cast<CZkMusicNode*>(m_children[index])->NotifyParamWithValue(parameter, value);
    }
}

// The product of the speed property, the state value when speed is state driven, and the modulator
// value when the speed bit is in use and an RTPC manager exists. Example: 1.5 times a state value
// of 2 gives 3.
float CZkMusicNode::OwnSpeedFactor(const ZkRTPCKey& key) const
{
    float factor = GetFloatProperty(kPropPlaybackSpeed);
    if ((StateDrivenMask() & (1ull << kParamPlaybackSpeed)) != 0)
        factor *= StateValue(kParamPlaybackSpeed);
    if ((ParamTargets().UsedBits() & (1ull << kParamPlaybackSpeed)) != 0 && g_pRTPCMgr != nullptr)
        factor *= g_pRTPCMgr->GetModulatorValue(&ParamTargets(), kParamPlaybackSpeed, key);
    return factor;
}

// Multiplies by the factor of this node and of each music parent, stopping at the first node that
// is not music. Example: a value of 1, this node at 1.5 and its parent at 2 give 3.
float CZkMusicNode::EffectivePlaybackSpeed(float value, const ZkRTPCKey& key) const
{
    for (const CZkHierarchyNode* node = this; node != nullptr && IsMusicNode(node); node = node->Parent())
        value *= static_cast<const CZkMusicNode*>(node)->OwnSpeedFactor(key);
    return value;
}

// Returns the grid of the nearest music node in the chain that has its own grid, or a
// default-constructed static grid when none does.
const ZkMusicGrid& CZkMusicNode::EffectiveGrid() const
{
    static const ZkMusicGrid kNoGrid{};
    for (const CZkHierarchyNode* node = this; node != nullptr && IsMusicNode(node); node = node->Parent())
    {
        const auto* music = static_cast<const CZkMusicNode*>(node);
        if ((music->m_musicFlags & kFlagOwnGrid) != 0)
            return music->m_grid;
    }
    return kNoGrid;
}

// Stingers are gathered from the topmost music parent down to this node, and a lower level's
// stinger replaces one with the same trigger id. EraseSwap does not keep the order of out. If
// AddLast fails, ZK_Fail is returned with out partly filled.
ZKRESULT CZkMusicNode::EffectiveStingers(ZK::ZkArray<ZkMusicStinger>& out) const
{
    out.RemoveAll();
    // The chain from this node up; walked from the top down without a list of its own.
    uint32_t depth = 0;
    for (const CZkHierarchyNode* node = this; node != nullptr && IsMusicNode(node); node = node->Parent())
        ++depth;
    while (depth-- > 0)
    {
        // Each level is found by walking up from this node, which costs depth squared steps in
        // all.
        const CZkHierarchyNode* level = this;
        for (uint32_t up = 0; up < depth; ++up)
            level = level->Parent();
        for (const ZkMusicStinger& stinger : static_cast<const CZkMusicNode*>(level)->m_stingers)
        {
            for (uint32_t index = 0; index < out.Length(); ++index)
            {
                if (out[index].triggerID == stinger.triggerID)
                {
                    out.EraseSwap(index);
                    break;
                }
            }
            if (out.AddLast(stinger) == nullptr)
                return ZK_Fail;
        }
    }
    return ZK_Success;
}

// The target id is read from its property whatever the override flag says.
void CZkMusicNode::MidiTarget(bool& overrides, ZkUniqueID& target, bool& isBus) const
{
    overrides = (m_musicFlags & kFlagOverridesTarget) != 0;
    target = static_cast<ZkUniqueID>(GetIntProperty(kPropMidiTarget));
    isBus = (m_musicFlags & kFlagTargetIsBus) != 0;
}

void CZkMusicNode::MidiTempo(bool& overrides, float& tempo) const
{
    overrides = (m_musicFlags & kFlagOverridesTempo) != 0;
    tempo = GetFloatProperty(kPropMidiTempo);
}

// Children are asked first, then this node's own chain.
bool CZkMusicNode::HasSubscriptionInChildren(ZkUniqueID groupID) const
{
    for (uint32_t index = 0; index < m_childCount; ++index)
    {
        if (m_children[index]->HasSubscriptionInChain(groupID, false))
            return true;
    }
    return HasSubscriptionInChain(groupID, false);
}
} // namespace ZK::MusicEngine
