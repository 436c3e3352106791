// SequenceCommandPost: how a command reaches a dynamic sequence on the engine thread: as a command
// message (25) in the engine's message ring, holding a reference on the sequence. The game's calls
// post play, pause, resume, close, stop and break; the sequence posts "playlist unlocked" itself
// when the game leaves the playlist with items for a sequence that waits. The ring and its message
// catalogue belong to the front above; this call is declared here, below it, and defined with the
// game's dynamic-sequence calls (FrontEnd/DynamicSequenceCalls.cpp).
//
// Threading: any thread (the ring's writers take no lock). Ownership: a posted message holds the
// reference the caller took for it; when nothing is posted the reference stays the caller's.
#pragma once

#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkDynamicSequence;

// True when the command was posted; false without an engine or when the ring refuses it.
bool PostSequenceCommand(CZkDynamicSequence* sequence, uint32_t command, ZkTimeMs transitionMs, uint32_t curve);
} // namespace ZK::SoundEngine
