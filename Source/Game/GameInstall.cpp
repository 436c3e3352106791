#include "Game/GameInstall.h"

#include "Game/BehaviorFactory.h"
#include "Objects/BehaviorMaker.h"

void InstallGame()
{
    InstallBehaviorMaker(&GameBehaviors());
}
