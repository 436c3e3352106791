// The copy and the last release of a posted event's external sources.
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
wchar_t* DuplicateName(const wchar_t* name)
{
    // The length counts the terminating NUL, so the copy is a whole string; the result is null
    // when the pool runs out.
    const size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(ZK::MemoryMgr::Malloc(ZkExternalSourceArray::kPool, bytes));
    if (copy != nullptr)
        std::memcpy(copy, name, bytes);
    return copy;
}
} // namespace

ZkExternalSourceArray* ZkExternalSourceArray::Create(const ZkExternalSourceInfo* records, uint32_t count)
{
    if (records == nullptr || count == 0)
        return nullptr;
    // The records sit right after the header in the same block, which is where Records() finds
    // them.
    void* block = ZK::MemoryMgr::Malloc(kPool, sizeof(ZkExternalSourceArray) + size_t{count} * sizeof(ZkExternalSourceInfo));
    if (block == nullptr)
        return nullptr;
    auto* array = new (block) ZkExternalSourceArray();
    array->m_count = count;
    ZkExternalSourceInfo* copies = array->Records();
    // Until each name is replaced below, the copy still points at the caller's names.
    std::memcpy(static_cast<void*>(copies), records, size_t{count} * sizeof(ZkExternalSourceInfo));
    for (uint32_t index = 0; index < count; ++index)
    {
        if (copies[index].fileName == nullptr)
            continue;
        copies[index].fileName = DuplicateName(records[index].fileName);
        if (copies[index].fileName == nullptr)
        {
            // Only the names before index are duplicates; the rest still point at the caller's
            // strings, so only those first ones are freed with the block.
            array->Free(index);
            return nullptr;
        }
    }
    return array;
}

void ZkExternalSourceArray::Release()
{
    // fetch_sub answers the old count, so 1 means this was the last reference; acq_rel makes the
    // other holders' accesses visible before the free.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Free(m_count);
}

void ZkExternalSourceArray::Free(uint32_t namedRecords)
{
    ZkExternalSourceInfo* copies = Records();
    for (uint32_t index = 0; index < namedRecords; ++index)
    {
        if (copies[index].fileName != nullptr)
            ZK::MemoryMgr::Free(kPool, const_cast<wchar_t*>(copies[index].fileName));
    }
    this->~ZkExternalSourceArray();
    ZK::MemoryMgr::Free(kPool, this);
}
} // namespace ZK::SoundEngine
