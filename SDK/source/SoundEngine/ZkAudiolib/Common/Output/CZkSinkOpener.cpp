#include "ZkAudiolib/Common/Output/CZkSinkOpener.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Output/CZkSinkContext.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"

#include <Platform/Audio/StreamCallThread.h>
#include <Platform/PlatformClock.h>
#include <Platform/PlatformCom.h>
#include <Platform/PlatformEvent.h>
#include <Platform/PlatformLock.h>
#include <Platform/PlatformThread.h>
#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

#include <algorithm>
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
    uint64_t lane = 0;
    ZkSinkOpening* next = nullptr;
};

namespace
{
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

// An open on a thread of its own. The lane stays busy until the open has ended.
struct OpenRunner
{
    ZK::Platform::ZkThreadHandle thread;
    ZkSinkOpening* job = nullptr; // until its open ends: the job is then its device's, or freed
    uint64_t lane = 0;
    bool ended = false;
    OpenRunner* next = nullptr;
};

// The queue, the threads and their flags. `lock` guards the queue, the runners' list and ended
// flags, and every job's stage and cancelled flag; it is held only for those, never while a sink
// runs.
struct OpenerState
{
    ZK::Platform::ZkCriticalSection lock;
    ZkSinkOpening* head = nullptr;
    ZkSinkOpening* tail = nullptr;
    OpenRunner* runners = nullptr;
    ZK::Platform::ZkEvent wake;
    ZK::Platform::ZkEvent ended;       // set by the opener's thread as it ends
    ZK::Platform::ZkEvent runnerEnded; // set by an open's thread as its open ends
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

// Under the lock: takes the job out of the queue (whose previous job is given, null for the head).
void Unlink(OpenerState& state, ZkSinkOpening* previous, ZkSinkOpening* job)
{
    if (previous != nullptr)
        previous->next = job->next;
    else
        state.head = job->next;
    if (state.tail == job)
        state.tail = previous;
    job->next = nullptr;
}

// Under the lock.
ZkSinkOpening* PopFront(OpenerState& state)
{
    ZkSinkOpening* job = state.head;
    if (job != nullptr)
        Unlink(state, nullptr, job);
    return job;
}

// Under the lock: takes a queued job out of the queue. False when it is not queued.
bool Unqueue(OpenerState& state, ZkSinkOpening* job)
{
    ZkSinkOpening* previous = nullptr;
    for (ZkSinkOpening* current = state.head; current != nullptr; previous = current, current = current->next)
    {
        if (current == job)
        {
            Unlink(state, previous, current);
            return true;
        }
    }
    return false;
}

// Under the lock: whether an open of the lane runs on its own thread.
bool LaneRuns(const OpenerState& state, uint64_t lane)
{
    for (const OpenRunner* runner = state.runners; runner != nullptr; runner = runner->next)
    {
        if (!runner->ended && runner->lane == lane)
            return true;
    }
    return false;
}

// Under the lock: the first queued job whose lane is free (no open of it runs, no job of it came
// before), taken out of the queue and marked running; null when none is.
ZkSinkOpening* TakeRunnable(OpenerState& state)
{
    ZkSinkOpening* previous = nullptr;
    for (ZkSinkOpening* job = state.head; job != nullptr; previous = job, job = job->next)
    {
        bool earlierOfLane = false;
        for (const ZkSinkOpening* earlier = state.head; earlier != job && !earlierOfLane; earlier = earlier->next)
            earlierOfLane = earlier->lane == job->lane;
        if (earlierOfLane || LaneRuns(state, job->lane))
            continue;
        Unlink(state, previous, job);
        job->stage = ZkSinkOpening::Stage::Running;
        return job;
    }
    return nullptr;
}

void RunOpen(ZkSinkOpening& job)
{
    job.result = job.parts.sink->Init(&CZkPluginMemAlloc::ForInstances(), job.parts.context, job.parts.params,
                                      job.config);
}

// Runs a job on the calling thread. An open that nobody waits for is closed at once; a close (or a
// cancelled open) frees its record. An open that ends on an opener's thread wakes the engine, whose
// next update takes its sink; one run at once is taken by its caller.
void RunJob(ZkSinkOpening* job, bool onOpenersThread)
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
    if (onOpenersThread)
        EngineWakeEvent::Signal();
}

// A thread of the opener: memory manager and apartment for the sinks it runs.
class OpenerThreadScope
{
public:
    OpenerThreadScope() : m_apartment(ZK::Platform::InitializeApartment()) { ZK::MemoryMgr::InitForThread(); }
    ~OpenerThreadScope()
    {
        if (m_apartment)
            ZK::Platform::UninitializeApartment();
        ZK::MemoryMgr::TermForThread();
    }
    OpenerThreadScope(const OpenerThreadScope&) = delete;
    OpenerThreadScope& operator=(const OpenerThreadScope&) = delete;

private:
    bool m_apartment;
};

void RunnerMain(void* argument)
{
    auto* runner = static_cast<OpenRunner*>(argument);
    OpenerState& state = State();
    {
        OpenerThreadScope scope;
        ZkSinkOpening* job = nullptr;
        {
            ZK::Platform::ZkScopedLock guard(state.lock);
            job = runner->job;
        }
        RunJob(job, true);
    }
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        runner->job = nullptr;
        runner->ended = true;
    }
    // The lane is free: the opener's thread may run what waits on it.
    state.runnerEnded.Set();
    state.wake.Set();
}

// Hands an open to a thread of its own. False when no thread can be had (the caller runs it).
bool StartRunner(OpenerState& state, ZkSinkOpening* job)
{
    OpenRunner* runner = ZK::ZkNew<OpenRunner>(CZkSinkOpener::kPool);
    if (runner == nullptr)
        return false;
    runner->job = job;
    runner->lane = job->lane;
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        runner->next = state.runners;
        state.runners = runner;
    }
    const ZK::Platform::ThreadProperties properties =
        ThreadStartProperties(GetPlatformInitSettings().outputThread, CZkSinkOpener::kOpenThreadName);
    if (ZK::Platform::StartThread(runner->thread, &RunnerMain, runner, properties).status ==
        ZK::Platform::ThreadStartStatus::Started)
        return true;
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        OpenRunner** link = &state.runners;
        while (*link != runner)
            link = &(*link)->next;
        *link = runner->next;
    }
    ZK::ZkDelete(CZkSinkOpener::kPool, runner);
    return false;
}

// Joins and frees the runners whose opens ended (all of them when `all`: their opens answer).
void JoinRunners(OpenerState& state, bool all)
{
    OpenRunner* joinable = nullptr;
    {
        ZK::Platform::ZkScopedLock guard(state.lock);
        OpenRunner** link = &state.runners;
        while (*link != nullptr)
        {
            OpenRunner* runner = *link;
            if (!all && !runner->ended)
            {
                link = &runner->next;
                continue;
            }
            *link = runner->next;
            runner->next = joinable;
            joinable = runner;
        }
    }
    while (joinable != nullptr)
    {
        OpenRunner* runner = joinable;
        joinable = runner->next;
        ZK::Platform::JoinThread(runner->thread);
        ZK::ZkDelete(CZkSinkOpener::kPool, runner);
    }
}

bool RunnersEnded(OpenerState& state)
{
    ZK::Platform::ZkScopedLock guard(state.lock);
    for (const OpenRunner* runner = state.runners; runner != nullptr; runner = runner->next)
    {
        if (!runner->ended)
            return false;
    }
    return true;
}

// Waits until every open's thread has ended its open, or the deadline (a performance counter).
bool WaitForRunners(OpenerState& state, int64_t deadline)
{
    while (!RunnersEnded(state))
    {
        const int64_t left = deadline - ZK::Platform::PerformanceCounter();
        if (left <= 0)
            return false;
        state.runnerEnded.Wait(static_cast<uint32_t>((left + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond));
    }
    return true;
}

void OpenerMain(void*)
{
    OpenerState& state = State();
    {
        OpenerThreadScope scope;
        while (!state.quit.load(std::memory_order_acquire))
        {
            JoinRunners(state, false);
            ZkSinkOpening* job = nullptr;
            {
                ZK::Platform::ZkScopedLock guard(state.lock);
                job = TakeRunnable(state);
            }
            if (job == nullptr)
            {
                state.wake.Wait();
                continue;
            }
            // A close runs here (the platform bounds it); an open on a thread of its own, since it may
            // wait on its device for as long as the device likes.
            if (job->kind == ZkSinkOpening::Kind::Open && StartRunner(state, job))
                continue;
            RunJob(job, true);
        }
    }
    state.ended.Set();
}

// Hands a job to the opener, or runs it at once without its thread.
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
    RunJob(job, false);
}
} // namespace

bool CZkSinkOpener::Start()
{
    OpenerState& state = State();
    if (state.running.load(std::memory_order_acquire))
        return true;
    if (!state.wake.Init(ZK::Platform::EventReset::Auto))
        return false;
    if (!state.ended.Init(ZK::Platform::EventReset::Manual) || !state.runnerEnded.Init(ZK::Platform::EventReset::Auto))
    {
        state.wake.Term();
        state.ended.Term();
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
        state.runnerEnded.Term();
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
    // An open in progress may wait on its device for ever (a FIFO without a reader), and a close in
    // progress a moment. Together they have kOpenPatienceMs to answer; then the streams' calls are
    // left to their own threads, which hold nothing of the engine: each sink's Init fails at once,
    // a close returns, and the threads end with their jobs.
    const int64_t deadline = ZK::Platform::PerformanceCounter() + int64_t{kOpenPatienceMs} * kNanosecondsPerMillisecond;
    const bool answered = state.ended.Wait(kOpenPatienceMs) && WaitForRunners(state, deadline);
    if (!answered)
        ZK::Platform::StopWaitingForStreamOpens();
    ZK::Platform::JoinThread(state.thread);
    JoinRunners(state, true);
    if (!answered)
        ZK::Platform::WaitForStreamOpensAgain();
    state.wake.Term();
    state.ended.Term();
    state.runnerEnded.Term();
    state.running.store(false, std::memory_order_release);
    // What the threads left: sinks to close, and opens that never started, whose sinks close
    // unopened unless their device still waits for them (it then finds them ended with a failure).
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

ZkSinkOpening* CZkSinkOpener::Open(const ZkSinkParts& parts, ZkChannelConfig config, uint64_t lane)
{
    ZkSinkOpening* job = ZK::ZkNew<ZkSinkOpening>(kPool);
    if (job == nullptr)
        return nullptr;
    job->kind = ZkSinkOpening::Kind::Open;
    job->parts = parts;
    job->config = config;
    job->lane = lane;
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
            // Its thread closes it when its Init returns.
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

void CZkSinkOpener::Close(const ZkSinkParts& parts, uint64_t lane)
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
    job->lane = lane;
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
