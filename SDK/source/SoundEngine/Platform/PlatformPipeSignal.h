// A write into a pipe whose reader has gone raises SIGPIPE on the writing thread, and the signal's
// default action ends the process. An audio output may write into a pipe (ALSA's file plug-in,
// whose file is a pipe or a FIFO that a reader empties): a reader that goes is a lost device, not a
// reason for the program to die. So each call that may write into such a pipe (a PCM's write, its
// recovery, its drop and its close, which write out what the plug-in still holds) runs under a
// ZkScopedPipeSignalHold: SIGPIPE is blocked on the calling thread alone for the span, and a SIGPIPE
// that became pending during it is taken back before the thread's own mask returns, so the write
// answers its error (EPIPE) instead. The process's disposition of SIGPIPE (whatever its host
// chose: the default, a handler, ignored) is never changed, its other threads never see a
// difference, and a child process started meanwhile (a reader started by the plug-in) inherits the
// thread's usual mask, since the hold spans only the writes.
//
// A SIGPIPE already pending when the hold begins (one the thread itself blocked before) is left
// pending: the hold takes back only what its span raised.
//
// Threading: a hold belongs to the thread that made it. Ownership: none.
#pragma once

#include <signal.h>

namespace ZK::Platform
{
class ZkScopedPipeSignalHold
{
public:
    ZkScopedPipeSignalHold();
    ~ZkScopedPipeSignalHold();
    ZkScopedPipeSignalHold(const ZkScopedPipeSignalHold&) = delete;
    ZkScopedPipeSignalHold& operator=(const ZkScopedPipeSignalHold&) = delete;

private:
    sigset_t m_previousMask;
    bool m_wasPending = false;
};
} // namespace ZK::Platform
