// Whole rounds of the real game under Xvfb: the engine started as the program starts it, from the
// repository's own data, run with a fixed time step and the mouse clicking where the buttons are
// drawn, every sound call recorded. The way from the menu to the play field (also in windows of
// 1280 x 720 and 2560 x 1440, where the picture is scaled), a winning round played from a script
// beside this test, a round without launches running out into a loss, and a pause of 50 s. PNGs
// of the play field in flight, of an airship's death, and of the win and lose screens are written
// into the build tree (tests/output/round_*.png); in the pictures of the play field, the pixels
// each airship's sprites put there are checked: hulls where they fly, their parts on them, no
// explosion in flight, and a dying airship's explosion where it died.
#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineGlobals.h"
#include "Engine/Fade.h"
#include "Engine/Input.h"
#include "Engine/Mesh.h"
#include "Engine/Renderer.h"
#include "Engine/SpriteSource.h"
#include "Engine/SoundGameObjects.h"
#include "Engine/Timer.h"
#include "Game/GameGlobals.h"
#include "Game/Korvane.h"
#include "Game/RoundTimer.h"
#include "Game/Star.h"
#include "Game/TimerResult.h"
#include "Objects/Animation.h"
#include "Objects/Audio.h"
#include "Objects/Emitter.h"
#include "Objects/GameObject.h"
#include "Objects/ParticleSystem.h"
#include "Objects/Scene.h"
#include "Objects/SceneManager.h"
#include "Objects/Sprite.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"
#include "Source/Engine/AssetFolder.h"
#include "Source/Engine/EngineForTest.h"
#include "Source/Engine/RecordingGameSound.h"
#include "Source/Engine/ScriptedInputDevice.h"
#include "support/FramebufferPng.h"
#include "support/GlContext.h"
#include "PlayedGame.h"
#include "RoundScript.h"
#include "Source/Objects/ShownScenes.h"

#include <functional>
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
using kp::test::SoundCall;
using namespace kp::test;

// Airships launched so far, by the object each launch made.
struct Launches
{
    std::set<const GameObject*> seen;
    std::set<float> lanes; // the heights they flew at
    std::set<int> types;

    void Look()
    {
        const Scene* playField = SceneManager::Find("Sandbox");
        for (const GameObject* object : playField != nullptr ? playField->objects.entries : std::deque<GameObject*>{})
        {
            if (const auto* airship = object->GetComponent<Korvane>(); airship != nullptr && seen.insert(object).second)
            {
                lanes.insert(object->GetComponent<Transform>()->translation.y);
                types.insert(airship->type);
            }
        }
    }
};

std::vector<GameObject*> Airships(const char* state = nullptr)
{
    std::vector<GameObject*> airships;
    const Scene* playField = SceneManager::Find("Sandbox");
    for (GameObject* object : playField != nullptr ? playField->objects.entries : std::deque<GameObject*>{})
    {
        const auto* airship = object->GetComponent<Korvane>();
        if (airship != nullptr &&
            (state == nullptr || (std::string(state) == "dying") == (airship->currentState == Korvane::kDying)))
        {
            airships.push_back(object);
        }
    }
    return airships;
}

class ScriptedRoundTest : public RoundsTest
{
protected:
    // One scripted click, checked for its effect: a type chosen, an airship launched, a level bought.
    void Perform(const ScriptStep& step)
    {
        SCOPED_TRACE(testing::Message() << step.at << " s: " << step.action << " " << step.argument);
        ASSERT_EQ(step.action, "click");
        const size_t airships = Airships().size();
        const int gold = gGold;
        Click(step.argument);
        if (step.argument.starts_with("Select"))
        {
            const int type = step.argument.ends_with("Sm") ? 1 : step.argument.ends_with("Med") ? 2 : 3;
            EXPECT_EQ(gSelectedType, type);
        }
        else if (step.argument.starts_with("Spawn"))
        {
            EXPECT_EQ(Airships().size(), airships + 1) << "launched";
        }
        else if (step.argument.starts_with("Upgrade"))
        {
            const int paid = gold - gGold;
            EXPECT_TRUE(paid >= 58 && paid <= 75) << "paid " << paid;
        }
    }
};

TEST_F(ScriptedRoundTest, AScriptedRoundWinsWithTheStarsKeptAndTheTimeLeftFrozen)
{
    PlayFromTheMenu();
    const std::vector<ScriptStep> script = ReadScript("WinningRound.txt");
    ASSERT_FALSE(script.empty());
    size_t next = 0;
    Launches launches;
    float fallAt = -1.0f;
    float leftAtFall = 0.0f;
    bool pictured = false;
    bool deathPictured = false;
    while (IsShown("Sandbox") && RoundClock() < 600.0f)
    {
        if (next < script.size() && RoundClock() >= script[next].at)
        {
            Perform(script[next++]);
            continue;
        }
        Frames(1);
        if (!IsShown("Sandbox"))
        {
            break;
        }
        launches.Look();
        if (fallAt < 0.0f && Shown("Sandbox", "DwarfCity")->GetComponent<Stats>()->dead)
        {
            fallAt = RoundClock();
            leftAtFall = RoundClockOf().SecondsLeft();
        }
        if (!pictured && Airships().size() >= 3 && Airships("dying").empty())
        {
            Picture("play_field_in_flight");
            const DrawnPixels picture(m_size.width, m_size.height);
            for (GameObject* airship : Airships())
            {
                ExpectPartsDrawnWithTheHull(*airship);
                ExpectPicturedInFlight(*airship, picture);
            }
            pictured = true;
        }
        for (GameObject* wreck : Airships("dying"))
        {
            const Timer* death = wreck->GetComponent<Korvane>()->deathTimer;
            if (!deathPictured && death != nullptr && death->remaining < 2.2f)
            {
                EXPECT_TRUE(wreck->FindChild("KorvaneExplosion")->GetComponent<Animation>()->playing);
                EXPECT_EQ(wreck->GetComponent<Sprite>()->alpha, 0.0f);
                Picture("airship_death");
                // The explosion plays where the airship died, not at its launch pad.
                ExpectPartsDrawnWithTheHull(*wreck);
                ExpectPicturedDying(*wreck, DrawnPixels(m_size.width, m_size.height));
                deathPictured = true;
            }
        }
    }
    EXPECT_EQ(next, script.size()) << "the whole script was played";
    ASSERT_GT(fallAt, 0.0f) << "the city fell";
    ASSERT_EQ(Shown(), Names{"GameWin"});
    EXPECT_NEAR(RoundClock() - fallAt, 5.0f, kStep / 2) << "the win screen 5 s after the fall";
    EXPECT_TRUE(pictured && deathPictured);

    // The stars kept: 3 less the star clocks (120, 240 and 360 s) run out at the switch.
    int lost = 0;
    for (const float starSeconds : {120.0f, 240.0f, 360.0f})
    {
        ASSERT_GT(std::abs(RoundClock() - starSeconds), 1.0f) << "a switch clear of a star's time";
        lost += RoundClock() > starSeconds ? 1 : 0;
    }
    const Scene* win = SceneManager::Find("GameWin");
    int lit = 0;
    for (const char* star : {"StarTest_Results", "StarTest_Results1", "StarTest_Results2"})
    {
        const Sprite* sprite = win->objects.Find(star)->GetComponent<Sprite>();
        lit += sprite->frameIndex < sprite->spriteSource->numCols ? 1 : 0;
    }
    EXPECT_EQ(lit, 3 - lost);
    // The time left, frozen at the fall.
    EXPECT_NEAR(win->objects.Find("TimerResultText")->GetComponent<TimerResult>()->seconds, leftAtFall, kStep);
    EXPECT_NEAR(leftAtFall, 600.0f - fallAt, 2 * kStep);

    // Airships of both types in all three lanes; the towers and the city fought back.
    EXPECT_EQ(launches.lanes, (std::set<float>{0.0f, 150.0f, 270.0f}));
    EXPECT_EQ(launches.types, (std::set<int>{1, 3}));
    EXPECT_GT(m_sound.PostCount(2023560711u), 0u) << "airships were hit";
    EXPECT_GT(m_sound.PostCount(737768043u) + m_sound.PostCount(1205173799u), 0u) << "towers and the city fired";
    EXPECT_GT(m_sound.PostCount(844605027u), 0u) << "the city was hit";
    EXPECT_GT(m_sound.PostCount(914471075u), 0u) << "airships died";
    EXPECT_GT(m_sound.PostCount(853173628u), 0u) << "towers were destroyed";
    ExpectOnlyKnownEvents();

    Seconds(2.5f); // the win screen's black square fades out
    Picture("win_screen");
}

TEST_F(RoundsTest, ARoundWithoutLaunchesRunsOutIntoALossSixSecondsLater)
{
    PlayFromTheMenu();
    ASSERT_TRUE(RunUntil([this] { return RoundClock() >= 300.0f; }, 301.0f));
    const Mesh* bar = Shown("Sandbox", "FuelGaugeFill")->GetComponent<Sprite>()->mesh;
    EXPECT_NEAR(bar->vertices[0].x, 0.0f, 2e-3f) << "the fuel bar half gone with 300 s left";
    ASSERT_TRUE(RunUntil([] { return RoundClockOf().IsOver(); }, 301.0f));
    const float over = RoundClock();
    EXPECT_NEAR(over, 600.0f, 2 * kStep);
    ASSERT_TRUE(RunUntil([] { return IsShown("GameLose"); }, 10.0f));
    EXPECT_NEAR(RoundClock() - over, 6.0f, kStep / 2);
    EXPECT_EQ(Shown(), Names{"GameLose"});
    ExpectOnlyKnownEvents();
    Seconds(2.5f);
    Picture("lose_screen");
}

TEST_F(RoundsTest, APauseOfFiftySecondsMovesNeitherTheRoundClockNorTheStarClocks)
{
    PlayFromTheMenu();
    Seconds(30.0f);
    Tap(kEscape);
    ASSERT_EQ(Shown(), Names{"PauseMenu"});
    const std::vector<float> paused = RoundClocks();
    const int gold = gGold;
    Seconds(50.0f);
    EXPECT_EQ(RoundClocks(), paused);
    EXPECT_EQ(gGold, gold);
    Tap(kEscape);
    ASSERT_EQ(Shown(), Names{"Sandbox"});
    Frames(1);
    EXPECT_NEAR(RoundClocks()[0], paused[0] - kStep, 1e-3f) << "running again";
    ExpectOnlyKnownEvents();
}

// The way from the menu into a round and its first launch, clicking where the buttons are drawn,
// in windows smaller and larger than the reference screen.
class RoundsInWindowsTest : public RoundsTest, public ::testing::WithParamInterface<WindowSize>
{
protected:
    RoundsInWindowsTest() : RoundsTest(GetParam()) {}
};

TEST_P(RoundsInWindowsTest, TheMenuLeadsIntoARoundAndTheControlsAnswerWhereTheyAreDrawn)
{
    PlayFromTheMenu();
    Click("SelectButtonMed");
    EXPECT_EQ(gSelectedType, 2);
    Seconds(15.0f);
    Click("SpawnButtonBot");
    const std::vector<GameObject*> launched = Airships();
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0]->GetComponent<Korvane>()->type, 2);
    EXPECT_EQ(launched[0]->GetComponent<Transform>()->translation.y, 0.0f) << "the bottom lane";
    Seconds(3.0f);
    Picture("play_field_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height));
    ExpectPicturedInFlight(*launched[0], DrawnPixels(GetParam().width, GetParam().height));
    ExpectOnlyKnownEvents();
}

INSTANTIATE_TEST_SUITE_P(Windows, RoundsInWindowsTest,
                         ::testing::Values(WindowSize{1280, 720}, WindowSize{1920, 1080}, WindowSize{2560, 1440}),
                         [](const ::testing::TestParamInfo<WindowSize>& size)
                         { return std::to_string(size.param.width) + "x" + std::to_string(size.param.height); });
} // namespace
