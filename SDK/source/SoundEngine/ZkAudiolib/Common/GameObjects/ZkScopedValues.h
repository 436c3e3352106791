// ZkScopedValues: what an owner of values that goes (a game object, or the scope of a play) asks of
// the managers that hold them, which lie above the game objects: the modulator instances keyed on
// it stop, a game parameter's subscriptions and values keyed on it go, and a game object's switch
// values go. Declared here, below the managers, and defined with them
// (Modulators/CZkModulatorMgr.cpp, Parameters/CZkRTPCMgrSubscriptions.cpp, GameSyncs/CZkSwitchMgr.cpp);
// each does nothing while its manager does not exist.
//
// Threading: audio thread, under the global engine lock. Ownership: nothing is owned.
#pragma once

#include <ZK/SoundEngine/Common/ZkRTPCKey.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

namespace ZK::SoundEngine
{
class CZkRegisteredObj;

namespace ZkScopedValues
{
// The modulator's instances whose key matches stop (nothing for an unknown modulator).
void StopModulator(ZkUniqueID modulatorID, const ZkRTPCKey& key);
// The game parameter's subscriptions keyed exactly on key, and its transitions and values that the
// key matches, go (nothing for an unknown parameter).
void ClearParameter(ZkUniqueID parameterID, const ZkRTPCKey& key);
// The object's value in every switch group goes.
void ClearSwitches(CZkRegisteredObj* object);
} // namespace ZkScopedValues
} // namespace ZK::SoundEngine
