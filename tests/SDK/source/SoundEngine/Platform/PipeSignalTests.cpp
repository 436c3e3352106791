// A write into a pipe whose reader has gone, made under the pipe-signal hold: the write answers
// EPIPE and the process lives on, and the thread leaves the hold as it came in (its mask, what is
// pending), whether it let SIGPIPE through, blocked it itself, or already had one pending. The
// process's disposition of SIGPIPE is never touched: it stays the default (which ends a process),
// so a hold that let a signal through would end the test program.
#include "PipeSignalState.h"

#include <Platform/PlatformPipeSignal.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace
{
using namespace ZkSignalTest;

sigset_t PipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// A pipe whose reader has gone: its write end.
int WriteEndWithoutReader()
{
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0)
        return -1;
    close(ends[0]);
    return ends[1];
}

// A write under the hold; its errno.
int WriteUnderTheHold(int writeEnd)
{
    ZK::Platform::ZkScopedPipeSignalHold hold;
    const char byte = 1;
    errno = 0;
    const ssize_t written = write(writeEnd, &byte, 1);
    return written < 0 ? errno : 0;
}

// Raises a SIGPIPE on this thread while it is blocked (a write of its own into a broken pipe).
void RaisePendingPipeSignal(int writeEnd)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
}

void TakePendingPipeSignal()
{
    const sigset_t pipe = PipeSignal();
    const timespec noTime{0, 0};
    sigtimedwait(&pipe, nullptr, &noTime);
}

struct Case
{
    const char* name;
    bool blockedBefore;
    bool pendingBefore;
};

TEST(PipeSignalHold, AWriteIntoAPipeWithoutReaderFailsAndTheThreadLeavesTheHoldAsItCame)
{
    ASSERT_TRUE(PipeSignalDispositionIsTheDefault()) << "the test program keeps SIGPIPE's default action";
    const Case cases[] = {
        {"SIGPIPE let through", false, false},
        {"SIGPIPE blocked by the thread", true, false},
        {"a SIGPIPE already pending", true, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const int writeEnd = WriteEndWithoutReader();
        ASSERT_GE(writeEnd, 0);
        sigset_t before;
        const sigset_t pipe = PipeSignal();
        pthread_sigmask(test.blockedBefore ? SIG_BLOCK : SIG_UNBLOCK, &pipe, &before);
        if (test.pendingBefore)
            RaisePendingPipeSignal(writeEnd);
        ASSERT_EQ(PipeSignalPending(), test.pendingBefore);

        EXPECT_EQ(WriteUnderTheHold(writeEnd), EPIPE);
        EXPECT_EQ(PipeSignalBlocked(), test.blockedBefore) << "the thread's own mask is back";
        EXPECT_EQ(PipeSignalPending(), test.pendingBefore) << "only what the hold's span raised is taken back";
        EXPECT_TRUE(PipeSignalDispositionIsTheDefault());

        if (test.pendingBefore)
            TakePendingPipeSignal();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        close(writeEnd);
    }
}
} // namespace
