// The quit, heard as the program ends: "Yes" in the quit dialog over the paused field closes the
// window, and the engine's end follows (with the speaker's clock in real time, as a sound card's
// runs). What sounds then, the field's music and the pause menu's, and a fallen tower's collapse
// and rubble (one-shots of about two seconds, posted just before the pause), all fade out without
// a step, and the last sound the game writes is silence; the end stays prompt.
#include "GameHeardFixture.h"

namespace kp::test::heard
{
namespace
{
constexpr int kOneFrameClick = 1;
} // namespace

class GameHeardQuitTest : public GameHeardTest
{
};

TEST_F(GameHeardQuitTest, EverySoundFadesOutAndTheGameEndsInSilence)
{
    ASSERT_NO_FATAL_FAILURE(ToThePlayField());
    Seconds(2.0);
    GameObject* tower = FirstInPlayField<Tower>();
    ASSERT_NE(tower, nullptr);
    FellTheTower(tower);
    Frames(2);
    ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu"), kOneFrameClick));
    ASSERT_NO_FATAL_FAILURE(ClickUntil("PauseQuitButton", Showing("AreUSure"), kOneFrameClick));
    ASSERT_NO_FATAL_FAILURE(ClickUntil("YesButton", [] { return glfwWindowShouldClose(window) != 0; }, kOneFrameClick));
    const long long rubble = LastPostOf(kRubbleEvent);
    ASSERT_GE(rubble, 0) << "the fallen tower's rubble";
    ASSERT_LT(Now() - FrameStart(rubble), 3 * kp::test::kHeardRateHz / 2) << "the rubble still sounds at the quit";

    ExpectTheGameEndsInSilence();
}
} // namespace kp::test::heard
