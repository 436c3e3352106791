// Sprite-source files, the sprite-source registry, and images that cannot be decoded.
#include "Engine/SpriteSource.h"

#include "AssertionRecorder.h"
#include "AssetFolder.h"
#include "Engine/SpriteSourceManager.h"
#include "support/GlContext.h"

#include <array>
#include <glad/gl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using kp::test::AssetFolder;
using kp::test::WorkingFolder;

// These are the same colours as the renderer test's sheet. WriteSheet uses them to colour each 8 x
// 8 frame, so frame 5 is (170, 100, 220).
std::array<unsigned char, 3> FrameColour(int frame)
{
    return {static_cast<unsigned char>(30 * frame + 20), static_cast<unsigned char>(200 - 20 * frame),
            static_cast<unsigned char>(frame % 2 == 0 ? 40 : 220)};
}

// The image path is taken relative to the JSON file's own folder: "ships/sheet.png" in
// ./Assets/Art/Ships.json becomes ./Assets/Art/ships/sheet.png. Reading does not load the image,
// so texture and width stay 0.
TEST(ReadSpriteSourceFile, FillsNamePathAndFrameLayout)
{
    AssetFolder folder;
    folder.Write("Assets/Art/Ships.json", kp::test::SpriteSourceJson("ShipSheet", "ships/sheet.png", 4, 2));
    // The folder changes after the file is written, since the reader is handed a path starting at
    // ./Assets.
    WorkingFolder here(folder.Root());

    SpriteSource source;
    source.numCols = 9; // overwritten: the reader starts from a new source's values
    TEResources::ReadSpriteSourceFile(source, "./Assets/Art/Ships.json");
    EXPECT_EQ(source.name, "ShipSheet");
    EXPECT_EQ(source.path, "./Assets/Art/ships/sheet.png");
    EXPECT_EQ(source.numCols, 4);
    EXPECT_EQ(source.numRows, 2);
    EXPECT_EQ(source.texture, 0u);
    EXPECT_EQ(source.width, 0);
}

TEST(ReadSpriteSourceFileDeathTest, BrokenFilesStopNamingTheFileAndKey)
{
    // The threadsafe style re-runs the test program for each death, so the child builds its state
    // anew instead of sharing a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct BrokenCase
    {
        const char* file;
        const char* text; // null: the file is not written
        const char* expected;
    };
    // Each expected text is a regular expression that must match the dying child's output after
    // the shared "Malformed JSON asset" prefix. A missing file and an empty one fail the same
    // existence check.
    const BrokenCase cases[] = {
        {"Missing", nullptr, "Missing\\.json.*exists"},
        {"Empty", "", "Empty\\.json.*exists"},
        {"Truncated", R"({"SpriteSource": {"name": "a", )", "Truncated\\.json.*valid JSON"},
        {"NoPath", R"({"SpriteSource": {"name": "a", "numCols": 1, "numRows": 1}})",
         "NoPath\\.json.*\"path\" is present"},
        {"ColsText", R"({"SpriteSource": {"name": "a", "path": "a.png", "numCols": "4", "numRows": 1}})",
         "ColsText\\.json.*\"numCols\" is a 32-bit integer"},
        {"ZeroRows", R"({"SpriteSource": {"name": "a", "path": "a.png", "numCols": 4, "numRows": 0}})",
         "ZeroRows\\.json.*\"numRows\" is at least 1"},
        {"NegativeCols", R"({"SpriteSource": {"name": "a", "path": "a.png", "numCols": -2, "numRows": 1}})",
         "NegativeCols\\.json.*\"numCols\" is at least 1"},
        {"RootArray", R"([{"SpriteSource": {}}])", "RootArray\\.json.*\"SpriteSource\" is looked up"},
        // No image holds a frame for each of these: the sheet would draw nothing.
        {"ColsInt32Max",
         R"({"SpriteSource": {"name": "a", "path": "a.png", "numCols": 2147483647, "numRows": 1}})",
         "ColsInt32Max\\.json.*\"numCols\" times \"numRows\" is at most the texels"},
        {"FramesBeyondTexels",
         R"({"SpriteSource": {"name": "a", "path": "a.png", "numCols": 4097, "numRows": 4096}})",
         "FramesBeyondTexels\\.json.*\"numCols\" times \"numRows\" is at most the texels"},
    };
    // All files are written first, with a null text skipped so Missing never exists; the folder
    // then changes once for the whole loop.
    AssetFolder folder;
    for (const BrokenCase& broken : cases)
    {
        if (broken.text != nullptr)
        {
            folder.Write(std::string("Assets/Art/") + broken.file + ".json", broken.text);
        }
    }
    WorkingFolder here(folder.Root());
    for (const BrokenCase& broken : cases)
    {
        SCOPED_TRACE(broken.file);
        SpriteSource source;
        EXPECT_DEATH(
            TEResources::ReadSpriteSourceFile(source, std::string("./Assets/Art/") + broken.file + ".json"),
            std::string("Malformed JSON asset.*") + broken.expected);
    }
}

// m_here is declared after m_folder because it reads m_folder.Root() when built; it is destroyed
// first, so the working folder is put back before m_folder goes.
class SpriteSourceManagerTest : public ::testing::Test
{
protected:
    // 4 x 2 frames of 8 texels make a 32 x 16 image, and Sheet.json points at it.
    void SetUp() override
    {
        ASSERT_TRUE(m_context.IsReady()) << m_context.Error();
        m_folder.WriteSheet("Assets/Art/sheet.png", 4, 2, 8, FrameColour);
        m_folder.Write("Assets/Art/Sheet.json", kp::test::SpriteSourceJson("Sheet", "sheet.png", 4, 2));
    }
    // Runs while the context member still exists, so textures are deleted with GL current, and the
    // next test starts with an empty registry.
    void TearDown() override { SpriteSourceManager::DestroyAll(); }

    // width and height must be the texture's true size, because glGetTexImage writes the whole
    // level into this buffer of width * height * 4 bytes.
    static std::vector<unsigned char> Texels(unsigned texture, int width, int height)
    {
        std::vector<unsigned char> texels(static_cast<size_t>(width * height * 4));
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }

    kp::test::GlContext m_context{16, 16};
    AssetFolder m_folder;
    WorkingFolder m_here{m_folder.Root()};
};

TEST_F(SpriteSourceManagerTest, LoadsOnceAndSharesBySameName)
{
    kp::test::AssertionRecorder recorder;
    SpriteSource* sheet = SpriteSourceManager::Get("Sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->name, "Sheet");
    EXPECT_EQ(sheet->path, "./Assets/Art/sheet.png");
    EXPECT_EQ(sheet->numCols, 4);
    EXPECT_EQ(sheet->numRows, 2);
    EXPECT_EQ(sheet->width, 32);
    EXPECT_EQ(sheet->height, 16);
    EXPECT_NE(sheet->texture, 0u);
    EXPECT_TRUE(recorder.All().empty());

    // Frame 5 is column 1 of row 1: its texels have frame 5's colour.
    const std::vector<unsigned char> texels = Texels(sheet->texture, 32, 16);
    // Texel (11, 11) lies 3 texels into column 1, row 1 of frames, at byte (11 * 32 + 11) * 4 =
    // 1452. The check holds only if the texture's first row is the image's top row.
    const size_t frame5Texel = (static_cast<size_t>(1 * 8 + 3) * 32 + (1 * 8 + 3)) * 4;
    const auto colour = FrameColour(5);
    EXPECT_EQ(texels[frame5Texel + 0], colour[0]);
    EXPECT_EQ(texels[frame5Texel + 1], colour[1]);
    EXPECT_EQ(texels[frame5Texel + 2], colour[2]);

    // The second request reads nothing: with the file gone it still answers the same source.
    std::filesystem::remove(m_folder.Root() / "Assets/Art/Sheet.json");
    EXPECT_EQ(SpriteSourceManager::Get("Sheet"), sheet);
    EXPECT_EQ(SpriteSourceManager::Entries().size(), 1u);
    // Find matches names exactly, so "sheet" in lower case finds nothing.
    EXPECT_EQ(SpriteSourceManager::Find("sheet"), nullptr);
    EXPECT_EQ(SpriteSourceManager::Find("Sheet"), sheet);
}

TEST_F(SpriteSourceManagerTest, AFileNamingAnotherSourceIsLoadedAgainAtEveryRequest)
{
    m_folder.Write("Assets/Art/Alias.json", kp::test::SpriteSourceJson("RealName", "sheet.png", 4, 2));
    SpriteSource* first = SpriteSourceManager::Get("Alias");
    SpriteSource* second = SpriteSourceManager::Get("Alias");
    // The registry keeps the file's inner name, RealName. A request for Alias therefore never
    // finds an entry, so the file is read again and a new source is added each time.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name, "RealName");
    // Entries lists the newest source first, and Get("RealName") answers the newer of the two
    // sources with that name.
    EXPECT_EQ(SpriteSourceManager::Entries(), (std::vector<SpriteSource*>{second, first}));
    EXPECT_EQ(SpriteSourceManager::Get("RealName"), second);
}

TEST_F(SpriteSourceManagerTest, AnImageThatCannotBeDecodedIsReportedAndTheSourceGoesOn)
{
    // A PNG signature followed by text that is no image makes decoding fail; Lost names a file
    // that does not exist.
    m_folder.Write("Assets/Art/broken.png", "\x89PNG\r\n\x1a\n and nothing of an image");
    m_folder.Write("Assets/Art/Broken.json", kp::test::SpriteSourceJson("Broken", "broken.png", 2, 1));
    m_folder.Write("Assets/Art/Lost.json", kp::test::SpriteSourceJson("Lost", "no_such.png", 1, 1));
    for (const char* name : {"Broken", "Lost"})
    {
        SCOPED_TRACE(name);
        kp::test::AssertionRecorder recorder;
        SpriteSource* source = SpriteSourceManager::Get(name);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(SpriteSourceManager::Find(name), source);
        // Each source keeps a one-texel texture of (255, 0, 255, 255), with width and height left
        // at 0, and one report naming its image path.
        EXPECT_NE(source->texture, 0u);
        EXPECT_EQ(source->width, 0);
        EXPECT_EQ(source->height, 0);
        ASSERT_EQ(recorder.All().size(), 1u);
        EXPECT_NE(recorder.All()[0].detail.find(source->path), std::string::npos) << recorder.All()[0].detail;
        EXPECT_EQ(Texels(source->texture, 1, 1), (std::vector<unsigned char>{255, 0, 255, 255}));
    }
}

using SpriteSourceManagerDeathTest = SpriteSourceManagerTest;

// What a sprite-source file names must be an image the game can read without end and draw: the
// program stops naming the file, instead of growing without bound or drawing nothing.
TEST_F(SpriteSourceManagerDeathTest, ImagesThatCannotServeTheSheetStopNamingTheFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* name;
        std::string image;
        int columns;
        int rows;
        std::string expected;
    };
    // Dot-dot parts past the filesystem root stay at the root, so this path reaches /dev/zero from
    // ./Assets/Art however deep the test folder lies.
    const std::string zero = "../../../../../../../../../../../../../../../../dev/zero";
    // Zero climbs out of the asset folder and Folder names the Art folder itself. 33 columns or 17
    // rows each exceed the 32 x 16 sheet by one.
    const Case cases[] = {
        {"Zero", zero, 1, 1,
         "Game file \"\\./Assets/Art/" + std::string("(\\.\\./)+dev/zero") +
             "\" \\(named in \"\\./Assets/Art/Zero\\.json\"\\) is refused: it lies outside"},
        {"Folder", ".", 1, 1,
         "named in \"\\./Assets/Art/Folder\\.json\"\\) is refused: it is not a regular file"},
        // The sheet is 32 x 16 texels.
        {"Columns", "sheet.png", 33, 1, "Columns\\.json.*\"numCols\" is at most the image's width"},
        {"Rows", "sheet.png", 1, 17, "Rows\\.json.*\"numRows\" is at most the image's height"},
    };
    for (const Case& row : cases)
    {
        m_folder.Write(std::string("Assets/Art/") + row.name + ".json",
                       kp::test::SpriteSourceJson(row.name, row.image, row.columns, row.rows));
    }
    // As many frames as texels is still a sheet. (Checked first: each death test's child makes the
    // test's folder anew, and this process's working folder goes with the old one.)
    m_folder.Write("Assets/Art/Texels.json", kp::test::SpriteSourceJson("Texels", "sheet.png", 32, 16));
    // 32 x 16 frames on a 32 x 16 image give one texel per frame, the most that is accepted.
    EXPECT_EQ(SpriteSourceManager::Get("Texels")->numCols, 32);
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_DEATH(SpriteSourceManager::Get(row.name), row.expected);
    }
}

TEST_F(SpriteSourceManagerTest, DestroyAllDeletesTheTextures)
{
    // DestroyAll deletes the GL texture as well as the entry, so the name stops being a texture;
    // TearDown's later DestroyAll then runs on an empty registry.
    const unsigned texture = SpriteSourceManager::Get("Sheet")->texture;
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    SpriteSourceManager::DestroyAll();
    EXPECT_TRUE(SpriteSourceManager::Entries().empty());
    EXPECT_EQ(glIsTexture(texture), GL_FALSE);
}
} // namespace
