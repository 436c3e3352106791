// The actions the sound objects queue (Hierarchy/ZkQueuedActions.h), and the run-time play a play
// chain queues for its next item (ZkChainContinuation::QueuePlay): each is a pending action of the
// event manager, so a play never runs inside the call that queues it.
#include "ZkAudiolib/Common/Hierarchy/ZkQueuedActions.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"
#include "ZkAudiolib/Common/Events/CZkDuckRecoveryAction.h"
#include "ZkAudiolib/Common/Events/CZkDynamicPlayAction.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/Hierarchy/ZkChainContinuation.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"

#include <algorithm>

namespace ZK::SoundEngine
{
namespace
{
// The scope of the modulator instances an item hands on to the next.
constexpr int32_t kHandedModulatorScope = 1;

// A run-time play action of the node carrying a copy of record, due delaySamples from now, in a
// pending action of the record's game object and playing id. Null when either cannot be made.
CZkDynamicPlayAction* MakePendingPlay(ZkUniqueID nodeID, const PlayLaunchParams& record,
                                      uint64_t delaySamples, PendingAction*& pending)
{
    pending = nullptr;
    CZkDynamicPlayAction* play = CZkDynamicPlayAction::Create(nodeID);
    if (play == nullptr)
        return nullptr;
    const auto delay = static_cast<int32_t>(std::min<uint64_t>(delaySamples, INT32_MAX));
    if (play->SetIntProperty(ZkProp_ActionDelay, delay, 0, 0) == ZK_Success)
        pending = ZK::ZkNew<PendingAction>(PendingAction::kPool, play,
                                           static_cast<CZkRegisteredObj*>(record.gameObject));
    if (pending == nullptr)
    {
        play->Release();
        return nullptr;
    }
    play->SetPlayRecord(record);
    pending->playingID = record.playingID;
    return play;
}
} // namespace

ZKRESULT ZkQueuedActions::QueueDelayedPlay(ZkUniqueID nodeID, const PlayLaunchParams& record,
                                           uint64_t delaySamples, uint32_t sampleOffset)
{
    if (!EngineEvents::HasEventManager())
        return ZK_Fail;
    PendingAction* pending = nullptr;
    CZkDynamicPlayAction* play = MakePendingPlay(nodeID, record, delaySamples, pending);
    if (play == nullptr)
        return ZK_InsufficientMemory;
    const ZKRESULT result = EngineEvents::EnqueuePendingAction(pending, sampleOffset, false);
    play->Release();
    return result;
}

ZKRESULT ZkQueuedActions::QueueDuckRecovery(ZkUniqueID busID, uint32_t recoverySamples)
{
    return CZkDuckRecoveryAction::Queue(busID, recoverySamples);
}

ZKRESULT ZkChainContinuation::QueuePlay(CZkHierarchyNode* node, const PlayLaunchParams& record,
                                        uint32_t delaySamples, ZkTimeMs fadeInMs, CZkPlayingInstance* from)
{
    if (!EngineEvents::HasEventManager())
        return ZK_Fail;
    PendingAction* pending = nullptr;
    CZkDynamicPlayAction* play = MakePendingPlay(node->ID(), record, delaySamples, pending);
    if (play == nullptr)
        return ZK_InsufficientMemory;
    PlayLaunchParams& launch = play->PlayRecord();
    launch.fadeInTime = fadeInMs;
    launch.launchFlags = static_cast<uint8_t>(launch.launchFlags & ~PlayLaunchParams::kFlagFirstItem);
    play->SetInstance(from);
    if (from != nullptr)
    {
        // What the item hands on to the next: its path player (a path that runs on across items)
        // and its modulator instances of scope 1, which live on while the play carries them.
        (void)play->SetSharedPathPlayer(from->PathPlayer(), from->PathID(), node);
        if (from->ModulatorLinks().links != nullptr)
            from->ModulatorLinks().links->CollectInstancesWithTag(kHandedModulatorScope,
                                                                  play->ModulatorInstances());
    }
    // Forced into the list: the play runs in a later pass of the tick, never inside its caller
    // (an instance's end, which the deferred commands apply).
    ZKRESULT result = EngineEvents::EnqueuePendingAction(pending, 0, true);
    // The next item of a paused item waits paused with it (a pause of the item's node or object
    // resumes both); one due within this frame starts as the pause left it.
    if (result == ZK_Success && from != nullptr && from->IsPaused() &&
        delaySamples >= ZkAudioSettings::FramesPerBuffer())
        EngineEvents::PausePendingAction(pending);
    play->Release();
    return result;
}
} // namespace ZK::SoundEngine
