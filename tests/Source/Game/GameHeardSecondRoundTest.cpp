// Two rounds in one run of the game, heard: however the player comes back to a play field, the new
// field plays its calm music as the first one did, from its post on: the intro first, at the beds'
// level. The first round lasts past the intro, so its music has gone on to its endless group before
// the player leaves. The screens that end a round play their music again the second time too.
#include "GameHeardFixture.h"

namespace kp::test::heard
{
namespace
{
// Past the play field's intro (four bars from its entry cue) and into its endless group.
constexpr double kPastTheIntroSeconds = 12.0;
// Long enough for the intro's media and the segment after it to lie whole in the capture: six bars,
// a tail and slack.
constexpr double kIntroAndNextHeardSeconds = 14.0;

enum class WayBack
{
    MainMenuFromThePause, // "II", "Main menu", "Yes", then "Play"
    PlayAgainAfterAWin,   // the city falls, then the win screen's "Play again"
    PlayAgainAfterALoss,  // the round's clock runs out, then the lose screen's "Play again"
    ResumeAfterTheCredits // "II", "Credits", their "Back", then "Resume"
};

const char* NameOf(WayBack way)
{
    switch (way)
    {
    case WayBack::MainMenuFromThePause: return "MainMenuFromThePause";
    case WayBack::PlayAgainAfterAWin: return "PlayAgainAfterAWin";
    case WayBack::PlayAgainAfterALoss: return "PlayAgainAfterALoss";
    case WayBack::ResumeAfterTheCredits: return "ResumeAfterTheCredits";
    }
    return "Unknown";
}
std::string CaseName(const ::testing::TestParamInfo<WayBack>& way) { return NameOf(way.param); }
// How GoogleTest prints a case.
[[maybe_unused]] void PrintTo(WayBack way, std::ostream* out) { *out << NameOf(way); }
} // namespace

class GameHeardSecondRoundTest : public GameHeardTest, public ::testing::WithParamInterface<WayBack>
{
protected:
    void LoseTheRound()
    {
        GameObject* clock = FirstInPlayField<RoundTimer>();
        ASSERT_NE(clock, nullptr);
        clock->GetComponent<RoundTimer>()->roundTimer->remaining = 0.1f; // the round's time runs out
        for (int frame = 0; frame < (RoundTimer::kLoseDelaySeconds + 2.0) * kFramesPerSecond && !SceneManager::IsShown("GameLose");
             ++frame)
            Frames(1);
        ASSERT_TRUE(SceneManager::IsShown("GameLose"));
    }

    // From the first round to the second, the way the test names.
    void GoBackToAPlayField(WayBack way)
    {
        switch (way)
        {
        case WayBack::MainMenuFromThePause:
            ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu")));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("MainConfirmButton", Showing("AreUSureMain")));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("ToMainMenuConfirmButton", Showing("MenuUI")));
            Seconds(1.0);
            ASSERT_NO_FATAL_FAILURE(ClickUntil("StartButton", Showing("Sandbox")));
            return;
        case WayBack::PlayAgainAfterAWin:
            ASSERT_NO_FATAL_FAILURE(WinTheRound());
            Seconds(1.0);
            ASSERT_NO_FATAL_FAILURE(ClickUntil("RetryButton", Showing("Sandbox")));
            return;
        case WayBack::PlayAgainAfterALoss:
            ASSERT_NO_FATAL_FAILURE(LoseTheRound());
            Seconds(1.0);
            ASSERT_NO_FATAL_FAILURE(ClickUntil("RetryButton", Showing("Sandbox")));
            return;
        case WayBack::ResumeAfterTheCredits:
            ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu")));
            ASSERT_NO_FATAL_FAILURE(ClickUntil("ToCreditsButton", Showing("CreditMenu")));
            Seconds(2.0);
            ASSERT_NO_FATAL_FAILURE(ClickUntil("CreditReturnButton", Showing("PauseMenu")));
            Seconds(0.5);
            ASSERT_NO_FATAL_FAILURE(ClickUntil("ResumeButton", Showing("Sandbox")));
            return;
        }
    }
};

// The new field's music is posted again and heard from its post on as in the first round: the
// intro first, entering within the latency, at the beds' level, then the first of its two segments. (The pause menu's music may play
// on under it: the fit knows its tones.)
TEST_P(GameHeardSecondRoundTest, TheNewPlayFieldPlaysItsCalmMusicAsTheFirstDid)
{
    ASSERT_NO_FATAL_FAILURE(ToThePlayField());
    Seconds(kPastTheIntroSeconds);
    ASSERT_NO_FATAL_FAILURE(GoBackToAPlayField(GetParam()));
    Seconds(kIntroAndNextHeardSeconds);

    const std::vector<long long> music = m_sound.FramesOf(kPlayFieldMusicEvent);
    ASSERT_EQ(music.size(), 2u) << "the new field posts its music";
    const uint32_t posted = FrameStart(music[1]);
    const std::vector<HeardSegment> calm = FollowMusic(kPlayFieldSegments, posted, kLatencyFrames, Now());
    ASSERT_FALSE(calm.empty()) << "no calm music in the new field";
    const MusicSegment& first = kPlayFieldSegments[calm[0].which];
    EXPECT_EQ(calm[0].which, 0u) << first.media << " first: the intro, as in the first round";
    EXPECT_GE(calm[0].start, posted);
    EXPECT_LE(calm[0].start, posted + kLatencyFrames) << first.media << " starts with the post";
    const uint32_t from = static_cast<uint32_t>(calm[0].start) + kHop;
    EXPECT_NEAR(First(Analyse({Level(BattleTones(first.hz), from, from + 2 * kp::test::kHeardRateHz)})[0]), kBedDb, 0.5)
        << first.media << " at the beds' level from the field's first seconds";
    ASSERT_GE(calm.size(), 2u) << "a segment after the intro";
    EXPECT_EQ(calm[1].which, 1u) << kPlayFieldSegments[calm[1].which].media << " after the intro: its first segment";
}

// A second round ended as the first one was: its screen plays its sting and its bed again.
class GameHeardSecondEndTest : public GameHeardSecondRoundTest
{
};

TEST_P(GameHeardSecondEndTest, TheSecondRoundsEndPlaysItsScreensMusicAgain)
{
    const bool won = GetParam() == WayBack::PlayAgainAfterAWin;
    ASSERT_NO_FATAL_FAILURE(ToThePlayField());
    Seconds(kPastTheIntroSeconds);
    ASSERT_NO_FATAL_FAILURE(GoBackToAPlayField(GetParam()));
    Seconds(2.0);
    if (won)
        ASSERT_NO_FATAL_FAILURE(WinTheRound());
    else
        ASSERT_NO_FATAL_FAILURE(LoseTheRound());
    Seconds(12.0); // the sting and two beds
    if (won)
        ExpectStingThenBed(kWinMusicEvent, kWinSegments, 2);
    else
        ExpectStingThenBed(kLoseMusicEvent, kLoseSegments, 2);
}

INSTANTIATE_TEST_SUITE_P(EveryWayBack, GameHeardSecondRoundTest,
                         ::testing::Values(WayBack::MainMenuFromThePause, WayBack::PlayAgainAfterAWin,
                                           WayBack::PlayAgainAfterALoss, WayBack::ResumeAfterTheCredits),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(EveryScreenThatEndsARound, GameHeardSecondEndTest,
                         ::testing::Values(WayBack::PlayAgainAfterAWin, WayBack::PlayAgainAfterALoss), CaseName);
} // namespace kp::test::heard
