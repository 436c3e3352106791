// The output device's sink: starting the sink its share set names, the fallback onto the base sink,
// the loss of a device, and the mix buffers that follow the configuration a sink accepts.
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"

#include "ZkAudiolib/Common/Buffers/AudioBufferPool.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Output/CZkObjectProcessor.h"
#include "ZkAudiolib/Common/Output/CZkSinkOpener.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/Output/ZkSinkBase.h"
#include "ZkAudiolib/Common/Output/ZkSinkPluginParams.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

using namespace ZK::SoundEngine;

// What a sink asked for, before the device takes it: the sink with its parameters and context, the
// configuration it accepts and the buffers made for it.
struct CZkOutputDevice::SinkSetup
{
    // The sink, its parameters and its context, which ReleaseSinkSetup closes or ends together.
    ZkSinkParts parts;
    ZkChannelConfig config;
    ZkAudioBuffer main;
    ZkAudioBuffer passthrough;
    // Created only when the sink asked for objects.
    CZkObjectProcessor* objectProcessor = nullptr;
    // True when the configuration asked for was an object configuration.
    bool objects = false;
};

namespace
{
constexpr uint32_t kBackLeft = ZK_SPEAKER_BACK_LEFT;
constexpr uint32_t kSideLeft = ZK_SPEAKER_SIDE_LEFT;
// Back pair and side pair masks, swapped by WithSurroundsAtTheSides.
constexpr uint32_t kBackPair = ZK_SPEAKER_BACK_LEFT | ZK_SPEAKER_BACK_RIGHT;
constexpr uint32_t kSidePair = ZK_SPEAKER_SIDE_LEFT | ZK_SPEAKER_SIDE_RIGHT;

CZkPluginMemAlloc& InstanceAllocator()
{
    return CZkPluginMemAlloc::ForInstances();
}

CZkPluginMemAlloc& ParameterAllocator()
{
    return CZkPluginMemAlloc::ForParameters();
}

// Returns a referenced object, and each caller must Release it.
CZkEffectObject* FindAudioDeviceShareSet(uint32_t shareSetID)
{
    if (g_pObjectIndex == nullptr)
        return nullptr;
    return static_cast<CZkEffectObject*>(g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::AudioDevices, shareSetID));
}

// Rejects the object type, any type ordered above it, and any configuration with no channels.
bool IsRenderable(ZkChannelConfig config)
{
    return config.Type() <= ZkChannelConfigType_Objects && config.NumChannels() != 0 &&
           config.Type() != ZkChannelConfigType_Objects;
}

// A layout with only one of the back-left and side-left speakers is taken as its side form: the
// panning code knows the surround pair as the side pair.
ZkChannelConfig WithSurroundsAtTheSides(ZkChannelConfig config)
{
    // Example: a mask with back-left and back-right but no side speakers becomes the same mask
    // with the side pair instead. A mask holding both pairs, or neither, is kept.
    if (config.Type() != ZkChannelConfigType_Standard)
        return config;
    const uint32_t mask = config.Mask();
    // True when both left speakers are present or neither is.
    if (((mask & kBackLeft) != 0) == ((mask & kSideLeft) != 0))
        return config;
    // Clears both back bits and sets both side bits.
    return ZkChannelConfig::FromMask((mask & ~kBackPair) | kSidePair);
}

ZKRESULT MakeBuffer(ZkAudioBuffer& buffer, ZkChannelConfig config)
{
    buffer = ZkAudioBuffer{};
    buffer.channelConfig = config;
    // Buffers are one engine buffer long.
    buffer.maxFrames = ZkAudioSettings::FramesPerBuffer();
    return AudioBufferPool::GetCachedBuffer(buffer);
}

void ReleaseBuffer(ZkAudioBuffer& buffer)
{
    if (buffer.data != nullptr)
        AudioBufferPool::ReleaseCachedBuffer(buffer);
    // Reset after release, so a second call finds data null and does nothing.
    buffer = ZkAudioBuffer{};
}
} // namespace

// True only for a sink other than the base sink.
bool CZkOutputDevice::RunsRealSink() const
{
    return m_sink != nullptr && m_sinkPluginID != CZkSinkBase::kPluginID;
}

// Channel configurations get one main buffer in their side-adjusted form. For objects, the sink's
// capabilities choose the main configuration, add a stereo pass-through buffer when supported, and
// size the object processor. On failure the partly built setup is left for the caller to release.
ZKRESULT CZkOutputDevice::PrepareBuffers(ZK::IZkSinkPlugin& sink, ZkChannelConfig& config, SinkSetup& setup)
{
    const bool objects = config.Type() == ZkChannelConfigType_Objects;
    if (config.Type() > ZkChannelConfigType_Objects || (config.NumChannels() == 0 && !objects))
        return ZK_NotImplemented;
    // config is a reference, so the caller also sees the adjusted form.
    config = WithSurroundsAtTheSides(config);
    setup.config = config;
    setup.objects = objects;
    if (!objects)
        return MakeBuffer(setup.main, config);

    ZK::Zk3DAudioSinkCapabilities capabilities;
    if (sink.GetCapabilities(capabilities) != ZK_Success || !IsRenderable(capabilities.channelConfig))
        return ZK_NotImplemented;
    ZKRESULT result = MakeBuffer(setup.main, capabilities.channelConfig);
    if (result == ZK_Success && capabilities.passthrough != 0)
        result = MakeBuffer(setup.passthrough, ZkChannelConfig(ZkChannelConfig::kStereoWord));
    if (result != ZK_Success)
        return result;
    setup.objectProcessor = ZK::ZkNew<CZkObjectProcessor>(kPool);
    if (setup.objectProcessor == nullptr)
        return ZK_InsufficientMemory;
    return setup.objectProcessor->Init(capabilities.maxSystemAudioObjects);
}

// Returns the buffers, terminates and deletes the processor, then closes the sink through the
// opener, or ends the parts at once when there is no sink. The setup is reset so nothing is
// released twice.
void CZkOutputDevice::ReleaseSinkSetup(SinkSetup& setup)
{
    ReleaseBuffer(setup.main);
    ReleaseBuffer(setup.passthrough);
    if (setup.objectProcessor != nullptr)
    {
        setup.objectProcessor->Term();
        ZK::ZkDelete(kPool, setup.objectProcessor);
    }
    // Stopping and closing the sink may wait on its device: the opener does it off the engine's lock.
    if (setup.parts.sink != nullptr)
        CZkSinkOpener::Close(setup.parts, m_outputID);
    else
        CZkSinkOpener::EndNow(setup.parts);
    setup = SinkSetup{};
}

// Gathers the device's members into a setup so they take the same release path, then clears every
// member and flag.
void CZkOutputDevice::ReleaseSink()
{
    SinkSetup current;
    current.parts.sink = m_sink;
    current.parts.params = m_sinkParams;
    current.parts.context = m_sinkContext;
    current.main = m_mainMix;
    current.passthrough = m_passthroughMix;
    current.objectProcessor = m_objectProcessor;
    ReleaseSinkSetup(current);
    m_sink = nullptr;
    m_sinkParams = nullptr;
    m_sinkContext = nullptr;
    m_mainMix = ZkAudioBuffer{};
    m_passthroughMix = ZkAudioBuffer{};
    m_objectProcessor = nullptr;
    m_sinkTakes3DAudio = false;
    m_mainIsObjects = false;
    m_capabilities = ZK::Zk3DAudioSinkCapabilities{};
}

// The old sink is released first. The setup is cleared at the end so the caller cannot release
// what the device now owns; channelConfig becomes the configuration the sink accepted.
void CZkOutputDevice::TakeSink(SinkSetup& setup, uint32_t pluginID, int32_t state)
{
    ReleaseSink();
    m_sink = setup.parts.sink;
    m_sinkParams = setup.parts.params;
    m_sinkContext = setup.parts.context;
    m_mainMix = setup.main;
    m_passthroughMix = setup.passthrough;
    m_objectProcessor = setup.objectProcessor;
    m_mainIsObjects = setup.objects;
    channelConfig = setup.config;
    m_sinkPluginID = pluginID;
    // Decides the Render path and whether capabilities are read.
    m_sinkTakes3DAudio = m_sink->SinkKind() == ZK::kZkSinkKind3DAudio;
    RefreshCapabilities();
    m_state = state;
    setup = SinkSetup{};
}

// Only 3D-audio sinks are asked; other sinks keep the cleared capabilities from ReleaseSink.
void CZkOutputDevice::RefreshCapabilities()
{
    if (m_sink != nullptr && m_sinkTakes3DAudio)
        m_sink->GetCapabilities(m_capabilities);
}

void CZkOutputDevice::ReportInitFailure(ZKRESULT result) const
{
    CZkOutputDeviceMgr::ReportDeviceEvent(*this, ZkAudioDeviceEvent_Initialization, result);
}

// A share-set ID of 0 gives NotImplemented. The system share set with no bank object falls back to
// the system sink, and any other unknown ID gives InvalidID. Parameters are cloned from the share
// set or made as defaults. Later failures end the parts and report; the share-set reference is
// released on every path after the lookup.
ZKRESULT CZkOutputDevice::PrepareSinkOpen(ZkSinkParts& parts, ZkChannelConfig& config)
{
    const uint32_t shareSetID = ShareSetID();
    if (shareSetID == 0)
        return ZK_NotImplemented;
    CZkEffectObject* shareSet = FindAudioDeviceShareSet(shareSetID);
    uint32_t pluginID = kSystemSinkPluginID;
    if (shareSet != nullptr)
        pluginID = shareSet->pluginID;
    else if (shareSetID != CZkOutputDeviceMgr::kSystemShareSetID)
        return ZK_InvalidID;

    ZK::IZkPlugin* instance = nullptr;
    ZK::ZkPluginInfo info;
    const ZKRESULT created = PluginRegistry::CreatePlugin(pluginID, instance, &InstanceAllocator(), info);
    if (created != ZK_Success || instance == nullptr)
    {
        if (shareSet != nullptr)
            shareSet->Release();
        // Every creation failure other than an unregistered plugin is reported as insufficient
        // memory.
        return created == ZK_PluginNotRegistered ? created : ZK_InsufficientMemory;
    }

    // ZK_NothingToReport means the info check passed; it becomes Success below, and any other
    // result stays an error.
    ZKRESULT result = PluginRegistry::CheckPluginInfo(ZK::ZkPluginTypeSink, info);
    // An instance that is not a sink is terminated here.
    parts.sink = dynamic_cast<ZK::IZkSinkPlugin*>(instance);
    if (parts.sink == nullptr)
    {
        instance->Term(&InstanceAllocator());
        if (result == ZK_NothingToReport)
            result = ZK_PluginTypeMismatch;
    }
    else if (result == ZK_NothingToReport)
    {
        result = ZK_Success;
        if (shareSet != nullptr && shareSet->pluginParams != nullptr)
        {
            parts.params = shareSet->pluginParams->Clone(&ParameterAllocator());
            if (parts.params == nullptr)
                result = ZK_InsufficientMemory;
        }
        else
        {
            // No bank object, or one whose sink takes no parameter block: the sink's own defaults.
            result = PluginRegistry::CreatePluginParam(&ParameterAllocator(), pluginID, parts.params);
            if (result != ZK_Success)
                result = ZK_InsufficientMemory;
        }
    }
    if (shareSet != nullptr)
        shareSet->Release();
    if (result == ZK_Success)
    {
        parts.context = ZK::ZkNew<CZkSinkContext>(kPool, *this);
        if (parts.context == nullptr)
            result = ZK_InsufficientMemory;
        else
            parts.context->SetOutputID(m_deviceIDDefaulted ? 0 : DeviceID(), pluginID);
    }
    if (result != ZK_Success)
    {
        CZkSinkOpener::EndNow(parts);
        ReportInitFailure(result);
        return result;
    }
    // The sink may accept another configuration than the one asked for; objects are the sink's own
    // choice.
    config = m_settings.channelConfig;
    // An object configuration is replaced by an empty one, leaving the choice to the sink.
    if (config.Type() == ZkChannelConfigType_Objects)
        config = ZkChannelConfig{};
    return ZK_Success;
}

// Moves the parts into a local setup and clears the caller's copy, so only one owner remains. A
// failure in opening, buffers or Reset releases everything and reports it. On success the device
// runs the sink with the plugin ID its context holds and attaches the share-set effects.
ZKRESULT CZkOutputDevice::FinishSinkOpen(ZKRESULT opened, ZkSinkParts& parts, ZkChannelConfig config)
{
    SinkSetup setup;
    setup.parts = parts;
    parts = ZkSinkParts{};
    ZKRESULT result = opened;
    if (result == ZK_Success)
        result = PrepareBuffers(*setup.parts.sink, config, setup);
    if (result == ZK_Success)
        result = setup.parts.sink->Reset();
    if (result != ZK_Success)
    {
        ReleaseSinkSetup(setup);
        ReportInitFailure(result);
        return result;
    }
    uint32_t deviceID = 0;
    uint32_t pluginID = 0;
    setup.parts.context->GetOutputID(deviceID, pluginID);
    TakeSink(setup, pluginID, State_Running);
    AttachShareSetObject();
    return ZK_Success;
}

// Only one open is in flight: a second call returns Success without starting another. The plugin
// ID being opened is kept in m_openingPluginID.
ZKRESULT CZkOutputDevice::StartSinkOpen()
{
    if (m_opening != nullptr)
        return ZK_Success;
    ZkSinkParts parts;
    ZkChannelConfig config;
    const ZKRESULT prepared = PrepareSinkOpen(parts, config);
    if (prepared != ZK_Success)
        return prepared;
    uint32_t deviceID = 0;
    parts.context->GetOutputID(deviceID, m_openingPluginID);
    m_opening = CZkSinkOpener::Open(parts, config, m_outputID);
    if (m_opening == nullptr)
    {
        // The opener took nothing, so the parts are ended here.
        CZkSinkOpener::EndNow(parts);
        ReportInitFailure(ZK_InsufficientMemory);
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

// False when no open is in flight.
bool CZkOutputDevice::SinkOpenEnded() const
{
    return m_opening != nullptr && CZkSinkOpener::IsDone(m_opening);
}

// Meant for after SinkOpenEnded returns true. m_opening is cleared before finishing, so a failed
// finish leaves no opener behind.
ZKRESULT CZkOutputDevice::TakeOpenedSink()
{
    ZkSinkParts parts;
    ZkChannelConfig config;
    const ZKRESULT opened = CZkSinkOpener::TakeResult(m_opening, parts, config);
    m_opening = nullptr;
    return FinishSinkOpen(opened, parts, config);
}

// Does nothing when no open is in flight.
void CZkOutputDevice::CancelSinkOpen()
{
    if (m_opening == nullptr)
        return;
    CZkSinkOpener::Cancel(m_opening);
    m_opening = nullptr;
}

// Builds the base sink directly, without the opener, from basic parameters and the configured
// channel configuration; its Init result is not checked. The device effects are torn down before
// the device takes the sink, and they are attached again only for offline rendering.
ZKRESULT CZkOutputDevice::InstallBaseSink(int32_t state)
{
    // A device already waiting on its base sink keeps it.
    if (state == State_OnBaseSink && m_state == State_OnBaseSink && m_sink != nullptr)
        return ZK_Success;
    SinkSetup setup;
    setup.parts.context = ZK::ZkNew<CZkSinkContext>(kPool, *this);
    if (setup.parts.context == nullptr)
        return ZK_InsufficientMemory;
    setup.parts.context->SetOutputID(m_deviceIDDefaulted ? 0 : DeviceID(), CZkSinkBase::kPluginID);
    setup.parts.sink =
        static_cast<ZK::IZkSinkPlugin*>(static_cast<CZkSinkBase*>(CZkSinkBase::Create(&InstanceAllocator())));
    if (setup.parts.sink == nullptr)
    {
        ReleaseSinkSetup(setup);
        return ZK_InsufficientMemory;
    }
    CZkSinkParamsBasic params; // stereo, as for a device without bank parameters
    ZkChannelConfig config = m_settings.channelConfig;
    setup.parts.sink->Init(&InstanceAllocator(), setup.parts.context, &params, config);
    ZKRESULT result = PrepareBuffers(*setup.parts.sink, config, setup);
    if (result != ZK_Success)
    {
        ReleaseSinkSetup(setup);
        return result;
    }
    m_effects.TermAll();
    TakeSink(setup, CZkSinkBase::kPluginID, state);
    if (IsOfflineRendering())
        AttachShareSetObject();
    return ZK_Success;
}

// Reports the loss, drops any open in progress and falls back to the base sink. The base sink
// leaves the state at OnBaseSink, so Lost is then set and the engine woken whenever the fallback
// succeeded and the engine is initialized.
void CZkOutputDevice::SetDeviceLost()
{
    CZkOutputDeviceMgr::ReportDeviceEvent(*this, ZkAudioDeviceEvent_DeviceLost, ZK_Success);
    // An open in progress was made before this loss: it opens what was lost.
    CancelSinkOpen();
    InstallBaseSink(State_OnBaseSink);
    if (m_state != State_Lost)
    {
        m_state = State_Lost;
        if (IsInitialized())
            EngineWakeEvent::Signal();
    }
}
