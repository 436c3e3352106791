/*
 * Hosts a source plug-in as a voice source. StartStream finds the effect object named by the media
 * id in the object index. StartPlugin creates the plug-in through the registry, accepts it only as
 * a source of this build, creates its instance parameters and initializes it with the contexts and
 * the engine's format. GetBuffer lends the plug-in an output block, allocated at the first call,
 * which Execute fills. Seeking, skipping, looping and the envelope are forwarded to the plug-in
 * when one exists. StopStream and the destructor free the block and end the plug-in; Reload stops,
 * clears the notes and starts again.
 */
#include "ZkAudiolib/Common/Sources/CZkSrcPluginHost.h"

#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

#include <bit>

namespace ZK::SoundEngine
{
namespace
{
constexpr float kEnvelopeFloor = 1e-38f; // keeps the logarithm of a silent envelope finite
constexpr double kSecondsPerMillisecond = 0.001;
constexpr uint32_t kBytesPerFloatSample = 4;
} // namespace

// The buffer and the plug-in go first, then the note list is ended.
CZkSrcPluginHost::~CZkSrcPluginHost()
{
    ReleaseBuffer();
    EndPlugin();
    m_notes.Term();
}

uint16_t CZkSrcPluginHost::FramesPerBuffer() { return ZkAudioSettings::FramesPerBuffer(); }

void CZkSrcPluginHost::ReleaseBuffer()
{
    // m_output comes from kPool in GetBuffer; resetting it to null makes a later GetBuffer
    // allocate again.
    if (m_output != nullptr)
        ZK::MemoryMgr::Free(kPool, m_output);
    m_output = nullptr;
}

ZKRESULT CZkSrcPluginHost::SkipFrames(uint32_t& frames)
{
    // ZK_NothingToReport means the plug-in does not skip by itself, so the base class accounts for
    // the frames instead.
    if (m_plugin == nullptr)
        return ZK_DataReady;
    const ZKRESULT skipped = m_plugin->TimeSkip(frames);
    return skipped == ZK_NothingToReport ? CZkVoiceSource::SkipFrames(frames) : skipped;
}

void CZkSrcPluginHost::EnterVirtual(uint32_t behaviour)
{
    // Only behaviour 0 resets the plug-in; with any other behaviour it keeps its state through the
    // virtual period.
    if (behaviour == 0 && m_plugin != nullptr)
        m_plugin->Reset();
}

ZKRESULT CZkSrcPluginHost::StartStream(const uint8_t*, uint32_t)
{
    const ZkMediaRef* media = m_instance != nullptr ? m_instance->Media() : nullptr;
    CZkIndexedObject* found = media != nullptr && g_pObjectIndex != nullptr
                                  ? g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::CustomEffects, media->mediaID)
                                  : nullptr;
    if (found == nullptr)
        return ZK_Fail;
    // The index added a reference to the effect. That reference is released below whether or not
    // the start succeeded, and StopStream undoes a partial start.
    auto& effect = static_cast<CZkEffectObject&>(*found);
    const ZKRESULT started = StartPlugin(effect);
    if (started != ZK_Success)
        StopStream();
    effect.Release();
    return started;
}

ZKRESULT CZkSrcPluginHost::StartPlugin(CZkEffectObject& effect)
{
    m_pluginID = effect.pluginID;
    ZK::IZkPlugin* created = nullptr;
    ZK::ZkPluginInfo info;
    const ZKRESULT made = PluginRegistry::CreatePlugin(m_pluginID, created, &CZkPluginMemAlloc::ForInstances(), info);
    if (made != ZK_Success)
        return made;
    // Only a source built for this engine may be called through the source interface.
    if (info.type != ZK::ZkPluginTypeSource || info.buildVersion != ZK::ZK_PLUGIN_BUILD_VERSION)
    {
        // The rejected plug-in is ended with the same allocator it was created with.
        created->Term(&CZkPluginMemAlloc::ForInstances());
        return ZK_Fail;
    }
    m_plugin = static_cast<ZK::IZkSourcePlugin*>(created);
    // On this failure m_plugin is already set; StartStream's StopStream ends it.
    if (!effect.CreateInstancePlugin(m_params, 0, m_instance->GameObjectOf()))
        return ZK_Fail;
    m_contexts.SetMediaProvider(&effect);

    // The format is preset to the engine's rate and default channels; Init may change any part of
    // it.
    m_format.sampleRate = ZkAudioSettings::SampleRate();
    m_format.channelConfig = ZkChannelConfig{kDefaultChannelWord};
    m_format.formatBits = (m_format.formatBits & ~kFormatLowBitsMask) | kDefaultFormatBits;
    ZKRESULT result = m_plugin->Init(&CZkPluginMemAlloc::ForInstances(), &m_contexts, m_params.Params(), m_format);
    // If the derive bit is still set, the block align becomes 4 bytes per float sample times the
    // channel count: for stereo, 8 bytes per frame.
    if ((m_format.formatBits & ZkAudioFormat::kDeriveBlockAlign) != 0)
        m_format.SetBlockAlign(kBytesPerFloatSample * m_format.channelConfig.NumChannels());
    // Reset runs only after a successful Init, and the instance receives the format only when both
    // succeed.
    if (result == ZK_Success)
        result = m_plugin->Reset();
    if (result != ZK_Success)
        return result;
    m_instance->SetMediaFormat(m_format);
    return ZK_Success;
}

void CZkSrcPluginHost::EndPlugin()
{
    // The plug-in is ended first, then its parameters and the media references the contexts took,
    // and last the contexts' link to the effect object.
    if (m_plugin != nullptr)
        m_plugin->Term(&CZkPluginMemAlloc::ForInstances());
    m_plugin = nullptr;
    m_params.Term();
    m_contexts.ReleaseMedia();
    m_contexts.SetMediaProvider(nullptr);
}

void CZkSrcPluginHost::StopStream()
{
    ReleaseBuffer();
    EndPlugin();
}

ZKRESULT CZkSrcPluginHost::GetBuffer(ZkPipelineBuffer& buffer)
{
    // The voice reads the block's state and the pipeline's status alike: both carry the answer.
    const auto finish = [&buffer](ZKRESULT result) {
        buffer.status = result;
        return result;
    };
    // Without a plug-in the voice sees data needed, an unknown position and a failure.
    if (m_plugin == nullptr)
    {
        buffer.data = nullptr;
        buffer.state = ZK_DataNeeded;
        buffer.position = kUnknownPlayPosition;
        return finish(ZK_Fail);
    }
    // A request for zero frames answers no more data and leaves the buffer untouched.
    if (buffer.maxFrames == 0)
        return finish(ZK_NoMoreData);
    if (m_output == nullptr)
    {
        // The block is sized by the format's block align times the frames asked for at this call:
        // 8 bytes times 1024 frames gives 8192 bytes.
        m_output = ZK::MemoryMgr::Malign(kPool, size_t{m_format.BlockAlign()} * buffer.maxFrames, kOutputAlignment);
        if (m_output == nullptr)
            return finish(ZK_Fail);
    }
    buffer.data = m_output;
    buffer.channelConfig = m_format.channelConfig;
    // The fields are reset before Execute; the plug-in fills the frames and sets the state, which
    // becomes the answer.
    buffer.validFrames = 0;
    buffer.state = ZK_DataNeeded;
    buffer.markers = ZkMarkerWindow{};
    buffer.position = kUnknownPlayPosition;
    m_plugin->Execute(&buffer);
    return finish(buffer.state);
}

float CZkSrcPluginHost::GetDuration() { return m_plugin != nullptr ? m_plugin->GetDuration() : 0.0f; }

ZKRESULT CZkSrcPluginHost::StopLooping() { return m_plugin != nullptr ? m_plugin->StopLooping() : ZK_Fail; }

bool CZkSrcPluginHost::HasNote(const void* note)
{
    // Matches by pointer identity, not by the note's contents.
    for (const ZkSourceNoteEntry& entry : m_notes)
        if (entry.note == note)
            return true;
    return false;
}

bool CZkSrcPluginHost::HasMatchingNote(const void* record)
{
    if (record == nullptr)
        return false;
    const auto& wanted = *static_cast<const ZkMidiEvent*>(record);
    for (const ZkSourceNoteEntry& entry : m_notes)
    {
        // kAnyNote in the wanted record matches any channel or note; a null record matches
        // nothing.
        const bool channel = wanted.channel == ZkMidiEvent::kAnyNote || wanted.channel == entry.event.channel;
        const bool note = wanted.note == ZkMidiEvent::kAnyNote || wanted.note == entry.event.note;
        if (channel && note)
            return true;
    }
    return false;
}

ZKRESULT CZkSrcPluginHost::Seek()
{
    if (m_instance == nullptr)
        return ZK_Fail;
    const uint32_t requested = m_instance->SeekPosition();
    const bool byPercent = (m_instance->StopByte() & CZkPlayingInstance::kSeekMask) == CZkPlayingInstance::kSeekByPercent;
    double target = 0.0;
    // By percent, the request's bits hold a float fraction of the duration in milliseconds. For
    // example, 2000 ms at 0.5 and 48000 Hz gives frame 48000. Otherwise the request is in frames
    // at the engine's rate and is scaled to the plug-in's rate.
    if (byPercent)
        target = static_cast<double>(GetDuration()) * std::bit_cast<float>(requested) * m_format.sampleRate *
                 kSecondsPerMillisecond;
    else
    {
        const uint32_t engineRate = ZkAudioSettings::SampleRate();
        target = engineRate != 0 ? static_cast<double>(requested) * m_format.sampleRate / engineRate : 0.0;
    }
    // The instance's seek ends even when no plug-in is left to seek.
    m_instance->FinishSeek(0);
    if (m_plugin == nullptr)
        return ZK_Fail;
    // A negative or NaN target becomes 0, and one beyond the range of uint32_t becomes its
    // maximum.
    const double clamped = target < 0.0 || target != target ? 0.0 : (target > 4294967295.0 ? 4294967295.0 : target);
    return m_plugin->Seek(static_cast<uint32_t>(clamped));
}

float CZkSrcPluginHost::GetEnvelopeValue()
{
    // Adding the floor keeps the decibel value of a silent envelope finite; without a plug-in the
    // value is 0.
    return m_plugin != nullptr ? ZkFastLinToDB(m_plugin->GetEnvelope() + kEnvelopeFloor) : 0.0f;
}

ZKRESULT CZkSrcPluginHost::Reload()
{
    // The plug-in is built again from scratch with no prefetch, looking the effect object up
    // afresh, and the old notes are cleared.
    StopStream();
    m_notes.RemoveAll();
    return StartStream(nullptr, 0);
}
} // namespace ZK::SoundEngine
