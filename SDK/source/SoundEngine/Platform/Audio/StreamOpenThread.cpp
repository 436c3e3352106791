#include "Platform/Audio/StreamOpenThread.h"

#include "Platform/PlatformThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace ZK::Platform
{
namespace
{
constexpr const char* kOpenThreadName = "ZK stream open";

// Shared by every open: whether waits are stopped, and each answer's publication. Made once and
// never destroyed: a left open's thread may publish its answer while the process ends.
struct OpenWaits
{
    std::mutex lock;
    std::condition_variable changed; // an answer came, or the waits stopped
    bool stopped = false;
};

OpenWaits& Waits()
{
    static OpenWaits* const waits = new OpenWaits;
    return *waits;
}

// One open: what it runs and its answer (under the waits' lock). Shared by the caller and the open
// thread; the last of them frees it.
struct PendingOpen
{
    std::function<AudioResult()> open;
    IAudioUnknown* stream = nullptr; // the thread's own reference
    bool answered = false;
    AudioResult result = kAudioFail;
};

void OpenMain(void* argument)
{
    std::unique_ptr<std::shared_ptr<PendingOpen>> handed(static_cast<std::shared_ptr<PendingOpen>*>(argument));
    const std::shared_ptr<PendingOpen> pending = std::move(*handed);
    handed.reset();
    const AudioResult result = pending->open();
    {
        std::lock_guard guard(Waits().lock);
        pending->answered = true;
        pending->result = result;
    }
    Waits().changed.notify_all();
    // Left or not, the stream's fate is its owners' now: for a left open this is the last
    // reference, and the stream closes what the open made.
    pending->open = nullptr;
    pending->stream->Release();
}
} // namespace

StreamOpenAnswer OpenOnItsOwnThread(IAudioUnknown& stream, std::function<AudioResult()> open)
{
    OpenWaits& waits = Waits();
    {
        std::lock_guard guard(waits.lock);
        if (waits.stopped)
            return StreamOpenAnswer{kAudioDeviceInvalidated, true};
    }
    std::shared_ptr<PendingOpen> pending(new (std::nothrow) PendingOpen);
    auto* handed = new (std::nothrow) std::shared_ptr<PendingOpen>(pending);
    if (pending == nullptr || handed == nullptr)
    {
        delete handed;
        return StreamOpenAnswer{kAudioOutOfMemory, false};
    }
    pending->open = std::move(open);
    pending->stream = &stream;
    stream.AddRef();
    ThreadProperties properties;
    properties.name = kOpenThreadName;
    ZkThreadHandle thread;
    if (StartThread(thread, &OpenMain, handed, properties).status != ThreadStartStatus::Started)
    {
        delete handed;
        stream.Release();
        return StreamOpenAnswer{kAudioOutOfMemory, false};
    }

    StreamOpenAnswer answer;
    {
        std::unique_lock guard(waits.lock);
        waits.changed.wait(guard, [&] { return pending->answered || waits.stopped; });
        answer.left = !pending->answered;
        answer.result = pending->answered ? pending->result : kAudioDeviceInvalidated;
    }
    if (answer.left)
        DetachThread(thread);
    else
        JoinThread(thread); // it has answered: only its reference is left to drop
    return answer;
}

void StopWaitingForStreamOpens()
{
    OpenWaits& waits = Waits();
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
