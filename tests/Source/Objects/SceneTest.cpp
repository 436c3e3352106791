// Scenes: built from their files (an archetype named twice is read once), the play field's
// starting units, the update pass (inactive scenes stand still, destroyed objects go, and an
// update that moves objects between lists leaves the pass safe), and broken scene files.
#include "Objects/Scene.h"

#include "Engine/EngineGlobals.h"
#include "ObjectAssets.h"
#include "Objects/GameObject.h"
#include "Objects/Transform.h"
#include "ProbeBehavior.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using kp::test::AssetFolder;
using kp::test::AttachProbe;
using kp::test::TransformMember;
using kp::test::WorkingFolder;
using Log = std::vector<std::string>;

// SetUp sets the engine's window size globals and writes five archetypes, each holding only a
// transform at the origin, into the fixture's asset folder. TearDown sets the globals back to zero
// so they do not carry into later tests.
class SceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        windowWidth = 1920;
        windowHeight = 1080;
        for (const char* name : {"Sky", "Hill", "Korvane1", "Korvane2", "Korvane3"})
        {
            kp::test::WriteArchetype(m_folder, name, TransformMember(0, 0));
        }
    }
    void TearDown() override
    {
        windowWidth = 0;
        windowHeight = 0;
    }

    // Names are collected in list order, so the comparisons check order and duplicates as well as
    // membership.
    static std::vector<std::string> Names(const GameObjectList& list)
    {
        std::vector<std::string> names;
        for (const GameObject* object : list.entries)
        {
            names.push_back(object->name);
        }
        return names;
    }

    AssetFolder m_folder;
    // m_working is built from m_folder's root. This works only because m_folder is declared first
    // and so is constructed first.
    WorkingFolder m_working{m_folder.Root()};
};

TEST_F(SceneTest, ASceneIsBuiltInactiveFromItsFile)
{
    // Sky is listed twice. The test expects two separate Sky objects, not one object shared by
    // both entries.
    kp::test::WriteScene(m_folder, "Meadow", {"Sky", "Hill", "Sky"});
    Scene scene("Meadow");
    EXPECT_FALSE(scene.active);
    EXPECT_EQ(scene.name, "Meadow");
    EXPECT_EQ(Names(scene.objects), (std::vector<std::string>{"Sky", "Hill", "Sky"}));
    EXPECT_NE(scene.objects.entries[0], scene.objects.entries[2]);
    EXPECT_TRUE(scene.stash.entries.empty());
    // The third entry reports position 3, so the expected positions count from 1.
    EXPECT_EQ(scene.objects.entries[2]->listPosition, 3);
    // Every test ends with DestroyObjects, which is expected to leave the list empty.
    scene.DestroyObjects();
    EXPECT_TRUE(scene.objects.entries.empty());
}

TEST_F(SceneTest, OnlyThePlayFieldGetsTheAirshipTemplatesOnce)
{
    kp::test::WriteScene(m_folder, "Sandbox", {"Hill"});
    kp::test::WriteScene(m_folder, "Sandbox2", {"Hill"});
    Scene playField("Sandbox");
    playField.AddStartingUnits();
    const std::vector<std::string> withTemplates = {"Hill", "Korvane1", "Korvane2", "Korvane3"};
    EXPECT_EQ(Names(playField.objects), withTemplates);
    for (const GameObject* object : playField.objects.entries)
    {
        // The three appended Korvane objects must be templates, and the scene's own Hill must not
        // be one.
        EXPECT_EQ(object->isTemplate, object->name != "Hill") << object->name;
    }
    playField.AddStartingUnits();
    EXPECT_EQ(Names(playField.objects), withTemplates) << "opened again: no more copies";

    Scene lookalike("Sandbox2");
    lookalike.AddStartingUnits();
    EXPECT_EQ(Names(lookalike.objects), (std::vector<std::string>{"Hill"}));
    playField.DestroyObjects();
    lookalike.DestroyObjects();
}

TEST_F(SceneTest, UpdateCollidesThenUpdatesAndDeletesDestroyedObjects)
{
    // All three objects sit at the origin. The two Balls carry circle colliders and so overlap,
    // while Hill has no collider.
    kp::test::WriteArchetype(m_folder, "Ball",
                             TransformMember(0, 0) + R"(, "Collider": {"Type": "Circle", "RadiusMod": 10})");
    kp::test::WriteScene(m_folder, "Court", {"Ball", "Hill", "Ball"});
    Scene scene("Court");
    Log log;
    for (GameObject* object : scene.objects.entries)
    {
        AttachProbe(*object, log);
    }
    GameObject* hill = scene.objects.entries[1];

    // The scene is still inactive here, so the probes record nothing.
    scene.Update(0.5f);
    EXPECT_TRUE(log.empty()) << "an inactive scene does nothing";

    scene.active = true;
    hill->destroyed = true;
    scene.Update(0.5f);
    // The expected log holds all collision entries before any update, and Hill still gets its
    // update although it is marked destroyed. It leaves the list only after the pass.
    EXPECT_EQ(log, (Log{"Ball hit Ball", "Ball hit Ball", "Ball hit Ball", "Ball hit Ball", "update Ball",
                        "update Hill", "update Ball"}));
    EXPECT_EQ(Names(scene.objects), (std::vector<std::string>{"Ball", "Ball"})) << "the destroyed one is gone";
    scene.DestroyObjects();
}

TEST_F(SceneTest, UpdatesThatMoveObjectsBetweenListsKeepThePassSafe)
{
    kp::test::WriteScene(m_folder, "Menu", {"Sky", "Hill", "Korvane1", "Korvane2"});
    Scene scene("Menu");
    scene.active = true;
    Log log;
    GameObject* sky = scene.objects.entries[0];
    GameObject* hill = scene.objects.entries[1];
    GameObject* first = scene.objects.entries[2];
    GameObject* second = scene.objects.entries[3];
    for (GameObject* object : scene.objects.entries)
    {
        AttachProbe(*object, log);
    }
    // The first object hides the next one and shows a new one, as the selection buttons do with
    // their stat displays; a later one takes itself out of the list.
    sky->GetComponent<kp::test::ProbeBehavior>()->SetOnUpdate(
        [&]
        {
            // Hill has not been updated yet when it is moved to the stash. The pass must therefore
            // skip it instead of reading a stale slot.
            scene.objects.Remove(hill);
            scene.stash.entries.push_back(hill);
            scene.objects.CreateFromFile("Korvane3");
        });
    first->GetComponent<kp::test::ProbeBehavior>()->SetOnUpdate(
        [&]
        {
            // Removing itself shifts Korvane2 down into the slot being visited. The log shows
            // Korvane2 is still updated exactly once.
            scene.objects.Remove(first);
            scene.stash.entries.push_back(first);
        });

    scene.Update(0.1f);
    EXPECT_EQ(log, (Log{"update Sky", "update Korvane1", "update Korvane2"}))
        << "the hidden object is skipped; the new one waits for the next frame";
    EXPECT_EQ(Names(scene.objects), (std::vector<std::string>{"Sky", "Korvane2", "Korvane3"}));
    EXPECT_EQ(Names(scene.stash), (std::vector<std::string>{"Hill", "Korvane1"}));
    // Korvane2 is the same object as before the pass, only at index 1, so nothing was rebuilt.
    EXPECT_EQ(scene.objects.entries[1], second);
    scene.DestroyObjects();
}

using SceneDeathTest = SceneTest;

TEST_F(SceneDeathTest, BrokenSceneFilesStopNamingTheFileAndTheKey)
{
    // In the threadsafe style, each death case runs in a freshly started copy of the test program
    // rather than a fork of the current state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* label;
        const char* text; // null: no file
        const char* expected;
    } cases[] = {
        {"missing", nullptr, "Spaces/Broken\\.json.*the file exists and is not empty"},
        {"not JSON", "{\"Objects\": [", "Spaces/Broken\\.json.*valid JSON"},
        {"root not an object", "[\"Sky\"]", "Spaces/Broken\\.json.*\"Objects\" is looked up in something"},
        {"no list", R"({"objects": ["Sky"]})", "Spaces/Broken\\.json.*\"Objects\" is present"},
        {"list not an array", R"({"Objects": "Sky"})", "Spaces/Broken\\.json.*\"Objects\" is an array"},
        {"name not a string", R"({"Objects": ["Sky", 2]})", "Spaces/Broken\\.json.*\"Objects\\[1\\]\" is a string"},
        {"missing archetype", R"({"Objects": ["Sky", "Nowhere"]})",
         "GameObjects/Nowhere\\.json.*the file exists and is not empty"},
    };
    for (const auto& broken : cases)
    {
        SCOPED_TRACE(broken.label);
        // The file is removed before every case so that a previous case's text cannot leak into
        // the "missing" case. That case writes nothing.
        std::filesystem::remove(m_folder.Root() / "Assets/Spaces/Broken.json");
        if (broken.text != nullptr)
        {
            m_folder.Write("Assets/Spaces/Broken.json", broken.text);
        }
        // Each pattern is a regular expression, with escaped dots and brackets, naming the failing
        // file and the condition that was broken.
        EXPECT_DEATH(Scene scene("Broken"), broken.expected);
    }
}
} // namespace
