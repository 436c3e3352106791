/*
 * Implements the game's sound interface: EngineSound forwards each GameSound call unchanged to
 * ZK::SoundEngine or TEAudio, and Sound() picks the installed double or the file-local
 * EngineSound. The helpers below are built on Sound(). They ask the engine for plays in two passes
 * (count, then fill), stop every play on each game object id in turn, and write the two volume
 * parameters for every game object. Each helper goes through Sound() on every call, so a double
 * installed by a test sees all of their requests.
 */
#include "Engine/GameSound.h"

#include "Engine/EngineGlobals.h"
#include "Engine/SoundGameObjects.h"
#include "Engine/TEAudio.h"

#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <algorithm>

namespace
{
// The default GameSound, with static storage, so Sound() can return it before any install and for
// the life of the program.
EngineSound g_engineSound;
// Borrowed, not owned; null means the engine's interface is in use.
GameSound* g_installed = nullptr;
} // namespace

void EngineSound::StartUp()
{
    // A failing start-up step skips the rest of Init; the banks' steps run in every case.
    TEAudio::Init();
    TEAudio::LoadBanks();
}

ZKRESULT EngineSound::RenderAudio()
{
    return ZK::SoundEngine::RenderAudio(true);
}

void EngineSound::ShutDown()
{
    TEAudio::Term();
}

ZKRESULT EngineSound::RegisterGameObj(ZkGameObjectID gameObject, const char* name)
{
    return ZK::SoundEngine::RegisterGameObj(gameObject, name);
}

ZKRESULT EngineSound::UnregisterGameObj(ZkGameObjectID gameObject)
{
    return ZK::SoundEngine::UnregisterGameObj(gameObject);
}

ZkPlayingID EngineSound::PostEvent(ZkUniqueID eventId, ZkGameObjectID gameObject)
{
    // Every extra argument is zero, null or ZK_INVALID_PLAYING_ID, and the engine's playing id is
    // returned as it comes.
    return ZK::SoundEngine::PostEvent(eventId, gameObject, 0, nullptr, nullptr, 0, nullptr, ZK_INVALID_PLAYING_ID);
}

void EngineSound::StopPlayingID(ZkPlayingID playingId, ZkTimeMs transitionMs, ZkCurveInterpolation curve)
{
    ZK::SoundEngine::StopPlayingID(playingId, transitionMs, curve);
}

void EngineSound::StopAll(ZkGameObjectID gameObject)
{
    ZK::SoundEngine::StopAll(gameObject);
}

ZKRESULT EngineSound::SetRTPCValue(ZkUniqueID parameterId, float value, ZkGameObjectID gameObject,
                                   ZkTimeMs transitionMs, ZkCurveInterpolation curve, bool bypassInterpolation)
{
    return ZK::SoundEngine::SetRTPCValue(parameterId, value, gameObject, transitionMs, curve, bypassInterpolation);
}

ZKRESULT EngineSound::GetPlayingIDsFromGameObject(ZkGameObjectID gameObject, uint32_t& count,
                                                  ZkPlayingID* playingIds)
{
    return ZK::SoundEngine::Query::GetPlayingIDsFromGameObject(gameObject, count, playingIds);
}

ZkUniqueID EngineSound::GetEventIDFromPlayingID(ZkPlayingID playingId)
{
    return ZK::SoundEngine::Query::GetEventIDFromPlayingID(playingId);
}

GameSound& Sound()
{
    // Checked on each call, so an install takes effect from the next call on.
    return g_installed != nullptr ? *g_installed : g_engineSound;
}

void InstallGameSound(GameSound* sound)
{
    g_installed = sound;
}

std::vector<ZkPlayingID> PlaysOn(ZkGameObjectID gameObject)
{
    uint32_t count = 0;
    // First pass: a null buffer with count 0 only asks how many ids there are.
    Sound().GetPlayingIDsFromGameObject(gameObject, count, nullptr);
    std::vector<ZkPlayingID> playing(count);
    // With no plays the second query is skipped and the vector stays empty.
    if (count != 0)
    {
        Sound().GetPlayingIDsFromGameObject(gameObject, count, playing.data());
        // The second call may write fewer ids than were counted if a play ended in between; for
        // example, with 3 counted and 2 written the size becomes 2, and min keeps it from growing
        // past the buffer.
        playing.resize(std::min<size_t>(count, playing.size()));
    }
    return playing;
}

void StopEveryPlayOfTheGame()
{
    // Ids run from 1 to emitterIds.size() inclusive; with 4 ids ever registered, objects 1, 2, 3
    // and 4 are queried.
    for (ZkGameObjectID gameObject = 1; gameObject <= emitterIds.size(); ++gameObject)
    {
        // PlaysOn returns its own vector, so stopping plays inside the loop does not change the
        // list being walked.
        for (ZkPlayingID playing : PlaysOn(gameObject))
        {
            Sound().StopPlayingID(playing, kStopFadeMs, kStopCurve);
        }
    }
}

void WriteVolumeLevels(float level1, float level2)
{
    // The final false leaves interpolation on rather than bypassing it.
    Sound().SetRTPCValue(kVolumeParameter1Id, level1, ZK_ALL_GAME_OBJECTS, kVolumeTransitionMs, kVolumeCurve, false);
    Sound().SetRTPCValue(kVolumeParameter2Id, level2, ZK_ALL_GAME_OBJECTS, kVolumeTransitionMs, kVolumeCurve, false);
}

void ApplyMuteRule()
{
    // Muting writes zeros without touching volumeLevel1 or volumeLevel2, so unmuting can restore
    // the saved levels.
    if (isMuted)
    {
        WriteVolumeLevels(0.0f, 0.0f);
    }
    else
    {
        WriteVolumeLevels(volumeLevel1, volumeLevel2);
    }
}
