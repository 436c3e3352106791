// ZkNodePlays: what the sound objects ask of their plays, which live above them: the active
// instances' limiter list and limit decisions, their list of container play contexts, the playing
// manager's references on a playing id, and the play of a sound node. A node holds its plays by
// pointer only; these calls are declared here, below the plays, and defined with them
// (Playback/ZkNodePlays.cpp).
//
// Threading: as the active instances and the playing manager (audio thread, under the global
// engine lock). Ownership: nothing is owned here.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkContainerPlayContext;
class CZkGameObject;
class CZkHierarchyNode;
class CZkInstanceLimiter;
struct PlayLaunchParams;
struct ZkActionParams;
struct ZkMediaRef;

namespace ZkNodePlays
{
// --- Limiters: CZkActiveInstances' calls of the same names (CZkActiveInstances.h says what each
// does) ---
void RequestLimiterRebuild();
void SetLimiterRebuildBlocked(bool blocked);
ZKRESULT CheckNodeLimit(CZkInstanceLimiter* limiter, uint16_t maxCount, float priority, CZkGameObject* object,
                        bool equalPriorityRefused, bool useBehaviour, CZkHierarchyNode*& stoppedNode,
                        uint8_t stopReason);
ZKRESULT RegisterLimiter(CZkInstanceLimiter* limiter);
ZKRESULT UnregisterLimiter(CZkInstanceLimiter* limiter);

// --- Container play contexts: linked on the active instances' list while they exist ---
void AddPlayContext(CZkContainerPlayContext* context);
void RemovePlayContext(CZkContainerPlayContext* context);
// Every listed context executes the action (CZkActiveInstances::ActOnPlayContexts).
void ActOnPlayContexts(const ZkActionParams& params);

// --- Playing ids: one pending reference more, or less (the last may end the playing id); nothing
// without a playing manager ---
void AddPlayingIDRef(ZkPlayingID playingID);
void RemovePlayingIDRef(ZkPlayingID playingID);

// --- Plays ---
// The play of a sound node's media (CZkPlayingInstance::PlaySoundNode).
ZKRESULT PlaySound(CZkHierarchyNode* node, const ZkMediaRef& media, PlayLaunchParams& params);
} // namespace ZkNodePlays
} // namespace ZK::SoundEngine
