// CZkSinkContext: what a device hands its sink at Init: through it the sink learns the device id it
// is to open and its own plug-in id, the device's main-mix configuration and whether the device is
// the main one, wakes the engine thread (main device only), reads the platform's refill-buffer
// count, and asks for speaker matrices on the device's layout. Sink messages are discarded.
//
// Each sink gets a context of its own, made with it and ended after it: a sink may be opened, and a
// sink that left its device is stopped and closed, on another thread than the engine's and after its
// device is gone (CZkSinkOpener.h). A context whose device went is detached: it still answers what
// it was made with (ids, main or not, refill buffers); the device's configuration and speaker
// matrices, which only the engine thread asks for while the sink runs on its device, answer 2.
//
// Threading: the engine thread; the thread that opens or closes the sink may call every operation
// but GetParentChannelConfig and ComputeSpeakerMatrix, and a sink's worker may call
// SignalEngineThread at any time. Detach runs on the engine thread. Ownership: the device (or the
// sink opener, for a sink that left it) owns the context with its sink; the sink only borrows it.
#pragma once

#include <ZK/SoundEngine/Common/IZkSinkPlugin.h>

#include <cstdint>

class CZkOutputDevice;

namespace ZK::SoundEngine
{
class CZkSinkContext final : public ZK::IZkSinkPluginContext
{
public:
    explicit CZkSinkContext(CZkOutputDevice& device);

    // The device is going (or the sink left it): from now on the context no longer reaches it.
    void Detach() { m_device = nullptr; }
    bool IsAttached() const { return m_device != nullptr; }

    // What GetOutputID answers: the device id for the sink (0 for the default endpoint) and the
    // sink's plug-in id.
    void SetOutputID(uint32_t deviceID, uint32_t pluginID)
    {
        m_deviceID = deviceID;
        m_pluginID = pluginID;
    }

    ZK::IZkGlobalPluginContext* GlobalContext() const override;
    ZKRESULT GetOutputID(uint32_t& deviceID, uint32_t& pluginID) const override;
    ZKRESULT PostMonitorMessage(const char* message, uint32_t level) override;
    float GetDownstreamGain() const override { return 1.0f; }
    ZKRESULT GetParentChannelConfig(ZkChannelConfig& config) const override;
    ZK::IZkRuntimeEnvironment* GetRuntimeEnvironment() const override;
    bool IsMainDevice() const override;
    ZKRESULT SignalEngineThread() override;
    uint16_t NumRefillBuffers() const override;
    ZKRESULT ComputeSpeakerMatrix(ZkChannelConfig input, ZkChannelConfig output, float* matrix) override;

private:
    CZkOutputDevice* m_device;
    bool m_isMain;
    uint32_t m_deviceID = 0;
    uint32_t m_pluginID = 0;
};
} // namespace ZK::SoundEngine
