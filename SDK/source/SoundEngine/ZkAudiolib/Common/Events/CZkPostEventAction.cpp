/*
 * Posts the target event from inside a running action, counting the nesting depth around the
 * enqueue.
 */
#include "ZkAudiolib/Common/Events/CZkPostEventAction.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"

namespace ZK::SoundEngine
{
ZKRESULT CZkPostEventAction::Execute(PendingAction& pending)
{
    if (!EngineEvents::HasEventManager() || g_pObjectIndex == nullptr)
        return ZK_Fail;
    CZkIndexedObject* event = g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Events, TargetID());
    // The lookup adds a reference, which is released on every path below.
    if (event == nullptr)
        return ZK_InvalidID;
    uint32_t& depth = EngineEvents::NestedPostDepth();
    ZKRESULT result = ZK_Fail;
    if (EngineEvents::TakeEventPost(TargetID(), depth, pending.playingID))
    {
        // The depth is raised only while the enqueue runs, so immediate nested posts see one more
        // level and later posts see it back at its old value.
        ++depth;
        CZkRegisteredObj* object = pending.GameObject();
        // Without a game object, the event is queued for all game objects.
        result = EngineEvents::EnqueueEventActions(event, object, object != nullptr ? object->ID() : ZK_ALL_GAME_OBJECTS,
                                                  pending.playingID, 0, pending.PlayRecord(), 0, false);
        --depth;
    }
    event->Release();
    return result;
}
} // namespace ZK::SoundEngine
