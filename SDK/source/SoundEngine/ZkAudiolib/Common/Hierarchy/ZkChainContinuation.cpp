/*
 * Finds the item a play chain continues with, popping finished items from its top, and queues it
 * when the previous item could not start. ResolveNext loops until a playlist yields a node or the
 * chain ends: an empty chain is released, and a child-context item goes through PopContextItem. A
 * playlist with no next entry goes through PopPlaylistItem, which also lowers the path depth.
 * QueueAfterFailure holds its own chain reference across that walk and delays the play by
 * MinimumLeadSamples.
 */
#include "ZkAudiolib/Common/Hierarchy/ZkChainContinuation.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Hierarchy/CZkChildContextContainer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayChain.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>

namespace ZK::SoundEngine::ZkChainContinuation
{
namespace
{
void PopTop(CZkPlayChain& chain)
{
    chain.Items().Last().Release();
    chain.Items().Erase(chain.Items().Length() - 1);
}
} // namespace

bool ResolveNext(CZkPlayChain*& chain, ZkPlayPath& path, CZkGameObject* object, ZkPlayingID playingID,
                 ZkChainNext& next)
{
    while (chain != nullptr)
    {
        // An empty chain ends the walk with the caller's reference released and chain null, which
        // is how false reports the end.
        if (chain->Items().IsEmpty())
        {
            chain->Release();
            chain = nullptr;
            break;
        }
        CZkPlayChainItem& top = chain->Items().Last();
        if (top.childContexts != nullptr)
        {
            PopContextItem(chain);
            continue;
        }
        // A top item that is not a playlist's yields no node and is popped like a finished
        // playlist item.
        auto* playlist = dynamic_cast<CZkPlaylistContainerNode*>(top.container);
        int32_t index = -1;
        CZkHierarchyNode* node = playlist != nullptr ? playlist->SelectForChain(top, object, index) : nullptr;
        if (node != nullptr)
        {
            // Depth 0: the playlist's level lies too deep to be recorded.
            if (path.depth >= 1 && path.depth <= ZkPlayPath::kMaxLevels)
                path.indices[path.depth - 1] = static_cast<uint16_t>(index);
            next.node = node;
            next.transitionKind = playlist->TransitionKind();
            next.transitionTimeMs = next.transitionKind >= kTransitionOverlap && next.transitionKind <= kTransitionDelay
                                        ? playlist->GetTransitionTime(object, playingID)
                                        : 0.0f;
            return true;
        }
        PopPlaylistItem(*chain, path);
    }
    return false;
}

void PopContextItem(CZkPlayChain*& chain)
{
    // The children of that container share the chain that came into it: the last one to leave
    // continues it.
    CZkPlayChainItem& top = chain->Items().Last();
    CZkChildContextContainer* contexts = top.childContexts;
    CZkPlayChain* incoming = top.chainRef;
    top.chainRef = nullptr;
    // When the item carried no incoming chain, nothing is handed over and the walk stays on the
    // current chain.
    CZkPlayChain* handed = incoming != nullptr ? contexts->HandOverChainRef(incoming) : nullptr;
    // The container counted this chain for the child it made it for; that child has left it. (The
    // caller holds the chain: the container's reference is not its last.)
    contexts->ReleaseChainRef(chain);
    PopTop(*chain);
    // The container handed back the incoming chain, so the current chain's reference is given back
    // and the walk continues on the outer chain.
    if (handed != nullptr)
    {
        chain->Release();
        chain = handed;
    }
}

void PopPlaylistItem(CZkPlayChain& chain, ZkPlayPath& path)
{
    PopTop(chain);
    // For example, depth 4 with only level 1 continuous checks levels 2 and 1 and gets 2; at depth
    // 0 the depth stays 0.
    path.depth = path.depth > 0 ? path.ContinuousDepthBelow(path.depth - 1) : 0;
}

ZKRESULT QueueAfterFailure(const PlayLaunchParams& record)
{
    // Works on a copy with the path trimmed to its continuous levels, so the caller's record is
    // left as it was.
    PlayLaunchParams next = record;
    next.path.TrimToContinuous();
    CZkPlayChain* chain = record.playChain;
    if (chain == nullptr)
        return ZK_Fail;
    // A reference of its own, since ResolveNext may release the chain or swap it for an outer one.
    chain->AddRef();
    ZkChainNext found;
    ZKRESULT result = ZK_Fail;
    if (ResolveNext(chain, next.path, next.gameObject, next.playingID, found))
    {
        next.playChain = chain;
        result = QueuePlay(found.node, next, MinimumLeadSamples(), 0, nullptr);
        // The node reference ResolveNext took for the caller is given back whether or not queuing
        // succeeded.
        found.node->Release();
    }
    // Null here means ResolveNext already released the chain at its end.
    if (chain != nullptr)
        chain->Release();
    return result;
}

uint32_t MinimumLeadSamples()
{
    // For example, 2 look-ahead frames at 512 frames per buffer give 3 × 512 = 1536 samples; the
    // max keeps a zero buffer size from yielding 0.
    return (GetEngineSettings().lookAheadFrames + 1) * std::max<uint32_t>(ZkAudioSettings::FramesPerBuffer(), 1);
}
} // namespace ZK::SoundEngine::ZkChainContinuation
