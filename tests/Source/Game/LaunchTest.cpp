// Launching airships as a player does, in the real game under Xvfb, through the select and launch
// buttons where they are drawn:
// - every type launched into every lane flies off its launch pad, at the player's frame rate and
//   at 10 frames a second; the first launch is a Tyrant into the top lane after 15 s of play,
//   where a wooden tower stands beside the pad;
// - an airship meets its first drawn frame and its first collision pass with the collider, the
//   matrices and the health bar that one frame (an update and a draw) gives it, and its gun at
//   rest, though it is a copy of a template that is never updated; in windows of the reference
//   size and smaller.
#include "Game/Airships.h"
#include "Game/HealthBar.h"
#include "Game/Korvane.h"
#include "Objects/Animation.h"
#include "Objects/Collider.h"
#include "Objects/Stats.h"
#include "PlayedGame.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace kp::test;

// The select buttons by type (index 0 unused) and the launch buttons by lane.
const std::vector<std::string> kSelectButtons = {"", "SelectButtonSm", "SelectButtonMed", "SelectButtonLarge"};
const std::vector<std::string> kLaunchButtons = {"SpawnButtonTop", "SpawnButtonMid", "SpawnButtonBot"};
constexpr int kTyrant = 3;
constexpr int kTopLane = 0;
// How far from its lane start a hull must be 2 s after its launch: the slowest type flies 90 units
// in that time, and a tower's hit halts an airship only for the time until its next shot.
constexpr float kWellAway = 40.0f;

// The airships in the play field's object list, in list order.
std::vector<GameObject*> AirshipsInPlay()
{
    std::vector<GameObject*> airships;
    for (GameObject* object : SceneManager::Find("Sandbox")->objects.entries)
    {
        if (object->GetComponent<Korvane>() != nullptr)
        {
            airships.push_back(object);
        }
    }
    return airships;
}

// A game whose frames, from the play field on, are of the length `step`.
class LaunchingGame : public RoundsTest
{
protected:
    explicit LaunchingGame(float step, WindowSize size = {1920, 1080}) : RoundsTest(size), m_step(step) {}

    void Play(float seconds)
    {
        const int count = static_cast<int>(seconds / m_step + 0.5f);
        for (int frame = 0; frame < count; ++frame)
        {
            EngineUpdate(m_step);
        }
    }
    // A click where the shown object `name` is drawn, in frames of this game's length: over it,
    // pressed, released, and the update in which it acts. Returns the airship a frame of it
    // launched, right after that frame (before any later frame), or null.
    GameObject* ClickAndCatchLaunch(const std::string& name)
    {
        GameObject* target = InShownScenes(name);
        EXPECT_NE(target, nullptr) << name << " is not shown";
        if (target == nullptr)
        {
            return nullptr;
        }
        const glm::vec3 at = target->GetComponent<Transform>()->GetWorldTranslation();
        PointAt(at.x, at.y);
        GameObject* launched = nullptr;
        for (const bool down : {false, false, true, false, false})
        {
            down ? m_input.Press(kMouse) : m_input.Release(kMouse);
            const std::vector<GameObject*> before = AirshipsInPlay();
            EngineUpdate(m_step);
            for (GameObject* airship : AirshipsInPlay())
            {
                if (launched == nullptr && std::find(before.begin(), before.end(), airship) == before.end())
                {
                    launched = airship;
                    OnLaunch(*airship);
                }
            }
        }
        PointAt(5000.0f, 5000.0f);
        return launched;
    }
    // Called right after the frame in which `airship` was launched.
    virtual void OnLaunch(GameObject& airship) { static_cast<void>(airship); }

    void Select(int type)
    {
        if (gSelectedType != type)
        {
            ClickAndCatchLaunch(kSelectButtons[static_cast<size_t>(type)]);
        }
        ASSERT_EQ(gSelectedType, type);
    }
    // Plays on until the gold buys an airship of `type` (a launch needs more gold than the price).
    void WaitForThePriceOf(int type)
    {
        const int price = Shown("Sandbox", Airships::ArchetypeName(type))->GetComponent<Stats>()->Cost;
        for (int frame = 0; gGold <= price && frame < static_cast<int>(60.0f / m_step); ++frame)
        {
            EngineUpdate(m_step);
        }
        ASSERT_GT(gGold, price);
    }

    float m_step;
};

struct FrameRate
{
    const char* name;
    float step; // seconds
};

class LaunchFromEachLaneTest : public LaunchingGame, public ::testing::WithParamInterface<FrameRate>
{
protected:
    LaunchFromEachLaneTest() : LaunchingGame(GetParam().step) {}
};

TEST_P(LaunchFromEachLaneTest, EveryTypeLaunchedIntoEveryLaneFliesOffItsLaunchPad)
{
    PlayFromTheMenu();
    Play(15.0f);
    // The first launch as the player met the fault; then every other type and lane.
    std::vector<std::pair<int, int>> launches = {{kTyrant, kTopLane}};
    for (int type = Airships::kFirstType; type <= Airships::kLastType; ++type)
    {
        for (int lane = 0; lane < static_cast<int>(kLaunchButtons.size()); ++lane)
        {
            if (type != kTyrant || lane != kTopLane)
            {
                launches.emplace_back(type, lane);
            }
        }
    }
    std::map<const GameObject*, glm::vec3> laneStarts;
    for (const auto& [type, lane] : launches)
    {
        SCOPED_TRACE(testing::Message() << Airships::TypeWord(type) << " into " << kLaunchButtons[lane]);
        Select(type);
        if (laneStarts.empty())
        {
            WaitForThePriceOf(type);
        }
        else
        {
            // The later launches are paid for at once: the gold's pace is not what is tested here.
            gGold = std::max(gGold, 1000);
        }
        GameObject* airship = ClickAndCatchLaunch(kLaunchButtons[static_cast<size_t>(lane)]);
        ASSERT_NE(airship, nullptr) << "launched";
        ASSERT_EQ(airship->GetComponent<Korvane>()->type, type);
        laneStarts[airship] = *Airships::LaneStart(lane);
        Play(2.0f);
        // Every hull in play, this one's and those launched before it, is well away from its start.
        for (GameObject* inPlay : AirshipsInPlay())
        {
            const glm::vec3 hull = inPlay->GetComponent<Transform>()->GetWorldTranslation();
            EXPECT_GT(glm::distance(glm::vec2(hull), glm::vec2(laneStarts.at(inPlay))), kWellAway)
                << inPlay->name << " stands at (" << hull.x << ", " << hull.y << "), state "
                << inPlay->GetComponent<Korvane>()->currentState;
        }
    }
    Picture(std::string("launches_") + GetParam().name);
    ExpectOnlyKnownEvents();
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LaunchFromEachLaneTest,
                         ::testing::Values(FrameRate{"60fps", 1.0f / 60.0f}, FrameRate{"10fps", 0.1f}),
                         [](const ::testing::TestParamInfo<FrameRate>& rate) { return std::string(rate.param.name); });

// What a frame leaves of an airship's derived values: its collider, the world matrices of its hull
// and parts, and its health bar's width.
struct Derived
{
    int shape = 0;
    float radius = 0.0f;
    glm::vec3 cornerA{0.0f};
    glm::vec3 cornerB{0.0f};
    std::vector<glm::mat4> worlds; // the hull's, then each part's in order
    float barWidth = -1.0f;        // the right edge of its health bar
    bool gunPlaying = true;        // its gun's firing animation runs

    explicit Derived(const GameObject& airship)
    {
        const auto& collider = *airship.GetComponent<Collider>();
        shape = collider.shape;
        radius = collider.radius;
        cornerA = collider.cornerA;
        cornerB = collider.cornerB;
        worlds.push_back(airship.GetComponent<Transform>()->world);
        for (const GameObject* part : airship.children)
        {
            worlds.push_back(part->GetComponent<Transform>()->world);
            if (part->GetComponent<HealthBar>() != nullptr)
            {
                barWidth = part->GetComponent<Sprite>()->mesh->vertices[0].x;
            }
            if (part->name.find("Cannon") != std::string::npos)
            {
                gunPlaying = part->GetComponent<Animation>()->playing;
            }
        }
    }
};

class LaunchedCopyTest : public LaunchingGame, public ::testing::WithParamInterface<WindowSize>
{
protected:
    LaunchedCopyTest() : LaunchingGame(kStep, GetParam()) {}

    // Right after the frame that launched it: what that frame draws and the next collision pass
    // meets, then one frame of its own (an update, and the draw that builds its matrices).
    void OnLaunch(GameObject& airship) override
    {
        m_atLaunch.emplace_back(airship);
        // The frame of the launch as the game draws it, for a person to look at.
        Picture("launch_frame_" + std::to_string(m_atLaunch.size()) + "_" + std::to_string(m_size.width));
        EngineUpdate(m_step);
        RenderFrame();
        m_afterOneFrame.emplace_back(airship);
    }

    std::vector<Derived> m_atLaunch;
    std::vector<Derived> m_afterOneFrame;
};

TEST_P(LaunchedCopyTest, ALaunchedAirshipStartsWithTheValuesOneFrameGivesIt)
{
    PlayFromTheMenu();
    Seconds(2.0f); // the launch buttons rest for their first second
    gGold = 1000;
    for (int type = Airships::kFirstType; type <= Airships::kLastType; ++type)
    {
        Select(type);
        // The middle lane: no tower is near its start, so the first frame brings no hit.
        ASSERT_NE(ClickAndCatchLaunch("SpawnButtonMid"), nullptr) << Airships::TypeWord(type);
        Seconds(1.0f); // the lane rests a second after a launch
    }
    ASSERT_EQ(m_atLaunch.size(), 3u);
    for (size_t index = 0; index < m_atLaunch.size(); ++index)
    {
        SCOPED_TRACE(Airships::TypeWord(static_cast<int>(index) + 1));
        const Derived& launched = m_atLaunch[index];
        const Derived& updated = m_afterOneFrame[index];
        ASSERT_EQ(launched.shape, Collider::kShapeCircle);
        EXPECT_FLOAT_EQ(launched.radius, updated.radius) << "the collider";
        EXPECT_EQ(launched.cornerA, updated.cornerA);
        EXPECT_EQ(launched.cornerB, updated.cornerB);
        ASSERT_EQ(launched.worlds.size(), updated.worlds.size());
        for (size_t part = 0; part < launched.worlds.size(); ++part)
        {
            EXPECT_EQ(launched.worlds[part], updated.worlds[part]) << "the world matrix of part " << part;
        }
        EXPECT_FLOAT_EQ(updated.barWidth, HealthBar::kFullWidth) << "full health";
        EXPECT_FLOAT_EQ(launched.barWidth, updated.barWidth) << "the health bar";
        // The template's animations stand playing from its creation: the gun rests until it fires.
        EXPECT_FALSE(launched.gunPlaying);
        EXPECT_FALSE(updated.gunPlaying);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LaunchedCopyTest,
                         ::testing::Values(WindowSize{1920, 1080}, WindowSize{1280, 720}),
                         [](const ::testing::TestParamInfo<WindowSize>& size)
                         { return std::to_string(size.param.width) + "x" + std::to_string(size.param.height); });
} // namespace
