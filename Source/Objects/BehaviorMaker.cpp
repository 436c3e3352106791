#include "Objects/BehaviorMaker.h"

namespace
{
// A plain pointer, constant-initialised: a program may install its maker from a static
// initialiser without depending on the order of initialisation.
const BehaviorMaker* installedMaker = nullptr;
} // namespace

void InstallBehaviorMaker(const BehaviorMaker* maker)
{
    installedMaker = maker;
}

const BehaviorMaker* InstalledBehaviorMaker()
{
    return installedMaker;
}
