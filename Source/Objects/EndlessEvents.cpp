/*
 * Keeps the one installed rule in a plain global; with none installed, EventNeverEnds answers true
 * for every event.
 */
#include "Objects/EndlessEvents.h"

namespace
{
EventNeverEndsRule g_rule = nullptr;
} // namespace

EventNeverEndsRule InstallEventNeverEndsRule(EventNeverEndsRule rule)
{
    const EventNeverEndsRule previous = g_rule;
    g_rule = rule;
    return previous;
}

bool EventNeverEnds(ZkUniqueID eventId)
{
    return g_rule == nullptr || g_rule(eventId);
}
