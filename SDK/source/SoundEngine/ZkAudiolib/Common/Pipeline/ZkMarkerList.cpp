/*
 * Moves the markers that fall inside a range of consumed input frames from a buffer's marker
 * window to the stage's output, in one pass and without allocating.
 */
#include "ZkAudiolib/Common/Pipeline/ZkMarkerList.h"

namespace ZK::SoundEngine::ZkMarkerList
{
// Render path: a single pass over the window, no allocation.
void RemoveRange(ZkPipelineMarker* markers, ZkMarkerWindow& window, uint32_t& outputCount, uint32_t start,
                 uint32_t frames)
{
    if (window.count == 0)
        return;
    // Unsigned addition: a range running past 2^32 wraps around.
    const uint32_t end = start + frames;
    uint32_t moved = 0;
    for (uint32_t i = window.first; i < window.first + window.count; ++i)
    {
        ZkPipelineMarker& marker = markers[i];
        if (start <= marker.position && marker.position < end)
        {
            marker.position = 0;
            ++moved;
        }
    }
    // The window advances by the count moved. For example, with first 3, count 4 and positions 10,
    // 20, 300 and 500, a start of 0 with 256 frames gives first 5, count 2, and outputCount grows
    // by 2.
    window.first += moved;
    window.count -= moved;
    outputCount += moved;
}
} // namespace ZK::SoundEngine::ZkMarkerList
