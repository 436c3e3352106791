// What containers do to the playing instances of their children, here beside the instances: a
// layer's crossfade gain set on the instances below a child, and a switch container letting the
// plays of a child it left finish on their own.
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSwitchContainerNode.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkContextPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

namespace ZK::SoundEngine
{
namespace
{
// Contribution kinds of a layer's gain: for a value of the instance's game object, or global.
constexpr uint8_t kObjectGain = 0;
constexpr uint8_t kGlobalGain = 1;

bool Below(const CZkHierarchyNode* node, const CZkHierarchyNode* ancestor)
{
    for (; node != nullptr; node = node->Parent())
    {
        if (node == ancestor)
            return true;
    }
    return false;
}
} // namespace

void CZkContainerLayer::PushGain(CZkLayerAssociation& association, const ZkRTPCKey& key, float gain,
                                 const CZkRTPCOverrideFilter* filter)
{
    const uint8_t kind = key.gameObject != nullptr ? kObjectGain : kGlobalGain;
    auto apply = [&](CZkPlayingInstance& instance) {
        if (!key.Matches(instance.Key()) || (filter != nullptr && filter->IsOverridden(instance.Key())))
            return;
        instance.SetContribution(this, kind == kObjectGain ? kGlobalGain : kObjectGain, 1.0f, true);
        instance.SetContribution(this, kind, gain, false);
    };
    if (key.playingID != 0 && association.InstanceCount() > kTrackedInstancesScanned && g_pPlayingMgr != nullptr)
    {
        // Fewer instances to look at through the playing id than through the association.
        if (const ZkPlayingInstanceList* list = g_pPlayingMgr->FindPlayingID(key.playingID))
        {
            for (CZkPlayingInstance* instance : *list)
            {
                if (instance != nullptr && Below(instance->Node(), association.child))
                    apply(*instance);
            }
        }
        return;
    }
    for (uint32_t index = 0; index < association.InstanceCount(); ++index)
        apply(*association.Instance(index));
}

void CZkSwitchContainerNode::LetChildFinish(const CZkHierarchyNode& child, CZkGameObject* object)
{
    for (CZkPlayingInstance* instance = CZkActiveInstances::First(); instance != nullptr;
         instance = instance->pNextActive)
    {
        const CZkHierarchyNode* node = instance->Node();
        if (instance->GameObjectOf() != object || node == nullptr || (node != &child && !node->IsDescendantOf(&child)))
            continue;
        if (auto* continuing = dynamic_cast<CZkContextPlayingInstance*>(instance))
            continuing->LeaveContainer(this);
        else
            instance->StopLooping();
    }
}
} // namespace ZK::SoundEngine
