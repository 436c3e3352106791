// Object files read into objects: the components created by their keys (each reading its own
// keys, the collider after the transform), children read once and copied, the class and name of
// the behaviour each name creates, and broken files that stop naming the file and the key.
#include "Objects/GameObject.h"

#include "Engine/EngineGlobals.h"
#include "Engine/Timer.h"
#include "Game/Background.h"
#include "Game/Cannon.h"
#include "Game/City.h"
#include "Game/EmitterDeath.h"
#include "Game/Korvane.h"
#include "Game/PlayButton.h"
#include "Game/SpawnButton.h"
#include "Game/Star.h"
#include "Game/StarResult.h"
#include "Game/Tower.h"
#include "Game/UpgradeButton.h"
#include "ObjectAssets.h"
#include "Objects/Audio.h"
#include "Objects/Emitter.h"
#include "Objects/Animation.h"
#include "Objects/BehaviorMaker.h"
#include "Objects/Collider.h"
#include "Objects/Physics.h"
#include "Objects/Stats.h"
#include "Objects/Transform.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <utility>

namespace
{
using kp::test::AssetFolder;
using kp::test::TransformMember;
using kp::test::WorkingFolder;

// Each test writes its object files into a fresh asset folder and makes that folder the working
// folder, so the relative paths "./Assets/GameObjects/..." passed to ReadFromFile resolve inside
// it.
class GameObjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's window-size globals get a screen size before any file is read, and TearDown
        // zeroes them again so no test leaves them set for the next.
        windowWidth = 1920;
        windowHeight = 1080;
    }
    void TearDown() override
    {
        // Reading a Star creates a timer (its remaining time is checked below), and deleting every
        // timer keeps those timers from outliving the test that made them.
        DeleteAllTimers();
        windowWidth = 0;
        windowHeight = 0;
    }

    AssetFolder m_folder;
    // Declared after m_folder, so it is built once the folder exists and, since members are
    // destroyed in reverse order, torn down before the folder is.
    WorkingFolder m_working{m_folder.Root()};
};

TEST_F(GameObjectFileTest, EachKeyCreatesItsComponentWhichReadsItsOwnKeys)
{
    // TransformMember gives the position 300, -100 and the scale 200 by 100; each further key
    // names one component, with "Stats" an array, "Audio" null and "EmitterBehavior" a bare
    // string.
    kp::test::WriteArchetype(m_folder, "Tower1",
                             TransformMember(300, -100, 200, 100) + R"(,
        "Animation": {"FrameCount": 4, "FrameDuration": 0.25, "IsLooping": true, "DiffAnimations": false},
        "Physics": {"velocity": [5, 6, 0]},
        "Collider": {"Type": "Box", "WidthMod": 0.5, "HeightMod": 2},
        "Stats": [{"ListCount": 1, "MaxHealth": 80}],
        "Audio": null,
        "Emitter": {},
        "EmitterBehavior": "OnDeath",
        "Behavior": {"Name": "WoodTower"})");
    GameObject object;
    object.ReadFromFile("./Assets/GameObjects/Tower1.json");

    EXPECT_EQ(object.name, "Tower1");
    const auto* transform = object.GetComponent<Transform>();
    ASSERT_NE(transform, nullptr);
    // TransformMember writes no depth, so the z of the translation is 0.
    EXPECT_EQ(transform->translation, glm::vec3(300, -100, 0));
    const auto* animation = object.GetComponent<Animation>();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->FrameCount, 4);
    const auto* physics = object.GetComponent<Physics>();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->velocity, glm::vec3(5, 6, 0));
    const auto* stats = object.GetComponent<Stats>();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->MaxHealth, 80);
    // The collider was read after the transform: its box surrounds the object's position.
    const auto* collider = object.GetComponent<Collider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->shape, Collider::kShapeBox);
    // With the scale of 200 by 100, WidthMod 0.5 makes the box 100 wide, so x runs from 300 - 50
    // to 300 + 50; HeightMod 2 makes it 200 high, so y runs from -100 + 100 down to -100 - 100.
    EXPECT_FLOAT_EQ(collider->cornerA.x, 250.0f);
    EXPECT_FLOAT_EQ(collider->cornerB.x, 350.0f);
    EXPECT_FLOAT_EQ(collider->cornerA.y, 0.0f);
    EXPECT_FLOAT_EQ(collider->cornerB.y, -200.0f);
    // Components are kept one slot per type, with empty slots null, and each filled slot must
    // point back at the object that read it.
    for (Component* component : object.components)
    {
        if (component != nullptr)
        {
            EXPECT_EQ(component->owner, &object);
        }
    }
    // No key, no sprite. A null "Audio" still makes the component; an empty "Emitter" keeps its
    // defaults; the particle behaviour and the behaviour are those their texts select.
    EXPECT_EQ(object.GetComponent(ComponentType::Sprite), nullptr);
    EXPECT_NE(object.GetComponent<Audio>(), nullptr);
    const auto* emitter = object.GetComponent<Emitter>();
    ASSERT_NE(emitter, nullptr);
    // The empty "Emitter" member overrides nothing, so these are the component's own defaults.
    EXPECT_TRUE(emitter->uniformAnimation);
    EXPECT_EQ(emitter->spawnRate, 0.0f);
    const auto* burst = object.GetComponent<EmitterDeath>();
    ASSERT_NE(burst, nullptr);
    // The text "OnDeath" selects this class, and the behaviour's stored name is "EmitterDeath",
    // not the key's text.
    EXPECT_EQ(burst->name, "EmitterDeath");
    const auto* tower = object.GetComponent<Tower>();
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(tower->name, "WoodTower");
    EXPECT_EQ(tower->kind, Tower::kWood);
}

TEST_F(GameObjectFileTest, OnlyTheNameIsRequired)
{
    kp::test::WriteArchetype(m_folder, "Bare");
    GameObject object;
    object.ReadFromFile("./Assets/GameObjects/Bare.json");
    EXPECT_EQ(object.name, "Bare");
    // Every component slot stays empty, which shows that no component is made unless its key is
    // present.
    for (Component* component : object.components)
    {
        EXPECT_EQ(component, nullptr);
    }
    EXPECT_TRUE(object.children.empty());
}

// The object model reads no behaviour key itself: without the game's maker the behaviour keys are
// left unread, even a malformed one, and every other key is read as usual.
TEST_F(GameObjectFileTest, WithoutAnInstalledMakerTheBehaviourKeysAreLeftUnread)
{
    kp::test::WriteArchetype(m_folder, "Tower1", TransformMember(300, -100, 200, 100) + R"(,
        "Audio": null,
        "EmitterBehavior": "OnDeath",
        "Behavior": "WoodTower")");
    // The game's maker is kept so it can be put back; the test program must have installed it
    // before any test runs.
    const BehaviorMaker* gameMaker = InstalledBehaviorMaker();
    ASSERT_NE(gameMaker, nullptr) << "the test program installs the game";
    // Restores the game's maker in its destructor, so it is put back even when an ASSERT below
    // ends the test early, and later tests still see the game's behaviours.
    struct Reinstall
    {
        const BehaviorMaker* maker;
        ~Reinstall() { InstallBehaviorMaker(maker); }
    } reinstall{gameMaker};
    // With no maker installed, neither behaviour key is read; the death test shows that a
    // "Behavior" given as a string would otherwise stop the program.
    InstallBehaviorMaker(nullptr);

    GameObject object;
    object.ReadFromFile("./Assets/GameObjects/Tower1.json");
    EXPECT_EQ(object.name, "Tower1");
    EXPECT_NE(object.GetComponent<Transform>(), nullptr);
    EXPECT_NE(object.GetComponent<Audio>(), nullptr);
    // Both behaviour slots stay empty, while the transform and audio checks above show the rest of
    // the file was still read.
    EXPECT_EQ(object.GetComponent(ComponentType::Behavior), nullptr);
    EXPECT_EQ(object.GetComponent(ComponentType::EmitterBehavior), nullptr);
}

TEST_F(GameObjectFileTest, AChildListedTwiceIsReadOnceAndCopied)
{
    // The wing is turned in its file; a copied child starts unturned, so the second wing shows
    // that it was copied from the first rather than read again.
    kp::test::WriteChild(m_folder, "Wing", R"("Transform": {"translation": [10, 20, 0], "rotation": 30})");
    // Smoke has a child of its own, so children are read to any depth, each linked to its own
    // parent.
    kp::test::WriteChild(m_folder, "Smoke", R"("Children": ["Puff"])");
    kp::test::WriteChild(m_folder, "Puff", TransformMember(1, 2));
    kp::test::WriteArchetype(m_folder, "Airship", TransformMember(100, 0) + R"(, "Children": ["Wing", "Smoke", "Wing"])");

    GameObject airship;
    airship.ReadFromFile("./Assets/GameObjects/Airship.json");
    ASSERT_EQ(airship.children.size(), 3u);
    const GameObject* first = airship.children[0];
    const GameObject* smoke = airship.children[1];
    const GameObject* second = airship.children[2];
    EXPECT_EQ(first->name, "Wing");
    EXPECT_EQ(smoke->name, "Smoke");
    EXPECT_EQ(second->name, "Wing");
    EXPECT_NE(first, second);
    for (const GameObject* child : airship.children)
    {
        EXPECT_EQ(child->parent, &airship);
    }
    EXPECT_EQ(first->GetComponent<Transform>()->rotation, 30.0f);
    EXPECT_EQ(second->GetComponent<Transform>()->rotation, 0.0f) << "a copy, not a second read";
    // The copy keeps the translation even though it loses the rotation.
    EXPECT_EQ(second->GetComponent<Transform>()->translation, glm::vec3(10, 20, 0));
    // A child's position is relative to its parent from the moment it is read.
    EXPECT_EQ(first->GetComponent<Transform>()->GetWorldTranslation(), glm::vec3(110, 20, 0));
    ASSERT_EQ(smoke->children.size(), 1u);
    EXPECT_EQ(smoke->children[0]->name, "Puff");
    // Puff's parent is Smoke, not the airship, so each level links only to the level directly
    // above it.
    EXPECT_EQ(smoke->children[0]->parent, smoke);
}

TEST_F(GameObjectFileTest, BehaviourNamesCreateTheirClassesUnderTheirNames)
{
    // Names from every row of the cascade, the Star's "Time" among them: the class created, and the
    // name it carries (the factory's where it gives one, else the constructor's).
    const struct
    {
        // The text written as the behaviour's "Name".
        const char* behaviorName;
        const std::type_info& expected;
        const char* storedName;
    } cases[] = {
        {"WoodTower", typeid(Tower), "WoodTower"},
        {"KorvaneTypeSTypeL", typeid(Korvane), "KorvaneL"},
        {"Cannon", typeid(Cannon), "Cannon"},
        {"UpgradeHealth", typeid(UpgradeButton), "BIG ERROR"},
        {"GameBackground", typeid(Background), "GameBackground"},
        {"DwarfCity", typeid(City), "Tower"},
        {"Star", typeid(Star), "BIG ERROR"},
        {"Star_Programer_Results", typeid(StarResult), "BIG ERROR"},
        {"StartButton", typeid(PlayButton), "BIG ERROR"},
        {"SpawnButtonTop", typeid(SpawnButton), "BIG ERROR"},
    };
    // The same Holder file is rewritten for each row and read into a fresh object, so no row sees
    // the previous row's behaviour.
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.behaviorName);
        kp::test::WriteArchetype(m_folder, "Holder",
                                 TransformMember(0, 0) + R"(, "Time": 45, "Behavior": {"Name": ")" + row.behaviorName + "\"}");
        GameObject object;
        object.ReadFromFile("./Assets/GameObjects/Holder.json");
        EXPECT_EQ(object.name, "Holder");
        EXPECT_NE(object.GetComponent<Transform>(), nullptr);
        const auto* behavior = object.GetComponent<Behavior>();
        ASSERT_NE(behavior, nullptr);
        // typeid on the dereferenced pointer gives the dynamic class, so a behaviour with the
        // right base but the wrong class fails here.
        EXPECT_EQ(typeid(*behavior), row.expected);
        EXPECT_EQ(behavior->name, row.storedName);
        EXPECT_EQ(behavior->owner, &object);
    }
    // The airship type of the last of "TypeS", "TypeM", "TypeL" wins; a Star takes "Time", else 30 s.
    kp::test::WriteArchetype(m_folder, "Holder", R"("Behavior": {"Name": "KorvaneTypeSTypeL"})");
    GameObject airship;
    airship.ReadFromFile("./Assets/GameObjects/Holder.json");
    EXPECT_EQ(airship.GetComponent<Korvane>()->type, 3);
    for (const auto& [members, seconds] : {std::pair{R"("Time": 45, )", 45.0f}, std::pair{"", 30.0f}})
    {
        // "StarTest" also creates a Star; the first pass writes "Time": 45 ahead of the behaviour,
        // and the second writes no time at all.
        kp::test::WriteArchetype(m_folder, "Holder", std::string(members) + R"("Behavior": {"Name": "StarTest"})");
        GameObject star;
        star.ReadFromFile("./Assets/GameObjects/Holder.json");
        ASSERT_NE(star.GetComponent<Star>(), nullptr);
        EXPECT_EQ(star.GetComponent<Star>()->seconds, seconds);
        // The timer's remaining time equals the seconds read, so the timer was created with the
        // star's duration and has not run yet.
        EXPECT_EQ(star.GetComponent<Star>()->timer->remaining, seconds);
    }
    // A name that matches no row creates nothing.
    kp::test::WriteArchetype(m_folder, "Holder", R"("Behavior": {"Name": "NoMatchAtAll"})");
    GameObject none;
    none.ReadFromFile("./Assets/GameObjects/Holder.json");
    EXPECT_EQ(none.GetComponent(ComponentType::Behavior), nullptr);
    // "Time" is read only for a Star, so a malformed one elsewhere goes unnoticed.
    kp::test::WriteArchetype(m_folder, "Holder", R"("Time": "soon", "Behavior": {"Name": "DwarfCity"})");
    GameObject city;
    city.ReadFromFile("./Assets/GameObjects/Holder.json");
    EXPECT_EQ(city.name, "Holder");
}

TEST_F(GameObjectFileTest, ANullPathReadsNothing)
{
    GameObject object;
    // A null path returns without reading, which leaves the object as constructed, with an empty
    // name.
    object.ReadFromFile(nullptr);
    EXPECT_TRUE(object.name.empty());
}

using GameObjectFileDeathTest = GameObjectFileTest;

TEST_F(GameObjectFileDeathTest, BrokenFilesStopNamingTheFileAndTheKey)
{
    // The threadsafe style starts the test program anew for each death statement instead of only
    // forking the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A real Wing file exists so that the cases listing "Wing" stop on their own broken key, such
    // as Children[1], and not on a missing file.
    kp::test::WriteChild(m_folder, "Wing");
    // The name alone is 260 characters, before the folder and the extension are added, so the
    // child's path cannot fit 260 characters.
    const std::string longName(260, 'x');
    const struct
    {
        const char* label;
        std::string text; // empty: no file at all
        const char* expected;
    } cases[] = {
        {"missing file", "", "Broken\\.json.*the file exists and is not empty"},
        {"not JSON", "{\"GameObject\": ", "Broken\\.json.*valid JSON"},
        {"no GameObject", R"({"Object": {"name": "Broken"}})", "Broken\\.json.*\"GameObject\" is present"},
        {"no name", R"({"GameObject": {"Transform": {}}})", "Broken\\.json.*\"name\" is present"},
        {"name not a string", R"({"GameObject": {"name": 7}})", "Broken\\.json.*\"name\" is a string"},
        {"behaviour without Name", R"({"GameObject": {"name": "B", "Behavior": {"name": "Star"}}})",
         "Broken\\.json.*\"Name\" is present"},
        {"behaviour not an object", R"({"GameObject": {"name": "B", "Behavior": "Star"}})",
         "Broken\\.json.*\"Behavior\" is an object"},
        {"behaviour name not a string", R"({"GameObject": {"name": "B", "Behavior": {"Name": 3}}})",
         "Broken\\.json.*\"Name\" is a string"},
        {"particle behaviour not a string", R"({"GameObject": {"name": "B", "EmitterBehavior": {}}})",
         "Broken\\.json.*\"EmitterBehavior\" is a string"},
        {"children not an array", R"({"GameObject": {"name": "B", "Children": "Wing"}})",
         "Broken\\.json.*\"Children\" is an array"},
        {"child name not a string", R"({"GameObject": {"name": "B", "Children": ["Wing", 4]}})",
         "Broken\\.json.*\"Children\\[1\\]\" is a string"},
        {"missing child file", R"({"GameObject": {"name": "B", "Children": ["Nowhere"]}})",
         "Children/Nowhere\\.json.*the file exists and is not empty"},
        {"child name too long for a path", R"({"GameObject": {"name": "B", "Children": [")" + longName + "\"]}}",
         "Broken\\.json.*\"Children\\[0\\]\" names an object whose file path fits 260 characters"},
        {"star time not an integer", R"({"GameObject": {"name": "B", "Time": 4.5, "Behavior": {"Name": "Star"}}})",
         "Broken\\.json.*\"Time\" is a 32-bit integer"},
        {"a component's own key", R"({"GameObject": {"name": "B", "Physics": {"velocity": [1]}}})",
         "Broken\\.json.*\"velocity\" holds exactly three numbers"},
        // As a float it would be infinite: the object would be drawn nowhere.
        {"a component's number beyond the float range",
         R"({"GameObject": {"name": "B", "Transform": {"translation": [1e39, 0, 0], "scale": [1, 1, 1]}}})",
         "Broken\\.json.*\"translation\\[0\\]\" is a number a 32-bit float holds"},
    };
    // Every case writes the same Broken.json, so each expected message names that file, except
    // where the fault lies in a child's file.
    for (const auto& broken : cases)
    {
        SCOPED_TRACE(broken.label);
        // The previous case's file is removed first, and for the "missing file" case nothing is
        // written back; removing a file that does not exist is not an error.
        std::filesystem::remove(m_folder.Root() / "Assets/GameObjects/Broken.json");
        if (!broken.text.empty())
        {
            m_folder.Write("Assets/GameObjects/Broken.json", broken.text);
        }
        GameObject object;
        // EXPECT_DEATH treats the expected text as a regular expression over the dying program's
        // error output, which is why the dots and brackets are escaped.
        EXPECT_DEATH(object.ReadFromFile("./Assets/GameObjects/Broken.json"), broken.expected);
    }
}

TEST_F(GameObjectFileDeathTest, AChildThatContainsItselfStopsInsteadOfReadingForever)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Link and Ring name each other, so reading either as a child leads back to the other with no
    // end unless the reader tracks the files it has open.
    kp::test::WriteChild(m_folder, "Link", R"("Children": ["Ring"])");
    kp::test::WriteChild(m_folder, "Ring", R"("Children": ["Link"])");
    kp::test::WriteArchetype(m_folder, "Chain", R"("Children": ["Link"])");
    GameObject chain;
    // Chain reads Link, Link reads Ring, and Ring's first child is Link, which is still being
    // read, so the message names Ring.json and its Children[0].
    EXPECT_DEATH(chain.ReadFromFile("./Assets/GameObjects/Chain.json"),
                 "Children/Ring\\.json.*\"Children\\[0\\]\" names a child whose file is not already being read");
}
} // namespace
