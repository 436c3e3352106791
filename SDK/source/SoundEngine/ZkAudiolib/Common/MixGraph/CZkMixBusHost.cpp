// What the bus's plug-ins ask of it besides its three-dimensional matrices: the engine's services,
// the ids and speaker angles of its device, the general and per-direction panning on that device,
// and VBAP maps made from the plug-in's allocator.
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"

#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"
#include "ZkAudiolib/Common/Panning/ZkVBAP.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

#include <new>

namespace ZK::SoundEngine
{
ZK::IZkGlobalPluginContext* CZkMixBus::GetGlobalContext() const { return GetGlobalPluginContext(); }

ZKRESULT CZkMixBus::GetOutputDeviceIDs(uint32_t& shareSetID, uint32_t& deviceID) const
{
    // Both ids stay at 0xFFFFFFFF when the bus has no device, and the call still returns
    // ZK_Success.
    shareSetID = 0xFFFFFFFFu;
    deviceID = 0xFFFFFFFFu;
    if (const CZkOutputDevice* device = GetOutputDevice())
        device->GetOutputIDs(shareSetID, deviceID);
    return ZK_Success;
}

// The bus keeps its volume in decibels and converts it on each call.
float CZkMixBus::GetLinearVolume() const { return ZkDecibelsToLinear(m_volumeDb); }

ZK::IZkRuntimeEnvironment* CZkMixBus::GetRuntimeEnvironment() const { return ZK::ZkRuntimeEnvironmentMgr::Instance(); }

ZKRESULT CZkMixBus::GetSpeakerAngles(float* anglesDeg, uint32_t& count, float& heightDeg) const
{
    CZkOutputDevice* device = GetOutputDevice();
    // Fails only when there is no device; otherwise the device's own result is returned.
    return device != nullptr ? device->GetSpeakerAngles(anglesDeg, count, heightDeg) : ZK_Fail;
}

// The global context is used without a null check.
const ZkGroupEntryRecord* CZkMixBus::FindGroupEntry(ZkUniqueID id) { return GetGlobalContext()->FindGroupEntry(id); }

ZKRESULT CZkMixBus::ComputeSpeakerVolumes(float panX, float panY, float panZ, float centrePercentage,
                                          uint32_t panningType, ZkChannelConfig input, ZkChannelConfig output,
                                          float* matrix) const
{
    // The matrix is laid out by CZkSpeakerPan for the bus's device, so without a device nothing is
    // written and the call fails.
    CZkOutputDevice* device = GetOutputDevice();
    if (device == nullptr)
        return ZK_Fail;
    CZkSpeakerPan::ComputeSpeakerVolumes(panX, panY, panZ, centrePercentage, panningType, input, output, matrix,
                                         device);
    return ZK_Success;
}

ZKRESULT CZkMixBus::ComputeSpeakerDirectionGains(float azimuth, ZkChannelConfig output, float* gains) const
{
    CZkOutputDevice* device = GetOutputDevice();
    return device != nullptr ? device->ComputeAnglePanning(azimuth, output, gains) : ZK_Fail;
}

ZKRESULT CZkMixBus::CreateVbapMap(ZK::IZkPluginMemAlloc* allocator, const float* directions, uint32_t speakerCount,
                                  ZkVbapHelper*& map) const
{
    // map is null after every failure. The object is placement-constructed in the plug-in's
    // allocator and must be released through ReleaseVbapMap with the same allocator.
    map = nullptr;
    void* memory = allocator->Malloc(sizeof(ZkVbapHelper), __FILE__, __LINE__);
    if (memory == nullptr)
        return ZK_Fail;
    auto* made = new (memory) ZkVbapHelper();
    if (made->Init(allocator, speakerCount) != ZK_Success)
    {
        // If Init fails, the object is destroyed and its memory returned before the call fails.
        made->~ZkVbapHelper();
        allocator->Free(memory);
        return ZK_Fail;
    }
    made->SetSpeakers(directions, speakerCount);
    map = made;
    return ZK_Success;
}

ZKRESULT CZkMixBus::ComputeVbapGains(const ZkVbapHelper* map, float azimuth, float elevation, uint32_t speakerCount,
                                     float* gains) const
{
    // map must not be null; no check is made here.
    map->ComputeNormalizedGains(azimuth, elevation, speakerCount, gains);
    return ZK_Success;
}

ZKRESULT CZkMixBus::ReleaseVbapMap(ZK::IZkPluginMemAlloc* allocator, ZkVbapHelper* map) const
{
    // Teardown mirrors CreateVbapMap in reverse: Term, destructor, then Free. A null map is
    // accepted and does nothing.
    if (map == nullptr)
        return ZK_Success;
    map->Term(allocator);
    map->~ZkVbapHelper();
    allocator->Free(map);
    return ZK_Success;
}
} // namespace ZK::SoundEngine
