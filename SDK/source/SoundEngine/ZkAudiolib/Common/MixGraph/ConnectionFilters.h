// The filter pair of one mix connection: the connection's two filter values from the rays its
// listener hears (ZkMixInstanceView's RayListener) on the connection's path (its type: 0 dry, 1 and
// 2 the aux sends): the attenuation and the environment of the connection's input, as
// CZkPositioningMath::ComputeListenerFilters computes them, stored in the connection (both
// kNoFiltering without such a ray) and in each ray.
//
// Threading: the connection's mix context, on the audio thread. Ownership: nothing owned.
#pragma once

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkMixerInputContext;
struct ZkRay;

void ComputeConnectionListenerFilters(ZkRay* rays, uint32_t rayCount, CZkMixerInputContext& connection);
} // namespace ZK::SoundEngine
