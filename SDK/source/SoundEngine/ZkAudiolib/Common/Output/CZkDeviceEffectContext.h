// CZkDeviceEffectContext: the host context of the effects that run on an output device's final
// mix. A device effect has no owner, voice, bus, node or media of its own: it sees the engine's
// global context, the device's main-mix configuration as its output, unit gain, and the engine's
// runtime environment, stream manager and state record; monitors are not kept.
//
// Threading: engine thread. Ownership: embedded in its device; the effects only borrow it.
#pragma once

#include <ZK/SoundEngine/Common/IZkEffectPlugin.h>

class CZkOutputDevice;

namespace ZK::SoundEngine
{
class CZkDeviceEffectContext final : public ZK::IZkEffectPluginContext
{
public:
    explicit CZkDeviceEffectContext(const CZkOutputDevice& device) : m_device(device) {}

    ZK::IZkGlobalPluginContext* GetGlobalContext() const override;
    CZkMixContext* GetOwner() const override { return nullptr; }
    ZKRESULT PostMonitoring(const void* data, uint32_t size) override;
    void FindMedia(uint32_t mediaIndex, const uint8_t*& data, uint32_t& size) override;
    uint32_t GetCustomData(const void*& data, uint32_t& size) override;
    ZKRESULT AttachMonitor() override { return ZK_Fail; }
    bool IsMonitoringAllowed() const override { return true; }
    ZKRESULT DetachMonitor() override { return ZK_Fail; }
    float GetOwnerGain() const override { return 1.0f; }
    ZKRESULT GetOutputConfig(ZkChannelConfig& config) const override;
    ZK::IZkRuntimeEnvironment* GetRuntimeEnvironment() const override;
    ZkUniqueID GetNodeID() const override { return ZK_INVALID_UNIQUE_ID; }
    bool IsActive() const override { return true; }
    ZK::IZkVoiceInfo* GetVoiceInterface() const override { return nullptr; }
    ZK::IZkBusPluginContext* GetBusContext() const override { return nullptr; }
    ZK::IZkMixerHost* GetMixerHost() const override { return nullptr; }
    void GetMediaCount(uint32_t& count) const override { count = 0; }
    ZK::IZkStreamMgr* GetStreamMgr() const override;
    const void* GetEngineState() const override;

private:
    const CZkOutputDevice& m_device;
};
} // namespace ZK::SoundEngine
