/*
 * Packs a mix matrix and its input and output channel configurations into a callback record and
 * hands it to the playing manager, which calls the game's callback. Returns false when there is no
 * playing manager.
 */
#include "ZkAudiolib/Common/MixGraph/NotifyVolumeMatrixCallback.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkCallbackTypes.h>

namespace ZK::SoundEngine
{
bool NotifyVolumeMatrixCallback(ZkPlayingID playingID, ZkUniqueID busID, ZkChannelConfig input, ZkChannelConfig output,
                                float* matrix, ZkGameObjectID gameObject)
{
    if (g_pPlayingMgr == nullptr)
        return false;
    ZkSpeakerVolumeMatrixCallbackInfo info;
    info.inputConfig = input;
    info.outputConfig = output;
    info.volumes = matrix;
    info.gameObjID = gameObject;
    // A valid playing id selects the per-play matrix callback; otherwise the bus id selects the
    // bus volume callback.
    return playingID != ZK_INVALID_PLAYING_ID ? g_pPlayingMgr->NotifySpeakerVolumeMatrix(playingID, info)
                                              : g_pPlayingMgr->NotifyBusVolume(busID, info);
}
} // namespace ZK::SoundEngine
