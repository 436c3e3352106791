// The quit, heard as the program ends: "Yes" in the quit dialog over the paused field closes the
// window, and the engine's end follows (with the speaker's clock in real time, as a sound card's
// runs). What sounds then, the field's music and the pause menu's, and a fallen tower's collapse
// and rubble (one-shots of about two seconds, posted just before the pause), all fade out without
// a step, and the last sound the game writes is silence; the end stays prompt.
#include "GameHeardFixture.h"

#include <chrono>

namespace kp::test::heard
{
namespace
{
constexpr int kOneFrameClick = 1;
// The music's own steps before the quit, against which its end is judged (as at a screen change).
constexpr uint32_t kOwnFrames = 6000; // 125 ms
constexpr double kStepMargin = 1.5;
constexpr double kFadedTailDb = -10.0;
constexpr uint32_t kLastWritten = 960; // 20 ms
constexpr double kSilentDbfs = -90.0;
constexpr double kPromptSeconds = 0.5;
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

    const uint32_t quit = Now();
    const auto started = std::chrono::steady_clock::now();
    m_game.Stop();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    m_stopped = true;
    const std::vector<float> written = m_game.TakeCapture().written;
    m_capture.insert(m_capture.end(), written.begin(), written.end());
    RecordProperty("EndSeconds", std::to_string(took));
    EXPECT_LT(took, kPromptSeconds) << "the engine's end after the quit";

    ASSERT_GE(Now(), quit + kLastWritten) << "frames rendered after the quit";
    std::istringstream ending(
        Analyse({"ending " + std::to_string(quit - kOwnFrames) + " " + std::to_string(quit) + " " + std::to_string(Now())})[0]);
    double own = 0.0;
    double step = 0.0;
    double tailDb = 0.0;
    ending >> own >> step >> tailDb;
    RecordProperty("OwnStep", std::to_string(own));
    RecordProperty("StepAfterTheQuit", std::to_string(step));
    RecordProperty("TailDb", std::to_string(tailDb));
    EXPECT_GT(own, 1e-4) << "heard before the quit";
    EXPECT_LE(step, kStepMargin * own) << "a step after the quit (its own: " << own << ")";
    EXPECT_LT(tailDb, kFadedTailDb) << "its last 10 ms against its level, in dB";
    double sum = 0.0;
    for (size_t sample = m_capture.size() - kLastWritten * kChannels; sample < m_capture.size(); ++sample)
        sum += static_cast<double>(m_capture[sample]) * m_capture[sample];
    const double rms = std::sqrt(sum / (kLastWritten * kChannels));
    const double lastDbfs = rms > 0.0 ? 20.0 * std::log10(rms) : -999.0;
    RecordProperty("LastWrittenRmsDbfs", std::to_string(lastDbfs));
    EXPECT_LT(lastDbfs, kSilentDbfs) << "the last 20 ms the game wrote, RMS";
}
} // namespace kp::test::heard
