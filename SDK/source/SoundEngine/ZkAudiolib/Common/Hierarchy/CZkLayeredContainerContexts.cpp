// CZkLayeredContainerNode: the contexts of continuous plays: children started and stopped as the
// layers' parameters move, and the actions that reach the contexts.
#include "ZkAudiolib/Common/Hierarchy/CZkLayeredContainerNode.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Hierarchy/CZkLayerPlayContext.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

namespace ZK::SoundEngine
{
namespace
{
// A child that leaves a continuous play stops at once.
constexpr uint32_t kImmediateStopCurve = 4;
} // namespace

uint32_t CZkLayeredContainerNode::ContextCount() const
{
    uint32_t count = 0;
    // Walks the singly linked list, so the cost grows with the number of plays.
    for (const CZkLayerPlayContext* context = m_contexts; context != nullptr; context = context->next)
        ++count;
    return count;
}

void CZkLayeredContainerNode::OnChildAudibilityChanged(ZkUniqueID childID, bool nowSilent, const ZkRTPCKey& key,
                                                       const CZkRTPCOverrideFilter* filter)
{
    // The reference taken here is dropped at the end, so the container outlives any stop inside
    // the loop.
    AddRef(); // a stop may end the container's last play
    for (CZkLayerPlayContext* context = m_contexts; context != nullptr;)
    {
        // next is read before the step, so the walk goes on even if the current context leaves the
        // list.
        CZkLayerPlayContext* next = context->next;
        const ZkRTPCKey contextKey = context->Key();
        ZkLayerChildState* state = context->FindChild(childID);
        // Skips contexts that do not hold the child, whose key does not match, or whose key an
        // override filter covers.
        if (state == nullptr || !key.Matches(contextKey) || (filter != nullptr && filter->IsOverridden(contextKey)))
        {
            context = next;
            continue;
        }
        if (nowSilent)
        {
            // Only the change from 0 to 1 stops the child. For example, when a second layer goes
            // silent, the count moves from 1 to 2 and nothing more happens.
            if (++state->silentLayers == 1)
                StopChild(*context, childID);
        }
        else if (state->silentLayers > 0 && --state->silentLayers == 0)
        {
            StartChild(*context, childID);
        }
        context = next;
    }
    Release();
}

ZKRESULT CZkLayeredContainerNode::StartChild(CZkLayerPlayContext& context, ZkUniqueID childID)
{
    CZkHierarchyNode* child = FindChild(childID);
    // A child id the container does not hold gives ZK_InvalidID.
    if (child == nullptr)
        return ZK_InvalidID;
    PlayLaunchParams params;
    context.FillPlayParams(params);
    const ZKRESULT result = PlayChild(child, params);
    // The params' arrays are freed once the play call returns, whatever its result.
    params.FreeArrays();
    return result;
}

void CZkLayeredContainerNode::StopChild(CZkLayerPlayContext& context, ZkUniqueID childID)
{
    CZkHierarchyNode* child = FindChild(childID);
    if (child == nullptr)
        return;
    // Builds a stop with no transition and the immediate curve for the context's game object and
    // playing id.
    ZkActionParams stop;
    stop.code = ZkActionCode_Stop;
    stop.gameObject = context.gameObject;
    stop.playingID = context.playingID;
    stop.transitionTime = 0;
    stop.curve = kImmediateStopCurve;
    // A context without a game object stops the child globally.
    stop.isGlobal = context.gameObject == nullptr;
    child->ExecuteAction(stop);
    // Actions still pending for that child, object and playing id are stopped as well, when an
    // event manager exists.
    if (EngineEvents::HasEventManager())
        EngineEvents::StopPendingActions(child, context.gameObject, context.playingID);
}

ZKRESULT CZkLayeredContainerNode::ExecuteAction(const ZkActionParams& params)
{
    // The contexts get the action before the base container does, unless the action excepts this
    // node.
    if (!IsExcepted(params))
        ApplyActionToContexts(params);
    return CZkChildContextContainer::ExecuteAction(params);
}

void CZkLayeredContainerNode::ApplyActionToContexts(const ZkActionParams& params)
{
    // The reference keeps the container alive while actions remove contexts, and next is read
    // before each step for the same reason.
    AddRef();
    for (CZkLayerPlayContext* context = m_contexts; context != nullptr;)
    {
        CZkLayerPlayContext* next = context->next;
        ApplyActionToContext(*context, params);
        context = next;
    }
    Release();
}

void CZkLayeredContainerNode::ApplyActionToContext(CZkLayerPlayContext& context, const ZkActionParams& params)
{
    if (!context.Matches(params.gameObject, params.playingID))
        return;
    switch (params.code)
    {
    // Stop and TargetNotification end the context; Pause and Resume only set its flag; any other
    // code leaves it as it is.
    case ZkActionCode_Stop:
    case ZkActionCode_TargetNotification:
        RemoveContext(&context);
        break;
    case ZkActionCode_Pause:
        context.paused = true;
        break;
    case ZkActionCode_Resume:
        context.paused = false;
        break;
    default:
        break;
    }
}

void CZkLayeredContainerNode::RemoveContext(CZkLayerPlayContext* context)
{
    // Walks the links to the one that points at context. A context not in the list is left alone.
    CZkLayerPlayContext** link = &m_contexts;
    while (*link != nullptr && *link != context)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = context->next;
    // The context is dropped from the play registry first, then the activity count goes down, then
    // the update registration is removed. The record goes back to the pool last.
    ZkNodePlays::RemovePlayContext(context);
    PlayCountDown(context->gameObject, false);
    CZkContainerPlayContext::UnregisterFromUpdates(this);
    CZkLayerPlayContext::Give(context); // its playing id may end here
}
} // namespace ZK::SoundEngine
