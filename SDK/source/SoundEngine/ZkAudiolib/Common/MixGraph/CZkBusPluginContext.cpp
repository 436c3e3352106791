/*
 * Answers a bus plug-in's questions by forwarding them to the mix bus set by BindBus. While no bus
 * is bound, each call falls back to a fixed empty or failing answer. BindBus must run first: it
 * hands the slot and media provider to the base, and the base's Slot() and MediaProvider() later
 * pick the slot's parameters, channel count and media ids.
 */
#include "ZkAudiolib/Common/MixGraph/CZkBusPluginContext.h"

#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/Plugins/CZkPluginCustomData.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>

namespace ZK::SoundEngine
{
void CZkBusPluginContext::BindBus(CZkMixBus* bus, uint32_t slot, uint32_t pluginKey, const CZkEffectObject* mediaProvider)
{
    // The base keeps the slot and media provider; later calls read them back through Slot() and
    // MediaProvider().
    Bind(bus, slot, mediaProvider);
    m_bus = bus;
    m_pluginKey = pluginKey;
}

uint32_t CZkBusPluginContext::GetCustomData(const void*& data, uint32_t& size)
{
    // Both outputs are cleared first, so an unbound context or a failed lookup leaves the caller
    // with null and 0.
    data = nullptr;
    size = 0;
    if (m_bus == nullptr)
        return 0;
    const ZkMixBusKey& key = m_bus->Key();
    // The lookup key is the bus node id, the bus's game object id and this plug-in's key; 1 is
    // returned only when data was found.
    CZkPluginCustomData::Find(key.NodeID(), key.GameObjectID(), m_pluginKey, data, size);
    return data != nullptr ? 1u : 0u;
}

ZKRESULT CZkBusPluginContext::GetOutputDeviceIDs(uint32_t& shareSetID, uint32_t& deviceID) const
{
    if (m_bus != nullptr)
        return m_bus->GetOutputDeviceIDs(shareSetID, deviceID);
    // Without a bus both ids become 0xFFFFFFFF (-1 as unsigned), yet the call still reports
    // success.
    shareSetID = 0xFFFFFFFFu;
    deviceID = 0xFFFFFFFFu;
    return ZK_Success;
}

float CZkBusPluginContext::GetOwnerGain() const
{
    return m_bus != nullptr ? m_bus->GetLinearVolume() : 0.0f;
}

ZKRESULT CZkBusPluginContext::GetOutputConfig(ZkChannelConfig& config) const
{
    if (m_bus == nullptr)
    {
        config = ZkChannelConfig();
        return ZK_Fail;
    }
    return m_bus->GetDestinationConfig(config);
}

void CZkBusPluginContext::SetMeteringFlags(uint32_t flags)
{
    if (m_bus != nullptr)
        m_bus->SetPluginMeteringFlags(flags);
}

// Read from the engine-wide settings, so it answers the same with or without a bound bus.
uint16_t CZkBusPluginContext::GetFramesPerBuffer() const { return ZkAudioSettings::FramesPerBuffer(); }

ZK::IZkMixerHost* CZkBusPluginContext::GetMixerHost() const { return m_bus; }

ZkUniqueID CZkBusPluginContext::GetMediaID(uint32_t mediaIndex) const
{
    return MediaProvider() != nullptr ? MediaProvider()->GetMediaID(mediaIndex) : kNoMediaID;
}

ZK::IZkPluginParam* CZkBusPluginContext::GetSlotParams() const
{
    return m_bus != nullptr ? m_bus->SlotParams(Slot()) : nullptr;
}

uint32_t CZkBusPluginContext::GetSlotChannelCount() const
{
    return m_bus != nullptr ? m_bus->SlotInputChannels(Slot()) : 0u;
}

ZKRESULT CZkBusPluginContext::ComputeSpeakerVolumeMatrix(ZkChannelConfig input, ZkChannelConfig output, float azimuth,
                                                         float elevation, float spread, float focus,
                                                         float* matrix) const
{
    if (m_bus == nullptr)
        return ZK_Fail;
    // The bus takes the angles before the two configurations, hence the reordered arguments.
    return m_bus->ComputeSpeakerVolumesForAngles(azimuth, elevation, spread, focus, input, output, matrix);
}

const ZkGroupEntryRecord* CZkBusPluginContext::FindGroupEntry(ZkUniqueID id)
{
    return GetGlobalContext()->FindGroupEntry(id);
}
} // namespace ZK::SoundEngine
