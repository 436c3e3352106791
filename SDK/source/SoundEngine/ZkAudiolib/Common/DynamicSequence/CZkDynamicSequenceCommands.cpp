// The commands of a dynamic sequence on the engine thread (message 25 and 58) and the all-objects
// actions that reach it; the sequence's own play of an item.
#include "ZkAudiolib/Common/DynamicSequence/CZkDynamicSequence.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Hierarchy/PlayLaunchParams.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Playback/CZkNodeInstanceBase.h"
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"
#include "ZkAudiolib/Common/DynamicSequence/SequenceDelay.h"

namespace ZK::SoundEngine
{
// Runs on the engine thread for each command message. Only play, pause, resume and stop use the
// transition time and curve; close, break and the playlist-unlocked notice ignore them.
void CZkDynamicSequence::ExecuteCommand(uint32_t command, ZkTimeMs transitionMs, uint32_t curve)
{
    switch (command)
    {
    case kCommandPlay:
        Play(transitionMs, curve);
        break;
    case kCommandPause:
        Pause(transitionMs, curve);
        break;
    case kCommandResume:
        Resume(transitionMs, curve);
        break;
    case kCommandClose:
        Close();
        break;
    case kCommandStop:
        Stop(transitionMs, curve);
        break;
    case kCommandBreak:
        Break();
        break;
    case kCommandPlaylistUnlocked:
        OnPlaylistUnlocked();
        break;
    default:
        break; // unknown commands only give back the message's reference
    }
}

void CZkDynamicSequence::Play(ZkTimeMs transitionMs, uint32_t curve)
{
    // A sequence already playing is left alone. So is one held by an all-objects pause, which
    // calls Play itself when its last resume arrives.
    if (m_state == kPlaying || m_actionPauseCount != 0)
        return;
    m_state = kPlaying;
    for (;;)
    {
        uint32_t delay = 0;
        void* info = nullptr;
        // PopNextItem gives 0 when there is no item. The sources are swapped before that test, so
        // m_currentSources follows m_latest even then.
        const ZkUniqueID node = PopNextItem(delay, info);
        // The new array gets its reference before the old one is released, so when both are the
        // same array its count never drops to zero in between.
        ZkExternalSourceArray* sources = m_latest.externalSources;
        if (sources != nullptr)
            sources->AddRef();
        if (m_currentSources != nullptr)
            m_currentSources->Release();
        m_currentSources = sources;
        if (node == 0)
            return; // waiting now
        // A failed launch does not end the loop: the item is reported and the next one popped.
        // Only a successful launch or no item returns.
        if (PlayItem(node, delay, transitionMs, curve) == ZK_Success)
            return;
        NotifyItem(node, info); // reported and skipped
    }
}

ZKRESULT CZkDynamicSequence::PlayItem(ZkUniqueID nodeID, uint32_t delayMs, ZkTimeMs transitionMs, uint32_t curve)
{
    // Gives ZK_Fail without a game object or an object index, and ZK_InvalidID for a node that is
    // missing or not playable. The node reference taken below is released on every later path.
    if (m_gameObject == nullptr || g_pObjectIndex == nullptr)
        return ZK_Fail;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(nodeID, false));
    if (node == nullptr)
        return ZK_InvalidID;
    PlayLaunchParams launch;
    launch.playTargetKind = PlayLaunchParams::kPlayTargetDynamicSequence;
    launch.playTarget = this;
    // This reference belongs to launch.playTarget. Like the one on the external sources, it is not
    // given back in this function.
    AddRef();
    launch.playingID = m_playingID;
    launch.externalSources = m_currentSources;
    if (launch.externalSources != nullptr)
        launch.externalSources->AddRef();
    launch.gameObject = m_gameObject;
    // For example, 250 ms at 48,000 Hz gives 250 x 48,000 / 1000 = 12,000 samples of start delay.
    launch.startDelaySamples = SequenceDelay::ToSamples(delayMs);
    launch.fadeInTime = transitionMs;
    launch.fadeInCurve = curve;
    launch.launchFlags |= PlayLaunchParams::kFlagFirstItem;
    if (m_type == DynamicSequence::DynamicSequenceType_SampleAccurate)
    {
        // A sample-accurate run takes one sequence number at its first launch and keeps it until
        // Stop or Break zero m_sequenceID. Each item of the run, the play context's follow-ons
        // included, carries that number.
        if (m_sequenceID == 0)
            m_sequenceID = CZkNodeInstanceBase::TakeSequenceNumber();
        launch.sequenceNumber = m_sequenceID;
    }
    auto* playable = dynamic_cast<CZkPlayableNode*>(node);
    const ZKRESULT result = playable != nullptr ? playable->Launch(launch) : ZK_InvalidID;
    ZkVoiceLists::IncrementLaunchCounter();
    node->Release();
    launch.FreeArrays();
    return result;
}

void CZkDynamicSequence::Pause(ZkTimeMs transitionMs, uint32_t curve)
{
    if (m_state == kStopped)
        return;
    // Pauses nest: two Pause calls need two Resume calls. Only the first records the start frame,
    // pauses pending actions and tells the items.
    if (m_pauseCount++ != 0)
        return;
    {
        ZK::Platform::ZkScopedLock guard(m_stateLock);
        m_pauseStart = FrameCounter();
    }
    if (EngineEvents::HasEventManager())
        EngineEvents::PausePendingActionsOfPlayingID(m_playingID);
    TellItems(ZkActionCode_Pause, transitionMs, curve);
}

void CZkDynamicSequence::Resume(ZkTimeMs transitionMs, uint32_t curve)
{
    if (m_pauseCount == 0)
        return;
    if (--m_pauseCount != 0)
        return;
    // A sequence not playing when the last pause ends is started again before its items resume.
    // Play still does nothing while an all-objects pause holds.
    if (m_state != kPlaying)
        Play(transitionMs, curve);
    if (EngineEvents::HasEventManager())
        EngineEvents::ResumePendingActionsOfPlayingID(m_playingID);
    TellItems(ZkActionCode_Resume, transitionMs, curve);
    EndPause();
}

// A pause started at frame 1,000 and ended at frame 1,600 adds 600 to m_pausedFrames, and the
// start is cleared.
void CZkDynamicSequence::EndPause()
{
    ZK::Platform::ZkScopedLock guard(m_stateLock);
    m_pausedFrames += FrameCounter() - m_pauseStart;
    m_pauseStart = 0;
}

void CZkDynamicSequence::Stop(ZkTimeMs transitionMs, uint32_t curve)
{
    // Stop acts even on a stopped sequence. It clears the pause count and the sequence number, so
    // the next Play begins a fresh run.
    m_sequenceID = 0;
    m_state = kStopped;
    m_pauseCount = 0;
    if (EngineEvents::HasEventManager())
        EngineEvents::RemovePendingActionsOfPlayingID(m_playingID);
    ZkActionParams stop;
    stop.code = ZkActionCode_Stop;
    stop.gameObject = m_gameObject;
    stop.playingID = m_playingID;
    stop.transitionTime = transitionMs;
    stop.curve = curve;
    // The latest item is stopped and forgotten, so Seek and TellItems no longer aim at it. The
    // previous item is only told to stop.
    if (m_latest.audioNodeID != 0)
    {
        (void)TellNode(m_latest.audioNodeID, stop);
        ZK::Platform::ZkScopedLock guard(m_stateLock);
        m_latest.audioNodeID = 0;
        m_latest.customInfo = nullptr;
    }
    if (m_previous.audioNodeID != 0)
        (void)TellNode(m_previous.audioNodeID, stop);
}

void CZkDynamicSequence::Break()
{
    // The sequence number is cleared even on a stopped sequence; the rest runs only while it is
    // not stopped.
    m_sequenceID = 0;
    if (m_state == kStopped)
        return;
    m_state = kStopped;
    m_pauseCount = 0;
    if (EngineEvents::HasEventManager())
        EngineEvents::RemovePendingActionsOfPlayingID(m_playingID);
    ZkActionParams breakOff;
    breakOff.code = ZkActionCode_Break;
    breakOff.gameObject = m_gameObject;
    breakOff.playingID = m_playingID;
    // Unlike Stop, Break tells only the previous item, keeps m_latest, and passes no transition.
    if (m_previous.audioNodeID != 0)
        (void)TellNode(m_previous.audioNodeID, breakOff);
}

void CZkDynamicSequence::OnPlaylistUnlocked()
{
    if (m_state != kWaiting)
        return;
    // Held again by the game: its next UnlockPlaylist tells the sequence once more.
    if (!m_lock.TryEnter())
        return;
    // TryEnter keeps the engine thread from waiting on the game's hold. Emptiness is read under
    // the lock, but Play pops its item after the lock is left.
    const bool hasItems = !m_playlist.IsEmpty();
    m_lock.Leave();
    if (hasItems)
        Play(0, ZkCurveInterpolation_Linear);
}

ZKRESULT CZkDynamicSequence::Seek(float fraction, int32_t milliseconds, bool isFraction, bool snapToNearestMarker)
{
    if (m_state == kStopped)
        return ZK_Success;
    if (m_gameObject == nullptr)
        return ZK_Fail;
    // The previous item is preferred over the latest. A stopped sequence reports success without
    // seeking; with neither item the result is ZK_InvalidID.
    const ZkUniqueID target = m_previous.audioNodeID != 0 ? m_previous.audioNodeID : m_latest.audioNodeID;
    if (target == 0)
        return ZK_InvalidID;
    ZkActionParams seek;
    seek.code = ZkActionCode_Seek;
    seek.gameObject = m_gameObject;
    seek.playingID = m_playingID;
    seek.curve = ZkCurveInterpolation_Linear;
    seek.seekIsRelative = isFraction;
    // With isFraction the value is the fraction; otherwise it is the milliseconds as a float.
    // seekMilliseconds carries the integer in both cases.
    seek.seekValue = isFraction ? fraction : static_cast<float>(milliseconds);
    seek.seekMilliseconds = milliseconds;
    seek.snapToNearestMarker = snapToNearestMarker;
    return TellNode(target, seek);
}

void CZkDynamicSequence::OnActionCommand(ZkActionCode code, CZkGameObject* object)
{
    // A null object means the action covers every object. An action aimed at another object is
    // ignored.
    if (object != nullptr && object != m_gameObject)
        return;
    switch (code)
    {
    case ZkActionCode_Stop:
    {
        // This stop tells no item, removes no pending action and leaves m_pauseCount; only the
        // all-objects count is cleared.
        m_state = kStopped;
        m_actionPauseCount = 0;
        ZK::Platform::ZkScopedLock guard(m_stateLock);
        m_latest.audioNodeID = 0;
        m_latest.customInfo = nullptr;
        break;
    }
    case ZkActionCode_Pause:
        if (m_state != kStopped && m_actionPauseCount++ == 0)
        {
            ZK::Platform::ZkScopedLock guard(m_stateLock);
            m_pauseStart = FrameCounter();
        }
        break;
    case ZkActionCode_Resume:
        // The first test keeps a resume with no pending pause from wrapping the count. Only the
        // resume that brings it to zero restarts play and ends the pause.
        if (m_actionPauseCount != 0 && --m_actionPauseCount == 0)
        {
            if (m_state != kPlaying)
                Play(0, ZkCurveInterpolation_Linear);
            EndPause();
        }
        break;
    default:
        break;
    }
}

void CZkDynamicSequence::TellItems(ZkActionCode code, ZkTimeMs transitionMs, uint32_t curve)
{
    ZkActionParams params;
    params.code = code;
    params.gameObject = m_gameObject;
    params.playingID = m_playingID;
    params.transitionTime = transitionMs;
    params.curve = curve;
    if (m_previous.audioNodeID != 0)
        (void)TellNode(m_previous.audioNodeID, params);
    if (m_latest.audioNodeID != 0)
        (void)TellNode(m_latest.audioNodeID, params);
}

ZKRESULT CZkDynamicSequence::TellNode(ZkUniqueID nodeID, const ZkActionParams& params)
{
    // The node is referenced for this call only. The result is ZK_InvalidID without an index or
    // node, otherwise the node's own result.
    if (g_pObjectIndex == nullptr)
        return ZK_InvalidID;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(nodeID, false));
    if (node == nullptr)
        return ZK_InvalidID;
    const ZKRESULT result = node->ExecuteAction(params);
    node->Release();
    return result;
}
} // namespace ZK::SoundEngine
