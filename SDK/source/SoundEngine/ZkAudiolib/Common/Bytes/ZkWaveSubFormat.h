// Sub-format GUIDs of the extensible WAVE format chunk (format tag 0xFFFE, extension of at least
// 22 bytes), as the file stores them (Data1 to Data3 little-endian, then the last 8 bytes): they
// say how the samples are to be read, whatever their size.
//
// Threading and ownership: constants and pure functions.
#pragma once

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"

#include <cstdint>
#include <cstring>

namespace ZK::ZkWaveSubFormat
{
constexpr uint32_t kBytes = 16;
// Offset of the sub-format in the format chunk's body, and the extension size that holds it.
constexpr uint32_t kOffset = 24;
constexpr uint32_t kExtensionSizeOffset = 16;
constexpr uint16_t kExtensionBytes = 22;

// {00000001-0000-0010-8000-00AA00389B71}: integer PCM.
constexpr uint8_t kPcm[kBytes] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// {00000003-0000-0010-8000-00AA00389B71}: IEEE float.
constexpr uint8_t kIeeeFloat[kBytes] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// {00000001-0721-11D3-8644-C8C1CA000000}: ambisonic B-format PCM.
constexpr uint8_t kAmbisonicPcm[kBytes] = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                           0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
// {00000003-0721-11D3-8644-C8C1CA000000}: ambisonic B-format IEEE float.
constexpr uint8_t kAmbisonicIeeeFloat[kBytes] = {0x03, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                                 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

// The sub-format of samples of a kind: integer or float, as speaker channels or ambisonic ones.
constexpr const uint8_t (&For(bool floatSamples, bool ambisonic))[kBytes]
{
    if (ambisonic)
        return floatSamples ? kAmbisonicIeeeFloat : kAmbisonicPcm;
    return floatSamples ? kIeeeFloat : kPcm;
}

// Whether a format chunk body of size bytes carries a sub-format: it holds the whole extension and
// says so in its extension size. Shorter bodies (the engine's own short forms, media decoded ahead
// of play from a format without one) leave the sample type to the sample size.
inline bool IsPresent(const uint8_t* body, uint32_t size)
{
    if (size < kOffset + kBytes)
        return false;
    return LoadLittleEndian<uint16_t>(body + kExtensionSizeOffset) >= kExtensionBytes;
}

inline bool Is(const uint8_t* body, const uint8_t (&guid)[kBytes])
{
    return std::memcmp(body + kOffset, guid, kBytes) == 0;
}
} // namespace ZK::ZkWaveSubFormat
