// ZkConnectionRayScratch: the memory a mix context pans its three-dimensional connections in, one
// connection at a time: the rays the connection's listener hears with their path gains and
// listener-space items, and, where several positions share their power, each position's matrix,
// the overlap room of the sharing and a mark per entry whose matrix pair was just made. The room
// follows the instance's ray count and the connection's entry count, however many positions the
// game sets, so no ray is left out.
//
// Threading: the audio thread, under the global engine lock, by the owning context only.
// Ownership: the context owns it; the arrays grow from the engine's memory (default pool) and keep
// their room from frame to frame, so that a steady frame allocates nothing. A growth that fails
// keeps what was there and says so: the caller mixes the connection silent for that frame.
#pragma once

#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/Positioning/CZkPositioningMath.h"

#include <cstdint>

namespace ZK::SoundEngine
{
struct ZkRay;

class ZkConnectionRayScratch
{
public:
    // Room for count rays (and the sharing of count positions). False when it cannot be had.
    bool ReserveRays(uint32_t count);
    // Room for the marks of count entries. False when it cannot be had.
    bool ReserveEntries(uint32_t count);

    const ZkRay** Rays() { return m_rays.Data(); }
    float* Gains() { return m_gains.Data(); }
    ZkPositioningRay* Items() { return m_items.Data(); }
    // Each position's matrix, by ray id (null: the position has none).
    float** Matrices() { return m_matrices.Data(); }
    ZkPointOverlapRoom OverlapRoom()
    {
        return ZkPointOverlapRoom{m_directions.Data(), m_widths.Data(), m_weights.Data(), m_shares.Data()};
    }
    // Per entry: 1 when its matrix pair was just made this frame.
    uint8_t* FreshEntries() { return m_freshEntries.Data(); }

private:
    ZK::ZkArray<const ZkRay*> m_rays;
    ZK::ZkArray<float> m_gains;
    ZK::ZkArray<ZkPositioningRay> m_items;
    ZK::ZkArray<float*> m_matrices;
    ZK::ZkArray<ZkVector> m_directions;
    ZK::ZkArray<float> m_widths;
    ZK::ZkArray<float> m_weights;
    ZK::ZkArray<float> m_shares;
    ZK::ZkArray<uint8_t> m_freshEntries;
};
} // namespace ZK::SoundEngine
