#include "Engine/FrameScenes.h"

namespace
{
// A plain pointer, constant-initialised: a program may install its scenes from a static
// initialiser without depending on the order of initialisation.
FrameScenes* installedScenes = nullptr;
} // namespace

void InstallFrameScenes(FrameScenes* scenes)
{
    installedScenes = scenes;
}

FrameScenes* InstalledFrameScenes()
{
    return installedScenes;
}
