// CZkVoice: attaching sources, their preparation and the switch to the second source.
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include "ZkAudiolib/Common/Media/SourceMediaRef.h"
#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/EngineState/EngineLimits.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Media/MediaHeaderParser.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkEffectStage.h"
#include "ZkAudiolib/Common/Voice/CZkResamplingStage.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint16_t kFormatTagExtensible = 0xFFFE;
constexpr uint32_t kBuiltInPcmKey = 0x10001;

// The storage kind a source reads its media from.
uint32_t SourceKindOf(const CZkPlayingInstance& instance)
{
    if ((instance.CodecKey() & kPluginTypeMask) == kPluginTypeSource)
        return kSourceKindPlugin;
    const ZkMediaRef* media = instance.Media();
    if (media == nullptr)
        return kSourceKindNone;
    switch (media->Kind())
    {
    case kMediaKindOwned: return kSourceKindStreamed;
    case kMediaKindByID:
    case kMediaKindInMemory: return kSourceKindInMemory;
    default: return kSourceKindNone;
    }
}

// The start's test against the threshold. A play that fades in is judged without its fade (its
// play was accepted at full level): a slow fade-in starts far below the threshold, and its voice
// plays on until the fade is done.
bool BelowThreshold(const CZkPlayingInstance& instance)
{
    const float gain =
        instance.IsFadingIn() ? instance.Contributions().Product() * instance.PauseVolume() : instance.LinearGain();
    const float linear = ZkDecibelsToLinear(instance.GetVolumeDb()) * gain;
    return !(linear > GetVolumeThresholdLinear());
}
} // namespace

ZKRESULT CZkVoice::PrepareSource(CZkVoiceSource& source, CZkPlayingInstance& instance)
{
    const ZKRESULT prepared = source.StartOnce(instance.MediaData(), instance.MediaSize());
    if (prepared == ZK_Success)
        instance.MarkSourceStarted();
    else if (prepared == ZK_NotReadyYet)
        instance.MarkPending();
    return prepared;
}

ZKRESULT CZkVoice::AttachSource(CZkPlayingInstance* instance, bool asMain)
{
    if (instance == nullptr)
        return ZK_Fail;
    uint32_t kind = SourceKindOf(*instance);
    uint32_t codecKey = instance->CodecKey();
    const uint8_t* data = instance->MediaData();
    const uint32_t size = instance->MediaSize();
    if (data != nullptr && size != 0 && kind != kSourceKindPlugin)
    {
        // The header of the media in memory: its codec, and whether all of it is there. The bytes
        // are read as they stand (the channel word is not rewritten).
        ZkMediaChunk format;
        uint32_t loopStart = 0, loopEnd = 0, dataSize = 0, dataOffset = 0;
        const ZKRESULT parsed = MediaHeaderParser::Parse(const_cast<uint8_t*>(data), size, format, nullptr, loopStart,
                                                         loopEnd, dataSize, dataOffset, nullptr, nullptr, true);
        // A prefetch block may end before a streamed file's header does: the stream reads on.
        const bool prefetchOfAStream = parsed == ZK_HeaderIncomplete && kind == kSourceKindStreamed;
        if (parsed != ZK_Success && !prefetchOfAStream)
        {
            ReportMediaFault(*instance, kind == kSourceKindStreamed, parsed);
            instance->PostEndNotification(kEndedByVoice);
            return parsed;
        }
        if (parsed == ZK_Success)
        {
            if (format.data != nullptr && format.size >= sizeof(uint16_t) &&
                ZK::LoadLittleEndian<uint16_t>(format.data) == kFormatTagExtensible)
                codecKey = kBuiltInPcmKey;
            if (uint64_t{dataOffset} + dataSize <= size)
                kind = kSourceKindInMemory;
        }
    }
    if (kind == kSourceKindInMemory && data == nullptr)
    {
        instance->PostEndNotification(kEndedByVoice);
        return ZK_Fail;
    }
    CZkVoiceSource* source = CZkVoiceSource::Create(kind, codecKey, instance);
    if (source == nullptr)
    {
        instance->PostEndNotification(kEndedByVoice);
        return ZK_Fail;
    }
    source->SetMarkers(&m_markers);

    if (asMain)
    {
        uint8_t behaviour = 0;
        m_virtualMode = instance->GetNodePlayMode(behaviour);
        m_virtualBehaviour = behaviour;
    }
    if (m_virtualMode != kVirtualNone && BelowThreshold(*instance))
    {
        if (m_virtualMode == kVirtualStop)
        {
            FreeSource(source, false);
            return ZK_PartialSuccess;
        }
        if (m_virtualBehaviour == kVirtualModeFromStart && asMain)
        {
            // Virtual from the start: the source is prepared once the voice becomes audible.
            m_main = source;
            this->instance = instance;
            if ((Flags() & kFlagAudible) != 0)
                instance->RetainSources();
            SetFlags(kFlagAudible, false);
            return ZK_Success;
        }
    }

    const ZKRESULT prepared = PrepareSource(*source, *instance);
    if (prepared != ZK_Success && prepared != ZK_NotReadyYet)
    {
        // A source that failed to start ends its instance (as a failed creation does): nothing
        // else would, and its event would never end.
        FreeSource(source, true);
        return prepared;
    }
    if (asMain)
    {
        m_main = source;
        this->instance = instance;
        m_sourcePrepared = prepared == ZK_Success;
        return prepared;
    }
    const bool resamplesItself = (m_main != nullptr && m_main->HandlesPitch()) || source->HandlesPitch();
    if (resamplesItself && m_main != nullptr && m_main->CodecKey() != source->CodecKey())
    {
        FreeSource(source, false);
        return ZK_NoMoreData;
    }
    FreeSource(m_second, false);
    m_second = source;
    return prepared;
}

uint32_t CZkVoice::FramesThisFrame(const CZkPlayingInstance& instance) const
{
    return static_cast<uint32_t>(
        std::lround(static_cast<double>(ZkAudioSettings::FramesPerBuffer()) * instance.GetPitchRatio()));
}

ZKRESULT CZkVoice::CheckSourceReady(CZkPlayingInstance* instance)
{
    if (m_main == nullptr || instance == nullptr)
        return ZK_Fail;
    const ZKRESULT prepared = PrepareSource(*m_main, *instance);
    if (prepared == ZK_NotReadyYet)
    {
        // Its start falls in this frame (or has passed) and its data is not there: the voice will
        // start late for want of its own data.
        if (instance->StartDelay() < static_cast<int32_t>(FramesThisFrame(*instance)))
            m_startMissed = true;
        // Waiting past the stream's deadline for the first read starves the play, as in a frame
        // (PrepareFrame); here the play's answer is taken at once, and a stop ends the voice.
        if (!FirstDataLate(*instance))
            return ZK_NotReadyYet;
        RaiseStarvation();
        HandleStarvation(*instance);
        GiveUpOnFirstData();
        return m_state == kStateStopped ? ZK_Fail : ZK_NotReadyYet;
    }
    if (prepared != ZK_Success)
        return ZK_Fail;
    m_sourcePrepared = true;
    const int32_t delay = instance->StartDelay();
    // Its data came after its start time: a starvation. A voice whose start has passed while its
    // data was there (or before it was asked once its start fell due) was held back by its launch
    // group, not by its data: Start asks its play how to go on, without a notice.
    if (delay < 0 && m_startMissed)
        RaiseStarvation();
    const double lookAhead = static_cast<double>(GetEngineSettings().lookAheadFrames) + 1.0;
    const int64_t window = std::llround(lookAhead * ZkAudioSettings::FramesPerBuffer() * instance->GetPitchRatio());
    return delay < window ? ZK_Success : ZK_NotReadyYet;
}

void CZkVoice::SwitchToSecondSource()
{
    if (m_second == nullptr)
        return;
    // The stage after the source reads the second source from now on.
    if (m_resampling != nullptr)
    {
        CZkPlayingInstance* following = m_second->Instance();
        m_resampling->SwitchSource(m_second, m_second->Format(),
                                   following != nullptr ? following->StartDelayCounter() : nullptr);
    }
    else
    {
        CZkVoicePipelineStage* first = &m_filterStage;
        for (CZkEffectStage* effect : m_effects)
        {
            if (effect != nullptr)
            {
                first = effect;
                break;
            }
        }
        first->SetInput(m_second);
    }
    // The labels of the markers still held point into the old source's table.
    m_markers.OwnLabels();
    StopMainSource();
    FreeSource(m_main, false);
    m_main = m_second;
    m_second = nullptr;
    m_mainStopped = false;
    CZkPlayingInstance* next = m_main->Instance();
    this->instance = next;
    if (next != nullptr && m_main->StartOnce(next->MediaData(), next->MediaSize()) == ZK_Success)
        next->MarkSourceStarted();
    m_sourcePrepared = m_main->IsStarted();
    m_startMissed = false;
    // The pull may run as a voice job: the engine thread reports the new source's duration after
    // the frame (ReportDurationOnce), which gives its instance its end notice.
    m_durationReported = false;
}

void CZkVoice::ReevaluateSource()
{
    CZkPlayingInstance* playing = Instance();
    if (playing == nullptr)
        return;
    // A voice virtual from the start has no play position to move: the seek stays pending, and the
    // voice comes back from its target (ComeBackFromVirtual, or the source's start when it was
    // never prepared). A limit's hold on it stays the limits' to decide (each frame).
    if (m_virtualMode == kVirtualOn && m_virtualBehaviour == kVirtualModeFromStart && (Flags() & kFlagAudible) == 0)
        return;
    // Only a seek re-evaluates the source: what the resampling stage kept from a starving frame
    // belongs before the jump.
    if (m_resampling != nullptr)
        m_resampling->DropUnfinishedOutput();
    RestartChain();
}

void CZkVoice::RestartChain()
{
    ReleaseFrameBuffers();
    CZkVoicePipelineStage* end = IsPipelineBuilt() ? ChainEnd() : m_main;
    if (end != nullptr && end->Restart() != ZK_Success)
        EnterStopped();
}
} // namespace ZK::SoundEngine
