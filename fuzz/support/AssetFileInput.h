// For the fuzz entries of the game's object and scene files, which the game reads from paths under
// "./Assets" of the folder it runs in: the input is written to a file of its own in a temporary
// folder, and the entry hands the reader that file (or a path that leads to it from
// "./Assets/Spaces"), while everything the file names (meshes, sprite sources, images, child
// objects, archetypes) is the game's own, found under "./Assets" as the game finds it. The entries
// run in the repository root, as the game does (ctest's replay and make fuzz both do).
//
// A refused read stops the game (a malformed asset), which frees nothing on its way out: what a
// refused read allocated is not a leak. ReadingAssetFiles runs a read with LeakSanitizer told to
// ignore it; a read that is accepted runs again with leak checking on, so that its leaks are found.
//
// Threading: one thread. Ownership: the temporary folder is the entry's, removed at exit.
#pragma once

#include "Engine/Fade.h"
#include "Engine/MeshManager.h"
#include "Engine/SpriteSourceManager.h"
#include "Engine/Timer.h"
#include "support/AssetRejection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace kp::fuzz
{
class AssetFileInput
{
public:
    // The file "<name>.json" in a new temporary folder.
    explicit AssetFileInput(const std::string& name)
        : m_folder(std::filesystem::temp_directory_path() /
                   ("kp-fuzz-" + name + "-" + std::to_string(static_cast<long>(getpid()))))
    {
        if (!std::filesystem::is_directory("./Assets/Spaces") || !std::filesystem::is_directory("./Assets/GameObjects"))
        {
            std::fprintf(stderr, "run this fuzz entry in the repository root, where ./Assets is\n");
            std::abort();
        }
        std::filesystem::create_directories(m_folder);
        m_stem = m_folder / name;
    }
    ~AssetFileInput()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    AssetFileInput(const AssetFileInput&) = delete;
    AssetFileInput& operator=(const AssetFileInput&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string Path() const { return m_stem.string() + ".json"; }
    // The name that "./Assets/Spaces/<name>.json" turns into this file.
    std::string SceneName() const
    {
        return "../../" + std::filesystem::relative(m_stem, std::filesystem::current_path()).string();
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_stem;
};

// What the game's shutdown frees of the records that reading objects makes (sprite sources, timers,
// meshes, fades), freed after each input as the game frees them at its end.
inline void ReleaseGameRecords()
{
    SpriteSourceManager::DestroyAll();
    DeleteAllTimers();
    MeshManager::DestroyAll();
    DeleteAllFades();
}

// Runs `read` (which deletes the objects it made), then frees the game's records; see the header's
// note on leaks.
template <typename Read>
void ReadingAssetFiles(Read&& read)
{
    bool accepted = false;
    if (__lsan_disable != nullptr)
        __lsan_disable();
    RejectingMalformedAssets(
        [&]
        {
            read();
            accepted = true;
        });
    if (__lsan_enable != nullptr)
        __lsan_enable();
    ReleaseGameRecords();
    if (accepted && __lsan_disable != nullptr)
    {
        RejectingMalformedAssets(read);
        ReleaseGameRecords();
    }
}
} // namespace kp::fuzz
