// A first round as a player meets it, in the real game under Xvfb: every launched airship carries
// its parts with it and dies where it is, its parts hidden behind its explosion, which shows from
// its death on and never before (a tower's, once it falls); a new round starts with the type and price its displays show; the
// airship templates emit nothing and resuming adds no copies; and the pause button and losing the
// window's focus stop the round's clocks as Escape's pause does.
#include "Engine/GameWindow.h"
#include "Engine/SpriteSourceManager.h"
#include "Game/Airships.h"
#include "Game/GoldCounter.h"
#include "Game/Korvane.h"
#include "Game/Tower.h"
#include "Objects/Animation.h"
#include "Objects/Emitter.h"
#include "Objects/ParticleSystem.h"
#include "Objects/Stats.h"
#include "DrawnPixels.h"
#include "PlayedGame.h"

#include <algorithm>
#include <deque>
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace kp::test;

constexpr float kSixtieth = 1.0f / 60.0f;

class FirstRoundTest : public RoundsTest
{
protected:
    static Scene& PlayField() { return *SceneManager::Find("Sandbox"); }

    // One airship of each type, launched from lane type - 1 as the lane buttons launch them.
    static std::vector<GameObject*> LaunchEachType()
    {
        std::vector<GameObject*> airships;
        for (int type = Airships::kFirstType; type <= Airships::kLastType; ++type)
        {
            airships.push_back(PlayField().objects.SpawnKorvane(*Airships::LaneStart(type - 1), type));
        }
        return airships;
    }

    static void ShootDown(GameObject& airship)
    {
        airship.GetComponent<Stats>()->health = 0;
        airship.GetComponent<Korvane>()->TakeDamage(1.0f);
    }
};

TEST_F(FirstRoundTest, EveryPartFliesWithItsHullAndTheExplosionPlaysWhereTheAirshipDied)
{
    PlayFromTheMenu();
    const std::vector<GameObject*> airships = LaunchEachType();
    // Drawn first on their launch pads, then a second of flight.
    RenderFrame();
    Frames(60, kSixtieth);
    RenderFrame();
    std::vector<glm::vec3> shotAt;
    for (GameObject* airship : airships)
    {
        SCOPED_TRACE(airship->name);
        const glm::vec3 hull = airship->GetComponent<Transform>()->GetWorldTranslation();
        const int lane = airship->GetComponent<Korvane>()->type - 1;
        EXPECT_GT(hull.x - Airships::LaneStart(lane)->x, 40.0f) << "flown off its launch pad";
        ExpectPartsDrawnWithTheHull(*airship);
        ShootDown(*airship);
        shotAt.push_back(hull);
    }
    Frames(30, kSixtieth);
    RenderFrame();
    for (size_t index = 0; index < airships.size(); ++index)
    {
        const GameObject& wreck = *airships[index];
        SCOPED_TRACE(wreck.name);
        ASSERT_EQ(wreck.GetComponent<Korvane>()->currentState, Korvane::kDying);
        EXPECT_TRUE(wreck.FindChild("KorvaneExplosion")->GetComponent<Animation>()->playing);
        // It stops within the frame it was hit in.
        EXPECT_NEAR(wreck.GetComponent<Transform>()->GetWorldTranslation().x, shotAt[index].x, 3.0f);
        ExpectPartsDrawnWithTheHull(wreck);
    }
}

// Every airship launched so far, by its object, with what its explosion did: each frame from its
// launch on, until it dies, the explosion neither plays nor shows anything; from the frame it
// dies, it plays where the airship died.
class Explosions
{
public:
    void Look()
    {
        const Scene* playField = SceneManager::Find("Sandbox");
        ASSERT_NE(playField, nullptr);
        for (const GameObjectList* list : {&playField->objects, &playField->stash})
        {
            for (GameObject* object : list->entries)
            {
                if (const auto* airship = object->GetComponent<Korvane>())
                {
                    Look(*object, *airship);
                }
            }
        }
        ++m_frame;
    }
    size_t Launched() const { return m_flights.size(); }
    // The airships that launched, by type and lane height.
    std::set<std::pair<int, float>> TypesAndLanes() const
    {
        std::set<std::pair<int, float>> seen;
        for (const auto& [airship, flight] : m_flights)
        {
            seen.emplace(flight.type, flight.laneY);
        }
        return seen;
    }
    size_t Died() const
    {
        return static_cast<size_t>(
            std::count_if(m_flights.begin(), m_flights.end(), [](const auto& entry) { return entry.second.diedAt >= 0; }));
    }

private:
    struct Flight
    {
        int type;
        float laneY;
        int launchedAt;
        int diedAt = -1;
        glm::vec3 wreck{0.0f};
    };

    void Look(const GameObject& airship, const Korvane& behaviour)
    {
        GameObject* explosion = airship.FindChild(GameObject::kOwnAlphaObjectName);
        ASSERT_NE(explosion, nullptr) << airship.name;
        const glm::vec3 hull = airship.GetComponent<Transform>()->GetWorldTranslation();
        auto [entry, isNew] = m_flights.try_emplace(&airship, Flight{behaviour.type, hull.y, m_frame});
        Flight& flight = entry->second;
        const bool playing = explosion->GetComponent<Animation>()->playing;
        if (behaviour.currentState != Korvane::kDying)
        {
            EXPECT_FALSE(playing) << airship.name << ": " << m_frame - flight.launchedAt << " frames after its launch";
            EXPECT_FALSE(FrameShowsTexels(*explosion))
                << airship.name << " shows an explosion " << m_frame - flight.launchedAt << " frames after its launch";
            return;
        }
        if (flight.diedAt < 0)
        {
            flight.diedAt = m_frame;
            flight.wreck = hull;
            EXPECT_TRUE(playing) << airship.name << " died without its explosion";
            EXPECT_TRUE(FrameShowsTexels(*explosion)) << airship.name << " died without its explosion";
        }
        // Where the airship died, for as long as it shows (the matrix it is drawn with).
        EXPECT_EQ(hull, flight.wreck) << airship.name;
        const glm::mat4& drawnAt = explosion->GetComponent<Transform>()->GetMatrix();
        EXPECT_NEAR(drawnAt[3].x, flight.wreck.x, 1e-3f) << airship.name;
        EXPECT_NEAR(drawnAt[3].y, flight.wreck.y, 1e-3f) << airship.name;
    }

    std::map<const GameObject*, Flight> m_flights;
    int m_frame = 0;
};

TEST_F(FirstRoundTest, AnAirshipsExplosionShowsOnlyOnceItDiesAndWhereItDied)
{
    PlayFromTheMenu();
    Explosions explosions;
    m_afterEachFrame = [&explosions] { explosions.Look(); };
    gGold = 100000; // nine launches
    Seconds(1.0f);  // the lanes' first cooldown
    for (const char* type : {"SelectButtonSm", "SelectButtonMed", "SelectButtonLarge"})
    {
        Click(type);
        for (const char* lane : {"SpawnButtonTop", "SpawnButtonMid", "SpawnButtonBot"})
        {
            Click(lane);
        }
    }
    ASSERT_EQ(explosions.Launched(), 9u);
    EXPECT_EQ(explosions.TypesAndLanes(), (std::set<std::pair<int, float>>{{1, 270.0f}, {1, 150.0f}, {1, 0.0f},
                                                                           {2, 270.0f}, {2, 150.0f}, {2, 0.0f},
                                                                           {3, 270.0f}, {3, 150.0f}, {3, 0.0f}}));
    // A flight, then every airship still flying is shot down, and its wreck burns out.
    Seconds(3.0f);
    for (GameObject* object : PlayField().objects.entries)
    {
        if (object->GetComponent<Korvane>() != nullptr && !object->GetComponent<Stats>()->dead)
        {
            ShootDown(*object);
        }
    }
    Seconds(3.0f);
    m_afterEachFrame = nullptr;
    EXPECT_EQ(explosions.Died(), 9u);
}

TEST_F(FirstRoundTest, ATowersExplosionShowsOnlyOnceItFalls)
{
    // Every tower's explosion, in every frame from the play field's first on.
    auto explosions = []
    {
        std::vector<GameObject*> found;
        const Scene* playField = SceneManager::Find("Sandbox");
        for (GameObject* object : playField != nullptr ? playField->objects.entries : std::deque<GameObject*>{})
        {
            if (object->GetComponent<Tower>() != nullptr)
            {
                found.push_back(object->FindChild("WoodTowerExplosion"));
            }
        }
        return found;
    };
    int frame = 0;
    m_afterEachFrame = [&]
    {
        for (const GameObject* explosion : explosions())
        {
            ASSERT_NE(explosion, nullptr);
            EXPECT_FALSE(explosion->GetComponent<Animation>()->playing) << "play field frame " << frame;
            EXPECT_FALSE(FrameShowsTexels(*explosion)) << "a tower shows an explosion in play field frame " << frame;
        }
        frame += SceneManager::Exists("Sandbox") ? 1 : 0;
    };
    PlayFromTheMenu();
    Seconds(2.0f);
    m_afterEachFrame = nullptr;
    ASSERT_EQ(explosions().size(), 5u);

    // A tower falls, as an airship's killing shot leaves it: its explosion goes off.
    GameObject& tower = *explosions()[0]->parent;
    tower.GetComponent<Stats>()->health = 0;
    tower.GetComponent<Stats>()->dead = true;
    tower.GetComponent<Tower>()->explodePending = true;
    tower.GetComponent<Tower>()->nextState = Tower::kDestroyed;
    Frames(1);
    EXPECT_TRUE(explosions()[0]->GetComponent<Animation>()->playing);
    EXPECT_TRUE(FrameShowsTexels(*explosions()[0]));
}

TEST_F(FirstRoundTest, ADyingAirshipsPartsStayHiddenWhileItsExplosionShows)
{
    PlayFromTheMenu();
    const std::vector<GameObject*> airships = LaunchEachType();
    Frames(20, kSixtieth);
    for (GameObject* airship : airships)
    {
        ShootDown(*airship);
    }
    for (int frame = 0; frame < 60; ++frame)
    {
        Frames(1, kSixtieth);
        for (const GameObject* wreck : airships)
        {
            for (const GameObject* part : wreck->children)
            {
                const auto* sprite = part->GetComponent<Sprite>();
                if (sprite != nullptr && part->name != GameObject::kOwnAlphaObjectName)
                {
                    EXPECT_EQ(sprite->alpha, 0.0f) << part->name << " of " << wreck->name << ", frame " << frame;
                }
            }
            EXPECT_EQ(wreck->FindChild(GameObject::kOwnAlphaObjectName)->GetComponent<Sprite>()->alpha, 1.0f);
        }
    }
}

TEST_F(FirstRoundTest, ANewRoundLaunchesTheTypeItsDisplaysShowAtThatTypesPrice)
{
    PlayFromTheMenu();
    Click("SelectButtonLarge");
    ASSERT_EQ(gSelectedType, 3);
    Seconds(2.0f);
    LeaveForTheMainMenu();
    Seconds(0.5f);
    Click("StartButton");
    ASSERT_TRUE(RunUntil([] { return IsShown("Sandbox"); }, 3.0f));

    // The selection, its marker and the cost shown agree from the first frame.
    EXPECT_EQ(gSelectedType, Airships::kFirstType);
    const GameObject* firstType = Shown("Sandbox", "Korvane1");
    const GameObject* marker = Shown("Sandbox", "KorSelected")->FindChild("KorSelectedIcon");
    EXPECT_EQ(marker->GetComponent<Sprite>()->spriteSource, SpriteSourceManager::Get("Gremlin"));
    const int price = firstType->GetComponent<Stats>()->Cost;
    EXPECT_EQ(Shown("Sandbox", "DeployCostNumber")->GetComponent<Sprite>()->text, std::to_string(price));

    // The first launch: that type, at that price (the gold's own growth held still meanwhile).
    ASSERT_TRUE(RunUntil([price] { return gGold > price + 5; }, 20.0f));
    Shown("Sandbox", "GoldCount")->GetComponent<GoldCounter>()->tick->remaining = 1000.0f;
    const int gold = gGold;
    Click("SpawnButtonMid");
    std::vector<const Korvane*> launched;
    for (const GameObject* object : PlayField().objects.entries)
    {
        if (const auto* airship = object->GetComponent<Korvane>())
        {
            launched.push_back(airship);
        }
    }
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0]->type, Airships::kFirstType);
    EXPECT_EQ(gold - gGold, price);
}

// What the play field costs to run: live particles, its objects, their sound objects and the
// triangles one frame draws (counted by the OpenGL driver).
struct Upkeep
{
    size_t particles = 0;
    size_t objects = 0;
    size_t soundObjects = 0;
    GLuint triangles = 0;

    bool operator==(const Upkeep&) const = default;
};

void CountUpkeep(const GameObject& object, Upkeep& upkeep)
{
    if (auto* emitter = object.GetComponent<Emitter>())
    {
        upkeep.particles += emitter->Particles().particles.size();
    }
    upkeep.soundObjects += object.GetComponent<Audio>() != nullptr ? 1 : 0;
    for (const GameObject* child : object.children)
    {
        CountUpkeep(*child, upkeep);
    }
}

std::ostream& operator<<(std::ostream& out, const Upkeep& upkeep)
{
    return out << upkeep.particles << " particles, " << upkeep.objects << " objects, " << upkeep.soundObjects
               << " sound objects, " << upkeep.triangles << " triangles";
}

TEST_F(FirstRoundTest, ThePlayFieldCostsTheSameAfterTenResumes)
{
    auto upkeep = [this]
    {
        // The same gold shown each time, so the same number of glyphs is drawn.
        gGold = 10;
        Frames(1);
        Upkeep now;
        for (const GameObject* object : PlayField().objects.entries)
        {
            CountUpkeep(*object, now);
        }
        now.objects = PlayField().objects.entries.size();
        GLuint query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        RenderFrame();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &now.triangles);
        glDeleteQueries(1, &query);
        return now;
    };
    PlayFromTheMenu();
    Seconds(2.0f);
    const Upkeep fresh = upkeep();
    EXPECT_EQ(fresh.particles, 0u) << "nothing has been launched";
    for (int resume = 0; resume < 10; ++resume)
    {
        Tap(kEscape);
        ASSERT_EQ(Shown(), Names{"PauseMenu"});
        Click("ResumeButton");
        ASSERT_EQ(Shown(), Names{"Sandbox"});
        // The resume button's cooldown runs out in the round (a pause stops it with every timer).
        Seconds(0.5f);
    }
    Seconds(2.0f);
    EXPECT_EQ(upkeep(), fresh);
}

TEST_F(FirstRoundTest, ThePauseButtonStopsTheRoundsClocksAsEscapesPauseDoesUntilResumeOrEscape)
{
    PlayFromTheMenu();
    Seconds(5.0f);
    // Resumed by its "Resume" button, then by Escape.
    for (const bool byEscape : {false, true})
    {
        SCOPED_TRACE(byEscape ? "resumed by Escape" : "resumed by its button");
        Click("SettingsButton");
        ASSERT_EQ(Shown(), Names{"PauseMenu"});
        const std::vector<float> paused = RoundClocks();
        const int gold = gGold;
        Seconds(30.0f);
        EXPECT_EQ(RoundClocks(), paused) << "30 s on the pause menu";
        EXPECT_EQ(gGold, gold);
        if (byEscape)
        {
            Tap(kEscape);
        }
        else
        {
            Click("ResumeButton");
        }
        ASSERT_EQ(Shown(), Names{"Sandbox"});
        const std::vector<float> resumed = RoundClocks();
        EXPECT_LE(paused[0] - resumed[0], 2 * kStep) << "at most the frames of the resume";
        Seconds(1.0f);
        const std::vector<float> running = RoundClocks();
        for (size_t clock = 0; clock < running.size(); ++clock)
        {
            EXPECT_NEAR(running[clock], resumed[clock] - 1.0f, 1e-3f) << "clock " << clock << " running again";
        }
    }
}

TEST_F(FirstRoundTest, LosingTheFocusStopsTheRoundsClocksAsEscapesPauseDoes)
{
    PlayFromTheMenu();
    Seconds(5.0f);
    OnWindowFocus(window, 0);
    Frames(1);
    ASSERT_EQ(Shown(), Names{"PauseMenu"});
    const std::vector<float> paused = RoundClocks();
    const int gold = gGold;
    Seconds(30.0f);
    OnWindowFocus(window, 1);
    Seconds(1.0f);
    EXPECT_EQ(RoundClocks(), paused) << "the player looked away";
    EXPECT_EQ(gGold, gold);
    EXPECT_EQ(Shown(), Names{"PauseMenu"}) << "coming back finds the pause menu";
    Tap(kEscape);
    ASSERT_EQ(Shown(), Names{"Sandbox"});
    Frames(1);
    EXPECT_NEAR(RoundClocks()[0], paused[0] - kStep, 1e-3f) << "running again";
}
} // namespace
