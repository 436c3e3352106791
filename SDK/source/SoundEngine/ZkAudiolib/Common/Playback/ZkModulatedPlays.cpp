// The plays' side of a modulator instance's calls (Modulators/ZkModulatedPlays.h).
#include "ZkAudiolib/Common/Modulators/ZkModulatedPlays.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

namespace ZK::SoundEngine::ZkModulatedPlays
{
void AddNodeRef(CZkHierarchyNode* node)
{
    node->AddRef();
}

void ReleaseNode(CZkHierarchyNode* node)
{
    node->Release();
}

void StopVoice(CZkPlayingInstance* voice)
{
    // Both StopVoice and StopOwnedVoices stop through this call, with a fade argument of 0 on a
    // linear curve.
    voice->StopWithFade(0, ZkCurveInterpolation_Linear, true);
}

void StopPendingPlaysCarrying(const CZkModulatorInstance* instance)
{
    // With no event manager nothing is forwarded and the call does nothing.
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingPlaysCarrying(instance);
}

void StopNodeTarget(CZkHierarchyNode* node, CZkGameObject* gameObject, ZkPlayingID playingID)
{
    // Pending actions for this node, game object and playing ID are cleared first. The stop action
    // below runs whether or not an event manager exists.
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingActions(node, gameObject, playingID);
    node->ExecuteAction(ZkActionCode_Stop, gameObject, 0, ZkCurveInterpolation_Linear, playingID);
}

void AddOwnerRef(CZkNodeInstanceRecord* record)
{
    record->AddModulatorRef();
}

void ReleaseOwner(CZkNodeInstanceRecord* record)
{
    record->ReleaseModulatorRef();
}

bool HasPlayEnded(const CZkNodeInstanceRecord* record)
{
    return record->HasPlayEnded();
}

bool HasPlayingIDEnded(ZkPlayingID playingID)
{
    // A playing ID of 0 never counts as ended, and neither does any ID when there is no playing
    // manager. For example, ID 7 counts as ended only once the manager can no longer find it.
    return playingID != 0 && g_pPlayingMgr != nullptr && g_pPlayingMgr->FindPlayingID(playingID) == nullptr;
}

void StopOwnedVoices(CZkNodeInstanceRecord* record, const CZkModulatorInstance* instance)
{
    // A stop only marks the instance (it ends, and leaves the record, when its end is applied
    // later): the record's list stays as it is during the walk.
    record->ForEachInstance([instance](CZkPlayingInstance* voice) {
        // Voices without links are skipped; only voices whose links hold this modulator instance
        // are stopped.
        const CZkModulatorLinks* links = voice->ModulatorLinks().links;
        if (links != nullptr && links->Holds(instance))
            StopVoice(voice);
    });
}

void NotifyOwnerNodeParamChange(CZkIndexedObject* ownerNode, ZK::ZkArray<ZkModulatorLinkEntry>& entries,
                                ZkUniqueID modulatorID, CZkRegisteredObj* gameObject)
{
    // The owner of a target list is a hierarchy node.
    static_cast<CZkHierarchyNode*>(ownerNode)->NotifyParamChange(entries, modulatorID, gameObject);
}

void CollectLayerModulatorTargets(const void* layer, ZK::ZkArray<ZkModulatorLinkEntry>& entries,
                                  ZkUniqueID modulatorID)
{
    // The untyped layer must be a CZkContainerLayer, because it is cast without a check.
    static_cast<const CZkContainerLayer*>(layer)->CollectModulatorTargets(entries, modulatorID);
}

bool RegisterScopedModulator(CZkPlayingInstance& instance, ZkUniqueID modulatorID)
{
    // Only ZK_Success gives true; every other result gives false.
    return instance.RegisterScopedModulator(modulatorID) == ZK_Success;
}

bool RegisterScopedModulator(ZkPlayingID playingID, ZkUniqueID modulatorID)
{
    // Without a playing manager this gives false without trying.
    return g_pPlayingMgr != nullptr && g_pPlayingMgr->RegisterScopedModulator(playingID, modulatorID) == ZK_Success;
}
} // namespace ZK::SoundEngine::ZkModulatedPlays
