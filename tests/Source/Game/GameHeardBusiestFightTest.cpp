// The busiest fight a player can make, heard: the cheapest airship launched whenever the gold allows,
// into the three lanes in turn, with no gold given. Airships gather in front of the city, and when it
// falls they all fly on in the same frame, each starting its engine hum there: hums that start
// together stay in step (each airship posts its hum again as it ends). Rendered whole, no sample of
// the round passes -1 dBFS, whatever the game's frame rate. A longer game frame is what a slower
// machine runs, or one whose frames the sound engine holds up: the engine starts together what the
// game posted in one frame, so the airships whose reload ended in that frame hit the city (or a tower)
// together, and one media started by several of them adds up in phase. A game frame shorter than the
// engine's is what a fast machine runs: several game frames post into one engine frame.
#include "GameHeardFixture.h"

#include "Game/Airships.h"
#include "Game/SpawnButton.h"

namespace kp::test::heard
{
namespace
{
constexpr int kCheapestType = 1;
constexpr float kLongestRoundSeconds = 300.0f;
const char* const kSpawnButtons[] = {"SpawnButtonTop", "SpawnButtonMid", "SpawnButtonBot"};
// The engine's random draws (which clang, which crack, which menu segment) are seeded, so that a run
// hears the same media in the same places each time and its peak is repeatable.
constexpr uint32_t kRandomSeed = 1;

// The airships in the air: every object of the play field that is an airship.
size_t AirshipsInTheAir()
{
    size_t count = 0;
    for (const GameObject* object : SceneManager::Find("Sandbox")->objects.entries)
        count += object != nullptr && object->GetComponent<Korvane>() != nullptr ? 1 : 0;
    return count;
}

struct GameFrameLength
{
    const char* name;
    uint32_t samples; // at 48 kHz; the engine's frame is 1024
};

class BusiestFight : public GameHeardTest
{
protected:
    // The busiest fight, with game frames of `samples`, until the win screen shows (its frame is
    // the last run), with the engine's random draws seeded.
    void FightToTheWin(uint32_t samples)
    {
        m_game.SetGameFrameSamples(samples);
        ASSERT_EQ(ZK::SoundEngine::SetRandomSeed(kRandomSeed), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(ToThePlayField());
        ASSERT_NO_FATAL_FAILURE(ClickShown("SelectButtonSm"));
        ASSERT_EQ(gSelectedType, kCheapestType);
        const int cost =
            SceneManager::Find("Sandbox")->objects.Find(Airships::ArchetypeName(kCheapestType))->GetComponent<Stats>()->Cost;

        size_t lane = 0;
        const long long roundStart = m_frames;
        while (!SceneManager::IsShown("GameWin") &&
               static_cast<float>(m_frames - roundStart) * m_game.GameFrameSeconds() < kLongestRoundSeconds)
        {
            m_mostInTheAir = std::max(m_mostInTheAir, AirshipsInTheAir());
            if (gGold > cost && SceneManager::IsShown("Sandbox"))
            {
                const int before = gGold;
                ASSERT_NO_FATAL_FAILURE(ClickShown(kSpawnButtons[lane]));
                if (gGold < before) // launched, not held back by the button's cooldown
                {
                    ++m_launches;
                    lane = (lane + 1) % std::size(kSpawnButtons);
                }
                continue;
            }
            Frames(1);
        }
        ASSERT_TRUE(SceneManager::IsShown("GameWin")) << "the round is won";
    }

    size_t m_launches = 0;
    size_t m_mostInTheAir = 0;
};

class GameHeardBusiestFightTest : public BusiestFight, public ::testing::WithParamInterface<GameFrameLength>
{
};
} // namespace

TEST_P(GameHeardBusiestFightTest, ThePlayersBusiestFightStaysAtOrBelowMinusOneDbfs)
{
    ASSERT_NO_FATAL_FAILURE(FightToTheWin(GetParam().samples));
    Seconds(2.0);
    EXPECT_GE(m_launches, 30u) << "a launch whenever the gold allowed";
    EXPECT_GE(m_mostInTheAir, 15u) << "airships gathered in front of the city";

    const long long fell = LastPostOf(kCityFallsEvent);
    ASSERT_GE(fell, 0) << "the city's fall is posted";

    const SamplePeak peak = PeakOf();
    EXPECT_LE(peak.dbfs, -1.0) << "at " << peak.seconds << " s of the render, the city fell at "
                               << static_cast<double>(FrameStart(fell)) / kp::test::kHeardRateHz << " s";
}

class GameHeardBusiestFightWonTest : public BusiestFight
{
};

// The last airship to fall before the field gives way to the win screen: its dying cry (1.2 s) and
// its wreck (0.8 s), posted a moment before on the airship, go on after the field and its airships
// have gone, each at its media's level, up to the win fanfare (whose first note is the cry's tone).
TEST_F(GameHeardBusiestFightWonTest, TheLastAirshipsFallIsHeardOnAfterTheFieldHasGone)
{
    ASSERT_NO_FATAL_FAILURE(FightToTheWin(kp::test::kHeardFramesPerGameFrame));
    const long long won = m_frames - 1; // the field goes at the end of this frame
    Seconds(2.0);
    const long long died = LastPostOf(SoundEvents::kAirshipDeath);
    ASSERT_GE(died, 0);
    const double before = static_cast<double>(FrameStart(won + 1) - FrameStart(died)) / kp::test::kHeardRateHz;
    RecordProperty("DiedSecondsBeforeTheFieldWent", std::to_string(before));
    // Heard from 100 ms after the field went (a play stopped then is silent by then) to the fanfare.
    const uint32_t from = FrameStart(won + 1) + kp::test::kHeardRateHz / 10;
    const uint32_t fanfare = FrameStart(won + 1) + kMusicLookAhead - kp::test::kHeardRateHz / 20;
    const struct
    {
        const char* media;
        double hz;
        uint32_t frames; // the media's length at 48 kHz
    } falls[] = {{"Media/airship_dying", 294.0, 57600}, {"Media/death_1", 440.0, 38400}};
    for (const auto& fall : falls)
    {
        const HeardAgainstMedia level = CueAgainstItsMedia(
            fall.media, BattleTones(fall.hz) + ",260,392", died,
            [&](uint32_t start) { return std::pair<uint32_t, uint32_t>{from, std::min(fanfare, start + fall.frames * 19 / 20)}; });
        RecordProperty(std::string(fall.media) + " HeardDbfs", std::to_string(level.heard));
        RecordProperty(std::string(fall.media) + " ModelledDbfs", std::to_string(level.modelled));
        EXPECT_NEAR(level.heard, level.modelled, 1.0) << fall.media << " after the field has gone";
    }
}

// From a fast machine's frames (four to an engine frame) to a slow one's (twelve engine frames, a
// quarter of a second, in one game frame).
INSTANTIATE_TEST_SUITE_P(GameFrames, GameHeardBusiestFightTest,
                         ::testing::Values(GameFrameLength{"AQuarterEngineFrame", 256}, GameFrameLength{"OneEngineFrame", 1024},
                                           GameFrameLength{"TwoEngineFrames", 2048}, GameFrameLength{"ThreeEngineFrames", 3072},
                                           GameFrameLength{"EightEngineFrames", 8192},
                                           GameFrameLength{"TwelveEngineFrames", 12288}),
                         [](const ::testing::TestParamInfo<GameFrameLength>& info) { return std::string(info.param.name); });
} // namespace kp::test::heard
