// The ways between the game's screens as a player takes them, in the real game under Xvfb: each
// path ends on a screen that answers (a main menu, a pause menu over its round, a running round),
// never on a pause menu over no round or on no screen at all.
#include "Engine/Fade.h"
#include "Game/PlayButton.h"
#include "PlayedGame.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace kp::test;

class ScreenPathsTest : public RoundsTest
{
protected:
    // Every scene on the stack, front to back.
    static Names Stack()
    {
        Names names;
        for (const Scene* scene : SceneManager::scenes)
        {
            names.push_back(scene->name);
        }
        return names;
    }
    static bool OnStack(const std::string& name) { return SceneManager::Exists(name); }

    void ToTheMenu()
    {
        Tap(kMouse);
        ASSERT_EQ(Shown(), Names{"MenuUI"});
        Seconds(0.5f);
    }
};

TEST_F(ScreenPathsTest, EscapeOverHowToPlayFromTheMainMenuPausesNothing)
{
    ToTheMenu();
    ClickAndSettle("TutorialButton");
    ASSERT_EQ(Shown(), (Names{"MenuUI", "Tutorial"}));
    const Names stack = Stack();
    Tap(kEscape);
    EXPECT_EQ(Shown(), (Names{"MenuUI", "Tutorial"}));
    EXPECT_EQ(Stack(), stack) << "no pause menu without a round";
    ClickAndSettle("BackButton");
    EXPECT_EQ(Shown(), Names{"MenuUI"});
    Tap(kEscape);
    EXPECT_EQ(Shown(), Names{"MenuUI"});
    EXPECT_FALSE(OnStack("PauseMenu"));
    EXPECT_EQ(SceneManager::currentScene, SceneManager::Find("MenuUI"));
}

TEST_F(ScreenPathsTest, ARoundLeftForTheMainMenuTakesItsPauseMenuWithIt)
{
    PlayFromTheMenu();
    Seconds(5.0f);
    ASSERT_GT(gGold, 0);
    LeaveForTheMainMenu();
    EXPECT_FALSE(OnStack("Sandbox"));
    EXPECT_FALSE(OnStack("PauseMenu"));
    ClickAndSettle("QuitButton");
    ASSERT_EQ(Shown(), Names{"AreUSure"});
    ClickAndSettle("NoButton");
    EXPECT_EQ(Shown(), Names{"MenuUI"}) << "back on the main menu, not on the old round's pause menu";
    EXPECT_FALSE(OnStack("PauseMenu"));

    // However a play field comes to be built, its round starts from its starting gold.
    gGold = 250;
    SceneManager::SwitchTo("Sandbox");
    EXPECT_EQ(gGold, 0);
}

TEST_F(ScreenPathsTest, EscapeClosesTheCreditsOnItsReleaseIntoTheStillPausedRound)
{
    PlayFromTheMenu();
    Seconds(3.0f);
    Tap(kEscape);
    ClickAndSettle("ToCreditsButton");
    ASSERT_EQ(Shown(), Names{"CreditMenu"});
    const std::vector<float> paused = RoundClocks();
    m_input.Press(kEscape);
    Frames(1);
    EXPECT_EQ(Shown(), Names{"CreditMenu"}) << "held down, the key has done nothing yet";
    m_input.Release(kEscape);
    Frames(1);
    EXPECT_EQ(Shown(), Names{"PauseMenu"});
    Seconds(2.0f);
    EXPECT_EQ(Shown(), Names{"PauseMenu"});
    EXPECT_EQ(RoundClocks(), paused) << "the round stayed paused";
    Tap(kEscape);
    EXPECT_EQ(Shown(), Names{"Sandbox"});
}

TEST_F(ScreenPathsTest, ASecondPlayOverFramesOfUnequalLengthLeavesNoLoadingScreenOverTheRound)
{
    PlayFromTheMenu();
    LeaveForTheMainMenu();
    Seconds(0.5f);
    ClickAndSettle("StartButton");
    const Fade* fade = InShownScenes("StartButton")->GetComponent<PlayButton>()->fade;
    ASSERT_NE(fade, nullptr);
    ASSERT_TRUE(RunUntil([fade] { return fade->value + kStep >= 0.98f; }, 2.0f));
    // A long frame overshoots to 1.05 and opens the loading screen; the short ones after it leave
    // the fade above 1.
    EngineUpdate(1.05f - fade->value);
    ASSERT_TRUE(IsShown("Loading1"));
    for (int frame = 0; frame < 3; ++frame)
    {
        EngineUpdate(0.004f);
    }
    ASSERT_GE(fade->value, 1.0f);
    EXPECT_EQ(Shown(), Names{"Sandbox"});
    Tap(kEscape);
    EXPECT_EQ(Shown(), Names{"PauseMenu"});
    Tap(kEscape);
    EXPECT_EQ(Shown(), Names{"Sandbox"}) << "Escape resumes";
}

TEST_F(ScreenPathsTest, NoOnTheMainMenuQuestionReturnsToThePauseMenuAfterAQuitWasDeclined)
{
    ToTheMenu();
    ClickAndSettle("QuitButton");
    ClickAndSettle("NoButton");
    ASSERT_EQ(Shown(), Names{"MenuUI"});
    ClickAndSettle("StartButton");
    ASSERT_TRUE(RunUntil([] { return IsShown("Sandbox"); }, 3.0f));
    Tap(kEscape);
    ClickAndSettle("MainConfirmButton");
    ASSERT_EQ(Shown(), Names{"AreUSureMain"});
    ClickAndSettle("NoButton");
    EXPECT_EQ(Shown(), Names{"PauseMenu"});
    Tap(kEscape);
    EXPECT_EQ(Shown(), Names{"Sandbox"});
}
} // namespace
