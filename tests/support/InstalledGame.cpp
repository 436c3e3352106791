// The test programs of the game run it as the program does: with the game installed into the engine
// and the object model below it (Game/GameInstall.h) before any test starts.
#include "Game/GameInstall.h"

namespace
{
[[maybe_unused]] const bool gameInstalled = (InstallGame(), true);
} // namespace
