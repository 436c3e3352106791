/*
 * One relaxed atomic holds the dirty level; Clear puts it back to 0.
 */
#include "ZkAudiolib/Common/EngineState/MixGraphDirty.h"

#include <atomic>

namespace ZK::SoundEngine::MixGraphDirty
{
namespace
{
std::atomic<int32_t> g_graphDirty{kClean};
} // namespace

void Mark(uint32_t level)
{
    // Level 0 stores 1 and level 1 stores 2; a stored 2 stays until Clear.
    if (g_graphDirty.load(std::memory_order_relaxed) != kRebuildAll)
        g_graphDirty.store(static_cast<int32_t>(level) + 1, std::memory_order_relaxed);
}

void MarkRebuildAll()
{
    g_graphDirty.store(kRebuildAll, std::memory_order_relaxed);
}

int32_t Get()
{
    return g_graphDirty.load(std::memory_order_relaxed);
}

void Clear()
{
    g_graphDirty.store(kClean, std::memory_order_relaxed);
}
} // namespace ZK::SoundEngine::MixGraphDirty
