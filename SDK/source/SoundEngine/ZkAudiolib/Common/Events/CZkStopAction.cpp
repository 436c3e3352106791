/*
 * Runs stop actions. ExecuteTransient builds a one-off stop of a given type, runs it once for an
 * object and drops it. FillActionParams maps options 0 and 1 to pausing and resuming state
 * transitions. Queued pending actions are cancelled through the event manager, either for one
 * target or for all except the exceptions.
 */
#include "ZkAudiolib/Common/Events/CZkStopAction.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"

namespace ZK::SoundEngine
{
ZKRESULT CZkStopAction::ExecuteTransient(uint16_t type, CZkRegisteredObj* object)
{
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    // The temporary action is created with 0 as its second constructor argument and is freed by
    // the Release below.
    auto* stop = ZK::ZkNew<CZkStopAction>(kPool, type, 0);
    if (stop == nullptr)
        return ZK_InsufficientMemory;
    {
        PendingAction pending(stop, object);
        // The scope ends the PendingAction before the Release, so the action outlives the pending
        // record that refers to it.
        stop->Execute(pending);
    }
    stop->Release();
    return ZK_Success;
}

void CZkStopAction::FillActionParams(ZkActionParams& params) const
{
    params.pausesStateTransitions = Option(0);
    params.resumesStateTransitions = Option(1);
}

void CZkStopAction::OnTargetPending(const CZkHierarchyNode& target, const PendingAction& pending)
{
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingActions(&target, pending.GameObject(), pending.playingIDFilter);
}

void CZkStopAction::OnAllPending(const PendingAction& pending)
{
    // Cancels the game object's queued actions except those on the excepted nodes, filtered by
    // playing id.
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingActionsAllExcept(pending.GameObject(), Exceptions(), pending.playingIDFilter);
}

void CZkStopAction::ExecuteOnAllObjects(const ZkActionParams& params)
{
    // With exceptions, the bus path of ExecuteOnAll is used because it carries the exception list.
    if (!Exceptions().IsEmpty())
    {
        ExecuteOnAll(params, true);
        return;
    }
    // Nothing is excepted: every playing instance and play context is told directly.
    BroadcastToDynamicSequences(params.code, params.gameObject);
    CZkActiveInstances::BroadcastAction(params);
}
} // namespace ZK::SoundEngine
