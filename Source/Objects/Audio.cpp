#include "Objects/Audio.h"

#include "Engine/GameSound.h"
#include "Engine/SoundGameObjects.h"
#include "Objects/EndlessEvents.h"

#include <algorithm>

Audio::Audio() : Component(kType)
{
    RegisterGameObjects();
}

Audio::Audio(const Audio& source) : Component(source), playingIds(source.playingIds)
{
    RegisterGameObjects();
}

Audio::~Audio()
{
    // Unregistering the object does not stop its plays: one that never ends would play for ever.
    Stop(Plays::WithoutEnd);
    Sound().UnregisterGameObj(listenerId);
    Sound().UnregisterGameObj(emitterId);
}

void Audio::RegisterGameObjects()
{
    listenerId = TakeSoundGameObjectId(listenerIds);
    Sound().RegisterGameObj(listenerId, kListenerName);
    emitterId = TakeSoundGameObjectId(emitterIds);
    Sound().RegisterGameObj(emitterId, kEmitterName);
}

Component* Audio::Clone() const
{
    return new Audio(*this);
}

void Audio::Update(float dt)
{
    static_cast<void>(dt);
    // The count-only refresh returns every playing id of the object, however many: the next
    // refresh may ask for no more than the list holds.
    playingCount = std::min(playingCount, kPlayingIdCapacity);
    Sound().GetPlayingIDsFromGameObject(emitterId, playingCount, playingIds.data());
}

void Audio::StopEveryPlay() const
{
    Stop(Plays::Every);
}

void Audio::Stop(Plays plays) const
{
    for (ZkPlayingID playing : PlaysOn(emitterId))
    {
        if (plays == Plays::WithoutEnd && !EventNeverEnds(Sound().GetEventIDFromPlayingID(playing)))
        {
            continue;
        }
        Sound().StopPlayingID(playing, kStopFadeMs, kStopCurve);
    }
}

void Audio::PlayEvent(ZkUniqueID eventId)
{
    for (ZkPlayingID playing : playingIds)
    {
        if (Sound().GetEventIDFromPlayingID(playing) == eventId)
        {
            return;
        }
    }
    Sound().PostEvent(eventId, emitterId);
}
