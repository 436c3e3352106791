#include "ZkAudiolib/Common/Sources/CZkPcmCodec.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/Bytes/ZkWaveSubFormat.h"
#include "ZkAudiolib/Common/Media/ZkSourceCursor.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"
#include "ZkAudiolib/Common/Sources/ZkMediaChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kBitsPerSampleMask = 0x3F;
constexpr uint32_t kBlockAlignMask = 0x3FF;
constexpr uint32_t kBlockAlignShift = 6;
constexpr uint32_t kIntegerBits = 16;
constexpr uint32_t kFloatBits = 32;
constexpr float kMillisecondsPerSecond = 1000.0f;
// What a run of frames of mono float media that are not finite is handed out as.
alignas(16) constexpr float kSilence[CZkPcmCodec::kSilentFrames] = {};

// What the format chunk says of its samples: whether they are read as this size says (16-bit ones
// as integers, 32-bit ones as floats), and whether they are ambisonic channels. A chunk without a
// sub-format leaves it to the size.
struct SampleKind
{
    bool readable = false;
    bool ambisonic = false;
};

SampleKind SampleKindOf(const ZkMediaChunk& chunk, uint32_t bits)
{
    if (bits != kIntegerBits && bits != kFloatBits)
        return {};
    if (!ZkWaveSubFormat::IsPresent(chunk.data, chunk.size))
        return {true, false};
    const bool floatSamples = bits == kFloatBits;
    if (ZkWaveSubFormat::Is(chunk.data, ZkWaveSubFormat::For(floatSamples, false)))
        return {true, false};
    if (ZkWaveSubFormat::Is(chunk.data, ZkWaveSubFormat::For(floatSamples, true)))
        return {true, true};
    return {};
}

// The ambisonic configuration of the channels; invalid (no channels) for a count the panner has no
// order for, whose channels it could not place.
ZkChannelConfig AmbisonicConfigOf(uint32_t channels)
{
    if (channels > 0xFF || CZkSpeakerPan::OrderIndexOfChannelCount(channels) == CZkSpeakerPan::kInvalidOrderIndex)
        return ZkChannelConfig();
    return ZkChannelConfig((ZkChannelConfigType_Ambisonic << 8) | channels);
}

bool IsFinite(const uint8_t* sample)
{
    float value;
    std::memcpy(&value, sample, sizeof(float));
    return std::isfinite(value);
}
} // namespace

IZkSoftwareCodec* CZkPcmCodec::Create()
{
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkPcmCodec));
    return memory != nullptr ? new (memory) CZkPcmCodec() : nullptr;
}

ZKRESULT CZkPcmCodec::ParseFormat(const ZkCodecHeader& header, ZkCodecFormat& format)
{
    const ZkMediaChunk& chunk = header.format;
    if (chunk.data == nullptr || chunk.size < sizeof(uint16_t))
        return ZK_InvalidFile;
    if (ZK::LoadLittleEndian<uint16_t>(chunk.data) != kFormatTagExtensible)
        return ZK_UnsupportedFormat;
    if (chunk.size < kFormatBytes)
        return ZK_InvalidFile;
    const uint32_t channels = ZK::LoadLittleEndian<uint16_t>(chunk.data + 2);
    const uint32_t rate = ZK::LoadLittleEndian<uint32_t>(chunk.data + 4);
    const uint32_t blockAlign = ZK::LoadLittleEndian<uint16_t>(chunk.data + 12);
    const uint32_t bits = ZK::LoadLittleEndian<uint16_t>(chunk.data + 14);
    const SampleKind kind = SampleKindOf(chunk, bits);
    const ZkChannelConfig config = kind.ambisonic ? AmbisonicConfigOf(channels)
                                                  : ZkMediaChannels::ConfigFor(ZkChannelConfig(header.channelWord), channels);

    // The fields must agree: the resampler reads the configuration's channel count per frame from
    // blocks of this size.
    if (blockAlign == 0 || blockAlign != channels * bits / 8)
        return ZK_InvalidFile;
    if (config.NumChannels() != channels)
        return ZK_InvalidFile;
    // 32-bit integer PCM read as floats is noise, NaN and infinities among it.
    if (!kind.readable)
        return ZK_UnsupportedFormat;

    const uint32_t totalFrames = header.dataSize / blockAlign;
    const uint64_t dataEnd = uint64_t{header.dataOffset} + header.dataSize;
    // The frames end where the last whole block does: bytes after it are a torn frame, which a
    // loop back to the start would otherwise complete with the loop's first bytes (a frame made of
    // two places in the media that the codec hands out from its partial block).
    const uint64_t framesEnd = uint64_t{header.dataOffset} + uint64_t{totalFrames} * blockAlign;
    uint64_t loopStartByte = header.dataOffset;
    uint64_t loopEndByte = framesEnd;
    if (header.loopEnd != 0)
    {
        loopStartByte = header.dataOffset + uint64_t{blockAlign} * header.loopStart;
        loopEndByte = header.dataOffset + uint64_t{blockAlign} * (uint64_t{header.loopEnd} + 1);
    }
    const float bytesPerMs = static_cast<float>(blockAlign) * static_cast<float>(rate) / kMillisecondsPerSecond;
    if (totalFrames == 0 || dataEnd > UINT32_MAX || loopStartByte > framesEnd || loopEndByte > framesEnd ||
        !(bytesPerMs > 0.0f))
        return ZK_InvalidFile;

    format.sampleRate = rate;
    format.channelConfig = config;
    format.formatWord = (bits & kBitsPerSampleMask) | (blockAlign & kBlockAlignMask) << kBlockAlignShift;
    format.totalFrames = totalFrames;
    format.loopStartByte = static_cast<uint32_t>(loopStartByte);
    format.loopEndByte = static_cast<uint32_t>(loopEndByte);
    format.bytesPerMs = bytesPerMs;
    format.blockAlign = static_cast<uint16_t>(blockAlign);
    format.unitBytes = blockAlign;
    m_blockAlign = static_cast<uint16_t>(blockAlign);
    m_floatSamples = bits == kFloatBits;
    m_channels = channels;
    return ZK_Success;
}

CZkPcmCodec::~CZkPcmCodec()
{
    DropState();
    if (m_planar != nullptr)
        ZK::MemoryMgr::Free(kPool, m_planar);
}

ZKRESULT CZkPcmCodec::Start(ZkSourceCursor&)
{
    if (!HandsOutPlanar() || (m_planar != nullptr && m_planarChannels == m_channels))
        return ZK_Success;
    if (m_planar != nullptr)
        ZK::MemoryMgr::Free(kPool, m_planar);
    m_planar = static_cast<float*>(ZK::MemoryMgr::Malloc(kPool, sizeof(float) * kPlanarFrames * m_channels));
    m_planarChannels = m_planar != nullptr ? m_channels : 0;
    return m_planar != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

void CZkPcmCodec::Deinterleave(const uint8_t* data, uint32_t frames)
{
    for (uint32_t channel = 0; channel < m_channels; ++channel)
    {
        float* out = m_planar + size_t{channel} * frames;
        const uint8_t* in = data + sizeof(float) * channel;
        for (uint32_t frame = 0; frame < frames; ++frame, in += m_blockAlign)
        {
            std::memcpy(&out[frame], in, sizeof(float));
            if (!std::isfinite(out[frame]))
                out[frame] = 0.0f;
        }
    }
}

uint32_t CZkPcmCodec::FiniteRun(const uint8_t* data, uint32_t frames, bool& silent) const
{
    silent = false;
    if (!m_floatSamples || frames == 0)
        return frames;
    const auto finiteAt = [data](uint32_t frame) { return IsFinite(data + sizeof(float) * frame); };
    silent = !finiteAt(0);
    uint32_t run = 1;
    while (run < frames && finiteAt(run) != silent)
        ++run;
    return silent ? std::min(run, kSilentFrames) : run;
}

ZKRESULT CZkPcmCodec::HoldTail(const uint8_t* data, uint32_t bytes)
{
    if (m_partial == nullptr)
    {
        m_partial = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, m_blockAlign));
        if (m_partial == nullptr)
            return ZK_Fail;
    }
    std::memcpy(m_partial + m_partialBytes, data, bytes);
    m_partialBytes = static_cast<uint16_t>(m_partialBytes + bytes);
    return ZK_Success;
}

// Render path: frames are handed out in place or de-interleaved into the planar block made by Start;
// the partial block is allocated once.
ZKRESULT CZkPcmCodec::Decode(ZkSourceCursor& cursor, uint32_t framesWanted, ZkDecodedFrames& out, bool wait)
{
    out = ZkDecodedFrames{};
    m_consumed = 0;
    if (m_blockAlign == 0 || m_partialDelivered)
        return ZK_Fail;
    for (;;)
    {
        const uint8_t* data = nullptr;
        uint32_t bytes = 0;
        const ZKRESULT got = cursor.GetData(data, bytes, wait);
        if (got != ZK_DataReady)
            return got;
        if (m_partialBytes != 0)
        {
            // The head of this buffer completes the frame the last one began.
            const uint32_t take = std::min<uint32_t>(m_blockAlign - m_partialBytes, bytes);
            if (HoldTail(data, take) != ZK_Success)
                return ZK_Fail;
            if (m_partialBytes < m_blockAlign)
            {
                cursor.Advance(take);
                continue;
            }
            m_consumed = take;
            m_partialDelivered = true;
            // One frame is planar and interleaved alike.
            for (uint32_t at = 0; m_floatSamples && at < m_blockAlign; at += sizeof(float))
            {
                if (!IsFinite(m_partial + at))
                    std::memset(m_partial + at, 0, sizeof(float));
            }
            out = ZkDecodedFrames{m_partial, 1, 1};
            return ZK_DataReady;
        }
        const uint32_t whole = bytes / m_blockAlign;
        bool silent = false;
        uint32_t frames = 0;
        if (HandsOutPlanar())
        {
            if (m_planar == nullptr || m_planarChannels != m_channels)
                return ZK_Fail; // not started
            frames = std::min({framesWanted, whole, kPlanarFrames});
            Deinterleave(data, frames);
        }
        else
            frames = FiniteRun(data, std::min(framesWanted, whole), silent);
        m_consumed = frames * m_blockAlign;
        const uint32_t tail = bytes - whole * m_blockAlign;
        if (frames == whole && tail != 0)
        {
            // The buffer ends inside a frame: its head waits in the partial block for the rest.
            if (HoldTail(data + m_consumed, tail) != ZK_Success)
                return ZK_Fail;
            m_consumed += tail;
        }
        if (frames == 0)
        {
            if (tail == 0)
                return ZK_NoDataReady;
            cursor.Advance(m_consumed);
            m_consumed = 0;
            continue;
        }
        const uint8_t* handedOut = data;
        if (HandsOutPlanar())
            handedOut = reinterpret_cast<const uint8_t*>(m_planar);
        else if (silent)
            handedOut = reinterpret_cast<const uint8_t*>(kSilence);
        out = ZkDecodedFrames{handedOut, frames, frames};
        return ZK_DataReady;
    }
}

void CZkPcmCodec::Release(ZkSourceCursor& cursor)
{
    cursor.Advance(m_consumed);
    m_consumed = 0;
    if (m_partialDelivered)
    {
        m_partialDelivered = false;
        m_partialBytes = 0;
    }
}

void CZkPcmCodec::DropState()
{
    if (m_partial != nullptr)
        ZK::MemoryMgr::Free(kPool, m_partial);
    m_partial = nullptr;
    m_partialBytes = 0;
    m_partialDelivered = false;
    m_consumed = 0;
}

void CZkPcmCodec::SeekToFrame(uint32_t frame, uint32_t& restartFrame, uint32_t& byteOffset)
{
    restartFrame = frame;
    byteOffset = frame * m_blockAlign;
}
} // namespace ZK::SoundEngine
