// What the game's sound project says of its events, as the game needs it while it runs: which
// events never end by themselves (the screens' musics; any loop). The build reads it from
// SoundProject/Main.json (SoundProject/events_without_end.py follows each event's plays down to
// their loop counts), so a loop added to the project is known here without a line changing.
//
// Threading and ownership: constant data, any thread.
#pragma once

#include <ZK/SoundEngine/Common/ZkTypes.h>

// Whether a play of `eventId` never ends by itself; false for an id the project does not have.
bool IsEventWithoutEnd(ZkUniqueID eventId);
