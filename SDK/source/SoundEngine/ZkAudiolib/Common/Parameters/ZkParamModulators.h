// ZkParamModulators: what the game-parameter manager asks of the modulators, which lie above the
// parameters: a subscription whose curves name a modulator is handed to the modulator manager and
// taken back from it; a value asked for an id that is no game parameter comes from the modulators;
// and a modulator subscribed to game parameters (kind 3) takes their curves' values. The manager
// holds a modulator as an untyped target. Declared here, below the modulators, and defined with
// them (Modulators/ZkParamModulators.cpp); the manager's calls do nothing (false, or 4 for
// AddSubscription) while the modulator manager does not exist.
//
// Threading: as the game-parameter manager (audio thread, under the global engine lock).
// Ownership: nothing is owned.
#pragma once

#include <ZK/SoundEngine/Common/ZkRTPCKey.h>
#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
struct ZkRTPCSubscription;

namespace ZkParamModulators
{
// The subscription's target gets the modulator, and the modulator the subscription
// (CZkModulatorMgr::AddSubscription).
ZKRESULT AddSubscription(ZkUniqueID modulatorID, ZkRTPCSubscription* subscription);
// The subscription leaves the modulator (every modulator its curves no longer name, for 0).
void RemoveSubscription(ZkRTPCSubscription* subscription, ZkUniqueID modulatorID);
// The value of the modulator's instance for the key; false for an unknown modulator or no instance.
bool GetValue(ZkUniqueID modulatorID, const ZkRTPCKey& key, float& value);
// Whether the id names a modulator that links to its targets (LFO and envelope modulators).
bool IsModulator(ZkUniqueID modulatorID);
// A game parameter driving the modulator's parameter (bit) gives value for key.
void SetModulatorParam(void* modulator, uint32_t bit, float value, const ZkRTPCKey& key);
} // namespace ZkParamModulators
} // namespace ZK::SoundEngine
