// The game's object-file reader over arbitrary bytes, as an object file whose meshes, sprite
// sources, images and child files are the game's own, with the GL stand-in making the meshes and
// textures: an object is read whole or the file is refused; a read object and its copy hold their
// children, each with its parent set, and are deleted whole.
#include "Game/GameInstall.h"
#include "Objects/GameObject.h"
#include "support/AssetFileInput.h"
#include "support/GlStandIn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void CheckChildren(const GameObject& object)
{
    for (const GameObject* child : object.children)
    {
        if (child == nullptr || child->parent != &object)
            std::abort();
        CheckChildren(*child);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kp::fuzz::UseGlStandIn();
    // The game's behaviours are read as the program reads them.
    InstallGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kp::fuzz::AssetFileInput input("ObjectFileFuzz");
    input.Write(data, size);
    kp::fuzz::ReadingAssetFiles(
        []
        {
            GameObject object;
            object.ReadFromFile(input.Path().c_str());
            CheckChildren(object);
            GameObject copy;
            copy.CopyConstruct(object);
            CheckChildren(copy);
        });
    return 0;
}
