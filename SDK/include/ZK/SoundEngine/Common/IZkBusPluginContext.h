// What an effect or mixer plug-in that runs on a mix bus may ask of the bus: the bus's own plug-in
// context (IZkBusPluginContext) and, through it, the bus's services (IZkMixerHost): the ids of the
// output device that serves it, its speaker angles, mixing matrices on that device (general, by
// direction, three-dimensional for frames and angles with spread and focus, and positional), and
// VBAP speaker maps. A bus plug-in is handed an IZkEffectPluginContext; its GetBusContext and
// GetMixerHost lead here (null on a voice).
//
// Matrices have one row per input channel, each of the output's channel count rounded up to 4
// floats. Directions: azimuth positive to the right and elevation up, in radians, except for VBAP
// maps, whose speaker directions and panned directions take azimuth positive to the left.
//
// The virtual operations keep their order: plug-ins built against these interfaces call them by
// position.
//
// Threading: the thread rendering the bus. Ownership: the bus owns both objects; plug-ins only borrow
// them. A VBAP map is the plug-in's: made from, and given back to, the allocator it names.
#pragma once

#include <ZK/SoundEngine/Common/IZkPlugin.h>
#include <ZK/SoundEngine/Common/IZkPluginMemAlloc.h>
#include <ZK/SoundEngine/Common/ZkChannelConfig.h>
#include <ZK/SoundEngine/Common/ZkPositionTypes.h>
#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

// A VBAP speaker map (plug-ins hold it, never look inside).
class ZkVbapHelper;

namespace ZK::SoundEngine
{
class CZkMixContext;
struct ZkGroupEntryRecord;
struct ZkPanningParams;
} // namespace ZK::SoundEngine

namespace ZK
{
class IZkGlobalPluginContext;
class IZkRuntimeEnvironment;
class IZkStreamMgr;
class IZkVoiceInfo;

// The bus's services to its plug-ins. Those that need the bus's output device answer 2 without one.
class IZkMixerHost
{
protected:
    virtual ~IZkMixerHost() = default;

public:
    virtual IZkGlobalPluginContext* GetGlobalContext() const = 0;
    // The bus itself.
    virtual ZK::SoundEngine::CZkMixContext* GetMixContext() const = 0;
    // Share set and device id of the device that serves the bus, both -1 without one. 1.
    virtual ZKRESULT GetOutputDeviceIDs(uint32_t& shareSetID, uint32_t& deviceID) const = 0;
    // The media and custom data of the bus's mixer plug-in (null and 0 without one).
    virtual void FindMedia(uint32_t mediaIndex, const uint8_t*& data, uint32_t& size) = 0;
    virtual uint32_t GetCustomData(const void*& data, uint32_t& size) = 0;
    // Monitors are not kept: 2, false, 2.
    virtual ZKRESULT AttachMonitor() = 0;
    virtual bool IsMonitoringAllowed() const = 0;
    virtual ZKRESULT DetachMonitor() = 0;
    // The bus's own volume as a linear gain (0 below the floor).
    virtual float GetLinearVolume() const = 0;
    // The configuration of what the bus's first dry connection feeds: 1, or 2 when there is none or
    // it is not a valid one.
    virtual ZKRESULT GetDestinationConfig(ZkChannelConfig& config) const = 0;
    virtual IZkRuntimeEnvironment* GetRuntimeEnvironment() const = 0;
    // The bus node's id (0 for a device's master mix).
    virtual ZkUniqueID GetNodeID() const = 0;
    // A bus has no voice: null.
    virtual IZkVoiceInfo* GetVoiceInterface() const = 0;
    // The device's planar speaker angles in degrees (at most count copied; count becomes their
    // number) and its height angle in degrees; anglesDeg may be null to ask for the count.
    virtual ZKRESULT GetSpeakerAngles(float* anglesDeg, uint32_t& count, float& heightDeg) const = 0;
    // As the global context's FindGroupEntry.
    virtual const ZK::SoundEngine::ZkGroupEntryRecord* FindGroupEntry(ZkUniqueID id) = 0;
    // The general speaker-volume matrix (pan position, centre percentage, panning type) on the
    // device. 1.
    virtual ZKRESULT ComputeSpeakerVolumes(float panX, float panY, float panZ, float centrePercentage,
                                           uint32_t panningType, ZkChannelConfig input, ZkChannelConfig output,
                                           float* matrix) const = 0;
    // Amplitude gains of the output's speakers for a horizontal direction (output.NumChannels() of
    // them) on the device's layout.
    virtual ZKRESULT ComputeSpeakerDirectionGains(float azimuth, ZkChannelConfig output, float* gains) const = 0;
    // A VBAP map of speakerCount speakers, directions as (azimuth, elevation) pairs; 2 (nothing
    // kept) when the allocator gives no memory.
    virtual ZKRESULT CreateVbapMap(IZkPluginMemAlloc* allocator, const float* directions, uint32_t speakerCount,
                                   ZkVbapHelper*& map) const = 0;
    // Amplitude gains (normalised to unit power) of the map's speakers for a direction. 1.
    virtual ZKRESULT ComputeVbapGains(const ZkVbapHelper* map, float azimuth, float elevation, uint32_t speakerCount,
                                      float* gains) const = 0;
    virtual ZKRESULT ReleaseVbapMap(IZkPluginMemAlloc* allocator, ZkVbapHelper* map) const = 0;
    // Three-dimensional matrices on the device, cleared first: an emitter frame seen from a listener
    // frame (spread and focus clamped to 0..1); a direction with spread and focus (31 when either
    // lies outside 0..1). 1.
    virtual ZKRESULT ComputeSpeakerVolumesForFrames(const ZkTransform& emitter, const ZkTransform& listener,
                                                    float spread, float focus, ZkChannelConfig input,
                                                    ZkChannelConfig output, float* matrix) const = 0;
    virtual ZKRESULT ComputeSpeakerVolumesForAngles(float azimuth, float elevation, float spread, float focus,
                                                    ZkChannelConfig input, ZkChannelConfig output,
                                                    float* matrix) const = 0;
    // The matrix of a positioned object through the device's panner.
    virtual ZKRESULT ComputePositionalMatrix(const ZK::SoundEngine::ZkPanningParams& params, ZkChannelConfig input,
                                             ZkChannelConfig output, float* matrix) const = 0;
    // The measurements the bus's plug-ins want of its output objects.
    virtual void SetPluginMeteringFlags(uint32_t flags) = 0;
};

// The host context of a plug-in on a bus, as the bus hands it out: the context's own services and
// forwards to the bus's (IZkMixerHost).
class IZkBusPluginContext
{
protected:
    virtual ~IZkBusPluginContext() = default;

public:
    virtual IZkGlobalPluginContext* GetGlobalContext() const = 0;
    // The bus.
    virtual ZK::SoundEngine::CZkMixContext* GetOwner() const = 0;
    // As IZkMixerHost::GetOutputDeviceIDs.
    virtual ZKRESULT GetOutputDeviceIDs(uint32_t& shareSetID, uint32_t& deviceID) const = 0;
    // The plug-in's media by index; null and 0 when there is none.
    virtual void FindMedia(uint32_t mediaIndex, const uint8_t*& data, uint32_t& size) = 0;
    // The custom data the game posted for the bus's node, its game object and this plug-in.
    virtual uint32_t GetCustomData(const void*& data, uint32_t& size) = 0;
    virtual ZKRESULT AttachMonitor() = 0;
    virtual bool IsMonitoringAllowed() const = 0;
    virtual ZKRESULT DetachMonitor() = 0;
    virtual float GetOwnerGain() const = 0;
    // As IZkMixerHost::GetDestinationConfig.
    virtual ZKRESULT GetOutputConfig(ZkChannelConfig& config) const = 0;
    virtual IZkRuntimeEnvironment* GetRuntimeEnvironment() const = 0;
    virtual ZkUniqueID GetNodeID() const = 0;
    // The media id of one of the plug-in's media indexes (-1 when it has none).
    virtual ZkUniqueID GetMediaID(uint32_t mediaIndex) const = 0;
    // A bus has no voice: null.
    virtual IZkVoiceInfo* GetVoiceInterface() const = 0;
    virtual IZkMixerHost* GetMixerHost() const = 0;
    // The parameters of the bus's effect in this plug-in's slot (null when none), and the channel
    // count of what the slot receives.
    virtual IZkPluginParam* GetSlotParams() const = 0;
    virtual uint32_t GetSlotChannelCount() const = 0;
    virtual IZkStreamMgr* GetStreamMgr() const = 0;
    virtual const void* GetEngineState() const = 0;
    virtual uint16_t GetFramesPerBuffer() const = 0;
    // As IZkMixerHost::ComputeSpeakerVolumesForAngles.
    virtual ZKRESULT ComputeSpeakerVolumeMatrix(ZkChannelConfig input, ZkChannelConfig output, float azimuth,
                                                float elevation, float spread, float focus,
                                                float* matrix) const = 0;
    // As IZkMixerHost::FindGroupEntry.
    virtual const ZK::SoundEngine::ZkGroupEntryRecord* FindGroupEntry(ZkUniqueID id) = 0;
};
} // namespace ZK
