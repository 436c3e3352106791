/*
 * Reads the switch container's own payload after the shared music payload: rules, a continue flag,
 * a list of argument groups with their kinds (state or switch), and a decision tree. m_groups and
 * m_kinds are parallel arrays of m_argumentCount entries, replaced as a whole on each read. When
 * collecting streamed media, the current state or switch value of each group (or the request's
 * override) forms a path, which the tree resolves to one child id; that child is collected as
 * active and all the others as inactive. With game-sync preparation enabled and exactly one
 * argument, preparation goes by value through OnPreparedValue instead of preparing every child.
 */
#include "MusicEngine/CZkMusicSwitchContainer.h"

#include "MusicEngine/NewIndexedNode.h"
#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkKeyValueList.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

#include <ZK/SoundEngine/Common/ZkRTPCKey.h>

namespace ZK::MusicEngine
{
using namespace SoundEngine;

namespace
{
constexpr ZkMemoryId kArgumentPool = ZkMemID_BankObjects;
// The most arguments a path of values is built for on the stack.
constexpr uint32_t kMaxPathOnStack = 32;
} // namespace

CZkMusicSwitchContainer* CZkMusicSwitchContainer::Create(ZkUniqueID id)
{
    return NewIndexedNode<CZkMusicSwitchContainer>(id);
}

CZkMusicSwitchContainer::~CZkMusicSwitchContainer()
{
    // Only the single-argument registration is undone, matching the one-argument condition of
    // game-sync preparation; the kind argument is 1 for a state group and 0 otherwise.
    if (m_preparations > 0 && g_pStateMgr != nullptr && m_argumentCount == 1)
        g_pStateMgr->RemoveGroupNode(this, m_kinds[0] == kArgumentState ? 1 : 0, m_groups[0]);
    FreeArguments();
}

// Leaves the container with no arguments. It runs before each re-read and after a failed
// allocation.
void CZkMusicSwitchContainer::FreeArguments()
{
    if (m_groups != nullptr)
        ZK::MemoryMgr::Free(kArgumentPool, m_groups);
    if (m_kinds != nullptr)
        ZK::MemoryMgr::Free(kArgumentPool, m_kinds);
    m_groups = nullptr;
    m_kinds = nullptr;
    m_argumentCount = 0;
}

ZKRESULT CZkMusicSwitchContainer::ReadFromBank(const uint8_t* payload, uint32_t size)
{
    // Any category other than music switch is refused before the payload is read.
    if (Category() != kCategoryMusicSwitch)
        return ZK_AlreadyExists;
    ZK::ZkByteCursor cursor(payload, size);
    ZKRESULT result = ReadMusicNodePayload(cursor);
    if (result != ZK_Success || (result = ReadRules(cursor)) != ZK_Success)
        return result;
    uint8_t continueFlag = 0;
    uint32_t count = 0;
    // Each argument takes one id and one kind byte. The payload stores all the group ids first,
    // then all the kinds.
    if (!cursor.Read(continueFlag) || !cursor.Read(count) || !cursor.Holds(count, sizeof(ZkUniqueID) + 1))
        return ZK_InvalidFile;
    m_continue = continueFlag != 0 ? 1 : 0;
    // The old arguments go first, so if allocation fails the container is left with none rather
    // than with stale ones.
    FreeArguments();
    if (count > 0)
    {
        m_groups = static_cast<ZkUniqueID*>(ZK::MemoryMgr::Malloc(kArgumentPool, sizeof(ZkUniqueID) * count));
        m_kinds = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kArgumentPool, count));
        if (m_groups == nullptr || m_kinds == nullptr)
        {
            FreeArguments();
            return ZK_InsufficientMemory;
        }
        m_argumentCount = count;
        for (uint32_t index = 0; index < count; ++index)
            cursor.Read(m_groups[index]);
        for (uint32_t index = 0; index < count; ++index)
            cursor.Read(m_kinds[index]);
    }
    uint32_t treeSize = 0;
    uint8_t mode = 0;
    if (!cursor.Read(treeSize) || !cursor.Read(mode) || cursor.Remaining() < treeSize)
        return ZK_InvalidFile;
    m_tree.mode = mode;
    // The tree receives its bytes together with the argument count that was just read.
    return m_tree.SetData(cursor.Take(treeSize), treeSize, count);
}

ZKRESULT CZkMusicSwitchContainer::SetIntProperty(uint32_t id, int32_t value)
{
    if (id == kPropTreeMode)
    {
        // The mode is kept as a single byte, so only the low 8 bits of value survive.
        m_tree.mode = static_cast<uint8_t>(value);
        return ZK_Success;
    }
    return CZkMusicContainer::SetIntProperty(id, value);
}

void CZkMusicSwitchContainer::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    const CZkHierarchyNode* chosen = nullptr;
    if (active)
    {
        // The path's values: on the stack for the usual few arguments, from the engine's memory
        // for more. Without that memory no child is taken for the chosen one: all are inactive.
        uint32_t onStack[kMaxPathOnStack] = {};
        ZK::ZkArray<uint32_t> onHeap;
        uint32_t* path = onStack;
        // For example, 3 arguments use onStack, while 40 use onHeap. If that reservation fails,
        // path stays null.
        if (m_argumentCount > kMaxPathOnStack)
            path = onHeap.Reserve(m_argumentCount) == ZK_Success ? onHeap.Data() : nullptr;
        const ZkRTPCKey key = ZkRTPCKey::ForObject(request.gameObject);
        for (uint32_t index = 0; index < m_argumentCount; ++index)
        {
            const ZkUniqueID group = m_groups[index];
            // Every group is recorded in the request, even when no path can be built.
            request.groups.AddLast(ZkStreamedMediaRequest::GroupEntry(group, m_kinds[index]));
            if (path == nullptr)
                continue;
            // The request's override value stands in for the current value of its group.
            if (request.overrideGroupID != 0 && group == request.overrideGroupID)
                path[index] = request.overrideValue;
            else if (m_kinds[index] == kArgumentState)
                path[index] = g_pStateMgr != nullptr ? g_pStateMgr->GetState(group) : 0;
            else
                path[index] = g_pSwitchMgr != nullptr ? g_pSwitchMgr->GetSwitch(group, key) : 0;
        }
        // With no path, target is 0 and no child is chosen.
        const ZkUniqueID target = path != nullptr ? m_tree.ResolvePath(ID(), path, m_argumentCount, 0, nullptr, nullptr) : 0;
        for (uint32_t index = 0; index < ChildCount(); ++index)
        {
            // If several children share the target id, the last one wins.
            if (target != 0 && ChildAt(static_cast<uint16_t>(index))->ID() == target)
                chosen = ChildAt(static_cast<uint16_t>(index));
        }
        if (chosen != nullptr)
            chosen->CollectStreamedMedia(request, true);
    }
    // The chosen child is skipped here because it was already collected as active. When the
    // container is inactive or nothing was chosen, every child is collected as inactive.
    for (uint32_t index = 0; index < ChildCount(); ++index)
    {
        const CZkHierarchyNode* child = ChildAt(static_cast<uint16_t>(index));
        if (child != chosen)
            child->CollectStreamedMedia(request, false);
    }
}

bool CZkMusicSwitchContainer::PreparesByGameSync() const
{
    // Both conditions are needed: the engine setting must be non-zero, and there must be exactly
    // one argument.
    return GetEngineSettings().gameSyncPreparation != 0 && m_argumentCount == 1;
}

ZKRESULT CZkMusicSwitchContainer::PrepareMedia()
{
    return PreparesByGameSync() ? PrepareByGameSync() : CZkMusicContainer::PrepareMedia();
}

void CZkMusicSwitchContainer::UnprepareMedia()
{
    if (PreparesByGameSync())
        UnprepareByGameSync();
    else
        CZkMusicContainer::UnprepareMedia();
}

ZKRESULT CZkMusicSwitchContainer::OnPreparedValue(ZkUniqueID value, bool prepare)
{
    // Does nothing unless the container is prepared and has a single argument.
    if (m_preparations == 0 || m_argumentCount != 1)
        return ZK_Success;
    // The value is mapped to a child id through the tree. A value with no entry is ignored.
    const ZkUniqueID node = CZkKeyValueList::Find(m_tree, value);
    if (node == 0)
        return ZK_Success;
    if (!prepare)
    {
        UnprepareByID(node);
        return ZK_Success;
    }
    return PrepareByID(node);
}
} // namespace ZK::MusicEngine
