/*
 * Handles pause and resume actions. It fills the command parameters from the action's option bits
 * and applies the same pause or resume to actions still queued in the event manager, either for
 * one target or for everything outside the exception list.
 */
#include "ZkAudiolib/Common/Events/CZkPauseResumeActions.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"

namespace ZK::SoundEngine
{
void CZkPauseResumeAction::FillActionParams(ZkActionParams& params) const
{
    // Option 0 sets resume-all-pauses only for resume actions; pause actions never set it.
    params.resumeAllPauses = !m_pauses && Option(0);
    params.pausesStateTransitions = Option(1);
    params.resumesStateTransitions = Option(2);
}

void CZkPauseResumeAction::OnTargetPending(const CZkHierarchyNode& target, const PendingAction& pending)
{
    // Without an event manager nothing is queued, so there is nothing to pause or resume.
    if (!EngineEvents::HasEventManager())
        return;
    if (m_pauses)
        EngineEvents::PausePendingActions(&target, pending.GameObject(), Option(0), pending.playingIDFilter);
    else
        EngineEvents::ResumePendingActions(&target, pending.GameObject(), Option(0), pending.playingIDFilter);
}

void CZkPauseResumeAction::OnAllPending(const PendingAction& pending)
{
    if (!EngineEvents::HasEventManager())
        return;
    if (m_pauses)
        EngineEvents::PausePendingActionsAllExcept(pending.GameObject(), Exceptions(), Option(0),
                                                  pending.playingIDFilter);
    else
        EngineEvents::ResumePendingActionsAllExcept(pending.GameObject(), Exceptions(), Option(0),
                                                   pending.playingIDFilter);
}
} // namespace ZK::SoundEngine
