// ZkBusInstanceCalls: what a bus node, and the game's bus callbacks, tell the node's mix-bus
// instances. The instances live in the renderer's mix graph (one per output device and, for a bus
// that mixes per listener, per listener); the bus node knows only its own id. These calls are
// declared here, below the mix graph, and forward to the renderer's calls of the same names
// (Renderer/ZkRendererBusInstanceCalls.cpp; Renderer/CZkAudioRenderer.h says what each does).
// Each reaches every instance whose bus node id is busID; none allocates.
//
// Threading: engine thread, under the global engine lock. Ownership: none; the instances are the
// mix graph's.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine::BusInstanceCalls
{
ZKRESULT MarkBusInstancesDirty(ZkUniqueID busID, uint32_t slot);
ZKRESULT NotifyBusInstances(ZkUniqueID busID);
ZKRESULT ForwardBusNotification(ZkUniqueID busID, uint32_t flags, uint32_t moreFlags);
ZKRESULT PropagateBusPropertyChange(ZkUniqueID busID, uint32_t parameter, float value, float delta);
ZKRESULT SetBusInstanceValue(ZkUniqueID busID, float value, uint32_t id);
ZKRESULT SetBusVolumeCallbackFlag(ZkUniqueID busID, bool hasCallback);
ZKRESULT SetBusMeteringFlags(ZkUniqueID busID, uint32_t meteringFlags);
} // namespace ZK::SoundEngine::BusInstanceCalls
