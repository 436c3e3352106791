/*
 * Passes the engine three hooks: the game's behaviour factory, the scene manager's frame scenes
 * and the sound project's endless-event test.
 */
#include "Game/GameInstall.h"

#include "Engine/FrameScenes.h"
#include "Game/BehaviorFactory.h"
#include "Game/SoundProjectEvents.h"
#include "Objects/BehaviorMaker.h"
#include "Objects/EndlessEvents.h"
#include "Objects/SceneManager.h"

void InstallGame()
{
    InstallBehaviorMaker(&GameBehaviors());
    InstallFrameScenes(&SceneManager::Frames());
    InstallEventNeverEndsRule(&IsEventWithoutEnd);
}
