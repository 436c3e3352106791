// The allocators a game would otherwise pick, each behind the same two calls, so that every
// allocator benchmark measures the same contenders:
//   ours      ZK::MemoryMgr::Malloc / Free (the built-in span allocator, pool 0)
//   glibc     malloc / free
//   mimalloc  mi_malloc / mi_free       (libmimalloc, loaded on its own so it replaces nothing)
//   jemalloc  mallocx / dallocx         (libjemalloc, likewise; its thread-local block needs room in
//             the static TLS area that a library loaded late does not get by default, so the
//             program starts itself again once with that room asked for through GLIBC_TUNABLES)
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

using MallocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);

struct Allocator
{
    MallocFn allocate = nullptr;
    FreeFn release = nullptr;
    // What a thread that used the allocator calls before it ends (ours keeps per-thread caches).
    void (*threadEnd)() = nullptr;
};

inline constexpr const char* kAllocatorContenders[] = {"ours", "glibc", "mimalloc", "jemalloc"};
inline constexpr int kAllocatorContenderCount = static_cast<int>(std::size(kAllocatorContenders));

// The contender of that name; both calls null when its library is not installed.
Allocator AllocatorContender(const std::string& name);
