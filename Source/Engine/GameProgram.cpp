#include "Engine/GameProgram.h"

#include "Engine/Engine.h"
#include "Engine/FrameLoop.h"
#include "Engine/GameWindow.h"
#include "Engine/Json.h"
#include "Engine/StickyKeys.h"

#include <cstdio>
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
} // namespace

int RunGame()
{
    const trindle::StickyKeysRecord savedStickyKeys = trindle::DisableStickyKeysShortcut();

    std::string error;
    if (!OpenGameWindow(error))
    {
        std::fprintf(stderr, "Korvane Pellar cannot start: %s\n", error.c_str());
        trindle::RestoreStickyKeys(savedStickyKeys);
        return kExitNoWindow;
    }

    const trindle::JsonCheckFailureHandler previousHandler = trindle::SetJsonCheckFailureHandler(&LeaveOnUnreadableFile);
    int exitCode = 0;
    try
    {
        EngineInit();
        FrameLoop loop;
        loop.Run();
    }
    catch (const GameFileUnreadable&)
    {
        std::fprintf(stderr, "Korvane Pellar stops: a game file cannot be read.\n");
        exitCode = kExitUnreadableGameFile;
    }
    trindle::SetJsonCheckFailureHandler(previousHandler);
    EngineShutdown();

    CloseGameWindow();
    trindle::RestoreStickyKeys(savedStickyKeys);
    return exitCode;
}
