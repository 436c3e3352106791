// The system sink's life: creation, Init (the endpoint, its configuration, the stream's format,
// properties, duration and rate, the matrices), and Term.
#include "ZkAudiolib/Win32/ZkSinkCoreAudio.h"

#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"
#include "ZkAudiolib/Common/Output/ZkSinkPluginParams.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Platform/Audio/TaskMemory.h>

#include <cstring>
#include <new>

namespace ZK::SoundEngine
{
using namespace ZK::Platform;

namespace
{
// AllocateMatrix and AllocateBuffer both request 16-byte alignment.
constexpr uint32_t kMatrixAlignment = 16;
// Both object counts start at this value, which SetUpSpatial reads as no count given.
constexpr uint32_t kNoObjectLimit = 0xFFFFFFFFu;
// Keeps only the mask part of a channel config word, so a request whose mask is front centre alone
// can be told apart and never turns spatial mode on.
constexpr uint32_t kMaskBitsOfWord = 0xFFFFF000u;
constexpr uint32_t kFrontCentreOnlyMaskBits = ZK_SPEAKER_FRONT_CENTER << ZkChannelConfig::kMaskShift;
constexpr uint32_t kFloatBits = 32;
constexpr uint32_t kMillisecondsPerSecond = 1000;
// The engine thread's timeout is two buffer durations; for example 1024 frames at 48000 Hz gives
// 1024 * 1000 / 48000 = 21 ms in integer arithmetic, so 42 ms.
constexpr uint32_t kEngineWaitBuffers = 2;

// Kinds 176 and 177 map to the game-chat category and 175 to game media; 174, 179, 180 and any
// other kind fall to game effects.
uint32_t CategoryOf(uint16_t kind)
{
    switch (kind)
    {
    case CZkSinkCoreAudio::Kind_Communications:
    case CZkSinkCoreAudio::Kind_GameChat:
        return kStreamCategoryGameChat;
    case CZkSinkCoreAudio::Kind_GameMedia:
        return kStreamCategoryGameMedia;
    default:
        return kStreamCategoryGameEffects;
    }
}

// The mix format as an extensible float format of its own rate and channels.
WaveFormat AsExtensibleFloat(const WaveFormat& format)
{
    // A format that is already extensible is kept as it is; any other is rebuilt as float with the
    // same rate and channel count.
    return IsExtensible(format) ? format : MakeFloatFormat(format.samplesPerSecond, format.channels);
}
} // namespace

// StandardChannelMask gives 0 for counts without a usual layout, so 10 channels, for example,
// yields an anonymous 10-channel config.
ZkChannelConfig CZkSinkCoreAudio::ConfigForChannelCount(uint32_t channels)
{
    const uint32_t mask = StandardChannelMask(channels);
    return mask != 0 ? ZkChannelConfig::FromMask(mask) : ZkChannelConfig::Anonymous(channels);
}

// Integer arithmetic in 100-ns units. For 1024 frames at 48000 Hz one buffer is 213333, and two
// refill buffers give 426666. A minimum period of 500000 adds one more buffer, giving 639999. The
// oneBuffer > 0 guard stops the loop from running forever when a buffer rounds down to zero.
int64_t CZkSinkCoreAudio::BufferDuration(uint32_t frames, uint32_t rate, uint32_t refillBuffers, int64_t minimumPeriod)
{
    const int64_t oneBuffer = int64_t{frames} * kDurationUnitsPerSecond / rate;
    int64_t duration = oneBuffer * refillBuffers;
    while (oneBuffer > 0 && duration < minimumPeriod)
        duration += oneBuffer;
    return duration;
}

// The sink is constructed with placement new in plug-in allocator memory. Term mirrors this by
// calling the destructor explicitly and then freeing the memory with the allocator.
ZK::IZkPlugin* CZkSinkCoreAudio::Create(ZK::IZkPluginMemAlloc* allocator)
{
    void* memory = ZK_PLUGIN_MALLOC(allocator, sizeof(CZkSinkCoreAudio));
    return memory != nullptr ? new (memory) CZkSinkCoreAudio : nullptr;
}

// Only the endpoint reference is released here; Term frees every other resource before it calls
// the destructor.
CZkSinkCoreAudio::~CZkSinkCoreAudio()
{
    ReleaseAndClear(m_endpoint);
}

ZKRESULT CZkSinkCoreAudio::GetPluginInfo(ZK::ZkPluginInfo& info)
{
    info = ZK::ZkPluginInfo{};
    info.type = ZK::ZkPluginTypeSink;
    info.buildVersion = ZK::ZK_PLUGIN_BUILD_VERSION;
    return ZK_Success;
}

// Nothing is posted until Init has stored a context.
void CZkSinkCoreAudio::PostError(const char* message)
{
    if (m_context != nullptr)
        m_context->PostMonitorMessage(message, 2);
}

// The size is 4 bytes × channels × frames, so stereo at 1024 frames takes 8192 bytes. The memory
// is zeroed so the first write starts from silence. maxFrames is cut to 16 bits, and validFrames
// keeps its default, so callers set it themselves.
ZKRESULT CZkSinkCoreAudio::AllocateBuffer(ZkAudioBuffer& buffer, ZkChannelConfig config, uint32_t frames)
{
    const size_t bytes = sizeof(float) * config.NumChannels() * frames;
    void* samples = ZK_PLUGIN_MALIGN(m_allocator, bytes, kMatrixAlignment);
    if (samples == nullptr)
        return ZK_InsufficientMemory;
    std::memset(samples, 0, bytes);
    buffer = ZkAudioBuffer{};
    buffer.data = samples;
    buffer.channelConfig = config;
    buffer.maxFrames = static_cast<uint16_t>(frames);
    return ZK_Success;
}

// A buffer that was never allocated or was already freed is only reset, which lets Term call this
// on every buffer unconditionally.
void CZkSinkCoreAudio::FreeBuffer(ZkAudioBuffer& buffer)
{
    if (buffer.data != nullptr)
        ZK_PLUGIN_FREE(m_allocator, buffer.data);
    buffer = ZkAudioBuffer{};
}

// Device id 0 picks the default endpoint of a role: the communications role for kind 176 and the
// console role for every other kind. A missing default returns ZK_DeviceNotFound. A non-zero id is
// looked up instead, and a result without a valid endpoint id drops the reference and fails.
ZKRESULT CZkSinkCoreAudio::OpenEndpoint(uint32_t deviceID)
{
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    if (notifier == nullptr)
        return ZK_Fail;
    if (deviceID == 0)
    {
        const DeviceRole role = m_kind == Kind_Communications ? DeviceRole::Communications : DeviceRole::Console;
        m_endpoint = notifier->GetDefaultEndpoint(role, m_endpointID);
        return m_endpoint != nullptr ? ZK_Success : ZK_DeviceNotFound;
    }
    m_endpoint = notifier->FindEndpoint(deviceID, m_endpointID);
    if (m_endpoint == nullptr || m_endpointID == kInvalidEndpointID)
    {
        ReleaseAndClear(m_endpoint);
        return ZK_Fail;
    }
    return ZK_Success;
}

// Only the channel count of the device-format property is used. A value that is not a blob, or is
// smaller than a WaveFormat, fails. The property value and the store are released on both paths.
ZKRESULT CZkSinkCoreAudio::ReadEndpointConfig(ZkChannelConfig& endpointConfig)
{
    IEndpointPropertyStore* store = nullptr;
    if (AudioFailed(m_endpoint->OpenPropertyStore(&store)) || store == nullptr)
        return ZK_Fail;
    PropertyValue value;
    const bool read = AudioSucceeded(store->GetValue(kPropertyDeviceFormat, value)) &&
                      value.kind == PropertyKind::Blob && value.blob != nullptr && value.blobSize >= sizeof(WaveFormat);
    if (read)
        endpointConfig = ConfigForChannelCount(static_cast<const WaveFormat*>(value.blob)->channels);
    ClearPropertyValue(value);
    store->Release();
    return read ? ZK_Success : ZK_Fail;
}

// The order matters: the endpoint and its config come first, then the optional spatial set-up,
// then the stream, its start, the spatial start, and finally the matrices sized from the
// negotiated device config.
ZKRESULT CZkSinkCoreAudio::Init(ZK::IZkPluginMemAlloc* allocator, ZK::IZkSinkPluginContext* context,
                                ZK::IZkPluginParam* params, ZkChannelConfig& config)
{
    m_allocator = allocator;
    m_context = context;
    uint32_t deviceID = 0;
    uint32_t pluginID = 0;
    context->GetOutputID(deviceID, pluginID);
    // The upper 16 bits of the plug-in id carry the device kind. Only kind 174 casts its
    // parameters to the spatial type, and the cast yields null for parameters of any other type.
    m_kind = static_cast<uint16_t>(pluginID >> 16);
    if (m_kind == Kind_SystemOutput)
        m_params = dynamic_cast<CZkSinkParamsSpatial*>(params);

    ZKRESULT result = OpenEndpoint(deviceID);
    if (result != ZK_Success)
        return result;
    ZkChannelConfig endpointConfig;
    if (ReadEndpointConfig(endpointConfig) != ZK_Success)
        return ZK_Fail;

    const ZkChannelConfig requested = config;
    if (m_params != nullptr)
    {
        const bool spatialWanted = m_params->enable != 0 && (requested.word & kMaskBitsOfWord) != kFrontCentreOnlyMaskBits;
        uint32_t maximumObjects = kNoObjectLimit;
        uint32_t minimumObjects = kNoObjectLimit;
        // The limits apply only when the parameters give one and the platform's maximum is at
        // least that limit; the maximum then becomes the platform's and the minimum becomes the
        // requested limit.
        if (m_params->limitGiven != 0 && GetPlatformInitSettings().uMaxSystemAudioObjects >= m_params->objectLimit)
        {
            maximumObjects = GetPlatformInitSettings().uMaxSystemAudioObjects;
            minimumObjects = m_params->objectLimit;
        }
        // Cleared here so that only parameter changes made after Init are seen as changes.
        m_params->changed = 0;
        if (spatialWanted)
        {
            // A failed spatial set-up is torn down so the sink carries on in plain mode.
            if (SetUpSpatial(minimumObjects, maximumObjects) == ZK_Success)
                m_bits |= Bit_Spatial;
            else
                TearDownSpatial();
        }
    }
    const bool spatial = (m_bits & Bit_Spatial) != 0;
    // The main config from the parameters is used only when the requested config is invalid.
    const ZkChannelConfig spatialConfig =
        requested.IsValid() || m_params == nullptr ? requested : m_params->mainConfig;

    result = InitStream(endpointConfig);
    if (result != ZK_Success)
        return result;

    const ZkChannelConfig bed(kBedConfigWord);
    m_mainMix = spatial ? spatialConfig : requested;
    // An invalid main mix falls back to the 7.1.4 bed in spatial mode, or to the device config
    // that InitStream negotiated in plain mode.
    if (!m_mainMix.IsValid())
        m_mainMix = spatial ? bed : m_deviceBuffer.channelConfig;
    // The engine is told to render objects in spatial mode, and otherwise the main mix.
    config = spatial ? ZkChannelConfig(ZkChannelConfigType_Objects << 8) : m_mainMix;
    if (AudioFailed(m_client->Start()))
    {
        PostError(kStartFailedMessage);
        return ZK_Fail;
    }
    // Set right after the start so that Term stops the client, even if a later step fails.
    m_running = true;
    if (spatial)
    {
        // A failed spatial start fails Init. The stream client is already running at this point,
        // and Term stops it.
        result = StartSpatial();
        if (result != ZK_Success)
        {
            TearDownSpatial();
            return result;
        }
    }

    const ZkChannelConfig target = spatial ? bed : m_deviceBuffer.channelConfig;
    const uint32_t frames = ZkAudioSettings::FramesPerBuffer();
    // A matrix and its temp buffer exist only when the main mix differs from the target layout.
    // The temp buffer is marked full because every write uses all of its frames.
    if (m_mainMix != target)
    {
        m_mixMatrix = AllocateMatrix(m_mainMix, target);
        if (m_mixMatrix == nullptr || AllocateBuffer(m_temp, target, frames) != ZK_Success)
            return ZK_InsufficientMemory;
        m_temp.validFrames = m_temp.maxFrames;
    }
    // The passthrough mix is stereo; a device of another layout takes it through a matrix.
    const ZkChannelConfig device = m_deviceBuffer.channelConfig;
    if (spatial && device != ZkChannelConfig(ZkChannelConfig::kStereoWord))
    {
        m_passthroughMatrix = AllocateMatrix(ZkChannelConfig(ZkChannelConfig::kStereoWord), device);
        if (m_passthroughMatrix == nullptr || AllocateBuffer(m_passthroughTemp, device, frames) != ZK_Success)
            return ZK_InsufficientMemory;
        m_passthroughTemp.validFrames = m_passthroughTemp.maxFrames;
    }
    // The matrices are allocated here without values; this bit marks them as still to be filled.
    m_bits |= Bit_MatricesPending;
    return ZK_Success;
}

float* CZkSinkCoreAudio::AllocateMatrix(ZkChannelConfig input, ZkChannelConfig output)
{
    // Each input channel gets the output channel count rounded up to four floats. For example 12
    // inputs to stereo take 12 × 1 × 16 = 192 bytes.
    const uint32_t bytes = input.NumChannels() * ((output.NumChannels() + 3) / 4) * 16;
    return static_cast<float*>(ZK_PLUGIN_MALIGN(m_allocator, bytes, kMatrixAlignment));
}

// Each step is best effort: any failure keeps the session's default, and each interface obtained
// is released.
void CZkSinkCoreAudio::OptOutOfDucking()
{
    ISessionManager* manager = nullptr;
    if (AudioFailed(m_endpoint->Activate(InterfaceId::SessionManager, reinterpret_cast<void**>(&manager))))
        return;
    ISessionControl* control = nullptr;
    if (AudioSucceeded(manager->GetAudioSessionControl(nullptr, 0, &control)))
    {
        ISessionControl2* control2 = nullptr;
        if (AudioSucceeded(control->QueryInterface(InterfaceId::SessionControl2, reinterpret_cast<void**>(&control2))))
        {
            control2->SetDuckingPreference(true);
            control2->Release();
        }
        control->Release();
    }
    manager->Release();
}

// The result starts from the mix format. When the endpoint's layout is valid and has a different
// channel count, that layout is offered to the client. An OK answer adopts it, a false answer with
// a suggestion takes the closest format, and any other answer keeps the mix format. Once the mix
// format is read, the result is always success.
ZKRESULT CZkSinkCoreAudio::NegotiateFormat(ZkChannelConfig endpointConfig, WaveFormat& format,
                                           ZkChannelConfig& deviceConfig)
{
    WaveFormat* mixFormat = nullptr;
    if (AudioFailed(m_client->GetMixFormat(&mixFormat)) || mixFormat == nullptr)
        return ZK_Fail;
    const WaveFormat mix = AsExtensibleFloat(*mixFormat);
    FreeTaskMemory(mixFormat);

    format = mix;
    deviceConfig = ConfigForChannelCount(mix.channels);
    if (!endpointConfig.IsValid())
        return ZK_Success;
    if (endpointConfig.NumChannels() == mix.channels)
    {
        deviceConfig = endpointConfig;
        return ZK_Success;
    }
    WaveFormat candidate = mix;
    candidate.channels = static_cast<uint16_t>(endpointConfig.NumChannels());
    // Only a standard config carries a speaker mask; an anonymous one gets a mask of 0.
    candidate.channelMask = endpointConfig.Type() == ZkChannelConfigType_Standard ? endpointConfig.Mask() : 0;
    RecomputeByteRates(candidate);
    WaveFormat* closest = nullptr;
    const AudioResult answer = m_client->IsFormatSupported(ShareMode::Shared, &candidate, &closest);
    if (answer == kAudioOk)
    {
        format = candidate;
        deviceConfig = endpointConfig;
    }
    else if (answer == kAudioFalse && closest != nullptr)
    {
        format = AsExtensibleFloat(*closest);
        deviceConfig = ConfigForChannelCount(format.channels);
    }
    FreeTaskMemory(closest);
    return ZK_Success;
}

// A client without the second interface is not an error. The offload flag comes from the
// capability query, and that query's own result is ignored.
ZKRESULT CZkSinkCoreAudio::SetStreamProperties()
{
    IStreamClient2* client2 = nullptr;
    if (AudioFailed(m_client->QueryInterface(InterfaceId::StreamClient2, reinterpret_cast<void**>(&client2))))
        return ZK_Success;
    StreamClientProperties properties;
    properties.category = CategoryOf(m_kind);
    bool offload = false;
    client2->IsOffloadCapable(properties.category, &offload);
    properties.isOffload = offload ? 1 : 0;
    const AudioResult set = client2->SetClientProperties(&properties);
    client2->Release();
    return AudioSucceeded(set) ? ZK_Success : ZK_Fail;
}

// When the rates differ, the stream is first tried at the engine rate with conversion done by the
// endpoint. If that succeeds, format takes the engine rate, so InitStream sets up no resampler.
// Otherwise the stream opens at the device rate and the engine's resampler does the conversion.
ZKRESULT CZkSinkCoreAudio::InitializeStream(WaveFormat& format, int64_t duration)
{
    const uint32_t engineRate = ZkAudioSettings::SampleRate();
    AudioResult initialized = kAudioFail;
    if (format.samplesPerSecond == engineRate)
    {
        initialized = m_client->Initialize(ShareMode::Shared, kStreamFlagEventCallback, duration, 0, &format, nullptr);
    }
    else
    {
        // The endpoint converting the engine's rate itself is tried first.
        WaveFormat atEngineRate = format;
        atEngineRate.samplesPerSecond = engineRate;
        RecomputeByteRates(atEngineRate);
        initialized = m_client->Initialize(
            ShareMode::Shared, kStreamFlagEventCallback | kStreamFlagAutoConvertPcm | kStreamFlagSrcDefaultQuality,
            duration, 0, &atEngineRate, nullptr);
        if (initialized == kAudioOk)
            format = atEngineRate;
        else
            initialized = m_client->Initialize(ShareMode::Shared, kStreamFlagEventCallback, duration, 0, &format, nullptr);
    }
    return initialized == kAudioOk ? ZK_Success : ZK_Fail;
}

// The input is 32-bit float at the engine rate in the device layout, and the output is at the
// stream rate, with pitch 0. One refill is the endpoint buffer divided by the refill count; for
// example 1056 / 2 = 528 frames.
ZKRESULT CZkSinkCoreAudio::SetUpResampler(ZkChannelConfig deviceConfig, uint32_t streamRate)
{
    m_resampler.Init();
    ZkAudioFormat engineFormat;
    engineFormat.sampleRate = ZkAudioSettings::SampleRate();
    engineFormat.channelConfig = deviceConfig;
    engineFormat.formatBits = kFloatBits;
    if (m_resampler.Setup(engineFormat, streamRate) != ZK_Success)
        return ZK_Fail;
    m_resampler.SetPitch(0.0f, false);
    const uint32_t frames = m_endpointBufferFrames / m_context->NumRefillBuffers();
    // The sink's own memory, not the audio buffer pool's: a sink is opened and closed off the
    // engine thread, while the engine empties the pool's lists after every frame.
    ZKRESULT taken = AllocateBuffer(m_resampled, deviceConfig, frames);
    if (taken == ZK_Success)
        taken = AllocateBuffer(m_resampledInterleaved, deviceConfig, frames);
    // On failure everything is released and m_resampledFrames stays 0, so the sink does not count
    // as resampling.
    if (taken != ZK_Success)
    {
        m_resampler.Term();
        FreeBuffer(m_resampled);
        FreeBuffer(m_resampledInterleaved);
        return taken;
    }
    m_resampledFrames = frames;
    m_resampler.framesWanted = frames;
    return ZK_Success;
}

ZKRESULT CZkSinkCoreAudio::InitStream(ZkChannelConfig endpointConfig)
{
    if (AudioFailed(m_endpoint->Activate(InterfaceId::StreamClient, reinterpret_cast<void**>(&m_client))) ||
        m_client == nullptr)
        return ZK_Fail;
    OptOutOfDucking();
    int64_t defaultPeriod = 0;
    int64_t minimumPeriod = 0;
    m_client->GetDevicePeriod(&defaultPeriod, &minimumPeriod);

    WaveFormat format;
    ZkChannelConfig deviceConfig;
    if (NegotiateFormat(endpointConfig, format, deviceConfig) != ZK_Success || SetStreamProperties() != ZK_Success)
        return ZK_Fail;

    const uint32_t frames = ZkAudioSettings::FramesPerBuffer();
    const uint32_t engineRate = ZkAudioSettings::SampleRate();
    // The duration is computed from the engine's rate and not the stream's, since the stream may
    // be opened at the engine rate.
    const int64_t duration = BufferDuration(frames, engineRate, m_context->NumRefillBuffers(), minimumPeriod);
    if (InitializeStream(format, duration) != ZK_Success)
        return ZK_Fail;
    // The stream's event is the engine's wake event, so the endpoint paces the engine. The
    // endpoint buffer size must be read before SetUpResampler divides it.
    if (AudioFailed(m_client->SetEventHandle(&EngineWakeEvent::Get())) ||
        AudioFailed(m_client->GetBufferSize(&m_endpointBufferFrames)))
        return ZK_Fail;
    m_streamChannels = format.channels;
    if (format.samplesPerSecond != engineRate)
    {
        if (const ZKRESULT resampling = SetUpResampler(deviceConfig, format.samplesPerSecond); resampling != ZK_Success)
            return resampling;
    }
    if (AudioFailed(m_client->GetService(InterfaceId::RenderClient, reinterpret_cast<void**>(&m_render))) ||
        m_render == nullptr)
        return ZK_Fail;
    ZkAudioSettings::SetEngineThreadTimeoutMs(kEngineWaitBuffers * (frames * kMillisecondsPerSecond / engineRate));
    return AllocateBuffer(m_deviceBuffer, deviceConfig, frames);
}

// Spatial mode is torn down first, since that joins the worker that uses the stream. The client is
// stopped only if it started. If Init never stored an allocator, the one given here is used.
ZKRESULT CZkSinkCoreAudio::Term(ZK::IZkPluginMemAlloc* allocator)
{
    TearDownSpatial();
    ReleaseAndClear(m_render);
    if (m_client != nullptr && m_running)
        m_client->Stop();
    m_running = false;
    ReleaseAndClear(m_client);
    if (m_allocator == nullptr)
        m_allocator = allocator;
    FreeBuffer(m_deviceBuffer);
    FreeBuffer(m_resampled);
    FreeBuffer(m_resampledInterleaved);
    m_resampler.Term();
    if (m_mixMatrix != nullptr)
        ZK_PLUGIN_FREE(m_allocator, m_mixMatrix);
    m_mixMatrix = nullptr;
    if (m_passthroughMatrix != nullptr)
        ZK_PLUGIN_FREE(m_allocator, m_passthroughMatrix);
    m_passthroughMatrix = nullptr;
    FreeBuffer(m_temp);
    FreeBuffer(m_passthroughTemp);
    // The destructor releases the endpoint. After the free below no member may be touched.
    this->~CZkSinkCoreAudio();
    ZK_PLUGIN_FREE(allocator, this);
    return ZK_Success;
}
} // namespace ZK::SoundEngine
