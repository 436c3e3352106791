// The plays' side of the sound objects' calls (Hierarchy/ZkNodePlays.h).
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

namespace ZK::SoundEngine::ZkNodePlays
{
void RequestLimiterRebuild()
{
    CZkActiveInstances::RequestLimiterRebuild();
}

void SetLimiterRebuildBlocked(bool blocked)
{
    CZkActiveInstances::SetLimiterRebuildBlocked(blocked);
}

ZKRESULT CheckNodeLimit(CZkInstanceLimiter* limiter, uint16_t maxCount, float priority, CZkGameObject* object,
                        bool equalPriorityRefused, bool useBehaviour, CZkHierarchyNode*& stoppedNode,
                        uint8_t stopReason)
{
    // stoppedNode is an out-reference passed straight through, so the caller sees whatever node
    // the limit check stopped.
    return CZkActiveInstances::CheckNodeLimit(limiter, maxCount, priority, object, equalPriorityRefused,
                                              useBehaviour, stoppedNode, stopReason);
}

ZKRESULT RegisterLimiter(CZkInstanceLimiter* limiter)
{
    return CZkActiveInstances::RegisterLimiter(limiter);
}

ZKRESULT UnregisterLimiter(CZkInstanceLimiter* limiter)
{
    return CZkActiveInstances::UnregisterLimiter(limiter);
}

void AddPlayContext(CZkContainerPlayContext* context)
{
    // AddPlayContext and RemovePlayContext form a pair on the same active-instance registry that
    // ActOnPlayContexts walks.
    CZkActiveInstances::AddPlayContext(context);
}

void RemovePlayContext(CZkContainerPlayContext* context)
{
    CZkActiveInstances::RemovePlayContext(context);
}

void ActOnPlayContexts(const ZkActionParams& params)
{
    CZkActiveInstances::ActOnPlayContexts(params);
}

void AddPlayingIDRef(ZkPlayingID playingID)
{
    // Without a playing manager, adding a playing-ID reference is silently skipped, and
    // RemovePlayingIDRef below skips the same way, so the pair stays balanced.
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->AddPlayingIDRef(playingID);
}

void RemovePlayingIDRef(ZkPlayingID playingID)
{
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->RemovePlayingIDRef(playingID);
}

ZKRESULT PlaySound(CZkHierarchyNode* node, const ZkMediaRef& media, PlayLaunchParams& params)
{
    // params is passed non-const, so the sound node's launch can change the caller's parameters.
    return CZkPlayingInstance::PlaySoundNode(node, media, params);
}
} // namespace ZK::SoundEngine::ZkNodePlays
