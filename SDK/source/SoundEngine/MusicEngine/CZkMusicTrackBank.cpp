// The track's bank payload.
#include "MusicEngine/CZkMusicTrack.h"

#include "MusicEngine/MusicBankFields.h"
#include "MusicEngine/MusicEngineState.h"
#include "ZkAudiolib/Common/Media/SourceMediaRef.h"
#include "MusicEngine/NewIndexedNode.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <cmath>

namespace ZK::MusicEngine
{
using namespace SoundEngine;

namespace
{
// The least number of bytes one clip record takes; ReadClips checks that count × this many bytes
// remain before it reserves or reads anything.
constexpr size_t kClipBytes = 44;
// A curve record starts with three 32-bit fields (clip index, kind, point count), so 12 bytes.
constexpr size_t kCurveHeaderBytes = 12;
// The least number of bytes each curve point (x, y, interpolation) takes, used to check the point
// count against what remains.
constexpr size_t kPointBytes = 12;
// The bank's flag bits differ from the track's own kFlag bits, and ReadFromBank maps one onto the
// other: for example bank flags 0x0C become m_flags 0x5.
constexpr uint8_t kBankFlagOverridesTempo = 0x02;
constexpr uint8_t kBankFlagOverridesTarget = 0x04;
constexpr uint8_t kBankFlagTargetIsBus = 0x08;
constexpr uint32_t kMaxCurvePoints = 0xFFFFFFFFu - 2;
} // namespace

CZkMusicTrack* CZkMusicTrack::Create(ZkUniqueID id)
{
    return NewIndexedNode<CZkMusicTrack>(id);
}

CZkMusicTrack::~CZkMusicTrack()
{
    // Each owned part is released here: media references, curve points, clip storage and the
    // switch record.
    FreeSources();
    FreeCurves();
    m_clips.Term();
    FreeSwitchTrack();
}

void CZkMusicTrack::FreeSources()
{
    // The array holds pointers, so each media reference is freed and deleted before the array
    // itself is terminated.
    for (ZkMusicTrackSource& source : m_sources)
    {
        source.media->Free();
        ZK::ZkDelete(ZkMediaRef::kPool, source.media);
    }
    m_sources.Term();
}

void CZkMusicTrack::FreeCurves()
{
    // Each curve's points are terminated before the array that holds the curves.
    for (ZkMusicClipCurve& curve : m_curves)
        curve.curve.Term();
    m_curves.Term();
}

void CZkMusicTrack::FreeSwitchTrack()
{
    // Null for any track kind other than switch, and after an earlier free.
    if (m_switch == nullptr)
        return;
    m_switch->switches.Term();
    ZK::ZkDelete(kPool, m_switch);
    // Reset so a later call, such as a kind change on the next read or the destructor, finds
    // nothing to free.
    m_switch = nullptr;
}

ZkMusicTrackSource* CZkMusicTrack::FindSource(ZkUniqueID sourceID)
{
    // A linear search that returns the first source with the id, or null; ReadSources uses it so
    // that a reread keeps the sources it already knows.
    for (ZkMusicTrackSource& source : m_sources)
    {
        if (source.sourceID == sourceID)
            return &source;
    }
    return nullptr;
}

ZKRESULT CZkMusicTrack::ReadFromBank(const uint8_t* payload, uint32_t size, bool reread)
{
    if (Category() != kCategoryMusicTrack)
        return ZK_AlreadyExists;
    ZK::ZkByteCursor cursor(payload, size);
    uint8_t flags = 0;
    // The payload starts with the object id, which is skipped, then one flags byte; a payload too
    // short for these is an invalid file.
    if (!cursor.Skip(sizeof(ZkUniqueID)) || !cursor.Read(flags))
        return ZK_InvalidFile;
    // Rebuilt from nothing on every read, so a bit missing in a later bank is cleared.
    m_flags = 0;
    if ((flags & kBankFlagOverridesTempo) != 0)
        m_flags |= kFlagOverridesTempo;
    if ((flags & kBankFlagOverridesTarget) != 0)
        m_flags |= kFlagOverridesTarget;
    if ((flags & kBankFlagTargetIsBus) != 0)
        m_flags |= kFlagTargetIsBus;
    ZKRESULT result;
    // Sources, clips, curves and the node part come in this order; the first failure is returned,
    // and what the earlier steps changed stays changed.
    if ((result = ReadSources(cursor)) != ZK_Success || (result = ReadClips(cursor)) != ZK_Success ||
        (result = ReadCurves(cursor)) != ZK_Success)
        return result;
    result = SetBaseFromBank(cursor, false);
    // A reread ends here, so the kind, the switch record and the look-ahead keep the values from
    // the first read.
    if (result != ZK_Success || reread)
        return result;

    uint8_t kind = 0;
    if (!cursor.Read(kind))
        return ZK_InvalidFile;
    // The switch record is rebuilt only when the kind changes; with the same kind ReadSwitchTrack
    // overwrites the existing record.
    if (kind != m_kind)
    {
        FreeSwitchTrack();
        m_kind = kind;
        if (kind == ZkMusicTrack_Switch)
        {
            m_switch = ZK::ZkNew<ZkMusicSwitchTrack>(kPool);
            if (m_switch == nullptr)
                return ZK_InsufficientMemory;
        }
    }
    // Only a switch track's payload carries a switch record at this point.
    if (kind == ZkMusicTrack_Switch && (result = ReadSwitchTrack(cursor, kind)) != ZK_Success)
        return result;

    int32_t lookAheadMs = 0;
    if (!cursor.Read(lookAheadMs))
        return ZK_InvalidFile;
    // Milliseconds × factor × sample rate / 1000: for example 100 ms with a factor of 1.0 at 48000
    // Hz gives 4800 samples.
    const double samples =
        lookAheadMs * static_cast<double>(MusicEngineState::Get().LookAheadFactor()) * ZkAudioSettings::SampleRate() * 0.001;
    if (!RoundToSamples(samples, m_lookAhead))
        return ZK_InvalidFile;
    return ZK_Success;
}

ZKRESULT CZkMusicTrack::ReadSources(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    // Every record takes at least its fixed fields (4 + 1 + 4 + 4 + 1 bytes).
    if (!cursor.Read(count) || !cursor.Holds(count, 14))
        return ZK_InvalidFile;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkSourceMediaRecord record;
        const ZKRESULT read = SourceMediaRef::ReadFromBank(cursor, record);
        if (read != ZK_Success)
            return read;
        ZkMusicTrackSource* present = FindSource(record.sourceID);
        // A plugin source always gets a new reference, even for an id already known, which
        // replaces the old one; any other known id is skipped.
        const bool plugin = record.PluginType() == kPluginTypeSource;
        if (present != nullptr && !plugin)
            continue; // a repeated id keeps its first reference
        auto* media = ZK::ZkNew<ZkMediaRef>(ZkMediaRef::kPool);
        if (media == nullptr)
            return ZK_Fail;
        media->Init();
        // A plugin source's media is set from its source id alone; other sources take the fields
        // of the record.
        if (plugin)
            media->SetMedia(record.sourceID);
        else
            SourceMediaRef::ApplyTo(record, *media);
        media->sourceType = static_cast<int32_t>(record.pluginID);
        // The replacement goes into the same entry, so the order of the table does not change.
        if (present != nullptr)
        {
            present->media->Free();
            ZK::ZkDelete(ZkMediaRef::kPool, present->media);
            present->media = media;
            continue;
        }
        // When the append fails, the new reference is deleted and the sources already added stay.
        if (m_sources.AddLast({record.sourceID, media}) == nullptr)
        {
            ZK::ZkDelete(ZkMediaRef::kPool, media);
            return ZK_Fail;
        }
    }
    return ZK_Success;
}

ZKRESULT CZkMusicTrack::ReadClips(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    if (!cursor.Read(count) || !cursor.Holds(count, kClipBytes))
        return ZK_InvalidFile;
    if (count == 0)
        return ZK_Success; // no sub-track count follows; the clips stay
    // The clips are collected in a local array and swapped in only once every record and the
    // sub-track count have been read, so a failure keeps the previous clips.
    ZK::ZkArray<ZkMusicClip> clips;
    if (clips.Reserve(count) != ZK_Success)
        return ZK_InsufficientMemory;
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t subTrack = 0;
        ZkUniqueID sourceID = 0, eventID = 0;
        double positionMs = 0, startTrimMs = 0, endTrimMs = 0, durationMs = 0;
        // These reads are not checked one by one: Holds has already vouched that the bytes of
        // count records remain.
        cursor.Read(subTrack);
        cursor.Read(sourceID);
        cursor.Read(eventID);
        cursor.Read(positionMs);
        cursor.Read(startTrimMs);
        cursor.Read(endTrimMs);
        cursor.Read(durationMs);
        // For example, a duration of 1000 ms, a start trim of 200 ms and an end trim of −100 ms
        // give 700 ms audible.
        const double audibleMs = durationMs + endTrimMs - startTrimMs;
        // A record with no duration or no audible length is dropped, unless it names an event.
        if (!(durationMs > 0.0 && audibleMs > 0.0) && eventID == 0)
            continue;
        ZkMusicClip clip{subTrack, sourceID, eventID, 0, 0, 0, 0};
        double offsetMs = 0.0;
        // The start trim is wrapped into [0, duration): 2500 ms over 1000 gives 500, and −300
        // gives 700, because fmod keeps the sign and the duration is then added.
        if (durationMs != 0.0)
        {
            offsetMs = std::fmod(startTrimMs, durationMs);
            if (offsetMs < 0.0)
                offsetMs += durationMs;
        }
        // The clip's start on the track is its position plus its start trim, so it points at the
        // first audible sample.
        if (!MsToSamples(positionMs + startTrimMs, clip.start) || !MsToSamples(audibleMs, clip.audibleLength) ||
            !MsToSamples(durationMs, clip.sourceDuration) || !MsToSamples(offsetMs, clip.startOffset))
        {
            clips.Term();
            return ZK_InvalidFile;
        }
        // Rounding may reach the duration itself: the offset stays inside the source.
        if (clip.sourceDuration > 0 && clip.startOffset >= clip.sourceDuration)
            clip.startOffset = 0;
        clips.AddLast(clip);
    }
    // The sub-track count follows only when the clip count is not zero.
    uint32_t subTracks = 0;
    if (!cursor.Read(subTracks))
    {
        clips.Term();
        return ZK_InvalidFile;
    }
    m_subTrackCount = subTracks;
    // After the swap the local array holds the old clips, and Term frees them.
    m_clips.Swap(clips);
    clips.Term();
    return ZK_Success;
}

ZKRESULT CZkMusicTrack::ReadCurves(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    if (!cursor.Read(count) || !cursor.Holds(count, kCurveHeaderBytes))
        return ZK_InvalidFile;
    // Curves are replaced on every read, reread included, and the old ones are freed before the
    // new ones are reserved.
    FreeCurves();
    if (count > 0 && m_curves.Reserve(count) != ZK_Success)
        return ZK_Fail;
    const double rate = static_cast<double>(ZkAudioSettings::SampleRate());
    for (uint32_t index = 0; index < count; ++index)
    {
        // A curve read with no points keeps kNoClip as both its clip index and its kind.
        ZkMusicClipCurve entry{ZkMusicClipCurve::kNoClip, ZkMusicClipCurve::kNoClip, {}};
        uint32_t clip = 0, kind = 0, points = 0;
        if (!cursor.Read(clip) || !cursor.Read(kind) || !cursor.Read(points) || !cursor.Holds(points, kPointBytes) ||
            points > kMaxCurvePoints)
            return ZK_InvalidFile;
        if (points > 0)
        {
            // A temporary buffer holds the converted points until curve.Set has taken them; it is
            // freed whether or not Set succeeds.
            auto* converted = static_cast<ZkCurvePoint*>(ZK::MemoryMgr::Malloc(ZkMemID_Default, sizeof(ZkCurvePoint) * points));
            if (converted == nullptr)
                return ZK_Fail;
            bool valid = true;
            for (uint32_t point = 0; point < points; ++point)
            {
                float x = 0.0f;
                cursor.Read(x);
                cursor.Read(converted[point].y);
                cursor.Read(converted[point].interpolation);
                int32_t samples = 0;
                // x is scaled by the sample rate, so 0.5 at 48000 Hz becomes 24000. Validity is
                // checked only after all the points are read, so the cursor always moves past the
                // whole record.
                valid = valid && RoundToSamples(double{x} * rate, samples);
                converted[point].x = static_cast<float>(samples);
            }
            const ZKRESULT set = valid ? entry.curve.Set(converted, points, ZkCurveScaling_None) : ZK_InvalidFile;
            ZK::MemoryMgr::Free(ZkMemID_Default, converted);
            if (set != ZK_Success)
                return set == ZK_InsufficientMemory ? ZK_Fail : set;
            entry.clipIndex = clip;
            entry.kind = kind;
        }
        m_curves.AddLast(entry);
    }
    return ZK_Success;
}

ZKRESULT CZkMusicTrack::ReadSwitchTrack(ZK::ZkByteCursor& cursor, uint8_t)
{
    // Requires m_switch, which ReadFromBank allocates when the kind becomes switch.
    ZkMusicSwitchTrack& record = *m_switch;
    uint32_t count = 0;
    if (!cursor.Read(record.groupType) || !cursor.Read(record.groupID) || !cursor.Read(record.defaultSwitch) ||
        !cursor.Read(count) || !cursor.Holds(count, sizeof(ZkUniqueID)))
        return ZK_InvalidFile;
    // The previous switch ids are dropped, so a new read replaces them rather than appending to
    // them.
    record.switches.RemoveAll();
    if (record.switches.Reserve(count) != ZK_Success)
        return ZK_Fail;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkUniqueID id = 0;
        cursor.Read(id);
        record.switches.AddLast(id);
    }
    int32_t fadeOutMs = 0, fadeInMs = 0;
    uint32_t sync = 0;
    // The order in the bank is fade-out time, curve and offset, then sync, cue filter, and fade-in
    // time, curve and offset.
    if (!cursor.Read(record.fadeOut.timeMs) || !cursor.Read(record.fadeOut.curve) || !cursor.Read(fadeOutMs) ||
        !cursor.Read(sync) || !cursor.Read(record.cueFilter) || !cursor.Read(record.fadeIn.timeMs) ||
        !cursor.Read(record.fadeIn.curve) || !cursor.Read(fadeInMs))
        return ZK_InvalidFile;
    // Only the low five bits of the sync field are kept: for example 0x23 gives 3.
    record.syncKind = sync & 0x1F;
    if (!OffsetMsToSamples(fadeOutMs, record.fadeOut.offset) || !OffsetMsToSamples(fadeInMs, record.fadeIn.offset))
        return ZK_InvalidFile;
    return ZK_Success;
}
} // namespace ZK::MusicEngine
