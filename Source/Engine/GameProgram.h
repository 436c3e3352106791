// The whole program: sticky-keys shortcut off, window and context, engine start-up, the frame loop
// until the window closes, shutdown, window closed, sticky keys restored. A game file that cannot be
// read (at start-up or when a screen opens) ends the frame loop as a closed window does, after a
// message naming the file: the engine, its sound and the window are shut down all the same.
//
// Threading: main thread. Ownership: everything the program makes is released before it returns.
#pragma once

// Exit code when the window, its context or the OpenGL loader cannot be set up.
constexpr int kExitNoWindow = 1;
// Exit code when a game file cannot be read (missing, not JSON, a key missing or of the wrong type).
constexpr int kExitUnreadableGameFile = 2;

// Returns 0 after a normal shutdown, kExitNoWindow (after printing why) when the window could not
// be opened (the engine is then never started), kExitUnreadableGameFile (after printing why) when
// a game file could not be read.
int RunGame();
