// Which plays an object ends when it goes. A play that never ends by itself (a screen's music, a
// loop) would outlive its object for ever, so an object that goes fades it out (Objects/Audio.h);
// every other play (a button's cue, an airship's dying cry, the chime of a dialog that hides the
// screen it was posted on) plays on to its end: the sound engine keeps a play after its game
// object is unregistered, and cutting a one-shot short is heard as a click.
//
// The object model does not know the game's sounds: the game installs the rule that tells them
// apart (Game/GameInstall.h), which its sound project gives. With none installed, every event
// counts as one that never ends, and an object that goes stops everything it plays.
//
// Threading: main thread. Ownership: the rule is a plain function.
#pragma once

#include <ZK/SoundEngine/Common/ZkTypes.h>

// Whether a play of the event never ends by itself.
using EventNeverEndsRule = bool (*)(ZkUniqueID eventId);

// Installs `rule` (null: every event counts as one that never ends); returns the rule installed
// before.
EventNeverEndsRule InstallEventNeverEndsRule(EventNeverEndsRule rule);
// The installed rule's answer for `eventId`.
bool EventNeverEnds(ZkUniqueID eventId);
