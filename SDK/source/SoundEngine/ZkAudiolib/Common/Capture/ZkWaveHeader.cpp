/*
 * Writes a RIFF/WAVE header with an extensible format chunk and an empty data chunk. It writes
 * either the full 40-byte format body with valid bits, channel mask and sub-format, or the
 * engine's 24-byte form carrying the channel config word. The RIFF size is written as 0xFFFFFFFF
 * and the data size as 0.
 */
#include "ZkAudiolib/Common/Capture/ZkWaveHeader.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/Bytes/ZkFourCC.h"
#include "ZkAudiolib/Common/Bytes/ZkWaveSubFormat.h"

#include <cstring>

namespace ZK::SoundEngine::ZkWaveHeader
{
namespace
{
constexpr uint16_t kExtensibleFormatTag = 0xFFFE;
constexpr uint32_t kExtensibleFormatBytes = 40;
constexpr uint32_t kEngineFormatBytes = 24;
constexpr uint32_t kProvisionalRiffSize = 0xFFFFFFFFu;

uint16_t BitsPerSample(uint32_t sampleFormat)
{
    // Only the 16-bit integer format keeps 16 bits; every other sample format is written as 32
    // bits.
    return sampleFormat == kSampleFormatInt16 ? 16 : 32;
}
} // namespace

uint16_t BlockAlign(uint32_t sampleFormat, ZkChannelConfig config)
{
    // Example: 2 channels of 16-bit samples give 2 x 2 = 4 bytes per frame.
    return static_cast<uint16_t>(config.NumChannels() * (BitsPerSample(sampleFormat) / 8u));
}

uint32_t Build(uint32_t sampleRate, uint32_t sampleFormat, bool engineForm, ZkChannelConfig config, uint8_t* out)
{
    const uint16_t blockAlign = BlockAlign(sampleFormat, config);
    StoreLittleEndian(out + 0, ZkFourCC("RIFF"));
    StoreLittleEndian(out + 4, kProvisionalRiffSize);
    StoreLittleEndian(out + 8, ZkFourCC("WAVE"));
    StoreLittleEndian(out + 12, ZkFourCC("fmt "));
    StoreLittleEndian(out + 16, engineForm ? kEngineFormatBytes : kExtensibleFormatBytes);
    StoreLittleEndian(out + 20, kExtensibleFormatTag);
    StoreLittleEndian(out + 22, static_cast<uint16_t>(config.NumChannels()));
    StoreLittleEndian(out + 24, sampleRate);
    // Byte rate, e.g. a 48000 Hz stereo float stream: 8 x 48000 = 384000.
    StoreLittleEndian(out + 28, static_cast<uint32_t>(blockAlign) * sampleRate);
    StoreLittleEndian(out + 32, blockAlign);
    StoreLittleEndian(out + 34, BitsPerSample(sampleFormat));
    if (engineForm)
    {
        // Engine form: extension size and valid bits both 0, then the config word where the mask
        // would be; the data chunk header at 44 makes the header end at byte 52.
        StoreLittleEndian(out + 36, uint16_t{0});
        StoreLittleEndian(out + 38, uint16_t{0});
        StoreLittleEndian(out + 40, config.word);
        StoreLittleEndian(out + 44, ZkFourCC("data"));
        StoreLittleEndian(out + 48, uint32_t{0});
        return kEngineHeaderBytes;
    }
    StoreLittleEndian(out + 36, ZkWaveSubFormat::kExtensionBytes);
    // Every bit of a sample is valid. (A zero here reads as "padded samples", which common WAVE
    // readers refuse.)
    StoreLittleEndian(out + 38, BitsPerSample(sampleFormat));
    StoreLittleEndian(out + 40, config.Mask());
    // The sub-format says how the samples are read: float samples labelled integer PCM are noise
    // to every reader, this engine's own codec included.
    const bool floatSamples = sampleFormat != kSampleFormatInt16;
    std::memcpy(out + 44, ZkWaveSubFormat::For(floatSamples, config.Type() == ZkChannelConfigType_Ambisonic),
                ZkWaveSubFormat::kBytes);
    StoreLittleEndian(out + 60, ZkFourCC("data"));
    StoreLittleEndian(out + 64, uint32_t{0});
    return kExtensibleHeaderBytes;
}
} // namespace ZK::SoundEngine::ZkWaveHeader
