// ZkStateGroupChains: what an owner of state-driven properties asks of the state manager, which lies
// above it: each link the owner makes joins the chain of its state group, which a change of the
// group's state walks, and leaves it when unlinked; a new link starts from the group's current
// state. Declared here, below the manager, and defined with it (GameSyncs/CZkStateMgr.cpp).
//
// Threading: audio thread, or under the global engine lock. Ownership: the links are the owner's;
// the chain only points at them.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

namespace ZK::SoundEngine
{
class CZkStateGroupLink;

namespace ZkStateGroupChains
{
// 1; 20 for an unknown group; 2 without a state manager.
ZKRESULT Join(ZkUniqueID groupID, CZkStateGroupLink* link);
// Nothing for an unknown group or without a state manager.
void Leave(ZkUniqueID groupID, CZkStateGroupLink* link);
// The group's current state; 0 for an unknown group or without a state manager.
ZkUniqueID CurrentState(ZkUniqueID groupID);
} // namespace ZkStateGroupChains
} // namespace ZK::SoundEngine
