// ZkModulatedPlays: what a modulator instance asks of the plays it modulates, which live above the
// modulators: the hierarchy nodes it targets (counted, stopped), the playing instances (voices)
// that joined it, the records of the plays that share it (counted, the voices it modulates
// stopped, ended plays let go), the playing ids of the plays that share it without a record, the
// pending plays and actions of the event manager, and the owners that record a modulator in their
// scope. A modulator holds them by pointer only; these calls are declared here, below them, and
// defined with them (Playback/ZkModulatedPlays.cpp).
//
// Threading: audio thread, under the global engine lock. Ownership: nothing owned; AddNodeRef and
// ReleaseNode count the instance's references to its targets, AddOwnerRef and ReleaseOwner its
// references to its owner records.
#pragma once

#include "ZkAudiolib/Common/Containers/ZkArray.h"

#include <ZK/SoundEngine/Common/ZkRTPCKey.h>
#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkGameObject;
class CZkHierarchyNode;
class CZkIndexedObject;
class CZkModulatorInstance;
class CZkNodeInstanceRecord;
class CZkPlayingInstance;
class CZkRegisteredObj;
struct ZkModulatorLinkEntry;

namespace ZkModulatedPlays
{
void AddNodeRef(CZkHierarchyNode* node);
void ReleaseNode(CZkHierarchyNode* node);
// A voice that joined the instance stops at once (no fade, linear).
void StopVoice(CZkPlayingInstance* voice);
// The queued run-time plays that carry the instance go with it.
void StopPendingPlaysCarrying(const CZkModulatorInstance* instance);
// A note-scoped target node stops for the object and playing id: its pending actions, then the node.
void StopNodeTarget(CZkHierarchyNode* node, CZkGameObject* gameObject, ZkPlayingID playingID);
void AddOwnerRef(CZkNodeInstanceRecord* record);
void ReleaseOwner(CZkNodeInstanceRecord* record);
// The record's play has ended: only modulator instances hold the record (no instance of the play
// is listed, no launch or queued play carries it), so nothing of it can sound again.
bool HasPlayEnded(const CZkNodeInstanceRecord* record);
// The playing id has ended: the playing manager no longer knows it. Playing id 0 (no post) never
// ends, nor any without a playing manager.
bool HasPlayingIDEnded(ZkPlayingID playingID);
// The playing instances of the record whose modulator links hold the instance stop at once (no
// fade, linear): the voices of that play that the instance modulates. Each is only marked to stop
// (its end comes later): the record keeps every instance it lists meanwhile.
void StopOwnedVoices(CZkNodeInstanceRecord* record, const CZkModulatorInstance* instance);

// The entries that a target list's owner node (a hierarchy node) or a container layer drives with
// the modulator.
void NotifyOwnerNodeParamChange(CZkIndexedObject* ownerNode, ZK::ZkArray<ZkModulatorLinkEntry>& entries,
                                ZkUniqueID modulatorID, CZkRegisteredObj* gameObject);
void CollectLayerModulatorTargets(const void* layer, ZK::ZkArray<ZkModulatorLinkEntry>& entries,
                                  ZkUniqueID modulatorID);

// Records a modulator in the scope of a playing instance, or of a playing id (false without a
// playing manager or when the id cannot record it).
bool RegisterScopedModulator(CZkPlayingInstance& instance, ZkUniqueID modulatorID);
bool RegisterScopedModulator(ZkPlayingID playingID, ZkUniqueID modulatorID);
} // namespace ZkModulatedPlays
} // namespace ZK::SoundEngine
