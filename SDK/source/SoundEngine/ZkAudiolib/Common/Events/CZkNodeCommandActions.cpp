/*
 * Executes actions that send commands straight to hierarchy nodes: enable or disable a node, a
 * target notification that also stops queued plays, a break, a playlist history reset, and
 * effect-slot bypass changes. Each action looks its target up with a reference and releases it
 * after use. Only the slot reset with an all scope reaches beyond the target: it walks the
 * registry's node lists and skips the action's exceptions.
 */
#include "ZkAudiolib/Common/Events/CZkNodeCommandActions.h"

#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

namespace ZK::SoundEngine
{
ZKRESULT CZkSetNodeFlagAction::Execute(PendingAction&)
{
    if (CZkHierarchyNode* node = GetTargetNode())
    {
        // The type word picks enable or disable; an unloaded target is skipped without error.
        node->SetStateEnabled(Type() == kEnableType);
        node->Release();
    }
    return ZK_Success;
}

ZKRESULT CZkActionCode3::Execute(PendingAction& pending)
{
    CZkHierarchyNode* node = GetTargetNode();
    if (node == nullptr)
        return ZK_InvalidID;
    ZkActionParams params = MakeCommand(ZkActionCode_TargetNotification, pending);
    // The notification is immediate: the fade time and curve from MakeCommand are overridden.
    params.transitionTime = 0;
    params.curve = ZkCurveInterpolation_Linear;
    params.target = node;
    node->ExecuteAction(params);
    // Play actions still queued for this node, game object and playing-id filter are stopped as
    // well.
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingPlayActions(node, pending.GameObject(), pending.playingIDFilter);
    node->Release();
    return ZK_Success;
}

ZKRESULT CZkBreakAction::Execute(PendingAction& pending)
{
    // Only the two target scopes are accepted, and any failure, including an unloaded target, is
    // reported as ZK_Fail.
    if (Scope() != ZkActionScope_TargetAllObjects && Scope() != ZkActionScope_TargetOneObject)
        return ZK_Fail;
    return ExecuteOnTarget(MakeCommand(ZkActionCode_Break, pending)) == ZK_Success ? ZK_Success : ZK_Fail;
}

ZKRESULT CZkResetPlaylistAction::Execute(PendingAction& pending)
{
    if (Scope() != ZkActionScope_TargetAllObjects && Scope() != ZkActionScope_TargetOneObject)
        return ZK_Success;
    if (CZkHierarchyNode* node = GetTargetNode())
    {
        // Only playlist nodes are reset; nodes of other categories are left as they are.
        if (node->Category() == ZkNodeCategory_Playlist)
            static_cast<CZkPlaylistContainerNode*>(node)->ResetHistory(pending.GameObject());
        node->Release();
    }
    return ZK_Success;
}

ZKRESULT CZkNodeParamAction::ReadParams(ZK::ZkByteCursor& cursor)
{
    uint8_t flag = 0;
    // The parameters are a flag byte and the slot index, followed by the exception list.
    if (!cursor.Read(flag) || !cursor.Read(m_slotIndex))
        return ZK_InvalidFile;
    m_slotFlag = flag != 0;
    return ReadExceptions(cursor);
}

void CZkNodeParamAction::ResetSlots(CZkHierarchyNode& node, CZkGameObject* object) const
{
    // Writes the node's own stored bypass bits back for this slot and object.
    node.SetEffectBypass(node.Effects().BypassBits(), m_slotIndex, object);
}

template <typename NodeList>
void CZkNodeParamAction::ResetListed(const NodeList& nodes, CZkGameObject* object) const
{
    if (g_pObjectIndex == nullptr)
        return;
    for (const auto* entry = nodes.First(); entry != nullptr; entry = entry->next)
    {
        // Excepted nodes and nodes no longer loaded are skipped.
        if (IsException(entry->id, entry->isBus != 0))
            continue;
        auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(entry->id, entry->isBus != 0));
        if (node == nullptr)
            continue;
        ResetSlots(*node, object);
        node->Release();
    }
}

ZKRESULT CZkNodeParamAction::Execute(PendingAction& pending)
{
    CZkRegisteredObj* posting = pending.GameObject();
    const uint8_t scope = Scope();
    const bool oneObject = scope == ZkActionScope_TargetOneObject || scope == ZkActionScope_AllOneObject;
    // One-object scopes act for the posting object; all-object scopes pass null.
    CZkGameObject* object = oneObject ? posting : nullptr;
    if (scope == ZkActionScope_TargetAllObjects || scope == ZkActionScope_TargetOneObject)
    {
        CZkHierarchyNode* node = GetTargetNode();
        if (node == nullptr)
            return ZK_Success;
        if (Kind() == ZkActionKind_NodeSlotReset)
            ResetSlots(*node, object);
        else
            node->SetEffectBypass(m_slotFlag ? m_slotIndex : 0, m_slotIndex, object);
        node->Release();
        return ZK_Success;
    }
    // The all scopes act only for the reset kind; other kinds return here without effect.
    if (Kind() != ZkActionKind_NodeSlotReset)
        return ZK_Success;
    if (scope == ZkActionScope_AllAllObjects && g_pRegistryMgr != nullptr)
    {
        // Nodes with no game object are reset with a null object first, then each registered
        // object's own nodes are reset for that object.
        ResetListed(g_pRegistryMgr->NodesWithoutObject(), nullptr);
        g_pRegistryMgr->ForEachObject([&](CZkRegisteredObj& registered) {
            if (const CZkPerObjectNodeList* list = registered.PerObjectNodeList())
                ResetListed(list->Nodes(), &registered);
        });
    }
    else if (scope == ZkActionScope_AllOneObject && posting != nullptr)
    {
        if (const CZkPerObjectNodeList* list = posting->PerObjectNodeList())
            ResetListed(list->Nodes(), posting);
    }
    return ZK_Success;
}
} // namespace ZK::SoundEngine
