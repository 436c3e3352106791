/*
 * Answers a device effect's requests to its host. The global plugin context, runtime environment
 * and stream manager come from engine-wide singletons, and the output configuration comes from the
 * owning device's main mix. Media, custom data and monitoring posts answer as empty or not
 * implemented.
 */
#include "ZkAudiolib/Common/Output/CZkDeviceEffectContext.h"

#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/IZkStreamMgr.h>
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

namespace ZK::SoundEngine
{
ZK::IZkGlobalPluginContext* CZkDeviceEffectContext::GetGlobalContext() const
{
    return GetGlobalPluginContext();
}

ZKRESULT CZkDeviceEffectContext::PostMonitoring(const void*, uint32_t)
{
    return ZK_NotImplemented;
}

void CZkDeviceEffectContext::FindMedia(uint32_t, const uint8_t*& data, uint32_t& size)
{
    data = nullptr;
    size = 0;
}

uint32_t CZkDeviceEffectContext::GetCustomData(const void*& data, uint32_t& size)
{
    data = nullptr;
    size = 0;
    return 0;
}

ZKRESULT CZkDeviceEffectContext::GetOutputConfig(ZkChannelConfig& config) const
{
    // The configuration is read from the device at each call, so a change of the device's main mix
    // shows up without rebuilding the context.
    config = m_device.MainMixConfig();
    return ZK_Success;
}

ZK::IZkRuntimeEnvironment* CZkDeviceEffectContext::GetRuntimeEnvironment() const
{
    return ZK::ZkRuntimeEnvironmentMgr::Instance();
}

ZK::IZkStreamMgr* CZkDeviceEffectContext::GetStreamMgr() const
{
    return ZK::IZkStreamMgr::m_pStreamMgr;
}

const void* CZkDeviceEffectContext::GetEngineState() const { return GetGlobalContext()->GetGlobalPanningRecord(); }
} // namespace ZK::SoundEngine
