// ZkInstanceOwners: what a playing instance asks of the plays above it that make or hold it: the
// dynamic sequence that makes the instance of a play it is the target of (the sequence's play
// context, which asks it for the next item), and the MIDI note whose note-off reaches the
// instance. An instance holds them by pointer only; these calls are declared here, below them, and
// defined with them (DynamicSequence/CZkDynamicSequence.cpp, Midi/CZkMidiNote.cpp).
//
// Threading: audio thread, under the global engine lock. Ownership: the sequence's instance is the
// caller's (pool 0); a note the instance joined holds a reference until it leaves.
#pragma once

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkHierarchyNode;
class CZkIndexedObject;
class CZkMidiNote;
class CZkPlayingInstance;
struct PlayLaunchParams;
struct ZkMediaRef;
struct ZkPriorityRecord;

namespace ZkInstanceOwners
{
// The instance of a play whose target is the dynamic sequence (CZkDynamicSequence::
// CreatePlayContext); null out of memory.
CZkPlayingInstance* CreateSequencePlay(CZkIndexedObject* sequence, const PlayLaunchParams& params,
                                       CZkHierarchyNode* node, const ZkMediaRef* media,
                                       const ZkPriorityRecord& priority);
// The instance joins the note's voices, of the kind its node's derived MIDI mode asks for
// (CZkMidiNote::VoiceKindForMode): false when the note could not take it.
bool JoinMidiNote(CZkMidiNote* note, CZkPlayingInstance* instance, uint32_t derivedMidiMode);
// The instance leaves the note's voices (which may free the note).
void LeaveMidiNote(CZkMidiNote* note, const CZkPlayingInstance* instance);
} // namespace ZkInstanceOwners
} // namespace ZK::SoundEngine
