// Every way the game ends, heard as the program ends, against what plays at that moment. The ways:
// the main menu's Quit and Yes, the pause menu's Quit and Yes (clicked for one frame each, a
// player's quickest), the window's close button (the window manager's close message, read with the
// window's events as the frame loop reads them), a signal from outside (SIGTERM, SIGINT, SIGHUP,
// raised in the process while the program's handlers are installed: the frame loop reads it as the
// window's close request before its next frame), a game file that cannot be read (the file of the
// screen the next click opens, broken in a copy of the game's folder: the frame is left where the
// file is read, and the program ends as after a close), and an error the game does not expect
// thrown out of a frame (there, in the same way; the program's guard keeps it for the report after
// the end). What plays: the main menu alone (its
// music, and the quit dialog's chime on the menu the dialog takes down); a round (the field's music,
// an airship's launch and a tower's collapse and rubble, one-shots of about two seconds, on objects
// still in the field); the round just left for the main menu (the same one-shots on objects that
// went with the field, and the menu's music). Whatever plays fades out without a step, the last
// sound the game writes is silence, and the end stays prompt. The engine's end runs with the
// speaker's clock in real time, as a sound card's runs.
#include "GameHeardFixture.h"

#include "Engine/EndSignals.h"
#include "Engine/FrameLoop.h"
#include "Engine/GameProgram.h"
#include "Engine/Json.h"
#include "Source/Engine/GameFolder.h"
#include "support/DefaultEndSignals.h"
#include "support/WindowCloseButton.h"

#include <chrono>
#include <csignal>
#include <stdexcept>

namespace kp::test::heard
{
namespace
{
constexpr int kOneFrameClick = 1;
// The launch cue lasts 1.8 s: it still sounds at an end this soon after its post.
constexpr uint32_t kLaunchStillSounds = 3 * kp::test::kHeardRateHz / 2;
constexpr std::chrono::seconds kCloseMessagePatience{5};

enum class Ending
{
    MainMenuQuit,       // "Quit", "Yes" on the main menu
    PauseMenuQuit,      // "II", "Quit", "Yes" in a round
    CloseButton,        // the window's close button
    Sigterm,            // a kill, the session's end
    Sigint,             // Ctrl+C in the terminal
    Sighup,             // the terminal went away
    UnreadableGameFile, // the next screen's file cannot be read
    UnexpectedError,    // an exception the game does not expect leaves a frame
};
enum class Playing
{
    TheMenu,          // the main menu a second after the splash
    ARound,           // a round with an airship just launched and a tower just fallen
    TheRoundJustLeft, // that round, paused and left for the main menu ("II", "Main menu", "Yes")
};
struct EndingCase
{
    Ending ending;
    Playing playing;
};
std::string NameOf(const EndingCase& c)
{
    const char* endings[] = {"MainMenuQuit", "PauseMenuQuit", "CloseButton", "Sigterm", "Sigint", "Sighup",
                             "UnreadableGameFile", "UnexpectedError"};
    const char* playings[] = {"TheMenu", "ARound", "TheRoundJustLeft"};
    return std::string(endings[static_cast<int>(c.ending)]) + "_" + playings[static_cast<int>(c.playing)];
}
[[maybe_unused]] void PrintTo(const EndingCase& c, std::ostream* out) { *out << NameOf(c); }

// The JSON check's failure, thrown out of the frame as the program's own handler throws it.
struct GameFileUnreadable
{
};
[[noreturn]] void LeaveTheFrame(const std::string&)
{
    throw GameFileUnreadable{};
}
constexpr const char* kUnexpected = "an error the game does not expect";
[[noreturn]] void ThrowAnUnexpectedError(const std::string&)
{
    throw std::runtime_error(kUnexpected);
}
int SignalOf(Ending ending)
{
    return ending == Ending::Sigterm ? SIGTERM : ending == Ending::Sigint ? SIGINT : SIGHUP;
}
} // namespace

class GameHeardEveryEndingTest : public GameHeardTest, public ::testing::WithParamInterface<EndingCase>
{
protected:
    void ToWhatPlays(Playing playing)
    {
        if (playing == Playing::TheMenu)
        {
            Press(kMouse);
            Seconds(1.0);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(LaunchAnAirship());
        Frames(3);
        GameObject* tower = FirstInPlayField<Tower>();
        ASSERT_NE(tower, nullptr);
        FellTheTower(tower);
        Frames(2);
        if (playing == Playing::TheRoundJustLeft)
        {
            ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu"), kOneFrameClick));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("MainConfirmButton", Showing("AreUSureMain"), kOneFrameClick));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("ToMainMenuConfirmButton", Showing("MenuUI"), kOneFrameClick));
            // The field is torn down in a frame after the menu shows.
            for (int frame = 0; frame < 3 && SceneManager::Exists("Sandbox"); ++frame)
                Frames(1);
            ASSERT_FALSE(SceneManager::Exists("Sandbox")) << "the field has gone with its objects";
        }
    }

    // The way the game ends, up to the engine's end (not run).
    void End(Ending ending, Playing playing)
    {
        const auto closing = [] { return glfwWindowShouldClose(window) != 0; };
        switch (ending)
        {
        case Ending::MainMenuQuit:
            ASSERT_NO_FATAL_FAILURE(ClickUntil("QuitButton", Showing("AreUSure"), kOneFrameClick));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("YesButton", closing, kOneFrameClick));
            break;
        case Ending::PauseMenuQuit:
            ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu"), kOneFrameClick));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("PauseQuitButton", Showing("AreUSure"), kOneFrameClick));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("YesButton", closing, kOneFrameClick));
            break;
        case Ending::CloseButton:
            ASSERT_TRUE(kp::test::ClickCloseButton(window, kCloseMessagePatience)) << "the close message taken";
            break;
        case Ending::Sigterm:
        case Ending::Sigint:
        case Ending::Sighup:
        {
            const kp::test::DefaultEndSignals asFromATerminal;
            const EndSignals signals; // as the program holds them while it runs
            ASSERT_EQ(std::raise(SignalOf(ending)), 0);
            ASSERT_TRUE(FrameLoop::EndRequested()) << "the frame loop ends before its next frame";
            EXPECT_NE(glfwWindowShouldClose(window), 0) << "as the window's close request";
            break;
        }
        case Ending::UnreadableGameFile:
        {
            bool left = false;
            try
            {
                ClickIntoABrokenScreen(playing, &LeaveTheFrame);
            }
            catch (const GameFileUnreadable&)
            {
                left = true;
            }
            ASSERT_TRUE(left) << "the frame was left where the file is read";
            break;
        }
        case Ending::UnexpectedError:
        {
            const PlayOutcome outcome = PlayUntilTheEnd([&] { ClickIntoABrokenScreen(playing, &ThrowAnUnexpectedError); });
            EXPECT_EQ(outcome.exitCode, kExitUnexpectedError) << "the frame was left, and the error kept";
            EXPECT_NE(outcome.report.find(kUnexpected), std::string::npos) << outcome.report;
            break;
        }
        }
    }

    // A click whose next screen's file is broken (in a copy of the game's folder), read with
    // `onFailure` as the JSON check's handler: it leaves the frame by what that handler throws.
    // On the menu its Quit opens the quit dialog; in a round "II" opens the pause menu.
    void ClickIntoABrokenScreen(Playing playing, trindle::JsonCheckFailureHandler onFailure)
    {
        const bool onTheMenu = playing != Playing::ARound;
        kp::test::GameFolder folder("heard_" + NameOf(GetParam()));
        folder.Replace(onTheMenu ? "Assets/Spaces/AreUSure.json" : "Assets/Spaces/PauseMenu.json", "{\"Objects\": [");
        const kp::test::WorkingFolder broken(folder.Root());
        const trindle::JsonCheckFailureHandler previous = trindle::SetJsonCheckFailureHandler(onFailure);
        try
        {
            ClickUntil(onTheMenu ? "QuitButton" : "SettingsButton", [] { return false; }, kOneFrameClick);
        }
        catch (...)
        {
            trindle::SetJsonCheckFailureHandler(previous);
            throw;
        }
        trindle::SetJsonCheckFailureHandler(previous);
    }
};

TEST_P(GameHeardEveryEndingTest, WhatPlaysFadesOutAndTheGameEndsInSilence)
{
    const EndingCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ToWhatPlays(c.playing));
    ASSERT_NO_FATAL_FAILURE(End(c.ending, c.playing));
    const uint32_t ended = Now();
    if (c.playing != Playing::TheMenu)
    {
        const long long launched = LastPostOf(kLaunchEvent);
        ASSERT_GE(launched, 0) << "the airship's launch";
        ASSERT_LT(ended - FrameStart(launched), kLaunchStillSounds) << "the launch still sounds at the end";
    }

    ExpectTheGameEndsInSilence();
}

INSTANTIATE_TEST_SUITE_P(EveryWayAgainstWhatPlays, GameHeardEveryEndingTest,
                         ::testing::Values(EndingCase{Ending::MainMenuQuit, Playing::TheMenu},
                                           EndingCase{Ending::MainMenuQuit, Playing::TheRoundJustLeft},
                                           EndingCase{Ending::PauseMenuQuit, Playing::ARound},
                                           EndingCase{Ending::CloseButton, Playing::TheMenu},
                                           EndingCase{Ending::CloseButton, Playing::ARound},
                                           EndingCase{Ending::CloseButton, Playing::TheRoundJustLeft},
                                           EndingCase{Ending::Sigterm, Playing::ARound},
                                           EndingCase{Ending::Sigint, Playing::TheRoundJustLeft},
                                           EndingCase{Ending::Sighup, Playing::TheMenu},
                                           EndingCase{Ending::UnreadableGameFile, Playing::ARound},
                                           EndingCase{Ending::UnreadableGameFile, Playing::TheRoundJustLeft},
                                           EndingCase{Ending::UnexpectedError, Playing::ARound}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return NameOf(info.param); });
} // namespace kp::test::heard
