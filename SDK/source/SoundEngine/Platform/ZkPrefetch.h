// Asks the processor to bring memory into its caches ahead of its use. A hint only: it never
// faults, and an address that is not mapped is ignored. The render pass uses it where it walks
// thousands of objects that no longer stay cached from one frame to the next.
#pragma once

#include <cstddef>

namespace ZK::Platform
{
constexpr size_t kCacheLineBytes = 64;

// The cache line holding address.
inline void PrefetchLine(const char* address)
{
#if defined(__x86_64__) || defined(__i386__)
    // The instruction itself, not the compiler's builtin: the compiler counts the builtin as having
    // no effect and deletes a loop that does nothing else (every prefetch of PrefetchBytes with it).
    asm volatile("prefetcht0 %0" : : "m"(*address));
#else
    __builtin_prefetch(address);
#endif
}

// The cache line holding address, asked for with the intent to write it (a hint as well: an
// address beyond its object is harmless).
inline void PrefetchLineForWriting(const void* address)
{
    __builtin_prefetch(address, 1);
}

// Every cache line of the bytes bytes at memory (nothing for a null pointer).
inline void PrefetchBytes(const void* memory, size_t bytes)
{
    if (memory == nullptr)
        return;
    const char* const first = static_cast<const char*>(memory);
    for (size_t offset = 0; offset < bytes; offset += kCacheLineBytes)
        PrefetchLine(first + offset);
}

// Every cache line of the bytes bytes at memory, asked for with the intent to write them: a block
// about to be filled (a fresh allocation that has left the cache) has all its lines on their way at
// once, instead of one after the other as the writes reach them.
inline void PrefetchBytesForWriting(void* memory, size_t bytes)
{
    if (memory == nullptr)
        return;
    char* const first = static_cast<char*>(memory);
    for (size_t offset = 0; offset < bytes; offset += kCacheLineBytes)
        PrefetchLineForWriting(first + offset);
}

// Every cache line of an object.
template <class Object>
inline void PrefetchObject(const Object* object)
{
    PrefetchBytes(object, sizeof(Object));
}
} // namespace ZK::Platform
