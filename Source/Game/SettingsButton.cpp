#include "Game/SettingsButton.h"

#include "Objects/SceneManager.h"

void SettingsButton::Act()
{
    // A switch to the pause menu alone would hide the play field while its timers ran on: the
    // round's clock and its stars would go on counting behind the menu.
    if (Scene* playField = SceneManager::Find(SceneManager::kPlayField))
    {
        SceneManager::PauseRound();
        // As Escape's pause remembers the scene it paused, for the back button.
        SceneManager::currentScene = playField;
        return;
    }
    SceneManager::SwitchTo(SceneManager::kPauseMenu);
}
