// The signals that ask the program from outside to end: SIGTERM (a kill, the session's end),
// SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal went away). Each becomes the window's
// close request, so the game ends as after its Quit: the frame loop is left, the engine's end fades
// out what plays and the last sound written is silence. (Their default action ended the process at
// once, in the middle of what played: a click.)
//
// The handler only stores the signal's number in a lock-free atomic, wakes the watch below (a
// semaphore's post) and gives the three signals back their default action, so that a second one,
// while the end runs, ends the program at once, as a user who presses Ctrl+C again expects: all
// async-signal-safe. It does not mind which thread it interrupts: a signal sent to the process
// reaches any thread that does not block it, the sound engine's and the graphics driver's too, and
// the frame loop reads the number before each frame (FrameLoop::EndRequested), however idle the
// window. The other threads are deliberately not made to block the signals: a thread's mask goes to
// the processes it starts (ALSA's file plug-in starts its reader from the thread that opens the
// output), and a reader that a kill or Ctrl+C could not stop would outlive its use. The handler is
// installed with SA_RESTART, so a system call it interrupts goes on.
//
// The end a signal asked for is bounded: the game's end takes well under a second, and the sound
// engine's end bounds its own waits on a device that does not answer, but a kill must end the
// program whatever the threads it waits on do. From the signal on, a watch waits on a thread of its own; when the object is not
// destroyed (the program's end done) within the patience, the watch ends the program by the
// signal's default action, as if the game had not taken it.
//
// A signal the program was started with ignored (nohup's SIGHUP, SIGINT for a job a script put in
// the background) stays ignored.
//
// Threading: construct and destroy on the main thread; Received from any thread. Ownership: one
// instance at a time, for the program's run (tests make one per case); it owns the watch's thread
// and gives back, when destroyed, the actions it replaced.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

// How long an end a signal asked for may take before the signal's default action ends the program.
inline constexpr std::chrono::milliseconds kSignalledEndPatience{5000};

class EndSignals
{
public:
    // The signals taken, in the order of the arrays below.
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
    // What the watch does with an end that overruns its patience (EndBy, or a test's stand-in).
    using Overrun = void (*)(int signal);

    // Installs the handler for each of kSignals that is not ignored and starts the watch; no signal
    // received yet.
    explicit EndSignals(std::chrono::milliseconds patience = kSignalledEndPatience, Overrun overrun = &EndBy);
    // The end is done: stops the watch (it acts no more) and gives back the actions it replaced.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The number of the first signal that asked for the end since the last construction; 0 for none.
    static int Received();
    // Ends the process by the signal's default action, as the signal itself would have; returns only
    // where that action does not end the process.
    static void EndBy(int signal);

private:
    void Watch(std::chrono::milliseconds patience, Overrun overrun);

    std::array<struct sigaction, kSignals.size()> m_previous{};
    std::array<bool, kSignals.size()> m_installed{};
    std::mutex m_lock;
    std::condition_variable m_endDone;
    bool m_done = false;
    std::thread m_watch;
};
