#include "Platform/Audio/StreamCallThread.h"

#include "Platform/PlatformThread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace ZK::Platform
{
namespace
{
constexpr const char* kOpenThreadName = "ZK stream open";
constexpr const char* kEndThreadName = "ZK stream end";

// Shared by every call: whether waits are stopped, and each answer's publication. Made once and
// never destroyed: a left call's thread may publish its answer while the process ends.
struct CallWaits
{
    std::mutex lock;
    std::condition_variable changed; // an answer came, or the waits stopped
    bool stopped = false;
};

CallWaits& Waits()
{
    static CallWaits* const waits = new CallWaits;
    return *waits;
}

// One call: what it runs and its answer (under the waits' lock). Shared by the caller and the
// call's thread; the last of them frees it.
struct PendingCall
{
    std::function<AudioResult()> call;
    IAudioUnknown* target = nullptr; // the thread's own reference
    bool answered = false;
    AudioResult result = kAudioFail;
};

void CallMain(void* argument)
{
    std::unique_ptr<std::shared_ptr<PendingCall>> handed(static_cast<std::shared_ptr<PendingCall>*>(argument));
    const std::shared_ptr<PendingCall> pending = std::move(*handed);
    handed.reset();
    const AudioResult result = pending->call();
    // Left or not, the target's fate is its owners' now: for a left call this may be the last
    // reference, and the target closes what it holds. Before the answer, so that a caller that
    // waited for it has nothing left to wait on.
    pending->call = nullptr;
    pending->target->Release();
    {
        std::lock_guard guard(Waits().lock);
        pending->answered = true;
        pending->result = result;
    }
    Waits().changed.notify_all();
}

// Starts call() on a thread of its own and waits for its answer as waitFor does (or until the waits
// stop). No thread to be had: false, and call() never ran.
template <typename Patience>
bool CallOnItsOwnThread(IAudioUnknown& target, const char* threadName, std::function<AudioResult()> call,
                        Patience waitFor, StreamCallAnswer& answer)
{
    std::shared_ptr<PendingCall> pending(new (std::nothrow) PendingCall);
    auto* handed = new (std::nothrow) std::shared_ptr<PendingCall>(pending);
    if (pending == nullptr || handed == nullptr)
    {
        delete handed;
        return false;
    }
    pending->call = std::move(call);
    pending->target = &target;
    target.AddRef();
    ThreadProperties properties;
    properties.name = threadName;
    ZkThreadHandle thread;
    if (StartThread(thread, &CallMain, handed, properties).status != ThreadStartStatus::Started)
    {
        delete handed;
        target.Release();
        return false;
    }

    {
        CallWaits& waits = Waits();
        std::unique_lock guard(waits.lock);
        waitFor(guard, [&] { return pending->answered || waits.stopped; });
        answer.left = !pending->answered;
        answer.result = pending->answered ? pending->result : kAudioDeviceInvalidated;
    }
    if (answer.left)
        DetachThread(thread);
    else
        JoinThread(thread); // it has answered: it only ends
    return true;
}
} // namespace

StreamCallAnswer OpenOnItsOwnThread(IAudioUnknown& stream, std::function<AudioResult()> open)
{
    {
        std::lock_guard guard(Waits().lock);
        if (Waits().stopped)
            return StreamCallAnswer{kAudioDeviceInvalidated, true};
    }
    StreamCallAnswer answer;
    if (!CallOnItsOwnThread(
            stream, kOpenThreadName, std::move(open),
            [](std::unique_lock<std::mutex>& guard, auto done) { Waits().changed.wait(guard, done); }, answer))
        return StreamCallAnswer{kAudioOutOfMemory, false};
    return answer;
}

StreamCallAnswer EndOnItsOwnThread(IAudioUnknown& target, std::function<AudioResult()> end)
{
    const auto patience = std::chrono::milliseconds(kStreamEndPatienceMs);
    StreamCallAnswer answer;
    if (!CallOnItsOwnThread(
            target, kEndThreadName, end,
            [patience](std::unique_lock<std::mutex>& guard, auto done) { Waits().changed.wait_for(guard, patience, done); },
            answer))
        answer = StreamCallAnswer{end(), false}; // no thread to leave it to: it ends here
    return answer;
}

void StopWaitingForStreamOpens()
{
    CallWaits& waits = Waits();
    {
        std::lock_guard guard(waits.lock);
        waits.stopped = true;
    }
    waits.changed.notify_all();
}

void WaitForStreamOpensAgain()
{
    std::lock_guard guard(Waits().lock);
    Waits().stopped = false;
}
} // namespace ZK::Platform
