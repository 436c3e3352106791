#include "AllocatorContenders.h"

#include "Support/BenchMemory.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
void* OursMalloc(size_t size) { return ZK::MemoryMgr::Malloc(ZkMemID_Default, size); }
void OursFree(void* block) { ZK::MemoryMgr::Free(ZkMemID_Default, block); }

constexpr const char* kStaticTlsTunable = "glibc.rtld.optional_static_tls=65536";

// Runs before main: starts the program again, with the same arguments, with room in the static TLS
// area for a late-loaded jemalloc. Without /proc or on failure the program goes on (jemalloc is then
// reported as not available).
const bool s_staticTlsRoom = [] {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "optional_static_tls"))
        return true;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (size_t start = 0; start < all.size();)
    {
        const size_t end = all.find('\0', start);
        words.push_back(all.substr(start, end - start));
        start = end == std::string::npos ? all.size() : end + 1;
    }
    if (words.empty())
        return false;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string value = tunables ? std::string(tunables) + ":" + kStaticTlsTunable : kStaticTlsTunable;
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv.data());
    return false;
}();

// A library loaded with its symbols kept to itself (RTLD_LOCAL, and its own references bound to
// itself first), so it serves only the calls made through the pointers taken from it.
void* LoadLocal(const char* library)
{
    return dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
}

void* g_jemalloc = nullptr;
using MallocxFn = void* (*)(size_t, int);
using DallocxFn = void (*)(void*, int);
MallocxFn g_mallocx = nullptr;
DallocxFn g_dallocx = nullptr;
void* JemallocMalloc(size_t size) { return g_mallocx(size, 0); }
void JemallocFree(void* block) { g_dallocx(block, 0); }

} // namespace

Allocator AllocatorContender(const std::string& name)
{
    if (name == "ours")
    {
        EnsureMemoryMgr();
        return {OursMalloc, OursFree, &ZK::MemoryMgr::TermForThread};
    }
    if (name == "glibc")
        return {std::malloc, std::free};
    if (name == "mimalloc")
    {
        static void* s_library = LoadLocal("libmimalloc.so.2");
        if (!s_library)
            return {};
        return {reinterpret_cast<MallocFn>(dlsym(s_library, "mi_malloc")), reinterpret_cast<FreeFn>(dlsym(s_library, "mi_free"))};
    }
    if (name == "jemalloc")
    {
        if (!g_jemalloc)
        {
            g_jemalloc = LoadLocal("libjemalloc.so.2");
            if (!g_jemalloc)
                return {};
            g_mallocx = reinterpret_cast<MallocxFn>(dlsym(g_jemalloc, "mallocx"));
            g_dallocx = reinterpret_cast<DallocxFn>(dlsym(g_jemalloc, "dallocx"));
        }
        if (!g_mallocx || !g_dallocx)
            return {};
        return {JemallocMalloc, JemallocFree};
    }
    return {};
}

