/*
 * Builds a library path from a folder, a name and ".so", converts it to UTF-8 and loads it through
 * the platform module layer. It then hands the library's exported plug-in list to PluginRegistry.
 * Append clips every write to the path buffer, and ResultOfLoad maps platform load statuses to
 * engine results. Once registered, the module handle is dropped, so the library is never unloaded
 * here.
 */
#include "ZkAudiolib/Common/Plugins/PluginLibrary.h"

#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include "Platform/PlatformModule.h"
#include "Platform/PlatformText.h"

#include <cwchar>

namespace ZK::SoundEngine
{
namespace
{
constexpr wchar_t kLibraryExtension[] = L".so";
constexpr char kPluginListSymbol[] = "g_pZKPluginList";

// Appends text to path at length, never past the last character before the terminator.
void Append(wchar_t (&path)[kPluginPathCapacity], size_t& length, const wchar_t* text)
{
    // Stops at capacity - 1 so the terminator always fits. With length 1022 and text "abc", only
    // 'a' is written and length becomes 1023.
    for (; *text != L'\0' && length < kPluginPathCapacity - 1; ++text)
        path[length++] = *text;
    path[length] = L'\0';
}

ZKRESULT ResultOfLoad(ZK::Platform::ModuleStatus status)
{
    // Any status not listed here is reported as ZK_Fail.
    switch (status)
    {
    case ZK::Platform::ModuleStatus::Ok:
        return ZK_Success;
    case ZK::Platform::ModuleStatus::NotFound:
        return ZK_FileNotFound;
    case ZK::Platform::ModuleStatus::BadFormat:
        return ZK_NotImplemented;
    case ZK::Platform::ModuleStatus::OutOfMemory:
        return ZK_InsufficientMemory;
    default:
        return ZK_Fail;
    }
}
} // namespace

size_t BuildPluginDllPath(wchar_t (&path)[kPluginPathCapacity], const wchar_t* name, const wchar_t* folder)
{
    size_t length = 0;
    path[0] = L'\0';
    // A given folder wins even when empty. An empty folder appends nothing and adds no '/', so the
    // path is the bare name.
    const wchar_t* base = folder != nullptr ? folder : PluginRegistry::PluginFolder();
    if (base != nullptr)
    {
        Append(path, length, base);
        // Example: folder "plugins", name "Foo" gives "plugins/Foo.so"; a folder "plugins/" gives
        // the same.
        if (length > 0 && path[length - 1] != L'/')
            Append(path, length, L"/");
    }
    Append(path, length, name);
    Append(path, length, kLibraryExtension);
    return length;
}

ZKRESULT RegisterPluginDLL(const wchar_t* name, const wchar_t* folder)
{
    if (name == nullptr)
        return ZK_InvalidParameter;
    // No folder at all: a bare name would go through the system's library search path.
    if (folder == nullptr && PluginRegistry::PluginFolder() == nullptr)
        return ZK_InvalidParameter;
    wchar_t path[kPluginPathCapacity];
    BuildPluginDllPath(path, name, folder);
    // A wide character becomes at most 4 UTF-8 bytes.
    char systemPath[kPluginPathCapacity * 4];
    // The whole path must convert into the buffer; otherwise the call reports a missing file.
    if (!ZK::Platform::WideToUtf8Exact(path, systemPath, sizeof(systemPath)))
        return ZK_FileNotFound; // no file can carry that name
    ZK::Platform::ZkModule library;
    const ZKRESULT loaded = ResultOfLoad(ZK::Platform::LoadModule(systemPath, library));
    if (loaded != ZK_Success)
        return loaded;
    void* symbol = nullptr;
    // The symbol is the address of the exported pointer variable, so it is dereferenced once below
    // to get the head node.
    if (ZK::Platform::FindModuleSymbol(library, kPluginListSymbol, symbol) != ZK::Platform::ModuleStatus::Ok)
    {
        ZK::Platform::UnloadModule(library);
        return ZK_InvalidFile;
    }
    PluginRegistry::RegisterList(*static_cast<ZK::ZkPluginRegistrationNode**>(symbol));
    return ZK_Success;
}
} // namespace ZK::SoundEngine
