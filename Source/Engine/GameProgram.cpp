#include "Engine/GameProgram.h"

#include "Engine/EndSignals.h"
#include "Engine/Engine.h"
#include "Engine/FrameLoop.h"
#include "Engine/GameWindow.h"
#include "Engine/Json.h"
#include "Engine/StickyKeys.h"

#include <cstdio>
#include <exception>
#include <string>

namespace
{
// A game file (an object, scene or menu file, a mesh, a sprite source) that cannot be read: the
// frame loop is left, and the program ends as it ends after its window closes, with its own exit
// code instead of 0.
struct GameFileUnreadable
{
};

// The JSON check's handler while the game runs: the check's message (naming the file and what is
// wrong) on standard error, then out of the start-up or the frame loop to the program's end.
[[noreturn]] void LeaveOnUnreadableFile(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    throw GameFileUnreadable{};
}

// The window's life: open, the play until its end, the engine's end, closed. The exit code.
int PlayInTheWindow()
{
    std::string error;
    if (!OpenGameWindow(error))
    {
        std::fprintf(stderr, "Korvane Pellar cannot start: %s\n", error.c_str());
        return kExitNoWindow;
    }

    const trindle::JsonCheckFailureHandler previousHandler = trindle::SetJsonCheckFailureHandler(&LeaveOnUnreadableFile);
    const PlayOutcome outcome = PlayUntilTheEnd([] {
        EngineInit();
        FrameLoop loop;
        loop.Run();
    });
    trindle::SetJsonCheckFailureHandler(previousHandler);
    EngineShutdown();
    CloseGameWindow();
    if (!outcome.report.empty())
        std::fprintf(stderr, "%s\n", outcome.report.c_str());
    return outcome.exitCode;
}
} // namespace

PlayOutcome PlayUntilTheEnd(const std::function<void()>& play)
{
    try
    {
        play();
        return {};
    }
    catch (const GameFileUnreadable&)
    {
        return {kExitUnreadableGameFile, "Korvane Pellar stops: a game file cannot be read."};
    }
    catch (const std::exception& error)
    {
        return {kExitUnexpectedError, std::string("Korvane Pellar stops on an unexpected error: ") + error.what()};
    }
    catch (...)
    {
        return {kExitUnexpectedError, "Korvane Pellar stops on an unexpected error of an unknown kind."};
    }
}

int RunGame()
{
    const trindle::StickyKeysRecord savedStickyKeys = trindle::DisableStickyKeysShortcut();
    int exitCode = 0;
    {
        // From before the window opens: a signal during the start-up ends the program before its
        // first frame, through the same end.
        const EndSignals endSignals;
        exitCode = PlayInTheWindow();
    }
    trindle::RestoreStickyKeys(savedStickyKeys);
    const int endSignal = EndSignals::Received();
    if (endSignal == 0)
        return exitCode;
    EndSignals::EndBy(endSignal);
    return 128 + endSignal; // the shell's code for it, where the action did not end the process
}
