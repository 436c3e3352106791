// Where objects get their behaviours. The object model holds behaviours (StateMachineComponent.h)
// but does not know their classes, nor the names that choose them: those are the game's. The object
// reader and the airship launch ask the maker installed here, which the game installs at start-up.
// With none installed, object files are read without their behaviour keys and a launched airship
// gets no behaviour.
//
// Threading: main thread. Ownership: the installer keeps the maker alive while it is installed; every
// component a maker returns or adds belongs to the caller or to the object it was added to.
#pragma once

#include "Engine/Json.h"

class GameObject;
class StateMachineComponent;

class BehaviorMaker
{
public:
    // Reads the behaviour keys of an object file ("EmitterBehavior", "Behavior" and what they use)
    // from `root`, the file's "GameObject" member, and adds the behaviours they name to `object`.
    // A malformed key stops the program as every reader of an object file does.
    virtual void ReadBehaviors(GameObject& object, const rapidjson::Value& root) const = 0;
    // A new behaviour of an airship of `type`, not yet added to an object; null when there is none.
    virtual StateMachineComponent* MakeAirshipBehavior(int type) const = 0;

protected:
    ~BehaviorMaker() = default;
};

// Installs `maker` (null uninstalls).
void InstallBehaviorMaker(const BehaviorMaker* maker);
// The installed maker, or null.
const BehaviorMaker* InstalledBehaviorMaker();
