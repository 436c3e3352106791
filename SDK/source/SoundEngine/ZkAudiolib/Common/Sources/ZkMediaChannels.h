// The channel configuration a source plays uncompressed or ADPCM media with, from the channel word
// of its format chunk (made a configuration by the media header parser) and the channels its
// samples hold. The resampler reads the configuration's channel count from every frame, so a
// configuration that names another count than the samples hold would garble the sound: such
// media are refused. A word that names no channel at all (a speaker mask of 0: channels not
// assigned to speakers, which WAVE files may carry) plays the samples' channels as an anonymous
// configuration.
//
// Threading and ownership: a pure function.
#pragma once

#include <ZK/SoundEngine/Common/ZkChannelConfig.h>

#include <cstdint>

namespace ZK::SoundEngine::ZkMediaChannels
{
// The configuration to play with. The caller refuses the media when it does not hold exactly the
// samples' channels.
constexpr ZkChannelConfig ConfigFor(ZkChannelConfig named, uint32_t channels)
{
    return named.NumChannels() == 0 ? ZkChannelConfig::Anonymous(channels) : named;
}
} // namespace ZK::SoundEngine::ZkMediaChannels
