// The event manager's side of the plays' calls (Hierarchy/EngineEvents.h).
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"

#include "ZkAudiolib/Common/FrontEnd/EventManager.h"

namespace ZK::SoundEngine::EngineEvents
{
// Every other function below dereferences g_pEventMgr without checking it, so callers that can run
// without an event manager must test this first.
bool HasEventManager()
{
    return g_pEventMgr != nullptr;
}

ZKRESULT EnqueueEventActions(CZkIndexedObject* event, CZkRegisteredObj* gameObject, ZkGameObjectID gameObjectID,
                             ZkPlayingID playingID, ZkPlayingID playingIDFilter, const ZkPlayRecord& play,
                             uint32_t sampleOffset, bool force)
{
    // The arguments and the result are forwarded unchanged, and nothing is checked here.
    return g_pEventMgr->EnqueueEventActions(event, gameObject, gameObjectID, playingID, playingIDFilter, play,
                                            sampleOffset, force);
}

ZKRESULT EnqueuePendingAction(PendingAction* pending, uint32_t sampleOffset, bool force)
{
    // No check is made on pending here, so whatever the event manager does with a null pointer
    // applies.
    return g_pEventMgr->EnqueuePendingAction(pending, sampleOffset, force);
}

void StopPendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, ZkPlayingID playingID)
{
    // Null node or object arguments reach the event manager unfiltered, and their meaning is
    // decided there.
    g_pEventMgr->StopPendingActions(node, object, playingID);
}

void StopPendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                 ZkPlayingID playingID)
{
    // The exceptions array is passed by reference, so the event manager reads the caller's array
    // during the call.
    g_pEventMgr->StopPendingActionsAllExcept(object, exceptions, playingID);
}

void StopPendingPlayActions(const CZkHierarchyNode* node, const CZkGameObject* object, ZkPlayingID playingID)
{
    g_pEventMgr->StopPendingPlayActions(node, object, playingID);
}

void StopActivePendingActionsOfNode(const CZkHierarchyNode* node)
{
    g_pEventMgr->StopActivePendingActionsOfNode(node);
}

void StopPausedPendingActionsOfNode(const CZkHierarchyNode* node)
{
    g_pEventMgr->StopPausedPendingActionsOfNode(node);
}

ZKRESULT StopPendingActionsOfAction(const CZkEventAction* action, const CZkGameObject* object, uint32_t mode)
{
    // The mode value is forwarded untouched and given meaning only by the event manager.
    return g_pEventMgr->StopPendingActionsOfAction(action, object, mode);
}

void StopPendingPlaysCarrying(const CZkModulatorInstance* instance)
{
    g_pEventMgr->StopPendingPlaysCarrying(instance);
}

ZKRESULT RemovePendingActionsOfPlayingID(ZkPlayingID playingID)
{
    // The removal result for the playing id comes straight from the event manager.
    return g_pEventMgr->RemovePendingActionsOfPlayingID(playingID);
}

void PausePendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, bool includeResumeKinds,
                         ZkPlayingID playingID)
{
    // includeResumeKinds is passed through, and its effect is decided only in the event manager.
    g_pEventMgr->PausePendingActions(node, object, includeResumeKinds, playingID);
}

void PausePendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                  bool includeResumeKinds, ZkPlayingID playingID)
{
    g_pEventMgr->PausePendingActionsAllExcept(object, exceptions, includeResumeKinds, playingID);
}

ZKRESULT PausePendingActionsOfPlayingID(ZkPlayingID playingID)
{
    // Pause, resume and removal by playing id are the only calls here, apart from the enqueue and
    // timing ones, that return a ZKRESULT; the rest return nothing.
    return g_pEventMgr->PausePendingActionsOfPlayingID(playingID);
}

void PausePendingActionsOfActionObj(const CZkEventAction* action)
{
    g_pEventMgr->PausePendingActionsOfActionObj(action);
}

void PausePendingAction(PendingAction* pending)
{
    g_pEventMgr->PausePendingAction(pending);
}

void ResumePendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, bool resumeAll,
                          ZkPlayingID playingID)
{
    // resumeAll travels unchanged to the event manager.
    g_pEventMgr->ResumePendingActions(node, object, resumeAll, playingID);
}

void ResumePendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                   bool resumeAll, ZkPlayingID playingID)
{
    g_pEventMgr->ResumePendingActionsAllExcept(object, exceptions, resumeAll, playingID);
}

ZKRESULT ResumePendingActionsOfPlayingID(ZkPlayingID playingID)
{
    return g_pEventMgr->ResumePendingActionsOfPlayingID(playingID);
}

void ResumePendingActionsOfActionObj(const CZkEventAction* action)
{
    g_pEventMgr->ResumePendingActionsOfActionObj(action);
}

void NotifyPendingDynamicPlays(const CZkPlayingInstance* instance)
{
    // The instance pointer is forwarded as is, with no check for null.
    g_pEventMgr->NotifyPendingDynamicPlays(instance);
}

uint32_t& NestedPostDepth()
{
    // This returns a reference into the event manager, so callers raise and lower the depth
    // counter in place. The reference is only usable while g_pEventMgr points to that manager.
    return g_pEventMgr->NestedPostDepth();
}

bool TakeEventPost(ZkUniqueID eventID, uint32_t depth, ZkPlayingID playingID)
{
    // The decision whether to take the post is made entirely by the event manager.
    return g_pEventMgr->TakeEventPost(eventID, depth, playingID);
}

ZKRESULT ResetTimingReference()
{
    return g_pEventMgr->ResetTimingReference();
}

uint32_t FrameCounter()
{
    // This reads the public field frameCounter directly, while FramesRendered below calls a
    // method; they are separate values and need not be equal.
    return g_pEventMgr->frameCounter;
}

uint32_t FramesRendered()
{
    // This is the same count GetBufferTick reads, except that this one is read without the null
    // check.
    return g_pEventMgr->FramesRendered();
}
} // namespace ZK::SoundEngine::EngineEvents
