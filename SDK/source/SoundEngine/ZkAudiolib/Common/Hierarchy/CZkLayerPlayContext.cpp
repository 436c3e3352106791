/*
 * A continuous play of a layered container, held as a pooled record. Take and Give pass through
 * the pool template. The constructor takes references on the game object, the external sources,
 * the owner record and the playing id, and the destructor gives them back, with the playing id
 * last. Key and Matches identify the play for parameter changes and for actions. The children
 * array stays sorted by child id so FindChild and SetChild can binary-search it. FillPlayParams
 * hands child plays their own references, and RunLayerModulators starts the layers' modulators
 * under the play's key.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkLayerPlayContext.h"

#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkLayeredContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTrigger.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Hierarchy/ZkPlayContextBlocks.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

#include <algorithm>

namespace ZK::SoundEngine
{
using Blocks = ZkPlayContextBlocks<CZkLayerPlayContext>;

CZkLayerPlayContext* CZkLayerPlayContext::Take(CZkLayeredContainerNode& owner, const PlayLaunchParams& params)
{
    return Blocks::Take(owner, params);
}

void CZkLayerPlayContext::Give(CZkLayerPlayContext* context) { Blocks::Give(context); }

uint32_t CZkLayerPlayContext::PoolBlockCount() { return Blocks::BlockCount(); }

CZkLayerPlayContext::CZkLayerPlayContext(CZkLayeredContainerNode& container, const PlayLaunchParams& params)
    : owner(&container), gameObject(params.gameObject), playingID(params.playingID),
      externalSources(params.externalSources), ownerRecord(params.ownerRecord), midiChannel(params.midiEvent.channel),
      midiNote(params.midiEvent.HasNote() ? params.midiEvent.note : ZkMidiEvent::kAnyNote)
{
    // The links are set up before anything else so the destructor can always release them.
    modulatorLinks.Init();
    if (gameObject != nullptr)
        gameObject->AddRef();
    if (externalSources != nullptr)
        externalSources->AddRef();
    if (ownerRecord != nullptr)
        ownerRecord->AddRef();
    // This reference keeps the playing id alive for as long as the record exists.
    ZkNodePlays::AddPlayingIDRef(playingID);
}

CZkLayerPlayContext::~CZkLayerPlayContext()
{
    // The modulator instances are let go first, while the game object and playing id they were
    // started for are still referenced.
    modulatorLinks.Release();
    children.Term();
    if (externalSources != nullptr)
        externalSources->Release();
    if (ownerRecord != nullptr)
        ownerRecord->Release();
    if (gameObject != nullptr)
        gameObject->Release();
    // Last: the playing id may end here, and its end is reported to the game.
    ZkNodePlays::RemovePlayingIDRef(playingID);
}

void CZkLayerPlayContext::ExecuteAction(const ZkActionParams& params)
{
    // Actions whose exceptions cover the owner leave the context untouched.
    if (!owner->IsExcepted(params))
        owner->ApplyActionToContext(*this, params);
}

ZkRTPCKey CZkLayerPlayContext::Key() const
{
    ZkRTPCKey key;
    key.gameObject = static_cast<CZkRegisteredObj*>(gameObject);
    key.playingID = playingID;
    key.midiChannel = midiChannel;
    key.midiNote = midiNote;
    return key;
}

bool CZkLayerPlayContext::Matches(const CZkGameObject* object, ZkPlayingID id) const
{
    // A null object or an id of 0 acts as a wildcard. For example, (null, 7) matches every context
    // whose playingID is 7, whatever its game object.
    return (object == nullptr || object == gameObject) && (id == 0 || id == playingID);
}

ZkLayerChildState* CZkLayerPlayContext::FindChild(ZkUniqueID childID)
{
    // std::lower_bound needs children ascending by childID, and SetChild is what keeps that order.
    ZkLayerChildState* at = std::lower_bound(children.begin(), children.end(), childID,
                                             [](const ZkLayerChildState& state, ZkUniqueID id) { return state.childID < id; });
    return at != children.end() && at->childID == childID ? at : nullptr;
}

bool CZkLayerPlayContext::SetChild(ZkUniqueID childID, uint32_t silentLayers)
{
    ZkLayerChildState* at = std::lower_bound(children.begin(), children.end(), childID,
                                             [](const ZkLayerChildState& state, ZkUniqueID id) { return state.childID < id; });
    // An existing entry is updated in place, so a child id never appears twice.
    if (at != children.end() && at->childID == childID)
    {
        at->silentLayers = silentLayers;
        return true;
    }
    // Inserting at the lower-bound index keeps the order. For example, ids {3, 9} plus 5 give
    // index 1 and {3, 5, 9}. It returns false only when the array cannot grow.
    return children.Insert(static_cast<uint32_t>(at - children.begin()), ZkLayerChildState{childID, silentLayers}) !=
           nullptr;
}

void CZkLayerPlayContext::FillPlayParams(PlayLaunchParams& params) const
{
    // Init runs first so fields the context does not set keep their defaults.
    params.Init();
    params.gameObject = gameObject;
    params.playingID = playingID;
    params.externalSources = externalSources;
    // The external sources and the owner record each get an extra reference here, so the params
    // hold their own rather than borrowing the context's.
    if (externalSources != nullptr)
        externalSources->AddRef();
    params.ownerRecord = ownerRecord;
    if (ownerRecord != nullptr)
        ownerRecord->AddRef();
    params.midiEvent.channel = midiChannel;
    // kFlagFirstItem is added on top of the flags Init left.
    params.launchFlags |= PlayLaunchParams::kFlagFirstItem;
}

ZKRESULT CZkLayerPlayContext::RunLayerModulators()
{
    // Without a modulator manager, nothing is started and the call still succeeds.
    if (g_pModulatorMgr == nullptr)
        return ZK_Success;
    ZkModulatorKeyList keys;
    // Each layer of the owner appends its modulator keys into one shared list.
    for (uint32_t index = 0; index < owner->LayerCount(); ++index)
        owner->Layer(index)->AppendModulatorKeys(keys);
    // When no layer has a modulator, the manager is not called.
    if (keys.IsEmpty())
        return ZK_Success;
    ZkModulatorTrigger trigger;
    trigger.gameObject = static_cast<CZkRegisteredObj*>(gameObject);
    trigger.playingID = playingID;
    // No owner record: the layers' instances are held by the context's links, not by its voices,
    // so the record would find no voice of theirs to stop. One that ends stops the container's
    // plays for the object and playing id instead.
    trigger.midi.channel = midiChannel;
    // The note is set only when the context kept one, so kAnyNote leaves the trigger without a
    // note status.
    if (midiNote != ZkMidiEvent::kAnyNote)
    {
        // The context keeps a note only from a note event: the modulators' note scope is that note.
        trigger.midi.status = kMidiStatusNoteOn;
        trigger.midi.note = midiNote;
    }
    // The manager records the instances it starts in modulatorLinks, and the destructor releases
    // them.
    return g_pModulatorMgr->ProcessForKeyList(keys, trigger, &modulatorLinks);
}
} // namespace ZK::SoundEngine
