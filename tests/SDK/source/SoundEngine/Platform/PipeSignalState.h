// What a test reads of SIGPIPE's state, to tell that the sound engine left it as it was: the
// process's disposition, the calling thread's mask, and what is pending for it.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace ZkSignalTest
{
inline bool PipeSignalBlocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

inline bool PipeSignalPending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

inline bool PipeSignalDispositionIsTheDefault()
{
    struct sigaction action = {};
    sigaction(SIGPIPE, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}
} // namespace ZkSignalTest
