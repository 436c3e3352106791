/*
 * Looks up an object's Audio component and passes cue, post and stop requests to it; a null object
 * or one without Audio makes every call do nothing.
 */
#include "Objects/ObjectSound.h"

#include "Engine/GameSound.h"
#include "Objects/Audio.h"
#include "Objects/GameObject.h"

Audio* AudioOf(const GameObject* object)
{
    return object != nullptr ? object->GetComponent<Audio>() : nullptr;
}

void PlayCue(const GameObject* object, ZkUniqueID eventId)
{
    if (Audio* audio = AudioOf(object))
    {
        audio->PlayEvent(eventId);
    }
}

void PostEventOn(const GameObject* object, ZkUniqueID eventId)
{
    if (const Audio* audio = AudioOf(object))
    {
        // Goes straight to the sound engine with the component's emitter id, bypassing
        // Audio::PlayEvent.
        Sound().PostEvent(eventId, audio->emitterId);
    }
}

void StopSoundsOf(const GameObject* object)
{
    if (const Audio* audio = AudioOf(object))
    {
        audio->StopEveryPlay();
    }
}
