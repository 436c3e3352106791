// The Transform component: its world matrix against glm, the parent chain, the cached matrix and
// the reader.
#include "Objects/Transform.h"

#include "ObjectFileText.h"
#include "Objects/GameObject.h"

#include <glm/ext/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
using kp::test::ObjectFile;

// glm matrices are indexed column first, so [column][row] walks every element. Each element is
// compared within 1e-4.
void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected)
{
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            EXPECT_NEAR(actual[column][row], expected[column][row], 1e-4f)
                << "column " << column << " row " << row;
        }
    }
}

// glm's own composition: translate(t) x rotateZ(degrees) x scale(sx, sy, 1).
glm::mat4 GlmWorld(glm::vec3 t, float degrees, glm::vec3 scale)
{
    // Reading right to left, a point is scaled, then turned about z, then translated. The z scale
    // is forced to 1 whatever the caller passes.
    return glm::translate(glm::mat4(1.0f), t) *
           glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f)) *
           glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, 1.0f));
}

TEST(Transform, WorldMatrixOfATopLevelObjectAgreesWithGlm)
{
    struct MatrixCase
    {
        glm::vec3 translation;
        float rotation;
        glm::vec3 scale;
    };
    const MatrixCase cases[] = {
        {{0, 0, 0}, 0, {1, 1, 1}},
        {{0, 0, 0}, 90, {2, 3, 1}},
        {{10, 20, 5}, 0, {1, 1, 1}},          // z of a top-level translation is not used
        {{-300, 125.5f, 0}, 45, {64, 48, 7}}, // z of the scale is not used
        {{7, -8, 0}, -30, {-1, 2, 1}},
        {{0, 0, 0}, 720, {1, 1, 1}},
    };
    for (const MatrixCase& row : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "rotation " << row.rotation << " translation " << row.translation.x);
        GameObject object;
        // The Transform is handed to the GameObject through AddComponent and is not deleted here.
        auto* transform = new Transform();
        object.AddComponent(transform);
        transform->translation = row.translation;
        transform->rotation = row.rotation;
        transform->scale = row.scale;
        ExpectMatrixNear(
            transform->GetMatrix(),
            GlmWorld(glm::vec3(row.translation.x, row.translation.y, 0.0f), row.rotation, row.scale));
        // Building the matrix clears the dirty flag.
        EXPECT_FALSE(transform->dirty);
    }

    // Rotation 90 with scale (2, 3, 1) turns the x axis into (0, 2) and the y axis into (-3, 0).
    Transform alone;
    // This Transform belongs to no GameObject, yet GetMatrix is still expected to build its
    // matrix.
    alone.rotation = 90;
    alone.scale = {2, 3, 1};
    const glm::mat4& world = alone.GetMatrix();
    EXPECT_NEAR(world[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(world[0][1], 2.0f, 1e-6f);
    EXPECT_NEAR(world[1][0], -3.0f, 1e-6f);
    EXPECT_NEAR(world[1][1], 0.0f, 1e-6f);
}

TEST(Transform, AChildAddsItsParentChainsTranslationButNotItsRotationOrScale)
{
    GameObject grandparent;
    auto* top = new Transform();
    top->translation = {1, 1, 1};
    // The grandparent's rotation of 60 and scale of 5 are meant to leave no trace on its
    // descendants.
    top->rotation = 60;
    top->scale = {5, 5, 5};
    grandparent.AddComponent(top);

    auto* parent = new GameObject();
    parent->parent = &grandparent;
    grandparent.children.push_back(parent);
    auto* middle = new Transform();
    middle->translation = {10, 20, 5};
    parent->AddComponent(middle);

    auto* child = new GameObject();
    child->parent = parent;
    parent->children.push_back(child);
    auto* leaf = new Transform();
    leaf->translation = {100, -50, 2};
    leaf->rotation = 90;
    leaf->scale = {2, 3, 1};
    child->AddComponent(leaf);

    // (10, 20, 5) on a child of an object at (1, 1, 1) gives (11, 21, 6): z is kept for children.
    EXPECT_EQ(middle->GetWorldTranslation(), glm::vec3(11, 21, 6));
    EXPECT_EQ(middle->GetMatrix()[3], glm::vec4(11, 21, 6, 1));
    // (100, -50, 2) + (10, 20, 5) + (1, 1, 1) = (111, -29, 8).
    EXPECT_EQ(leaf->GetWorldTranslation(), glm::vec3(111, -29, 8));
    ExpectMatrixNear(leaf->GetMatrix(), GlmWorld({111, -29, 8}, 90, {2, 3, 1}));

    // A child follows its parent chain without being marked: the whole chain moves with its top,
    // and the child's own rotation and scale stay in its rebuilt matrix.
    top->translation = {0, 0, 0};
    // Moving an ancestor does not mark its descendants dirty.
    EXPECT_FALSE(leaf->dirty);
    // With the top at the origin, the leaf sits at (100 + 10 + 0, -50 + 20 + 0, 2 + 5 + 0) = (110,
    // -30, 7).
    ExpectMatrixNear(leaf->GetMatrix(), GlmWorld({110, -30, 7}, 90, {2, 3, 1}));
    EXPECT_EQ(middle->GetMatrix()[3], glm::vec4(10, 20, 5, 1));
    // A clean matrix whose chain has not moved is returned as cached.
    leaf->rotation = 0;
    // The rotation changed without a mark, so the cached 90-degree matrix stays, and its x axis is
    // still (0, 2).
    EXPECT_NEAR(leaf->GetMatrix()[0][1], 2.0f, 1e-6f);
    leaf->dirty = true;
    // After marking, the rotation of 0 is used, so the x axis becomes (2, 0).
    EXPECT_NEAR(leaf->GetMatrix()[0][1], 0.0f, 1e-6f);

    // A parent without a Transform adds nothing.
    GameObject bare;
    // bare has no Transform, so the orphan's world translation is just its own.
    auto* orphan = new GameObject();
    orphan->parent = &bare;
    bare.children.push_back(orphan);
    auto* own = new Transform();
    own->translation = {3, 4, 5};
    orphan->AddComponent(own);
    EXPECT_EQ(own->GetWorldTranslation(), glm::vec3(3, 4, 5));
    EXPECT_EQ(own->GetMatrix()[3], glm::vec4(3, 4, 5, 1));
}

TEST(Transform, CloneCopiesEveryFieldWithoutTheOwner)
{
    GameObject object;
    auto* transform = new Transform();
    object.AddComponent(transform);
    transform->translation = {1, 2, 3};
    transform->rotation = 15;
    transform->scale = {4, 5, 6};
    // The matrix is built here, which clears dirty before the clone is taken.
    const glm::mat4 world = transform->GetMatrix();
    transform->translation = {9, 9, 9}; // changed but not yet marked: the clone keeps the stale cache
    // Clone returns a Component pointer to a copy with no owner, so the test takes ownership and
    // deletes it.
    std::unique_ptr<Transform> copy(static_cast<Transform*>(transform->Clone()));
    EXPECT_EQ(copy->type, ComponentType::Transform);
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_EQ(copy->translation, glm::vec3(9, 9, 9));
    EXPECT_EQ(copy->rotation, 15.0f);
    EXPECT_EQ(copy->scale, glm::vec3(4, 5, 6));
    EXPECT_EQ(copy->world, world);
    EXPECT_FALSE(copy->dirty);
}

TEST(TransformRead, KeysAreOptionalAndReadAsFloats)
{
    // The reads run inside a JSON file scope named after the inline object file. That file's path
    // is the one the error messages below name.
    trindle::JsonFileScope scope(kp::test::kInlineObjectFile);
    struct ReadCase
    {
        std::string members;
        glm::vec3 translation;
        float rotation;
        glm::vec3 scale;
    };
    const ReadCase cases[] = {
        {R"("Transform": {})", {0, 0, 0}, 0, {1, 1, 1}},
        {R"("Transform": {"translation": [-400, 250.5, 0]})", {-400, 250.5f, 0}, 0, {1, 1, 1}},
        {R"("Transform": {"rotation": 90, "scale": [64, 32.5, 1]})", {0, 0, 0}, 90, {64, 32.5f, 1}},
        {R"("Sprite": {}, "Transform": {"translation": [1, 2, 3], "rotation": -12.25, "scale": [4, 5, 6]})",
         {1, 2, 3},
         -12.25f,
         {4, 5, 6}},
    };
    for (const ReadCase& row : cases)
    {
        SCOPED_TRACE(row.members);
        Transform transform;
        transform.Read(ObjectFile(row.members));
        EXPECT_EQ(transform.translation, row.translation);
        EXPECT_EQ(transform.rotation, row.rotation);
        EXPECT_EQ(transform.scale, row.scale);
        // After a read the transform is marked dirty, so its next GetMatrix rebuilds the matrix.
        EXPECT_TRUE(transform.dirty);
    }
}

TEST(TransformReadDeathTest, MalformedMembersStopNamingTheFileAndKey)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    trindle::JsonFileScope scope(kp::test::kInlineObjectFile);
    struct BrokenCase
    {
        std::string text;
        const char* expected;
    };
    // ObjectFile wraps the given members in a complete object file. The last two texts are raw:
    // one has no "GameObject" key and one is empty.
    const BrokenCase cases[] = {
        {ObjectFile(R"("Transform": {"translation": [1, 2, 3, 4]})"), "\"translation\" holds exactly three"},
        {ObjectFile(R"("Transform": {"scale": [1, 2]})"), "\"scale\" holds exactly three"},
        {ObjectFile(R"("Transform": {"rotation": "90"})"), "\"rotation\" is a number"},
        {ObjectFile(R"("Transform": {"translation": [1, "2", 3]})"), "\"translation\\[1\\]\" is a number"},
        {ObjectFile(R"("Transform": [1, 2, 3])"), "\"Transform\" is an object"},
        {ObjectFile(""), "\"Transform\" is present"},
        {R"({"Object": {}})", "\"GameObject\" is present"},
        {"", "exists and is not empty"},
    };
    for (const BrokenCase& broken : cases)
    {
        SCOPED_TRACE(broken.text);
        Transform transform;
        // Every message is expected to start with the file's path, with its dots escaped for the
        // regular expression.
        EXPECT_DEATH(transform.Read(broken.text),
                     std::string("Malformed JSON asset \"\\./Assets/GameObjects/Inline\\.json\".*") +
                         broken.expected);
    }
}
} // namespace
