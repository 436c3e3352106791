/*
 * Searches the generated id list in order; an id missing from the list counts as ending by itself.
 */
#include "Game/SoundProjectEvents.h"

#include "SoundProject/EventsWithoutEnd.h"

#include <algorithm>

bool IsEventWithoutEnd(ZkUniqueID eventId)
{
    return std::ranges::find(SoundProject::kEventsWithoutEnd, eventId) != SoundProject::kEventsWithoutEnd.end();
}
