/*
 * Reads a source's bytes through an automatic stream from the stream manager, over memory or a
 * file opened by id or by name. A prefetched block stands in for the file's first bytes until the
 * position passes it. GetData hands out the unread part of the current buffer, cut at
 * EndPosition(), and Advance consumes it. At the end, Advance either stops or jumps back to the
 * loop start and repositions the stream. Open must come first; every later call except Clear and
 * SetLayout returns or does nothing while there is no stream.
 */
#include "ZkAudiolib/Common/Media/ZkSourceCursor.h"

#include "ZkAudiolib/Common/Media/ZkMediaRef.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>

#include <algorithm>

namespace ZK::SoundEngine
{
namespace
{
// Upper bound of the priority given to the stream heuristics.
constexpr uint8_t kMaxStreamPriority = 100;

uint8_t StreamPriority(int8_t priority)
{
    // The signed priority is clamped to 0..100, so -5 gives 0 and 127 gives 100.
    return static_cast<uint8_t>(std::clamp<int32_t>(priority, 0, kMaxStreamPriority));
}
} // namespace

ZKRESULT ZkSourceCursor::Open(const ZkSourceDescription& description)
{
    // Any earlier stream and held buffer are dropped before the state is cleared, so Open can be
    // called again on a used cursor.
    ReleaseStream();
    Clear();
    ZK::IZkStreamMgr* manager = ZK::IZkStreamMgr::m_pStreamMgr;
    const ZkMediaRef* media = description.media;
    if (manager == nullptr || media == nullptr)
        return ZK_Fail;
    m_loopsLeft = description.loops;
    m_priority = description.priority;
    // Until SetLayout supplies the real throughput, the stream opens with kOpenThroughput and no
    // loop bounds.
    ZkAutomaticStreamHeuristics heuristics{kOpenThroughput, 0, 0, 1, StreamPriority(m_priority)};
    if (description.kind == kSourceKindInMemory)
    {
        // In-memory media with no memory yet reports no data rather than failing.
        if (description.memory == nullptr)
            return ZK_NoDataReady;
        m_flags |= kFlagInMemory;
        return manager->CreateAutomaticStreamOnMemory(const_cast<uint8_t*>(description.memory),
                                                      description.memorySize, heuristics, m_stream);
    }
    const bool byName = (media->flags & kMediaFlagByName) != 0;
    // A by-name reference needs its name in data; a by-id reference needs a file id.
    if (byName ? media->data == nullptr : media->fileID == kNoFileID)
        return ZK_Fail;
    ZkFileOpenFlags flags;
    flags.fileType = description.codecNumber;
    flags.isLanguageSpecific = (media->flags & kMediaFlagLanguage) != 0;
    const ZKRESULT opened =
        byName ? manager->CreateAutomaticStreamByName(static_cast<const wchar_t*>(media->data), &flags, heuristics,
                                                      nullptr, m_stream, false)
               : manager->CreateAutomaticStreamByID(static_cast<uint32_t>(media->fileID), &flags, heuristics, nullptr,
                                                    m_stream, false);
    if (opened != ZK_Success)
    {
        // Cleared so later calls see no stream.
        m_stream = nullptr;
        return opened;
    }
    if (description.memory != nullptr && description.memorySize != 0)
    {
        // The prefetch block stands for the file's first bytes; the stream reads on after it.
        m_prefetch = description.memory;
        m_prefetchSize = description.memorySize;
        m_flags |= kFlagPrefetchInUse;
        // The stream is moved past the prefetched bytes, so its first buffer continues where the
        // prefetch block ends.
        const ZKRESULT positioned = PositionStream(m_prefetchSize);
        if (positioned != ZK_Success)
            return positioned;
    }
    return m_stream->Start();
}

void ZkSourceCursor::Clear()
{
    m_prefetch = nullptr;
    m_prefetchSize = 0;
    m_bufferPosition = 0;
    m_position = 0;
    m_skip = 0;
    m_loopStart = 0;
    m_loopEnd = 0;
    m_dataEnd = kUnknownEnd;
    m_bytesPerMs = kOpenThroughput;
    m_loopsLeft = 1;
    m_priority = 0;
    m_flags = 0;
}

void ZkSourceCursor::SetLayout(const ZkCursorLayout& layout)
{
    // Loop bounds and the data end take effect at once. Heuristics and the minimal buffer size are
    // only passed on when a stream is open.
    m_bytesPerMs = layout.bytesPerMs;
    m_loopStart = layout.loopStart;
    m_loopEnd = layout.loopEnd;
    m_dataEnd = layout.dataEnd;
    if (m_stream != nullptr)
    {
        ApplyHeuristics();
        m_stream->SetMinimalBufferSize(layout.minBufferBytes);
    }
    // The end may have moved, so the bytes handed out from the current buffer are recomputed.
    CutAtEnd();
}

ZKRESULT ZkSourceCursor::ApplyHeuristics()
{
    ZkAutomaticStreamHeuristics heuristics{m_bytesPerMs, 0, 0, 1, StreamPriority(m_priority)};
    // Loop bounds are only given to the stream while Looping() holds; otherwise it reads on
    // linearly.
    if (Looping())
    {
        heuristics.loopStart = m_loopStart;
        heuristics.loopEnd = m_loopEnd;
    }
    return m_stream->SetHeuristics(heuristics);
}

void ZkSourceCursor::CutAtEnd()
{
    if (m_buffer == nullptr)
    {
        m_bytesLeft = 0;
        return;
    }
    // Example: a buffer of 4096 bytes with offset 1000 leaves 3096. At position 9000 with an end
    // of 10000, only 1000 remain to the end, so m_bytesLeft is 1000. An offset past the buffer
    // gives 0 instead of wrapping.
    const uint32_t inBuffer = m_bufferSize - std::min(m_offset, m_bufferSize);
    const uint32_t end = EndPosition();
    const uint32_t toEnd = end > m_position ? end - m_position : 0;
    m_bytesLeft = std::min(inBuffer, toEnd);
}

void ZkSourceCursor::ReleaseBuffer()
{
    if ((m_flags & kFlagHoldsStreamBuffer) != 0 && m_stream != nullptr)
        m_stream->ReleaseBuffer();
    m_flags &= static_cast<uint8_t>(~kFlagHoldsStreamBuffer);
    m_buffer = nullptr;
    m_bufferSize = 0;
    m_offset = 0;
    m_bytesLeft = 0;
}

ZKRESULT ZkSourceCursor::PositionStream(uint32_t position)
{
    int64_t reached = 0;
    // The stream may land at or before the position asked for, for example on a block boundary.
    const ZKRESULT result = m_stream->SetPosition(position, ZK_MoveBegin, &reached);
    if (result != ZK_Success)
        return result;
    // The gap is skipped when buffers arrive. Asking for 5000 and reaching 4096 gives m_skip 904;
    // a negative or overshooting answer gives 0.
    m_skip = reached >= 0 && reached <= position ? position - static_cast<uint32_t>(reached) : 0;
    // A repositioned stream can deliver data again.
    m_flags &= static_cast<uint8_t>(~kFlagStreamEnded);
    return ZK_Success;
}

// Render path from here on: no allocation; the stream's calls take only its own lock.
ZKRESULT ZkSourceCursor::TakeStreamBuffer(bool wait)
{
    for (;;)
    {
        if ((m_flags & kFlagStreamEnded) != 0)
            return ZK_NoMoreData;
        void* data = nullptr;
        uint32_t size = 0;
        const ZKRESULT result = m_stream->GetBuffer(data, size, wait);
        // Statuses other than data ready or end of data are passed back unchanged. NoMoreData can
        // still come with a last buffer.
        if (result != ZK_DataReady && result != ZK_NoMoreData)
            return result;
        if (result == ZK_NoMoreData)
            m_flags |= kFlagStreamEnded;
        // Empty buffers are given back, if one was handed out, and the read is retried unless the
        // stream has ended.
        if (data == nullptr || size == 0)
        {
            if (data != nullptr)
                m_stream->ReleaseBuffer();
            if (result == ZK_NoMoreData)
                return ZK_NoMoreData;
            continue;
        }
        m_flags |= kFlagHoldsStreamBuffer;
        // Example: with m_skip 904, a 512-byte buffer is dropped and m_skip becomes 392.
        if (size <= m_skip)
        {
            // The whole buffer lies before the position asked for.
            m_skip -= size;
            m_stream->ReleaseBuffer();
            m_flags &= static_cast<uint8_t>(~kFlagHoldsStreamBuffer);
            continue;
        }
        m_buffer = static_cast<const uint8_t*>(data);
        m_bufferSize = size;
        m_offset = m_skip;
        // The buffer's first byte lies m_skip before the cursor. Position 5000 with m_skip 904
        // gives a buffer starting at 4096, and reading begins at offset 904.
        m_bufferPosition = m_position - m_skip;
        m_skip = 0;
        return ZK_DataReady;
    }
}

ZKRESULT ZkSourceCursor::GetData(const uint8_t*& data, uint32_t& size, bool wait)
{
    data = nullptr;
    size = 0;
    if (m_stream == nullptr)
        return ZK_Fail;
    // A fresh buffer is fetched only once the current one is used up; otherwise the same remainder
    // is handed out again.
    if (m_bytesLeft == 0)
    {
        if (AtEnd())
            return ZK_NoMoreData;
        ReleaseBuffer();
        // The prefetch block starts at position 0, so the position inside it is also its offset.
        if ((m_flags & kFlagPrefetchInUse) != 0 && m_position < m_prefetchSize)
        {
            m_buffer = m_prefetch;
            m_bufferSize = m_prefetchSize;
            m_bufferPosition = 0;
            m_offset = m_position;
        }
        else
        {
            // Leaving the prefetch for good: PrefetchDone is set so Seek and Advance know the
            // stream is past it.
            if ((m_flags & kFlagPrefetchInUse) != 0)
                m_flags = static_cast<uint8_t>((m_flags & ~kFlagPrefetchInUse) | kFlagPrefetchDone);
            const ZKRESULT taken = TakeStreamBuffer(wait);
            if (taken != ZK_DataReady)
            {
                // Only end of data marks the cursor as ended. Not-ready and failure results let a
                // later call retry.
                if (taken == ZK_NoMoreData)
                    m_flags |= kFlagEnd;
                return taken;
            }
        }
        CutAtEnd();
        if (m_bytesLeft == 0)
        {
            // The buffer starts at or past the end: nothing more to read.
            ReleaseBuffer();
            m_flags |= kFlagEnd;
            return ZK_NoMoreData;
        }
    }
    data = m_buffer + m_offset;
    size = m_bytesLeft;
    return ZK_DataReady;
}

void ZkSourceCursor::Advance(uint32_t bytes)
{
    // Advancing is capped at what was handed out, so the position never passes the current buffer.
    bytes = std::min(bytes, m_bytesLeft);
    m_offset += bytes;
    m_position += bytes;
    m_bytesLeft -= bytes;
    if (m_position < EndPosition())
    {
        // A used-up buffer is given back at once, so the next GetData fetches the next one.
        if (m_bytesLeft == 0)
            ReleaseBuffer();
        return;
    }
    ReleaseBuffer();
    if (!Looping())
    {
        m_flags |= kFlagEnd;
        return;
    }
    // A count of 0 is never decremented, so it loops without end. Example: 3 passes go 3, 2, 1.
    if (m_loopsLeft > 1)
        --m_loopsLeft;
    m_flags |= kFlagLooped;
    if (m_loopsLeft == 1)
        ApplyHeuristics(); // the last pass reads on to the end of the data
    m_position = m_loopStart;
    // When the loop start lies inside the prefetch block, the block is read again and the stream
    // is placed after it.
    if (m_prefetch != nullptr && !InMemory() && m_loopStart < m_prefetchSize)
    {
        m_flags = static_cast<uint8_t>((m_flags & ~kFlagPrefetchDone) | kFlagPrefetchInUse);
        PositionStream(m_prefetchSize);
    }
    else
        PositionStream(m_loopStart);
    // The stream is restarted after being repositioned.
    m_stream->Start();
}

ZKRESULT ZkSourceCursor::Seek(uint32_t position, uint16_t loops)
{
    if (m_stream == nullptr)
        return ZK_Fail;
    // Fast path: when the target is inside the held buffer and nothing else changes, only the
    // offset moves and the stream is not touched. Example: a buffer at 4096 of size 4096 serves
    // positions 4096 to 8191.
    if (m_buffer != nullptr && loops == m_loopsLeft && !HasLooped() && position >= m_bufferPosition &&
        position - m_bufferPosition < m_bufferSize)
    {
        m_offset = position - m_bufferPosition;
        m_position = position;
        CutAtEnd();
        return ZK_PartialSuccess;
    }
    ReleaseBuffer();
    // A real seek clears the end and looped marks so reading can go on.
    m_flags &= static_cast<uint8_t>(~(kFlagEnd | kFlagLooped));
    m_position = position;
    ZKRESULT result = ZK_Success;
    if (m_prefetch != nullptr && !InMemory() && position < m_prefetchSize)
    {
        m_flags = static_cast<uint8_t>((m_flags & ~kFlagPrefetchDone) | kFlagPrefetchInUse);
        result = PositionStream(m_prefetchSize);
    }
    else
    {
        // Past the prefetch: it is marked done so GetData reads only from the stream.
        if (m_prefetch != nullptr && !InMemory())
            m_flags = static_cast<uint8_t>((m_flags & ~kFlagPrefetchInUse) | kFlagPrefetchDone);
        result = PositionStream(position);
    }
    if (result != ZK_Success)
        return result;
    // The loop count is taken only after repositioning succeeded, and the heuristics are then
    // updated from it.
    m_loopsLeft = loops;
    ApplyHeuristics();
    return m_stream->Start();
}

ZKRESULT ZkSourceCursor::StopLooping()
{
    if (m_stream == nullptr)
        return ZK_Fail;
    // The current pass becomes the last one.
    m_loopsLeft = 1;
    ApplyHeuristics();
    // The stream heuristics lose the loop bounds, and the bytes left are recomputed against the
    // end that now applies.
    CutAtEnd();
    return ZK_Success;
}

ZKRESULT ZkSourceCursor::Reset()
{
    // Keeps the loop count, so only the position goes back to 0.
    const ZKRESULT moved = Seek(0, m_loopsLeft);
    if (moved != ZK_Success && moved != ZK_PartialSuccess)
        return moved;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Primes the first data without waiting. An empty source is reported as a failure.
    const ZKRESULT first = GetData(data, size, false);
    return first == ZK_NoMoreData ? ZK_Fail : first;
}

void ZkSourceCursor::SetPriority(int8_t priority)
{
    // The priority is not stored while no stream is open.
    if (priority == m_priority || m_stream == nullptr)
        return;
    m_priority = priority;
    ApplyHeuristics();
}

ZkCursorBuffering ZkSourceCursor::QueryBuffering()
{
    ZkCursorBuffering buffering;
    if (m_stream == nullptr)
    {
        buffering.status = ZK_Fail;
        return buffering;
    }
    uint32_t streamBytes = 0;
    const ZKRESULT status = m_stream->QueryBufferingStatus(streamBytes);
    // Counts both the unread part of the held buffer and what the stream has buffered.
    buffering.bytes = m_bytesLeft + streamBytes;
    if (status == ZK_Fail)
        buffering.status = ZK_Fail;
    else if (status == ZK_NoMoreData || AtEnd() || streamBytes >= m_stream->GetNominalBuffering())
        buffering.status = ZK_NoMoreData;
    else
        buffering.status = ZK_Success;
    return buffering;
}

void ZkSourceCursor::Pause(bool dropBuffer)
{
    if (m_stream == nullptr)
        return;
    // When the buffer is dropped, the next GetData fetches a new one.
    if (dropBuffer)
        ReleaseBuffer();
    m_stream->Stop();
}

ZKRESULT ZkSourceCursor::Resume()
{
    return m_stream != nullptr ? m_stream->Start() : ZK_Fail;
}

void ZkSourceCursor::RelocateMemory(const uint8_t* newMemory, const uint8_t* oldMemory)
{
    if (!InMemory() || m_stream == nullptr)
        return;
    // The held buffer keeps its offset from the base. Old base plus 256 becomes new base plus 256.
    if (m_buffer != nullptr)
        m_buffer = newMemory + (m_buffer - oldMemory);
    if (ZK::IZkStreamMgr::m_pStreamMgr != nullptr)
        ZK::IZkStreamMgr::m_pStreamMgr->SetMemoryStreamAddress(m_stream, const_cast<uint8_t*>(newMemory));
}

void ZkSourceCursor::ReleaseStream()
{
    // The held buffer must go back to the stream before the stream is destroyed.
    ReleaseBuffer();
    if (m_stream != nullptr)
        m_stream->Destroy();
    m_stream = nullptr;
}
} // namespace ZK::SoundEngine
