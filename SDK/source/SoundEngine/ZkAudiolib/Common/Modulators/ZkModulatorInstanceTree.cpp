/*
 * Keeps counted references to modulator instances keyed by game-parameter keys: one slot for the
 * global level, plus a tree whose levels follow the key's levels from the game object down, each
 * level an array of nodes sorted by key part. Lookups binary-search each level with LowerBound;
 * writes create the path with Insert and store through Store, which takes a reference on the new
 * instance and drops the old one. Removal and failed insertion prune nodes that hold no instance
 * and have no children, so empty paths do not build up. Term releases every instance and frees
 * every array.
 */
#include "ZkAudiolib/Common/Modulators/ZkModulatorInstanceTree.h"

#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"

#include <cstring>

namespace ZK::SoundEngine
{
// Returns the first index whose part is not below part, or count when every part is smaller. For
// parts {3, 7, 9}: part 7 gives 1, part 8 gives 2, part 10 gives 3.
uint32_t ZkModulatorInstanceTree::LowerBound(const NodeArray& array, uint64_t part)
{
    uint32_t low = 0;
    uint32_t high = array.count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (array.items[middle].part < part)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

ZkModulatorInstanceTree::Node* ZkModulatorInstanceTree::Find(const NodeArray& array, uint64_t part)
{
    const uint32_t index = LowerBound(array, part);
    // Null when the part is absent.
    return index < array.count && array.items[index].part == part ? &array.items[index] : nullptr;
}

ZkModulatorInstanceTree::Node* ZkModulatorInstanceTree::Insert(NodeArray& array, uint64_t part)
{
    const uint32_t index = LowerBound(array, part);
    // A part that is already present returns its node, so Insert also serves as find-or-insert
    // along a path.
    if (index < array.count && array.items[index].part == part)
        return &array.items[index];
    if (array.count == array.capacity)
    {
        const uint64_t capacity = ZK::ZkArray<Node>::GrownCapacity(array.capacity);
        // Null when the grown byte size would not fit in 32 bits; the array is left as it was.
        if (capacity > UINT32_MAX / sizeof(Node))
            return nullptr;
        // If Realloc fails, the old buffer and count stay valid. A node pointer taken earlier from
        // this array can move after a growth.
        void* grown = ZK::MemoryMgr::Realloc(kPool, array.items, static_cast<size_t>(capacity * sizeof(Node)));
        if (grown == nullptr)
            return nullptr;
        array.items = static_cast<Node*>(grown);
        array.capacity = static_cast<uint32_t>(capacity);
    }
    // Opens a gap at index while keeping the array sorted. Nodes are moved bitwise, so their child
    // arrays go with them by pointer. When appending, count - index is 0 and nothing moves.
    std::memmove(static_cast<void*>(array.items + index + 1), array.items + index, sizeof(Node) * (array.count - index));
    ++array.count;
    Node& node = array.items[index];
    node.part = part;
    node.slot = Slot{nullptr, 0};
    node.children = NodeArray{};
    return &node;
}

void ZkModulatorInstanceTree::ReleaseSlot(Slot& slot)
{
    // The reference is released only when hasInstance is set.
    if (slot.hasInstance && slot.instance != nullptr)
        slot.instance->Release();
    slot = Slot{nullptr, 0};
}

void ZkModulatorInstanceTree::FreeArray(NodeArray& array)
{
    for (uint32_t index = 0; index < array.count; ++index)
    {
        ReleaseSlot(array.items[index].slot);
        FreeArray(array.items[index].children);
    }
    if (array.items != nullptr)
        ZK::MemoryMgr::Free(kPool, array.items);
    // Leaves an empty array (no buffer, count 0) that can be filled again.
    array = NodeArray{};
}

void ZkModulatorInstanceTree::PruneArray(NodeArray& array)
{
    // Compacts the array in place and keeps the order. A node survives only if it holds an
    // instance or has children.
    uint32_t kept = 0;
    for (uint32_t index = 0; index < array.count; ++index)
    {
        Node& node = array.items[index];
        if (!node.slot.hasInstance && node.children.count == 0)
        {
            // The child array has count 0 here, so this only frees any buffer it still holds.
            FreeArray(node.children);
            continue;
        }
        array.items[kept++] = node;
    }
    array.count = kept;
    // Once nothing is kept, the buffer itself is freed too.
    if (kept == 0)
        FreeArray(array);
}

void ZkModulatorInstanceTree::PruneTree(NodeArray& array)
{
    // Children are pruned first, so a parent whose children have all gone is dropped in the same
    // pass.
    for (uint32_t index = 0; index < array.count; ++index)
        PruneTree(array.items[index].children);
    PruneArray(array);
}

CZkModulatorInstance* ZkModulatorInstanceTree::Descend(const ZkRTPCKey& key, bool retryWildcard) const
{
    const uint32_t deepest = key.DeepestLevel();
    if (deepest == ZkRTPCKeyLevel_Global)
        return m_global.hasInstance ? m_global.instance : nullptr;
    const NodeArray* array = &m_branches;
    for (uint32_t level = ZkRTPCKeyLevel_GameObject;; ++level)
    {
        const Node* node = Find(*array, PartOf(key, level));
        // The exact part is tried first. The wildcard is tried per level only when the exact part
        // is missing.
        if (node == nullptr && retryWildcard)
            node = Find(*array, RTPCWildcardPart(level));
        if (node == nullptr)
            return nullptr;
        // Only the deepest level's slot answers. Slots on the path above it are not consulted.
        if (level == deepest)
            return node->slot.hasInstance ? node->slot.instance : nullptr;
        array = &node->children;
    }
}

ZkModulatorInstanceTree::Slot* ZkModulatorInstanceTree::FindOrInsertSlot(const ZkRTPCKey& key)
{
    const uint32_t deepest = key.DeepestLevel();
    if (deepest == ZkRTPCKeyLevel_Global)
        return &m_global;
    NodeArray* array = &m_branches;
    for (uint32_t level = ZkRTPCKeyLevel_GameObject;; ++level)
    {
        // Creates any missing node on the path. A failure leaves the nodes created so far empty.
        Node* node = Insert(*array, PartOf(key, level));
        if (node == nullptr)
        {
            // The path made so far holds nothing: it goes again.
            PruneTree(m_branches);
            return nullptr;
        }
        if (level == deepest)
            return &node->slot;
        array = &node->children;
    }
}

void ZkModulatorInstanceTree::Store(Slot& slot, CZkModulatorInstance* instance)
{
    // Storing the instance already held does nothing, which avoids a release that might free it.
    if (slot.hasInstance && slot.instance == instance)
        return;
    if (instance != nullptr)
        instance->AddRef();
    // The slot takes the new value before the old reference is released, so it never names a
    // released instance. Storing null clears the slot.
    Slot old = slot;
    slot = Slot{instance, static_cast<uint8_t>(instance != nullptr)};
    ReleaseSlot(old);
}

void ZkModulatorInstanceTree::RemoveFrom(NodeArray& array, uint32_t level, const ZkRTPCKey& key, uint32_t deepest)
{
    Node* node = Find(array, PartOf(key, level));
    // A key with no path is a no-op.
    if (node == nullptr)
        return;
    if (level == deepest)
        ReleaseSlot(node->slot);
    else
        RemoveFrom(node->children, level + 1, key, deepest);
    // Runs at every level on the way back up, so nodes emptied by the release are dropped.
    PruneArray(array);
}

void ZkModulatorInstanceTree::RemoveKey(const ZkRTPCKey& key)
{
    const uint32_t deepest = key.DeepestLevel();
    if (deepest == ZkRTPCKeyLevel_Global)
        ReleaseSlot(m_global);
    else
        RemoveFrom(m_branches, ZkRTPCKeyLevel_GameObject, key, deepest);
}

bool ZkModulatorInstanceTree::HasOverride(const ZkRTPCKey& subscriberKey, const ZkRTPCKey& changedKey) const
{
    // The root is the game-object level's array: a null node stands for it.
    return RTPCKeyHasOverride(
        static_cast<const Node*>(nullptr), subscriberKey, changedKey,
        [this](const Node* parent, uint64_t part) -> const Node* {
            // A null parent stands for the root, which is the game-object level array m_branches.
            return Find(parent != nullptr ? parent->children : m_branches, part);
        },
        [](const Node* node) { return node->slot.hasInstance != 0; });
}

void ZkModulatorInstanceTree::Term()
{
    ReleaseSlot(m_global);
    // The global slot and the tree are both emptied, so the tree can be reused afterwards.
    FreeArray(m_branches);
}
} // namespace ZK::SoundEngine
