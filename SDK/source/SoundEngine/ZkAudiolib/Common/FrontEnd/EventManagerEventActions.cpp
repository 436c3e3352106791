// The messages that act on the actions of an event (33) and seek its plays (39). An action on an
// event reaches the nodes its play actions target, and the pending actions of those nodes or of
// the event's other actions; post-event actions are followed into the events they post (as deep as
// nested posts may go).
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"

#include "ZkAudiolib/Common/Events/CZkEventAction.h"
#include "ZkAudiolib/Common/Events/CZkEventObject.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Midi/CZkMidiPostMgr.h"

#include <ZK/SoundEngine/Common/ZkEventCalls.h>

namespace ZK::SoundEngine
{
namespace
{
// The code that nodes receive for each ZkActionOnEventType; false for another type.
bool NodeCode(uint32_t actionType, ZkActionCode& code)
{
    switch (actionType)
    {
    case ZkActionOnEventType_Stop: code = ZkActionCode_Stop; return true;
    case ZkActionOnEventType_Pause: code = ZkActionCode_Pause; return true;
    case ZkActionOnEventType_Resume: code = ZkActionCode_Resume; return true;
    case ZkActionOnEventType_ReleaseEnvelope: code = ZkActionCode_TargetNotification; return true;
    case ZkActionOnEventType_Break: code = ZkActionCode_Break; return true;
    default: return false;
    }
}

void TellMidiPosts(uint32_t action, ZkPlayingID playingID)
{
    if (g_pMidiPostMgr != nullptr)
        g_pMidiPostMgr->ExecuteActionOnPlayingID(action, playingID);
}
} // namespace

// Walks the event's action list in order. A post-event action whose post TakeEventPost accepts is
// followed into the posted event at depth + 1, and it then still goes through the type checks
// below. Any action that is not a play action has its pending actions, keyed by its ID and the
// playing ID, removed, paused or resumed. A play action acts on its target node.
void EventManager::ActOnEventActions(const CZkEventObject& event, CZkRegisteredObj* object,
                                     const ZkActionOnEventMessage& request, uint32_t depth)
{
    const ZkPlayingID playingID = request.playingID;
    for (CZkEventAction* action = event.FirstAction(); action != nullptr; action = action->pNextAction)
    {
        if (action->Type() == kPostEventActionType && g_pObjectIndex != nullptr &&
            TakeEventPost(action->TargetID(), depth, playingID))
        {
            // GetPtrAndAddRef holds a reference across the recursion, released right after. An ID
            // missing from the event index is skipped.
            if (CZkIndexedObject* posted = g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Events, action->TargetID()))
            {
                ActOnEventActions(*static_cast<CZkEventObject*>(posted), object, request, depth + 1);
                posted->Release();
            }
        }
        if (action->Type() != kPlayActionType)
        {
            switch (request.actionType)
            {
            case ZkActionOnEventType_Stop:
            // Stop and ReleaseEnvelope both drop the pending actions outright, so delayed actions
            // of this event never run.
            case ZkActionOnEventType_ReleaseEnvelope: RemovePendingActionsOfKey(action->ID(), playingID); break;
            case ZkActionOnEventType_Pause:
                PausePendingActionsOfKey(action->ID(), playingID);
                // The MIDI posts are told once per non-play action, so one request may reach them
                // several times for the same playing ID.
                TellMidiPosts(ZkActionOnEventType_Pause, playingID);
                break;
            case ZkActionOnEventType_Resume:
                ResumePendingActionsOfKey(action->ID(), playingID);
                TellMidiPosts(ZkActionOnEventType_Resume, playingID);
                break;
            default: break;
            }
            continue;
        }
        ZkActionCode code;
        // The node comes back with a reference that is released at the end of the loop body. On
        // null there is nothing to release, hence the plain continue.
        CZkHierarchyNode* target = action->GetTargetNode();
        if (target == nullptr)
            continue;
        // For Break there is no pending-action step, only ExecuteAction. A request type without a
        // node code skips both, but the target is still released.
        if (NodeCode(request.actionType, code))
        {
            switch (request.actionType)
            {
            case ZkActionOnEventType_Stop: StopPendingActions(target, object, playingID); break;
            case ZkActionOnEventType_Pause: PausePendingActions(target, object, true, playingID); break;
            case ZkActionOnEventType_Resume: ResumePendingActions(target, object, false, playingID); break;
            case ZkActionOnEventType_ReleaseEnvelope: StopPendingPlayActions(target, object, playingID); break;
            default: break;
            }
            ZkActionParams params;
            params.code = code;
            params.gameObject = object;
            // With no game object the action is flagged global rather than tied to one object.
            params.isGlobal = object == nullptr;
            params.playingID = playingID;
            params.transitionTime = request.transitionMs;
            params.curve = request.curve;
            target->ExecuteAction(params);
        }
        target->Release();
    }
}

// Recursion depth starts at 0 here, and the call reports success whatever the nodes did.
ZKRESULT EventManager::ExecuteActionOnEventActions(CZkIndexedObject* event, CZkRegisteredObj* gameObject,
                                                   const ZkActionOnEventMessage& request)
{
    // Every object of the event table is an event.
    ActOnEventActions(*static_cast<CZkEventObject*>(event), gameObject, request, 0);
    return ZK_Success;
}

ZKRESULT EventManager::SeekOnEventActions(CZkIndexedObject* event, CZkRegisteredObj* gameObject,
                                          const ZkSeekOnEventMessage& request)
{
    ZkActionParams params;
    params.code = ZkActionCode_Seek;
    params.gameObject = gameObject;
    params.isGlobal = gameObject == nullptr;
    params.playingID = request.playingID;
    // Any nonzero isFraction selects the fractional position; otherwise the position is read as
    // milliseconds. Only the matching field of params is set.
    params.seekIsRelative = request.isFraction != 0;
    params.snapToNearestMarker = request.snapToNearestMarker != 0;
    if (params.seekIsRelative)
        params.seekValue = request.position.fraction;
    else
        params.seekMilliseconds = request.position.milliseconds;
    // Every play target of the event receives the same seek params. Unlike ActOnEventActions,
    // post-event actions are not followed and no pending actions are touched.
    static_cast<CZkEventObject*>(event)->ForEachPlayTarget(
        [&](CZkHierarchyNode* target) { target->ExecuteAction(params); });
    return ZK_Success;
}
} // namespace ZK::SoundEngine
