// LoadFilePackage over arbitrary bytes as a package file on disk, through the game's low-level I/O
// object: the package is loaded or refused with nothing linked; a loaded one serves the files it
// names (the banks and streamed media of the seed packages, loose and per language, and an id it
// does not hold), each read whole through a standard stream of the stream manager without a read
// past what the open reported; then it unloads and leaves no package behind.
#include "support/StreamFolder.h"

#include "StreamMgr/CZkFilePackageLowLevelIOBlocking.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>

#include <cstddef>
#include <cstdint>
#include <vector>

using kp::fuzz::Check;

namespace
{
using namespace ZK::StreamMgr;

// One manager, low-level I/O object and folder for the whole run; taken down at exit.
struct Packages
{
    CZkFilePackageLowLevelIOBlocking io; // outlives the manager, whose device calls it
    kp::fuzz::StreamFolder files{"kp_package_fuzz_"};

    Packages()
    {
        Check(io.Init(kp::fuzz::StreamFolder::DeviceSettings()) == ZK_Success);
        Check(io.AddBasePath(files.BasePath().c_str()) == ZK_Success);
        SetCurrentLanguage(L"English(US)");
    }
    ~Packages() { io.Term(); }
};

// Made on first use, outside the leak check (the set-up lives for the whole run).
Packages& Instance()
{
    static Packages* packages = nullptr;
    if (packages == nullptr)
        kp::fuzz::MakeForTheWholeRun([] {
            static Packages made;
            packages = &made;
        });
    return *packages;
}

// Opens a file by id and reads it to its end in blocks; every read moves at most what was asked.
void ReadWhole(uint32_t fileId, bool bank, bool languageSpecific)
{
    ZkFileOpenFlags flags;
    flags.fileType = bank ? ZK_FileTypeSoundBank : 1;
    flags.isLanguageSpecific = languageSpecific;
    IZkStandardStream* stream = nullptr;
    const ZKRESULT opened = Instance().files.manager->CreateStandardStreamByID(fileId, &flags, ZK_OpenModeRead, stream, true);
    if (stream == nullptr)
    {
        Check(opened != ZK_Success);
        return;
    }
    std::vector<char> buffer(4096);
    for (int block = 0; block < 64; ++block)
    {
        uint32_t moved = 0;
        const ZKRESULT result = stream->Read(buffer.data(), static_cast<uint32_t>(buffer.size()), true, 50, 0.0f, moved);
        Check(moved <= buffer.size());
        if (result != ZK_Success || moved == 0)
            break;
    }
    stream->Destroy();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Packages& packages = Instance();
    packages.files.Write("input.pck", data, size);
    uint32_t packageId = 0;
    const ZKRESULT loaded = packages.io.LoadFilePackage(L"input.pck", packageId);
    Check(loaded == ZK_Success || loaded == ZK_LanguageNotFound || loaded == ZK_Fail);
    if (loaded == ZK_Fail)
    {
        Check(packages.io.PackageCount() == 0);
        return 0;
    }
    Check(packages.io.PackageCount() == 1);
    const uint32_t banks[] = {ZK::SoundEngine::GetIDFromString("Init"), ZK::SoundEngine::GetIDFromString("Main")};
    for (uint32_t bank : banks)
        ReadWhole(bank, true, false);
    for (uint32_t media : {77u, 78u, 79u})
    {
        ReadWhole(media, false, false);
        ReadWhole(media, false, true);
    }
    Check(packages.io.UnloadFilePackage(packageId) == ZK_Success);
    Check(packages.io.PackageCount() == 0);
    return 0;
}
