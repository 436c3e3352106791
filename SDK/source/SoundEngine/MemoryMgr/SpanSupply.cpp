// Where a heap's spans come from and go to: its span reserve, the instance's global reserve, fresh
// mappings, the heap's bounded span caches, and the list of spans other threads handed back.
#include "MemoryMgr/CZkSpanAllocator.h"

#include "MemoryMgr/SpanList.h"

#include <algorithm>

namespace ZK::SpanAlloc
{
// Carves the first spanCount spans off the heap's reserve and moves the reserve past them; it
// needs reserveCount >= spanCount, which SearchSpans checks first. Example: a reserve of 5 spans
// and a request for 2 returns the old reserve start as a 2-span run and leaves a reserve of 3 that
// starts two spans later.
ZkSpan* CZkSpanAllocator::TakeFromHeapReserve(ZkSpanHeap* heap, uint32_t spanCount)
{
    ZkSpan* run = CarveRun(heap->reserve, heap->reserveMaster, spanCount);
    heap->reserveCount -= spanCount;
    // An emptied reserve clears its start and master too, so nothing later carves from a run that
    // has been handed out.
    if (heap->reserveCount == 0)
    {
        heap->reserve = nullptr;
        heap->reserveMaster = nullptr;
    }
    else
    {
        heap->reserve = SpanAt(run, spanCount);
    }
    return run;
}

// Overwrites the reserve fields and does nothing with the run they held; a caller that still has
// spans there must hand them elsewhere first, as DistributeSurplus does.
void CZkSpanAllocator::SetHeapReserve(ZkSpanHeap* heap, ZkSpan* run, ZkSpan* master, uint32_t spanCount)
{
    heap->reserve = run;
    heap->reserveMaster = master;
    heap->reserveCount = spanCount;
}

// Splits the spans a fresh mapping has over the request. The first min(spanCount, m_reserveCount)
// become the heap's reserve and the rest replace the global reserve. Example: a surplus of 10 with
// m_reserveCount 4 gives the heap 4 and the global reserve 6, starting 4 spans into the surplus.
void CZkSpanAllocator::DistributeSurplus(ZkSpanHeap* heap, ZkSpan* surplus, ZkSpan* master, uint32_t spanCount)
{
    const uint32_t toHeap = std::min(spanCount, m_reserveCount);
    if (toHeap != 0)
    {
        // The heap's old reserve is carved into one run and cached, so its spans are not lost when
        // the reserve is replaced; a run over kMaxLargeSpans goes straight back to its mapping.
        if (heap->reserveCount != 0)
            InsertIntoCaches(heap, CarveRun(heap->reserve, heap->reserveMaster, heap->reserveCount));
        SetHeapReserve(heap, surplus, master, toHeap);
    }
    const uint32_t toGlobal = spanCount - toHeap;
    if (toGlobal == 0)
        return;
    // The old global reserve is swapped out under the lock and given back after it, because
    // GiveBackSpan can call the page hook.
    ZkSpan* oldReserve = nullptr;
    ZkSpan* oldMaster = nullptr;
    uint32_t oldCount = 0;
    {
        ZkSpinLockGuard guard(m_globalReserveLock);
        oldReserve = m_globalReserve;
        oldMaster = m_globalReserveMaster;
        oldCount = m_globalReserveCount;
        m_globalReserve = SpanAt(surplus, toHeap);
        m_globalReserveMaster = master;
        m_globalReserveCount = toGlobal;
    }
    // Giving the old reserve back lowers its master's remainingSpans, and its mapping is released
    // once every span of it has come back.
    if (oldCount != 0)
        GiveBackSpan(CarveRun(oldReserve, oldMaster, oldCount));
}

// Tries sources in this order: idle spans, the heap's reserve, the global reserve, and last a
// fresh mapping whose surplus is shared out by DistributeSurplus.
ZkSpan* CZkSpanAllocator::SearchSpans(ZkSpanHeap* heap, uint32_t spanCount)
{
    // Idle spans first: their pages are committed and were in use not long ago.
    if (ZkSpan* idle = TakeIdle(spanCount))
        return idle;
    if (heap->reserveCount >= spanCount)
        return TakeFromHeapReserve(heap, spanCount);

    // The global reserve is skipped when spans are at least a page and the heap reserve can hold a
    // whole mapping. A fresh mapping here is max(spanCount, m_spanMapCount) spans, so its surplus
    // is below m_spanMapCount and goes wholly to the heap, leaving this path nothing to put in the
    // global reserve.
    if (!(m_spanSize >= m_pageSize && m_reserveCount >= m_spanMapCount))
    {
        ZkSpan* run = nullptr;
        ZkSpan* master = nullptr;
        uint32_t surplusCount = 0;
        {
            ZkSpinLockGuard guard(m_globalReserveLock);
            if (m_globalReserveCount >= spanCount)
            {
                // While the heap still has a reserve, only the request is taken. Without one, up
                // to m_reserveCount spans are taken, never fewer than the request nor more than
                // the global reserve holds, and the extra becomes the heap's reserve. Example: a
                // request of 2 with m_reserveCount 8 and 5 spans held takes all 5 and keeps 3 as
                // surplus.
                const uint32_t take = heap->reserveCount != 0
                                          ? spanCount
                                          : std::min(std::max(spanCount, m_reserveCount), m_globalReserveCount);
                master = m_globalReserveMaster;
                run = CarveRun(m_globalReserve, master, spanCount);
                surplusCount = take - spanCount;
                m_globalReserveCount -= take;
                // The rest of the global reserve starts `take` spans on, not spanCount, because
                // the surplus leaves with the run.
                m_globalReserve = m_globalReserveCount ? SpanAt(m_globalReserve, take) : nullptr;
                if (m_globalReserveCount == 0)
                    m_globalReserveMaster = nullptr;
            }
        }
        if (run)
        {
            if (surplusCount != 0)
                SetHeapReserve(heap, SpanAt(run, spanCount), master, surplusCount);
            return run;
        }
    }

    // When spans are smaller than pages and the mapping's bytes are not a whole number of pages,
    // the span count is rounded up to a multiple of m_spanMapCount. Example: m_spanMapCount 16 and
    // a request of 20 give 32.
    uint64_t total = std::max(spanCount, m_spanMapCount);
    if (m_spanSize < m_pageSize && ((total << m_spanShift) % m_pageSize) != 0)
        total = (total + m_spanMapCount - 1) / m_spanMapCount * m_spanMapCount;
    ZkSpan* master = MapSpans(static_cast<uint32_t>(total));
    if (!master)
        return nullptr;
    // The run starts at the master itself, so CarveRun leaves the master's flags alone, and any
    // surplus begins right after the run.
    ZkSpan* run = CarveRun(master, master, spanCount);
    if (total > spanCount)
        DistributeSurplus(heap, SpanAt(master, spanCount), master, static_cast<uint32_t>(total - spanCount));
    return run;
}

// Runs arriving while the heap is finalising, or longer than kMaxLargeSpans, go back to their
// mapping at once. Single spans and multi-span runs (cache index spanCount - 2) go into bounded
// arrays.
void CZkSpanAllocator::InsertIntoCaches(ZkSpanHeap* heap, ZkSpan* span)
{
    const uint32_t spanCount = span->spanCount;
    if (heap->finalising || spanCount > kMaxLargeSpans)
    {
        GiveBackSpan(span);
        return;
    }
    if (spanCount == 1)
    {
        // When an array fills, its newest trim-count entries become idle memory. Example: with
        // capacity C and trim T, entries C-T to C-1 go idle and the count drops to C-T.
        heap->singleSpanCache[heap->singleSpanCount++] = span;
        if (heap->singleSpanCount == kSingleSpanCacheCapacity)
        {
            // Keep the older spans here (their pages are the ones most likely still in use nearby);
            // the newest become idle memory, still committed.
            for (uint32_t index = kSingleSpanCacheCapacity - kSingleSpanCacheTrimCount;
                 index < kSingleSpanCacheCapacity; ++index)
                RetainIdle(heap->singleSpanCache[index]);
            heap->singleSpanCount = kSingleSpanCacheCapacity - kSingleSpanCacheTrimCount;
        }
        return;
    }
    const uint32_t cache = spanCount - 2;
    const uint32_t capacity = MultiSpanCacheCapacity(spanCount);
    heap->multiSpanCache[cache][heap->multiSpanCount[cache]++] = span;
    if (heap->multiSpanCount[cache] == capacity)
    {
        for (uint32_t index = capacity - kMultiSpanCacheTrimCount; index < capacity; ++index)
            RetainIdle(heap->multiSpanCache[cache][index]);
        heap->multiSpanCount[cache] = capacity - kMultiSpanCacheTrimCount;
    }
}

// Pops the newest entry. It returns null for an empty cache or a run over kMaxLargeSpans.
ZkSpan* CZkSpanAllocator::PopCache(ZkSpanHeap* heap, uint32_t spanCount)
{
    if (spanCount == 1)
        return heap->singleSpanCount ? heap->singleSpanCache[--heap->singleSpanCount] : nullptr;
    if (spanCount > kMaxLargeSpans)
        return nullptr;
    const uint32_t cache = spanCount - 2;
    return heap->multiSpanCount[cache] ? heap->multiSpanCache[cache][--heap->multiSpanCount[cache]] : nullptr;
}

// Each cached span goes back to its mapping rather than to idle memory, and the counts are zeroed
// so the arrays hold nothing stale.
void CZkSpanAllocator::GiveBackCaches(ZkSpanHeap* heap)
{
    for (uint32_t index = 0; index < heap->singleSpanCount; ++index)
        GiveBackSpan(heap->singleSpanCache[index]);
    heap->singleSpanCount = 0;
    for (uint32_t cache = 0; cache < kMultiSpanCacheCount; ++cache)
    {
        for (uint32_t index = 0; index < heap->multiSpanCount[cache]; ++index)
            GiveBackSpan(heap->multiSpanCache[cache][index]);
        heap->multiSpanCount[cache] = 0;
    }
}

// Lock-free push onto a stack linked through freeList. A failed compare_exchange_weak reloads head
// and links again. Release ordering makes the span's earlier writes visible to the thread that
// drains with an acquire exchange.
void CZkSpanAllocator::PushDeferredSpan(ZkSpanHeap* heap, ZkSpan* span)
{
    ZkSpan* head = heap->deferredSpans.load(std::memory_order_relaxed);
    do
    {
        span->freeList = head;
    } while (!heap->deferredSpans.compare_exchange_weak(head, span, std::memory_order_release,
                                                        std::memory_order_relaxed));
}

// Spans on the deferred list have every block freed (or are large or huge runs freed by another
// thread). They are still on one of the heap's full lists, which they leave here.
void CZkSpanAllocator::DrainDeferredSpans(ZkSpanHeap* heap, bool keepHuge)
{
    // Takes the whole list in one step; spans pushed after this wait for the next drain.
    ZkSpan* span = heap->deferredSpans.exchange(nullptr, std::memory_order_acquire);
    ZkSpan* keptHuge = nullptr;
    while (span)
    {
        ZkSpan* next = static_cast<ZkSpan*>(span->freeList);
        span->freeList = nullptr;
        // Huge spans kept by keepHuge stay on their full list and are pushed back on the deferred
        // list after the loop. Pushing them from keptHuge restores their original order.
        if (span->sizeClass == kHugeClass && keepHuge)
        {
            span->freeList = keptHuge;
            keptHuge = span;
        }
        else
        {
            // Huge spans sit on the large class's full list, so their list index is mapped to
            // kLargeClass.
            const uint32_t list = span->sizeClass == kHugeClass ? kLargeClass : span->sizeClass;
            RemoveSpan(heap->fullLists[list], span);
            --heap->fullSpanCount;
            // Other spans go to the caches. A huge span goes to the system while the heap is
            // finalising and becomes idle memory otherwise.
            if (span->sizeClass != kHugeClass)
                InsertIntoCaches(heap, span);
            else if (heap->finalising)
                GiveBackHuge(span);
            else
                RetainIdle(span);
        }
        span = next;
    }
    while (keptHuge)
    {
        ZkSpan* next = static_cast<ZkSpan*>(keptHuge->freeList);
        PushDeferredSpan(heap, keptHuge);
        keptHuge = next;
    }
}
} // namespace ZK::SpanAlloc
