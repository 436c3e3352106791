// ZkPanningDevice: what the panner asks of the output device it pans for. The device keeps the
// speaker layouts, the virtual-point clouds and the ambisonic decoding matrices built from its
// speaker angles; the panner reads them, and caches a decoding matrix it has just built. The panner
// declares these calls here, below the output layer, and only ever holds the device by pointer;
// the output device defines them (Output/CZkOutputDevicePanningSide.cpp).
//
// Threading: every call but PanningRule needs the device lock held (it is recursive, so a panner
// holding it may call the cache functions). Ownership: the pointers handed out stay valid while the
// lock is held.
#pragma once

#include <Platform/PlatformLock.h>
#include <ZK/SoundEngine/Common/ZkChannelConfig.h>

#include <cstdint>

class CZkOutputDevice;
struct ZkSpeakerLayout;

namespace ZkPanningDevice
{
ZK::Platform::ZkCriticalSection& Lock(CZkOutputDevice& device);
// The output settings' panning rule (1: the stereo law on a stereo output).
uint32_t PanningRule(const CZkOutputDevice& device);
// The layout of a speaker configuration (LFE ignored); null when it cannot be built.
const ZkSpeakerLayout* SpeakerLayout(CZkOutputDevice& device, ZkChannelConfig config);
// The cloud of virtual points of n spatialised channels (planar or 3-D): count records of
// (x, y, z, 0). False when it cannot be built.
bool VirtualPoints(CZkOutputDevice& device, uint32_t channels, bool threeD, const float*& points, uint32_t& count);
// The decoding-matrix cache keyed by (input, output): Find copies a cached matrix of floatCount floats
// and answers true on a hit; Add keeps a copy (false when out of memory).
bool FindDecodingMatrix(CZkOutputDevice& device, ZkChannelConfig input, ZkChannelConfig output, float* matrix,
                        uint32_t floatCount);
bool AddDecodingMatrix(CZkOutputDevice& device, ZkChannelConfig input, ZkChannelConfig output, const float* matrix,
                       uint32_t floatCount);
} // namespace ZkPanningDevice
