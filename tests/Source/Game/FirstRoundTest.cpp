// A first round as a player meets it, in the real game under Xvfb: every launched airship carries
// its parts with it and dies where it is, its parts hidden behind its explosion; a new round starts
// with the type and price its displays show; the airship templates emit nothing and resuming adds
// no copies; and losing the window's focus stops the round's clocks as Escape's pause does.
#include "Engine/GameWindow.h"
#include "Engine/SpriteSourceManager.h"
#include "Game/Airships.h"
#include "Game/GoldCounter.h"
#include "Game/Korvane.h"
#include "Objects/Animation.h"
#include "Objects/Emitter.h"
#include "Objects/ParticleSystem.h"
#include "Objects/Stats.h"
#include "PlayedGame.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <string>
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
