// ZkQueuedActions: the actions a sound object queues for later, which live above the objects with
// the other actions (Events/): a node's delayed play and a bus's recovery from ducking. The run-time
// play a play chain queues for its next item is declared with the chain's walk
// (ZkChainContinuation::QueuePlay). These calls are declared here, below the actions, and defined
// with them (Events/ZkQueuedActions.cpp).
//
// Threading: audio thread, under the global engine lock. Ownership: the queued actions go to the
// event manager's pending actions.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
struct PlayLaunchParams;

namespace ZkQueuedActions
{
// A run-time play of the node carrying a copy of record, due delaySamples (at most INT32_MAX) from
// now and sampleOffset into its frame (the delayed start is exact to the sample). 1 when queued; 52
// when the action cannot be made; 2 without an event manager; else the queue's result.
ZKRESULT QueueDelayedPlay(ZkUniqueID nodeID, const PlayLaunchParams& record, uint64_t delaySamples,
                          uint32_t sampleOffset);
// The bus's recovery from ducking, due recoverySamples from now (CZkDuckRecoveryAction::Queue).
ZKRESULT QueueDuckRecovery(ZkUniqueID busID, uint32_t recoverySamples);
} // namespace ZkQueuedActions
} // namespace ZK::SoundEngine
