#include "Engine/EndSignals.h"

#include <atomic>

namespace
{
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler stores the signal without a lock");

// Async-signal-safe: an atomic store and sigaction, whichever thread the signal interrupts.
extern "C" void AskForTheEnd(int signal)
{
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
}
} // namespace

EndSignals::EndSignals()
{
    g_received.store(0);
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
    for (size_t index = 0; index < kSignals.size(); ++index)
    {
        if (m_installed[index])
            sigaction(kSignals[index], &m_previous[index], nullptr);
    }
}

int EndSignals::Received()
{
    return g_received.load();
}
