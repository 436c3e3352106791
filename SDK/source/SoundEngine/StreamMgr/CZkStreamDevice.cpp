/*
 * Implements the shared part of a stream device. Creation builds a stream without the stream-list
 * lock and links it at the head of one of two lists under that lock. Reclaiming unlinks destroyed
 * streams that are out of service onto a reclaimed list, which DeleteReclaimed frees outside the
 * lock. I/O views are taken and given back under the I/O lock; a failed take pauses the automatic
 * streams until a view comes back. Init validates the settings, sets up memory and starts the
 * thread last; teardown stops the thread before anything else goes.
 */
#include "StreamMgr/CZkStreamDevice.h"

#include "Platform/PlatformClock.h"
#include "StreamMgr/CZkStreamTask.h"
#include "StreamMgr/StreamMgrAlloc.h"

#include <cmath>

namespace ZK::StreamMgr
{
using Platform::ZkScopedLock;

CZkStreamDevice::CZkStreamDevice(IZkLowLevelIOHook* hook) : m_hook(hook) {}

CZkStreamDevice::~CZkStreamDevice()
{
    // The thread calls back into this object: it must end before any member goes.
    Stop();
    // Frees the streams that the stop's clearing left on the reclaimed list.
    DeleteReclaimed();
    ZkScopedLock lock(IOLock());
    m_ioMemory.Term();
}

ZKRESULT CZkStreamDevice::Init(const ZkDeviceSettings& settings, uint32_t deviceId)
{
    if (settings.granularity == 0)
        return ZK_InvalidParameter;
    // A NaN or infinite target would make every automatic stream's buffering target undefined.
    if (settings.ioMemoryBytes != 0 && !(settings.targetBufferMs >= 0.0f && std::isfinite(settings.targetBufferMs)))
        return ZK_InvalidParameter;
    if ((settings.schedulerKind & ZK_SchedulerDeferred) &&
        (settings.maxTransfersInFlight < 1 || settings.maxTransfersInFlight > ZK_MaxDeferredTransfersInFlight))
        return ZK_InvalidParameter;

    m_granularity = settings.granularity;
    m_targetBufferMs = settings.targetBufferMs;
    m_deviceId = deviceId;
    // Stored whatever the scheduler kind; the range is checked only for deferred settings.
    SetMaxTransfersInFlight(settings.maxTransfersInFlight);
    m_pinnedBytesLimit = settings.pinnedBytesLimit;

    MemoryMgr::ZkIOMemorySettings memory;
    memory.ioMemoryBlock = settings.ioMemoryBlock;
    memory.ioMemoryBytes = settings.ioMemoryBytes;
    memory.ioMemoryAlignment = settings.ioMemoryAlignment;
    memory.ioMemoryId = settings.ioMemoryId;
    memory.granularity = settings.granularity;
    memory.useStreamCache = settings.useStreamCache;
    // The event must exist before Setup gets its address to signal returning memory.
    if (!m_memoryAvailable.Init(Platform::EventReset::Manual))
        return ZK_Fail;
    ZKRESULT result;
    {
        ZkScopedLock lock(IOLock());
        result = m_ioMemory.Setup(memory, &m_memoryAvailable);
    }
    if (result != ZK_Success)
        return result;

    // The thread starts only after the memory is ready, since it calls back into the device at
    // once.
    return Start(settings.threadPriority, settings.threadAffinityMask, settings.threadStackBytes);
}

void CZkStreamDevice::Destroy()
{
    Stop();
    DeleteReclaimed();
    {
        ZkScopedLock lock(IOLock());
        m_ioMemory.Term();
    }
    // Frees this object; nothing may touch the device after this call.
    ZkDeleteObject(ZkMemID_StreamMgr, this);
}

CZkStreamTask* CZkStreamDevice::CreateStandardStream(ZkFileDescriptor* fileDesc, uint32_t openMode,
                                                     IZkStandardStream*& outStream)
{
    // Cleared first, so a failed creation leaves the caller holding null.
    outStream = nullptr;
    CZkStreamTask* stream = NewStandardStream(fileDesc, openMode, outStream);
    if (!stream)
        return nullptr;
    ZkScopedLock lock(m_streamListLock);
    // Only the linking needs the lock; the stream was fully built before it.
    stream->SetNext(m_streams);
    m_streams = stream;
    return stream;
}

CZkStreamTask* CZkStreamDevice::CreateAutomaticStream(ZkFileDescriptor* fileDesc, uint32_t cacheId,
                                                      const ZkAutomaticStreamHeuristics& heuristics,
                                                      const ZkAutomaticStreamBufferSettings* bufferSettings,
                                                      IZkAutomaticStream*& outStream)
{
    outStream = nullptr;
    CZkStreamTask* stream = NewAutomaticStream(fileDesc, cacheId, heuristics, bufferSettings, outStream);
    if (!stream)
        return nullptr;
    ZkScopedLock lock(m_streamListLock);
    stream->SetNext(m_streams);
    m_streams = stream;
    return stream;
}

CZkStreamTask* CZkStreamDevice::CreateCachingStream(ZkFileDescriptor* fileDesc, uint32_t fileId,
                                                    uint32_t cachedBytes, uint8_t priority,
                                                    IZkAutomaticStream*& outStream)
{
    outStream = nullptr;
    // Only the priority is set; every other heuristic stays zero.
    ZkAutomaticStreamHeuristics heuristics{};
    heuristics.priority = priority;
    CZkStreamTask* stream = NewAutomaticStream(fileDesc, fileId, heuristics, nullptr, outStream);
    if (!stream)
        return nullptr;
    stream->SetCaching(true);
    stream->SetCachingBufferSize(cachedBytes);
    ZkScopedLock lock(m_streamListLock);
    stream->SetNext(m_cachingStreams);
    m_cachingStreams = stream;
    return stream;
}

bool CZkStreamDevice::ReclaimIfDestroyed(CZkStreamTask*& head, CZkStreamTask* previous, CZkStreamTask* stream)
{
    // All three conditions are read on the stream itself; a stream still in service waits for a
    // later pass.
    if (stream->IsInService() || !stream->IsToBeDestroyed() || !stream->CanBeDestroyed())
        return false;
    if (previous)
        previous->SetNext(stream->Next());
    else
        head = stream->Next();
    // Next is reused for the reclaimed list, so the caller must read the old next before this
    // call.
    stream->SetNext(m_reclaimed);
    m_reclaimed = stream;
    return true;
}

void CZkStreamDevice::DeleteReclaimed()
{
    CZkStreamTask* stream;
    {
        ZkScopedLock lock(m_streamListLock);
        // The whole list is detached at once; streams reclaimed afterwards start a new list for
        // the next call.
        stream = m_reclaimed;
        m_reclaimed = nullptr;
    }
    while (stream)
    {
        CZkStreamTask* next = stream->Next();
        ZkDeleteObject(ZkMemID_StreamMgr, stream);
        stream = next;
    }
}

uint32_t CZkStreamDevice::StreamsHeldByClients()
{
    ZkScopedLock lock(m_streamListLock);
    uint32_t held = 0;
    for (CZkStreamTask* head : {m_streams, m_cachingStreams})
    {
        for (CZkStreamTask* stream = head; stream; stream = stream->Next())
            held += stream->IsToBeDestroyed() ? 0 : 1;
    }
    return held;
}

bool CZkStreamDevice::ReclaimDestroyedStreams(bool killLive)
{
    bool cleared;
    {
        ZkScopedLock lock(m_streamListLock);
        for (CZkStreamTask** head : {&m_streams, &m_cachingStreams})
        {
            CZkStreamTask* previous = nullptr;
            CZkStreamTask* stream = *head;
            while (stream)
            {
                // Read first because ReclaimIfDestroyed relinks the stream onto m_reclaimed.
                CZkStreamTask* next = stream->Next();
                if (killLive && !stream->IsToBeDestroyed())
                    stream->Kill();
                // A killed stream may be reclaimed in this same pass; previous moves on only when
                // the stream stays linked.
                if (!ReclaimIfDestroyed(*head, previous, stream))
                    previous = stream;
                stream = next;
            }
        }
        // Decided under the lock before deletion, which needs no list state.
        cleared = !m_streams && !m_cachingStreams;
    }
    DeleteReclaimed();
    return cleared;
}

bool CZkStreamDevice::ClearStreamsOnStop() { return ReclaimDestroyedStreams(true); }

void CZkStreamDevice::OnThreadStart()
{
    ZkScopedLock lock(m_streamListLock);
    // Seeds the pass time before the first scheduling pass.
    m_passTime.store(Platform::PerformanceCounter(), std::memory_order_relaxed);
}

ZkStreamTransfer* CZkStreamDevice::NewTransferRecord()
{
    return ZkNewObject<ZkStreamTransfer>(ZkMemID_StreamMgr);
}

void CZkStreamDevice::FreeTransferRecord(ZkStreamTransfer* record)
{
    if (!record)
        return;
    if (record->view)
    {
        ZkScopedLock lock(IOLock());
        ReleaseIOView(record->view);
        record->view = nullptr;
    }
    ZkDeleteObject(ZkMemID_StreamMgr, record);
}

bool CZkStreamDevice::ReadFromCacheNow(CZkStreamTask* stream)
{
    {
        ZkScopedLock lock(IOLock());
        // Only the cache setting is read under the I/O lock; PrepareTransfer runs after it is
        // released.
        if (!m_ioMemory.UsesStreamCache())
            return false;
    }
    ZkStreamTransfer* record = stream->PrepareTransfer(true);
    if (!record)
        return false;
    // The transfer completes at once with success, with no hook transfer involved.
    stream->CompleteTransfer(record, ZK_Success);
    return true;
}

MemoryMgr::ZkIOMemoryView* CZkStreamDevice::TakeIOView(uint32_t dataSize, uint32_t roundingUnit)
{
    ZkScopedLock lock(IOLock());
    MemoryMgr::ZkIOMemoryView* view = m_ioMemory.TakeView(dataSize, roundingUnit);
    if (!view)
        PauseAutomaticStreams();
    return view;
}

void CZkStreamDevice::ReleaseIOView(MemoryMgr::ZkIOMemoryView* view)
{
    ZkScopedLock lock(IOLock());
    m_ioMemory.ReleaseView(view);
    ResumeAutomaticStreams();
}

void CZkStreamDevice::ForgetCachedData(MemoryMgr::ZkIOMemoryView* view)
{
    ZkScopedLock lock(IOLock());
    // Views never put in the index are skipped.
    if (view->fileKey != MemoryMgr::kViewNotIndexed)
        m_ioMemory.RemoveFromIndex(view);
}

uint32_t CZkStreamDevice::PinnedBytesInUse()
{
    ZkScopedLock lock(m_streamListLock);
    return m_pinnedBytesInUse;
}

void CZkStreamDevice::FlushCache()
{
    ZkScopedLock lock(IOLock());
    m_ioMemory.FlushCache();
}

void CZkStreamDevice::ResumeAllCaching()
{
    // Takes no lock itself; its caller holds the stream-list lock.
    for (CZkStreamTask* stream = m_cachingStreams; stream; stream = stream->Next())
        stream->ResumeCaching();
}

void CZkStreamDevice::SetCachingStreamPriority(CZkStreamTask* stream, uint8_t priority)
{
    // An unchanged priority returns without waking the caching streams.
    if (stream->Priority() == priority)
        return;
    // A priority above the maximum is not stored, but the caching streams are still resumed.
    if (priority <= kMaxStreamPriority)
        stream->SetPriority(priority);
    ZkScopedLock lock(m_streamListLock);
    ResumeAllCaching();
}

CZkStreamTask* CZkStreamDevice::LowestPriorityReady(CZkStreamTask* head, uint8_t below)
{
    CZkStreamTask* lowest = nullptr;
    for (CZkStreamTask* stream = head; stream; stream = stream->Next())
    {
        // Only ready streams strictly below the limit qualify.
        if (!stream->IsReady() || stream->Priority() >= below)
            continue;
        // Ties keep the first found, the newest: with priorities 50, 30, 30 (newest first) and a
        // limit of 60, the first 30 is chosen.
        if (!lowest || stream->Priority() < lowest->Priority())
            lowest = stream;
    }
    return lowest;
}

bool CZkStreamDevice::ReleaseMemoryForStream(bool requesting, uint8_t priority)
{
    // Runs on every device, whether or not it is the requesting one.
    ReclaimDestroyedStreams(false);
    if (!requesting)
        return false;
    ZkScopedLock lock(m_streamListLock);
    // Caching streams are searched first, and at most one stream is killed.
    for (CZkStreamTask* head : {m_cachingStreams, m_streams})
    {
        if (CZkStreamTask* victim = LowestPriorityReady(head, priority))
        {
            victim->Kill();
            return true;
        }
    }
    return false;
}
} // namespace ZK::StreamMgr
