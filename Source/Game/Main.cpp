// Program entry of Korvane Pellar. Run from the repository root, where "./Assets" is found.
#include "Engine/GameProgram.h"
#include "Game/GameInstall.h"

int main()
{
    InstallGame();
    return RunGame();
}
