// The game put into the engine and the object model below it, which reach it only through what is
// installed here: the game's behaviours (Objects/BehaviorMaker.h), the scenes the frame loop runs
// (Engine/FrameScenes.h, the scene manager's) and which of its sounds never end by themselves
// (Objects/EndlessEvents.h, as the sound project says). A program that runs the game installs it
// once, before the engine starts.
//
// Threading: main thread. Ownership: what is installed lives for the whole program.
#pragma once

void InstallGame();
