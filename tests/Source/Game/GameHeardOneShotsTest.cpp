// One-shots whose object goes, heard: a cue posted in the last frames of the object that posted it
// plays on to its end when the object goes with its screen (the sound engine keeps a play after its
// game object is unregistered); only what never ends by itself goes with the object. The clicks
// are a player's quickest, pressed for one frame, so that the screen goes while the button's press
// cue still sounds. The cue is judged over the end of its media (from 70 % to 95 % of it, where a
// cue cut short and faded out falls furthest below its own release): its tone at the level its
// media has there, heard at the centre gain of a mono sound (-3.01 dB), for the latency (one or two
// engine frames after its post) that matches best.
#include "GameHeardFixture.h"

namespace kp::test::heard
{
namespace
{
constexpr int kOneFrameClick = 1;
constexpr int kHeldClickFrames = 12;
constexpr double kOneShotToleranceDb = 1.0;

struct OneShot
{
    ZkUniqueID event;
    const char* media;
    double hz;
    uint32_t frames; // its media's length at 48 kHz
};
constexpr OneShot kDialogChime{1713356579u, "Media/confirm_open", 880.0, 12000}; // 250 ms
constexpr OneShot kPressCue{kMenuPressEvent, "Media/menu_press", 1320.0, 3840};  // 80 ms

enum class ObjectThatGoes
{
    TheMenuAsItsQuitDialogOpens,   // "Quit" on the main menu: the dialog hides the menu, which goes
    TheWinScreenAtRetry,           // "Retry" on the win screen: a new field replaces it
    TheWinScreenAtMainMenu,        // "Main menu" on the win screen: the menu replaces it
    TheCreditsAtTheirBack,         // the credits' "Back": the credits are removed
};
const char* NameOf(ObjectThatGoes object)
{
    switch (object)
    {
    case ObjectThatGoes::TheMenuAsItsQuitDialogOpens: return "TheMenuAsItsQuitDialogOpens";
    case ObjectThatGoes::TheWinScreenAtRetry: return "TheWinScreenAtRetry";
    case ObjectThatGoes::TheWinScreenAtMainMenu: return "TheWinScreenAtMainMenu";
    case ObjectThatGoes::TheCreditsAtTheirBack: return "TheCreditsAtTheirBack";
    }
    return "Unknown";
}
[[maybe_unused]] void PrintTo(ObjectThatGoes object, std::ostream* out) { *out << NameOf(object); }

// The tones that sound around each case besides the cue: the screens' musics (the win music's
// fanfare has ended when its buttons are clicked), the buttons' hover blip and press cue.
const std::string kMenuTones = "200,220,240,1760,1320,880";
const std::string kWinTones = "260,392,100,140,180,120,200,220,240,1760,1320";
const std::string kCreditTones = "160,1078,2715,200,220,240,100,140,180,120,906,1760,1320";
} // namespace

class GameHeardOneShotsTest : public GameHeardTest, public ::testing::WithParamInterface<ObjectThatGoes>
{
protected:
    // The tone of the cue last posted, over the end of its media (from 70 % to 95 % of it): heard
    // at its media's level there.
    void ExpectHeardToItsEnd(const OneShot& cue, const std::string& others)
    {
        const long long posted = LastPostOf(cue.event);
        ASSERT_GE(posted, 0) << cue.media << " posted";
        const HeardAgainstMedia level =
            CueAgainstItsMedia(cue.media, ToneFirst(cue.hz, others), posted, [&cue](uint32_t start) {
                return std::pair<uint32_t, uint32_t>{start + cue.frames * 7 / 10, start + cue.frames * 19 / 20};
            });
        RecordProperty("HeardDbfs", std::to_string(level.heard));
        RecordProperty("ModelledDbfs", std::to_string(level.modelled));
        EXPECT_NEAR(level.heard, level.modelled, kOneShotToleranceDb) << cue.media << " over the end of its media";
    }
};

// The button's cue goes on to its end after the screen of its button has gone.
TEST_P(GameHeardOneShotsTest, ACuePostedInTheLastFramesOfItsObjectPlaysToItsEnd)
{
    OneShot cue = kPressCue;
    std::string others;
    const char* gone = "";
    switch (GetParam())
    {
    case ObjectThatGoes::TheMenuAsItsQuitDialogOpens:
        Press(kMouse);
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(ClickShown("QuitButton", kOneFrameClick));
        cue = kDialogChime;
        others = kMenuTones;
        gone = "MenuUI";
        break;
    case ObjectThatGoes::TheWinScreenAtRetry:
    case ObjectThatGoes::TheWinScreenAtMainMenu:
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(WinTheRound());
        Seconds(3.0);
        ASSERT_NO_FATAL_FAILURE(ClickShown(GetParam() == ObjectThatGoes::TheWinScreenAtRetry ? "RetryButton" : "ToMainMenuButton",
                                           kOneFrameClick));
        others = kWinTones;
        gone = "GameWin";
        break;
    case ObjectThatGoes::TheCreditsAtTheirBack:
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(ClickUntil("SettingsButton", Showing("PauseMenu"), kHeldClickFrames));
        Seconds(0.5);
        ASSERT_NO_FATAL_FAILURE(ClickUntil("ToCreditsButton", Showing("CreditMenu"), kHeldClickFrames));
        Seconds(1.0);
        ASSERT_NO_FATAL_FAILURE(ClickShown("CreditReturnButton", kOneFrameClick));
        others = kCreditTones;
        gone = "CreditMenu";
        break;
    }
    // The button acts in the frame after the release; a screen it hides goes a frame later.
    for (int frame = 0; frame < 3 && SceneManager::Exists(gone); ++frame)
        Frames(1);
    ASSERT_FALSE(SceneManager::Exists(gone)) << gone << " has gone within three frames of the click";
    Seconds(1.0);
    ExpectHeardToItsEnd(cue, others);
}

INSTANTIATE_TEST_SUITE_P(EveryButtonWhoseScreenGoes, GameHeardOneShotsTest,
                         ::testing::Values(ObjectThatGoes::TheMenuAsItsQuitDialogOpens, ObjectThatGoes::TheWinScreenAtRetry,
                                           ObjectThatGoes::TheWinScreenAtMainMenu, ObjectThatGoes::TheCreditsAtTheirBack),
                         [](const ::testing::TestParamInfo<ObjectThatGoes>& info) { return std::string(NameOf(info.param)); });
} // namespace kp::test::heard
