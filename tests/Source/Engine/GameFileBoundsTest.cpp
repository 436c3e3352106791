// Game files read with a bound: what is not a regular file, a file larger than its kind may hold,
// and an image whose path leads out of the assets folder are refused before a byte is read, and a
// refused file named by a data file stops the program naming both. Huge files are sparse (no disk
// is written) and endless ones are "/dev/zero" and a pipe no one writes.
#include "AssetFolder.h"
#include "Engine/AssetsFolder.h"
#include "Engine/BoundedFile.h"
#include "Engine/PngImage.h"
#include "Engine/TEResources.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;
using kp::test::AssetFolder;
using kp::test::WorkingFolder;
using TEResources::BoundedFileOutcome;

constexpr std::uint64_t kBound = 100;

// The test's asset folder with the special files the cases use: a pipe, a sparse file of 3 GiB,
// files of exactly the bound and one byte more, and links into and out of the folder.
class SpecialFiles
{
public:
    SpecialFiles()
    {
        const fs::path art = m_folder.Root() / "Assets" / "Art";
        EXPECT_EQ(::mkfifo((art / "pipe.png").c_str(), 0600), 0);
        m_folder.Write("Assets/Art/huge.png", "");
        fs::resize_file(art / "huge.png", std::uint64_t{3} << 30);
        m_folder.Write("Assets/Art/bound.txt", std::string(kBound, 'b'));
        m_folder.Write("Assets/Art/over.txt", std::string(kBound + 1, 'o'));
        m_folder.Write("Assets/Art/real.png", "x");
        m_folder.Write("outside.png", "x");
        fs::create_symlink("real.png", art / "inner_link.png");
        fs::create_symlink("../../outside.png", art / "outer_link.png");
        fs::create_symlink("/dev/zero", art / "zero_link.png");
    }
    const fs::path& Root() const { return m_folder.Root(); }

private:
    AssetFolder m_folder;
};

class GameFileBoundsTest : public ::testing::Test
{
protected:
    SpecialFiles m_files;
    WorkingFolder m_here{m_files.Root()};
};

TEST_F(GameFileBoundsTest, ReadBoundedFileReadsOnlyRegularFilesWithinTheBound)
{
    struct Case
    {
        const char* path;
        BoundedFileOutcome outcome;
        const char* fault;
    };
    const Case cases[] = {
        {"./Assets/Art/bound.txt", BoundedFileOutcome::kRead, ""},
        {"./Assets/Art/over.txt", BoundedFileOutcome::kRefused, "is larger than 100 bytes"},
        {"./Assets/Art/huge.png", BoundedFileOutcome::kRefused, "is larger than 100 bytes"},
        {"./Assets/Art/pipe.png", BoundedFileOutcome::kRefused, "is not a regular file but a pipe"},
        {"/dev/zero", BoundedFileOutcome::kRefused, "is not a regular file but a character device"},
        {"./Assets/Art/zero_link.png", BoundedFileOutcome::kRefused,
         "is not a regular file but a character device"},
        {"./Assets/Art", BoundedFileOutcome::kRefused, "is not a regular file but a folder"},
        {"./Assets/Art/none.png", BoundedFileOutcome::kCannotOpen,
         "cannot be opened: No such file or directory"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.path);
        const TEResources::BoundedFile file = TEResources::ReadBoundedFile(row.path, kBound);
        EXPECT_EQ(file.outcome, row.outcome);
        EXPECT_EQ(file.fault.rfind(row.fault, 0), 0u) << file.fault;
        EXPECT_EQ(file.bytes.size(), row.outcome == BoundedFileOutcome::kRead ? kBound : 0u);
    }
}

TEST_F(GameFileBoundsTest, LiesInsideFolderJudgesThePathWithDotsAndLinksResolved)
{
    struct Case
    {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"./Assets/Art/real.png", true},
        {"./Assets/Art/none.png", true}, // need not exist
        {"./Assets/Art/../Mesh/../Art/real.png", true},
        {"./Assets/Art/inner_link.png", true},
        {"./Assets/Art/outer_link.png", false},
        {"./Assets/Art/../../outside.png", false},
        {"./Assets/Art/../../../../../../../../../../dev/zero", false},
        {"/dev/zero", false},
        {"./Assets", false},
        {"./Assets/", false},
        {"./AssetsOther/a.png", false},
        {"./Assets/Art/none/../../../outside.png", false},
    };
    for (const Case& row : cases)
    {
        EXPECT_EQ(TEResources::LiesInsideFolder(row.path, TEResources::kAssetsFolder), row.inside)
            << row.path;
    }
    EXPECT_FALSE(TEResources::LiesInsideFolder("./Assets/Art/real.png", "./NoSuchFolder"));
}

using GameFileBoundsDeathTest = GameFileBoundsTest;

TEST_F(GameFileBoundsDeathTest, RefusedFilesStopNamingTheFileAndWhatIsWrong)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* path;
        const char* says;
    };
    const Case images[] = {
        {"./Assets/Art/pipe.png", "is not a regular file but a pipe"},
        {"./Assets/Art/huge.png", "is larger than 75497472 bytes"},
        {"./Assets/Art/zero_link.png", "lies outside the folder \"./Assets\""},
        {"./Assets/Art/../../../../../../../../../../dev/zero", "lies outside the folder \"./Assets\""},
        {"./Assets/Art/outer_link.png", "lies outside the folder \"./Assets\""},
        {"./Assets/Art", "is not a regular file but a folder"},
    };
    for (const Case& image : images)
    {
        SCOPED_TRACE(image.path);
        EXPECT_DEATH(TEResources::PngImage::Read(image.path, INT_MAX, TEResources::kAssetsFolder),
                     std::string("Game file \"\\./Assets/Art.*\" is refused: it ") + image.says);
    }
    // The text files of the game (objects, scenes, meshes, sprite sources, shaders) share the bound.
    const Case texts[] = {
        {"./Assets/Art/pipe.png", "is not a regular file but a pipe"},
        {"./Assets/Art/huge.png", "is larger than 1048576 bytes"},
        {"./Assets/Art/zero_link.png", "is not a regular file but a character device"},
    };
    for (const Case& text : texts)
    {
        SCOPED_TRACE(text.path);
        EXPECT_DEATH(TEResources::ReadTextFile(text.path),
                     std::string("Game file \".*\" is refused: it ") + text.says);
    }
}
} // namespace
