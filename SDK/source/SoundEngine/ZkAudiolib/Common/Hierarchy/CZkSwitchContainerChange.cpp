// A switch container following its group: value changes for the game objects it plays for, and
// the actions that end, pause and resume its per-play contexts.
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSwitchContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Hierarchy/ZkPlayContextBlocks.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

namespace ZK::SoundEngine
{
namespace
{
// Fades of a change follow a linear curve.
constexpr uint32_t kChangeFadeCurve = ZkCurveInterpolation_Linear;

// A null game object or a playing id of 0 in params matches any context: params with no object and
// playing id 7 match every context of that play.
bool Matches(const CZkSwitchPlayContext& context, const ZkActionParams& params)
{
    return (params.gameObject == nullptr || params.gameObject == context.gameObject) &&
           (params.playingID == 0 || params.playingID == context.playingID);
}
} // namespace

// An action reaching a single context goes to its container unless the container excepts it.
void CZkSwitchPlayContext::ExecuteAction(const ZkActionParams& params)
{
    if (!owner->IsExcepted(params))
        owner->ApplyActionToContext(this, params);
}

// m_subscribed is set only when Register succeeds, so a failed registration is tried again on the
// next Follow.
void CZkSwitchContainerNode::Follow()
{
    if (m_subscribed)
        return;
    m_subscribed = m_subscriber.Register(m_groupID, m_groupType) == ZK_Success;
}

void CZkSwitchContainerNode::StopFollowing()
{
    if (!m_subscribed)
        return;
    m_subscriber.Unregister();
    m_subscribed = false;
}

// Only a continuous container follows changes; while it is not playing, a value for an object is
// only stored, so a stored {V, 2} receiving V becomes {V, 3} and receiving W becomes {W, 1}.
void CZkSwitchContainerNode::OnGroupValueChanged(ZkUniqueID value, const ZkRTPCKey& key,
                                                 const CZkRTPCOverrideFilter* filter)
{
    if (!m_continuous)
        return;
    CZkGameObject* object = key.gameObject;
    if (PlayCount() <= 0 && object != nullptr)
    {
        // Not playing: the value only counts for the object's next play.
        if (g_pRegistryMgr != nullptr)
        {
            const ZkObjectValue stored = g_pRegistryMgr->GetObjectValue(object, ID());
            const uint32_t count = stored.count > 0 && stored.value == value ? stored.count + 1 : 1;
            g_pRegistryMgr->AddObjectValue(object, ID(), ZkObjectValue{value, count});
        }
        return;
    }
    AddRef(); // a stopped child may let the last other reference go
    ApplyValueChange(value, object, filter);
    Release();
}

// With an object, only its contexts switch, and only when its stored value differs; with no
// object, every context whose object's value differs and that the filter does not override
// switches, and with no contexts the stored values are cleared.
void CZkSwitchContainerNode::ApplyValueChange(ZkUniqueID value, CZkGameObject* object,
                                              const CZkRTPCOverrideFilter* filter)
{
    if (g_pRegistryMgr == nullptr)
        return;
    if (object != nullptr)
    {
        const ZkObjectValue before = g_pRegistryMgr->GetObjectValue(object, ID());
        if (before.count > 0 && before.value == value)
            return;
        // Every context is flagged or cleared before any switch starts.
        for (CZkSwitchPlayContext* context = m_contexts; context != nullptr; context = context->next)
            context->changing = context->gameObject == object;
        for (CZkSwitchPlayContext* context = m_contexts; context != nullptr; context = context->next)
        {
            if (context->changing)
            {
                context->changing = false;
                SwitchContext(*context, before, value);
            }
        }
        return;
    }
    if (m_contexts == nullptr)
    {
        g_pRegistryMgr->ClearObjectValue(ID(), nullptr);
        return;
    }
    // Every concerned context is chosen, with its object's value, before any changes: two plays
    // on one object both switch.
    for (CZkSwitchPlayContext* context = m_contexts; context != nullptr; context = context->next)
    {
        context->before = g_pRegistryMgr->GetObjectValue(context->gameObject, ID());
        ZkRTPCKey key;
        // Null for an object that is not a registered one, leaving the key without an object.
        key.gameObject = dynamic_cast<CZkRegisteredObj*>(context->gameObject);
        context->changing = (context->before.count == 0 || context->before.value != value) &&
                            (filter == nullptr || !filter->IsOverridden(key));
    }
    for (CZkSwitchPlayContext* context = m_contexts; context != nullptr; context = context->next)
    {
        if (context->changing)
        {
            context->changing = false;
            SwitchContext(*context, context->before, value);
        }
    }
}

// A value with no entry falls back to the default value, and that is the value then stored; old
// children stop or finish, then the new entry's children launch with their fade-in, and the
// object's stored value is reset to a count of 1.
void CZkSwitchContainerNode::SwitchContext(CZkSwitchPlayContext& context, ZkObjectValue before, ZkUniqueID value)
{
    const CZkSwitchValueEntry* oldEntry = before.count > 0 ? m_values.Find(before.value) : nullptr;
    const CZkSwitchValueEntry* newEntry = m_values.Find(value);
    if (newEntry == nullptr)
    {
        newEntry = m_values.Find(m_defaultValue);
        value = m_defaultValue;
    }
    StopOldChildren(oldEntry, newEntry, context.gameObject);
    if (newEntry != nullptr)
    {
        for (uint32_t index = 0; index < newEntry->children.Length(); ++index)
        {
            const ZkUniqueID childID = newEntry->children[index];
            const CZkSwitchChildSettings settings = m_settings.For(childID);
            // A child set to continue across that the old entry also has is not launched again.
            if (settings.ContinueAcross() && oldEntry != nullptr && oldEntry->Contains(childID))
                continue;
            PlayLaunchParams params;
            params.gameObject = context.gameObject;
            params.playingID = context.playingID;
            params.externalSources = context.externalSources;
            params.ownerRecord = context.ownerRecord;
            // Paired with FreeArrays after the play.
            params.AddSharedRefs();
            params.path = context.path;
            params.fadeInTime = settings.fadeInMs;
            params.fadeInCurve = kChangeFadeCurve;
            // A paused context launches its new children with play type 1.
            params.playType = context.paused ? 1 : 0;
            PlayOneChild(childID, params, false);
            params.FreeArrays();
        }
    }
    if (context.gameObject != nullptr)
        g_pRegistryMgr->AddObjectValue(context.gameObject, ID(), ZkObjectValue{value, 1});
}

void CZkSwitchContainerNode::StopOldChildren(const CZkSwitchValueEntry* oldEntry, const CZkSwitchValueEntry* newEntry,
                                             CZkGameObject* object)
{
    // No stored previous value: no old children to stop.
    if (oldEntry == nullptr)
        return;
    for (uint32_t index = 0; index < oldEntry->children.Length(); ++index)
    {
        const ZkUniqueID childID = oldEntry->children[index];
        const CZkSwitchChildSettings settings = m_settings.For(childID);
        // A child shared by both entries keeps playing only in a continuous container and with its
        // continue-across setting.
        if (m_continuous && settings.ContinueAcross() && newEntry != nullptr && newEntry->Contains(childID))
            continue;
        // The reference added here is released once the child has been handled.
        auto* child = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(childID, false));
        if (child == nullptr)
            continue; // not loaded: nothing of it plays
        if (EngineEvents::HasEventManager())
            EngineEvents::StopPendingActions(child, object, 0);
        if (settings.Mode() == CZkSwitchChildSettings::kModeStopWithFade)
            child->ExecuteAction(ZkActionCode_Stop, object, settings.fadeOutMs, kChangeFadeCurve, 0);
        else
            LetChildFinish(*child, object);
        child->Release();
    }
}

// Unlinks context through a pointer to the link that holds it, so the list head needs no special
// case, and a context not in the list is ignored; its references go, its block goes back through
// ZkPlayContextBlocks::Give, and the last context to go stops the group subscription.
void CZkSwitchContainerNode::RemoveContext(CZkSwitchPlayContext* context, bool clearValue)
{
    CZkSwitchPlayContext** link = &m_contexts;
    while (*link != nullptr && *link != context)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = context->next;
    --m_contextCount;
    ZkNodePlays::RemovePlayContext(context);
    ZkNodePlays::RemovePlayingIDRef(context->playingID);
    CZkGameObject* object = context->gameObject;
    if (clearValue && object != nullptr && g_pRegistryMgr != nullptr)
        g_pRegistryMgr->ClearObjectValue(ID(), object);
    if (context->externalSources != nullptr)
        context->externalSources->Release();
    if (context->ownerRecord != nullptr)
        context->ownerRecord->Release();
    ZkPlayContextBlocks<CZkSwitchPlayContext>::Give(context);
    PlayCountDown(object, false);
    CZkContainerPlayContext::UnregisterFromUpdates(this);
    // Dropped last, after every use of object above.
    if (object != nullptr)
        object->Release();
    if (m_contexts == nullptr)
        StopFollowing();
}

// Stop and target notification remove the context under an added reference that keeps the
// container alive; with a game object its stored value is cleared here rather than inside
// RemoveContext.
void CZkSwitchContainerNode::ApplyActionToContext(CZkSwitchPlayContext* context, const ZkActionParams& params)
{
    if (!Matches(*context, params))
        return;
    switch (params.code)
    {
    case ZkActionCode_Stop:
    case ZkActionCode_TargetNotification:
        AddRef();
        RemoveContext(context, params.gameObject == nullptr);
        if (params.gameObject != nullptr && g_pRegistryMgr != nullptr)
            g_pRegistryMgr->ClearObjectValue(ID(), params.gameObject);
        Release();
        break;
    case ZkActionCode_Pause: context->paused = true; break;
    case ZkActionCode_Resume: context->paused = false; break;
    default: break;
    }
}

void CZkSwitchContainerNode::ApplyActionToContexts(const ZkActionParams& params)
{
    const bool removes = params.code == ZkActionCode_Stop || params.code == ZkActionCode_TargetNotification;
    bool removed = false;
    for (CZkSwitchPlayContext* context = m_contexts; context != nullptr;)
    {
        // next is read before RemoveContext gives the context's block back.
        CZkSwitchPlayContext* next = context->next;
        if (Matches(*context, params))
        {
            if (removes)
            {
                // With a game object its value entry goes once, after its contexts.
                RemoveContext(context, params.gameObject == nullptr);
                removed = true;
            }
            else
            {
                // Codes other than pause and resume leave the paused state as it is.
                context->paused = params.code == ZkActionCode_Pause ? true
                                  : params.code == ZkActionCode_Resume ? false
                                                                        : context->paused;
            }
        }
        context = next;
    }
    // Cleared once, and only when a context was removed.
    if (removed && params.gameObject != nullptr && g_pRegistryMgr != nullptr)
        g_pRegistryMgr->ClearObjectValue(ID(), params.gameObject);
}

// Excepted actions succeed without effect; otherwise the contexts take the action before the base
// class carries it out.
ZKRESULT CZkSwitchContainerNode::ExecuteAction(const ZkActionParams& params)
{
    if (IsExcepted(params))
        return ZK_Success;
    AddRef(); // the last context may hold the last reference but the index's
    ApplyActionToContexts(params);
    const ZKRESULT result = CZkChildContextContainer::ExecuteAction(params);
    Release();
    return result;
}
} // namespace ZK::SoundEngine
