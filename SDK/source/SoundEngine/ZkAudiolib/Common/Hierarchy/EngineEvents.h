// EngineEvents: what the plays below the front ask of the engine's event manager: its pending
// actions (the delayed actions of posted events, which plays enqueue, pause, resume and stop), the
// depth and count of events posted by events, and the audio frame counter and its timing. The event manager
// itself (FrontEnd/EventManager.h) owns the message ring and the engine tick at the top of the
// engine; these calls are declared here, below their callers, and forward to it
// (FrontEnd/EngineEvents.cpp). HasEventManager is false before the engine's Init and after its
// Term (and in tests that run without one); the other calls need it.
//
// Threading: as the event manager's pending lists: audio thread, under the global engine lock;
// FramesRendered from any thread. Ownership: the pending records go to the event manager.
#pragma once

#include "ZkAudiolib/Common/Containers/ZkArray.h"

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkEventAction;
class CZkGameObject;
class CZkHierarchyNode;
class CZkIndexedObject;
class CZkModulatorInstance;
class CZkPlayingInstance;
class CZkRegisteredObj;
class PendingAction;
struct ZkNodeKey;
struct ZkPlayRecord;

namespace EngineEvents
{
bool HasEventManager();

// The event manager's calls of the same names (EventManager.h says what each does).
ZKRESULT EnqueueEventActions(CZkIndexedObject* event, CZkRegisteredObj* gameObject, ZkGameObjectID gameObjectID,
                             ZkPlayingID playingID, ZkPlayingID playingIDFilter, const ZkPlayRecord& play,
                             uint32_t sampleOffset, bool force);
ZKRESULT EnqueuePendingAction(PendingAction* pending, uint32_t sampleOffset, bool force);
void StopPendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, ZkPlayingID playingID);
void StopPendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                 ZkPlayingID playingID);
void StopPendingPlayActions(const CZkHierarchyNode* node, const CZkGameObject* object, ZkPlayingID playingID);
void StopActivePendingActionsOfNode(const CZkHierarchyNode* node);
void StopPausedPendingActionsOfNode(const CZkHierarchyNode* node);
ZKRESULT StopPendingActionsOfAction(const CZkEventAction* action, const CZkGameObject* object, uint32_t mode);
void StopPendingPlaysCarrying(const CZkModulatorInstance* instance);
ZKRESULT RemovePendingActionsOfPlayingID(ZkPlayingID playingID);
void PausePendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, bool includeResumeKinds,
                         ZkPlayingID playingID);
void PausePendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                  bool includeResumeKinds, ZkPlayingID playingID);
ZKRESULT PausePendingActionsOfPlayingID(ZkPlayingID playingID);
void PausePendingActionsOfActionObj(const CZkEventAction* action);
void PausePendingAction(PendingAction* pending);
void ResumePendingActions(const CZkHierarchyNode* node, const CZkGameObject* object, bool resumeAll,
                          ZkPlayingID playingID);
void ResumePendingActionsAllExcept(const CZkGameObject* object, const ZK::ZkArray<ZkNodeKey>& exceptions,
                                   bool resumeAll, ZkPlayingID playingID);
ZKRESULT ResumePendingActionsOfPlayingID(ZkPlayingID playingID);
void ResumePendingActionsOfActionObj(const CZkEventAction* action);
void NotifyPendingDynamicPlays(const CZkPlayingInstance* instance);
uint32_t& NestedPostDepth();
bool TakeEventPost(ZkUniqueID eventID, uint32_t depth, ZkPlayingID playingID);

// Stamps the last render time with now (a device started again or was replaced). 1.
ZKRESULT ResetTimingReference();
// The audio frames rendered since the start: on the thread that ticks, and from any other thread.
uint32_t FrameCounter();
uint32_t FramesRendered();
} // namespace EngineEvents
} // namespace ZK::SoundEngine
