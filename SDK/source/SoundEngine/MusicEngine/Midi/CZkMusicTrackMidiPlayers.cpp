// The list of the MIDI-track players that play a music track's clips, which the track's volume
// changes reach. It lives with the players: the track holds them by pointer only.
#include "MusicEngine/CZkMusicTrack.h"

#include "MusicEngine/Midi/CZkMidiTrackPlayback.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"

namespace ZK::MusicEngine
{
void CZkMusicTrack::LinkMidiPlayer(CZkMidiTrackPlayback& player)
{
    player.nextOnTrack = m_midiPlayers;
    m_midiPlayers = &player;
}

void CZkMusicTrack::UnlinkMidiPlayer(CZkMidiTrackPlayback& player)
{
    CZkMidiTrackPlayback** link = &m_midiPlayers;
    while (*link != nullptr && *link != &player)
        link = &(*link)->nextOnTrack;
    if (*link != nullptr)
        *link = player.nextOnTrack;
    player.nextOnTrack = nullptr;
}

void CZkMusicTrack::UpdateContribution(SoundEngine::CZkGameObject* object)
{
    for (CZkMidiTrackPlayback* player = m_midiPlayers; player != nullptr; player = player->nextOnTrack)
    {
        if (object == nullptr || static_cast<SoundEngine::CZkGameObject*>(player->GameObject()) == object)
            player->RefreshVolumeFactors();
    }
    CZkSourceNode::UpdateContribution(object);
}
} // namespace ZK::MusicEngine
