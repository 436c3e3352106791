// The Audio component (kind 5): an object's voice. It owns a sound game object on which the
// object's events are posted, keeps the list of what plays there, and refuses to post an event that
// the list shows playing, so that a cue requested on every frame (hover, engine noise, shots) is
// not piled up.
//
// The list trails the engine by one refresh: each update asks for at most as many playing ids as
// the previous refresh returned (never more than the list holds), and a refresh that starts from 0
// only counts. So a cue requested on every frame by a silent object is posted at least twice
// before a refresh lists it, and then not again until it has ended. Entries beyond the last count
// keep older ids; an id that no longer plays names no event and blocks nothing.
//
// Object-file member "Audio": its presence creates the component; its value is not read.
//
// Stopping: what plays on the emitter is stopped from the engine's own list of it, never from the
// refreshed list, which may miss plays: an object that is not updated (the play field behind the
// pause menu) is not refreshed, and code outside the component posts on its emitter too (the
// credits' return restarts the play field's music while the field is paused). The engine lists a
// play from its post on, so a stop made in the frame of the post reaches it. Each play fades out
// over kStopFadeMs: a music cut in one sample clicks.
//
// An object that goes stops only the plays on it that never end by themselves (a screen's music,
// a loop: Objects/EndlessEvents.h), which would otherwise outlive it for ever. A one-shot plays on
// to its end: the chime of a dialog that hides the menu whose button posted it, a button's press
// cue as its screen gives way, an airship's dying cry as the field gives way to the win screen.
// The sound engine keeps a play after its game object is unregistered, and a one-shot cut short
// is heard as a click. StopEveryPlay stops everything: a screen that ends its music. (The game's end
// stops every play of every object, those that went too: Engine/GameSound.h.)
//
// Threading: main thread. Ownership: the component owns its sound game object: it registers it
// when made (a clone gets its own) and, when destroyed, stops what would never end on it and
// unregisters it. All sound calls go through Sound() (Engine/GameSound.h).
#pragma once

#include "Engine/GameSound.h"
#include "Objects/Component.h"

#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <array>
#include <cstdint>

class Audio : public Component
{
public:
    static constexpr ComponentType kType = ComponentType::Audio;
    // Playing ids the list holds.
    static constexpr uint32_t kPlayingIdCapacity = 50;
    // The names the two registrations carry.
    static constexpr const char* kListenerName = "Listener";
    static constexpr const char* kEmitterName = "Emitter";
    // How long a stopped play fades out (Engine/GameSound.h): screens change by destroying their
    // objects, whose music then ends within the first frames of the next screen's music.
    static constexpr ZkTimeMs kStopFadeMs = ::kStopFadeMs;

    // Registers a listener and an emitter game object under new ids.
    Audio();
    // Stops the plays on the emitter object that never end by themselves (EventNeverEnds), each
    // fading out over kStopFadeMs, then unregisters both game objects.
    ~Audio() override;
    Audio& operator=(const Audio&) = delete;

    // A new component with game objects of its own and a copy of this one's playing ids (count 0),
    // so a cue still playing on this object blocks the same cue on the copy until it ends.
    Component* Clone() const override;
    // Refreshes the list of playing ids from the engine.
    void Update(float dt) override;
    // Posts `eventId` on the emitter object unless one of the listed ids (all of them, not only
    // the last count) still plays it.
    void PlayEvent(ZkUniqueID eventId);
    // Stops every play the engine lists on the emitter object, listed here or not, each fading out
    // over kStopFadeMs.
    void StopEveryPlay() const;

    ZkGameObjectID listenerId = 0;
    ZkGameObjectID emitterId = 0; // every event of this component is posted on it
    std::array<ZkPlayingID, kPlayingIdCapacity> playingIds{};
    uint32_t playingCount = 0; // ids written by the last refresh

private:
    enum class Plays
    {
        Every,
        WithoutEnd,
    };

    Audio(const Audio& source);
    void RegisterGameObjects();
    // Stops those of the plays the engine lists on the emitter object, listed here or not.
    void Stop(Plays plays) const;
};
