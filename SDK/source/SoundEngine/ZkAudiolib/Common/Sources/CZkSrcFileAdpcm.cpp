/*
 * Implements the ADPCM source by checking the header, decoding whole blocks from the stream and
 * carrying a block split between buffers. ParseHeader checks the format chunk and sets the media
 * format. It also derives the frame count, the loop's byte range and the bytes per millisecond. On
 * each pull, GetBuffer passes the buffering gate, fetches stream data and first completes any held
 * block head. It then decodes whole blocks through DecodeBlock into the decode buffer and hands
 * them to FillBuffer. GetBuffer allocates both buffers on first need, and FreeBuffers releases
 * them on StopStream or destruction.
 */
#include "ZkAudiolib/Common/Sources/CZkSrcFileAdpcm.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/Media/MediaHeaderParser.h"
#include "ZkAudiolib/Common/Sources/ZkAdpcmBlocks.h"
#include "ZkAudiolib/Common/Sources/ZkMediaChannels.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
// Byte offsets of the channel count, sample rate and block align in the WAVE format chunk.
constexpr uint32_t kChannelsOffset = 2;
constexpr uint32_t kRateOffset = 4;
constexpr uint32_t kBlockAlignOffset = 12;
// Decoded output is 16-bit. The format word packs the bits into its low 6 bits and the output
// block align, masked to 10 bits, above them.
constexpr uint32_t kOutputBits = 16;
constexpr uint32_t kBlockAlignShift = 6;
constexpr uint32_t kBlockAlignMask = 0x3FF;
constexpr uint32_t kDecodeAlignment = 16;
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

CZkSrcFileAdpcm::~CZkSrcFileAdpcm()
{
    FreeBuffers();
}

// Capacity and held partial bytes are reset along with the pointers, so the next GetBuffer
// reallocates rather than completing a stale block head.
void CZkSrcFileAdpcm::FreeBuffers()
{
    if (m_decode != nullptr)
        ZK::MemoryMgr::Free(kPool, m_decode);
    if (m_partial != nullptr)
        ZK::MemoryMgr::Free(kPool, m_partial);
    m_decode = nullptr;
    m_partial = nullptr;
    m_capacity = 0;
    m_partialBytes = 0;
}

void CZkSrcFileAdpcm::StopStream()
{
    FreeBuffers();
    CZkSrcFileStream::StopStream();
}

ZKRESULT CZkSrcFileAdpcm::ParseHeader(const uint8_t* data, uint32_t size)
{
    ZkMediaChunk format;
    ZkMediaChunk engineChunk;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
    // The bytes are read as they stand (media memory is never written).
    const ZKRESULT parsed = MediaHeaderParser::Parse(const_cast<uint8_t*>(data), size, format, &m_markers, loopStart,
                                                     loopEnd, dataSize, dataOffset, &engineChunk, nullptr, true);
    if (parsed != ZK_Success)
        return parsed;
    // This guarantees the reads at offsets 2, 4 and 12 stay inside the chunk. The stricter
    // kMinFormatBytes check comes after the fields are read.
    if (format.data == nullptr || format.size < kBlockAlignOffset + sizeof(uint16_t))
        return ZK_InvalidFile;
    const uint16_t tag = LoadLittleEndian<uint16_t>(format.data);
    if (tag != ZkAdpcmBlocks::kTagStepTable && tag != ZkAdpcmBlocks::kTagPredictive)
        return ZK_InvalidFile;
    // The decoder trusts these: each channel decodes 36 bytes of every block, the resampler reads
    // the configuration's channels from frames of this format, and the rate divides durations.
    const uint32_t channels = LoadLittleEndian<uint16_t>(format.data + kChannelsOffset);
    const uint32_t rate = LoadLittleEndian<uint32_t>(format.data + kRateOffset);
    const uint32_t blockAlign = LoadLittleEndian<uint16_t>(format.data + kBlockAlignOffset);
    if (format.size < kMinFormatBytes || channels == 0 || rate == 0 ||
        blockAlign != ZkAdpcmBlocks::kChannelBlockBytes * channels)
        return ZK_InvalidFile;
    // Another count named than the blocks hold would have the resampler read the decoded frames
    // with the wrong stride: garbled sound.
    const ZkChannelConfig config =
        ZkMediaChannels::ConfigFor(ZkChannelConfig(MediaHeaderParser::ChannelWordOf(format)), channels);
    if (config.NumChannels() != channels)
        return ZK_InvalidFile;

    // Two channels give an output block align of 4 and a format word of 16 | 4 << 6 = 272.
    m_instance->SetMediaFormat(
        ZkAudioFormat{rate, config, kOutputBits | ((2 * channels) & kBlockAlignMask) << kBlockAlignShift});
    const ZKRESULT kept = KeepHeaderBlock(engineChunk.data, engineChunk.size, IsMemoryStream());
    if (kept != ZK_Success)
        return kept;
    if (IsMemoryStream())
        m_streamFlags |= kHeaderInMedia;

    m_formatTag = tag;
    m_channels = static_cast<uint16_t>(channels);
    m_blockAlign = blockAlign;
    m_framesPerBlock = ZkAdpcmBlocks::kFramesPerBlock;
    // Whole blocks only: a half block at the end is never decoded (it would be spliced onto the
    // next pass's first block).
    const uint32_t blocks = dataSize / blockAlign;
    const uint64_t totalFrames = uint64_t{blocks} * m_framesPerBlock;
    if (totalFrames == 0 || totalFrames > UINT32_MAX)
        return ZK_InvalidFile;
    m_totalFrames = static_cast<uint32_t>(totalFrames);
    m_dataOffset = dataOffset;
    m_dataSize = blocks * blockAlign;
    const uint64_t dataEnd = uint64_t{dataOffset} + m_dataSize;
    if (dataEnd > UINT32_MAX)
        return ZK_InvalidFile;

    // Byte bounds round to whole blocks. With 64 frames per block, loopStart 100 starts at block
    // 1, and loopEnd 300 gives (301) / 64 = 4, ending before block 4.
    if (loopEnd != 0 && m_loopsLeft != 1)
    {
        // The stream loops whole blocks; the frame positions keep the exact loop.
        const uint64_t startByte = dataOffset + uint64_t{blockAlign} * (loopStart / m_framesPerBlock);
        const uint64_t endByte = dataOffset + uint64_t{blockAlign} * ((uint64_t{loopEnd} + 1) / m_framesPerBlock);
        if (endByte <= startByte || startByte > dataEnd || endByte > dataEnd)
            return ZK_InvalidFile;
        m_loopStartByte = static_cast<uint32_t>(startByte);
        m_loopEndByte = static_cast<uint32_t>(endByte);
        m_loopStart = loopStart;
        m_loopEnd = loopEnd;
    }
    else
    {
        m_loopStartByte = dataOffset;
        m_loopEndByte = static_cast<uint32_t>(dataEnd);
        m_loopStart = 0;
        m_loopEnd = m_totalFrames - 1;
    }
    // A failure here returns ZK_Fail rather than ZK_InvalidFile.
    if (m_loopStart >= m_loopEnd || m_loopStart >= m_totalFrames || m_loopEnd >= m_totalFrames)
        return ZK_Fail;

    // The rate is computed in double before narrowing. At 48000 Hz with a block align of 72 and 64
    // frames per block, this gives 54 bytes per ms.
    m_bytesPerMs = static_cast<float>(static_cast<double>(rate) * blockAlign / m_framesPerBlock / kMillisecondsPerSecond);
    m_streamLoops = m_loopsLeft;
    const ZKRESULT applied = ApplyHeuristics();
    if (applied != ZK_Success)
        return applied;
    // Requires stream buffers of at least one whole block.
    return Stream()->SetMinimalBufferSize(blockAlign);
}

// Rounds down to the block start. Frame 130 at 64 per block gives restart frame 128 and an offset
// of the data start plus two block aligns.
ZKRESULT CZkSrcFileAdpcm::FindBlock(uint32_t frame, uint32_t& restartFrame, uint32_t& byteOffset)
{
    const uint32_t block = frame / m_framesPerBlock;
    restartFrame = block * m_framesPerBlock;
    byteOffset = m_dataOffset + block * m_blockAlign;
    return ZK_Success;
}

// Each channel's sub-block follows the previous one in the block. The decoders write from out + c
// with a stride of m_channels, which interleaves the channels.
void CZkSrcFileAdpcm::DecodeBlock(const uint8_t* block, int16_t* out) const
{
    for (uint32_t c = 0; c < m_channels; ++c)
    {
        const uint8_t* channel = block + c * ZkAdpcmBlocks::kChannelBlockBytes;
        if (m_formatTag == ZkAdpcmBlocks::kTagStepTable)
            ZkAdpcmBlocks::DecodeStepTable(channel, out + c, m_channels);
        else
            ZkAdpcmBlocks::DecodePredictive(channel, out + c, m_channels);
    }
}

// Render path: the decode buffer is allocated once (pool 5), then nothing is.
ZKRESULT CZkSrcFileAdpcm::GetBuffer(ZkPipelineBuffer& buffer)
{
    // The result goes into both state and status. Any result other than data or end-of-data clears
    // validFrames, so a failed call hands out no frames.
    const auto finish = [&buffer](ZKRESULT result) {
        if (result != ZK_DataReady && result != ZK_NoMoreData)
            buffer.validFrames = 0;
        buffer.state = result;
        buffer.status = result;
        return result;
    };
    if (m_blockAlign == 0)
        return finish(ZK_Fail);
    const ZKRESULT gate = BufferingGate();
    if (gate != ZK_Success)
        return finish(gate);
    PostBuffering();
    // The stream is finished only when the last buffer was fetched and no block head is still
    // held.
    if (BytesHeld() == 0)
    {
        if ((m_streamFlags & kLastBuffer) != 0 && m_partialBytes == 0)
        {
            buffer.validFrames = 0;
            return finish(ZK_NoMoreData);
        }
        const ZKRESULT fetched = FetchBuffer();
        if (fetched != ZK_DataReady && fetched != ZK_NoMoreData)
            return finish(fetched);
    }
    if (m_decode == nullptr)
    {
        // At least one block, whatever the engine's buffer: a smaller buffer would never decode one.
        const uint32_t frames = std::max<uint32_t>(ZkAudioSettings::FramesPerBuffer(), m_framesPerBlock);
        m_decode = static_cast<int16_t*>(
            ZK::MemoryMgr::Malign(kPool, size_t{frames} * m_channels * sizeof(int16_t), kDecodeAlignment));
        if (m_decode == nullptr)
            return finish(ZK_Fail);
        m_capacity = frames;
    }
    uint32_t blocks = 0;
    uint32_t room = m_capacity;
    if (m_partialBytes != 0)
    {
        // need is the remainder of the split block. The new buffer must hold all of it, because a
        // second partial wait is not kept.
        const uint32_t need = m_blockAlign - m_partialBytes;
        if (BytesHeld() < need)
            return finish(ZK_Fail); // the file ends inside the block
        std::memcpy(m_partial + m_partialBytes, Data(), need);
        DecodeBlock(m_partial, m_decode);
        Consume(need);
        m_partialBytes = 0;
        ++blocks;
        room -= m_framesPerBlock;
    }
    // This is bounded both by whole blocks held and by whole blocks of room left.
    const uint32_t whole = std::min(BytesHeld() / m_blockAlign, room / m_framesPerBlock);
    for (uint32_t i = 0; i < whole; ++i, ++blocks)
    {
        DecodeBlock(Data(), m_decode + size_t{blocks} * m_framesPerBlock * m_channels);
        Consume(m_blockAlign);
    }
    // Held bytes of a block or more stay for the next call, since the decode buffer filled first.
    // A smaller remainder is copied to the partial block and the buffer is dropped, so the next
    // call fetches more data.
    if (BytesHeld() < m_blockAlign)
    {
        if (BytesHeld() != 0)
        {
            if (m_partial == nullptr)
                m_partial = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, m_blockAlign));
            if (m_partial == nullptr)
                return finish(ZK_Fail);
            m_partialBytes = static_cast<uint16_t>(BytesHeld());
            std::memcpy(m_partial, Data(), m_partialBytes);
        }
        DropHeldBuffer();
    }
    const ZkAudioFormat& format = Format();
    // The frame count may be 0 when nothing decoded. Block counts times frames per block are laid
    // out contiguously from m_decode.
    return finish(FillBuffer(reinterpret_cast<const uint8_t*>(m_decode), blocks * m_framesPerBlock,
                             format.sampleRate, format.channelConfig, buffer));
}
} // namespace ZK::SoundEngine
