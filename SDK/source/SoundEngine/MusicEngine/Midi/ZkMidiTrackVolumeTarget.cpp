/*
 * Passes changes of the volume parameter bit on to the player, which gathers its volume factors
 * again; every other bit is ignored.
 */
#include "MusicEngine/Midi/ZkMidiTrackVolumeTarget.h"

#include "MusicEngine/Midi/CZkMidiTrackPlayback.h"

namespace ZK::MusicEngine
{
void ZkMidiTrackVolumeTarget::OnParamValue(uint32_t bit, uint32_t, ZkUniqueID, float, float)
{
    if (bit == kVolumeParam)
        m_player.RefreshVolumeFactors();
}
} // namespace ZK::MusicEngine
