/*
 * Puts a hierarchy node on and off the engine's list of nodes updated each frame.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkContainerPlayContext.h"

#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

namespace ZK::SoundEngine
{
ZKRESULT CZkContainerPlayContext::RegisterForUpdates(CZkHierarchyNode* node)
{
    return node != nullptr && node->JoinUpdatedNodes() ? ZK_Success : ZK_Fail;
}

ZKRESULT CZkContainerPlayContext::UnregisterFromUpdates(CZkHierarchyNode* node)
{
    // A node that still counts plays or virtual plays stays on the list; the call succeeds either
    // way.
    if (node != nullptr && node->PlayCount() <= 0 && node->VirtualCount() <= 0)
        node->LeaveUpdatedNodes();
    return ZK_Success;
}
} // namespace ZK::SoundEngine
