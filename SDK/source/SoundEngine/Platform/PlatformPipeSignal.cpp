#include "Platform/PlatformPipeSignal.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace ZK::Platform
{
namespace
{
sigset_t PipeSignalOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool PipeSignalPending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}
} // namespace

ZkScopedPipeSignalHold::ZkScopedPipeSignalHold()
{
    const sigset_t pipe = PipeSignalOnly();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_previousMask);
    m_wasPending = PipeSignalPending();
}

ZkScopedPipeSignalHold::~ZkScopedPipeSignalHold()
{
    if (!m_wasPending && PipeSignalPending())
    {
        // Raised by a write of this span: taken back here, where it is still blocked. A wait of no
        // time only takes a signal already pending.
        const sigset_t pipe = PipeSignalOnly();
        const timespec noTime{0, 0};
        while (sigtimedwait(&pipe, nullptr, &noTime) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}
} // namespace ZK::Platform
