#include "Engine/EndSignals.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <semaphore.h>

namespace
{
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the signal without a lock");
// Posted by the handler (sem_post is async-signal-safe) and by the end, whichever comes first.
sem_t g_watchWakes;

extern "C" void AskForTheEnd(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    g_received.compare_exchange_strong(none, signal);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int taken : EndSignals::kSignals)
    {
        // A signal ignored at the start keeps being ignored: only those this program took go back.
        struct sigaction current = {};
        if (sigaction(taken, nullptr, &current) == 0 && current.sa_handler == &AskForTheEnd)
            sigaction(taken, &byDefault, nullptr);
    }
    sem_post(&g_watchWakes);
    errno = savedErrno;
}
} // namespace

EndSignals::EndSignals(std::chrono::milliseconds patience, Overrun overrun)
{
    g_received.store(0);
    sem_init(&g_watchWakes, 0, 0);
    m_watch = std::thread([this, patience, overrun] { Watch(patience, overrun); });
    struct sigaction asking = {};
    asking.sa_handler = &AskForTheEnd;
    asking.sa_flags = SA_RESTART;
    sigemptyset(&asking.sa_mask);
    // While one of them is handled the others wait: the first signal is the one kept.
    for (int signal : kSignals)
        sigaddset(&asking.sa_mask, signal);
    for (size_t index = 0; index < kSignals.size(); ++index)
    {
        if (sigaction(kSignals[index], nullptr, &m_previous[index]) != 0 || m_previous[index].sa_handler == SIG_IGN)
            continue;
        m_installed[index] = sigaction(kSignals[index], &asking, nullptr) == 0;
    }
}

EndSignals::~EndSignals()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_done = true;
    }
    m_endDone.notify_one();
    sem_post(&g_watchWakes);
    m_watch.join();
    for (size_t index = 0; index < kSignals.size(); ++index)
    {
        if (m_installed[index])
            sigaction(kSignals[index], &m_previous[index], nullptr);
    }
    sem_destroy(&g_watchWakes);
}

void EndSignals::Watch(std::chrono::milliseconds patience, Overrun overrun)
{
    while (sem_wait(&g_watchWakes) != 0 && errno == EINTR)
    {
    }
    // Woken by a signal, or by the end when none came (then it is done already).
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_endDone.wait_for(guard, patience, [this] { return m_done; }))
        overrun(g_received.load());
}

int EndSignals::Received()
{
    return g_received.load();
}

void EndSignals::EndBy(int signal)
{
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
