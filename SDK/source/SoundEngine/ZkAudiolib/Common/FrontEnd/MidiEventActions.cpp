/*
 * Routes MIDI posts and MIDI stops from an event to the hierarchy nodes that its play actions
 * target. ForEachPlayedNode walks the event's action list and hands each play target to a visitor.
 * When the event manager grants a nested post at the current depth, it first descends into the
 * event named by a post-event action. Post forwards the MIDI posts only to nodes whose category
 * falls in the playlist-to-layered range. Stop stops MIDI on every visited node, or passes id 0
 * when no event is given. Qualifies accepts the all-objects id, or a registered object that has an
 * emitter.
 */
#include "ZkAudiolib/Common/FrontEnd/MidiEventActions.h"

#include "ZkAudiolib/Common/Events/CZkEventAction.h"
#include "ZkAudiolib/Common/Events/CZkEventObject.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Midi/CZkMidiPostMgr.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::SoundEngine::MidiEventActions
{
namespace
{
// Visits the target of every play action of the event, and of the events its post-event actions
// post (as deep as nested posts may go).
template <typename Visit>
void ForEachPlayedNode(const CZkEventObject& event, Visit visit, uint32_t depth)
{
    for (CZkEventAction* action = event.FirstAction(); action != nullptr; action = action->pNextAction)
    {
        // TakeEventPost decides, from the target and the current depth, whether the nested event
        // is walked, so it bounds the recursion. The nested walk runs before this action's own
        // type check.
        if (action->Type() == kPostEventActionType && g_pObjectIndex != nullptr && g_pEventMgr != nullptr &&
            g_pEventMgr->TakeEventPost(action->TargetID(), depth, 0))
        {
            if (CZkIndexedObject* posted = g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Events, action->TargetID()))
            {
                ForEachPlayedNode(*static_cast<CZkEventObject*>(posted), visit, depth + 1);
                // Drops the reference added by GetPtrAndAddRef once the nested walk is done.
                posted->Release();
            }
        }
        if (action->Type() != kPlayActionType)
            continue;
        if (CZkHierarchyNode* node = action->GetTargetNode())
        {
            visit(*node);
            // The node is released right after the visit, so a visitor must not keep it beyond its
            // call.
            node->Release();
        }
    }
}

bool TakesMidi(const CZkHierarchyNode& node)
{
    const uint32_t category = node.Category();
    // Inclusive range test that relies on the categories from playlist to layered having
    // consecutive values.
    return category >= ZkNodeCategory_Playlist && category <= ZkNodeCategory_Layered;
}
} // namespace

bool Qualifies(ZkGameObjectID gameObject)
{
    if (gameObject == ZK_ALL_GAME_OBJECTS)
        return true;
    CZkRegisteredObj* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(gameObject) : nullptr;
    return object != nullptr && object->Emitter() != nullptr;
}

void Post(const CZkIndexedObject* event, ZkGameObjectID gameObject, ZkPlayingID playingID, const ZkMIDIPost* posts,
          uint32_t count, bool absolute)
{
    // A post to all game objects is dropped silently, because MIDI is posted for one concrete
    // object.
    if (event == nullptr || g_pMidiPostMgr == nullptr || gameObject == ZK_ALL_GAME_OBJECTS)
        return;
    // Every object of the event table is an event.
    ForEachPlayedNode(*static_cast<const CZkEventObject*>(event), [&](CZkHierarchyNode& node) {
        if (TakesMidi(node))
            g_pMidiPostMgr->PostMidiEvents(node.ID(), gameObject, playingID, posts, count, absolute);
    }, 0);
}

void Stop(const CZkIndexedObject* event, ZkGameObjectID gameObject, ZkPlayingID playingID)
{
    if (g_pMidiPostMgr == nullptr)
        return;
    if (event == nullptr)
    {
        // With no event, id 0 is passed in place of a node id.
        g_pMidiPostMgr->StopMidiOnEvent(0, gameObject, playingID);
        return;
    }
    ForEachPlayedNode(*static_cast<const CZkEventObject*>(event), [&](CZkHierarchyNode& node) {
        g_pMidiPostMgr->StopMidiOnEvent(node.ID(), gameObject, playingID);
    }, 0);
}
} // namespace ZK::SoundEngine::MidiEventActions
