// IZkPlayPositionSources: what the play-position records ask of the sources they are keyed by:
// the ids of the sound that plays and of its media, for the entries the game reads. The records
// know a source only as a key; the voice sources above the plays answer
// (Sources/PlayPositionSourceIDs.h), and the engine hands them to the repository it makes.
//
// Threading: the game's thread, under the repository's lock; the ids read do not change while the
// source plays. Ownership: none.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

namespace ZK::SoundEngine
{
class IZkPlayPositionSources
{
public:
    // 1 with both ids; 2 (both 0) for a null source.
    virtual ZKRESULT SourceIDs(const void* source, ZkUniqueID& audioNodeID, ZkUniqueID& mediaID) const = 0;

protected:
    ~IZkPlayPositionSources() = default;
};
} // namespace ZK::SoundEngine
