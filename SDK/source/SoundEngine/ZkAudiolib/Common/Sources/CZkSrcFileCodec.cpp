/*
 * Builds PCM-codec sources in the voice pool and runs the render side of a codec source. GetBuffer
 * posts the stream's buffering and lets the codec decode from the cursor. It then attaches the
 * frames and walks the frames read in pieces that stop at the loop end, or at the media end on the
 * last pass, collecting markers and advancing the position for each piece. The codec flags taken
 * with the format decide pitch handling, hand-over and the frame step, and the mapping kind picks
 * the channel converter.
 */
#include "ZkAudiolib/Common/Sources/CZkSrcFileCodec.h"

#include "ZkAudiolib/Common/Buffers/ChannelMap.h"
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/Pipeline/ZkVoiceMarkers.h"
#include "ZkAudiolib/Common/Sources/CZkPcmCodec.h"

#include <algorithm>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
// Placement-constructs the source in the voice pool; returns null when the pool has no room.
CZkSrcFileCodec* MakeSource(void* context, uint32_t kind)
{
    void* memory = ZK::MemoryMgr::Malloc(CZkVoiceSource::kPool, sizeof(CZkSrcFileCodec));
    if (memory == nullptr)
        return nullptr;
    auto* source = new (memory) CZkSrcFileCodec(static_cast<CZkPlayingInstance*>(context), &CZkPcmCodec::Create);
    source->SetKind(kind);
    return source;
}

// The resampler's channel mappings over the engine's channel maps.
uint8_t MapIdentity(const ZkChannelConfig* config, uint32_t index)
{
    return static_cast<uint8_t>(ChannelMap::Identity(*config, index));
}
uint8_t MapLfeLast(const ZkChannelConfig* config, uint32_t index)
{
    return static_cast<uint8_t>(ChannelMap::LfeLast(*config, index));
}
uint8_t MapByTable(const ZkChannelConfig* config, uint32_t index)
{
    return static_cast<uint8_t>(ChannelMap::ByTable(*config, index));
}
} // namespace

void* CZkSrcFileCodec::CreateFileSource(void* context)
{
    return MakeSource(context, kSourceKindStreamed);
}

void* CZkSrcFileCodec::CreateBankSource(void* context)
{
    return MakeSource(context, kSourceKindInMemory);
}

float CZkSrcFileCodec::GetPitch()
{
    // A resampling codec reports 0 instead of the base pitch.
    if ((m_codecFlags & kCodecResamples) != 0)
        return 0.0f;
    return CZkVoiceSource::GetPitch();
}

const ZkChannelConverter* CZkSrcFileCodec::GetConverter()
{
    CZkResampler::ChannelMappingFn mapping = nullptr;
    switch (m_mappingKind)
    {
    case kChannelMappingIdentity: mapping = &MapIdentity; break;
    case kChannelMappingByMask: mapping = &MapLfeLast; break;
    case kChannelMappingByTable: mapping = &MapByTable; break;
    default: return nullptr;
    }
    // Rebuilt into the member on each call, so the returned pointer stays valid while the source
    // lives; an unknown mapping kind gives null.
    m_converter = ZkChannelConverter{&Format().channelConfig, mapping};
    return &m_converter;
}

ZKRESULT CZkSrcFileCodec::PostBuffering()
{
    const ZkCursorBuffering buffering = m_cursor.QueryBuffering();
    PostStreamBuffering(buffering.bytes, m_cursor.BytesPerMs(), buffering.status);
    return buffering.status;
}

// Render path: the codec's frames are handed out where they lie; markers go to the voice's array.
ZKRESULT CZkSrcFileCodec::GetBuffer(ZkPipelineBuffer& buffer)
{
    const auto finish = [&buffer](ZKRESULT result) {
        buffer.state = result;
        buffer.status = result;
        return result;
    };
    // A failed prefetch decode or a missing codec yields an empty buffer and failure.
    if ((m_ownFlags & kCodecFailed) != 0 || m_codec == nullptr)
    {
        buffer.validFrames = 0;
        return finish(ZK_Fail);
    }
    PostBuffering();
    m_cursor.SetPriority(static_cast<int8_t>(m_instance->IntegerPriority()));
    ZkDecodedFrames decoded;
    const ZKRESULT result = m_codec->Decode(m_cursor, buffer.maxFrames, decoded, WaitForData());
    if (result != ZK_DataReady || decoded.frames == 0)
    {
        buffer.validFrames = 0;
        // A ready result with no frames is reported as not ready, so an empty decode is never
        // passed on as data.
        return finish(result == ZK_DataReady ? ZK_NoDataReady : result);
    }
    m_flags &= static_cast<uint8_t>(~kFlagWaitForBuffering);
    const ZkAudioFormat& format = Format();
    buffer.AttachData(const_cast<uint8_t*>(decoded.data), static_cast<uint16_t>(decoded.frames), format.channelConfig);
    buffer.markers = ZkMarkerWindow{};
    // The scale converts frames read to frames handed out: 441 read yielding 480 gives about
    // 1.088. A count of 0 read counts as 1.
    const float scale = decoded.framesRead != 0 ? static_cast<float>(decoded.frames) / decoded.framesRead : 1.0f;
    buffer.position = m_position.Snapshot(scale);

    // The loop in pieces: none crosses the loop end (or the media's end on the last pass).
    ZKRESULT status = ZK_DataReady;
    uint32_t left = decoded.framesRead;
    uint32_t offset = 0;
    while (left != 0)
    {
        // Example: position 900, loop end 999, 256 read. The first piece is 100 frames, Advance
        // wraps to the loop start, and the second piece takes the other 156 at marker offset 100 x
        // scale. A position already at or past the end takes all that is left.
        const uint32_t end = m_position.OnLastPass() ? m_position.length : m_position.loopEnd + 1;
        const uint32_t toEnd = end > m_position.position ? end - m_position.position : left;
        const uint32_t piece = std::min(left, toEnd);
        const ZKRESULT collected = AppendMarkers(m_markers, buffer, m_position.position, piece, offset, scale);
        if (collected != ZK_Success)
            return finish(collected);
        bool looped = false;
        status = m_position.Advance(piece, looped);
        offset += static_cast<uint32_t>(static_cast<float>(piece) * scale);
        left -= piece;
        // No more data ends the walk even with frames left.
        if (status == ZK_NoMoreData)
            break;
    }
    return finish(status);
}

void CZkSrcFileCodec::ReleaseBuffer()
{
    if (m_codec != nullptr)
        m_codec->Release(m_cursor);
}

float CZkSrcFileCodec::GetDuration()
{
    return m_position.LoopTimeMs(m_loops);
}

ZKRESULT CZkSrcFileCodec::StopLooping()
{
    // Both the position's count and the source's count become 1, so the current pass is the last;
    // the codec is told after the cursor.
    m_position.loopsLeft = 1;
    m_loops = 1;
    const ZKRESULT stopped = m_cursor.StopLooping();
    if (m_codec != nullptr)
        m_codec->LoopsChanged();
    return stopped;
}

bool CZkSrcFileCodec::HandlesPitch()
{
    return (m_codecFlags & (kCodecResamples | kCodecHandsOver)) == (kCodecResamples | kCodecHandsOver);
}

ZKRESULT CZkSrcFileCodec::HandOver(CZkVoiceSource* next)
{
    if (next == nullptr)
        return ZK_InvalidParameter;
    // The static_cast relies on IsCodecSource. When either side cannot take over the pitch,
    // nothing is handed over and success is returned.
    if (HandlesPitch() && next->HandlesPitch() && next->IsCodecSource() && m_codec != nullptr)
    {
        IZkSoftwareCodec* nextCodec = static_cast<CZkSrcFileCodec*>(next)->Codec();
        if (nextCodec != nullptr)
            return m_codec->HandOver(*nextCodec);
    }
    return ZK_Success;
}

ZKRESULT CZkSrcFileCodec::RelocateMedia(const uint8_t* newAddress, const uint8_t* oldAddress)
{
    if (m_headerBlock != nullptr && !m_ownsHeaderBlock)
    {
        // Keeps the block's offset within the media: a block 64 bytes past the old base ends up 64
        // bytes past the new one. The envelope is then rebuilt over the moved bytes, and an owned
        // copy stays where it is.
        m_headerBlock = const_cast<uint8_t*>(newAddress) + (m_headerBlock - oldAddress);
        m_envelope = ZkEnvelopeTable::FromBytes(m_headerBlock, m_headerBlockSize);
    }
    m_cursor.RelocateMemory(newAddress, oldAddress);
    return ZK_Success;
}

float CZkSrcFileCodec::GetEnvelopeValue()
{
    return m_envelope.Lookup(m_envelopeIndex, m_position.position);
}

uint32_t CZkSrcFileCodec::FrameStep()
{
    // Returns 1 for prefetch decoding alone and 2 with decoding ahead as well; decoding ahead
    // alone, or neither flag, gives 0.
    const uint16_t kind = m_codecFlags & (kCodecPrefetchDecode | kCodecDecodesAhead);
    if (kind == kCodecPrefetchDecode)
        return 1;
    if (kind == (kCodecPrefetchDecode | kCodecDecodesAhead))
        return 2;
    return 0;
}
} // namespace ZK::SoundEngine
