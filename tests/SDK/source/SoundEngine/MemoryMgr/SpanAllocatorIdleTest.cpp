// Idle memory of the built-in allocator: freed spans and huge mappings stay committed and are taken
// again before any new mapping; they go back to the system only once they have stayed idle for the
// idle time (at a give-back that the caller makes), beyond the idle cap, or when a mapping would
// otherwise pass the cap on mapped bytes.
#include "MemoryTestSupport.h"

#include "Platform/PlatformClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using ZK::SpanAlloc::CZkSpanAllocator;
using ZkMemoryTest::PageCalls;

namespace
{
constexpr uint32_t kIdleMs = 10000;
constexpr int64_t kIdleNs = int64_t(kIdleMs) * 1000000;
constexpr size_t kHugeBytes = size_t(8) << 20;

class IdleMemory : public ZkMemoryTest::BuiltInMemoryTest
{
protected:
    void Configure(ZkMemSettings& settings) override
    {
        settings.pageAllocHook = ZkMemoryTest::CountingPageAlloc;
        settings.pageFreeHook = ZkMemoryTest::CountingPageFree;
        settings.idleGiveBackMs = kIdleMs;
        settings.idleBytesCap = m_idleCap;
        settings.mappedBytesCap = m_mappedCap;
    }
    static CZkSpanAllocator& Allocator() { return CZkSpanAllocator::Instance(0); }
    // Times given to the give-back, an idle time apart from the instance's start (well after it: the
    // instance started before this test's clock was read).
    static int64_t Later(int idleTimes) { return ZK::Platform::PerformanceCounter() + idleTimes * kIdleNs; }

    uint64_t m_idleCap = 0;
    uint64_t m_mappedCap = 0;
};

class IdleMemoryCapped : public IdleMemory
{
protected:
    IdleMemoryCapped() { m_idleCap = kHugeBytes / 2; }
};

class IdleMemoryUnderMappedCap : public IdleMemory
{
protected:
    // Room for the heaps and either block, not for both.
    IdleMemoryUnderMappedCap() { m_mappedCap = 2 * kHugeBytes; }
};
} // namespace

TEST_F(IdleMemory, AFreedHugeBlockStaysCommittedAndIsTakenAgainWithoutAPageCall)
{
    void* block = ZK::MemoryMgr::Malloc(0, kHugeBytes);
    ASSERT_NE(block, nullptr);
    const uint64_t mapped = ZK::MemoryMgr::GetMappedBytes();
    const uint64_t calls = PageCalls::All();
    ZK::MemoryMgr::Free(0, block);
    EXPECT_GE(Allocator().IdleBytes(), kHugeBytes);
    EXPECT_EQ(ZK::MemoryMgr::GetMappedBytes(), mapped);

    void* again = ZK::MemoryMgr::Malloc(0, kHugeBytes - 1000);
    EXPECT_EQ(again, block) << "the idle mapping serves a request of about its size";
    EXPECT_EQ(PageCalls::All(), calls);
    EXPECT_EQ(Allocator().IdleBytes(), 0u);
    ZK::MemoryMgr::Free(0, again);
}

TEST_F(IdleMemory, GoesBackOnlyAfterStayingIdleForTheIdleTime)
{
    // Huge, large and medium blocks; the medium ones overflow the thread heap's span caches.
    std::vector<void*> blocks;
    blocks.push_back(ZK::MemoryMgr::Malloc(0, kHugeBytes));
    blocks.push_back(ZK::MemoryMgr::Malloc(0, 300000));
    for (int index = 0; index < 8000; ++index)
        blocks.push_back(ZK::MemoryMgr::Malloc(0, 4000));
    const uint64_t mapped = ZK::MemoryMgr::GetMappedBytes();
    for (void* block : blocks)
        ZK::MemoryMgr::Free(0, block);
    const uint64_t idle = Allocator().IdleBytes();
    EXPECT_GE(idle, kHugeBytes);
    const uint64_t calls = PageCalls::All();

    EXPECT_EQ(Allocator().GiveBackIdle(Later(0), false), 0u) << "not idle for long yet";
    EXPECT_EQ(Allocator().GiveBackIdle(Later(1), false), 0u) << "idle since the last look only";
    EXPECT_EQ(PageCalls::All(), calls);
    EXPECT_EQ(ZK::MemoryMgr::GetMappedBytes(), mapped);

    EXPECT_EQ(Allocator().GiveBackIdle(Later(2), false), idle) << "idle for a whole idle time";
    EXPECT_EQ(Allocator().IdleBytes(), 0u);
    EXPECT_GT(PageCalls::All(), calls);
    EXPECT_LE(ZK::MemoryMgr::GetMappedBytes(), mapped - kHugeBytes);
}

TEST_F(IdleMemory, MemoryTakenAgainBeforeTheNextLookStays)
{
    void* block = ZK::MemoryMgr::Malloc(0, kHugeBytes);
    ZK::MemoryMgr::Free(0, block);
    EXPECT_EQ(Allocator().GiveBackIdle(Later(1), false), 0u);
    block = ZK::MemoryMgr::Malloc(0, kHugeBytes);
    EXPECT_EQ(Allocator().GiveBackIdle(Later(2), false), 0u) << "in use at the look";
    ZK::MemoryMgr::Free(0, block);
    EXPECT_EQ(Allocator().GiveBackIdle(Later(3), false), 0u) << "idle for less than an idle time";
    const uint64_t idle = Allocator().IdleBytes();
    EXPECT_GE(idle, kHugeBytes);
    EXPECT_EQ(Allocator().GiveBackIdle(Later(4), false), idle);
}

TEST_F(IdleMemoryCapped, IdleMemoryPastTheCapGoesBackAtTheNextLook)
{
    void* block = ZK::MemoryMgr::Malloc(0, kHugeBytes);
    ZK::MemoryMgr::Free(0, block);
    EXPECT_GT(Allocator().IdleBytes(), kHugeBytes / 2);
    const uint64_t mapped = ZK::MemoryMgr::GetMappedBytes();
    EXPECT_GE(Allocator().GiveBackIdle(Later(0), false), kHugeBytes);
    EXPECT_LE(Allocator().IdleBytes(), kHugeBytes / 2);
    EXPECT_LE(ZK::MemoryMgr::GetMappedBytes(), mapped - kHugeBytes);
}

TEST_F(IdleMemoryUnderMappedCap, IdleMemoryGivesWayToAMappingThatWouldPassTheCap)
{
    void* block = ZK::MemoryMgr::Malloc(0, kHugeBytes);
    ASSERT_NE(block, nullptr);
    ZK::MemoryMgr::Free(0, block);
    // A third larger: the idle mapping does not serve it, and both would pass the cap.
    void* larger = ZK::MemoryMgr::Malloc(0, kHugeBytes + kHugeBytes / 3);
    EXPECT_NE(larger, nullptr);
    EXPECT_EQ(Allocator().IdleBytes(), 0u);
    ZK::MemoryMgr::Free(0, larger);
}
