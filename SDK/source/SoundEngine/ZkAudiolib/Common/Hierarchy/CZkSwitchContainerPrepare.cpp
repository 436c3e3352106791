// A switch container's media preparation (every child, or in game-sync preparation mode the
// children of the group's prepared values) and its answer to streamed-media collection.
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSwitchContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"

namespace ZK::SoundEngine
{
namespace
{
// Find gives an index at or past Length when the value is absent.
bool Lists(const ZK::ZkArray<ZkUniqueID>& values, ZkUniqueID value) { return values.Find(value) < values.Length(); }
} // namespace

// Any nonzero engine setting selects game-sync preparation.
bool CZkSwitchContainerNode::PreparesByGameSync() const { return GetEngineSettings().gameSyncPreparation != 0; }

ZKRESULT CZkSwitchContainerNode::PrepareEntry(const CZkSwitchValueEntry& entry)
{
    for (uint32_t index = 0; index < entry.children.Length(); ++index)
    {
        const ZKRESULT result = PrepareByID(entry.children[index]);
        if (result != ZK_Success)
        {
            // On a failure at index i, only the first i children are unprepared again, so an entry
            // is prepared wholly or not at all.
            UnprepareEntry(entry, index);
            return result;
        }
    }
    return ZK_Success;
}

void CZkSwitchContainerNode::UnprepareEntry(const CZkSwitchValueEntry& entry, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index)
        UnprepareByID(entry.children[index]);
}

ZKRESULT CZkSwitchContainerNode::PrepareMedia()
{
    if (!PreparesByGameSync())
        return CZkChildContextContainer::PrepareMedia();
    // Later prepare calls only count up; UnprepareMedia undoes the work only when the count
    // returns to zero.
    if (m_preparedCount > 0)
    {
        ++m_preparedCount;
        return ZK_Success;
    }
    if (g_pStateMgr == nullptr)
        return ZK_Fail;
    const ZK::ZkArray<ZkUniqueID>* values = g_pStateMgr->GetPreparedValues(m_groupID, m_groupType);
    // A null list of prepared values is reported as ZK_InsufficientMemory.
    if (values == nullptr)
        return ZK_InsufficientMemory;
    ZKRESULT result = ZK_Success;
    const CZkSwitchValueEntry* failed = nullptr;
    for (const CZkSwitchValueEntry* entry = m_values.First(); entry != nullptr && result == ZK_Success;
         entry = entry->next)
    {
        // The loop stops at the first failing entry, which is remembered so the rollback stops
        // before it; PrepareEntry has already undone that entry itself.
        if (Lists(*values, entry->value) && (result = PrepareEntry(*entry)) != ZK_Success)
            failed = entry;
    }
    if (result == ZK_Success)
    {
        // Values prepared and unprepared from now on reach the container.
        result = g_pStateMgr->AddGroupNode(this, m_groupType, m_groupID);
    }
    if (result != ZK_Success)
    {
        // When AddGroupNode fails, failed is null, so every listed entry is unprepared again.
        for (const CZkSwitchValueEntry* entry = m_values.First(); entry != failed; entry = entry->next)
        {
            if (Lists(*values, entry->value))
                UnprepareEntry(*entry, entry->children.Length());
        }
        return result;
    }
    // The group is recorded here so that unpreparation and the destructor use it even if a later
    // bank read changes the group.
    m_preparedGroupType = m_groupType;
    m_preparedGroupID = m_groupID;
    m_preparedCount = 1;
    return ZK_Success;
}

void CZkSwitchContainerNode::UnprepareMedia()
{
    if (!PreparesByGameSync())
    {
        CZkChildContextContainer::UnprepareMedia();
        return;
    }
    // Only the call that brings the count from 1 to 0 unprepares anything.
    if (m_preparedCount == 0 || --m_preparedCount > 0 || g_pStateMgr == nullptr)
        return;
    if (const ZK::ZkArray<ZkUniqueID>* values = g_pStateMgr->GetPreparedValues(m_preparedGroupID, m_preparedGroupType))
    {
        for (const CZkSwitchValueEntry* entry = m_values.First(); entry != nullptr; entry = entry->next)
        {
            if (Lists(*values, entry->value))
                UnprepareEntry(*entry, entry->children.Length());
        }
    }
    g_pStateMgr->RemoveGroupNode(this, m_preparedGroupType, m_preparedGroupID);
}

ZKRESULT CZkSwitchContainerNode::OnPreparedValue(ZkUniqueID value, bool prepare)
{
    // Values prepared or unprepared while this node is not prepared, or with no assignment here,
    // are ignored.
    const CZkSwitchValueEntry* entry = m_preparedCount > 0 ? m_values.Find(value) : nullptr;
    if (entry == nullptr)
        return ZK_Success;
    if (prepare)
        return PrepareEntry(*entry);
    UnprepareEntry(*entry, entry->children.Length());
    return ZK_Success;
}

void CZkSwitchContainerNode::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    request.groups.AddLast(ZkStreamedMediaRequest::GroupEntry(m_groupID, m_groupType));
    // The override value applies only when the request names this container's group.
    const ZkUniqueID value = request.overrideGroupID != 0 && request.overrideGroupID == m_groupID
                                 ? request.overrideValue
                                 : CZkGroupSubscriber::GetGroupValue(request.gameObject, m_groupID, m_groupType);
    const CZkSwitchValueEntry* chosen = m_values.Find(value);
    if (chosen == nullptr)
        chosen = m_values.Find(m_defaultValue);
    for (uint32_t index = 0; index < ChildCount(); ++index)
    {
        const CZkHierarchyNode* child = Child(index);
        // A child is collected as active only when this container is active and the chosen entry
        // lists it.
        child->CollectStreamedMedia(request, active && chosen != nullptr && chosen->Contains(child->ID()));
    }
}
} // namespace ZK::SoundEngine
