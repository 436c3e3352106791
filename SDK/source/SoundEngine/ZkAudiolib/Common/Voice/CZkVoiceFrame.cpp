// CZkVoice: the per-frame preparation (stop point, volume, audibility, filters, virtual periods,
// starvation, the pipeline on the first frame that renders) and the gain update.
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include "ZkAudiolib/Common/EngineState/EngineLimits.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkResamplingStage.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <limits>

namespace ZK::SoundEngine
{
namespace
{
// The connections' mix gains already carry the voice gain (the context's gain): the voice adds no
// factor of its own, or its gain would be applied twice (a -6 dB voice heard at -12 dB, a linear
// fade heard as its square).
constexpr float kNoExtraFactor = 1.0f;
constexpr uint8_t kVirtualBits = CZkNodeInstanceBase::kFlagStartsVirtual | CZkNodeInstanceBase::kFlagMadeVirtual;
constexpr float kFilterMin = 0.0f;
constexpr float kFilterMax = 100.0f;

// A limiter, or the start of a play past its limit, holds the instance virtual.
bool HeldVirtual(const CZkPlayingInstance& playing)
{
    return (playing.SecondFlags() & kVirtualBits) != 0;
}

// A pause or resume fade lowers the instance, or it has just paused (its pause level is below 1).
bool PauseHoldsDown(const CZkPlayingInstance& playing)
{
    return playing.PauseVolume() < 1.0f;
}

// Moves the filter's current value to where its per-block ramp stands before it takes the target.
void Retarget(ZkBiquadStage& stage, float value)
{
    ZkFilterParams& params = stage.Params();
    if (value == params.targetValue)
        return;
    const uint16_t blocks = ZkAudioSettings::BlocksPerBuffer();
    if (blocks != 0 && params.stepCounter < blocks)
        params.currentValue += (params.targetValue - params.currentValue) / blocks * params.stepCounter;
    stage.SetTarget(value);
}
} // namespace

void CZkVoice::ApplyVolume(CZkPlayingInstance& playing)
{
    const float volumeDb = playing.GetVolumeDb();
    if (volumeDb != m_cachedVolumeDb)
    {
        m_cachedVolumeDb = volumeDb;
        m_cachedVolumeLinear = ZkDecibelsToLinear(volumeDb);
    }
    SetGain(m_cachedVolumeLinear * playing.LinearGain());
}

void CZkVoice::RetargetFilters(CZkPlayingInstance& playing)
{
    CZkSrcLpHpFilter& filter = m_filterStage.Filter();
    Retarget(filter.LowPass(), std::clamp(playing.GetLowPass(), kFilterMin, kFilterMax));
    Retarget(filter.HighPass(), std::clamp(playing.GetHighPass(), kFilterMin, kFilterMax));
}

bool CZkVoice::DecideAudibility(CZkPlayingInstance& playing)
{
    // A voice with no connection yet has no connection below the threshold: it is audible.
    bool any = false;
    bool allBelow = true;
    bool allSecond = true;
    for (const CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
    {
        any = true;
        allBelow = allBelow && (c->flags & CZkMixerInputContext::kFlagBelowThreshold) != 0;
        allSecond = allSecond && (c->flags & CZkMixerInputContext::kFlagSecond) != 0;
    }
    const bool decided = (Flags() & kFlagDecided) != 0;
    bool audible = decided ? !(any && allBelow && allSecond) : !(any && allBelow);
    const bool heard = decided && (Flags() & kFlagAudible) != 0;
    // A voice that was heard ends on a frame that glides to silence: it stays audible in the frame
    // its connections fall below the threshold, or a limit holds its play virtual, their gains
    // ramping down from where the last frame left them; the threshold (or the limit) takes it in
    // the next. Taken at once, it would be cut off at its last level, and a voice that plays on
    // would lose the frame.
    const bool glidesOut = heard && EndedLastFrameSounding();
    // A paused sound has not fallen below the threshold: while its pause or resume fade holds a
    // heard voice down (a slow curve spends frames below the threshold) the voice plays on, its
    // connections below mixing nothing, and is judged again once the fade is done. Taken, it would
    // be killed or sent virtual by a pause, and come back from its start after a resume. A sound
    // fading in is held the same way from its first frame: its play was accepted at full level,
    // and an exponential fade-in starts about 100 dB down.
    if (!audible && (glidesOut || (heard && PauseHoldsDown(playing)) || playing.IsFadingIn()))
        audible = true;
    if (HeldVirtual(playing) && (audible || !decided))
    {
        // The instance is held virtual: its connections fall silent until it comes back (a heard
        // voice gliding out over this frame first). At its first decision its connections are
        // judged whether or not its level would be heard: a play that starts past its limit has
        // connections made for a voice that may not send (no second bit), and without it the
        // voice would count as heard from its next frame on, limit or not.
        const float threshold = GetVolumeThresholdDB();
        for (CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
        {
            c->currentDb = kNoLevelDb;
            if (c->currentDb < threshold)
                c->flags |= CZkMixerInputContext::kFlagBelowThreshold;
            else
                c->flags &= ~CZkMixerInputContext::kFlagBelowThreshold;
            if (!decided)
                c->flags |= CZkMixerInputContext::kFlagSecond;
        }
        audible = (decided && !(any && allSecond)) || glidesOut;
    }
    return audible;
}

bool CZkVoice::EndedLastFrameSounding() const
{
    for (const CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
        if (c->mixGainSet && c->nextMixGain > 0.0f)
            return true;
    return false;
}

CZkVoicePipelineStage* CZkVoice::Chain()
{
    return IsPipelineBuilt() ? ChainEnd() : m_main;
}

bool CZkVoice::ComeBackFromVirtual(CZkPlayingInstance& playing)
{
    // A seek made while the voice was virtual from its start moves where it begins again: its
    // chain leaves virtual mode at the seek's target, as one that follows the time leaves it at
    // the play's restart point. (A source prepared only now carried the seek out as it started.)
    // Asked before the play's answer, which may set a restart point of its own.
    const bool soughtWhileVirtual =
        m_virtualBehaviour == kVirtualModeFromStart && (playing.StopByte() & CZkPlayingInstance::kSeekMask) != 0;
    const uint32_t answer = playing.HandleVirtual(m_virtualBehaviour);
    if (answer == CZkPlayingInstance::kResumeStop)
    {
        EnterStopped();
        return false;
    }
    CZkVoicePipelineStage* chain = Chain();
    const bool fromSeekTarget = answer == CZkPlayingInstance::kResumeRestart;
    // A chain whose source was prepared only now, on the way back, was never sent virtual.
    const bool wasVirtual = m_chainVirtual;
    m_chainVirtual = false;
    const uint32_t leaveAs = soughtWhileVirtual ? kVirtualModeSkipTime : m_virtualBehaviour;
    if (wasVirtual && chain != nullptr &&
        chain->LeaveVirtual(leaveAs, fromSeekTarget || soughtWhileVirtual) != ZK_Success)
    {
        EnterStopped();
        return false;
    }
    if ((fromSeekTarget && m_virtualBehaviour != kVirtualModeFromStart) || soughtWhileVirtual)
    {
        // The play set its restart point: a seek target and a start delay before it (a music clip
        // takes up its segment's position after its look-ahead). The chain restarts there, as
        // after a starvation: the source carries out the seek (a resuming one went on where it
        // stood), and the resampling stage sounds the delay as silence instead of taking it from
        // the source. What it kept converted from before the jump is stale. A voice that comes
        // back from its beginning began again in LeaveVirtual (at the target of a seek made
        // meanwhile, and is then restarted as after a seek); the play's restart point does not
        // move it, nor does a starvation.
        if (m_resampling != nullptr)
            m_resampling->DropUnfinishedOutput();
        RestartChain();
        if (m_state == kStateStopped)
            return false;
    }
    playing.LeaveVirtual();
    return true;
}

void CZkVoice::GoVirtual(CZkPlayingInstance& playing)
{
    SendChainVirtual();
    playing.EnterVirtual();
}

void CZkVoice::SendChainVirtual()
{
    // A source that has not answered its preparation yet (a stream waiting for its first data)
    // is not sent virtual: its stream would stop before its first read and never be ready. The
    // virtual voice prepares it, and sends it virtual once it is ready.
    if (!m_sourcePrepared || m_chainVirtual)
        return;
    m_chainVirtual = true;
    CZkVoicePipelineStage* chain = Chain();
    if (chain != nullptr)
        chain->EnterVirtual(m_virtualBehaviour);
    if (m_virtualBehaviour != kVirtualModeResume)
    {
        ReleaseFrameBuffers();
        // The markers still travelling through the chain are handed over now.
        ZkPipelineBuffer pending;
        pending.markers = ZkMarkerWindow{0, m_markers.Count()};
        NotifyMarkers(pending);
    }
}

void CZkVoice::HandleStarvation(CZkPlayingInstance& playing)
{
    const uint32_t answer = playing.HandleVirtual(m_virtualBehaviour);
    if (answer == CZkPlayingInstance::kResumeRestart)
    {
        if (m_virtualBehaviour != kVirtualModeFromStart || m_virtualMode != kVirtualOn)
        {
            if (m_sourcePrepared)
            {
                ClearConnectionBuffers();
                RestartChain();
            }
        }
        else
            playing.SetSecondFlag(kVirtualBits, false);
        for (CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
            c->flags |= CZkMixerInputContext::kFlagSecond;
    }
    else if (answer == CZkPlayingInstance::kResumeStop)
        EnterStopped();
    m_pipelineFlags &= static_cast<uint8_t>(~kPipelineStarving);
}

bool CZkVoice::FirstDataLate(const CZkPlayingInstance& playing)
{
    const bool pastDeadline = m_main->WaitedAFrameTooMany();
    return pastDeadline && playing.StartDelay() <= 0;
}

void CZkVoice::GiveUpOnFirstData()
{
    // Whatever the play answered to its starvations (a plain play lets its source wait on), the
    // wait ends here: the voice ends as one whose read failed, and the game is told why.
    if (m_state == kStateStopped || m_sourcePrepared || m_main == nullptr || !m_main->WaitedPastLastDeadline())
        return;
    m_main->ReportNoData();
    EnterStopped();
}

ZKRESULT CZkVoice::PrepareWaitingSource(CZkPlayingInstance& playing)
{
    if (m_sourcePrepared)
        return ZK_Success;
    const ZKRESULT prepared = PrepareSource(*m_main, playing);
    if (prepared == ZK_NotReadyYet)
    {
        // A first read that does not come is a starvation as a started stream's is: the play
        // hears of it in each frame past the stream's deadline, and its answer (taken later in
        // the frame) may stop the voice. A read that fails ends the voice through its source.
        if (FirstDataLate(playing))
            RaiseStarvation();
        return prepared;
    }
    if (prepared != ZK_Success)
    {
        EnterStopped();
        return prepared;
    }
    m_sourcePrepared = true;
    if (!m_durationReported)
    {
        m_durationReported = true;
        m_main->ReportDuration();
    }
    return ZK_Success;
}

bool CZkVoice::StartRendering(CZkPlayingInstance& playing)
{
    if (IsPipelineBuilt())
        return true;
    if (BuildPipeline() != ZK_Success)
    {
        EnterStopped();
        return false;
    }
    playing.InitSends();
    m_buffer.channelConfig = m_outputConfig;
    m_cachedVolumeDb = std::numeric_limits<float>::max();
    ApplyVolume(playing);
    ComputeConnectionVolumes(kNoExtraFactor);
    return true;
}

bool CZkVoice::PrepareFrame()
{
    CZkPlayingInstance* playing = Instance();
    if (m_state != kStatePlaying || playing == nullptr)
        return false;

    // A stop point: 0 stops at once, any other lets this last frame render (cut there).
    const int32_t stop = playing->PendingStopOffset();
    if (stop == 0)
    {
        playing->TakePendingStopOffset();
        EnterStopped();
        return false;
    }
    m_lastFrame = stop != -1;

    m_buffer = ZkPipelineBuffer{};
    m_buffer.channelConfig = m_outputConfig;
    m_buffer.maxFrames = ZkAudioSettings::FramesPerBuffer();
    m_buffer.status = ZK_DataNeeded;
    ApplyVolume(*playing);
    const bool audible = DecideAudibility(*playing);
    RetargetFilters(*playing);
    const uint32_t frames = FramesThisFrame(*playing);
    const bool wasAudible = (Flags() & kFlagAudible) != 0;
    const bool decided = (Flags() & kFlagDecided) != 0;

    bool render = true;
    // Whether the voice is heard this frame: audible, unless it is still on its way back.
    bool heard = audible;
    if (audible)
    {
        for (CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
            c->RefreshFromInput(m_outputConfig, false);
        ComputeConnectionVolumes(kNoExtraFactor);
        const ZKRESULT ready = PrepareWaitingSource(*playing);
        if (ready != ZK_Success && ready != ZK_NotReadyYet)
            return false;
        render = ready == ZK_Success;
        if (m_virtualMode == kVirtualOn && decided && !wasAudible)
        {
            // A virtual voice comes back in the frame it sounds again. One whose source still
            // waits for its data (a stream opened, or its first read asked, while it was not
            // heard) sounds nothing yet: it stays virtual, and counted so in its limits, until the
            // frame its data is there, and takes its way back then. Recorded heard before, it
            // would sound as a voice that never left, its play counted virtual (or held by a
            // limit that let it go) for the rest of its life.
            if (render)
                render = ComeBackFromVirtual(*playing);
            else
                heard = false;
        }
    }
    else if (m_virtualMode == kVirtualOn)
    {
        // A virtual voice prepares a source still waiting for its data, as a heard one does (a
        // follow-up item whose stream had not read its header when it took over the voice), and
        // sends it virtual once it answers. One that comes back from its start is prepared when
        // it comes back.
        render = false;
        // A play a limit let go is judged here at its own level (its gains were reckoned without
        // the hold): staying below the threshold, it gives up the place it was coming back to.
        playing->StaysBelowThreshold();
        if (m_virtualBehaviour != kVirtualModeFromStart)
        {
            const ZKRESULT ready = PrepareWaitingSource(*playing);
            if (ready != ZK_Success && ready != ZK_NotReadyYet)
                return false;
        }
        // Its instance counts as virtual from the frame it is not heard: also a follow-up that
        // took the voice over below the threshold, its voice never heard since (both steps are
        // taken once).
        GoVirtual(*playing);
        if (m_virtualBehaviour == kVirtualModeSkipTime && m_sourcePrepared && playing->StartDelay() < static_cast<int32_t>(frames))
        {
            uint32_t skipped = frames;
            m_buffer.status = Chain()->SkipFrames(skipped);
        }
    }
    else if (m_virtualMode == kVirtualStop)
    {
        EnterStopped();
        return false;
    }
    else
    {
        // A voice that plays on below the threshold: its connections' gains settle at silence
        // (each below the threshold), so that after the frame that glided out nothing is mixed.
        // It plays what it would have played heard: a source still waiting for its data (a
        // follow-up item whose stream had not read its header when it took over the voice) is
        // prepared as a heard voice's is, and the frame waits for it.
        ComputeConnectionVolumes(kNoExtraFactor);
        const ZKRESULT ready = PrepareWaitingSource(*playing);
        if (ready != ZK_Success && ready != ZK_NotReadyYet)
            return false;
        render = ready == ZK_Success;
    }

    if ((m_pipelineFlags & kPipelineStarving) != 0)
        HandleStarvation(*playing);
    GiveUpOnFirstData();

    // The start delay is counted down by the started list (CZkPlayingInstance::CountDownStartDelay),
    // which runs while the voice waits for its source as well; counted here too it would run out
    // twice as fast.
    if (m_virtualMode != kVirtualNone && heard != wasAudible && decided)
    {
        if (heard)
            playing->ReleaseSources();
        else
            playing->RetainSources();
    }
    SetFlags(kFlagAudible, heard);
    SetFlags(kFlagDecided, true);

    if (!render || m_state != kStatePlaying)
        return false;
    return StartRendering(*playing);
}

void CZkVoice::RefreshSendCapable()
{
    const CZkPlayingInstance* playing = Instance();
    View().sendCapable = playing != nullptr && !HeldVirtual(*playing);
}

void CZkVoice::UpdateGain()
{
    CZkPlayingInstance* playing = Instance();
    if (playing == nullptr)
        return;
    ZkMixInstanceView& view = View();
    // The volume modulators reach the samples in the modulation stage; the connections' levels take
    // the loudest gain they reach in this frame, so that the threshold test never culls a voice in
    // the loud part of its modulation.
    const CZkModulatorLinks* own = playing->ModulatorLinks().links;
    const CZkModulatorLinks* context = playing->ContextModulatorLinks();
    view.modulationGain = (own != nullptr ? own->GetTargetGain(CZkModulationStage::kVolumeMask) : 1.0f) *
                          (context != nullptr ? context->GetTargetGain(CZkModulationStage::kVolumeMask) : 1.0f);
    if (!HeldVirtual(*playing))
    {
        playing->Update();
        playing->RefreshRayAttenuation();
        playing->UpdateDistancePriority();
        RefreshPositioningView(*playing);
        SetGain(ZkDecibelsToLinear(playing->GetVolumeDb()) * playing->LinearGain());
        view.playingID = playing->PlayingID();
        view.nodeID = playing->GetNodeID();
        view.sendCapable = true;
        BuildSends();
        return;
    }
    // A sound that plays on below the threshold has no way back of its own: held by a limit, it
    // goes virtual from the elapsed time, in step as it would have played. A sound with a virtual
    // behaviour keeps it, and comes back as that behaviour says once the limit lets it go.
    if (playing->HasDefaultPlayMode())
    {
        m_virtualBehaviour = kVirtualModeSkipTime;
        m_virtualMode = kVirtualOn;
    }
    view.sendCapable = false;
    // The rays are collected only while the voice is heard: a virtual one reads none.
    view.rays = nullptr;
    view.rayCount = 0;
    SetGain(0.0f);
    Sends().RemoveAll();
    playing->InitSends();
}
} // namespace ZK::SoundEngine
