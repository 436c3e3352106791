/*
 * Maps times on a chain context's timeline to the chain item playing then and its segment time,
 * and answers questions about that item: its next sync point, whether its exit is reached, which
 * sync actions lie ahead and which music callbacks fall in a frame. Init resets the cursor and
 * lets the context's CursorStep place it; SetCurrent, SetDistance and PushLevel are the setters it
 * moves through.
 */
#include "MusicEngine/Contexts/ZkMusicCursor.h"

#include "MusicEngine/CZkMusicSegment.h"
#include "MusicEngine/Contexts/CZkMusicChainContext.h"
#include "MusicEngine/Contexts/CZkMusicSegmentContext.h"
#include "MusicEngine/Contexts/MusicTimeUnits.h"
#include "MusicEngine/Contexts/ZkMusicSyncAction.h"
#include "MusicEngine/Contexts/ZkSwitchChainEntry.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>

namespace ZK::MusicEngine
{
void ZkMusicCursor::Init(CZkMusicChainContext& context, bool fromStart)
{
    levelCount = 0;
    current = nullptr;
    owner = nullptr;
    depth = 0;
    distance = 0;
    endReached = true;
    lastItem = false;
    fromStartMode = fromStart;
    context.CursorStep(*this, false);
    // Set after the step, because SetCurrent clears fresh: fresh ends true only when the cursor
    // was not started from the first item.
    fresh = !fromStart;
}

uint64_t ZkMusicCursor::LevelOffsetsBefore(uint32_t level) const
{
    // Sums the context offsets of the first min(level, levelCount) levels: offsets 100, 50 and 20
    // with level 2 give 150.
    uint64_t sum = 0;
    for (uint32_t index = 0; index < level && index < levelCount; ++index)
        sum += levels[index]->context->timeOffset;
    return sum;
}

bool ZkMusicCursor::PushLevel(uint32_t level, ZkSwitchChainEntry* entry)
{
    // A level can replace a pushed one or follow the deepest, never leave a gap: with levelCount
    // 3, PushLevel(1, e) replaces level 1 and drops level 2.
    if (level >= kMaxLevels || level > levelCount)
        return false;
    levels[level] = entry;
    levelCount = level + 1;
    return true;
}

void ZkMusicCursor::SetCurrent(ZkMusicChainItem* item, CZkMusicChainContext* itemOwner)
{
    current = item;
    owner = itemOwner;
    // The last item is the one nothing follows: the tail of a chain that will add no more. The
    // items before it keep their sync points (a finite playlist that has placed its last segment
    // still plays each of its items to its bars and beats).
    lastItem = item != nullptr && item->next == nullptr && itemOwner != nullptr && !itemOwner->CanContinue();
    fresh = false;
}

void ZkMusicCursor::SetDistance(uint64_t samples, bool end)
{
    distance = samples;
    endReached = end;
}

int64_t ZkMusicCursor::ItemLocalTime(uint64_t time) const
{
    // Negative when the position lies before the chain's start. Example: offsets 1000, position
    // 5000, chain start 2000 and time 4500 give 4500 - 1000 - 3000 = 500.
    const int64_t itemStart = static_cast<int64_t>(current->position) - owner->chainStartOffset;
    return static_cast<int64_t>(time - LevelOffsetSum()) - itemStart;
}

int64_t ZkMusicCursor::CurrentItemStart() const
{
    if (current == nullptr)
        return kNoItemStart;
    const int64_t itemStart = static_cast<int64_t>(current->position) - owner->chainStartOffset;
    // Clamped so an item begun before the chain's start counts from that start: position 1500,
    // chain start 2000 and offsets 1000 give 1000.
    return static_cast<int64_t>(LevelOffsetSum()) + std::max<int64_t>(itemStart, 0);
}

ZkSyncPointResult ZkMusicCursor::FindSyncPoint(uint64_t time, uint32_t kind, ZkUniqueID& cueID, bool skipNow,
                                               bool allowWithoutSegment, uint64_t& point) const
{
    if (current == nullptr)
        return ZkSyncPoint_Failed;
    const int64_t itemStart = CurrentItemStart();
    int64_t segmentTime = ItemLocalTime(static_cast<uint64_t>(std::max(static_cast<int64_t>(time), itemStart)));
    // Without a segment, and on the last item, nothing is searched: the point is the time, moved
    // up to the item's start, which only an immediate sync or allowWithoutSegment accepts.
    if (current->segmentContext == nullptr || lastItem)
    {
        cueID = 0;
        if (!allowWithoutSegment && kind != ZkMusicSync_Immediate)
            return ZkSyncPoint_Failed;
    }
    else
    {
        int32_t found = 0;
        if (!current->segmentContext->Segment().NextSyncPoint(kind, static_cast<int32_t>(segmentTime), skipNow, cueID, found))
            return ZkSyncPoint_Failed;
        segmentTime = found;
    }
    point = static_cast<uint64_t>(static_cast<int64_t>(LevelOffsetSum()) + static_cast<int64_t>(current->position) -
                                  owner->chainStartOffset + segmentTime);
    if (endReached)
        return ZkSyncPoint_Found;
    // With endReached the point counts wherever it falls; otherwise a point past itemStart +
    // distance belongs to a later item: start 1000, distance 4000 and point 6000 give BeyondItem.
    return static_cast<uint64_t>(itemStart) + distance < point ? ZkSyncPoint_BeyondItem : ZkSyncPoint_Found;
}

bool ZkMusicCursor::IsAtExit(uint64_t time) const
{
    if (current == nullptr || current->segmentContext == nullptr)
        return true;
    // Post-exit time counts as past the exit.
    return ItemLocalTime(time) >= current->segmentContext->Segment().ActiveLength();
}

void ZkMusicCursor::MoveActionsAfter(ZkMusicSyncAction*& list, uint64_t time) const
{
    if (current == nullptr)
        return;
    const int64_t from = ItemLocalTime(time);
    // Action times are segment times of the item, so they are compared with its local time; taken
    // actions reach list in reverse of their order on the item.
    ZkMusicSyncAction** link = &current->syncActions;
    while (ZkMusicSyncAction* action = *link)
    {
        if (action->time < from)
        {
            link = &action->next;
            continue;
        }
        *link = action->next;
        action->next = list;
        list = action;
    }
}

void ZkMusicCursor::FillSegmentInfo(int64_t segmentTime, float speed, ZkSegmentInfo& info) const
{
    // Cleared first so a call without a segment returns zeros, not stale values.
    info = ZkSegmentInfo{};
    const CZkMusicSegmentContext* context = current != nullptr ? current->segmentContext : nullptr;
    if (context == nullptr)
        return;
    const CZkMusicSegment& segment = context->Segment();
    info.positionMs = SamplesToMs(segmentTime);
    info.preEntryDurationMs = SamplesToMs(segment.PreEntryLength());
    info.activeDurationMs = SamplesToMs(segment.ActiveLength());
    info.postExitDurationMs = SamplesToMs(segment.PostExitLength());
    info.remainingToStartMs = SamplesToMs(std::max<int64_t>(context->StartOffset() - segmentTime, 0));
    // Musical lengths in seconds of the music's own time, played at the play's speed.
    const float secondsPerSample = 1.0f / (static_cast<float>(SoundEngine::ZkAudioSettings::SampleRate()) * speed);
    const ZkMusicGrid& grid = segment.EffectiveGrid();
    // At 48000 samples per second and speed 2, a beat of 24000 samples reports 0.25 seconds.
    info.beatDuration = static_cast<float>(grid.beat) * secondsPerSample;
    info.barDuration = static_cast<float>(grid.bar) * secondsPerSample;
    info.gridDuration = static_cast<float>(grid.period) * secondsPerSample;
    info.gridOffset = static_cast<float>(grid.offset) * secondsPerSample;
}

void ZkMusicCursor::NotifyCallbacks(uint64_t time, uint32_t length, uint32_t flags, ZkPlayingID playingID,
                                    float speed) const
{
    using SoundEngine::g_pPlayingMgr;
    if (current == nullptr || current->segmentContext == nullptr || g_pPlayingMgr == nullptr)
        return;
    const CZkMusicSegment& segment = current->segmentContext->Segment();
    const int64_t from = ItemLocalTime(time);
    const int64_t to = from + length;
    // Segment times of a play stay far inside 32 bits (more than 12 hours at 48 kHz).
    const auto start = static_cast<int32_t>(from);
    ZkSegmentInfo info;
    FillSegmentInfo(from, speed, info);

    if ((flags & ZkCallbackType_MusicUserCue) != 0)
        segment.ForEachMarkerInWindow(start, static_cast<int32_t>(length), [&](const ZkMusicMarker& cue) {
            g_pPlayingMgr->NotifyMusicCallback(playingID, info, cue.name);
        });
    // Entry fires when the half-open frame holds segment time 0: from -100 and length 256 give to
    // 156, so it fires; from 1 never does.
    if ((flags & ZkCallbackType_MusicSegmentEntry) != 0 && from <= 0 && 0 < to)
        g_pPlayingMgr->NotifyMusicSync(playingID, ZkCallbackType_MusicSegmentEntry, info);

    uint32_t beats = 0;
    uint32_t bars = 0;
    uint32_t gridLines = 0;
    segment.CountGridLines(start, static_cast<int32_t>(length), beats, bars, gridLines);
    const struct
    {
        ZkCallbackType type;
        uint32_t count;
    } lines[] = {{ZkCallbackType_MusicBar, bars}, {ZkCallbackType_MusicBeat, beats}, {ZkCallbackType_MusicGrid, gridLines}};
    // Each type is reported once per line counted, all with the same information.
    for (const auto& line : lines)
        if ((flags & line.type) != 0)
            for (uint32_t n = 0; n < line.count; ++n)
                g_pPlayingMgr->NotifyMusicSync(playingID, line.type, info);

    const int64_t exit = segment.ActiveLength();
    // Exit uses the same half-open test, at the active length.
    if ((flags & ZkCallbackType_MusicSegmentExit) != 0 && from <= exit && exit < to)
        g_pPlayingMgr->NotifyMusicSync(playingID, ZkCallbackType_MusicSegmentExit, info);
}
} // namespace ZK::MusicEngine
