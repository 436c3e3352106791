/*
 * Executes the game-sync actions. Set-state and set-switch actions read a group id and a value id
 * after the common body, and set-switch applies to the pending action's game object. The trigger
 * action uses the target id instead.
 */
#include "ZkAudiolib/Common/Events/CZkGameSyncActions.h"

#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"

namespace ZK::SoundEngine
{
ZKRESULT CZkGroupValueAction::ReadParams(ZK::ZkByteCursor& cursor)
{
    // Both ids must fit in the body, or the read fails as an invalid file.
    return cursor.Read(m_groupID) && cursor.Read(m_valueID) ? ZK_Success : ZK_InvalidFile;
}

ZKRESULT CZkSetStateAction::Execute(PendingAction&)
{
    // When the manager is missing, these actions do nothing and still report success.
    if (g_pStateMgr != nullptr)
        g_pStateMgr->SetStateInternal(GroupID(), ValueID(), false, false);
    return ZK_Success;
}

ZKRESULT CZkSetSwitchAction::Execute(PendingAction& pending)
{
    if (g_pSwitchMgr != nullptr)
        g_pSwitchMgr->SetSwitchInBracket(GroupID(), ValueID(), pending.GameObject());
    return ZK_Success;
}

ZKRESULT CZkTriggerAction::Execute(PendingAction& pending)
{
    if (g_pStateMgr != nullptr)
        g_pStateMgr->Trigger(TargetID(), pending.GameObject());
    return ZK_Success;
}
} // namespace ZK::SoundEngine
