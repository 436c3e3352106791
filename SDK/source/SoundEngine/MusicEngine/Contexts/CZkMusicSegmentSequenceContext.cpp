/*
 * Plays one segment by itself as a chain of two items: the segment's context, set to stop at its
 * active length plus post-exit, and an empty item at its exit cue. Start attaches and builds the
 * chain from the start of the pre-entry. Each seek stops the children, clears the chain and builds
 * it again from the new position, then sets the time offset from the play's clock. Seeks by time
 * or fraction turn their value into samples, and when snapping, report the nearest cue's value
 * back through their argument.
 */
#include "MusicEngine/Contexts/CZkMusicSegmentSequenceContext.h"

#include "MusicEngine/CZkMusicSegment.h"
#include "MusicEngine/Contexts/CZkMusicSegmentContext.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <cmath>

namespace ZK::MusicEngine
{
CZkMusicSegmentSequenceContext::CZkMusicSegmentSequenceContext(CZkMusicContext* parentContext, CZkMusicSegment& segment)
    : CZkMusicChainContext(parentContext), m_segment(segment)
{
    // Released in the destructor, after the chain's items are cleared.
    m_segment.AddRef();
}

CZkMusicSegmentSequenceContext::~CZkMusicSegmentSequenceContext()
{
    ClearChain();
    m_segment.Release();
}

CZkMusicNode* CZkMusicSegmentSequenceContext::GetNode() const
{
    return &m_segment;
}

ZKRESULT CZkMusicSegmentSequenceContext::Start(CZkRegisteredObj* gameObject, const ZkMusicPlayInfo& playInfo, uint8_t option)
{
    const ZKRESULT attached = Attach(gameObject, playInfo, option);
    if (attached != ZK_Success)
        return attached;
    int32_t lookAhead = 0;
    const ZKRESULT built = BuildChain(-m_segment.PreEntryLength(), lookAhead);
    timeOffset = static_cast<uint64_t>(std::max(lookAhead, 0));
    return built;
}

ZKRESULT CZkMusicSegmentSequenceContext::BuildChain(int32_t start, int32_t& lookAhead)
{
    const int32_t end = m_segment.ActiveLength() + m_segment.PostExitLength();
    // Nothing would sound: with active 48000 and post-exit 4800, a start of 52800 fails.
    if (start >= end)
        return ZK_Fail;
    CZkMusicSegmentContext* context = CZkMusicSegmentContext::Create(this, m_segment);
    if (context == nullptr)
        return ZK_Fail;
    ZkMusicChainItem* item = AppendItem(0, context);
    context->Release(); // the item's reference keeps it, or it goes
    if (item == nullptr)
        return ZK_Fail;
    // The look-ahead PrepareFrom returns is what the callers add to the time offset.
    lookAhead = PrepareFrom(start);
    item->stopFade = ZkMusicFadeParams{0, 4, 0};
    item->stopOffset = static_cast<uint32_t>(end);
    item->flags |= ZkMusicChainItem::kStopPending;
    // The empty item sits at the exit cue, after the segment's item.
    return AppendItem(static_cast<uint64_t>(m_segment.ActiveLength()), nullptr) != nullptr ? ZK_Success : ZK_Fail;
}

ZKRESULT CZkMusicSegmentSequenceContext::SeekTo(int32_t position)
{
    if (PlayState() > kPlaying)
        return ZK_Fail;
    ForEachChild([](CZkMusicChild& child) { child.Stop(0); });
    ClearChain();
    int32_t lookAhead = 0;
    if (BuildChain(position, lookAhead) != ZK_Success)
    {
        // The rebuild failed, so the chain may be empty; the context stops with a zero-length
        // fade.
        StopWithFade(ZkMusicFadeParams{0, 4, 0}, 0);
        return ZK_Fail;
    }
    const uint64_t clock = playRecord != nullptr ? playRecord->clock : 0;
    const uint64_t parentOffset = parent != nullptr ? static_cast<CZkMusicTimelineContext*>(parent)->AbsoluteOffset() : 0;
    // Clock 1000, parent offset 200 and look-ahead 50 give 850.
    timeOffset = clock - parentOffset + static_cast<uint64_t>(std::max(lookAhead, 0));
    return ZK_Success;
}

ZKRESULT CZkMusicSegmentSequenceContext::SeekByPercent(float& fraction, bool snap)
{
    const int32_t active = m_segment.ActiveLength();
    // A fraction of 0.5 with active length 96000 gives 48000.
    int32_t position = static_cast<int32_t>(static_cast<float>(active) * fraction);
    if (snap)
    {
        position = m_segment.NearestCue(position);
        fraction = active != 0 ? static_cast<float>(position) / static_cast<float>(active) : 0.0f;
    }
    return SeekTo(position);
}

ZKRESULT CZkMusicSegmentSequenceContext::SeekByTime(int32_t& ms, bool snap)
{
    const auto rate = static_cast<int64_t>(SoundEngine::ZkAudioSettings::SampleRate());
    // Computed in 64 bits: 1500 ms at 48000 Hz gives 72000.
    auto position = static_cast<int32_t>(int64_t{ms} * rate / 1000);
    // No earlier than the start of the pre-entry.
    position = std::max(position, -m_segment.PreEntryLength());
    if (snap)
    {
        position = m_segment.NearestCue(position);
        ms = static_cast<int32_t>(std::lround(static_cast<double>(position) * 1000.0 / static_cast<double>(rate)));
    }
    return SeekTo(position);
}
} // namespace ZK::MusicEngine
