// CZkSrcFileCodec: opening the stream, reading the media header and the format, stopping.
#include "ZkAudiolib/Common/Sources/CZkSrcFileCodec.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Media/MediaHeaderParser.h"

#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
// The codec number sits in the codec key's upper 16 bits.
constexpr uint32_t kCodecNumberShift = 16;
} // namespace

bool CZkSrcFileCodec::WaitForData() const
{
    // Offline rendering waits for the stream rather than starve.
    return IsOfflineRendering();
}

ZKRESULT CZkSrcFileCodec::OpenCursor(const uint8_t* prefetch, uint32_t prefetchSize)
{
    const ZkMediaRef* media = m_instance->Media();
    ZkSourceDescription description;
    description.media = media;
    description.kind = m_kind;
    description.codecNumber = m_instance->CodecKey() >> kCodecNumberShift;
    description.loops = m_instance->LoopCount();
    description.priority = static_cast<int8_t>(m_instance->IntegerPriority());
    // Memory goes to the cursor only for in-memory media or media with a prefetch block; a loose
    // file is read from the stream alone.
    const bool prefetched = media != nullptr && (media->flags & kMediaFlagPrefetch) != 0;
    if (m_kind == kSourceKindInMemory || prefetched)
    {
        description.memory = prefetch;
        description.memorySize = prefetchSize;
    }
    return m_cursor.Open(description);
}

void CZkSrcFileCodec::FreeAccumulation()
{
    if (m_accumulation != nullptr)
        ZK::MemoryMgr::Free(kPool, m_accumulation);
    m_accumulation = nullptr;
    m_accumulated = 0;
}

ZKRESULT CZkSrcFileCodec::AccumulateHeader(const uint8_t* data, uint32_t size)
{
    // The new size is summed in size_t; on failure m_accumulation keeps its old block and count.
    void* grown = ZK::MemoryMgr::Realloc(kPool, m_accumulation, size_t{m_accumulated} + size);
    if (grown == nullptr)
        return ZK_InsufficientMemory;
    m_accumulation = static_cast<uint8_t*>(grown);
    std::memcpy(m_accumulation + m_accumulated, data, size);
    m_accumulated += size;
    return ZK_Success;
}

ZKRESULT CZkSrcFileCodec::KeepHeaderBlock(const ZkMediaChunk& engineChunk)
{
    FreeHeaderBlock();
    if (engineChunk.data == nullptr || engineChunk.size == 0)
        return ZK_Success;
    // The block is borrowed only from in-memory media read in one buffer. An accumulated header's
    // chunk points into the accumulation, which ReadHeader frees right after.
    if (m_cursor.InMemory() && m_accumulation == nullptr)
    {
        // The header lies in the media's own memory, which outlives the source.
        m_headerBlock = engineChunk.data;
        m_headerBlockSize = engineChunk.size;
    }
    else
    {
        m_headerBlock = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, engineChunk.size));
        if (m_headerBlock == nullptr)
            return ZK_InsufficientMemory;
        std::memcpy(m_headerBlock, engineChunk.data, engineChunk.size);
        m_headerBlockSize = engineChunk.size;
        m_ownsHeaderBlock = true;
    }
    m_envelope = ZkEnvelopeTable::FromBytes(m_headerBlock, m_headerBlockSize);
    m_envelopeIndex = 0;
    return ZK_Success;
}

void CZkSrcFileCodec::TakeFormat(const ZkCodecFormat& format, uint32_t loopStart, uint32_t loopEnd)
{
    m_instance->SetMediaFormat(ZkAudioFormat{format.sampleRate, format.channelConfig, format.formatWord});
    m_loops = m_instance->LoopCount();
    // A loop end of 0 means no loop points, so the whole media loops: 48000 frames gives 0..47999.
    if (loopEnd == 0)
    {
        loopStart = 0;
        loopEnd = format.totalFrames - 1;
    }
    // The data ends at its offset plus frames times block alignment, for example 44 + 1000 x 4 =
    // 4044.
    const uint32_t dataEnd = m_dataOffset + format.totalFrames * format.blockAlign;
    m_cursor.SetLayout(
        ZkCursorLayout{format.bytesPerMs, format.loopStartByte, format.loopEndByte, dataEnd, format.blockAlign});
    m_position.Init(loopStart, loopEnd, format.sampleRate, format.totalFrames, m_loops);
    m_codecFlags = m_codec->Flags();
    m_mappingKind = m_codec->MappingKind();
    // Decoding ahead wins as mode 2; otherwise the masked prefetch-decode bit becomes the mode,
    // which StartStream and SeekTo compare with 1.
    m_decodeMode = (m_codecFlags & kCodecDecodesAhead) != 0 ? 2 : (m_codecFlags & kCodecPrefetchDecode);
}

// Reads stream buffers until the header parses. Each buffer after the first is appended to the
// accumulation, and parsing starts again from the first byte. No data yet returns not-ready-yet so
// StartStream can be called again; any other cursor result fails.
ZKRESULT CZkSrcFileCodec::ReadHeader()
{
    for (;;)
    {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        const ZKRESULT got = m_cursor.GetData(data, size, WaitForData());
        if (got == ZK_NoDataReady)
            return ZK_NotReadyYet;
        if (got != ZK_DataReady)
            return ZK_Fail;
        if (m_accumulation != nullptr)
        {
            const ZKRESULT grown = AccumulateHeader(data, size);
            if (grown != ZK_Success)
                return grown;
        }
        // The channel word is read as it stands (the media's bytes are never written) and made a
        // configuration here.
        uint8_t* bytes = m_accumulation != nullptr ? m_accumulation : const_cast<uint8_t*>(data);
        const uint32_t available = m_accumulation != nullptr ? m_accumulated : size;
        ZkCodecHeader header;
        ZkMediaChunk engineChunk;
        const ZKRESULT parsed =
            MediaHeaderParser::Parse(bytes, available, header.format, &m_markers, header.loopStart, header.loopEnd,
                                     header.dataSize, header.dataOffset, &engineChunk, nullptr, true);
        // The first incomplete buffer is copied too, so the next one is appended after it. The
        // buffer is consumed and the partly read markers dropped before parsing again.
        if (parsed == ZK_HeaderIncomplete)
        {
            // Keep these bytes and read the next buffer.
            if (m_accumulation == nullptr)
            {
                const ZKRESULT kept = AccumulateHeader(data, size);
                if (kept != ZK_Success)
                    return kept;
            }
            m_cursor.Advance(size);
            m_markers.Term();
            continue;
        }
        if (parsed != ZK_Success)
            return parsed;
        // The loop points must be in order unless the loop end is 0.
        if (header.loopEnd != 0 && header.loopStart >= header.loopEnd)
            return ZK_InvalidFile;
        header.channelWord = MediaHeaderParser::ChannelWordOf(header.format);
        const ZKRESULT kept = KeepHeaderBlock(engineChunk);
        if (kept != ZK_Success)
            return kept;
        // The codec is made only once the header and its engine chunk are in hand; a missing
        // factory returns out-of-memory.
        m_codec = m_codecFactory != nullptr ? m_codecFactory() : nullptr;
        if (m_codec == nullptr)
            return ZK_InsufficientMemory;
        ZkCodecFormat format;
        const ZKRESULT understood = m_codec->ParseFormat(header, format);
        if (understood != ZK_Success)
            return understood;
        m_dataOffset = header.dataOffset;
        TakeFormat(format, header.loopStart, header.loopEnd);
        // The accumulation is freed only after the header block has been copied out of it and the
        // format taken.
        FreeAccumulation();
        const ZKRESULT moved = m_cursor.Seek(m_dataOffset, m_loops);
        // The cursor moves to the start of the sample data; partial success is returned as
        // success.
        return moved == ZK_PartialSuccess ? ZK_Success : moved;
    }
}

// Each step is skipped once done (cursor open, codec made), so a call that returned not-ready-yet
// can be repeated.
ZKRESULT CZkSrcFileCodec::StartStream(const uint8_t* prefetch, uint32_t prefetchSize)
{
    if (m_instance == nullptr)
        return ZK_Fail;
    if (m_instance->WaitsForBuffering())
        m_flags |= kFlagWaitForBuffering;
    else
        m_flags &= static_cast<uint8_t>(~kFlagWaitForBuffering);
    m_instance->RefreshCallbackFlags();
    if (!m_cursor.IsOpen())
    {
        const ZKRESULT opened = OpenCursor(prefetch, prefetchSize);
        if (opened != ZK_Success)
            return opened;
    }
    if (m_codec == nullptr)
    {
        const ZKRESULT read = ReadHeader();
        if (read != ZK_Success)
            return read;
    }
    const ZKRESULT started = m_codec->Start(m_cursor);
    if (started != ZK_Success)
        return started;
    const ZKRESULT buffering = PostBuffering();
    // A pending seek is carried out after the codec starts and before any prefetch decode.
    if ((m_instance->StopByte() & CZkPlayingInstance::kSeekMask) != 0)
    {
        uint16_t loops = m_loops;
        const uint32_t target = SeekTarget(loops);
        const ZKRESULT sought = SeekTo(target, loops);
        if (sought != ZK_Success)
            return sought;
    }
    if (m_decodeMode == 1)
    {
        // Failure or lack of memory marks the codec failed, after which GetBuffer fails; no more
        // data marks the end of data.
        const ZKRESULT decoded = m_codec->PrefetchDecode(m_cursor);
        if (decoded == ZK_Fail || decoded == ZK_InsufficientMemory)
            m_ownFlags |= kCodecFailed;
        else if (decoded == ZK_NoMoreData)
            m_flags |= kFlagEndOfData;
    }
    // The buffering gate: a stream asked to fill up first starts once it holds its nominal
    // buffering (offline rendering waits for data anyway).
    if ((m_flags & kFlagWaitForBuffering) != 0 && !WaitForData() && buffering == ZK_Success)
        return ZK_NotReadyYet;
    return ZK_Success;
}

void CZkSrcFileCodec::StopStream()
{
    // The codec is stopped before it is destroyed, and each pointer is cleared, so the
    // destructor's call finds nothing left to stop.
    if (m_codec != nullptr)
    {
        m_codec->Stop();
        IZkSoftwareCodec::Destroy(m_codec);
    }
    m_codec = nullptr;
    FreeHeaderBlock();
    m_envelope = ZkEnvelopeTable{};
    FreeAccumulation();
    m_markers.Term();
    // The stream is released last, after the header block, the accumulation and the markers.
    m_cursor.ReleaseStream();
}
} // namespace ZK::SoundEngine
