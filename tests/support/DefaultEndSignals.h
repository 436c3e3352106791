// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) with their default action and
// unblocked while the object lives, as a program started from a terminal has them. A test run by a
// script that put it in the background inherits SIGINT ignored, which the game rightly leaves
// ignored: a test of how the game takes these signals sets them as a terminal would first.
//
// Threading: the thread that makes the object. Ownership: the actions and mask it replaced come
// back when it goes.
#pragma once

#include <array>
#include <csignal>

namespace kp::test
{
class DefaultEndSignals
{
public:
    DefaultEndSignals()
    {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigset_t taken;
        sigemptyset(&taken);
        for (size_t index = 0; index < kSignals.size(); ++index)
        {
            sigaction(kSignals[index], &byDefault, &m_previous[index]);
            sigaddset(&taken, kSignals[index]);
        }
        pthread_sigmask(SIG_UNBLOCK, &taken, &m_previousMask);
    }
    ~DefaultEndSignals()
    {
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        for (size_t index = 0; index < kSignals.size(); ++index)
            sigaction(kSignals[index], &m_previous[index], nullptr);
    }
    DefaultEndSignals(const DefaultEndSignals&) = delete;
    DefaultEndSignals& operator=(const DefaultEndSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
    std::array<struct sigaction, kSignals.size()> m_previous{};
    sigset_t m_previousMask{};
};
} // namespace kp::test
