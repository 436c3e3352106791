// Idle memory of an instance: spans that overflowed a heap's span caches and huge mappings whose
// block was freed. They keep their pages committed, so a working set freed at the end of an audio
// frame and taken again in the next (the frame's sample buffers), or a bank unloaded and loaded
// again, faults no page in and makes no page call. Two generations age them: GiveBackIdle gives
// back the old generation and makes the young one old, so memory goes back only once it has stayed
// idle for at least the idle time; takers prefer the young generation, whose pages are warmer.
#include "MemoryMgr/CZkSpanAllocator.h"

namespace ZK::SpanAlloc
{
namespace
{
void PushIdle(ZkSpan*& list, ZkSpan* span)
{
    span->next = list;
    list = span;
}
} // namespace

uint64_t CZkSpanAllocator::IdleSpanBytes(const ZkSpan* span) const
{
    return span->sizeClass == kHugeClass ? uint64_t(span->spanCount) << m_pageShift
                                         : uint64_t(span->spanCount) << m_spanShift;
}

void CZkSpanAllocator::RetainIdle(ZkSpan* span)
{
    const uint64_t bytes = IdleSpanBytes(span);
    span->previous = nullptr;
    ZkSpinLockGuard guard(m_idleLock);
    if (span->sizeClass == kHugeClass)
        PushIdle(m_idleYoung.huge, span);
    else
        PushIdle(m_idleYoung.runs[span->spanCount], span);
    m_idleBytes.fetch_add(bytes, std::memory_order_relaxed);
}

ZkSpan* CZkSpanAllocator::TakeIdle(uint32_t spanCount)
{
    if (spanCount > kMaxLargeSpans || m_idleBytes.load(std::memory_order_relaxed) == 0)
        return nullptr;
    ZkSpinLockGuard guard(m_idleLock);
    for (IdleGeneration* generation : {&m_idleYoung, &m_idleOld})
    {
        if (ZkSpan* span = generation->runs[spanCount])
        {
            generation->runs[spanCount] = span->next;
            span->next = nullptr;
            m_idleBytes.fetch_sub(IdleSpanBytes(span), std::memory_order_relaxed);
            return span;
        }
    }
    return nullptr;
}

// A huge mapping of at least the pages asked for, and not a quarter larger (a bigger one would hold
// pages the block does not use for as long as it lives).
ZkSpan* CZkSpanAllocator::TakeIdleHuge(uint64_t pages)
{
    if (m_idleBytes.load(std::memory_order_relaxed) == 0)
        return nullptr;
    ZkSpinLockGuard guard(m_idleLock);
    for (IdleGeneration* generation : {&m_idleYoung, &m_idleOld})
    {
        for (ZkSpan** link = &generation->huge; ZkSpan* span = *link; link = &span->next)
        {
            if (span->spanCount >= pages && span->spanCount <= pages + pages / 4)
            {
                *link = span->next;
                span->next = nullptr;
                m_idleBytes.fetch_sub(IdleSpanBytes(span), std::memory_order_relaxed);
                return span;
            }
        }
    }
    return nullptr;
}

ZkSpan* CZkSpanAllocator::PopIdleFrom(IdleGeneration& generation)
{
    ZkSpan** list = &generation.huge;
    for (uint32_t count = kMaxLargeSpans; !*list && count > 0; --count)
        list = &generation.runs[count];
    ZkSpan* span = *list;
    if (span)
    {
        *list = span->next;
        m_idleBytes.fetch_sub(IdleSpanBytes(span), std::memory_order_relaxed);
    }
    return span;
}

uint64_t CZkSpanAllocator::GiveBackIdle(int64_t nowNs, bool all)
{
    const bool aged = !all && nowNs - m_idleAgedAtNs.load(std::memory_order_relaxed) >= m_idleGiveBackNs;
    if (!all && !aged && m_idleBytes.load(std::memory_order_relaxed) <= m_idleBytesCap)
        return 0;
    // Gathered under the lock, given back after it: the page calls are slow.
    ZkSpan* goingBack = nullptr;
    {
        ZkSpinLockGuard guard(m_idleLock);
        if (all)
        {
            while (ZkSpan* span = PopIdleFrom(m_idleYoung))
                PushIdle(goingBack, span);
        }
        if (all || aged)
        {
            while (ZkSpan* span = PopIdleFrom(m_idleOld))
                PushIdle(goingBack, span);
            m_idleOld = m_idleYoung;
            m_idleYoung = {};
        }
        if (aged)
            m_idleAgedAtNs.store(nowNs, std::memory_order_relaxed);
        while (m_idleBytes.load(std::memory_order_relaxed) > m_idleBytesCap)
        {
            ZkSpan* span = PopIdleFrom(m_idleOld);
            if (!span)
                span = PopIdleFrom(m_idleYoung);
            if (!span)
                break;
            PushIdle(goingBack, span);
        }
    }
    uint64_t bytes = 0;
    while (ZkSpan* span = goingBack)
    {
        goingBack = span->next;
        bytes += IdleSpanBytes(span);
        if (span->sizeClass == kHugeClass)
            GiveBackHuge(span);
        else
            GiveBackSpan(span);
    }
    return bytes;
}
} // namespace ZK::SpanAlloc
