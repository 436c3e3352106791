// The ring's life cycle and the position arithmetic shared by its writers and its reader.
#include "ZkAudiolib/Common/FrontEnd/CZkMessageRing.h"

namespace ZK::SoundEngine
{
// Sets up and tears down the ring's buffer and the readers' per-depth message copies, and measures
// positions as byte distances modulo the capacity. Init zeroes the buffer because readers treat a
// zero header as a message still being copied in. It allocates the depth-0 copy at once, so a
// failure to allocate shows at Init and undoes the buffer. Term hands queued messages to the
// dispatcher's Discard before freeing anything; it belongs after every writer and reader has
// stopped.
ZKRESULT CZkMessageRing::Init(uint32_t capacityBytes, IZkMessageDispatcher* dispatcher)
{
    if (IsInitialized() || dispatcher == nullptr || capacityBytes < kMinimumCapacityBytes)
        return ZK_InvalidParameter;
    auto* buffer = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, capacityBytes));
    if (buffer == nullptr)
        return ZK_Fail;
    std::memset(buffer, 0, capacityBytes); // free bytes are zero: see PublishRead
    m_start = buffer;
    m_end = buffer + capacityBytes;
    m_capacity = capacityBytes;
    m_largestMessage = LargestMessageFor(capacityBytes);
    m_dispatcher = dispatcher;
    m_read.store(buffer, std::memory_order_relaxed);
    m_write.store(buffer, std::memory_order_relaxed);
    if (DispatchCopy(0) == nullptr)
    {
        Term();
        return ZK_Fail;
    }
    m_pendingFrames.store(0, std::memory_order_relaxed);
    m_writerCount.store(0, std::memory_order_relaxed);
    return ZK_Success;
}

void CZkMessageRing::Term()
{
    if (!IsInitialized())
        return;
    DiscardMessages();
    FreeDispatchCopies();
    ZK::MemoryMgr::Free(kPool, m_start);
    m_start = nullptr;
    m_end = nullptr;
    m_capacity = 0;
    m_largestMessage = 0;
    m_dispatcher = nullptr;
    m_read.store(nullptr, std::memory_order_relaxed);
    m_write.store(nullptr, std::memory_order_relaxed);
    m_pendingFrames.store(0, std::memory_order_relaxed);
}

uint8_t* CZkMessageRing::DispatchCopy(uint32_t depth)
{
    // Beyond kMaxNestedReaders nested readers there is no copy, and the caller gets null.
    if (depth >= kMaxNestedReaders)
        return nullptr;
    // Deeper copies are allocated on first need, each sized to the largest message the ring
    // accepts.
    if (m_dispatchCopies[depth] == nullptr)
        m_dispatchCopies[depth] = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, m_largestMessage));
    return m_dispatchCopies[depth];
}

void CZkMessageRing::FreeDispatchCopies()
{
    for (uint8_t*& copy : m_dispatchCopies)
    {
        if (copy != nullptr)
            ZK::MemoryMgr::Free(kPool, copy);
        copy = nullptr;
    }
}

uint32_t CZkMessageRing::Distance(const uint8_t* from, const uint8_t* to) const
{
    // Wraps when the target is behind the start. With capacity 256, going from offset 200 to
    // offset 40 gives 40 - 200 + 256 = 96.
    return to >= from ? static_cast<uint32_t>(to - from) : static_cast<uint32_t>(to - from + m_capacity);
}

uint32_t CZkMessageRing::UsedBytes() const
{
    return Distance(m_read.load(std::memory_order_acquire), m_write.load(std::memory_order_acquire));
}

uint32_t CZkMessageRing::ReadOffset() const
{
    return static_cast<uint32_t>(m_read.load(std::memory_order_acquire) - m_start);
}

uint32_t CZkMessageRing::WriteOffset() const
{
    return static_cast<uint32_t>(m_write.load(std::memory_order_acquire) - m_start);
}
} // namespace ZK::SoundEngine
