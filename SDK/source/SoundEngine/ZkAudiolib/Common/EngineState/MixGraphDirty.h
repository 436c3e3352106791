// The mix graph's dirty mark: what the renderer's next graph update must do. 0 nothing, 1 refresh
// the buses' connections, 2 rebuild every bus. Whoever changes routing, listeners, bus
// configurations or output devices marks it, at whatever layer it sits; the renderer reads and
// clears it (CZkAudioRenderer's SetGraphDirty, GraphDirty and ClearGraphDirty are these).
//
// Threading: engine thread, under the global engine lock; the value is an atomic.
// Ownership: one process-wide value.
#pragma once

#include <cstdint>

namespace ZK::SoundEngine::MixGraphDirty
{
constexpr int32_t kClean = 0;
constexpr int32_t kRefresh = 1;
constexpr int32_t kRebuildAll = 2;

// level 0 refreshes, level 1 rebuilds; a pending rebuild stays.
void Mark(uint32_t level);
void MarkRebuildAll();
int32_t Get();
// The graph update took it into account.
void Clear();
} // namespace ZK::SoundEngine::MixGraphDirty
