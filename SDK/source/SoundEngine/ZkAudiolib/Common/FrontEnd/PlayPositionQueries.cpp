// The game's queries of play positions and stream buffering, answered from the play-position
// records without the global engine lock.
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"

#include <ZK/SoundEngine/Common/ZkEventCalls.h>

namespace ZK::SoundEngine
{
ZKRESULT GetSourcePlayPosition(ZkPlayingID playingID, int32_t* positionMs, bool extrapolate)
{
    if (positionMs == nullptr)
        return ZK_InvalidParameter;
    if (g_pPlayPositionRepository == nullptr)
        return ZK_Fail;
    ZkSourcePlayPosition position{};
    // Asks for a single position. On success only its millisecond value is returned.
    uint32_t count = 1;
    const ZKRESULT result = g_pPlayPositionRepository->GetSourcePlayPosition(playingID, &position, count, extrapolate);
    if (result == ZK_Success)
        *positionMs = position.positionMs;
    return result;
}

ZKRESULT GetSourcePlayPositions(ZkPlayingID playingID, ZkSourcePlayPosition* positions, uint32_t* count, bool extrapolate)
{
    // A null array is accepted only when *count is 0.
    if (count == nullptr || (positions == nullptr && *count > 0))
        return ZK_InvalidParameter;
    if (g_pPlayPositionRepository == nullptr)
        return ZK_Fail;
    // The repository receives *count by reference, so it can change the caller's count.
    return g_pPlayPositionRepository->GetSourcePlayPosition(playingID, positions, *count, extrapolate);
}

ZKRESULT GetSourceStreamBuffering(ZkPlayingID playingID, int32_t& bufferingMs, bool& hasData)
{
    int32_t buffered = 0;
    int32_t status = 0;
    const ZKRESULT result = StreamBufferingRepository::Get(playingID, buffered, status);
    // On failure the buffering time is 0 and hasData is false, so no stale values are left behind.
    bufferingMs = result == ZK_Success ? buffered : 0;
    // hasData is true only when the status equals kBufferingComplete.
    hasData = result == ZK_Success && status == PlayPositionRepository::kBufferingComplete;
    return result;
}
} // namespace ZK::SoundEngine
