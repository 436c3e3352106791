/*
 * Follows a game-sync group on behalf of a segment context's track and keeps the list of sub-track
 * indexes whose switch value equals the group's current value. Create allocates it and reserves
 * that list, Follow registers it with the group, and InitValue reads the starting value; each
 * change then arrives through OnGroupValueChanged, which updates the matches and tells the segment
 * context. The track is referenced from construction to destruction.
 */
#include "MusicEngine/Contexts/ZkSwitchTrackSubscriber.h"

#include "MusicEngine/CZkMusicTrack.h"
#include "MusicEngine/Contexts/CZkMusicPlayRecord.h"
#include "MusicEngine/Contexts/CZkMusicSegmentContext.h"
#include "ZkAudiolib/Common/StateProperties/ZkGameSyncTypes.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"

#include <new>

namespace ZK::MusicEngine
{
ZkSwitchTrackSubscriber* ZkSwitchTrackSubscriber::Create(CZkMusicTrack& track, CZkMusicSegmentContext& segmentContext)
{
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(ZkSwitchTrackSubscriber));
    if (memory == nullptr)
        return nullptr;
    auto* subscriber = new (memory) ZkSwitchTrackSubscriber(track, segmentContext);
    // Room for every sub-track: a change of value then never allocates.
    const ZkMusicSwitchTrack* settings = track.SwitchTrack();
    const uint32_t subTracks = settings != nullptr ? settings->switches.Length() : 0;
    // On failure Destroy runs the full destructor, which also releases the reference taken in the
    // constructor.
    if (subTracks > 0 && subscriber->m_matches.Reserve(subTracks) != ZK_Success)
    {
        Destroy(subscriber);
        return nullptr;
    }
    return subscriber;
}

void ZkSwitchTrackSubscriber::Destroy(ZkSwitchTrackSubscriber* subscriber)
{
    subscriber->~ZkSwitchTrackSubscriber();
    ZK::MemoryMgr::Free(kPool, subscriber);
}

ZkSwitchTrackSubscriber::ZkSwitchTrackSubscriber(CZkMusicTrack& track, CZkMusicSegmentContext& segmentContext)
    : m_track(track), m_segmentContext(&segmentContext)
{
    // Keeps the track alive for the subscriber's life; released in the destructor.
    m_track.AddRef();
}

ZkSwitchTrackSubscriber::~ZkSwitchTrackSubscriber()
{
    // Leave the group before the track goes: no notification may reach a half-destroyed object.
    Unregister();
    m_matches.Term();
    m_track.Release();
}

ZKRESULT ZkSwitchTrackSubscriber::Follow()
{
    const ZkMusicSwitchTrack* settings = m_track.SwitchTrack();
    if (settings == nullptr)
        return ZK_Fail;
    // Fails without switch-track settings; otherwise registers for the group named in them.
    return Register(settings->groupID, settings->groupType);
}

SoundEngine::CZkRegisteredObj* ZkSwitchTrackSubscriber::PlayObject() const
{
    const CZkMusicPlayRecord* record = m_segmentContext != nullptr ? m_segmentContext->PlayRecord() : nullptr;
    // Null when the subscriber has no segment context or the context has no play record.
    return record != nullptr ? record->gameObject : nullptr;
}

void ZkSwitchTrackSubscriber::InitValue()
{
    const ZkMusicSwitchTrack* settings = m_track.SwitchTrack();
    m_current = 0;
    if (m_segmentContext != nullptr && settings != nullptr)
        m_current = GetGroupValue(PlayObject(), settings->groupID, settings->groupType);
    if (m_current == 0)
        m_current = m_track.DefaultSwitch();
    UpdateMatches();
}

void ZkSwitchTrackSubscriber::UpdateMatches()
{
    // Several sub-tracks may carry the same switch; each index is listed, in order.
    m_matches.RemoveAll();
    const ZkMusicSwitchTrack* settings = m_track.SwitchTrack();
    if (settings == nullptr)
        return;
    // Sub-track indexes are 16-bit; the list was reserved for every one of them.
    for (uint32_t index = 0; index < settings->switches.Length() && index <= 0xFFFFu; ++index)
    {
        if (settings->switches[index] == m_current)
            m_matches.AddLast(static_cast<uint16_t>(index));
    }
}

bool ZkSwitchTrackSubscriber::Matches(uint32_t subTrack) const
{
    for (uint16_t index : m_matches)
    {
        if (index == subTrack)
            return true;
    }
    return false;
}

void ZkSwitchTrackSubscriber::OnGroupValueChanged(ZkUniqueID value, const ZkRTPCKey& key,
                                                  const SoundEngine::CZkRTPCOverrideFilter* filter)
{
    const ZkMusicSwitchTrack* settings = m_track.SwitchTrack();
    if (settings == nullptr)
        return;
    // Only switch groups are filtered by game object and override; any other group type reaches
    // every subscriber.
    if (settings->groupType == SoundEngine::ZkGroupType_Switch)
    {
        SoundEngine::CZkRegisteredObj* object = PlayObject();
        // A value set for one game object is that object's only; a value for all objects (no
        // object in the key) reaches every play the filter does not exempt.
        if (key.gameObject != nullptr && key.gameObject != object)
            return;
        if (filter != nullptr)
        {
            // The key names the play's game object and, when the context has a play record, its
            // playing id.
            ZkRTPCKey playKey = ZkRTPCKey::ForObject(object);
            if (const CZkMusicPlayRecord* record = m_segmentContext->PlayRecord())
                playKey.playingID = record->PlayingID();
            if (filter->IsOverridden(playKey))
                return;
        }
    }
    // A repeated value changes nothing and reaches no segment context.
    if (value == m_current)
        return;
    // m_previous keeps the value being replaced.
    m_previous = m_current;
    m_current = value;
    UpdateMatches();
    if (m_segmentContext != nullptr)
        m_segmentContext->SwitchTrackChanged(*this);
}
} // namespace ZK::MusicEngine
