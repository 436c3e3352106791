// ZkConnectionRayScratch: room for a connection's rays and the sharing of its positions.
#include "ZkAudiolib/Common/MixGraph/ZkConnectionRayScratch.h"

namespace ZK::SoundEngine
{
bool ZkConnectionRayScratch::ReserveRays(uint32_t count)
{
    return m_rays.Reserve(count) == ZK_Success && m_gains.Reserve(count) == ZK_Success &&
           m_items.Reserve(count) == ZK_Success && m_matrices.Reserve(count) == ZK_Success &&
           m_directions.Reserve(count) == ZK_Success && m_widths.Reserve(count) == ZK_Success &&
           m_weights.Reserve(count) == ZK_Success && m_shares.Reserve(count) == ZK_Success;
}

bool ZkConnectionRayScratch::ReserveEntries(uint32_t count) { return m_freshEntries.Reserve(count) == ZK_Success; }
} // namespace ZK::SoundEngine
