// The renderer's side of what bus nodes tell their mix-bus instances (Hierarchy/ZkBusInstanceCalls.h):
// each call is the renderer's call of the same name over its bus list.
#include "ZkAudiolib/Common/Hierarchy/ZkBusInstanceCalls.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

namespace ZK::SoundEngine::BusInstanceCalls
{
ZKRESULT MarkBusInstancesDirty(ZkUniqueID busID, uint32_t slot)
{
    return CZkAudioRenderer::MarkBusInstancesDirty(busID, slot);
}

ZKRESULT NotifyBusInstances(ZkUniqueID busID)
{
    return CZkAudioRenderer::NotifyBusInstances(busID);
}

ZKRESULT ForwardBusNotification(ZkUniqueID busID, uint32_t flags, uint32_t moreFlags)
{
    return CZkAudioRenderer::ForwardBusNotification(busID, flags, moreFlags);
}

ZKRESULT PropagateBusPropertyChange(ZkUniqueID busID, uint32_t parameter, float value, float delta)
{
    return CZkAudioRenderer::PropagateBusPropertyChange(busID, parameter, value, delta);
}

ZKRESULT SetBusInstanceValue(ZkUniqueID busID, float value, uint32_t id)
{
    return CZkAudioRenderer::SetBusInstanceValue(busID, value, id);
}

ZKRESULT SetBusVolumeCallbackFlag(ZkUniqueID busID, bool hasCallback)
{
    return CZkAudioRenderer::SetBusVolumeCallbackFlag(busID, hasCallback);
}

ZKRESULT SetBusMeteringFlags(ZkUniqueID busID, uint32_t meteringFlags)
{
    return CZkAudioRenderer::SetBusMeteringFlags(busID, meteringFlags);
}
} // namespace ZK::SoundEngine::BusInstanceCalls
