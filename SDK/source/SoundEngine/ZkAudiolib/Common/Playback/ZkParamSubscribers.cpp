// The subscribers' side of the game-parameter manager's calls (Parameters/ZkParamSubscribers.h):
// each untyped target is the subscriber its kind names.
#include "ZkAudiolib/Common/Parameters/ZkParamSubscribers.h"

#include "ZkAudiolib/Common/Effects/CZkEffectContext.h"
#include "ZkAudiolib/Common/Effects/ZkEffectRecords.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Playback/CZkNodeInstanceBase.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

namespace ZK::SoundEngine::ZkParamSubscribers
{
void SetNodeInstanceValue(void* instance, uint16_t bit, float value)
{
    // The untyped instance must be a CZkNodeInstanceBase. The value goes in with the byte size of
    // a float.
    static_cast<CZkNodeInstanceBase*>(instance)->SetBuiltInParamValue(bit, value, sizeof(float));
}

void SetEffectValue(void* context, ZkUniqueID paramID, uint16_t bit, uint8_t combineMode, float value)
{
    // The value is recorded as a game-parameter contribution to the effect context, keyed by
    // paramID and bit and combined by combineMode.
    CZkEffectParams::SetParam(*static_cast<CZkEffectContext*>(context), kContributionGameParam, paramID, bit,
                              combineMode, value);
}

bool HasSwitchManager()
{
    // ApplySwitch uses the switch manager without checking it, so this check must come first.
    return g_pSwitchMgr != nullptr;
}

void ApplySwitch(void* group, float curveOutput, const ZkRTPCKey& key, const CZkRTPCOverrideFilter* filter)
{
    g_pSwitchMgr->ApplyRTPCSwitch(group, curveOutput, key, filter);
}

void AddLayerRef(void* layer)
{
    // Every AddLayerRef call needs one ReleaseLayerRef call on the same layer.
    static_cast<CZkContainerLayer*>(layer)->AddRef();
}

void ReleaseLayerRef(void* layer)
{
    static_cast<CZkContainerLayer*>(layer)->Release();
}

void RefreshLayer(void* layer, bool hasParameter)
{
    static_cast<CZkContainerLayer*>(layer)->Refresh(hasParameter);
}

bool IsLayerOwnerPlaying(void* layer)
{
    return static_cast<CZkContainerLayer*>(layer)->IsOwnerPlaying();
}

void LayerParameterChanged(void* layer, const ZkRTPCKey& key, float oldValue, float newValue,
                           const CZkRTPCOverrideFilter* filter)
{
    // Argument order here is old value, then new value.
    static_cast<CZkContainerLayer*>(layer)->OnParameterChanged(key, oldValue, newValue, filter);
}

void LayerPropertyChanged(void* layer, uint32_t bit, float newValue, float oldValue)
{
    // The order is reversed from LayerParameterChanged: new value first, then old value.
    static_cast<CZkContainerLayer*>(layer)->ForwardPropertyChange(bit, newValue, oldValue);
}

ZKRESULT RegisterScopedParameter(CZkPlayingInstance& instance, ZkUniqueID parameterID)
{
    return instance.RegisterScopedParameter(parameterID);
}

ZKRESULT RegisterScopedParameter(ZkPlayingID playingID, ZkUniqueID parameterID)
{
    // With no playing manager this returns ZK_Fail, while the instance overload always forwards.
    if (g_pPlayingMgr == nullptr)
        return ZK_Fail;
    return g_pPlayingMgr->RegisterScopedParameter(playingID, parameterID);
}

ZkUniqueID NodeID(const CZkHierarchyNode& node)
{
    return node.ID();
}

ZKRESULT GetInheritedProperties(CZkHierarchyNode& node, CZkKeyedParamTarget* target, uint64_t mask, bool includeBus)
{
    // Both this call and ClearInheritedSubscriptions take the same mask and includeBus, so a
    // subscription can be undone with the arguments it was made with.
    return node.GetInheritedProperties(target, mask, includeBus);
}

ZKRESULT ClearInheritedSubscriptions(CZkHierarchyNode& node, CZkKeyedParamTarget* target, uint64_t mask,
                                     bool includeBus)
{
    return node.ClearInheritedSubscriptions(target, mask, includeBus);
}
} // namespace ZK::SoundEngine::ZkParamSubscribers
