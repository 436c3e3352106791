// The signals that ask the program to end (Engine/EndSignals.h), taken in the test's own process:
// each one is kept as the end asked, and gives the three signals back their default action, so a
// second one ends the process at once (shown in a child process: it is ended by the second signal,
// after it went on past the first); a signal the process was started with ignored stays ignored;
// the actions the signals had before come back. The handler does not mind which thread the signal
// interrupts (ThreadedEndSignals: sent to another thread, the main thread sees it), and an end the
// signal asked for that overruns its patience is ended by the signal (a stand-in records what would
// end the test's process), while one done in time is left alone.
#include "Engine/EndSignals.h"
#include "support/DefaultEndSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct sigaction ActionOf(int signal)
{
    struct sigaction action = {};
    sigaction(signal, nullptr, &action);
    return action;
}

class EndSignalsTest : public ::testing::TestWithParam<int>
{
protected:
    const kp::test::DefaultEndSignals m_asFromATerminal;
};
std::string SignalName(const ::testing::TestParamInfo<int>& info)
{
    switch (info.param)
    {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "SIGHUP";
    }
}

std::atomic<int> g_earlierHandlerCalls{0};
extern "C" void EarlierHandler(int)
{
    g_earlierHandlerCalls.fetch_add(1);
}
} // namespace

TEST_P(EndSignalsTest, TheFirstSignalIsKeptAndTheThreeGoBackToTheirDefaultAction)
{
    const int signal = GetParam();
    const EndSignals signals;
    EXPECT_EQ(EndSignals::Received(), 0);
    for (int taken : EndSignals::kSignals)
        EXPECT_NE(ActionOf(taken).sa_handler, SIG_DFL) << "signal " << taken << " is taken";

    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(EndSignals::Received(), signal);
    for (int taken : EndSignals::kSignals)
        EXPECT_EQ(ActionOf(taken).sa_handler, SIG_DFL) << "signal " << taken << ": a second one ends the program";
}

// The second signal is SIGTERM, whichever the first was.
TEST_P(EndSignalsTest, ASecondSignalEndsTheProcessAtOnce)
{
    const int signal = GetParam();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Only calls that are safe after a fork: sigaction, raise, write, _exit.
        close(pipeEnds[0]);
        const EndSignals signals;
        std::raise(signal);
        const char wentOn = EndSignals::Received() == signal ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &wentOn, 1);
        std::raise(SIGTERM);
        _exit(0);
    }
    close(pipeEnds[1]);
    char wentOn = 0;
    EXPECT_EQ(read(pipeEnds[0], &wentOn, 1), 1);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(wentOn, 'y') << "the first signal was kept, and the process went on";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the second signal ends it, exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(EachSignal, EndSignalsTest, ::testing::ValuesIn(EndSignals::kSignals), SignalName);

TEST(EndSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    const struct sigaction before = ActionOf(SIGHUP);
    std::signal(SIGHUP, SIG_IGN);
    {
        const EndSignals signals;
        EXPECT_EQ(ActionOf(SIGHUP).sa_handler, SIG_IGN);
        ASSERT_EQ(std::raise(SIGHUP), 0);
        EXPECT_EQ(EndSignals::Received(), 0);
    }
    EXPECT_EQ(ActionOf(SIGHUP).sa_handler, SIG_IGN);
    sigaction(SIGHUP, &before, nullptr);
}

TEST(EndSignals, TheActionsItReplacedComeBack)
{
    const struct sigaction before = ActionOf(SIGTERM);
    struct sigaction earlier = {};
    earlier.sa_handler = &EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    sigaction(SIGTERM, &earlier, nullptr);
    g_earlierHandlerCalls = 0;
    {
        const EndSignals signals;
        EXPECT_NE(ActionOf(SIGTERM).sa_handler, &EarlierHandler);
    }
    ASSERT_EQ(ActionOf(SIGTERM).sa_handler, &EarlierHandler);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(g_earlierHandlerCalls.load(), 1);
    sigaction(SIGTERM, &before, nullptr);
}

std::atomic<int> g_overrunSignal{0};
extern "C" void RecordOverrun(int signal)
{
    g_overrunSignal = signal;
}

TEST(ThreadedEndSignals, AnEndThatOverrunsItsPatienceIsEndedByTheSignal)
{
    constexpr auto kPatience = std::chrono::seconds(10);
    const kp::test::DefaultEndSignals asFromATerminal;
    g_overrunSignal = 0;
    const EndSignals signals(std::chrono::milliseconds(20), &RecordOverrun);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (g_overrunSignal.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(g_overrunSignal.load(), SIGTERM) << "the watch acts for the signal that asked for the end";
}

TEST(ThreadedEndSignals, AnEndDoneWithinItsPatienceIsLeftAlone)
{
    const kp::test::DefaultEndSignals asFromATerminal;
    g_overrunSignal = 0;
    {
        const EndSignals signals(std::chrono::minutes(10), &RecordOverrun);
        ASSERT_EQ(std::raise(SIGINT), 0);
    }
    {
        const EndSignals signals(std::chrono::milliseconds(0), &RecordOverrun); // no signal: no watch
    }
    EXPECT_EQ(g_overrunSignal.load(), 0);
}

TEST(ThreadedEndSignals, ASignalThatInterruptsAnotherThreadReachesTheMainThread)
{
    constexpr auto kPatience = std::chrono::seconds(10);
    const kp::test::DefaultEndSignals asFromATerminal;
    const EndSignals signals;
    std::atomic<bool> stop{false};
    std::atomic<int> raised{-1};
    // The thread signals itself (raise sends to the calling thread), so the handler runs there and
    // nowhere else. (Sent to it from the main thread, under ThreadSanitizer, which defers a signal
    // from another thread to its own safe points, it was not delivered within ten seconds in 4 of
    // 40 runs beside busy loops.)
    std::thread other([&stop, &raised] {
        raised = std::raise(SIGINT);
        while (!stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (EndSignals::Received() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    other.join();
    EXPECT_EQ(raised.load(), 0);
    EXPECT_EQ(EndSignals::Received(), SIGINT);
    EXPECT_EQ(ActionOf(SIGTERM).sa_handler, SIG_DFL);
}
