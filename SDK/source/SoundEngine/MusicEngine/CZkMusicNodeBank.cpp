// The payload part that segments and containers share.
#include "MusicEngine/CZkMusicNode.h"

#include "MusicEngine/MusicBankFields.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <cmath>

namespace ZK::MusicEngine
{
using namespace SoundEngine;

namespace
{
// Only these three bank bits are carried over, and each maps to a different in-memory bit: 0x02
// becomes kFlagOverridesTempo (0x1), 0x04 becomes kFlagOverridesTarget (0x2), and 0x08 stays
// kFlagTargetIsBus (0x8).
constexpr uint8_t kBankFlagOverridesTempo = 0x02;
constexpr uint8_t kBankFlagOverridesTarget = 0x04;
constexpr uint8_t kBankFlagTargetIsBus = 0x08;
// Two doubles (16 bytes), one float (4) and three single bytes (3) make up the 23 bytes that
// ReadGrid checks for before its unchecked reads.
constexpr size_t kGridBytes = 23;
// Per-stinger size that ReadStingers checks for, covering the six fields it reads for each entry.
constexpr size_t kStingerBytes = 24;
} // namespace

ZKRESULT CZkMusicNode::ReadMusicNodePayload(ZK::ZkByteCursor& cursor)
{
    uint8_t flags = 0;
    // The id itself is skipped; only the flag byte after it is kept.
    if (!cursor.Skip(sizeof(ZkUniqueID)) || !cursor.Read(flags))
        return ZK_InvalidFile;
    // Reset so that a second read keeps no bits from the first; kFlagOwnGrid is set later, only by
    // ReadGrid.
    m_musicFlags = 0;
    if ((flags & kBankFlagOverridesTempo) != 0)
        m_musicFlags |= kFlagOverridesTempo;
    if ((flags & kBankFlagOverridesTarget) != 0)
        m_musicFlags |= kFlagOverridesTarget;
    if ((flags & kBankFlagTargetIsBus) != 0)
        m_musicFlags |= kFlagTargetIsBus;

    ZKRESULT result = SetBaseFromBank(cursor, false);
    if (result != ZK_Success)
        return result;

    uint32_t count = 0;
    // Holds confirms that count ids fit in the payload before anything is reserved, so a corrupt
    // count fails as an invalid file instead of causing an allocation.
    if (!cursor.Read(count) || !cursor.Holds(count, sizeof(ZkUniqueID)))
        return ZK_InvalidFile;
    if (count > kMaxChildren)
        return ZK_EffectInOtherSlot;
    // Reserves room for the children already present plus the new ones, so adding in the loop does
    // not need to grow the array.
    if (ReserveChildren(m_childCount + count) != ZK_Success)
        return ZK_InsufficientMemory;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkUniqueID id = 0;
        // Unchecked, because Holds already confirmed that all count ids are present.
        cursor.Read(id);
        result = AddChildByID(id);
        // A child that fails as ZK_InvalidID is skipped and the read goes on; any other failure
        // stops the read and leaves the children added so far linked.
        if (result != ZK_Success && result != ZK_InvalidID)
            return result;
    }
    if ((result = ReadGrid(cursor)) != ZK_Success)
        return result;
    return ReadStingers(cursor);
}

ZKRESULT CZkMusicNode::ReadGrid(ZK::ZkByteCursor& cursor)
{
    // This one check covers every read below.
    if (cursor.Remaining() < kGridBytes)
        return ZK_InvalidFile;
    double periodMs = 0.0, offsetMs = 0.0;
    float tempo = 0.0f;
    uint8_t beatsPerBar = 0, beatValue = 0, own = 0;
    cursor.Read(periodMs);
    cursor.Read(offsetMs);
    cursor.Read(tempo);
    cursor.Read(beatsPerBar);
    cursor.Read(beatValue);
    cursor.Read(own);
    m_musicFlags &= ~kFlagOwnGrid;
    if (own == 0)
        return ZK_Success; // the grid is inherited
    // A tempo that is not finite and positive, a beat value of 0 or a negative period would make
    // an infinite, undefined or negative grid that no sync search can step through.
    if (!std::isfinite(tempo) || tempo <= 0.0f || beatValue == 0 || !(periodMs >= 0.0))
        return ZK_InvalidFile;
    const double rate = static_cast<double>(ZkAudioSettings::SampleRate());
    // The beat length in samples is 60/tempo seconds per quarter note, times 4/beatValue, times
    // the sample rate. For example, tempo 120, beatValue 4 and 48000 Hz give 24000 samples per
    // beat; with beatsPerBar 4, a bar is 96000 samples.
    const double beat = 60.0 / tempo * 4.0 / beatValue * rate;
    ZkMusicGrid grid;
    grid.tempo = tempo;
    // m_grid and the own-grid flag change only after all four conversions succeed; any failed
    // conversion rejects the whole grid.
    if (!RoundToSamples(std::ceil(beat), grid.beat) || !RoundToSamples(std::ceil(beatsPerBar * beat), grid.bar) ||
        !MsToSamplesCeil(periodMs, grid.period) || !MsToSamplesCeil(offsetMs, grid.offset))
        return ZK_InvalidFile;
    m_grid = grid;
    m_musicFlags |= kFlagOwnGrid;
    return ZK_Success;
}

ZKRESULT CZkMusicNode::ReadStingers(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    if (!cursor.Read(count) || !cursor.Holds(count, kStingerBytes))
        return ZK_InvalidFile;
    // An empty list releases the array's storage; otherwise RemoveAll empties it and Reserve makes
    // room for the new entries.
    if (count == 0)
    {
        m_stingers.Term();
        return ZK_Success;
    }
    m_stingers.RemoveAll();
    if (m_stingers.Reserve(count) != ZK_Success)
        return ZK_Fail;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkMusicStinger stinger;
        cursor.Read(stinger.triggerID);
        cursor.Read(stinger.segmentID);
        cursor.Read(stinger.syncKind);
        cursor.Read(stinger.cueFilter);
        cursor.Read(stinger.minIntervalMs);
        cursor.Read(stinger.searchNextSegment);
        // Cannot need to grow, because Reserve already made room for count entries.
        m_stingers.AddLast(stinger);
    }
    return ZK_Success;
}
} // namespace ZK::MusicEngine
