/*
 * Reads transition rules from a bank item, frees them, and keeps the one process-wide default
 * rule. ReadFromBank reads in a fixed order: the source id list, then the destination id list
 * (both through ReadIdList), then the source fade, sync kind, cue and post-exit byte, then the
 * destination fade, cue, value, mode, entry and flag bytes, and last an optional transition
 * segment. Free releases whatever a read allocated, even after a failed read. The default rule
 * points both lists at a static one-element {any} array, and ReleaseDefault clears it by
 * assignment, freeing nothing.
 */
#include "MusicEngine/ZkMusicTransitionRule.h"

#include "MusicEngine/MusicBankFields.h"
#include "MusicEngine/CZkMusicSegment.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"

#include <algorithm>

namespace ZK::MusicEngine
{
namespace
{
ZKRESULT ReadIdList(ZK::ZkByteCursor& cursor, ZkUniqueID*& list, uint32_t& count)
{
    // Holds is asked for count ids of sizeof(ZkUniqueID) bytes before anything is allocated, so a
    // corrupt count fails as an invalid file instead of reaching Malloc.
    if (!cursor.Read(count) || !cursor.Holds(count, sizeof(ZkUniqueID)))
        return ZK_InvalidFile;
    // An empty list stays null and matches no id in ListHolds.
    if (count == 0)
        return ZK_Success;
    list = static_cast<ZkUniqueID*>(ZK::MemoryMgr::Malloc(ZkMusicTransitionRule::kListPool, sizeof(ZkUniqueID) * count));
    if (list == nullptr)
    {
        // Zeroing the count keeps a null list from being paired with a nonzero count.
        count = 0;
        return ZK_Fail;
    }
    for (uint32_t index = 0; index < count; ++index)
        cursor.Read(list[index]);
    return ZK_Success;
}

bool ReadFade(ZK::ZkByteCursor& cursor, ZkMusicFade& fade)
{
    int32_t offsetMs = 0;
    // The offset is read in ms and converted to samples; a failed conversion fails the read just
    // as a short cursor does.
    return cursor.Read(fade.timeMs) && cursor.Read(fade.curve) && cursor.Read(offsetMs) &&
           OffsetMsToSamples(offsetMs, fade.offset);
}

ZkUniqueID g_defaultList[1] = {kAnyNode};
ZkMusicTransitionRule g_defaultRule;
} // namespace

bool ZkMusicTransitionRule::ListHolds(const ZkUniqueID* list, uint32_t count, ZkUniqueID id)
{
    if (count == 0)
        return false;
    // Example: {3, 9, 20} holds 9 but not 10. The binary search needs the list sorted ascending.
    if (list[0] == kAnyNode)
        return true;
    return std::binary_search(list, list + count, id);
}

ZKRESULT ZkMusicTransitionRule::ReadFromBank(ZK::ZkByteCursor& cursor)
{
    ZKRESULT result = ReadIdList(cursor, sources, sourceCount);
    // A failed source list stops the read before the destinations, and its result is returned.
    if (result != ZK_Success || (result = ReadIdList(cursor, destinations, destinationCount)) != ZK_Success)
        return result;
    uint32_t sync = 0;
    uint8_t postExit = 0;
    if (!ReadFade(cursor, sourceFade) || !cursor.Read(sync) || !cursor.Read(sourceCue) || !cursor.Read(postExit))
        return ZK_InvalidFile;
    // Example: sync 0x23 and post-exit byte 1 give kind 3 | 0x20 = 0x23; bits of sync above bit 4
    // are dropped.
    sourceFlags = static_cast<uint8_t>((sync & kSyncKindMask) | ((postExit & 1) != 0 ? kPlayPostExit : 0));
    uint16_t mode = 0, entry = 0;
    uint8_t preEntry = 0, useSourceCue = 0, hasSegment = 0;
    if (!ReadFade(cursor, destinationFade) || !cursor.Read(destinationCue) || !cursor.Read(destinationValue) ||
        !cursor.Read(mode) || !cursor.Read(entry) || !cursor.Read(preEntry) || !cursor.Read(useSourceCue) ||
        !cursor.Read(hasSegment))
        return ZK_InvalidFile;
    // Example: mode 2, entry 3, pre-entry 1, use-source-cue 0 give 2 | 3<<3 | 0x40 = 0x5A.
    destinationFlags = static_cast<uint8_t>((mode & kModeMask) | ((entry & kModeMask) << kEntryShift) |
                                            ((preEntry & 1) != 0 ? kPlayPreEntry : 0) |
                                            ((useSourceCue & 1) != 0 ? kUseSourceCue : 0));
    if (hasSegment == 0)
        return ZK_Success;
    // The segment is attached to the rule before its fields are read, so Free deletes it even when
    // the item ends early.
    segment = ZK::ZkNew<ZkMusicTransitionSegment>(kSegmentPool);
    if (segment == nullptr)
        return ZK_Fail;
    uint8_t segmentPreEntry = 0, segmentPostExit = 0;
    if (!cursor.Read(segment->segmentID) || !ReadFade(cursor, segment->fadeIn) || !ReadFade(cursor, segment->fadeOut) ||
        !cursor.Read(segmentPreEntry) || !cursor.Read(segmentPostExit))
        return ZK_InvalidFile;
    segment->playPreEntry = (segmentPreEntry & 1) != 0;
    segment->playPostExit = (segmentPostExit & 1) != 0;
    return ZK_Success;
}

void ZkMusicTransitionRule::Free()
{
    if (sources != nullptr)
        ZK::MemoryMgr::Free(kListPool, sources);
    if (destinations != nullptr)
        ZK::MemoryMgr::Free(kListPool, destinations);
    if (segment != nullptr)
        ZK::ZkDelete(kSegmentPool, segment);
    sources = destinations = nullptr;
    sourceCount = destinationCount = 0;
    segment = nullptr;
}

ZkMusicTransitionRule& ZkMusicTransitionRule::ResetDefault()
{
    // Assigning a value-initialized rule drops the previous pointers without freeing them.
    g_defaultRule = ZkMusicTransitionRule{};
    g_defaultRule.sources = g_defaultList;
    g_defaultRule.sourceCount = 1;
    g_defaultRule.destinations = g_defaultList;
    g_defaultRule.destinationCount = 1;
    // destinationFlags stays 0: mode 0 and entry kind 0, the entry cue.
    g_defaultRule.sourceFlags = ZkMusicSync_ExitCue | kPlayPostExit;
    return g_defaultRule;
}

void ZkMusicTransitionRule::ReleaseDefault() { g_defaultRule = ZkMusicTransitionRule{}; }

const ZkMusicTransitionRule& ZkMusicTransitionRule::Default() { return g_defaultRule; }
} // namespace ZK::MusicEngine
