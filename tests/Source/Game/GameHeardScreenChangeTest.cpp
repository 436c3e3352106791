// Screens that change, heard: the music of a screen that goes stops with it, whatever state the
// screen was in (a paused play field's music too, though the credits' return posted it there while
// the field was paused), and it ends with a short fade, never in one sample: the largest step
// between two samples around the change is no larger than the music's own, and the music has
// faded far below its level before it falls silent. The clicks are held as a player holds them
// (250 ms), so the button's press cue has ended when the button acts.
#include "GameHeardFixture.h"

#include <limits>

namespace kp::test::heard
{
namespace
{
constexpr int kHeldClickFrames = 12;
constexpr double kFieldSeconds = 2.0;
// Long enough for the menu music's first segment to lie whole in the capture (four bars, a tail).
constexpr double kMenuSeconds = 10.0;
// Long enough for the play field's intro to lie whole in the capture (four bars, a tail).
constexpr double kIntroHeardSeconds = 9.5;
// The outgoing music before the change, whose own steps the change is measured against, and the
// stretch after it, which holds its end.
constexpr uint32_t kOwnFrames = 6000;     // 125 ms
constexpr uint32_t kEndingFrames = 48000; // 1 s
// The stretches over which the play field's calm tones are looked for: on the menu from a second
// after the change on, and over the next field's intro from its start on.
constexpr uint32_t kToneStretch = 4 * 48000;
// A fade's steps are the music's own (a linear fall adds 1/2400 of its level to each); a cut off
// music steps by its whole value at the cut, and has its full level in its last 10 ms.
constexpr double kStepMargin = 1.5;
constexpr double kFadedTailDb = -10.0;
constexpr size_t kEverySegment = std::numeric_limits<size_t>::max();

enum class WayOut
{
    MainMenu,                        // "II", "Main menu", "Yes"
    CreditsBackThenMainMenu,         // "II", "Credits", their "Back", "Main menu", "Yes"
    CreditsBackResumeThenMainMenu,   // "II", "Credits", their "Back", "Resume"; later "II", "Main menu", "Yes"
};
const char* NameOf(WayOut way)
{
    switch (way)
    {
    case WayOut::MainMenu: return "MainMenu";
    case WayOut::CreditsBackThenMainMenu: return "CreditsBackThenMainMenu";
    case WayOut::CreditsBackResumeThenMainMenu: return "CreditsBackResumeThenMainMenu";
    }
    return "Unknown";
}
[[maybe_unused]] void PrintTo(WayOut way, std::ostream* out) { *out << NameOf(way); }

enum class ScreenChange
{
    PlayFromTheMenu,    // the menu music stops as the play field replaces the menu
    PlayAgainAfterAWin, // the win music stops as a new play field replaces the win screen
    TheRoundIsWon,      // the play field's music stops as the win screen replaces the field
    TheCreditsOpen,     // the play field's music stops as the credits open over the paused field
    BackFromTheCredits, // the credits' music stops as they close
};
const char* NameOf(ScreenChange change)
{
    switch (change)
    {
    case ScreenChange::PlayFromTheMenu: return "PlayFromTheMenu";
    case ScreenChange::PlayAgainAfterAWin: return "PlayAgainAfterAWin";
    case ScreenChange::TheRoundIsWon: return "TheRoundIsWon";
    case ScreenChange::TheCreditsOpen: return "TheCreditsOpen";
    case ScreenChange::BackFromTheCredits: return "BackFromTheCredits";
    }
    return "Unknown";
}
[[maybe_unused]] void PrintTo(ScreenChange change, std::ostream* out) { *out << NameOf(change); }

// The calm play field's tones, which a field without airships plays (it never enters the fight),
// and the menu's: `hz` first, fitted with the others.
const double kCalmTones[] = {100.0, 140.0, 180.0, 120.0};
std::string CalmAndMenuTones(double hz)
{
    std::string tones = std::to_string(hz);
    for (double other : {100.0, 140.0, 180.0, 120.0, 200.0, 220.0, 240.0})
        tones += other == hz ? "" : "," + std::to_string(other);
    return tones;
}

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return NameOf(info.param);
}
} // namespace

class GameHeardScreenChangeTest : public GameHeardTest
{
protected:
    // A held click on the button `name` that shows `scene`; the last frame run is the one in which
    // it showed (LastFrame).
    void ClickTo(const std::string& name, const char* scene) { ClickUntil(name, Showing(scene), kHeldClickFrames); }
    long long LastFrame() const { return m_frames - 1; }

    // Up to `count` segments of the screen music posted last with `event`, as FollowMusic hears
    // them: " <media>:<capture frame of its start>" each, for heard_analysis.py's "ending"; empty
    // when none is heard.
    template <size_t N>
    std::string HeardSegments(ZkUniqueID event, const MusicSegment (&segments)[N], uint32_t within, uint32_t to,
                              size_t count) const
    {
        const long long posted = LastPostOf(event);
        std::string placed;
        if (posted < 0)
            return placed;
        const std::vector<HeardSegment> heard = FollowMusic(segments, FrameStart(posted), within, to);
        for (size_t index = 0; index < heard.size() && index < count; ++index)
            placed += " " + std::string(segments[heard[index].which].media) + ":" + std::to_string(heard[index].start);
        return placed;
    }

    // The music playing when the screen changed in game frame `changed`, over `endingFrames` from
    // there with the music that does not stop (`placed`, from HeardSegments) taken out: its steps
    // no larger than before the change, and the last 10 ms before it falls silent far below its
    // level.
    void ExpectFadedOut(long long changed, uint32_t endingFrames, const std::string& placed, const std::string& what)
    {
        const uint32_t stop = FrameStart(changed);
        ASSERT_LE(stop + endingFrames, Now());
        std::istringstream answer(Analyse({"ending " + std::to_string(stop - kOwnFrames) + " " + std::to_string(stop) +
                                           " " + std::to_string(stop + endingFrames) + placed})[0]);
        double own = 0.0;
        double step = 0.0;
        double tailDb = 0.0;
        answer >> own >> step >> tailDb;
        EXPECT_GT(own, 1e-4) << what << " is heard before the change";
        EXPECT_LE(step, kStepMargin * own) << what << ": a step where it stops (its own: " << own << ")";
        EXPECT_LT(tailDb, kFadedTailDb) << what << ": its last 10 ms against its level, in dB";
    }
};

class GameHeardLeavingAPausedFieldTest : public GameHeardScreenChangeTest,
                                         public ::testing::WithParamInterface<WayOut>
{
protected:
    // From the running play field to the main menu the way the case names; the last frame run is
    // the one in which the menu showed.
    void PauseAndLeave(WayOut way)
    {
        ASSERT_NO_FATAL_FAILURE(ClickTo("SettingsButton", "PauseMenu"));
        Seconds(0.5);
        if (way != WayOut::MainMenu)
        {
            ASSERT_NO_FATAL_FAILURE(ClickTo("ToCreditsButton", "CreditMenu"));
            Seconds(2.0);
            ASSERT_NO_FATAL_FAILURE(ClickTo("CreditReturnButton", "PauseMenu"));
            Seconds(1.0);
        }
        if (way == WayOut::CreditsBackResumeThenMainMenu)
        {
            ASSERT_NO_FATAL_FAILURE(ClickTo("ResumeButton", "Sandbox"));
            Seconds(kFieldSeconds);
            ASSERT_NO_FATAL_FAILURE(ClickTo("SettingsButton", "PauseMenu"));
            Seconds(0.5);
        }
        ASSERT_NO_FATAL_FAILURE(ClickTo("MainConfirmButton", "AreUSureMain"));
        Seconds(0.5); // the dialog's cue ends
        ASSERT_NO_FATAL_FAILURE(ClickTo("ToMainMenuConfirmButton", "MenuUI"));
    }
};

// However the player leaves a paused play field for the main menu, nothing of the field's music
// plays on: the field's and the pause menu's music fade out as the menu comes, no field tone sounds
// on the menu, and the next field plays one intro, at the beds' level, with no other calm segment
// under it.
TEST_P(GameHeardLeavingAPausedFieldTest, TheFieldsMusicEndsWithItAndTheNextFieldPlaysOneIntro)
{
    ASSERT_NO_FATAL_FAILURE(ToThePlayField());
    Seconds(kFieldSeconds);
    ASSERT_NO_FATAL_FAILURE(PauseAndLeave(GetParam()));
    const long long left = LastFrame();
    Seconds(kMenuSeconds);
    const uint32_t menuTo = Now();
    ASSERT_NO_FATAL_FAILURE(ClickTo("StartButton", "Sandbox"));
    Seconds(kIntroHeardSeconds);

    const std::string menuMusic = HeardSegments(kMenuMusicEvent, kMenuSegments, kLatencyFrames, menuTo, 1);
    ASSERT_FALSE(menuMusic.empty()) << "the menu's music";
    ExpectFadedOut(left, kEndingFrames, menuMusic, "the play field's and the pause menu's music");

    const long long posted = LastPostOf(kPlayFieldMusicEvent);
    const std::vector<HeardSegment> calm = FollowMusic(kPlayFieldSegments, FrameStart(posted), kLatencyFrames, Now());
    ASSERT_FALSE(calm.empty()) << "no calm music in the next field";
    ASSERT_EQ(calm[0].which, 0u) << kPlayFieldSegments[calm[0].which].media << " first: the intro";
    const uint32_t onTheMenu = FrameStart(left) + kp::test::kHeardRateHz;
    const uint32_t introFrom = static_cast<uint32_t>(calm[0].start) + kHop;
    std::vector<std::string> queries;
    for (double hz : kCalmTones)
        queries.push_back(Level(CalmAndMenuTones(hz), onTheMenu, onTheMenu + kToneStretch));
    for (double hz : kCalmTones)
        queries.push_back(Level(CalmAndMenuTones(hz), introFrom, introFrom + kToneStretch));
    const std::vector<std::string> levels = Analyse(queries);
    for (size_t index = 0; index < std::size(kCalmTones); ++index)
        EXPECT_LT(First(levels[index]), kAudibleDb) << kCalmTones[index] << " Hz of the play field on the menu";
    EXPECT_NEAR(First(levels[std::size(kCalmTones)]), kBedDb, 0.5) << "one intro, at the beds' level";
    for (size_t index = 1; index < std::size(kCalmTones); ++index)
        EXPECT_LT(First(levels[std::size(kCalmTones) + index]), kAudibleDb) << kCalmTones[index] << " Hz under the intro";
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, GameHeardLeavingAPausedFieldTest,
                         ::testing::Values(WayOut::MainMenu, WayOut::CreditsBackThenMainMenu,
                                           WayOut::CreditsBackResumeThenMainMenu),
                         CaseName<WayOut>);

class GameHeardMusicAtAScreenChangeTest : public GameHeardScreenChangeTest,
                                          public ::testing::WithParamInterface<ScreenChange>
{
};

// The music of the screen that goes fades out as the next one comes. What plays on or starts at
// once is taken out of what is measured: the pause menu's music, which plays on under the credits,
// and the play field's, which starts with its post (the win screen's and the credits' start one
// look-ahead after their post, in the frame of the change, so the music that goes is heard out
// before them).
TEST_P(GameHeardMusicAtAScreenChangeTest, TheOutgoingMusicFadesOutWithoutAStep)
{
    uint32_t endingFrames = kEndingFrames;
    const char* what = "";
    switch (GetParam())
    {
    case ScreenChange::PlayFromTheMenu:
        Press(kMouse);
        Seconds(3.0);
        ASSERT_NO_FATAL_FAILURE(ClickTo("StartButton", "Sandbox"));
        what = "the menu music";
        break;
    case ScreenChange::PlayAgainAfterAWin:
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(WinTheRound());
        Seconds(3.0);
        ASSERT_NO_FATAL_FAILURE(ClickTo("RetryButton", "Sandbox"));
        what = "the win music";
        break;
    case ScreenChange::TheRoundIsWon:
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(kFieldSeconds);
        ASSERT_NO_FATAL_FAILURE(WinTheRound());
        endingFrames = kMusicLookAhead;
        what = "the play field's music";
        break;
    case ScreenChange::TheCreditsOpen:
    case ScreenChange::BackFromTheCredits:
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(kFieldSeconds);
        ASSERT_NO_FATAL_FAILURE(ClickTo("SettingsButton", "PauseMenu"));
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(ClickTo("ToCreditsButton", "CreditMenu"));
        endingFrames = kMusicLookAhead;
        what = "the play field's music";
        if (GetParam() == ScreenChange::BackFromTheCredits)
        {
            Seconds(3.0);
            ASSERT_NO_FATAL_FAILURE(ClickTo("CreditReturnButton", "PauseMenu"));
            endingFrames = kEndingFrames;
            what = "the credits' music";
        }
        break;
    }
    const long long changed = LastFrame();
    Seconds(kIntroHeardSeconds);

    const ScreenChange change = GetParam();
    std::string placed;
    if (change == ScreenChange::TheCreditsOpen || change == ScreenChange::BackFromTheCredits)
        placed = HeardSegments(kMenuMusicEvent, kMenuSegments, kLatencyFrames, Now(), kEverySegment);
    if (change == ScreenChange::PlayFromTheMenu || change == ScreenChange::PlayAgainAfterAWin ||
        change == ScreenChange::BackFromTheCredits)
    {
        const std::string intro = HeardSegments(kPlayFieldMusicEvent, kPlayFieldSegments, kLatencyFrames, Now(), 1);
        ASSERT_FALSE(intro.empty()) << "the play field's music";
        placed += intro;
    }
    ExpectFadedOut(changed, endingFrames, placed, what);
}

INSTANTIATE_TEST_SUITE_P(EveryChange, GameHeardMusicAtAScreenChangeTest,
                         ::testing::Values(ScreenChange::PlayFromTheMenu, ScreenChange::PlayAgainAfterAWin,
                                           ScreenChange::TheRoundIsWon, ScreenChange::TheCreditsOpen,
                                           ScreenChange::BackFromTheCredits),
                         CaseName<ScreenChange>);
} // namespace kp::test::heard
