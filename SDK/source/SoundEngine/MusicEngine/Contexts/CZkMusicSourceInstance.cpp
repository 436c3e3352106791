/*
 * Plays one music clip as an ordinary playing instance whose leaf hangs under the track context
 * that started it, so music stops, pauses, fades and speed changes reach the voice. Start links
 * the leaf and OnTeardown unlinks it, makes the context forget it and releases the context;
 * m_linked makes that teardown run at most once and only after Start. A stop asked for at a music
 * offset is turned into source time and kept as the pending stop point, and Kill does nothing
 * while one is pending. RefreshFromNode adds the speed's pitch and the filter automation back
 * after each base evaluation, and SetFilterAutomation shifts the live values by the change alone.
 */
#include "MusicEngine/Contexts/CZkMusicSourceInstance.h"

#include "MusicEngine/Contexts/CZkMusicTrackContext.h"

#include <cmath>

namespace ZK::MusicEngine
{
namespace
{
// 1200 / log10(2): cents of a speed ratio from its decimal logarithm.
constexpr float kCentsPerDecade = 3986.3135f;
// Every music-driven pause, resume and stop below passes a zero fade time with this curve, so each
// one takes effect at once.
constexpr uint32_t kImmediateCurve = ZkCurveInterpolation_Linear;
// Keyed gain factors are kept through every evaluation of the node's settings.
constexpr uint8_t kKeptFactor = SoundEngine::ZkValueContributions::kKeptBit;
} // namespace

CZkMusicSourceInstance::CZkMusicSourceInstance(const SoundEngine::PlayLaunchParams& params,
                                               SoundEngine::CZkHierarchyNode* track, const SoundEngine::ZkMediaRef* media,
                                               const SoundEngine::ZkPriorityRecord& priority, uint32_t sourcePosition,
                                               CZkMusicTrackContext& trackContext, const ZkMusicClip& clip, float speed)
    : CZkPlayingInstance(params, track, media, priority, sourcePosition), m_trackContext(&trackContext), m_clip(clip),
      m_speed(speed), m_sourcePosition(sourcePosition)
{
    m_leaf.parent = &trackContext;
}

ZKRESULT CZkMusicSourceInstance::Start()
{
    // The leaf is linked and m_linked set before the base Start, so ContextModulatorLinks already
    // hands the voice the track's links when it starts.
    m_trackContext->LinkChild(m_leaf);
    m_linked = true;
    return CZkPlayingInstance::Start();
}

void CZkMusicSourceInstance::OnTeardown()
{
    // Without Start the leaf was never linked and no reference on the track context is held, so
    // there is nothing to undo.
    if (!m_linked)
        return;
    m_linked = false;
    // Release comes last, because it may drop the track context's last reference; the other calls
    // still need the context alive.
    CZkMusicTrackContext* owner = m_trackContext;
    owner->ForgetLeaf(m_leaf);
    owner->UnlinkChild(m_leaf);
    m_leaf.parent = nullptr;
    owner->Release();
}

const SoundEngine::CZkModulatorLinks* CZkMusicSourceInstance::ContextModulatorLinks() const
{
    return m_linked ? m_trackContext->ModulatorLinks().links : nullptr;
}

void CZkMusicSourceInstance::Kill(uint32_t reason)
{
    // The voice plays up to the pending stop point and ends there.
    if (PendingStopOffset() != -1)
        return;
    CZkPlayingInstance::Kill(reason);
}

void CZkMusicSourceInstance::RefreshFromNode()
{
    CZkPlayingInstance::RefreshFromNode();
    // Speed 2 adds log10(2) x 3986.3135, about 1200 cents (one octave up); speed 0.5 adds about
    // -1200; speed 1 adds nothing.
    m_values[kSlotPitch] += std::log10(m_speed) * kCentsPerDecade;
    // The base refresh rebuilds m_values, so the automation offsets must be added again each time
    // or they would be lost.
    m_values[kSlotLowPass] += m_filterAutomation[kLowPassAutomation];
    m_values[kSlotHighPass] += m_filterAutomation[kHighPassAutomation];
}

uint32_t CZkMusicSourceInstance::HandleVirtual(uint32_t)
{
    int32_t lookAhead = 0;
    int32_t position = 0;
    // ComputeRestart fills look-ahead and position; when it cannot place the clip, or the leaf is
    // no longer linked, the voice stops.
    if (!m_linked || !m_trackContext->ComputeRestart(*this, lookAhead, position))
        return kResumeStop;
    // The clip takes up its place in the segment again: after the look-ahead it plays the source at
    // the segment's position then, in step with the segment's other tracks (a source that starved,
    // or one held virtual, stands wherever its reads left it).
    m_sourcePosition = static_cast<uint32_t>(position);
    SetRestartPoint(m_sourcePosition, lookAhead);
    return kResumeRestart;
}

void CZkMusicSourceInstance::StopAtOffset(uint32_t offset)
{
    if (offset != kNoStopOffset)
    {
        // Music offsets become source samples: offset 4800 at speed 2 gives 2400, rounded to the
        // nearest sample.
        const auto sourceOffset = static_cast<int32_t>(std::lround(static_cast<double>(offset) / m_speed));
        const int32_t pending = PendingStopOffset();
        // Only an earlier point replaces a pending one, so a later stop never pushes back a stop
        // already set.
        if (pending == -1 || sourceOffset < pending)
            SetPendingStopOffset(sourceOffset);
    }
    // The stop is flagged immediate when no pending point exists or the clip plays to its end;
    // otherwise the voice runs on to the pending point.
    const bool immediate = PendingStopOffset() == -1 || m_stopAtEnd;
    StopWithFade(0, kImmediateCurve, immediate);
}

uint32_t CZkMusicSourceInstance::TakeStopOffset()
{
    if (m_stopAtEnd)
        return kNoStopOffset;
    const int32_t offset = TakePendingStopOffset();
    // Inside the instance -1 marks no pending point; callers get kNoStopOffset instead.
    return offset == -1 ? kNoStopOffset : static_cast<uint32_t>(offset);
}

void CZkMusicSourceInstance::SetKeyedValue(const void* key, float value)
{
    SetContribution(key, kKeptFactor, value, false);
}

void CZkMusicSourceInstance::SetFilterAutomation(uint32_t filter, float value)
{
    const uint32_t slot = filter == kLowPassAutomation ? kSlotLowPass : kSlotHighPass;
    // Only the difference is applied: automation 3 then 5 adds 3 and then 2, so the slot holds the
    // node's value plus the current automation without a full refresh.
    m_values[slot] += value - m_filterAutomation[filter];
    m_filterAutomation[filter] = value;
}

void CZkMusicSourceInstance::ShiftStart(int32_t delta)
{
    if (delta == 0)
        return;
    *StartDelayCounter() += delta;
    // Widened to 64 bits so a negative delta works: position 1000 with delta -200 gives 800, and
    // the start delay moves by the same -200.
    m_sourcePosition = static_cast<uint32_t>(static_cast<int64_t>(m_sourcePosition) + delta);
    SeekToSamples(m_sourcePosition);
}

void CZkMusicSourceInstance::ClipLeaf::Pause()
{
    m_owner.CZkPlayingInstance::Pause(0, kImmediateCurve);
}

void CZkMusicSourceInstance::ClipLeaf::Resume()
{
    m_owner.CZkPlayingInstance::Resume(0, kImmediateCurve, true);
    // Refreshing after the resume applies the current speed pitch and filter automation to the
    // voice again.
    m_owner.RefreshFromNode();
}

void CZkMusicSourceInstance::ClipLeaf::SetParameter(uint32_t id, float value, float)
{
    // Only the playback-speed parameter reaches a clip; any other id is ignored, and the frame
    // length is not used.
    if (id != kParamIdPlaybackSpeed)
        return;
    m_owner.m_speed = value;
    m_owner.RefreshFromNode();
}
} // namespace ZK::MusicEngine
