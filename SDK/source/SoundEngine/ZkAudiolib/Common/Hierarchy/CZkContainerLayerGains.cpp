// CZkContainerLayer: the crossfade's gains on the children's playing instances, as a value of the
// crossfade parameter changes and as an instance gathers its parameters (the gain is set on the
// instances in Playback/ContainerPlays.cpp).
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"

#include "ZkAudiolib/Common/Hierarchy/CZkLayeredContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/ZkVoiceParams.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Parameters/ZkRTPCTypes.h"

namespace ZK::SoundEngine
{
namespace
{
// The properties a layer's bindings may add to a voice.
constexpr uint32_t kVoiceProperties[] = {7, 0, 2, 3, 4};
} // namespace

// Walks the associations by index while holding references on the layer and on each child, so a
// child stopped by the owner's reaction stays valid until the walk is done with it.
ZKRESULT CZkContainerLayer::OnParameterChanged(const ZkRTPCKey& key, float oldValue, float newValue,
                                               const CZkRTPCOverrideFilter* filter)
{
    if (m_associations.IsEmpty())
        return ZK_Success;
    AddRef(); // a stopped child may take the owner's last play, and its subscriptions with it
    for (uint32_t index = 0; index < m_associations.Length(); ++index)
    {
        CZkHierarchyNode* child = m_associations[index].child;
        // An association whose child is not linked has no instances to update.
        if (child == nullptr)
            continue;
        child->AddRef();
        // Audibility is compared at both values, and only a continuous owner hears of a flip,
        // because it starts or silences whole children of its plays.
        const bool wasSilent = m_associations[index].IsSilentAt(oldValue);
        const bool nowSilent = m_associations[index].IsSilentAt(newValue);
        if (wasSilent != nowSilent && m_owner != nullptr && m_owner->IsContinuous())
            m_owner->OnChildAudibilityChanged(m_associations[index].childID, nowSilent, key, filter);
        // The context's play may have changed the array: the association is found again.
        if (index < m_associations.Length() && m_associations[index].child == child && !(wasSilent && nowSilent) &&
            child->PlayCount() > 0)
        {
            CZkLayerAssociation& association = m_associations[index];
            const float gain = association.GainAt(newValue);
            // Unity gain before and after, with no flip, means the instances already carry gain 1,
            // so nothing is pushed. For example, a curve flat at 1 between 0.2 and 0.8 pushes
            // nothing for that move, while a flip from silent to audible pushes even at gain 1.
            if (wasSilent != nowSilent || gain != 1.0f || association.GainAt(oldValue) != 1.0f)
                PushGain(association, key, gain, filter);
        }
        child->Release();
    }
    Release();
    return ZK_Success;
}

// Each association whose linked child is child tracks the instance, so the gains pushed later
// reach it.
void CZkContainerLayer::AddInstance(CZkPlayingInstance* instance, const CZkHierarchyNode* child)
{
    for (CZkLayerAssociation& association : m_associations)
    {
        if (association.child == child)
            association.AddInstance(instance);
    }
}

void CZkContainerLayer::RemoveInstance(CZkPlayingInstance* instance, const CZkHierarchyNode* child)
{
    for (CZkLayerAssociation& association : m_associations)
    {
        if (association.child == child)
            association.RemoveInstance(instance);
    }
}

// The bound properties come first; a listed property counts only when its bit is set in the mask
// and params asks for it. The crossfade gain then comes from the first association of child that
// has a curve.
void CZkContainerLayer::GetVoiceParams(ZkVoiceParams& params, const ZkRTPCKey& key, const CZkHierarchyNode* child,
                                       ZkModulatorKeyList* keys)
{
    if (keys != nullptr)
        AppendModulatorKeys(*keys);
    if (g_pRTPCMgr == nullptr)
        return;
    for (const uint32_t property : kVoiceProperties)
    {
        if ((m_propertyMask >> property & 1u) != 0 && params.Wants(property))
            params.Add(property, g_pRTPCMgr->GetModulatorValue(this, property, key));
    }
    // Without a crossfade parameter there is no gain to add.
    if (m_crossfadeID == 0)
        return;
    for (CZkLayerAssociation& association : m_associations)
    {
        if (association.child != child || !association.HasCurve())
            continue;
        bool objectSpecific = false;
        const float value = ParamValueFor(key, objectSpecific);
        const float gain = association.GainAt(value);
        // A unity gain from a value not set for the object is left out; an object-specific value
        // is set even at gain 1.
        if (gain != 1.0f || objectSpecific)
            params.SetGain(this, !objectSpecific, gain);
        return;
    }
}

void CZkContainerLayer::CollectModulatorTargets(ZK::ZkArray<ZkModulatorLinkEntry>& entries,
                                                ZkUniqueID modulatorID) const
{
    if (g_pModulatorMgr == nullptr)
        return;
    for (const uint32_t bit : CZkModulatorMgr::kLinkedBits)
    {
        // Only the linked bits held by the layer's bindings can carry a modulator's link entry,
        // and a bit with no entry for modulatorID adds nothing.
        if ((m_propertyMask >> bit & 1u) == 0)
            continue;
        ZkModulatorLinkEntry entry{};
        if (g_pModulatorMgr->GetLinkEntry(this, bit, modulatorID, entry))
            entries.AddLast(entry);
    }
}

void CZkContainerLayer::AppendModulatorKeys(ZkModulatorKeyList& keys) const
{
    // The key names the owner, so an un-owned layer appends nothing.
    if (g_pModulatorMgr != nullptr && m_owner != nullptr)
        g_pModulatorMgr->AppendEntryForKey(
            ZkModulatorTargetKey{this, m_owner, ZkRTPCSubscriberKind_LayerA, 0}, keys);
}
} // namespace ZK::SoundEngine
