// ZkLimitPass: the frame's decision of which instances the limits let play, taken over every
// active limiter at once, so that its outcome does not depend on the order in which the limiters
// are walked (a parent group's limit and the engine's voice limit come before a child's in the
// engine's array).
//
// An instance that competes (one that plays, is starting, or is held by a limit) is let play when
// each limit it counts in still has a place once the instances each of those limits ranks before
// it have been decided; it then takes its place in all of them. Otherwise it is sent off and takes
// a place in none of them, so that a sound of lower rank in another limit keeps the place it would
// have taken there. An instance a limit already holds virtual stays virtual: a "kill on limit"
// limit kills only sounds that hold a place, and leaves virtual ones alone. One that played is
// killed when one of the full limits kills, and made virtual when all of them make virtual.
//
// Only limiters that hold more instances than their maximum weigh anything; the others always
// have room. Where two limiters order instances of equal priority in opposite ways (their
// tie-break flags differ), no order satisfies both: the instance where the pass meets the circle
// is decided first.
//
// Threading: audio thread, under the global engine lock. Nothing is allocated: the pass keeps its
// bookkeeping in the limiters and in the instances' marks.
#pragma once

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkInstanceLimiter;

namespace ZkLimitPass
{
// Decides over the limiters which instances play and which are sent off, and how; nothing is
// done to the instances yet. When only one limiter weighs anything, nothing else can change its
// decision: it is left to that limiter's SendOff, which decides as it walks.
void Decide(CZkInstanceLimiter* const* limiters, uint32_t count);
// Hands each instance of the limiter that the last decision sent off to its virtual behaviour, or
// stops it, once (an instance in several limiters is sent off by the first that reaches it). An
// instance may leave limiters as it goes: the caller walks its array of limiters as it stands.
void SendOff(CZkInstanceLimiter& limiter);
} // namespace ZkLimitPass
} // namespace ZK::SoundEngine
