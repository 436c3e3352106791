/*
 * Keeps a game object's listener state: a transform with a frame of front, top and side vectors
 * derived from it, a scaling factor, and optional per-channel volume offsets held both in decibels
 * and as linear gains. Each change recomputes what depends on it, then queues the listener as
 * dirty with the registry manager. The registry later marks dirty the emitters routed to that
 * listener. SetSpatialization and GetListenerSpatializationImpl reach a listener by game object id
 * through the registry, and only SetSpatialization creates it when missing.
 */
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"

#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"

#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
constexpr ZkMemoryId kOffsetPool = ZkMemID_GameObjects;
constexpr uint32_t kOffsetGroup = 4; // offsets are stored in whole groups of 4 floats

// Cross product a × b; for top (0,1,0) and front (0,0,1), RecomputeFrame's Cross(top, front) gives
// side (1,0,0).
ZkVector Cross(const ZkVector& a, const ZkVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// Seeds the transform from the first position of the owner's emitter and copies its scaling
// factor; with no emitter, or an emitter with no positions, those members keep their prior values.
// The frame and dirty mark follow in every case.
ZKRESULT CZkListener::Init(ZkGameObjectID)
{
    if (const CZkEmitter* emitter = owner->Emitter())
    {
        if (emitter->PositionCount() != 0)
            m_transform = emitter->Positions()[0].transform;
        m_scalingFactor = emitter->ScalingFactor();
    }
    // The side vector derives from the transform, so the frame is rebuilt after any transform
    // change.
    RecomputeFrame();
    MarkDirty();
    return ZK_Success;
}

void CZkListener::RecomputeFrame()
{
    m_front = m_transform.front;
    m_top = m_transform.top;
    // No normalisation is done, so side is a unit vector perpendicular to both only when front and
    // top already are.
    m_side = Cross(m_top, m_front);
}

ZKRESULT CZkListener::MarkDirty() const
{
    // With no registry manager there is nowhere to queue the listener, and the call reports
    // success.
    return g_pRegistryMgr != nullptr ? g_pRegistryMgr->AddDirtyListener(owner->ID()) : ZK_Success;
}

ZKRESULT CZkListener::SetTransform(const ZkChannelEmitter& record)
{
    m_transform = record.transform;
    RecomputeFrame();
    // The result is the dirty mark's, so a failure to queue the listener reaches the caller even
    // though the transform is already stored.
    return MarkDirty();
}

ZKRESULT CZkListener::SetScalingFactor(float factor)
{
    m_scalingFactor = factor;
    return MarkDirty();
}

void CZkListener::RefreshAll()
{
    // Every listener in the component list is rebuilt and queued; a failure to queue one is
    // ignored and the walk goes on.
    for (CZkListener* listener = First(); listener != nullptr; listener = listener->Next())
    {
        listener->RecomputeFrame();
        listener->MarkDirty();
    }
}

void CZkListener::FreeOffsets()
{
    if (m_offsetBlock != nullptr)
        ZK::MemoryMgr::Free(kOffsetPool, m_offsetBlock);
    // Both views go with the block: the panning step must never read freed offsets.
    m_offsetBlock = nullptr;
    m_offsetsDB = nullptr;
    m_offsetGains = nullptr;
    m_offsetCapacity = 0;
}

ZKRESULT CZkListener::SetSpatialization(ZkGameObjectID id, bool spatialized, ZkChannelConfig config, const float* offsets)
{
    CZkRegisteredObj* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
    if (object == nullptr)
        return ZK_InvalidParameter;
    CZkListener* listener = object->GetOrCreateListener();
    if (listener == nullptr)
        return ZK_InsufficientMemory;

    listener->m_spatialized = spatialized ? 1 : 0;
    // Old offsets go first, so on any later failure return the listener holds no offsets while the
    // new spatialized flag is already stored.
    listener->FreeOffsets();
    // A null offsets array leaves the listener with no offsets; otherwise offsets must hold
    // NumChannels() values.
    if (offsets == nullptr)
        return ZK_Success;
    const uint32_t channels = config.NumChannels();
    if (channels == 0)
        return ZK_ChannelConfigWithoutChannels;
    // Rounds up to a whole group of 4: 6 channels give (6+3)/4*4 = 8, and 1 channel gives 4.
    const uint32_t capacity = (channels + kOffsetGroup - 1) / kOffsetGroup * kOffsetGroup;
    // One 16-byte-aligned block of 2*capacity floats holds the decibel array in its first half and
    // the gain array in its second; 8 channels take 64 bytes.
    auto* block = static_cast<float*>(ZK::MemoryMgr::Malign(kOffsetPool, sizeof(float) * 2 * capacity, 16));
    if (block == nullptr)
        return ZK_Fail;
    // Slots past the last channel stay 0 in both arrays.
    std::memset(block, 0, sizeof(float) * 2 * capacity);
    listener->m_offsetBlock = block;
    listener->m_offsetsDB = block;
    listener->m_offsetGains = block + capacity;
    listener->m_offsetCapacity = capacity;
    // The channel config is stored only once the block exists, on the success path.
    listener->m_config = config;
    for (uint32_t channel = 0; channel < channels; ++channel)
    {
        listener->m_offsetsDB[channel] = offsets[channel];
        // Each decibel offset is converted to a linear gain once here through ZkFastPow10, so
        // readers of the gains need no conversion.
        listener->m_offsetGains[channel] = ZkFastPow10(offsets[channel] * kDecibelsToPow10);
    }
    return ZK_Success;
}

ZKRESULT GetListenerSpatializationImpl(ZkGameObjectID id, bool& spatialized, const float*& offsetsDB,
                                       ZkChannelConfig& config)
{
    // Only reads: an unknown object, or one with no listener component, gives ZK_InvalidParameter
    // and leaves all three outputs untouched.
    const CZkRegisteredObj* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
    const CZkListener* listener = object != nullptr ? object->Listener() : nullptr;
    if (listener == nullptr)
        return ZK_InvalidParameter;
    spatialized = listener->IsSpatialized();
    offsetsDB = listener->VolumeOffsetsDB();
    config = listener->ChannelConfig();
    return ZK_Success;
}
} // namespace ZK::SoundEngine
