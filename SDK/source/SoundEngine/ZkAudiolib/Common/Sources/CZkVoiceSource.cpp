/*
 * Implements the services every voice source shares, plus a factory that picks the source class
 * from the media kind and the codec number in the codec key's upper 16 bits. Subclasses call these
 * services while rendering. Markers that fall in a buffer's frame range go either into the voice's
 * marker array or to the playing manager. Buffering, durations and positions are filed under the
 * instance's playing id. An unstarted source counts the frames it has waited for its first data
 * against a frame limit derived from a buffering time, and faults are reported naming the file or
 * media and the sound.
 */
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"

#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/Media/ZkFaultReport.h"
#include "ZkAudiolib/Common/Media/ZkMarkerTable.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Media/ZkSourceCursor.h"
#include "ZkAudiolib/Common/Pipeline/ZkVoiceMarkers.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/Sources/CZkSrcFileAdpcm.h"
#include "ZkAudiolib/Common/Sources/CZkSrcPluginHost.h"
#include "ZkAudiolib/Common/Sources/PlayPositionSourceIDs.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <ZK/SoundEngine/Common/ZkStreamMgrTypes.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kCodecNumberShift = 16;
constexpr float kCentsPerOctave = 1200.0f;
} // namespace

CZkVoiceSource* CZkVoiceSource::Create(uint32_t kind, uint32_t codecKey, CZkPlayingInstance* instance)
{
    // Example: key 0x00020005 gives codec 2, the ADPCM source.
    const uint32_t codec = codecKey >> kCodecNumberShift;
    CZkVoiceSource* source = nullptr;
    // The plug-in kind is tested before the zero-codec check, so a plug-in source is made even
    // when its key has codec 0.
    if (kind == kSourceKindPlugin)
    {
        void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkSrcPluginHost));
        // Placement new into pool memory; a failed allocation leaves the source null, which is
        // returned as is.
        source = memory != nullptr ? new (memory) CZkSrcPluginHost(instance) : nullptr;
    }
    else if (kind == kSourceKindNone || codec == 0)
        return nullptr;
    else if (codec == kCodecAdpcm)
    {
        void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkSrcFileAdpcm));
        source = memory != nullptr ? new (memory) CZkSrcFileAdpcm(instance) : nullptr;
    }
    else
        source = PluginRegistry::CreateCodec(instance, kind, codecKey);
    // Kind and key are set only on a made source, whichever branch made it.
    if (source != nullptr)
    {
        source->SetKind(kind);
        source->m_codecKey = codecKey;
    }
    return source;
}

void CZkVoiceSource::Destroy(CZkVoiceSource* source)
{
    // Every source, including those placed here directly, is torn down through the registry.
    PluginRegistry::DestroyCodec(source);
}

const ZkAudioFormat& CZkVoiceSource::Format() const
{
    // A static empty format lets callers always get a reference, even with no instance.
    static const ZkAudioFormat kNone{};
    return m_instance != nullptr ? m_instance->MediaFormat() : kNone;
}

bool CZkVoiceSource::ReportsPositions() const
{
    return m_instance != nullptr && (m_instance->OptionWord() & CZkPlayingInstance::kOptionReportPositions) != 0;
}

bool CZkVoiceSource::ReportsBuffering() const
{
    return m_instance != nullptr && (m_instance->CallbackFlags() & kReportBuffering) != 0;
}

ZKRESULT CZkVoiceSource::AppendMarkers(const ZkMarkerTable& markers, ZkPipelineBuffer& buffer, uint32_t from,
                                       uint32_t frames, uint32_t offset, float scale)
{
    if (m_voiceMarkers == nullptr || markers.Count() == 0)
        return ZK_Success;
    uint32_t found = 0;
    for (uint32_t i = 0; i < markers.Count(); ++i)
        found += markers[i].position - from < frames ? 1u : 0u;
    if (found == 0)
        return ZK_Success;
    // Room for all found markers is reserved before any append, so the loop below never grows the
    // array.
    if (m_voiceMarkers->Reserve(found) != ZK_Success)
        return ZK_InsufficientMemory;
    // The buffer's markers are a run of count entries from first; first is set only by the call
    // that adds the buffer's first marker.
    if (buffer.markers.count == 0)
        buffer.markers.first = m_voiceMarkers->Count();
    for (uint32_t i = 0; i < markers.Count(); ++i)
    {
        const ZkMarker& marker = markers[i];
        if (marker.position - from >= frames)
            continue;
        // Example: offset 10, position 120, from 100, scale 0.5 gives 10 + 10 = 20. The scaled
        // distance is truncated toward zero.
        const uint32_t at = offset + static_cast<uint32_t>(static_cast<float>(marker.position - from) * scale);
        m_voiceMarkers->Append(
            ZkPipelineMarker{at, marker.label, 0, marker.id, marker.position, m_instance->PlayingID()});
        ++buffer.markers.count;
    }
    return ZK_Success;
}

void CZkVoiceSource::NotifyMarkersCrossed(const ZkMarkerTable& markers, uint32_t from, uint32_t frames)
{
    if (g_pPlayingMgr == nullptr || m_instance == nullptr)
        return;
    for (uint32_t i = 0; i < markers.Count(); ++i)
    {
        const ZkMarker& marker = markers[i];
        // Same wrapping range test as in AppendMarkers.
        if (marker.position - from < frames)
            g_pPlayingMgr->NotifyMarker(ZkMarkerNotice{marker.id, marker.position, marker.label, m_instance->PlayingID()});
    }
}

void CZkVoiceSource::PostStreamBuffering(uint32_t bytes, float bytesPerMs, ZKRESULT status)
{
    if (!ReportsBuffering())
        return;
    // Example: 38000 bytes at 100 bytes per ms posts 380 ms. A throughput of zero or below posts
    // 0.
    const int32_t milliseconds = bytesPerMs > 0.0f ? static_cast<int32_t>(static_cast<float>(bytes) / bytesPerMs) : 0;
    // End of data posts the completion value; any other status is posted as its own number.
    const int32_t posted =
        status == ZK_NoMoreData ? PlayPositionRepository::kBufferingComplete : static_cast<int32_t>(status);
    StreamBufferingRepository::Set(m_instance->PlayingID(), this, milliseconds, posted);
}

void CZkVoiceSource::FreeHeaderBlock()
{
    // A borrowed block is only forgotten, never freed. Resetting the fields makes a second call a
    // no-op.
    if (m_ownsHeaderBlock && m_headerBlock != nullptr)
        ZK::MemoryMgr::Free(kPool, m_headerBlock);
    m_headerBlock = nullptr;
    m_headerBlockSize = 0;
    m_ownsHeaderBlock = false;
}

ZKRESULT CZkVoiceSource::SkipFrames(uint32_t& frames)
{
    ZkPipelineBuffer buffer;
    buffer.maxFrames = static_cast<uint16_t>(frames);
    const ZKRESULT result = GetBuffer(buffer);
    // With no buffer handed out, no frames are reported skipped and nothing is released.
    frames = buffer.data != nullptr ? buffer.validFrames : 0u;
    if (buffer.data != nullptr)
        ReleaseBuffer();
    return result;
}

ZKRESULT CZkVoiceSource::Restart()
{
    // Seeks only when the stop byte carries a pending seek bit; otherwise there is nothing to
    // redo.
    if (m_instance != nullptr && (m_instance->StopByte() & CZkPlayingInstance::kSeekMask) != 0)
        return Seek();
    return ZK_Success;
}

void CZkVoiceSource::Stop(int32_t reason)
{
    if (m_instance != nullptr)
    {
        // The source leaves the position table before the end notification goes out.
        if (ReportsPositions() && g_pPlayPositionRepository != nullptr)
            g_pPlayPositionRepository->RemoveSource(m_instance->PlayingID(), this);
        m_instance->PostEndNotification(reason);
    }
    // The stream is stopped even without an instance.
    StopStream();
}

ZKRESULT CZkVoiceSource::StartOnce(const uint8_t* prefetch, uint32_t prefetchSize)
{
    if (IsStarted())
        return ZK_Success;
    const ZKRESULT started = StartStream(prefetch, prefetchSize);
    // Not-ready answers are neither a start nor a fault: the flag stays clear, so the next
    // StartOnce tries again.
    if (started == ZK_Success)
        m_flags |= kFlagStarted;
    else if (started != ZK_NotReadyYet && started != ZK_NoDataReady && m_instance != nullptr)
        // The voice ends: say why.
        ReportMediaFault(*m_instance, m_kind == kSourceKindStreamed, started, FaultCause(started));
    return started;
}

bool CZkVoiceSource::WaitedAFrameTooMany()
{
    // The deadlines run from the play's start time: a play launched ahead gives its stream the
    // time until then on top, as its data is not needed before. Once begun the count goes on: a
    // play that restarts its source with a start delay of its own at each starvation (a music clip
    // taking up its place again) does not win its deadlines back.
    if (IsStarted() || (m_framesWithoutData == 0 && m_instance != nullptr && m_instance->StartDelay() > 0))
        return false;
    // Adds in 32 bits, then clamps, so the 16-bit count stops at 65535 instead of wrapping.
    m_framesWithoutData = static_cast<uint16_t>(std::min<uint32_t>(m_framesWithoutData + 1u, UINT16_MAX));
    // Example: with a limit of 10, calls 1 to 10 return false and the 11th returns true.
    return m_framesWithoutData > FirstDataFrameLimit();
}

// Example: with 3 deadlines and a limit of 10, true once more than 30 frames have been waited.
bool CZkVoiceSource::WaitedPastLastDeadline()
{
    // In 32 bits: a limit near the count's saturation is never passed, as in WaitedAFrameTooMany.
    return !IsStarted() && m_framesWithoutData > kFirstDataDeadlines * FirstDataFrameLimit();
}

void CZkVoiceSource::ReportNoData()
{
    if (m_instance != nullptr)
        ReportMediaFault(*m_instance, m_kind == kSourceKindStreamed, ZK_Fail, FaultReport::kNoData);
}

uint32_t CZkVoiceSource::FirstDataFrameLimit()
{
    return FramesOfMilliseconds(ZK_DefaultTargetBufferMs);
}

uint32_t FramesOfMilliseconds(double milliseconds)
{
    // Frame length in ms: 1024 frames at 48000 Hz gives about 21.33 ms. A zero rate counts as 1.
    const double frameMs =
        1000.0 * ZkAudioSettings::FramesPerBuffer() / std::max(1u, ZkAudioSettings::SampleRate());
    // NaN fails the greater-than test and yields 0, as zero, negative and infinite times do.
    if (!(milliseconds > 0.0) || !std::isfinite(milliseconds) || !(frameMs > 0.0))
        return 0;
    // Example: 380 ms at 21.33 ms per frame is 17.8, rounded up to 18 frames.
    const double frames = std::ceil(milliseconds / frameMs);
    // Where the count of frames waited saturates: a wait that long is never overdue.
    return frames >= UINT16_MAX ? UINT16_MAX : std::max(1u, static_cast<uint32_t>(frames));
}

void CZkVoiceSource::ReportDuration()
{
    // Only a started source reports, so GetDuration is asked only after the stream is running.
    if (!IsStarted() || m_instance == nullptr)
        return;
    const float duration = GetDuration();
    m_instance->RefreshCallbackFlags();
    m_instance->OnSourceDuration(duration);
    // Pitch in cents scales the duration by 2^(-cents/1200): at +1200 cents, 1000 ms becomes 500
    // ms.
    const float estimate = duration * std::exp2(-GetPitch() / kCentsPerOctave);
    if (g_pPlayingMgr != nullptr)
    {
        const ZkMediaRef* media = m_instance->Media();
        g_pPlayingMgr->NotifyDuration(m_instance->PlayingID(), duration, estimate, m_instance->GetNodeID(),
                                      media != nullptr ? media->mediaID : 0, m_kind == kSourceKindStreamed);
    }
    // Position reporting starts here, once a duration is known; Stop takes the source off again.
    if (ReportsPositions() && g_pPlayPositionRepository != nullptr)
        g_pPlayPositionRepository->AddSource(m_instance->PlayingID(), this);
}

void CZkVoiceSource::ReportPosition(float position)
{
    if (m_instance == nullptr || g_pPlayPositionRepository == nullptr)
        return;
    m_instance->RefreshCallbackFlags();
    g_pPlayPositionRepository->UpdatePosition(m_instance->PlayingID(), this, position);
}

namespace
{
class VoiceSourceIDs final : public IZkPlayPositionSources
{
public:
    // Both ids are zeroed first, so a failed lookup leaves zeros. The opaque pointer is read as a
    // voice source.
    ZKRESULT SourceIDs(const void* source, ZkUniqueID& audioNodeID, ZkUniqueID& mediaID) const override
    {
        audioNodeID = 0;
        mediaID = 0;
        const CZkPlayingInstance* instance =
            source != nullptr ? static_cast<const CZkVoiceSource*>(source)->Instance() : nullptr;
        if (instance == nullptr)
            return ZK_Fail;
        audioNodeID = instance->GetNodeID();
        const ZkMediaRef* media = instance->Media();
        mediaID = media != nullptr ? media->mediaID : 0;
        return ZK_Success;
    }
};
} // namespace

// One static answer object serves every caller.
const IZkPlayPositionSources& PlayPositionSourceIDs()
{
    static const VoiceSourceIDs answer;
    return answer;
}

void ReportMediaFault(const CZkPlayingInstance& instance, bool fromFile, ZKRESULT result, const char* cause)
{
    // Returns before any formatting when no one wants fault output.
    if (!FaultReport::IsWanted())
        return;
    const ZkMediaRef* media = instance.Media();
    const unsigned node = static_cast<unsigned>(instance.GetNodeID());
    const char* fault = cause != nullptr ? cause : FaultReport::FaultText(result);
    const auto code = static_cast<unsigned>(result);
    // The description is chosen in order: no media, the file's wide-string name, the numbered
    // loose file, else the media id.
    if (media == nullptr)
        FaultReport::Error(result, "sound %u: its media is %s (result %u)", node, fault, code);
    else if (fromFile && (media->flags & kMediaFlagByName) != 0 && media->data != nullptr)
        FaultReport::Error(result, "%ls (sound %u): %s (result %u)", static_cast<const wchar_t*>(media->data), node,
                           fault, code);
    else if (fromFile && media->fileID != kNoFileID)
        FaultReport::Error(result, "%u.oxm (sound %u): %s (result %u)", static_cast<unsigned>(media->fileID), node,
                           fault, code);
    else
        FaultReport::Error(result, "media %u (sound %u): %s (result %u)", static_cast<unsigned>(media->mediaID), node,
                           fault, code);
}
} // namespace ZK::SoundEngine
