// CZkSwitchMgr: life cycle, groups, values and their notification, parameter-driven groups.
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameObjects/ZkScopedValues.h"
#include "ZkAudiolib/Common/GameSyncs/CZkGroupSubscriber.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

namespace ZK::SoundEngine
{
CZkSwitchMgr* g_pSwitchMgr = nullptr;

// Both tables must get their buckets. When either fails, both are terminated so that no half-made
// table is left behind, and the call reports ZK_InsufficientMemory.
ZKRESULT CZkSwitchMgr::Init()
{
    if (!m_groups.InitBuckets(kInitialBucketCount) || !m_subscriptions.InitBuckets(kInitialBucketCount))
    {
        m_groups.Term();
        m_subscriptions.Term();
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

// Unbinds the parameter first, so the RTPC manager drops its subscription while the group still
// exists. The group's own arrays are then terminated before the record returns to kRecordPool.
void CZkSwitchMgr::DestroyGroup(CZkSwitchGroup* group)
{
    UnbindParameter(*group);
    group->values.Term();
    group->subscriptions.Term();
    ZK::ZkDelete(kRecordPool, group);
}

ZKRESULT CZkSwitchMgr::Term()
{
    for (uint32_t bucket = 0; bucket < m_groups.BucketCount(); ++bucket)
    {
        for (CZkSwitchGroup* group = m_groups.Bucket(bucket); group != nullptr;)
        {
            // The next pointer is read before DestroyGroup, because the group's memory is gone
            // after it.
            CZkSwitchGroup* next = group->pNextItem;
            DestroyGroup(group);
            group = next;
        }
    }
    for (uint32_t bucket = 0; bucket < m_subscriptions.BucketCount(); ++bucket)
    {
        for (ZkSwitchSubscription* record = m_subscriptions.Bucket(bucket); record != nullptr;)
        {
            ZkSwitchSubscription* next = record->pNextItem;
            // Subscription records are freed here, from their own table. A group's subscriptions
            // array only holds pointers to them, and DestroyGroup merely terminates that array.
            ZK::ZkDelete(kRecordPool, record);
            record = next;
        }
    }
    m_groups.Term();
    m_subscriptions.Term();
    m_pending.Term();
    m_deferralDepth = 0;
    return ZK_Success;
}

// Returns the existing group when there is one. Otherwise it makes a new group; when the table
// refuses it, the group is deleted and null is returned. Null also comes back when ZkNew fails.
CZkSwitchGroup* CZkSwitchMgr::GetOrAddSwitchGroup(ZkUniqueID groupID)
{
    if (CZkSwitchGroup* group = m_groups.Find(groupID))
        return group;
    auto* group = ZK::ZkNew<CZkSwitchGroup>(kRecordPool, groupID);
    if (group != nullptr && m_groups.Insert(group) != ZK_Success)
    {
        ZK::ZkDelete(kRecordPool, group);
        return nullptr;
    }
    return group;
}

// Only records whose active field is non-zero are called. Length is re-read on each step of the
// loop.
void CZkSwitchMgr::Notify(const CZkSwitchGroup& group, ZkUniqueID state, const ZkRTPCKey& key,
                          const CZkRTPCOverrideFilter* filter)
{
    // Inside a bracket the array does not change; indexes keep the walk safe regardless.
    for (uint32_t index = 0; index < group.subscriptions.Length(); ++index)
    {
        const ZkSwitchSubscription* record = group.subscriptions[index];
        if (record->active != 0)
            record->subscriber->OnGroupValueChanged(state, key, filter);
    }
}

// Returns false when the value cannot be stored. A parameter-driven group stores the value but
// tells nobody, since its subscribers hear changes through NotifyFromParameter instead.
bool CZkSwitchMgr::SetSwitch(CZkSwitchGroup* group, ZkUniqueID state, CZkRegisteredObj* object)
{
    const bool stored = group->values.Set(object, state);
    if (!stored || group->IsParameterDriven())
        return stored;
    Notify(*group, state, ZkRTPCKey::ForObject(object), nullptr);
    return true;
}

// EndDeferral runs even when the group cannot be created, so BeginDeferral and EndDeferral always
// stay paired.
void CZkSwitchMgr::SetSwitchInBracket(ZkUniqueID groupID, ZkUniqueID state, CZkRegisteredObj* object)
{
    BeginDeferral();
    if (CZkSwitchGroup* group = GetOrAddSwitchGroup(groupID))
        SetSwitch(group, state, object);
    EndDeferral();
}

void CZkSwitchMgr::SetSwitchMessage(ZkGameObjectID objectID, ZkUniqueID groupID, ZkUniqueID state)
{
    CZkRegisteredObj* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(objectID) : nullptr;
    if (object != nullptr)
        SetSwitchInBracket(groupID, state, object);
}

bool CZkSwitchMgr::QuerySwitch(ZkUniqueID groupID, const ZkRTPCKey& key, ZkUniqueID& value)
{
    // Set before any check, so an unknown group yields 0 along with false.
    value = 0;
    CZkSwitchGroup* group = m_groups.Find(groupID);
    if (group == nullptr)
        return false;
    // A parameter-driven group maps the curve output to a state, using 0.0 when there is no RTPC
    // manager. Any other group looks up the best match for the game object. Either way the call
    // returns true once the group exists.
    if (group->IsParameterDriven())
        value = group->StateAtCurveOutput(g_pRTPCMgr != nullptr ? g_pRTPCMgr->EvaluateTargetCurve(group, key) : 0.0f);
    else
        group->values.FindBestMatch(key.gameObject, value);
    return true;
}

ZkUniqueID CZkSwitchMgr::GetSwitch(ZkUniqueID groupID, const ZkRTPCKey& key)
{
    ZkUniqueID value = 0;
    QuerySwitch(groupID, key, value);
    return value;
}

void CZkSwitchMgr::UnbindParameter(CZkSwitchGroup& group)
{
    // Does nothing for a group that is not parameter-driven. Otherwise the group leaves the RTPC
    // manager and its states are dropped.
    if (!group.IsParameterDriven())
        return;
    if (g_pRTPCMgr != nullptr)
        g_pRTPCMgr->UnsubscribeRTPC(&group, kRTPCCrossfadeBit);
    group.states.Term();
    group.parameterID = 0;
}

ZKRESULT CZkSwitchMgr::SetSwitchGroupRTPC(ZkUniqueID groupID, ZkUniqueID parameterID, uint8_t parameterType,
                                          const ZkSwitchGroupPoint* points, uint32_t count)
{
    CZkSwitchGroup* group = GetOrAddSwitchGroup(groupID);
    if (group == nullptr)
        return ZK_InsufficientMemory;
    // Any earlier binding is always dropped. A count of 0 therefore just unbinds the group and
    // succeeds.
    UnbindParameter(*group);
    if (count == 0)
        return ZK_Success;
    if (g_pRTPCMgr == nullptr)
        return ZK_Fail;

    ZkCurvePoint* curve = static_cast<ZkCurvePoint*>(ZK::MemoryMgr::Malloc(ZkMemID_Default, sizeof(ZkCurvePoint) * size_t{count}));
    ZKRESULT result = curve != nullptr ? group->states.Reserve(count) : ZK_InsufficientMemory;
    if (result == ZK_Success)
    {
        group->parameterID = parameterID;
        group->parameterType = parameterType;
        for (uint32_t index = 0; index < count; ++index)
        {
            // Each point's value becomes x and its position becomes y, and states[i] holds point
            // i's switch state. For example, points A, B and C give y values 0, 1 and 2, and a
            // curve output near 1 selects B's state.
            curve[index] = ZkCurvePoint{points[index].value, static_cast<float>(index), points[index].shape};
            group->states.AddLast(points[index].switchStateID);
        }
        result = g_pRTPCMgr->SubscribeSwitchGroup(group, parameterID, parameterType, curve, count, ZkCurveScaling_None);
    }
    // The temporary curve is freed on every path, after the subscription call.
    if (curve != nullptr)
        ZK::MemoryMgr::Free(ZkMemID_Default, curve);
    // On failure the group is left unbound but stays in the table.
    if (result != ZK_Success)
    {
        group->states.Term();
        group->parameterID = 0;
    }
    return result;
}

void CZkSwitchMgr::NotifyFromParameter(CZkSwitchGroup* group, const ZkRTPCKey& key, int32_t index,
                                       const CZkRTPCOverrideFilter* filter)
{
    // A negative index, one at or beyond the state count, or a group with no subscribers is
    // ignored.
    if (index < 0 || static_cast<uint32_t>(index) >= group->states.Length() || group->subscriptions.IsEmpty())
        return;
    Notify(*group, group->states[static_cast<uint32_t>(index)], ZkRTPCKey::ForObject(key.gameObject), filter);
}

void CZkSwitchMgr::ApplyRTPCSwitch(void* group, float curveOutput, const ZkRTPCKey& key,
                                   const CZkRTPCOverrideFilter* filter)
{
    BeginDeferral();
    NotifyFromParameter(static_cast<CZkSwitchGroup*>(group), key, CZkSwitchGroup::CurveIndex(curveOutput), filter);
    EndDeferral();
}

void ZkScopedValues::ClearSwitches(CZkRegisteredObj* object)
{
    if (g_pSwitchMgr != nullptr)
        g_pSwitchMgr->RemoveGameObject(object);
}

// The object's value is removed from every group. Groups themselves stay, even when they end up
// empty.
void CZkSwitchMgr::RemoveGameObject(CZkRegisteredObj* object)
{
    for (uint32_t bucket = 0; bucket < m_groups.BucketCount(); ++bucket)
    {
        for (CZkSwitchGroup* group = m_groups.Bucket(bucket); group != nullptr; group = group->pNextItem)
            group->values.Remove(object);
    }
}
} // namespace ZK::SoundEngine
