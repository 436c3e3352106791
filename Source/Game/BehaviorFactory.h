// The game's behaviours by name or by key: the behaviours chosen by BehaviorChoice.h and the
// particle behaviours. This is the one place that knows the concrete classes; it is also the
// BehaviorMaker the object reader and the airship launch ask (GameBehaviors, installed by
// InstallGame).
//
// Object file keys read here (under "GameObject"):
//   "EmitterBehavior" string, optional: the particle behaviour (ChooseEmitterBehavior)
//   "Behavior"        object with the string "Name", optional: the behaviour (ChooseBehaviors)
//   "Time"            integer, optional: the seconds of a Star behaviour
//
// Threading: main thread. Ownership: every component returned belongs to the caller, who adds it
// to an object (GameObject::AddComponent).
#pragma once

#include "Game/BehaviorChoice.h"

class Behavior;
class BehaviorMaker;

// A new behaviour of the chosen class and argument, named with choice.storedName when that is not
// empty (else it keeps its constructor's name).
Behavior* CreateBehavior(const BehaviorChoice& choice);

// The game's maker of behaviours, for InstallBehaviorMaker.
const BehaviorMaker& GameBehaviors();
