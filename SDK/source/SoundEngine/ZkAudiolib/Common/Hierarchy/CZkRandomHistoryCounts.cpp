// What the random selection keeps true of a random history, checked for one read from the game's
// bytes. The steps (RandomIndex, RecordRecent, StartCycle, TrimWindow) keep:
// - `played` marks exactly the entries of `recent`, each once, and `recent` is no longer than the
//   window (standard random: min(avoidRepeatCount, count - 1), none without a window; shuffle:
//   min(max(avoidRepeatCount, 1), count - 1));
// - standard random: remainingWeight is the total less the weights of `recent`; while a cycle
//   runs, selectableCount is count less the length of `recent` and cycleRemaining is count less
//   the entries `blocked`;
// - shuffle: while a cycle runs, remainingWeight is the total less the weights of the entries
//   `blocked` or `played`, selectableCount is count less their number and cycleRemaining is count
//   less the entries `blocked`.
// A history whose cycle has ended (cycleRemaining 0, also where a window could not grow) starts
// the next one from `recent` and the total, so its other counts are free.
#include "ZkAudiolib/Common/Hierarchy/CZkPlayHistory.h"

#include <algorithm>

namespace ZK::SoundEngine
{
bool CZkRandomHistory::KeepsItsCounts(const IZkWeightSource& list, const ZkRandomSettings& settings) const
{
    const uint32_t count = m_count;
    if (count != list.Count())
        return false;
    // Bits past the last entry are never set.
    if (count % 8 != 0 && ((m_played[count / 8] | m_blocked[count / 8]) >> (count % 8)) != 0)
        return false;
    const bool shuffle = settings.randomType != 0;
    const uint32_t window =
        count == 0 ? 0
        : shuffle  ? std::min<uint32_t>(std::max<uint32_t>(settings.avoidRepeatCount, 1), count - 1)
                   : std::min<uint32_t>(settings.avoidRepeatCount, count - 1);
    if (recent.Length() > window)
        return false;

    int64_t recentWeight = 0;
    for (uint32_t position = 0; position < recent.Length(); ++position)
    {
        const uint16_t entry = recent[position];
        if (entry >= count || !Played(entry))
            return false;
        for (uint32_t earlier = 0; earlier < position; ++earlier)
        {
            if (recent[earlier] == entry)
                return false;
        }
        recentWeight += list.Weight(entry);
    }
    int64_t outWeight = 0; // blocked or played
    uint32_t played = 0;
    uint32_t blocked = 0;
    uint32_t out = 0;
    for (uint32_t entry = 0; entry < count; ++entry)
    {
        played += Played(entry) ? 1 : 0;
        blocked += Blocked(entry) ? 1 : 0;
        if (Played(entry) || Blocked(entry))
        {
            ++out;
            outWeight += list.Weight(entry);
        }
    }
    if (played != recent.Length())
        return false;
    if (!shuffle && remainingWeight != totalWeight - recentWeight)
        return false;
    if (cycleRemaining == 0)
        return true;
    if (cycleRemaining != count - blocked)
        return false;
    if (!shuffle)
        return selectableCount == count - recent.Length();
    return selectableCount == count - out && remainingWeight == totalWeight - outWeight;
}
} // namespace ZK::SoundEngine
