// The real game under Xvfb as a player meets it: the engine started as the program starts it, from
// the repository's own data, run with a fixed time step (or frames of a test's own lengths), the
// mouse clicking where the buttons are drawn and keys tapped, every sound call recorded; pictures
// of the window written into the build tree (tests/output/round_*.png).
#pragma once

#include "Engine/Camera.h"
#include "Engine/Engine.h"
#include "Engine/EngineGlobals.h"
#include "Engine/Mesh.h"
#include "Engine/SoundGameObjects.h"
#include "Engine/Timer.h"
#include "Game/GameGlobals.h"
#include "Game/RoundTimer.h"
#include "Game/Star.h"
#include "Objects/Audio.h"
#include "Objects/Emitter.h"
#include "Objects/GameObject.h"
#include "Objects/Scene.h"
#include "Objects/SceneManager.h"
#include "Objects/Sprite.h"
#include "Objects/Transform.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"
#include "Source/Engine/AssetFolder.h"
#include "Source/Engine/EngineForTest.h"
#include "Source/Engine/RecordingGameSound.h"
#include "Source/Engine/ScriptedInputDevice.h"
#include "Source/Objects/ShownScenes.h"
#include "support/FramebufferPng.h"
#include "support/GlContext.h"
#include "DrawnPixels.h"

#include <cmath>
#include <functional>
#include <glad/gl.h>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kp::test
{
using Names = std::vector<std::string>;

// A time step that adds up exactly: 16 frames a second.
constexpr float kStep = 0.0625f;
constexpr int kFramesPerSecond = 16;
constexpr int kMouse = 0;
constexpr int kEscape = 256;

// Every sound event the game's rules name.
inline const std::set<ZkUniqueID> kKnownEvents = {
    66789758,   1713356576, 1713356579, 1697518767, 1843752364, 1713356578, 2983009038, 2043821631,
    1177687250, 2228153899, 557932600,  51240863,   2339013412, 2097415741, 1029053404, 3643286168,
    1168262086, 2917290866, 2152679746, 97727228,   2383607268, 2688475861, 4273342723, 3951251861,
    3826206711, 2023560711, 914471075,  300927168,  2842146700, 737768043,  1205173799, 2816493517,
    2592254617, 853173628,  844605027,  3873832695,
};

// Every part of `airship` with a sprite was last drawn at its hull's world position plus its
// own offset (the matrix the draw pass used, not one built for the test).
inline void ExpectPartsDrawnWithTheHull(const GameObject& airship)
{
    const glm::vec3 hull = airship.GetComponent<Transform>()->GetWorldTranslation();
    int parts = 0;
    for (const GameObject* part : airship.children)
    {
        const auto* sprite = part->GetComponent<Sprite>();
        if (sprite == nullptr || sprite->mesh == nullptr || sprite->spriteSource == nullptr)
        {
            continue;
        }
        ++parts;
        const Transform& placed = *part->GetComponent<Transform>();
        EXPECT_NEAR(placed.world[3].x, hull.x + placed.translation.x, 1e-3f) << part->name;
        EXPECT_NEAR(placed.world[3].y, hull.y + placed.translation.y, 1e-3f) << part->name;
    }
    EXPECT_GE(parts, 5) << "wing, cannon, health bar and back, explosion";
}

// How far the middle of a hull's or an explosion's drawn pixels may lie from its object: room for
// art that does not fill its frame evenly and for parts of it covered by what is drawn after it.
constexpr float kDrawnCentreSlack = 50.0f;

// The box, in world units, that `part`'s mesh covers where its hull at `hull` places it: the hull's
// place plus the part's own offset, turned and scaled by the part's own rotation and scale (taken
// from its Transform, not from the matrix the draw pass built).
inline SpritePixels QuadOnHull(const GameObject& part, glm::vec2 hull)
{
    const auto& placed = *part.GetComponent<Transform>();
    const Mesh& mesh = *part.GetComponent<Sprite>()->mesh;
    const float angle = placed.rotation * kRadiansPerDegree;
    SpritePixels quad{1, glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (int vertex = 0; vertex < mesh.vertexCount && vertex < static_cast<int>(mesh.vertices.size()); ++vertex)
    {
        const glm::vec2 scaled(mesh.vertices[vertex].x * placed.scale.x, mesh.vertices[vertex].y * placed.scale.y);
        const glm::vec2 turned(scaled.x * std::cos(angle) - scaled.y * std::sin(angle),
                               scaled.x * std::sin(angle) + scaled.y * std::cos(angle));
        const glm::vec2 at = hull + glm::vec2(placed.translation) + turned;
        quad.low = glm::min(quad.low, at);
        quad.high = glm::max(quad.high, at);
    }
    return quad;
}

// In the picture: an airship in flight is drawn where it is, the pixels of each of its parts lie in
// that part's quad on the hull (not its smoke and launch clouds: their particles trail behind),
// and its explosion shows nothing.
inline void ExpectPicturedInFlight(GameObject& airship, const DrawnPixels& picture)
{
    const glm::vec2 hull(airship.GetComponent<Transform>()->GetWorldTranslation());
    const SpritePixels hullPixels = picture.Of(airship);
    EXPECT_GT(hullPixels.count, 0) << airship.name << ": its hull is not in the picture";
    EXPECT_LT(glm::distance(hullPixels.Centre(), hull), kDrawnCentreSlack) << airship.name << ": its hull";
    // Edges blend with their neighbours over about a pixel.
    const glm::vec2 edge(2.0f * picture.PixelSize());
    for (GameObject* part : airship.children)
    {
        const SpritePixels drawn = picture.Of(*part);
        if (part->name == GameObject::kOwnAlphaObjectName)
        {
            EXPECT_EQ(drawn.count, 0) << airship.name << " in flight shows an explosion at (" << drawn.Centre().x
                                      << ", " << drawn.Centre().y << ")";
        }
        else if (part->GetComponent<Emitter>() == nullptr && drawn.count > 0)
        {
            const SpritePixels quad = QuadOnHull(*part, hull);
            EXPECT_TRUE(glm::all(glm::greaterThanEqual(drawn.low, quad.low - edge)) &&
                        glm::all(glm::lessThanEqual(drawn.high, quad.high + edge)))
                << part->name << " of " << airship.name << " drawn over (" << drawn.low.x << ", " << drawn.low.y
                << ") to (" << drawn.high.x << ", " << drawn.high.y << "), its quad on the hull (" << quad.low.x << ", "
                << quad.low.y << ") to (" << quad.high.x << ", " << quad.high.y << ")";
        }
    }
}

// In the picture: a dying airship shows its explosion where it died, and neither its hull nor any of
// its parts.
inline void ExpectPicturedDying(GameObject& wreck, const DrawnPixels& picture)
{
    const glm::vec2 diedAt(wreck.GetComponent<Transform>()->GetWorldTranslation());
    EXPECT_EQ(picture.Of(wreck).count, 0) << wreck.name << ": its hull shows";
    for (GameObject* part : wreck.children)
    {
        const SpritePixels drawn = picture.Of(*part);
        if (part->name == GameObject::kOwnAlphaObjectName)
        {
            EXPECT_GT(drawn.count, 0) << wreck.name << ": no explosion in the picture";
            EXPECT_LT(glm::distance(drawn.Centre(), diedAt), kDrawnCentreSlack)
                << wreck.name << ": the explosion drawn at (" << drawn.Centre().x << ", " << drawn.Centre().y
                << "), the airship died at (" << diedAt.x << ", " << diedAt.y << ")";
        }
        else if (part->GetComponent<Emitter>() == nullptr)
        {
            EXPECT_EQ(drawn.count, 0) << part->name << " of " << wreck.name << " shows";
        }
    }
}

struct WindowSize
{
    int width;
    int height;
};

class RoundsTest : public ::testing::Test
{
protected:
    explicit RoundsTest(WindowSize size = {1920, 1080}) : m_size(size), m_context(size.width, size.height) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_context.IsReady()) << m_context.Error();
        // As at start-up: the default listener and emitter hold id 1.
        listenerIds.assign(1, 1);
        emitterIds.assign(1, 1);
        gGold = 0;
        gSelectedType = 1;
        kp::test::StartEngine(m_context.Window(), m_size.width, m_size.height, m_input);
    }
    void TearDown() override
    {
        kp::test::StopEngine();
        listenerIds.clear();
        emitterIds.clear();
        gGold = 0;
        gSelectedType = 1;
        gSelectedArchetype = nullptr;
    }

    void Frames(int count)
    {
        for (int frame = 0; frame < count; ++frame)
        {
            EngineUpdate(kStep);
            ++m_frames;
            if (m_afterEachFrame)
            {
                m_afterEachFrame();
            }
        }
    }
    void Seconds(float seconds) { Frames(static_cast<int>(seconds * kFramesPerSecond + 0.5f)); }
    // Frames of `dt` seconds each (not counted on the fixed-step clock).
    static void Frames(int count, float dt)
    {
        for (int frame = 0; frame < count; ++frame)
        {
            EngineUpdate(dt);
        }
    }
    float Clock() const { return static_cast<float>(m_frames) / kFramesPerSecond; }

    static Names Shown() { return kp::test::ShownScenes(); }
    static bool IsShown(const std::string& name)
    {
        const Scene* scene = SceneManager::Find(name);
        return scene != nullptr && scene->active;
    }
    // The object named `name` in the object list of a shown scene, the top one first.
    static GameObject* Shown(const std::string& scene, const std::string& name)
    {
        const Scene* found = SceneManager::Find(scene);
        return found != nullptr ? found->objects.Find(name) : nullptr;
    }
    static GameObject* InShownScenes(const std::string& name)
    {
        for (auto scene = SceneManager::scenes.rbegin(); scene != SceneManager::scenes.rend(); ++scene)
        {
            if ((*scene)->active)
            {
                if (GameObject* object = (*scene)->objects.Find(name))
                {
                    return object;
                }
            }
        }
        return nullptr;
    }

    // Frames until `done` holds or `limit` seconds have passed; whether it held.
    bool RunUntil(const std::function<bool()>& done, float limit)
    {
        const int last = m_frames + static_cast<int>(limit * kFramesPerSecond);
        while (!done() && m_frames < last)
        {
            Frames(1);
        }
        return done();
    }

    // The cursor over the world point (x, y): the reference screen is scaled to the window.
    void PointAt(float x, float y)
    {
        const double sx = m_size.width / static_cast<double>(Camera::kReferenceWidth);
        const double sy = m_size.height / static_cast<double>(Camera::kReferenceHeight);
        m_input.SetCursor(x * sx + m_size.width / 2.0, m_size.height / 2.0 - y * sy);
    }
    // A click where the shown object `name` is drawn: over it, pressed, released, and the update
    // in which it acts.
    void Click(const std::string& name)
    {
        GameObject* target = InShownScenes(name);
        ASSERT_NE(target, nullptr) << name << " is not shown";
        const glm::vec3 at = target->GetComponent<Transform>()->GetWorldTranslation();
        PointAt(at.x, at.y);
        Frames(2);
        m_input.Press(kMouse);
        Frames(1);
        m_input.Release(kMouse);
        Frames(2);
        PointAt(5000.0f, 5000.0f);
    }
    void Tap(int key)
    {
        m_input.Press(key);
        Frames(1);
        m_input.Release(key);
        Frames(1);
    }

    // Writes the picture of the shown scenes into the build tree.
    void Picture(const std::string& name)
    {
        RenderFrame();
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(kp::test::WriteFramebufferPng("round_" + name, m_size.width, m_size.height).empty());
    }

    // From the start of the program to the play field: the splash skipped, the menu's play button
    // clicked where it is drawn, its fade, the loading screen, and the play field with its music.
    void PlayFromTheMenu()
    {
        Tap(kMouse); // a skip goes straight to the menu
        ASSERT_EQ(Shown(), Names{"MenuUI"});
        Seconds(0.5f);
        const ZkGameObjectID menuMusic = Shown("MenuUI", "MainMenuBackground")->GetComponent<Audio>()->emitterId;
        EXPECT_EQ(m_sound.Posted(menuMusic), std::vector<ZkUniqueID>{2228153899u}) << "the menu's music";
        Click("StartButton");
        ASSERT_TRUE(RunUntil([] { return SceneManager::Exists("Loading1"); }, 3.0f)) << "the loading screen";
        EXPECT_GE(Shown("MenuUI", "BlackSquare")->GetComponent<Sprite>()->alpha, 1.0f) << "faded to black";
        ASSERT_TRUE(RunUntil([] { return IsShown("Sandbox"); }, 1.0f));
        ASSERT_EQ(Shown(), Names{"Sandbox"});
        const std::vector<SoundCall> stops = m_sound.StopsOn(menuMusic);
        ASSERT_EQ(stops.size(), 1u) << "the menu music stops";
        EXPECT_EQ(stops[0].transitionMs, Audio::kStopFadeMs);
        const ZkGameObjectID gameMusic = Shown("Sandbox", "GameBackground")->GetComponent<Audio>()->emitterId;
        EXPECT_EQ(m_sound.Posted(gameMusic), std::vector<ZkUniqueID>{557932600u}) << "the play field's music";
        EXPECT_EQ(gGold, 0);
        m_roundStart = m_frames;
    }
    float RoundClock() const { return static_cast<float>(m_frames - m_roundStart) / kFramesPerSecond; }

    static RoundTimer& RoundClockOf() { return *Shown("Sandbox", "FuelGaugeFill")->GetComponent<RoundTimer>(); }
    // The seconds left on the round's clock and on the three star clocks.
    static std::vector<float> RoundClocks()
    {
        std::vector<float> left = {RoundClockOf().SecondsLeft()};
        for (const char* star : {"StarTest", "StarTest1", "StarTest2"})
        {
            left.push_back(Shown("Sandbox", star)->GetComponent<Star>()->timer->remaining);
        }
        return left;
    }

    // A click, then the frame in which the screen flow settles the scenes it opened (a dialog
    // hides what it stands in front of at the start of the next update).
    void ClickAndSettle(const std::string& name)
    {
        Click(name);
        Frames(1);
    }

    // From a round back to the main menu as a player leaves: pause, "Main menu", and confirm.
    void LeaveForTheMainMenu()
    {
        Tap(kEscape);
        ASSERT_EQ(Shown(), Names{"PauseMenu"});
        ClickAndSettle("MainConfirmButton");
        ASSERT_EQ(Shown(), Names{"AreUSureMain"});
        ClickAndSettle("ToMainMenuConfirmButton");
        ASSERT_EQ(Shown(), Names{"MenuUI"});
    }

    // Every event posted is one the game's rules name, and an event of the shipped Main.bnk (as
    // Python reads its description).
    void ExpectOnlyKnownEvents() const
    {
        std::set<ZkUniqueID> unknown;
        std::string posted;
        const std::vector<ZkUniqueID> events = m_sound.Posted();
        for (const ZkUniqueID event : std::set<ZkUniqueID>(events.begin(), events.end()))
        {
            posted += " " + std::to_string(event);
            if (kKnownEvents.count(event) == 0)
            {
                unknown.insert(event);
            }
        }
        EXPECT_TRUE(unknown.empty()) << "unknown event " << *unknown.begin();
        const std::string notInBank = ZkEngineTest::RunCommand(
            "/usr/bin/python3 " KP_SOURCE_DIR "/tests/Source/Game/posted_events_in_bank.py " KP_SOURCE_DIR
            "/SoundProject/Main.json" + posted);
        EXPECT_EQ(notInBank, "\n") << "posted, yet not events of Main.bnk:" << notInBank;
    }

    WindowSize m_size;
    kp::test::GlContext m_context;
    kp::test::WorkingFolder m_here{KP_SOURCE_DIR};
    kp::test::ScriptedInputDevice m_input;
    kp::test::RecordingGameSound m_sound;
    int m_frames = 0;
    int m_roundStart = 0;
    // Called after every frame of the fixed step, clicks and taps included, when set.
    std::function<void()> m_afterEachFrame;
};
} // namespace kp::test
