/*
 * Handles a music track's media: choosing the next sub-track according to the track kind, working
 * out the streaming look-ahead its clips need, finding the media behind a clip's source id, and
 * reporting MIDI target and tempo from the track flags and properties. Preparation goes in two
 * steps, sources first and then clip events. A failure in either step undoes everything prepared
 * before it, and UnprepareMedia undoes both steps. Streamed-media collection reports each owned
 * source to the request's active or inactive list.
 */
#include "MusicEngine/CZkMusicTrack.h"

#include "ZkAudiolib/Common/Banks/BankManager.h"
#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"

#include <algorithm>

namespace ZK::MusicEngine
{
using namespace SoundEngine;

namespace
{
bool IsPrefetched(const ZkMediaRef& media)
{
    return (media.flags & kMediaFlagPrefetch) != 0;
}

uint32_t CodecOf(const ZkMediaRef& media)
{
    // The codec is taken from the upper 16 bits of sourceType.
    return static_cast<uint32_t>(media.sourceType) >> 16;
}

ZKRESULT PrepareClipEvent(ZkUniqueID eventID)
{
    return g_pBankManager != nullptr ? g_pBankManager->PrepareEvent(eventID) : ZK_Fail;
}

void UnprepareClipEvent(ZkUniqueID eventID)
{
    if (g_pBankManager != nullptr)
        g_pBankManager->UnprepareEvent(eventID);
}
} // namespace

// Random tracks pick an index in [0, count). Sequence tracks advance and wrap: for example, with
// count 3 and m_sequence 2, next becomes 3, which is not below 3, so it resets to 0. Every other
// kind returns 0.
uint16_t CZkMusicTrack::NextSubTrack()
{
    switch (m_kind)
    {
    case ZkMusicTrack_RandomStep:
        return static_cast<uint16_t>(ZK::ZkLcg64::Engine().RandomIndex(m_subTrackCount));
    case ZkMusicTrack_SequenceStep:
    {
        uint32_t next = static_cast<uint16_t>(m_sequence + 1);
        if (next >= m_subTrackCount)
            next = 0;
        m_sequence = static_cast<uint16_t>(next);
        return m_sequence;
    }
    default:
        return 0;
    }
}

// Only owned media counts as streamed.
bool CZkMusicTrack::IsStreamedMedia(const ZkMediaRef& media)
{
    return media.Kind() == kMediaKindOwned;
}

int32_t CZkMusicTrack::ClipLookAhead(const ZkMusicClip& clip, int32_t trackStart) const
{
    const ZkMediaRef* media = MediaOf(clip.sourceID);
    if (media == nullptr || !IsStreamedMedia(*media))
        return 0;
    // A prefetched stream that starts at or after trackStart, with no start offset, needs no
    // look-ahead.
    if (IsPrefetched(*media) && clip.start >= trackStart && clip.startOffset == 0)
        return 0;
    return m_lookAhead;
}

int32_t CZkMusicTrack::LookAheadAt(int32_t position) const
{
    int64_t needed = 0;
    for (const ZkMusicClip& clip : m_clips)
    {
        const ZkMediaRef* media = MediaOf(clip.sourceID);
        if (media == nullptr || !IsStreamedMedia(*media) || CodecOf(*media) == kStreamedCodecWithoutLookAhead)
            continue;
        // A prefetched stream played from its start has its first bytes in memory already.
        if (IsPrefetched(*media) && clip.start >= position && clip.startOffset == 0)
            continue;
        // Computed in 64 bits so the subtraction cannot overflow. For example, with look-ahead
        // 4800, a clip at 10000 and position 8000: untilStart is 2000, so 2800 is needed. A clip
        // that has already started needs the full 4800.
        const int64_t untilStart = std::max<int64_t>(0, int64_t{clip.start} - position);
        needed = std::max(needed, int64_t{m_lookAhead} - untilStart);
    }
    // The largest need over all qualifying clips, or 0 if no clip qualifies.
    return static_cast<int32_t>(needed);
}

const ZkMediaRef* CZkMusicTrack::MediaOf(ZkUniqueID sourceID) const
{
    // Linear search that returns the first source with a matching id, or null if there is none.
    for (const ZkMusicTrackSource& source : m_sources)
    {
        if (source.sourceID == sourceID)
            return source.media;
    }
    return nullptr;
}

bool CZkMusicTrack::AnySourceInMemory() const
{
    // False when the track has no sources.
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [](const ZkMusicTrackSource& source) { return source.media->IsResident(); });
}

void CZkMusicTrack::MidiTarget(bool& overrides, ZkUniqueID& target, bool& isBus) const
{
    overrides = (m_flags & kFlagOverridesTarget) != 0;
    // The target is read from property 56 whether or not the override flag is set.
    target = static_cast<ZkUniqueID>(GetIntProperty(kPropMidiTarget));
    isBus = (m_flags & kFlagTargetIsBus) != 0;
}

void CZkMusicTrack::MidiTempo(bool& overrides, float& tempo) const
{
    overrides = (m_flags & kFlagOverridesTempo) != 0;
    tempo = GetFloatProperty(kPropMidiTempo);
}

ZKRESULT CZkMusicTrack::PrepareMedia()
{
    // Sources are prepared in order. If one fails, the ones before it are unprepared in reverse
    // order.
    for (uint32_t index = 0; index < m_sources.Length(); ++index)
    {
        const ZKRESULT result = m_sources[index].media->Prepare();
        if (result != ZK_Success)
        {
            while (index-- > 0)
                m_sources[index].media->Unprepare();
            return result;
        }
    }
    // Clips with event id 0 have no event and are skipped. If an event fails, the earlier clip
    // events are unprepared first, then every source.
    for (uint32_t index = 0; index < m_clips.Length(); ++index)
    {
        if (m_clips[index].eventID == 0)
            continue;
        const ZKRESULT result = PrepareClipEvent(m_clips[index].eventID);
        if (result != ZK_Success)
        {
            while (index-- > 0)
            {
                if (m_clips[index].eventID != 0)
                    UnprepareClipEvent(m_clips[index].eventID);
            }
            for (const ZkMusicTrackSource& source : m_sources)
                source.media->Unprepare();
            return result;
        }
    }
    return ZK_Success;
}

void CZkMusicTrack::UnprepareMedia()
{
    for (const ZkMusicTrackSource& source : m_sources)
        source.media->Unprepare();
    for (const ZkMusicClip& clip : m_clips)
    {
        if (clip.eventID != 0)
            UnprepareClipEvent(clip.eventID);
    }
}

void CZkMusicTrack::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    // Sources that are not streamed are skipped; the active flag chooses which list receives each
    // streamed source.
    for (const ZkMusicTrackSource& source : m_sources)
    {
        if (IsStreamedMedia(*source.media))
            (active ? request.active : request.inactive).AddLast(source.media); // no room: skipped
    }
}
} // namespace ZK::MusicEngine
