#include "ZkAudiolib/Common/Output/CZkSinkOpener.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Output/CZkSinkContext.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"

#include <Platform/Audio/StreamCallThread.h>
#include <Platform/PlatformCom.h>
#include <Platform/PlatformEvent.h>
#include <Platform/PlatformLock.h>
#include <Platform/PlatformThread.h>
#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

#include <atomic>

namespace ZK::SoundEngine
{
struct ZkSinkOpening
{
    enum class Kind : uint8_t
    {
        Open,
        Close,
    };
    enum class Stage : uint8_t
    {
        Queued,
        Running,
        Done,
    };

    Kind kind = Kind::Open;
    Stage stage = Stage::Queued;
    bool cancelled = false; // an open nobody waits for any more
    ZkSinkParts parts;
    ZkChannelConfig config;
    ZKRESULT result = ZK_Fail;
    ZkSinkOpening* next = nullptr;
};

namespace
{
// The queue, the thread and its flags. `lock` guards the queue and every job's stage and cancelled
// flag; it is held only for those, never while a sink runs.
struct OpenerState
{
    ZK::Platform::ZkCriticalSection lock;
    ZkSinkOpening* head = nullptr;
    ZkSinkOpening* tail = nullptr;
    ZK::Platform::ZkEvent wake;
    ZK::Platform::ZkEvent ended; // set by the thread as it ends
    ZK::Platform::ZkThreadHandle thread;
    std::atomic<bool> running{false};
    std::atomic<bool> quit{false};
};

OpenerState& State()
{
    static OpenerState state;
    return state;
}

void Enqueue(OpenerState& state, ZkSinkOpening* job)
{
    job->next = nullptr;
    if (state.tail != nullptr)
        state.tail->next = job;
    else
        state.head = job;
    state.tail = job;
}

// Under the lock.
ZkSinkOpening* PopFront(OpenerState& state)
{
    ZkSinkOpening* job = state.head;
    if (job == nullptr)
        return nullptr;
    state.head = job->next;
    if (state.head == nullptr)
        state.tail = nullptr;
    job->next = nullptr;
    return job;
}

// Under the lock: takes a queued job out of the queue. False when it is not queued.
bool Unqueue(OpenerState& state, ZkSinkOpening* job)
{
    ZkSinkOpening* previous = nullptr;
    for (ZkSinkOpening* current = state.head; current != nullptr; previous = current, current = current->next)
    {
        if (current != job)
            continue;
        if (previous != nullptr)
            previous->next = current->next;
        else
            state.head = current->next;
        if (state.tail == current)
            state.tail = previous;
        current->next = nullptr;
        return true;
    }
    return false;
}

void RunOpen(ZkSinkOpening& job)
{
    job.result = job.parts.sink->Init(&CZkPluginMemAlloc::ForInstances(), job.parts.context, job.parts.params,
                                      job.config);
}

// Runs a job on the calling thread. An open that nobody waits for is closed at once; a close (or a
// cancelled open) frees its record.
void RunJob(ZkSinkOpening* job)
{
    if (job->kind == ZkSinkOpening::Kind::Open)
        RunOpen(*job);
    OpenerState& state = State();
    bool finished = job->kind == ZkSinkOpening::Kind::Close;
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        if (job->cancelled)
            finished = true;
        else if (!finished)
            job->stage = ZkSinkOpening::Stage::Done;
    }
    if (finished)
    {
        CZkSinkOpener::EndNow(job->parts);
        ZK::ZkDelete(CZkSinkOpener::kPool, job);
        return;
    }
    // The device manager swaps the sink in at the engine's next update.
    EngineWakeEvent::Signal();
}

void OpenerMain(void*)
{
    ZK::MemoryMgr::InitForThread();
    const bool apartment = ZK::Platform::InitializeApartment();
    OpenerState& state = State();
    while (!state.quit.load(std::memory_order_acquire))
    {
        ZkSinkOpening* job = nullptr;
        {
            ZK::Platform::ZkScopedLock guard(state.lock);
            job = PopFront(state);
            if (job != nullptr)
                job->stage = ZkSinkOpening::Stage::Running;
        }
        if (job == nullptr)
        {
            state.wake.Wait();
            continue;
        }
        RunJob(job);
    }
    if (apartment)
        ZK::Platform::UninitializeApartment();
    ZK::MemoryMgr::TermForThread();
    state.ended.Set();
}

// Hands a job to the thread, or runs it at once without one.
void Submit(ZkSinkOpening* job)
{
    OpenerState& state = State();
    if (state.running.load(std::memory_order_acquire))
    {
        {
            ZK::Platform::ZkScopedLock guard(state.lock);
            Enqueue(state, job);
        }
        state.wake.Set();
        return;
    }
    job->stage = ZkSinkOpening::Stage::Running;
    RunJob(job);
}
} // namespace

bool CZkSinkOpener::Start()
{
    OpenerState& state = State();
    if (state.running.load(std::memory_order_acquire))
        return true;
    if (!state.wake.Init(ZK::Platform::EventReset::Auto))
        return false;
    if (!state.ended.Init(ZK::Platform::EventReset::Manual))
    {
        state.wake.Term();
        return false;
    }
    state.quit.store(false, std::memory_order_release);
    const ZK::Platform::ThreadProperties properties =
        ThreadStartProperties(GetPlatformInitSettings().outputThread, kThreadName);
    if (ZK::Platform::StartThread(state.thread, &OpenerMain, nullptr, properties).status !=
        ZK::Platform::ThreadStartStatus::Started)
    {
        state.wake.Term();
        state.ended.Term();
        return false;
    }
    state.running.store(true, std::memory_order_release);
    return true;
}

void CZkSinkOpener::Stop()
{
    OpenerState& state = State();
    if (!state.running.load(std::memory_order_acquire))
        return;
    state.quit.store(true, std::memory_order_release);
    state.wake.Set();
    // An open in progress may wait on its device for ever (a FIFO without a reader). It has a
    // moment to answer; then the stream's open is left to its own thread, which holds nothing of
    // the engine, the sink's Init fails at once, and the thread ends with its job.
    const bool answered = state.ended.Wait(kOpenPatienceMs);
    if (!answered)
        ZK::Platform::StopWaitingForStreamOpens();
    ZK::Platform::JoinThread(state.thread);
    if (!answered)
        ZK::Platform::WaitForStreamOpensAgain();
    state.wake.Term();
    state.ended.Term();
    state.running.store(false, std::memory_order_release);
    // What the thread left: sinks to close, and opens that never started, whose sinks close unopened
    // unless their device still waits for them (it then finds them ended with a failure).
    for (;;)
    {
        ZkSinkOpening* job = nullptr;
        {
            ZK::Platform::ZkScopedLock guard(state.lock);
            job = PopFront(state);
        }
        if (job == nullptr)
            break;
        if (job->kind == ZkSinkOpening::Kind::Open && !job->cancelled)
        {
            ZK::Platform::ZkScopedLock guard(state.lock);
            job->stage = ZkSinkOpening::Stage::Done;
            job->result = ZK_Fail;
            continue;
        }
        EndNow(job->parts);
        ZK::ZkDelete(kPool, job);
    }
}

bool CZkSinkOpener::HasThread()
{
    return State().running.load(std::memory_order_acquire);
}

ZkSinkOpening* CZkSinkOpener::Open(const ZkSinkParts& parts, ZkChannelConfig config)
{
    ZkSinkOpening* job = ZK::ZkNew<ZkSinkOpening>(kPool);
    if (job == nullptr)
        return nullptr;
    job->kind = ZkSinkOpening::Kind::Open;
    job->parts = parts;
    job->config = config;
    Submit(job);
    return job;
}

bool CZkSinkOpener::IsDone(const ZkSinkOpening* opening)
{
    OpenerState& state = State();
    ZK::Platform::ZkScopedLock guard(state.lock);
    return opening->stage == ZkSinkOpening::Stage::Done;
}

ZKRESULT CZkSinkOpener::TakeResult(ZkSinkOpening* opening, ZkSinkParts& parts, ZkChannelConfig& config)
{
    const ZKRESULT result = opening->result;
    parts = opening->parts;
    config = opening->config;
    ZK::ZkDelete(kPool, opening);
    return result;
}

void CZkSinkOpener::Cancel(ZkSinkOpening* opening)
{
    // The device may go as soon as this returns; the sink's calls meanwhile never reach it.
    if (opening->parts.context != nullptr)
        opening->parts.context->Detach();
    OpenerState& state = State();
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        if (opening->stage == ZkSinkOpening::Stage::Running)
        {
            // The opener closes it when its Init returns.
            opening->cancelled = true;
            return;
        }
        if (opening->stage == ZkSinkOpening::Stage::Queued)
            Unqueue(state, opening);
    }
    // Queued (never opened) or ended: closed like any sink that left its device.
    opening->kind = ZkSinkOpening::Kind::Close;
    opening->stage = ZkSinkOpening::Stage::Queued;
    opening->cancelled = false;
    Submit(opening);
}

void CZkSinkOpener::Close(const ZkSinkParts& parts)
{
    if (parts.context != nullptr)
        parts.context->Detach();
    ZkSinkOpening* job = ZK::ZkNew<ZkSinkOpening>(kPool);
    if (job == nullptr)
    {
        // No memory for the job: the sink closes here, as it would without the opener's thread.
        ZkSinkParts now = parts;
        EndNow(now);
        return;
    }
    job->kind = ZkSinkOpening::Kind::Close;
    job->parts = parts;
    Submit(job);
}

void CZkSinkOpener::EndNow(ZkSinkParts& parts)
{
    if (parts.sink != nullptr)
        parts.sink->Term(&CZkPluginMemAlloc::ForInstances());
    if (parts.params != nullptr)
        parts.params->Term(&CZkPluginMemAlloc::ForParameters());
    if (parts.context != nullptr)
        ZK::ZkDelete(kPool, parts.context);
    parts = ZkSinkParts{};
}
} // namespace ZK::SoundEngine
