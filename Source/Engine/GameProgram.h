// The whole program: sticky-keys shortcut off, window and context, engine start-up, the frame loop
// until the end is asked, shutdown, window closed, sticky keys restored. However the end is asked,
// the engine's end runs, so what plays fades out and the last sound written is silence:
// - the window's close request (the menus' Quit, the window's close button);
// - a signal from outside (SIGTERM, SIGINT, SIGHUP: Engine/EndSignals.h), taken as the window's
//   close request; the program then ends by that same signal's default action, after its end, so
//   whoever sent it sees it taken (a shell stops its script on Ctrl+C as before). A second signal
//   while the end runs ends the program at once, and so does an end that overruns
//   kSignalledEndPatience;
// - a game file that cannot be read (at start-up or when a screen opens): the frame loop is left
//   after a message naming the file;
// - any other exception that leaves the start-up or the frame loop: it is reported once the end
//   has run, with its own exit code.
//
// Threading: main thread. Ownership: everything the program makes is released before it returns.
#pragma once

#include <functional>
#include <string>

// Exit code when the window, its context or the OpenGL loader cannot be set up.
constexpr int kExitNoWindow = 1;
// Exit code when a game file cannot be read (missing, not JSON, a key missing or of the wrong type).
constexpr int kExitUnreadableGameFile = 2;
// Exit code when an exception the game does not expect left the start-up or the frame loop.
constexpr int kExitUnexpectedError = 3;

// How the play ended: 0 and no report when it returned; else the exit code and what to report
// once the engine's end has run.
struct PlayOutcome
{
    int exitCode = 0;
    std::string report;
};

// Runs `play` (the engine's start-up and the frame loop) and tells how it ended. Nothing it throws
// goes further: the caller runs the engine's end in every case, then reports.
PlayOutcome PlayUntilTheEnd(const std::function<void()>& play);

// Returns 0 after a normal shutdown, kExitNoWindow (after printing why) when the window could not
// be opened (the engine is then never started), kExitUnreadableGameFile or kExitUnexpectedError
// (after the end, printing why) when a game file could not be read or an exception left the
// frame loop. After an end a signal asked for, the program ends by that signal instead.
int RunGame();
