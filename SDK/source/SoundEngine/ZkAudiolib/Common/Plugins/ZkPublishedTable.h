// ZkPublishedTable: an append-only table that readers on any thread scan without a lock while one
// writer at a time appends to it. The plug-in registry keeps its factories in two of them: the
// engine, render and game threads look plug-ins up while the bank thread (an Init bank's plug-in
// libraries) or the game (RegisterPlugin, RegisterCodec) registers new ones.
//
// An entry is written once, before it is counted, and never changed or moved: an append writes the
// next free slot and then publishes the new count; a full table is copied into a larger block
// (capacity + capacity + capacity / 2, 1 when empty), which is then published in one store. The
// blocks a reader may still be scanning are kept, chained behind the current one, until Term, so
// an entry pointer a look-up returned stays valid until then.
//
// Threading: Find, Length and Entry from any thread, lock-free. Append from one thread at a time
// (the caller's lock). Term when no reader or writer is left.
// Ownership: the table owns its blocks (memory pool 0).
#pragma once

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace ZK::SoundEngine
{
template <typename Entry>
class ZkPublishedTable
{
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are copied into a larger block as bytes");

public:
    static constexpr ZkMemoryId kPool = ZkMemID_Default;

    ZkPublishedTable() = default;
    ~ZkPublishedTable() { Term(); }
    ZkPublishedTable(const ZkPublishedTable&) = delete;
    ZkPublishedTable& operator=(const ZkPublishedTable&) = delete;

    // The first entry that matches, or null.
    template <typename Match>
    const Entry* Find(Match match) const
    {
        const Block* block = m_current.load(std::memory_order_acquire);
        if (block == nullptr)
            return nullptr;
        const uint32_t count = block->count.load(std::memory_order_acquire);
        for (uint32_t index = 0; index < count; ++index)
        {
            if (match(block->entries[index]))
                return &block->entries[index];
        }
        return nullptr;
    }

    uint32_t Length() const
    {
        const Block* block = m_current.load(std::memory_order_acquire);
        return block != nullptr ? block->count.load(std::memory_order_acquire) : 0;
    }

    // False, with nothing changed, when a larger block cannot be had.
    bool Append(const Entry& entry)
    {
        Block* block = m_current.load(std::memory_order_relaxed);
        const uint32_t count = block != nullptr ? block->count.load(std::memory_order_relaxed) : 0;
        if (block == nullptr || count == block->capacity)
        {
            const uint32_t capacity = block == nullptr ? 1u : block->capacity + block->capacity + block->capacity / 2;
            Block* grown = NewBlock(capacity, block);
            if (grown == nullptr)
                return false;
            for (uint32_t index = 0; index < count; ++index)
                grown->entries[index] = block->entries[index];
            grown->count.store(count, std::memory_order_relaxed);
            block = grown;
            m_current.store(block, std::memory_order_release);
        }
        block->entries[count] = entry;
        block->count.store(count + 1, std::memory_order_release);
        return true;
    }

    // Frees every block, the retired ones too.
    void Term()
    {
        Block* block = m_current.exchange(nullptr, std::memory_order_acq_rel);
        while (block != nullptr)
        {
            Block* retired = block->retired;
            block->~Block();
            ZK::MemoryMgr::Free(kPool, block);
            block = retired;
        }
    }

private:
    struct Block
    {
        std::atomic<uint32_t> count{0};
        uint32_t capacity = 0;
        Block* retired = nullptr; // the block this one replaced, kept for readers still in it
        Entry* entries = nullptr; // right after the block
    };

    static Block* NewBlock(uint32_t capacity, Block* retired)
    {
        const size_t entriesOffset = (sizeof(Block) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);
        void* memory = ZK::MemoryMgr::Malloc(kPool, entriesOffset + size_t{capacity} * sizeof(Entry));
        if (memory == nullptr)
            return nullptr;
        Block* block = new (memory) Block;
        block->capacity = capacity;
        block->retired = retired;
        block->entries = reinterpret_cast<Entry*>(static_cast<uint8_t*>(memory) + entriesOffset);
        return block;
    }

    std::atomic<Block*> m_current{nullptr};
};
} // namespace ZK::SoundEngine
