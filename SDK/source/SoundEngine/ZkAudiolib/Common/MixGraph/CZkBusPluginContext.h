// CZkBusPluginContext: the host context of an effect or mixer plug-in that runs on a mix bus. The
// plug-in is handed it as its effect context (the base's services); its GetBusContext leads to the
// bus context's own operations (IZkBusPluginContext): the ids of the output device that serves the
// bus, the custom data the game posted for the bus's node, its game object and this plug-in, the
// media id of an index, the parameters and input channels of the plug-in's slot, the frames per
// buffer, and the bus's own services (IZkMixerHost: speaker angles, mixing matrices and VBAP maps
// on the bus's device). The media of the plug-in's indexes come from the bus's media provider.
//
// Threading: the thread rendering the bus. Ownership: made by the bus for each plug-in it runs;
// the media references are the context's.
#pragma once

#include "ZkAudiolib/Common/MixGraph/CZkPluginContextBase.h"

#include <ZK/SoundEngine/Common/IZkBusPluginContext.h>

namespace ZK::SoundEngine
{
class CZkMixBus;

class CZkBusPluginContext final : public CZkPluginContextBase, public ZK::IZkBusPluginContext
{
public:
    // The bus, the key of the plug-in (for its custom data) and the effect object that maps the
    // plug-in's media indexes to media.
    void BindBus(CZkMixBus* bus, uint32_t slot, uint32_t pluginKey, const CZkEffectObject* mediaProvider);

    // --- Shared with the effect context (the base's, unless the bus answers otherwise) ---
    ZK::IZkGlobalPluginContext* GetGlobalContext() const override { return CZkPluginContextBase::GetGlobalContext(); }
    CZkMixContext* GetOwner() const override { return CZkPluginContextBase::GetOwner(); }
    void FindMedia(uint32_t mediaIndex, const uint8_t*& data, uint32_t& size) override
    {
        CZkPluginContextBase::FindMedia(mediaIndex, data, size);
    }
    uint32_t GetCustomData(const void*& data, uint32_t& size) override;
    ZKRESULT AttachMonitor() override { return CZkPluginContextBase::AttachMonitor(); }
    bool IsMonitoringAllowed() const override { return CZkPluginContextBase::IsMonitoringAllowed(); }
    ZKRESULT DetachMonitor() override { return CZkPluginContextBase::DetachMonitor(); }
    // The bus's own volume as a linear gain (0 below the floor).
    float GetOwnerGain() const override;
    // The configuration of what the bus's first dry connection feeds: 1, or 2 when there is none
    // or it is not a valid one.
    ZKRESULT GetOutputConfig(ZkChannelConfig& config) const override;
    ZK::IZkRuntimeEnvironment* GetRuntimeEnvironment() const override
    {
        return CZkPluginContextBase::GetRuntimeEnvironment();
    }
    ZkUniqueID GetNodeID() const override { return CZkPluginContextBase::GetNodeID(); }
    ZK::IZkVoiceInfo* GetVoiceInterface() const override { return nullptr; }
    ZK::IZkMixerHost* GetMixerHost() const override;
    ZK::IZkStreamMgr* GetStreamMgr() const override { return CZkPluginContextBase::GetStreamMgr(); }
    const void* GetEngineState() const override { return CZkPluginContextBase::GetEngineState(); }

    // --- The bus context's own ---
    ZK::IZkBusPluginContext* GetBusContext() const override { return const_cast<CZkBusPluginContext*>(this); }
    // Share set and device ids of the device that serves the bus; both -1 without one. 1.
    ZKRESULT GetOutputDeviceIDs(uint32_t& shareSetID, uint32_t& deviceID) const override;
    ZkUniqueID GetMediaID(uint32_t mediaIndex) const override;
    ZK::IZkPluginParam* GetSlotParams() const override;
    uint32_t GetSlotChannelCount() const override;
    uint16_t GetFramesPerBuffer() const override;
    ZKRESULT ComputeSpeakerVolumeMatrix(ZkChannelConfig input, ZkChannelConfig output, float azimuth, float elevation,
                                        float spread, float focus, float* matrix) const override;
    const ZkGroupEntryRecord* FindGroupEntry(ZkUniqueID id) override;

    // The measurements the plug-in wants of the bus's output objects (the bus's own metering bits).
    void SetMeteringFlags(uint32_t flags);
    // The bus; null before BindBus.
    CZkMixBus* Bus() const { return m_bus; }

private:
    CZkMixBus* m_bus = nullptr;
    uint32_t m_pluginKey = 0;
};
} // namespace ZK::SoundEngine
