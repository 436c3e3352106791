// The playlist container's histories and its step-mode selection.
#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

#include <algorithm>
#include <functional>

namespace ZK::SoundEngine
{
// A sequence history, or a random one sized by the entry count and avoid-repeat count; when
// weighted, both its total and remaining weight start at the entries' total weight. Null when
// Create fails.
CZkPlayHistory* CZkPlaylistContainerNode::NewHistory() const
{
    if (m_playMode != kPlayModeRandom)
        return CZkSequenceHistory::Create();
    CZkRandomHistory* history = CZkRandomHistory::Create(m_entries->Count(), m_avoidRepeatCount);
    if (history != nullptr && m_weighted)
        history->totalWeight = history->remainingWeight = static_cast<int32_t>(m_entries->TotalWeight());
    return history;
}

// Binary search over m_objectHistories, kept sorted by object pointer (std::less gives pointers a
// total order); returns where object is or would be inserted, so with [A, C] and A < B < C, B
// gives 1 and found false.
uint32_t CZkPlaylistContainerNode::FindObject(CZkGameObject* object, bool& found) const
{
    const ObjectHistory* at = std::lower_bound(m_objectHistories.begin(), m_objectHistories.end(), object,
                                               [](const ObjectHistory& entry, CZkGameObject* key) {
                                                   return std::less<>()(entry.object, key);
                                               });
    found = at != m_objectHistories.end() && at->object == object;
    return static_cast<uint32_t>(at - m_objectHistories.begin());
}

// Global scope, or no object, uses the one global history, created on first use; otherwise a
// missing per-object history is created and inserted, and the result is null when either step runs
// out of memory.
CZkPlayHistory* CZkPlaylistContainerNode::FindOrCreateHistory(CZkGameObject* object)
{
    if (m_globalScope || object == nullptr)
    {
        if (m_globalHistory == nullptr)
            m_globalHistory = NewHistory();
        return m_globalHistory;
    }
    bool found = false;
    const uint32_t index = FindObject(object, found);
    if (found)
        return m_objectHistories[index].history;
    CZkPlayHistory* history = NewHistory();
    if (history != nullptr && !SetObjectHistory(object, history))
    {
        history->Release();
        return nullptr;
    }
    return history;
}

// On success the container owns history and a replaced one is released; on false the caller still
// owns it.
bool CZkPlaylistContainerNode::SetObjectHistory(CZkGameObject* object, CZkPlayHistory* history)
{
    bool found = false;
    const uint32_t index = FindObject(object, found);
    if (found)
    {
        m_objectHistories[index].history->Release();
        m_objectHistories[index].history = history;
        return true;
    }
    // The game object tells the container when it goes, so its history goes with it.
    CZkPerObjectNodeList* nodes = static_cast<CZkRegisteredObj*>(object)->GetOrCreatePerObjectNodeList();
    return nodes != nullptr && nodes->AddNode(ID(), false) == ZK_Success &&
           m_objectHistories.Insert(index, ObjectHistory{object, history}) != nullptr;
}

// The total the history must agree with: the entries' total weight for weighted random, else
// kDefaultEntryWeight per entry, taken in 64 bits.
bool CZkPlaylistContainerNode::Fits(const CZkPlayHistory& history) const
{
    const uint32_t count = m_entries->Count();
    const bool weighted = m_playMode == kPlayModeRandom && m_weighted;
    return history.IsConsistent(count, weighted ? m_entries->TotalWeight() : int64_t{kDefaultEntryWeight} * count);
}

void CZkPlaylistContainerNode::ClearHistories()
{
    for (ObjectHistory& entry : m_objectHistories)
        entry.history->Release();
    m_objectHistories.Term();
    if (m_globalHistory != nullptr)
        m_globalHistory->Release();
    m_globalHistory = nullptr;
}

// Nothing is reset for a continuous playlist; a null object clears every history, and in global
// scope a single object has nothing of its own to reset.
void CZkPlaylistContainerNode::ResetHistory(CZkGameObject* object)
{
    if (m_continuous)
        return;
    if (object == nullptr)
    {
        ClearHistories();
        return;
    }
    if (m_globalScope)
        return;
    bool found = false;
    const uint32_t index = FindObject(object, found);
    if (!found)
        return;
    m_objectHistories[index].history->Release();
    m_objectHistories.Erase(index);
}

// Unlike ResetHistory, the object's history goes whatever the continuous flag or scope, before the
// base class drops its own data.
ZKRESULT CZkPlaylistContainerNode::RemoveGameObjectData(CZkGameObject* object)
{
    bool found = false;
    const uint32_t index = FindObject(object, found);
    if (found)
    {
        m_objectHistories[index].history->Release();
        m_objectHistories.Erase(index);
    }
    return CZkContainerNode::RemoveGameObjectData(object);
}

// Returns the entry's node with a reference the caller releases; a node that is this container or
// one of its ancestors is refused, so the playlist never plays itself.
CZkHierarchyNode* CZkPlaylistContainerNode::EntryChild(uint32_t index) const
{
    if (g_pObjectIndex == nullptr || index >= m_entries->Count())
        return nullptr;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(m_entries->ID(index), false));
    for (const CZkHierarchyNode* level = this; node != nullptr && level != nullptr; level = level->Parent())
    {
        if (level == node)
        {
            node->Release();
            return nullptr;
        }
    }
    return node;
}

CZkHierarchyNode* CZkPlaylistContainerNode::PlayableEntry(uint32_t index, CZkGameObject* object) const
{
    CZkHierarchyNode* node = EntryChild(index);
    uint8_t status = 0;
    if (node != nullptr && !CheckPlayable(node, object, status))
    {
        node->Release();
        return nullptr;
    }
    return node;
}

// Sequence histories step on their own; a random one draws afresh on the first attempt, in shuffle
// mode or with no previous pick, otherwise with 4 entries and previous 2 indices 3, 0, 1 and 2 are
// probed in turn and the first eligible one is recorded as recent. -1 when none is eligible.
int32_t CZkPlaylistContainerNode::NextIndex(CZkPlayHistory& history, bool firstAttempt, int32_t previous)
{
    const uint32_t count = m_entries->Count();
    if (history.HistoryKind() == CZkPlayHistory::Kind::Sequence)
        return static_cast<CZkSequenceHistory&>(history).Step(count, m_reverseAtEnd, nullptr);
    auto& random = static_cast<CZkRandomHistory&>(history);
    const ZkRandomSettings settings = RandomSettings();
    if (firstAttempt || m_randomType != 0 || previous < 0)
        return random.RandomIndex(*m_entries, settings, nullptr, ZK::ZkLcg64::Engine());
    // Standard random mode probes onwards from a pick that could not play instead of drawing again.
    for (uint32_t step = 1; step <= count; ++step)
    {
        const uint32_t index = (static_cast<uint32_t>(previous) + step) % count;
        if (random.IsEligible(index, settings))
        {
            random.RecordRecent(*m_entries, settings, index);
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

// selected, when given, ends with the last index tried (0 before any); a single entry skips the
// history, a history that no longer fits the entries gives nothing, and at most count picks are
// tried before giving up.
CZkHierarchyNode* CZkPlaylistContainerNode::SelectForStep(CZkGameObject* object, int32_t* selected)
{
    int32_t ignored = -1;
    int32_t& chosen = selected != nullptr ? *selected : ignored;
    chosen = 0;
    const uint32_t count = m_entries != nullptr ? m_entries->Count() : 0;
    if (count == 0)
        return nullptr;
    if (count == 1)
        return PlayableEntry(0, object);
    CZkPlayHistory* history = FindOrCreateHistory(object);
    if (history == nullptr || !Fits(*history))
        return nullptr;
    int32_t index = -1;
    for (uint32_t attempt = 0; attempt < count; ++attempt)
    {
        index = NextIndex(*history, attempt == 0, index);
        if (index < 0)
            return nullptr;
        chosen = index;
        if (CZkHierarchyNode* node = PlayableEntry(static_cast<uint32_t>(index), object))
            return node;
    }
    return nullptr;
}
} // namespace ZK::SoundEngine
