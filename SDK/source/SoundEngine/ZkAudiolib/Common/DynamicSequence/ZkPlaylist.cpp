// The playlist of a dynamic sequence and its items, as the game edits them (under the sequence's
// lock) and the sequence pops them.
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"

#include <ZK/SoundEngine/Common/ZkDynamicSequence.h>
#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <cstring>
#include <new>

namespace ZK::SoundEngine::DynamicSequence
{
namespace
{
constexpr ZkMemoryId kPool = ZkMemID_Default;
// Growth starts at 4 items and then adds half the capacity each time: 4, 6, 9, 13.
constexpr uint32_t kFirstCapacity = 4;
} // namespace

// The array is shared, not copied: it gains a reference. The self test matters because
// ClearExternalSources would otherwise release the array before it is referenced again.
ZkPlaylistItem& ZkPlaylistItem::Assign(const ZkPlaylistItem& source)
{
    if (this == &source)
        return *this;
    ClearExternalSources();
    audioNodeID = source.audioNodeID;
    delayMs = source.delayMs;
    customInfo = source.customInfo;
    externalSources = source.externalSources;
    if (externalSources != nullptr)
        externalSources->AddRef();
    return *this;
}

// A count of 0 or null sources leaves the item without an array and succeeds. A failed Create also
// leaves none and gives ZK_InsufficientMemory.
ZKRESULT ZkPlaylistItem::SetExternalSources(uint32_t count, const ZkExternalSourceInfo* sources)
{
    ClearExternalSources();
    if (count == 0 || sources == nullptr)
        return ZK_Success;
    externalSources = ZkExternalSourceArray::Create(sources, count);
    return externalSources != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

void ZkPlaylistItem::ClearExternalSources()
{
    if (externalSources != nullptr)
        externalSources->Release();
    externalSources = nullptr;
}

// Items are moved bytewise, never constructed or destroyed here. A failed allocation leaves the
// list as it was and returns false.
bool Playlist::Reserve(uint32_t capacity)
{
    if (capacity <= m_capacity)
        return true;
    auto* items = static_cast<ZkPlaylistItem*>(ZK::MemoryMgr::Malloc(kPool, sizeof(ZkPlaylistItem) * capacity));
    if (items == nullptr)
        return false;
    if (m_count != 0)
        std::memcpy(static_cast<void*>(items), m_items, sizeof(ZkPlaylistItem) * m_count);
    if (m_items != nullptr)
        ZK::MemoryMgr::Free(kPool, m_items);
    m_items = items;
    m_capacity = capacity;
    return true;
}

// Inserting at m_count appends. Otherwise the tail shifts up: with 3 items, an insert at 1 moves
// items 1 and 2 to slots 2 and 3. The slot is reset before Assign, so Assign's clear cannot
// release the array of the item that moved out.
ZKRESULT Playlist::Insert(uint32_t index, const ZkPlaylistItem& item)
{
    if (index > m_count)
        return ZK_InvalidParameter;
    if (m_count == m_capacity && !Reserve(m_capacity == 0 ? kFirstCapacity : m_capacity + m_capacity / 2))
        return ZK_InsufficientMemory;
    std::memmove(static_cast<void*>(m_items + index + 1), m_items + index, sizeof(ZkPlaylistItem) * (m_count - index));
    new (m_items + index) ZkPlaylistItem{};
    m_items[index].Assign(item);
    ++m_count;
    return ZK_Success;
}

// The temporary holds one reference and Insert's copy a second. Clearing the temporary leaves the
// list holding the only one; on failure it gives the array back.
ZKRESULT Playlist::Enqueue(ZkUniqueID audioNodeID, uint32_t delayMs, void* customInfo, uint32_t externalSourceCount,
                           const ZkExternalSourceInfo* externalSources)
{
    ZkPlaylistItem item;
    item.audioNodeID = audioNodeID;
    item.delayMs = delayMs;
    item.customInfo = customInfo;
    if (item.SetExternalSources(externalSourceCount, externalSources) != ZK_Success)
        return ZK_InsufficientMemory;
    const ZKRESULT result = Insert(m_count, item);
    item.ClearExternalSources();
    return result;
}

ZKRESULT Playlist::Erase(uint32_t index)
{
    if (index >= m_count)
        return ZK_InvalidParameter;
    // The item's array is released before the tail slides down over its slot.
    m_items[index].ClearExternalSources();
    std::memmove(static_cast<void*>(m_items + index), m_items + index + 1,
                 sizeof(ZkPlaylistItem) * (m_count - index - 1));
    --m_count;
    return ZK_Success;
}

// RemoveAll keeps the storage for reuse; Term also frees it.
void Playlist::RemoveAll()
{
    for (uint32_t index = 0; index < m_count; ++index)
        m_items[index].ClearExternalSources();
    m_count = 0;
}

void Playlist::Term()
{
    RemoveAll();
    if (m_items != nullptr)
        ZK::MemoryMgr::Free(kPool, m_items);
    m_items = nullptr;
    m_capacity = 0;
}
} // namespace ZK::SoundEngine::DynamicSequence
