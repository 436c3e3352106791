// A working folder for the game in the build tree: every file of the repository's "Assets" copied
// and every file of "Trindle_Ostrel" linked into a folder tree of its own, so that one file can be
// replaced. The assets are copied: the game refuses an image whose link leads out of its "Assets".
// Each user names its folder: tests run in parallel.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace kp::test
{
class GameFolder
{
public:
    explicit GameFolder(const std::string& name)
        : m_root(std::filesystem::path(KP_TEST_OUTPUT_DIR) / "game_folders" / name)
    {
        namespace fs = std::filesystem;
        fs::remove_all(m_root);
        for (const char* top : {"Assets", "Trindle_Ostrel"})
        {
            const fs::path from = fs::path(KP_SOURCE_DIR) / top;
            fs::create_directories(m_root / top);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from))
            {
                const fs::path to = m_root / top / fs::relative(entry.path(), from);
                if (entry.is_directory())
                    fs::create_directories(to);
                else if (std::string(top) == "Assets")
                    fs::copy_file(entry.path(), to);
                else
                    fs::create_symlink(entry.path(), to);
            }
        }
    }
    // Puts `text` in place of the file at `relative` (for example "Assets/Spaces/SplashScreen.json").
    void Replace(const std::string& relative, const std::string& text) const
    {
        std::filesystem::remove(m_root / relative);
        std::ofstream(m_root / relative, std::ios::binary) << text;
    }
    std::string Root() const { return m_root.string(); }

private:
    std::filesystem::path m_root;
};
} // namespace kp::test
