// The signals that ask the program from outside to end: SIGTERM (a kill, the session's end),
// SIGINT (Ctrl+C in its terminal) and SIGHUP (its terminal went away). Each becomes the window's
// close request, so the game ends as after its Quit: the frame loop is left, the engine's end fades
// out what plays and the last sound written is silence. (Their default action ended the process at
// once, in the middle of what played: a click.)
//
// The handler only stores the signal's number in a lock-free atomic (async-signal-safe) and gives
// the three signals back their default action, so that a second one, while the end runs, ends the
// program at once, as a user who presses Ctrl+C again expects. It does not mind which thread it
// interrupts: a signal sent to the process reaches any thread that does not block it, the sound
// engine's and the graphics driver's too, and the frame loop reads the number before each frame
// (FrameLoop::EndRequested), however idle the window. The other threads are deliberately not made
// to block the signals: a thread's mask goes to the processes it starts (ALSA's file plug-in starts
// its reader from the thread that opens the output), and a reader that a kill or Ctrl+C could not
// stop would outlive its use. The handler is installed with SA_RESTART, so a system call it
// interrupts goes on.
//
// A signal the program was started with ignored (nohup's SIGHUP, SIGINT for a job a script put in
// the background) stays ignored.
//
// Threading: construct and destroy on the main thread; Received from any thread. Ownership: one
// instance at a time, for the program's run (tests make one per case); the destructor gives back the
// actions it replaced.
#pragma once

#include <array>
#include <csignal>

class EndSignals
{
public:
    // The signals taken, in the order of the arrays below.
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

    // Installs the handler for each of kSignals that is not ignored; no signal received yet.
    EndSignals();
    // Gives back the actions the constructor replaced.
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The number of the first signal that asked for the end since the construction; 0 for none.
    static int Received();

private:
    std::array<struct sigaction, kSignals.size()> m_previous{};
    std::array<bool, kSignals.size()> m_installed{};
};
