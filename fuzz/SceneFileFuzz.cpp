// The game's scene-file reader over arbitrary bytes, as a scene file whose archetypes are the
// game's own object files, with the GL stand-in making their meshes and textures: a scene is built
// whole (its objects read and their behaviours initialised) or the file is refused; a built scene
// is inactive and holds no null object, and its objects are deleted whole.
#include "Game/GameInstall.h"
#include "Objects/GameObject.h"
#include "Objects/Scene.h"
#include "support/AssetFileInput.h"
#include "support/GlStandIn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kp::fuzz::UseGlStandIn();
    // The game's behaviours are read as the program reads them.
    InstallGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kp::fuzz::AssetFileInput input("SceneFileFuzz");
    input.Write(data, size);
    kp::fuzz::ReadingAssetFiles(
        []
        {
            Scene scene(input.SceneName());
            for (const GameObject* object : scene.objects.entries)
            {
                if (object == nullptr)
                    std::abort();
            }
            if (scene.active)
                std::abort();
            scene.DestroyObjects();
        });
    return 0;
}
