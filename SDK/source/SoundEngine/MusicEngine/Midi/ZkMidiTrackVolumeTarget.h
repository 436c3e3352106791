// ZkMidiTrackVolumeTarget: the keyed parameter target a MIDI-track player keeps on its track node,
// so that a game parameter driving the volume of the track (or of a music node above it) reaches
// the player while it plays: every change makes the player take its volume factors again, and a
// product of 0 mutes it at once.
//
// Its key is the play's game object (with any MIDI channel and note): values set for every object
// and values set for that object both reach it.
//
// Threading: audio thread, under the global engine lock. Ownership: a member of its player; it
// registers with the track while the player hangs on it and unregisters when it leaves it.
#pragma once

#include "ZkAudiolib/Common/Parameters/CZkKeyedParamTarget.h"

namespace ZK::MusicEngine
{
class CZkMidiTrackPlayback;

class ZkMidiTrackVolumeTarget final : public SoundEngine::CZkKeyedParamTarget
{
public:
    static constexpr uint32_t kVolumeParam = 0;

    ZkMidiTrackVolumeTarget(const ZkRTPCKey& key, CZkMidiTrackPlayback& player)
        : CZkKeyedParamTarget(key), m_player(player)
    {
    }

    // The volume, of the track's levels and of its bus chain (as the player's gains are gathered).
    void GetParamMask(uint64_t& mask) override { mask = 1ull << kVolumeParam; }
    void OnParamValue(uint32_t bit, uint32_t receivedBit, ZkUniqueID ownerID, float value, float delta) override;

private:
    CZkMidiTrackPlayback& m_player;
};
} // namespace ZK::MusicEngine
