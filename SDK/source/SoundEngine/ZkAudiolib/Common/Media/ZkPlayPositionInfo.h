// ZkPlayPositionInfo: what a source reports about its play position, as it travels with the block a
// voice pulls through its stages and reaches the play-position records the game reads
// (Playback/PlayPositionRepository.h).
//
// Threading: the thread rendering the voice. Ownership: a plain record.
#pragma once

#include <cstdint>

namespace ZK::SoundEngine
{
struct ZkPlayPositionInfo
{
    // A position or duration not known yet.
    static constexpr uint32_t kUnknownSamples = 0xFFFFFFFFu;

    uint32_t positionSamples;
    float rate;
    uint32_t durationSamples;
    uint32_t sampleRate;
};
} // namespace ZK::SoundEngine
