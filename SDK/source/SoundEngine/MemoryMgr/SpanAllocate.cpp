// Allocation paths of the span allocator: small and medium blocks from size-classed spans, large
// blocks as runs of spans, huge blocks as direct mappings, and aligned blocks.
#include "MemoryMgr/CZkSpanAllocator.h"

#include "MemoryMgr/SpanList.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace ZK::SpanAlloc
{
namespace
{
// Pops the head of an intrusive list whose free blocks keep the next block's address in their
// first word. The list must not be empty, because the head is dereferenced without a check.
void* PopBlock(void*& freeList)
{
    void* block = freeList;
    freeList = *static_cast<void**>(block);
    return block;
}

// The alignment must be a power of two, since its mask is alignment - 1. For example, 0x1234
// aligned to 0x100 gives (0x1234 + 0xFF) & ~0xFF = 0x1300.
uintptr_t AlignUp(uintptr_t value, uint64_t alignment) { return (value + alignment - 1) & ~uintptr_t(alignment - 1); }
} // namespace

// [audio-thread safe on the owner path: no lock, no system call while the class has free blocks]
void* CZkSpanAllocator::Allocate(ZkSpanHeap* heap, size_t size)
{
    if (!heap)
        return nullptr;
    // Small and medium requests first try the heap's free list for their class. Only when that
    // list is empty does the request go down the slower span path.
    if (size <= m_mediumLimit)
    {
        const uint32_t classIndex = ClassForSize(size);
        ZkSizeClassSlot& slot = heap->classes[classIndex];
        if (slot.freeList)
            return PopBlock(slot.freeList);
        return AllocateFromClass(heap, classIndex);
    }
    if (size > kMaxRequestBytes)
        return nullptr;
    // A request whose size plus the span header fits in kMaxLargeSpans spans becomes a run of
    // whole spans. For example, with 64 KiB spans the bound is 32 << 16 = 2 MiB, so a request of 2
    // MiB - 128 bytes is large and one byte more is huge.
    if (size + kSpanHeaderBytes <= (uint64_t(kMaxLargeSpans) << m_spanShift))
        return AllocateLarge(heap, size);
    return AllocateHuge(heap, size);
}

// Links untouched blocks of the span into the class's free list: up to the end of the page that
// holds the first of them for blocks below half a page (so fresh pages are touched only when
// needed), else up to the span's end.
void* CZkSpanAllocator::HandOutUntouched(ZkSpan* span, ZkSizeClassSlot& slot, bool /*boundByFirstPage*/)
{
    const uint32_t blockSize = span->blockSize;
    // Blocks below freeListLimit have already been listed once. The first untouched block sits
    // that many block sizes past the header.
    char* first = reinterpret_cast<char*>(span) + kSpanHeaderBytes + uint64_t(span->freeListLimit) * blockSize;
    uint32_t count = span->blockCount - span->freeListLimit;
    if (blockSize < m_pageSize / 2)
    {
        const uintptr_t pageEnd = (reinterpret_cast<uintptr_t>(first) & ~uintptr_t(m_pageSize - 1)) + m_pageSize;
        // This counts the blocks that start before the end of the current page, so the last one
        // may cross into the next page. For example, a span at 0x10000 with 48-byte blocks and
        // 4096-byte pages starts at 0x10080. That gives (3968 + 47) / 48 = 83 blocks. The max with
        // 1 keeps the count from dropping to zero.
        const uint64_t untilPageEnd = (pageEnd - reinterpret_cast<uintptr_t>(first) + blockSize - 1) / blockSize;
        count = static_cast<uint32_t>(std::min<uint64_t>(count, std::max<uint64_t>(untilPageEnd, 1)));
    }
    char* block = first;
    // This links count - 1 blocks each to their neighbour. The last block then points at the old
    // head, so the new blocks are put in front of whatever the slot already held.
    for (uint32_t index = 1; index < count; ++index, block += blockSize)
        *reinterpret_cast<void**>(block) = block + blockSize;
    *reinterpret_cast<void**>(block) = slot.freeList;
    slot.freeList = first;
    span->freeListLimit += count;
    // Blocks that sit on the slot's list count as used by the span, because usedCount counts
    // blocks outside the span's own free list.
    span->usedCount = span->freeListLimit;
    return first;
}

void CZkSpanAllocator::TakeOverDeferredBlocks(ZkSpan* span)
{
    // This reads without locking, which skips the lock in the common case where no other thread
    // has freed into this span.
    if (span->deferredFreeList.load(std::memory_order_acquire) == nullptr)
        return;
    void* list = nullptr;
    // Swapping in the sentinel locks the list against other threads' frees. The loop spins while
    // another thread holds the sentinel.
    SpinUntil([&] {
        list = span->deferredFreeList.exchange(kDeferredListLocked, std::memory_order_acquire);
        return list != kDeferredListLocked;
    });
    const uint32_t count = span->deferredCount.load(std::memory_order_relaxed);
    span->deferredCount.store(0, std::memory_order_relaxed);
    // Storing null both empties the list and releases the lock. The count is read and reset before
    // that, so a concurrent free cannot slip in between the two.
    span->deferredFreeList.store(nullptr, std::memory_order_release);
    if (!list)
        return;
    span->usedCount -= count;
    // The deferred list is walked to its tail and the span's existing free list is appended there.
    // Both lists end up as one, and the cost grows with the number of deferred blocks.
    if (span->freeList)
    {
        void* tail = list;
        while (*static_cast<void**>(tail))
            tail = *static_cast<void**>(tail);
        *static_cast<void**>(tail) = span->freeList;
    }
    span->freeList = list;
}

void* CZkSpanAllocator::InitialiseSpanForClass(ZkSpanHeap* heap, ZkSpan* span, uint32_t classIndex)
{
    const ZkSizeClass& sizeClass = m_sizeClasses[classIndex];
    ZkSizeClassSlot& slot = heap->classes[classIndex];
    span->sizeClass = classIndex;
    span->blockSize = sizeClass.blockSize;
    span->blockCount = sizeClass.blocksPerSpan;
    span->flags &= ~kSpanAlignedBlocks;
    span->heap = heap;
    span->freeList = nullptr;
    span->deferredFreeList.store(nullptr, std::memory_order_relaxed);
    span->deferredCount.store(0, std::memory_order_relaxed);
    span->freeListLimit = 0;
    span->usedCount = 0;
    // The span is reset for its new class before the untouched handout. That handout always lists
    // at least one block, so the pop below never finds an empty list.
    HandOutUntouched(span, slot, true);
    // For large block sizes the first handout can take every block. With no own free list left,
    // the span then already meets the full-span condition that freeing checks for.
    if (span->freeListLimit == span->blockCount)
    {
        PushSpan(heap->fullLists[classIndex], span);
        ++heap->fullSpanCount;
    }
    else
    {
        PushSpan(slot.partialSpans, span);
    }
    return PopBlock(slot.freeList);
}

void* CZkSpanAllocator::AllocateFromClass(ZkSpanHeap* heap, uint32_t classIndex)
{
    ZkSizeClassSlot& slot = heap->classes[classIndex];
    while (ZkSpan* span = slot.partialSpans)
    {
        // The span's whole free list moves to the slot at once. usedCount becomes freeListLimit
        // because every listed block now counts as outside the span.
        if (span->freeList)
        {
            slot.freeList = span->freeList;
            span->freeList = nullptr;
            span->usedCount = span->freeListLimit;
        }
        else if (span->freeListLimit < span->blockCount)
        {
            HandOutUntouched(span, slot, true);
        }
        // Deferred blocks become the span's own free list only after this handout. They are
        // therefore served on a later pass, not this one.
        TakeOverDeferredBlocks(span);
        // A span with no free or untouched block must leave the partial list. The loop always
        // looks at the head of that list, so leaving it there would spin forever.
        if (!span->freeList && span->freeListLimit == span->blockCount)
        {
            RemoveSpan(slot.partialSpans, span);
            PushSpan(heap->fullLists[classIndex], span);
            ++heap->fullSpanCount;
        }
        if (slot.freeList)
            return PopBlock(slot.freeList);
    }

    // Fallback order for a new span: the class's cached span (which is refilled from the
    // single-span cache), then the single-span cache, then drained deferred spans, then the heap
    // reserve, then the search.
    ZkSpan* span = slot.cachedSpan;
    if (span)
        slot.cachedSpan = PopCache(heap, 1);
    if (!span)
        span = PopCache(heap, 1);
    if (!span && heap->deferredSpans.load(std::memory_order_relaxed))
    {
        DrainDeferredSpans(heap, false);
        span = PopCache(heap, 1);
    }
    if (!span && heap->reserveCount != 0)
        span = TakeFromHeapReserve(heap, 1);
    if (!span)
        span = SearchSpans(heap, 1);
    if (!span)
        return nullptr;
    return InitialiseSpanForClass(heap, span, classIndex);
}

void* CZkSpanAllocator::AllocateLarge(ZkSpanHeap* heap, size_t size)
{
    // This is the span count, rounded up. For example, with 64 KiB spans, 100000 + 128 bytes needs
    // 2 spans.
    const uint32_t needed = static_cast<uint32_t>((size + kSpanHeaderBytes + m_spanSize - 1) >> m_spanShift);
    // Runs up to half again the needed size are accepted, capped at kMaxLargeSpans. For example, 4
    // needed allows 4 to 6 and 30 needed allows 30 to 32. Fewer than 3 must match exactly. Only
    // the search falls back to the exact count.
    const uint32_t most = needed < 3 ? needed : std::min(needed + needed / 2, kMaxLargeSpans);
    ZkSpan* span = nullptr;
    for (uint32_t count = needed; count <= most && !span; ++count)
    {
        span = PopCache(heap, count);
        if (!span && heap->deferredSpans.load(std::memory_order_relaxed))
        {
            DrainDeferredSpans(heap, false);
            span = PopCache(heap, count);
        }
        if (!span && heap->reserveCount >= count)
            span = TakeFromHeapReserve(heap, count);
    }
    if (!span)
        span = SearchSpans(heap, needed);
    if (!span)
        return nullptr;
    span->sizeClass = kLargeClass;
    span->flags &= ~kSpanAlignedBlocks;
    span->heap = heap;
    span->freeList = nullptr;
    // A large run is a single block, so it starts on the full list of the large class.
    PushSpan(heap->fullLists[kLargeClass], span);
    ++heap->fullSpanCount;
    return reinterpret_cast<char*>(span) + kSpanHeaderBytes;
}

void* CZkSpanAllocator::AllocateHuge(ZkSpanHeap* heap, size_t size)
{
    // Rounds up to whole pages. For example, 3 MiB with 4096-byte pages needs (3145728 + 128 +
    // 4095) >> 12 = 769 pages.
    const uint64_t pages = (size + kSpanHeaderBytes + m_pageSize - 1) >> m_pageShift;
    // spanCount holds the page count of a huge span in 32 bits.
    if (pages > 0xFFFFFFFFu)
        return nullptr;
    // An idle mapping of about the size keeps its header: its page count, alignment and cookie.
    ZkSpan* span = TakeIdleHuge(pages);
    if (!span)
    {
        uint32_t alignmentOffset = 0;
        void* cookie = nullptr;
        span = static_cast<ZkSpan*>(MapPages(pages << m_pageShift, alignmentOffset, cookie, false));
        if (!span)
            return nullptr;
        SetUpHugeSpan(span, pages, alignmentOffset, cookie);
    }
    // Huge spans share the full list of the large class, which is the one extra list
    // kFullListCount provides.
    ListHugeSpan(heap, span);
    return reinterpret_cast<char*>(span) + kSpanHeaderBytes;
}

void CZkSpanAllocator::SetUpHugeSpan(ZkSpan* span, uint64_t pages, uint32_t alignmentOffset, void* cookie)
{
    // The whole header is cleared first, so no field keeps a value from earlier use of the memory.
    // spanCount then holds pages, which UsableSize scales by the page shift.
    std::memset(static_cast<void*>(span), 0, sizeof(ZkSpan));
    span->sizeClass = kHugeClass;
    span->spanCount = static_cast<uint32_t>(pages);
    span->flags = kSpanMaster;
    span->alignmentOffset = alignmentOffset;
    span->mappingCookie = cookie;
}

void CZkSpanAllocator::ListHugeSpan(ZkSpanHeap* heap, ZkSpan* span)
{
    span->heap = heap;
    PushSpan(heap->fullLists[kLargeClass], span);
    ++heap->fullSpanCount;
}

void* CZkSpanAllocator::AllocateAligned(ZkSpanHeap* heap, size_t alignment, size_t size)
{
    // Blocks start 128 bytes into a span-aligned span at multiples of their block size, and every
    // class size is a multiple of 16. Plain allocation therefore already meets these alignments.
    if (alignment <= kSmallGranularityBytes)
        return Allocate(heap, size);
    if (!heap)
        return nullptr;
    if (!std::has_single_bit(alignment) || alignment >= m_spanSize)
    {
        errno = EINVAL;
        return nullptr;
    }
    if (size > kMaxRequestBytes)
    {
        errno = ENOMEM;
        return nullptr;
    }
    if (alignment <= kSpanHeaderBytes && size < m_mediumLimit)
    {
        // Blocks whose size is a multiple of 128 are 128-aligned: spans are aligned and blocks start
        // 128 bytes in.
        const size_t rounded = size ? (size + kSpanHeaderBytes - 1) / kSpanHeaderBytes * kSpanHeaderBytes : kSpanHeaderBytes;
        // Either a 128-aligned block or an over-allocation is used, whichever is smaller. For
        // example, alignment 64 and size 100 round to 128 (164 >= 128). Alignment 32 and size 200
        // instead over-allocate 232 rather than take 256.
        if (alignment + size >= rounded)
            return Allocate(heap, rounded);
    }
    if (alignment <= m_pageSize)
    {
        // The extra alignment bytes guarantee that the rounded-up address still has size bytes
        // before the block ends.
        void* block = Allocate(heap, size + alignment);
        if (!block)
            return nullptr;
        auto* aligned = reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(block), alignment));
        auto* span = reinterpret_cast<ZkSpan*>(reinterpret_cast<uintptr_t>(block) & m_spanMask);
        // The flag lets freeing and reallocation map the inner address back to the block start.
        // Large and huge blocks are found by their span alone.
        if (span->sizeClass < kSizeClassCount)
            span->flags |= kSpanAlignedBlocks;
        return aligned;
    }
    return AllocateMappedAligned(heap, alignment, size);
}

// Alignments above a page: the block is placed in a mapping of its own, its header at the span
// boundary the mapping starts on.
void* CZkSpanAllocator::AllocateMappedAligned(ZkSpanHeap* heap, size_t alignment, size_t size)
{
    const uint64_t alignmentPages = alignment >> m_pageShift;
    uint64_t firstCount = ((size + m_pageSize - 1) >> m_pageShift) + 1;
    if (firstCount < alignmentPages)
        firstCount = alignmentPages + 1;
    // The block lands at the first aligned address past the header; start with enough pages for it.
    const uint64_t blockOffset = AlignUp(kSpanHeaderBytes, alignment);
    // blockOffset equals the alignment here, because the alignment exceeds a page of at least 256
    // bytes. For example, 4096-byte pages, alignment 16384 and size 10000 give (16384 + 10000 +
    // 4095) >> 12 = 7 pages.
    firstCount = std::max<uint64_t>(firstCount, (blockOffset + size + m_pageSize - 1) >> m_pageShift);
    const uint64_t pagesPerSpan = std::max<uint64_t>(1, m_spanSize >> m_pageShift);
    const uint64_t lastCount = 2 * std::max(firstCount, pagesPerSpan);
    for (uint64_t pages = firstCount; pages <= lastCount; ++pages)
    {
        const uint64_t bytes = pages << m_pageShift;
        uint32_t alignmentOffset = 0;
        void* cookie = nullptr;
        auto* mapping = static_cast<char*>(MapPages(bytes, alignmentOffset, cookie, true));
        if (!mapping)
            return nullptr;
        char* block = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(mapping) + kSpanHeaderBytes, alignment));
        // The block must lie inside the first span of the mapping, so that masking its address
        // reaches this header. The mapping must also hold the whole block. Otherwise the attempt
        // is unmapped and retried with one page more.
        if (block < mapping + m_spanSize && block + size <= mapping + bytes)
        {
            auto* span = reinterpret_cast<ZkSpan*>(mapping);
            SetUpHugeSpan(span, pages, alignmentOffset, cookie);
            ListHugeSpan(heap, span);
            return block;
        }
        UnmapPages(mapping, bytes, bytes, alignmentOffset, cookie);
    }
    errno = ENOMEM;
    return nullptr;
}
} // namespace ZK::SpanAlloc
