/*
 * Plays one item of a play chain and hands the chain on to the next item. ResolveNext asks
 * ZkChainContinuation once for the next node and keeps only its id, transition kind and time.
 * LaunchNext queues that node's play carrying this play's game object, playing id, MIDI data,
 * external sources, path and chain. The launch comes from OnEndNotice for overlap and cross-fade
 * transitions, and from OnTeardown otherwise. Kill, OnTeardown and a completed launch call
 * DropNext, which leaves the next item resolved as none so nothing launches twice. Seeking and
 * pausing clear m_endsOnTime, so a teardown delay no longer counts from the item's first sample.
 */
#include "ZkAudiolib/Common/Playback/CZkContextPlayingInstance.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Hierarchy/ZkChainContinuation.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayChain.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// Less than this left of the item: an overlapping transition starts the next item at the end.
constexpr float kMinimumOverlapLeadMs = 50.0f;

// Rounds ms times the sample rate over 1000. At a rate of 48000, 10 ms gives 480. Zero, negative
// and NaN times give 0, and large ones are clamped to INT32_MAX.
uint32_t MsToSamples(float ms)
{
    const double samples = std::round(static_cast<double>(ms) * ZkAudioSettings::SampleRate() / 1000.0);
    return samples > 0.0 ? static_cast<uint32_t>(std::min<double>(samples, INT32_MAX)) : 0;
}
} // namespace

// The frame counter at construction, together with the start delay, marks where the first sample
// lies, which is what DelayUntil measures from. References are taken on the chain and the external
// sources, and the destructor releases them.
CZkContextPlayingInstance::CZkContextPlayingInstance(const PlayLaunchParams& params, CZkHierarchyNode* node,
                                                     const ZkMediaRef* media, const ZkPriorityRecord& priority)
    : CZkPlayingInstance(params, node, media, priority, 0u), m_chain(params.playChain),
      m_externalSources(params.externalSources), m_path(params.path), m_playMidi(params.midiEvent),
      m_midiValue(params.midiValue), m_startFrame(EngineEvents::HasEventManager() ? EngineEvents::FrameCounter() : 0),
      m_startOffset(params.startDelaySamples),
      m_firstItem((params.launchFlags & PlayLaunchParams::kFlagFirstItem) != 0)
{
    if (m_chain != nullptr)
        m_chain->AddRef();
    if (m_externalSources != nullptr)
        m_externalSources->AddRef();
    m_path.TrimToContinuous();
    JoinHandedTransitions(params.handedFade, params.handedPause, params.handedPauseCount);
}

CZkContextPlayingInstance::~CZkContextPlayingInstance()
{
    if (m_chain != nullptr)
        m_chain->Release();
    if (m_externalSources != nullptr)
        m_externalSources->Release();
}

bool CZkContextPlayingInstance::ResolveNext()
{
    // The flag is set before the lookup, so a failed lookup is remembered as no next item (id 0)
    // and is not retried.
    if (m_nextResolved)
        return m_nextNodeID != 0;
    m_nextResolved = true;
    ZkChainNext next;
    if (!ZkChainContinuation::ResolveNext(m_chain, m_path, GameObjectOf(), PlayingID(), next))
        return false;
    m_nextNodeID = next.node->ID();
    m_nextKind = next.transitionKind;
    m_nextTimeMs = next.transitionTimeMs;
    // Only the id is kept. The node is looked up again, with its own reference, when it is
    // launched.
    next.node->Release();
    return true;
}

void CZkContextPlayingInstance::DropNext()
{
    m_nextResolved = true;
    m_nextNodeID = 0;
    if (m_chain != nullptr)
        m_chain->Release();
    m_chain = nullptr;
}

void CZkContextPlayingInstance::LaunchNext(uint32_t delaySamples, float fadeInMs)
{
    // With nothing resolved or no object index, nothing is queued and m_nextLaunched stays false.
    if (m_nextNodeID == 0 || g_pObjectIndex == nullptr)
        return;
    auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(m_nextNodeID, false));
    if (node != nullptr)
    {
        PlayLaunchParams record;
        record.gameObject = GameObjectOf();
        record.playingID = PlayingID();
        record.externalSources = m_externalSources;
        record.midiEvent = m_playMidi;
        record.midiValue = m_midiValue;
        record.playChain = m_chain;
        record.path = m_path;
        record.ownerRecord = OwnerRecord(); // the next item belongs to the same play
        CompleteNextLaunch(record);
        // The record's references stay the instance's: the queued play takes its own.
        (void)ZkChainContinuation::QueuePlay(node, record, delaySamples, static_cast<ZkTimeMs>(std::lround(fadeInMs)),
                                             this);
        node->Release();
    }
    m_nextLaunched = true;
    DropNext();
}

// Example with 512 samples per frame, a start at frame 10 with offset 100, and samples 1000: due
// is 5120 + 100 + 1000 = 6220. At frame 11 (5632) the delay is 588. At frame 13 or later it is 0.
uint32_t CZkContextPlayingInstance::DelayUntil(uint64_t samples) const
{
    const uint64_t frame = std::max<uint64_t>(ZkAudioSettings::FramesPerBuffer(), 1);
    const uint64_t due = uint64_t{m_startFrame} * frame + m_startOffset + samples;
    const uint64_t now = uint64_t{EngineEvents::HasEventManager() ? EngineEvents::FrameCounter() : m_startFrame} * frame;
    return due > now ? static_cast<uint32_t>(std::min<uint64_t>(due - now, INT32_MAX)) : 0u;
}

void CZkContextPlayingInstance::OnEndNotice(float remainingMs)
{
    m_itemMs = remainingMs;
    // A stopping or killed instance launches nothing here, and neither does one whose chain has no
    // next item.
    if ((Status() & (kStatusStopping | kStatusKilled)) != 0 || !ResolveNext())
        return;
    if (m_nextKind != ZkChainContinuation::kTransitionOverlap && m_nextKind != ZkChainContinuation::kTransitionCrossFade)
        return;
    // The negated test also rejects a NaN remainder.
    if (!(remainingMs >= kMinimumOverlapLeadMs))
        return; // too short to overlap: the next item follows at the end
    // The overlap is at most half the item. With 400 ms and a transition time of 300, the overlap
    // is 200: the next item is due 200 ms after this item's first sample and fades in over 200 ms.
    const float overlap = std::min(remainingMs / 2.0f, m_nextTimeMs);
    LaunchNext(DelayUntil(MsToSamples(remainingMs - overlap)), overlap);
}

void CZkContextPlayingInstance::OnTeardown()
{
    const bool stopping = (Status() & (kStatusStopping | kStatusKilled)) != 0;
    // An instance that never played goes with its play's failure, which the playlist answers.
    if (!stopping && !m_nextLaunched && WasPlayed() && ResolveNext())
    {
        // An item that never had its source going ended early: the next waits the least lead.
        const bool forced = SourceState() != kSourceDurationKnown;
        // Only the delay kind waits. Other kinds start at once unless the item ended early.
        uint32_t delay = m_nextKind == ZkChainContinuation::kTransitionDelay ? MsToSamples(m_nextTimeMs) : 0;
        // The delay runs from the item's last sample, which lies inside the frame that ended it
        // (the engine is now at that frame's start): counted from here the next item would start
        // up to a frame early.
        if (m_nextKind == ZkChainContinuation::kTransitionDelay && !forced && m_endsOnTime && m_itemMs >= 0.0f &&
            GetPitchRatio() == 1.0f)
            delay = DelayUntil(uint64_t{MsToSamples(m_itemMs)} + delay);
        if (forced)
            delay = std::max(delay, ZkChainContinuation::MinimumLeadSamples());
        LaunchNext(delay, 0.0f);
    }
    DropNext();
    // The plays queued for the next item, this one's included, no longer refer to it.
    if (EngineEvents::HasEventManager())
        EngineEvents::NotifyPendingDynamicPlays(this);
}

// When the already resolved next item lies outside the container, it is kept. Otherwise the
// resolution is cleared, so a later ResolveNext looks again on the popped chain.
void CZkContextPlayingInstance::LeaveContainer(const CZkHierarchyNode* container)
{
    bool nextOutside = false;
    if (m_nextResolved && m_nextNodeID != 0 && g_pObjectIndex != nullptr && container != nullptr)
    {
        auto* next = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(m_nextNodeID, false));
        nextOutside = next != nullptr && next != container && !next->IsDescendantOf(container);
        if (next != nullptr)
            next->Release();
    }
    if (!nextOutside && container != nullptr)
    {
        m_nextResolved = false;
        m_nextNodeID = 0;
        while (m_chain != nullptr && !m_chain->Items().IsEmpty())
        {
            const CZkPlayChainItem& top = m_chain->Items().Last();
            // Context items on top are always popped. Popping stops at the first playlist item
            // that has no container or lies outside the given container.
            if (top.childContexts != nullptr)
            {
                ZkChainContinuation::PopContextItem(m_chain);
                continue;
            }
            if (top.container == nullptr ||
                (top.container != container && !top.container->IsDescendantOf(container)))
                break;
            ZkChainContinuation::PopPlaylistItem(*m_chain, m_path);
        }
    }
    StopLooping();
}

void CZkContextPlayingInstance::Kill(uint32_t reason)
{
    // Dropping first leaves the next item resolved as none, so the teardown that the kill brings
    // launches nothing.
    DropNext();
    CZkPlayingInstance::Kill(reason);
}

ZKRESULT CZkContextPlayingInstance::ExecuteAction(const ZkActionParams& params)
{
    // A null game object or a playing id of 0 in the action matches any instance.
    const bool mine = (params.gameObject == nullptr || params.gameObject == GameObjectOf()) &&
                      (params.playingID == 0 || params.playingID == PlayingID());
    if (mine && params.code == ZkActionCode_Break)
        DropNext();
    return CZkPlayingInstance::ExecuteAction(params);
}

bool CZkContextPlayingInstance::SeekAllowed()
{
    // When no next item exists and no transition kind was recorded, nothing constrains seeking.
    if (!ResolveNext() && m_nextKind == 0)
        return true;
    switch (m_nextKind)
    {
    case ZkChainContinuation::kTransitionOverlap:
    case ZkChainContinuation::kTransitionCrossFade:
    case ZkChainContinuation::kTransitionTriggerRate:
        return false;
    case ZkChainContinuation::kTransitionOnEnd:
        return m_firstItem;
    default:
        return true;
    }
}

void CZkContextPlayingInstance::SeekToTime(float ms, bool option)
{
    if (!SeekAllowed())
        return;
    m_endsOnTime = false;
    CZkPlayingInstance::SeekToTime(ms, option);
}

void CZkContextPlayingInstance::SeekToPercent(float fraction, bool option)
{
    if (!SeekAllowed())
        return;
    m_endsOnTime = false;
    CZkPlayingInstance::SeekToPercent(fraction, option);
}

void CZkContextPlayingInstance::PauseNow(bool voiceTold)
{
    m_endsOnTime = false;
    CZkPlayingInstance::PauseNow(voiceTold);
}
} // namespace ZK::SoundEngine
