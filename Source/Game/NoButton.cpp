#include "Game/NoButton.h"

#include "Objects/Scene.h"
#include "Objects/SceneManager.h"

void NoButton::Update(float dt)
{
    // The dialog shown, not merely kept on the stack: a quit question declined earlier stays there
    // hidden, and closing it again would leave the question in front unanswerable.
    if (SceneManager::IsShown(SceneManager::kQuitDialog))
    {
        dialog = SceneManager::kQuitDialog;
    }
    else if (SceneManager::IsShown(SceneManager::kMainMenuDialog))
    {
        dialog = SceneManager::kMainMenuDialog;
    }
    else
    {
        dialog = SceneManager::kMainMenu;
    }
    Button::Update(dt);
}

void NoButton::Act()
{
    if (Scene* closed = dialog != nullptr ? SceneManager::Find(dialog) : nullptr)
    {
        closed->active = false;
    }
    if (Scene* pause = SceneManager::Find(SceneManager::kPauseMenu))
    {
        pause->active = true;
    }
    else if (Scene* menu = SceneManager::Find(SceneManager::kMainMenu))
    {
        menu->active = true;
    }
    else
    {
        SceneManager::SwitchTo(SceneManager::kMainMenu);
    }
}
