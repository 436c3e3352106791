/*
 * Keeps a parameter's scoped values in a tree whose root is the global scope and whose children,
 * one level per key part, sit in sorted arrays. The file-local helpers walk a key's exact path,
 * insert a child in order, and prune nodes that hold no value and have no children, so only nodes
 * on the way to a value stay. FindBestMatch descends with wildcard fallback and then climbs to the
 * nearest stored value. SetValue builds the path and takes it back out when memory runs out.
 */
#include "ZkAudiolib/Common/Parameters/ZkRTPCKeyTree.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"

#include <algorithm>
#include <cstdint>

namespace ZK::SoundEngine
{
namespace
{
using ChildArray = ZK::ZkArray<ZkRTPCValueNode>;
constexpr ZkMemoryId kTreePool = ZkMemID_Default;

// The nodes along a key's exact path, root first.
struct ExactWalk
{
    // Index is the level. Entries past reached stay null.
    ZkRTPCValueNode* nodes[kRTPCKeyLevels + 1] = {};
    uint32_t reached = 0; // deepest level whose node exists
};

// Stops at the first missing child, so reached < depth means the key's own node does not exist.
ExactWalk WalkExact(ZkRTPCValueNode& root, const ZkRTPCKey& key, uint32_t depth)
{
    ExactWalk walk;
    walk.nodes[0] = &root;
    for (uint32_t level = 1; level <= depth; ++level)
    {
        ZkRTPCValueNode* child = ZkSortedKeyArray::Find(*walk.nodes[level - 1], RTPCKeyPart(key, level));
        if (child == nullptr)
            break;
        walk.nodes[level] = child;
        walk.reached = level;
    }
    return walk;
}

// Only the child arrays are freed, deepest first. Each node lives inside its parent's array, and
// the root is a member.
void FreeChildren(ZkRTPCValueNode& node)
{
    if (node.children == nullptr)
        return;
    for (ZkRTPCValueNode& child : *node.children)
        FreeChildren(child);
    ZK::ZkDelete(kTreePool, node.children);
    node.children = nullptr;
}

void EraseChild(ZkRTPCValueNode& parent, const ZkRTPCValueNode* child)
{
    // child must point into parent's array, since the index comes from pointer difference. Erase
    // shifts later entries, so pointers to them go stale.
    const uint32_t index = static_cast<uint32_t>(child - parent.children->Data());
    parent.children->Erase(index);
    // Dropping an emptied array keeps the rule that a node without children has a null array.
    if (parent.children->IsEmpty())
    {
        ZK::ZkDelete(kTreePool, parent.children);
        parent.children = nullptr;
    }
}

// The child with part, inserted in order when absent; null when memory runs out.
ZkRTPCValueNode* FindOrInsertChild(ZkRTPCValueNode& parent, uint64_t part)
{
    // LowerBound gives the slot that keeps the order: with parts {3, 7}, part 5 gets index 1 and
    // lands between them.
    const uint32_t index = ZkSortedKeyArray::LowerBound(parent, part);
    if (index < parent.ChildCount() && (*parent.children)[index].keyPart == part)
        return &(*parent.children)[index];
    if (parent.children == nullptr)
    {
        parent.children = ZK::ZkNew<ChildArray>(kTreePool);
        if (parent.children == nullptr)
            return nullptr;
    }
    ZkRTPCValueNode fresh;
    fresh.keyPart = part;
    ZkRTPCValueNode* inserted = parent.children->Insert(index, fresh);
    // A failed insert into a new array would leave an empty array behind, so it is freed again.
    if (inserted == nullptr && parent.children->IsEmpty())
    {
        ZK::ZkDelete(kTreePool, parent.children);
        parent.children = nullptr;
    }
    return inserted;
}

// Prunes the emptied nodes of the walk, deepest first.
void PruneWalk(ExactWalk& walk)
{
    // Ancestors of a non-empty node are non-empty, so the first non-empty node ends the pruning.
    // Level 0, the root, is never erased.
    for (uint32_t level = walk.reached; level >= 1; --level)
    {
        if (!walk.nodes[level]->IsEmpty())
            return;
        EraseChild(*walk.nodes[level - 1], walk.nodes[level]);
    }
}

// Removes below node every value matched by key, node being at level; prunes emptied children.
void RemoveMatchingBelow(ZkRTPCValueNode& node, uint32_t level, const ZkRTPCKey& key, uint32_t keyDepth)
{
    // Instance-level nodes are the deepest and have no children to visit.
    if (node.children == nullptr || level >= kRTPCKeyLevels)
        return;
    const uint32_t childLevel = level + 1;
    const bool named = key.HasPart(childLevel);
    // Walking backwards means erasing a child never shifts the children still to be visited.
    for (uint32_t index = node.ChildCount(); index-- > 0;)
    {
        ZkRTPCValueNode& child = (*node.children)[index];
        // A wildcard part in key visits every child.
        if (named && child.keyPart != RTPCKeyPart(key, childLevel))
            continue;
        RemoveMatchingBelow(child, childLevel, key, keyDepth);
        // A value at this level is matched when the key names nothing deeper.
        if (keyDepth <= childLevel)
            child.hasValue = 0;
        if (child.IsEmpty())
            EraseChild(node, &child);
        // Erasing the last child freed the array, so it must not be indexed again.
        if (node.children == nullptr)
            return;
    }
}

uint32_t CountValues(const ZkRTPCValueNode& node)
{
    uint32_t count = node.hasValue != 0 ? 1u : 0u;
    if (node.children != nullptr)
    {
        for (const ZkRTPCValueNode& child : *node.children)
            count += CountValues(child);
    }
    return count;
}
} // namespace

uint64_t RTPCKeyPart(const ZkRTPCKey& key, uint32_t level)
{
    switch (level)
    {
    case ZkRTPCKeyLevel_GameObject: return reinterpret_cast<uintptr_t>(key.gameObject);
    case ZkRTPCKeyLevel_PlayingID: return key.playingID;
    case ZkRTPCKeyLevel_MidiTarget: return key.midiTargetID;
    case ZkRTPCKeyLevel_MidiChannel: return key.midiChannel;
    case ZkRTPCKeyLevel_MidiNote: return key.midiNote;
    case ZkRTPCKeyLevel_Instance: return reinterpret_cast<uintptr_t>(key.instance);
    default: return 0;
    }
}

uint64_t RTPCWildcardPart(uint32_t level)
{
    return level == ZkRTPCKeyLevel_MidiChannel || level == ZkRTPCKeyLevel_MidiNote ? kZkMidiAny : 0;
}

float* ZkRTPCKeyTree::FindBestMatch(ZkRTPCKey& key)
{
    if (key.IsGlobal())
        return m_root.hasValue != 0 ? &m_root.value : nullptr;

    ZkRTPCValueNode* path[kRTPCKeyLevels + 1] = {&m_root};
    uint32_t reached = 0;
    // Descend while this level's part or a deeper one is set (the key may lose parts on the way).
    for (uint32_t level = 1; level <= kRTPCKeyLevels && level <= key.DeepestLevel(); ++level)
    {
        ZkRTPCValueNode* child = ZkSortedKeyArray::Find(*path[level - 1], RTPCKeyPart(key, level));
        // The instance level has no wildcard child. Clearing the part tells the caller the descent
        // went through the wildcard.
        if (child == nullptr && key.HasPart(level) && level != ZkRTPCKeyLevel_Instance)
        {
            key.ClearPart(level);
            child = ZkSortedKeyArray::Find(*path[level - 1], RTPCWildcardPart(level));
        }
        if (child == nullptr)
            break;
        path[level] = child;
        reached = level;
    }

    // Climbs from the deepest node reached up to the root, taking the first value found.
    for (uint32_t level = reached + 1; level-- > 0;)
    {
        if (path[level]->hasValue != 0)
        {
            // The caller learns the scope of the answer (see the header).
            const uint32_t firstCleared = level <= ZkRTPCKeyLevel_GameObject
                                              ? level + 1
                                              : std::max<uint32_t>(level + 1, ZkRTPCKeyLevel_Instance);
            for (uint32_t below = firstCleared; below <= kRTPCKeyLevels; ++below)
                key.ClearPart(below);
            return &path[level]->value;
        }
    }
    return nullptr;
}

ZkRTPCKeyPath ZkRTPCKeyTree::FindPath(const ZkRTPCKey& key)
{
    const uint32_t depth = key.DeepestLevel();
    ExactWalk walk = WalkExact(m_root, key, depth);
    ZkRTPCKeyPath path;
    // The own node is left out of the parent search. With depth 3 fully reached, levels 2, 1 and 0
    // are scanned; if only level 1 was reached, levels 1 and 0 are.
    const uint32_t ancestors = walk.reached == depth ? depth : walk.reached + 1;
    if (walk.reached == depth)
    {
        path.node = walk.nodes[depth];
        path.exact = path.node->hasValue != 0 ? &path.node->value : nullptr;
        path.hasChildren = path.node->HasChildren();
    }
    for (uint32_t level = ancestors; level-- > 0;)
    {
        if (walk.nodes[level]->hasValue != 0)
        {
            path.parent = &walk.nodes[level]->value;
            break;
        }
    }
    return path;
}

bool ZkRTPCKeyTree::SetValue(const ZkRTPCKey& key, float value)
{
    const uint32_t depth = key.DeepestLevel();
    ZkRTPCValueNode* node = &m_root;
    for (uint32_t level = 1; level <= depth; ++level)
    {
        // Creates each missing node on the way, in sorted position.
        ZkRTPCValueNode* child = FindOrInsertChild(*node, RTPCKeyPart(key, level));
        if (child == nullptr)
        {
            // Nodes made on the way hold nothing: take them out again.
            ExactWalk walk = WalkExact(m_root, key, depth);
            PruneWalk(walk);
            return false;
        }
        node = child;
    }
    node->value = value;
    node->hasValue = 1;
    return true;
}

void ZkRTPCKeyTree::Remove(const ZkRTPCKey& key)
{
    const uint32_t depth = key.DeepestLevel();
    ExactWalk walk = WalkExact(m_root, key, depth);
    if (walk.reached != depth)
        return;
    // The node stays if it still has children below it.
    walk.nodes[depth]->hasValue = 0;
    PruneWalk(walk);
}

void ZkRTPCKeyTree::RemoveMatching(const ZkRTPCKey& key)
{
    if (key.IsGlobal())
    {
        // The global key matches every value, including the root's.
        Term();
        return;
    }
    RemoveMatchingBelow(m_root, ZkRTPCKeyLevel_Global, key, key.DeepestLevel());
}

bool ZkRTPCKeyTree::HasOverride(const ZkRTPCKey& subscriberKey, const ZkRTPCKey& changedKey) const
{
    // The best match only reads the tree (it rewrites the caller's copy of the key).
    auto& tree = const_cast<ZkRTPCKeyTree&>(*this);
    // FindBestMatch rewrites its key, so copies are used.
    ZkRTPCKey subscriber = subscriberKey;
    ZkRTPCKey changed = changedKey;
    // Compares slot addresses: the same stored value read from both keys means no override.
    return tree.FindBestMatch(subscriber) != tree.FindBestMatch(changed);
}

uint32_t ZkRTPCKeyTree::ValueCount() const { return CountValues(m_root); }

void ZkRTPCKeyTree::Term()
{
    FreeChildren(m_root);
    // The root's value is reset by hand, because only child arrays are freed.
    m_root.hasValue = 0;
    m_root.value = 0.0f;
}
} // namespace ZK::SoundEngine
