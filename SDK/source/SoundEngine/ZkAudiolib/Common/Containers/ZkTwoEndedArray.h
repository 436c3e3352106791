// ZkTwoEndedArray: a growable array of plain items (in one block from ZK::MemoryMgr, contiguous and
// in order like ZkArray) that keeps free room before its first item as well as after its last, so
// that an insertion or removal moves only the items on the shorter side of it. An item inserted at
// the front, or removed from it, moves nothing; in the middle, at most half the items move. With
// thousands of items that is the difference between a constant cost and a copy of the whole array.
//
// When the side that would move has no room left, the items are centred again in their block if it
// has room for a quarter of them more, else they move to a block grown from capacity c to
// c + (c + c/2) (from 0 to 4), centred there. A growth that fails (out of memory, or a size beyond
// 32 bits) drops the insertion: the array keeps its items and the caller gets null.
//
// Items are copied with memmove, so they must be trivially copyable.
// Threading: none of its own; the owner's lock (or thread) protects it.
// Ownership: the array owns its block; Term (or the destructor) frees it. Items are not destroyed.
#pragma once

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ZK
{
template <typename T, ZkMemoryId Pool = ZkMemID_Default>
class ZkTwoEndedArray
{
    static_assert(std::is_trivially_copyable_v<T>, "ZkTwoEndedArray moves its items with memmove");

public:
    ZkTwoEndedArray() = default;
    ~ZkTwoEndedArray() { Term(); }
    ZkTwoEndedArray(const ZkTwoEndedArray&) = delete;
    ZkTwoEndedArray& operator=(const ZkTwoEndedArray&) = delete;

    uint32_t Length() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    T* Data() { return m_block + m_first; }
    const T* Data() const { return m_block + m_first; }
    T& operator[](uint32_t index) { return Data()[index]; }
    const T& operator[](uint32_t index) const { return Data()[index]; }
    T* begin() { return Data(); }
    T* end() { return Data() + m_count; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + m_count; }

    // Inserts before index (index == Length() appends). Null when the growth fails or index is
    // beyond the end.
    T* Insert(uint32_t index, const T& value)
    {
        if (index > m_count)
            return nullptr;
        const bool moveFront = index <= m_count / 2;
        if ((moveFront ? m_first : BackRoom()) == 0 && !MakeRoom())
            return nullptr;
        T* items = Data();
        if (moveFront)
        {
            std::memmove(items - 1, items, sizeof(T) * index);
            --m_first;
        }
        else
        {
            std::memmove(items + index + 1, items + index, sizeof(T) * (m_count - index));
        }
        ++m_count;
        Data()[index] = value;
        return Data() + index;
    }

    // Removes the item at index, keeping the order of the others.
    void Erase(uint32_t index)
    {
        if (index >= m_count)
            return;
        T* items = Data();
        if (index < m_count / 2)
        {
            std::memmove(items + 1, items, sizeof(T) * index);
            ++m_first;
        }
        else
        {
            std::memmove(items + index, items + index + 1, sizeof(T) * (m_count - index - 1));
        }
        --m_count;
        if (m_count == 0)
            m_first = m_capacity / 2;
    }

    // Frees the block; the array is empty with capacity 0.
    void Term()
    {
        if (m_block != nullptr)
            ZK::MemoryMgr::Free(Pool, m_block);
        m_block = nullptr;
        m_first = 0;
        m_count = 0;
        m_capacity = 0;
    }

private:
    uint32_t BackRoom() const { return m_capacity - m_first - m_count; }

    // Room on both sides: the items centred in their block, or in a grown one. False when the
    // growth fails (nothing changed).
    bool MakeRoom()
    {
        const uint32_t room = m_capacity - m_count;
        if (room >= 2 && room >= m_count / 4)
        {
            const uint32_t first = room / 2;
            std::memmove(m_block + first, Data(), sizeof(T) * m_count);
            m_first = first;
            return true;
        }
        const uint64_t capacity = m_capacity == 0 ? 4u : uint64_t{m_capacity} + m_capacity + m_capacity / 2;
        if (capacity > std::numeric_limits<uint32_t>::max() ||
            capacity > std::numeric_limits<size_t>::max() / sizeof(T))
            return false;
        T* block = static_cast<T*>(ZK::MemoryMgr::Malloc(Pool, static_cast<size_t>(capacity * sizeof(T))));
        if (block == nullptr)
            return false;
        const uint32_t first = static_cast<uint32_t>((capacity - m_count) / 2);
        if (m_count != 0)
            std::memcpy(block + first, Data(), sizeof(T) * m_count);
        if (m_block != nullptr)
            ZK::MemoryMgr::Free(Pool, m_block);
        m_block = block;
        m_first = first;
        m_capacity = static_cast<uint32_t>(capacity);
        return true;
    }

    T* m_block = nullptr;
    uint32_t m_first = 0; // items before the first one: the room at the front
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};
} // namespace ZK
