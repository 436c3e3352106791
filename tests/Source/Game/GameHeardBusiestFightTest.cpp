// The busiest fight a player can make, heard: the cheapest airship launched whenever the gold allows,
// into the three lanes in turn, with no gold given. Airships gather in front of the city, and when it
// falls they all fly on in the same frame, each starting its engine hum there: hums that start
// together stay in step (each airship posts its hum again as it ends). Rendered whole, no sample of
// the round passes -1 dBFS.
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

// The airships in the air: every object of the play field that is an airship.
size_t AirshipsInTheAir()
{
    size_t count = 0;
    for (const GameObject* object : SceneManager::Find("Sandbox")->objects.entries)
        count += object != nullptr && object->GetComponent<Korvane>() != nullptr ? 1 : 0;
    return count;
}
} // namespace

TEST_F(GameHeardTest, ThePlayersBusiestFightStaysAtOrBelowMinusOneDbfs)
{
    ASSERT_NO_FATAL_FAILURE(ToThePlayField());
    ASSERT_NO_FATAL_FAILURE(ClickShown("SelectButtonSm"));
    ASSERT_EQ(gSelectedType, kCheapestType);
    const int cost = SceneManager::Find("Sandbox")->objects.Find(Airships::ArchetypeName(kCheapestType))->GetComponent<Stats>()->Cost;

    size_t launches = 0;
    size_t mostInTheAir = 0;
    size_t lane = 0;
    const long long roundStart = m_frames;
    while (!SceneManager::IsShown("GameWin") && (m_frames - roundStart) * kp::test::kHeardStepSeconds < kLongestRoundSeconds)
    {
        mostInTheAir = std::max(mostInTheAir, AirshipsInTheAir());
        if (gGold > cost && SceneManager::IsShown("Sandbox"))
        {
            const int before = gGold;
            ASSERT_NO_FATAL_FAILURE(ClickShown(kSpawnButtons[lane]));
            if (gGold < before) // launched, not held back by the button's cooldown
            {
                ++launches;
                lane = (lane + 1) % std::size(kSpawnButtons);
            }
            continue;
        }
        Frames(1);
    }
    ASSERT_TRUE(SceneManager::IsShown("GameWin")) << "the round is won";
    Seconds(2.0);
    EXPECT_GE(launches, 30u) << "a launch whenever the gold allowed";
    EXPECT_GE(mostInTheAir, 15u) << "airships gathered in front of the city";

    const long long fell = LastPostOf(kCityFallsEvent);
    ASSERT_GE(fell, 0) << "the city's fall is posted";

    const SamplePeak peak = PeakOf();
    EXPECT_LE(peak.dbfs, -1.0) << "at " << peak.seconds << " s of the render, the city fell at "
                               << static_cast<double>(FrameStart(fell)) / kp::test::kHeardRateHz << " s";
}
} // namespace kp::test::heard
