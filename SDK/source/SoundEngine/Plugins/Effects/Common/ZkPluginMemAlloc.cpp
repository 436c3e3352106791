// The engine's plug-in allocators (see ZkPluginMemAlloc.h).
#include "ZkPluginMemAlloc.h"

namespace
{
// Holds an allocator that is built before any code runs and never destroyed. The engine thread can
// still free plug-in memory while the program's static objects are destroyed at exit (a device it
// retries, say, until the engine's Term stops it), and a function-local static made after the
// caller registered its exit handler would be destroyed first, leaving the engine calling through a
// dead object.
union EverLivingAllocator
{
    constexpr explicit EverLivingAllocator(ZkMemoryId poolId) : allocator(poolId) {}
    ~EverLivingAllocator() {}

    CZkPluginMemAlloc allocator;
};

constinit EverLivingAllocator parameterAllocator(ZkMemID_BankObjects);
constinit EverLivingAllocator instanceAllocator(ZkMemID_ProcessingPlugins);
}

CZkPluginMemAlloc& CZkPluginMemAlloc::ForParameters()
{
    return parameterAllocator.allocator;
}

CZkPluginMemAlloc& CZkPluginMemAlloc::ForInstances()
{
    return instanceAllocator.allocator;
}

void* CZkPluginMemAlloc::Malloc(size_t size, const char*, uint32_t)
{
    return ZK::MemoryMgr::Malign(m_poolId, size, kDefaultAlignmentBytes);
}

void CZkPluginMemAlloc::Free(void* block)
{
    ZK::MemoryMgr::Free(m_poolId, block);
}

void* CZkPluginMemAlloc::Malign(size_t size, uint32_t alignment, const char*, uint32_t)
{
    return ZK::MemoryMgr::Malign(m_poolId, size, alignment);
}

void* CZkPluginMemAlloc::Realloc(void* block, size_t size, const char*, uint32_t)
{
    return ZK::MemoryMgr::ReallocAligned(m_poolId, block, size, kDefaultAlignmentBytes);
}

void* CZkPluginMemAlloc::ReallocAligned(void* block, size_t size, uint32_t alignment, const char*, uint32_t)
{
    return ZK::MemoryMgr::ReallocAligned(m_poolId, block, size, alignment);
}
