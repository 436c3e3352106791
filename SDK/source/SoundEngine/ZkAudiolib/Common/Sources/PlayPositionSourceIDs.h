// The ids a source gives its play-position entries: the audio node that plays and its media. The
// play-position records are keyed by the reporting source (a CZkVoiceSource), which stays in the
// records only while it plays (Stop takes it out first), so the ids can be read from it. The engine
// hands this answer to the repository it makes.
//
// Threading: the game's thread, under the play-position repository's lock; the ids read do not
// change while the source plays. Ownership: none (one static answer).
#pragma once

#include "ZkAudiolib/Common/Playback/IZkPlayPositionSources.h"

namespace ZK::SoundEngine
{
const IZkPlayPositionSources& PlayPositionSourceIDs();
} // namespace ZK::SoundEngine
