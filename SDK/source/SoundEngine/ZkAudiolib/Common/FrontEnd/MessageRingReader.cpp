// The reader's side of the message ring: batches for the engine tick, half-ring drains for a
// writer that found the ring full, and the discarding walk at termination.
#include "ZkAudiolib/Common/FrontEnd/CZkMessageRing.h"

#include "ZkAudiolib/Common/FrontEnd/ProcessedItemCounter.h"

#include "Platform/PlatformThread.h"

namespace ZK::SoundEngine
{
namespace
{
// Copies a message of bytes bytes (a multiple of four, at least four). Nearly every message is a
// few words: those are copied by two overlapping fixed-size moves each, with no call and no loop;
// only the rare large one (an array of values) goes to memcpy.
inline void CopyMessage(uint8_t* to, const uint8_t* from, uint32_t bytes)
{
    if (bytes > 32)
    {
        std::memcpy(to, from, bytes);
        return;
    }
    const auto copyEnds = [&](auto chunk) {
        constexpr uint32_t kChunk = sizeof(chunk);
        std::memcpy(&chunk, from, kChunk);
        std::memcpy(to, &chunk, kChunk);
        std::memcpy(&chunk, from + bytes - kChunk, kChunk);
        std::memcpy(to + bytes - kChunk, &chunk, kChunk);
    };
    struct Words16
    {
        uint64_t word[2];
    };
    if (bytes >= 16)
        copyEnds(Words16{});
    else if (bytes >= 8)
        copyEnds(uint64_t{});
    else
        copyEnds(uint32_t{});
}
} // namespace

ZkMessageHeader CZkMessageRing::AwaitHeader(uint8_t* message)
{
    // A poster between its reservation and its header has only a copy of a few bytes left to do:
    // poll briefly, then give the processor away (it may be waiting for it).
    const std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(message));
    uint32_t value = word.load(std::memory_order_acquire);
    for (uint32_t polls = 0; value == 0; ++polls)
    {
        if (polls >= kHeaderPollsBeforeYield)
            ZK::Platform::YieldProcessor();
        value = word.load(std::memory_order_acquire);
    }
    ZkMessageHeader header;
    std::memcpy(&header, &value, sizeof(header));
    return header;
}

void CZkMessageRing::PublishRead(uint8_t* to)
{
    uint8_t* const from = m_read.load(std::memory_order_relaxed); // only the reader moves it
    if (to >= from)
    {
        std::memset(from, 0, static_cast<size_t>(to - from));
    }
    else
    {
        std::memset(from, 0, static_cast<size_t>(m_end - from));
        std::memset(m_start, 0, static_cast<size_t>(to - m_start));
    }
    m_read.store(to, std::memory_order_release);
}

bool CZkMessageRing::ProcessMessages(bool calledByWriter, bool& deviceChanged)
{
    // A writer that calls this directly cannot tell which messages are complete: drain only up to
    // the write position seen before waiting for the other writers.
    uint8_t* completeUpTo = nullptr;
    if (calledByWriter)
    {
        completeUpTo = m_write.load(std::memory_order_acquire);
        WaitForWriters();
    }
    return Process(calledByWriter, completeUpTo, deviceChanged);
}

bool CZkMessageRing::Process(bool calledByWriter, uint8_t* limit, bool& deviceChanged)
{
    deviceChanged = false;
    if (!IsInitialized())
        return false;
    FullFence(m_pendingFrames);
    // A reader started by a handler of another (a handler posting into a full ring) reads on from
    // where that one stands: its published position may be a batch behind.
    const bool nested = m_readerDepth > 0;
    uint8_t* read = nested ? m_readerAt : m_read.load(std::memory_order_relaxed);
    const uint32_t used = Distance(read, limit != nullptr ? limit : m_write.load(std::memory_order_acquire));
    if (used == 0)
        return false;
    if (!calledByWriter && m_pendingFrames.load(std::memory_order_acquire) == 0)
        return false;
    if (calledByWriter && used <= m_capacity / 2)
        return false;
    uint8_t* const copy = DispatchCopy(m_readerDepth);
    if (copy == nullptr)
        return false; // nested too deep, or no memory for the copy: read nothing rather than in place

    const uint32_t threshold = used / 2;
    const uint32_t publishEvery = m_capacity / 8;
    uint32_t drained = 0;
    uint32_t unpublished = 0;
    // The write position is read again only when the reader reaches the value it last saw (writers
    // only move it on), so the reader leaves the writers' cache line alone.
    uint8_t* written = limit != nullptr ? limit : m_write.load(std::memory_order_acquire);
    m_readerAt = read;
    ++m_readerDepth;
    for (;;)
    {
        read = SkipShortTail(read);
        // The engine tick always meets a counted frame marker first; this guards the drain's limit.
        if (read == written && (limit != nullptr || read == (written = m_write.load(std::memory_order_acquire))))
            break;
        const ZkMessageHeader header = AwaitHeader(read);
        if (header.size < kMessageHeaderBytes)
            break; // not a header any writer writes; stopping beats reading on from it
        uint8_t* const next = NextMessage(read, header.size);
        m_readerAt = next;
        bool batchEnds = false;
        if (header.type == kMessageFrameMarker)
        {
            // A marker whose EndFrame has not counted it yet: messages before it may be unfinished.
            if (m_pendingFrames.load(std::memory_order_acquire) == 0)
            {
                m_readerAt = read;
                break;
            }
            batchEnds = m_pendingFrames.fetch_sub(1, std::memory_order_acq_rel) == 1;
        }
        else if (header.type != kMessageWrapMarker && header.type != kMessageAbandoned)
        {
            // From a copy: a handler that posts may have the ring's bytes of this message reused.
            CopyMessage(copy, read, RoundMessageSize(header.size));
            m_dispatcher->Dispatch(copy, deviceChanged);
        }
        ++g_ProcessedItemCount;
        if (m_readerAt != next)
        {
            // A handler drained the ring on from here. A writer's drain has made its room; the
            // engine's batch goes on only while a counted frame marker lies ahead.
            read = m_readerAt;
            if (calledByWriter || m_pendingFrames.load(std::memory_order_acquire) == 0)
                break;
            written = m_write.load(std::memory_order_acquire);
            PublishRead(read);
            unpublished = 0;
            continue;
        }
        read = next;
        unpublished += header.size;
        if (unpublished >= publishEvery)
        {
            PublishRead(read);
            unpublished = 0;
        }
        if (calledByWriter)
        {
            drained += header.size;
            if (drained >= threshold)
                break;
        }
        if (batchEnds)
            break;
    }
    --m_readerDepth;
    // The batch's room goes back to the writers at once.
    PublishRead(m_readerAt);
    return true;
}

void CZkMessageRing::DiscardMessages()
{
    if (!IsInitialized())
        return;
    uint8_t* read = m_read.load(std::memory_order_acquire);
    uint8_t* const write = m_write.load(std::memory_order_acquire);
    for (;;)
    {
        read = SkipShortTail(read);
        if (read == write)
            break;
        const ZkMessageHeader header = ReadMessageHeader(read);
        if (header.size < kMessageHeaderBytes)
        {
            read = write;
            break;
        }
        if (header.type != kMessageFrameMarker && header.type != kMessageWrapMarker && header.type != kMessageAbandoned)
            m_dispatcher->Discard(read);
        read = NextMessage(read, header.size);
    }
    PublishRead(read);
    m_pendingFrames.store(0, std::memory_order_release);
}
} // namespace ZK::SoundEngine
