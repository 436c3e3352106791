// ZkParamSubscribers: what the game-parameter manager asks of its subscribers that live above the
// parameters: node instances (Playback), effect contexts (Effects), switch groups (GameSyncs),
// container layers (Hierarchy), and the playing manager that keeps the parameters scoped to a
// playing id; and what a keyed parameter target asks of the node it registers with (Hierarchy). The manager holds a subscriber as an untyped target of its kind; these calls reach
// it. They are declared here, below the subscribers, and defined with them
// (Playback/ZkParamSubscribers.cpp).
//
// Threading: as the game-parameter manager (audio thread, under the global engine lock).
// Ownership: nothing is owned; AddLayerRef and ReleaseLayerRef count the manager's references.
#pragma once

#include <ZK/SoundEngine/Common/ZkRTPCKey.h>
#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkHierarchyNode;
class CZkKeyedParamTarget;
class CZkPlayingInstance;
class CZkRTPCOverrideFilter;

namespace ZkParamSubscribers
{
// A node instance's built-in parameter (bit) takes the curves' value.
void SetNodeInstanceValue(void* instance, uint16_t bit, float value);
// An effect context's contribution of the game parameter paramID to its parameter bit.
void SetEffectValue(void* context, ZkUniqueID paramID, uint16_t bit, uint8_t combineMode, float value);
// A switch group driven by a game parameter: the curve's output for the key. Only with a switch
// manager (HasSwitchManager).
bool HasSwitchManager();
void ApplySwitch(void* group, float curveOutput, const ZkRTPCKey& key, const CZkRTPCOverrideFilter* filter);

// Container layers: the manager's reference, a refresh, and the change of a parameter the layer
// follows (crossfade: OnParameterChanged; other bits: ForwardPropertyChange).
void AddLayerRef(void* layer);
void ReleaseLayerRef(void* layer);
void RefreshLayer(void* layer, bool hasParameter);
bool IsLayerOwnerPlaying(void* layer);
void LayerParameterChanged(void* layer, const ZkRTPCKey& key, float oldValue, float newValue,
                           const CZkRTPCOverrideFilter* filter);
void LayerPropertyChanged(void* layer, uint32_t bit, float newValue, float oldValue);

// Records a parameter as scoped to an instance, or to a playing id (2 without a playing manager).
ZKRESULT RegisterScopedParameter(CZkPlayingInstance& instance, ZkUniqueID parameterID);
ZKRESULT RegisterScopedParameter(ZkPlayingID playingID, ZkUniqueID parameterID);

// A keyed target and its node: the node's id, and the subscriptions of the target for the node's
// inherited properties, from the node up its parents (and its output bus chain with includeBus).
ZkUniqueID NodeID(const CZkHierarchyNode& node);
ZKRESULT GetInheritedProperties(CZkHierarchyNode& node, CZkKeyedParamTarget* target, uint64_t mask,
                                bool includeBus);
ZKRESULT ClearInheritedSubscriptions(CZkHierarchyNode& node, CZkKeyedParamTarget* target, uint64_t mask,
                                     bool includeBus);
} // namespace ZkParamSubscribers
} // namespace ZK::SoundEngine
