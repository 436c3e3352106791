// Allocation hooks of ZkMemSettings over the C library's allocator (malloc, posix_memalign,
// realloc, free): every block the sound engine asks for is an ordinary heap block of its own. The
// built-in allocator carves its blocks out of mappings of its own, which AddressSanitizer does not
// check block by block and LeakSanitizer does not scan; with these hooks a write past any block is
// seen, and a block nothing points at any more is reported as a leak.
//
// Threading: any thread, as the C library's allocator. Ownership: a block goes back through
// SystemFree (or moves through the realloc hooks).
#pragma once

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ZK::MemoryMgr
{
inline void* SystemMalloc(ZkMemoryId, size_t size) { return std::malloc(size); }
inline void* SystemMalign(ZkMemoryId, size_t size, uint32_t alignment)
{
    void* block = nullptr;
    return posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? block : nullptr;
}
inline void* SystemRealloc(ZkMemoryId, void* block, size_t size) { return std::realloc(block, size); }
inline void* SystemReallocAligned(ZkMemoryId memId, void* block, size_t size, uint32_t alignment)
{
    void* moved = SystemMalign(memId, size, alignment);
    if (moved && block)
    {
        const size_t old = malloc_usable_size(block);
        std::memcpy(moved, block, old < size ? old : size);
        std::free(block);
    }
    return moved;
}
inline void SystemFree(ZkMemoryId, void* block) { std::free(block); }

// Points the settings' five allocation hooks at the ones above (the built-in allocator's block-size
// hook goes with them).
inline void UseSystemAllocator(ZkMemSettings& settings)
{
    settings.mallocHook = &SystemMalloc;
    settings.malignHook = &SystemMalign;
    settings.reallocHook = &SystemRealloc;
    settings.reallocAlignedHook = &SystemReallocAligned;
    settings.freeHook = &SystemFree;
    settings.blockSizeHook = nullptr;
}
} // namespace ZK::MemoryMgr
