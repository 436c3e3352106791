// CZkMixerInputContext: life cycle and what a mixer plug-in reads of its input.
#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"

#include "ZkAudiolib/Common/MixGraph/CZkMixContext.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"
#include "ZkAudiolib/Common/GameObjects/ZkRay.h"

#include <algorithm>
#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
// Scales the input's 0..100 percent values to 0..1; for example, a ratio of 75 reads as 0.75.
constexpr float kPercent = 0.01f;
} // namespace

CZkMixerInputContext::CZkMixerInputContext(CZkMixContext& input, CZkMixBus& destination, CZkMixContext* related,
                                           uint32_t type, bool sendCapable)
    : connectionType(type), m_input(&input), m_destination(&destination), m_related(related),
      m_inputIsBus(input.IsBus())
{
    // This assigns rather than ORs, so the flags start from the send-capable bit alone.
    // IsSilentThisFrame later needs that bit together with the below-threshold bit.
    flags = sendCapable ? kFlagSecond : 0;
    // The listener is the destination's (per-listener bus), else the input's own game object.
    const ZkGameObjectID busListener = destination.GetKeyGameObjectID();
    // For example, a per-listener bus keyed to one game object makes every connection into it read
    // that object's rays, while a bus keyed to all game objects leaves each input with its own.
    listenerID = busListener != ZK_ALL_GAME_OBJECTS ? busListener : input.View().gameObjectID;
    // The inline entry slot must be in its empty state (allocator set, filter initialised) before
    // AddEntry hands it out while there is no block.
    ResetState(m_firstEntry);
}

CZkMixerInputContext::~CZkMixerInputContext()
{
    // Removing from the last index means RemoveEntry never has to move an entry into a freed slot.
    while (m_count > 0)
        RemoveEntry(m_count - 1);
    if (m_block != nullptr)
    {
        // Every slot of the block was built with placement new in GrowEntries, so each of the
        // m_capacity slots is destroyed by hand before the raw memory goes back to the pool. The
        // inline entry is destroyed as a member.
        for (uint32_t i = 0; i < m_capacity; ++i)
            m_block[i].~ZkMixInputEntry();
        ZK::MemoryMgr::Free(kEntryPool, m_block);
    }
}

CZkHierarchyNode* CZkMixerInputContext::GetOutputBusNode() const { return m_destination->GetBusNode(); }

ZkChannelConfig CZkMixerInputContext::GetOutputConfig() const { return m_destination->GetChannelConfig(); }

ZK::IZkPluginParam* CZkMixerInputContext::GetAttachedParams() const { return m_input->GetAttachedParams(); }

ZK::IZkVoiceInfo* CZkMixerInputContext::GetInputVoiceInterface() const { return m_input->GetVoiceInfo(); }

ZK::IZkGameObjectInfo* CZkMixerInputContext::GetInput() const { return m_input->GetGameObjectInfo(); }

float CZkMixerInputContext::GetPositioningRatio() const { return m_input->View().positioning.ratio * kPercent; }

uint32_t CZkMixerInputContext::GetPannerMode() const { return m_input->View().positioning.PannerMode(); }

void CZkMixerInputContext::GetPannerPosition(float& x, float& y, float& z) const
{
    const ZkMixPositioning& positioning = m_input->View().positioning;
    // Each pan value is a percentage scaled to -1..1 and clamped; for example, a panX of 150 gives
    // 1.5, which is kept at 1.0.
    x = std::clamp(positioning.panX * kPercent, -1.0f, 1.0f);
    y = std::clamp(positioning.panY * kPercent, -1.0f, 1.0f);
    z = std::clamp(positioning.panZ * kPercent, -1.0f, 1.0f);
}

bool CZkMixerInputContext::IsPannerFlagSet() const
{
    return (m_input->View().positioning.flags & ZkMixPositioning::kFlagPanner) != 0;
}

uint32_t CZkMixerInputContext::GetSpatialMode() const { return m_input->View().positioning.SpatialMode(); }

uint32_t CZkMixerInputContext::GetSpatialKind() const { return m_input->View().positioning.SpatialKind(); }

uint32_t CZkMixerInputContext::GetListenerRecordCount() const { return m_input->CountListenerRecords(listenerID); }

ZKRESULT CZkMixerInputContext::GetListenerRecord(uint32_t index, ZkRay& record) const
{
    return m_input->GetListenerRecord(listenerID, index, record);
}

float CZkMixerInputContext::EvaluateCurveB(uint32_t index) const
{
    ZkRay record;
    // A missing record reads as a curve value of 0 rather than an error, so the plug-in gets a
    // number for every index.
    if (GetListenerRecord(index, record) != ZK_Success)
        return 0.0f;
    return m_input->EvaluateCurveB(record.distance) * kPercent;
}

float CZkMixerInputContext::EvaluateCurveA(uint32_t index) const
{
    ZkRay record;
    if (GetListenerRecord(index, record) != ZK_Success)
        return 0.0f;
    return m_input->EvaluateCurveA(record.distance) * kPercent;
}

const ZkMixPositioning* CZkMixerInputContext::ForwardToPositioning() const { return &m_input->View().positioning; }

void CZkMixerInputContext::GetVolumeMatrices(float* current, float* previous) const
{
    const uint32_t inputs = m_input->GetOutputConfig().NumChannels();
    const ZkChannelConfig output = GetOutputConfig();
    // Only the first entry's matrices are offered to the plug-in; with no entry there is nothing
    // to copy.
    const ZkMixInputEntry* entry = m_count != 0 ? &Entry(0) : nullptr;
    // An object destination counts the entry's objects (its configuration word) as its channels.
    const uint32_t outputs = output.Type() == ZkChannelConfigType_Objects && entry != nullptr
                                 ? ZkChannelConfig(entry->configWord).NumChannels()
                                 : output.NumChannels();
    // For example, a 2-channel input gives 2 rows of RowFloats(outputs) floats each, and the
    // caller's buffers must hold that many floats.
    const size_t floats = static_cast<size_t>(inputs) * ZkVolumeMatrixPair::RowFloats(outputs);
    // Matrices of the wrong size, or not yet allocated, are not copied; the caller gets all-zero
    // matrices of the size it asked for instead.
    if (entry == nullptr || !entry->matrices.IsAllocated() || entry->matrices.MatrixFloats() != floats)
    {
        std::memset(current, 0, floats * sizeof(float));
        std::memset(previous, 0, floats * sizeof(float));
        return;
    }
    std::memcpy(current, entry->matrices.current, floats * sizeof(float));
    std::memcpy(previous, entry->matrices.previous, floats * sizeof(float));
}
} // namespace ZK::SoundEngine
