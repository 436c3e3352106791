// CZkRTPCMgr: subscriptions, their activation and their current values.
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/ZkScopedValues.h"
#include "ZkAudiolib/Common/ObjectIndex/CZkIndexedObject.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Parameters/ZkParamModulators.h"
#include "ZkAudiolib/Common/Parameters/ZkParamSubscribers.h"

namespace ZK::SoundEngine
{
namespace
{
// Pool for subscriptions; the same memory id as the entry pool that Term uses to free them.
constexpr ZkMemoryId kSubscriptionPool = ZkMemID_Default;
// Bits whose modulators are applied by the voice itself, not through a subscription's value.
constexpr uint32_t kVoiceModulatedBitA = 0;
constexpr uint32_t kVoiceModulatedBitB = 7;

} // namespace

// Returns null when the table has no buckets (before Init or after Term), which also keeps the
// modulo below from dividing by zero. A subscription is identified by target and bit, and
// SubscribeRTPC reuses an existing one, so at most one matches.
ZkRTPCSubscription* CZkRTPCMgr::FindSubscription(const void* target, uint32_t bit) const
{
    if (m_subscriptions.BucketCount() == 0)
        return nullptr;
    const uint32_t hash = ZkRTPCSubscription::HashOf(target, bit);
    for (ZkRTPCSubscription* item = m_subscriptions.Bucket(hash % m_subscriptions.BucketCount()); item != nullptr;
         item = item->pNextItem)
    {
        if (item->target == target && item->bit == bit)
            return item;
    }
    return nullptr;
}

// Only target lists and layers hold a reference; other kinds are left alone. A reference is taken
// each time the subscription enters an entry's active list and released when it leaves it, so the
// count follows active memberships.
void CZkRTPCMgr::AddSubscriberRef(const ZkRTPCSubscription& subscription)
{
    if (subscription.kind == ZkRTPCSubscriberKind_TargetList)
    {
        if (CZkIndexedObject* node = static_cast<CZkParamTargetList*>(subscription.target)->OwnerNode())
            node->AddRef();
    }
    else if (subscription.kind == ZkRTPCSubscriberKind_LayerA || subscription.kind == ZkRTPCSubscriberKind_LayerCrossfade)
    {
        ZkParamSubscribers::AddLayerRef(subscription.target);
    }
}

void CZkRTPCMgr::ReleaseSubscriberRef(const ZkRTPCSubscription& subscription)
{
    if (subscription.kind == ZkRTPCSubscriberKind_TargetList)
    {
        if (CZkIndexedObject* node = static_cast<CZkParamTargetList*>(subscription.target)->OwnerNode())
            node->Release();
    }
    else if (subscription.kind == ZkRTPCSubscriberKind_LayerA || subscription.kind == ZkRTPCSubscriberKind_LayerCrossfade)
    {
        ZkParamSubscribers::ReleaseLayerRef(subscription.target);
    }
}

// Removes the subscription from both lists of the entry; the reference is released only when it
// was in the active list, matching the only place one is taken. Returns whether it was active.
bool CZkRTPCMgr::DetachFromEntry(ZkRTPCParamEntry& entry, ZkRTPCSubscription* subscription)
{
    const bool wasActive = ZkRTPCParamEntry::RemoveFrom(entry.active, subscription);
    ZkRTPCParamEntry::RemoveFrom(entry.inactive, subscription);
    if (wasActive)
        ReleaseSubscriberRef(*subscription);
    return wasActive;
}

// Looks first in the entries named by the subscription's curves. If none held it, every entry is
// scanned: a curve-less layer crossfade subscription has no curve naming its parameter yet sits in
// that parameter's list.
void CZkRTPCMgr::DetachFromAllEntries(ZkRTPCSubscription* subscription)
{
    bool held = false;
    for (const ZkRTPCCurveRef& curve : subscription->curves)
    {
        ZkRTPCParamEntry* entry = m_params.Find(curve.paramID);
        if (entry != nullptr && entry->Holds(subscription))
        {
            DetachFromEntry(*entry, subscription);
            held = true;
        }
    }
    if (held)
        return;
    for (uint32_t bucket = 0; bucket < m_params.BucketCount(); ++bucket)
    {
        for (ZkRTPCParamEntry* entry = m_params.Bucket(bucket); entry != nullptr; entry = entry->pNextItem)
            DetachFromEntry(*entry, subscription);
    }
}

// Order matters: unlinking first hides it from FindSubscription, detaching uses the curves to find
// its entries so it must come before FreeCurves, and the memory is freed last.
void CZkRTPCMgr::DestroySubscription(ZkRTPCSubscription* subscription)
{
    m_subscriptions.Unlink(subscription);
    DetachFromAllEntries(subscription);
    // Without curves the subscription names no modulator any more: every modulator lets it go.
    subscription->FreeCurves();
    ZkParamModulators::RemoveSubscription(subscription, 0);
    ZK::ZkDelete(kSubscriptionPool, subscription);
}

// One subscription exists per target and bit; each call adds or replaces the curve with curveID
// and attaches the subscription to paramID. The key, kind and combine mode are taken only when the
// subscription is created; later calls keep the first ones.
ZKRESULT CZkRTPCMgr::SubscribeRTPC(void* target, ZkUniqueID paramID, uint32_t paramType, uint32_t combineMode,
                                   uint32_t bit, uint32_t curveID, uint32_t scaling, const ZkCurvePoint* points,
                                   uint32_t pointCount, const ZkRTPCKey& key, uint32_t kind, bool active)
{
    if (target == nullptr)
        return ZK_InvalidParameter;

    ZkRTPCSubscription* subscription = FindSubscription(target, bit);
    if (subscription != nullptr)
    {
        // A curve with the same id is replaced: the old one is removed, and if no remaining curve
        // names its parameter the subscription also leaves that parameter's entry and its
        // modulator.
        const uint32_t replaced = subscription->FindCurve(curveID);
        if (replaced != subscription->curves.Length())
        {
            const ZkUniqueID oldParam = subscription->curves[replaced].paramID;
            subscription->RemoveCurve(replaced);
            if (!subscription->NamesParam(oldParam))
            {
                if (ZkRTPCParamEntry* entry = m_params.Find(oldParam))
                    DetachFromEntry(*entry, subscription);
                ZkParamModulators::RemoveSubscription(subscription, oldParam);
            }
        }
    }
    else
    {
        subscription = ZK::ZkNew<ZkRTPCSubscription>(kSubscriptionPool);
        if (subscription == nullptr)
            return ZK_InsufficientMemory;
        subscription->target = target;
        subscription->bit = bit;
        subscription->hashKey = ZkRTPCSubscription::HashOf(target, bit);
        subscription->key = key;
        subscription->kind = kind;
        subscription->combineMode = combineMode;
        if (m_subscriptions.Insert(subscription) != ZK_Success)
        {
            ZK::ZkDelete(kSubscriptionPool, subscription);
            return ZK_InsufficientMemory;
        }
    }

    ZKRESULT result = ZK_Success;
    // Only a layer crossfade on the crossfade bit may come without points; any other call without
    // points fails with invalid parameter.
    const bool curveLess = bit == kRTPCCrossfadeBit && kind == ZkRTPCSubscriberKind_LayerCrossfade;
    bool curveAdded = false;
    if (points != nullptr && pointCount > 0)
    {
        ZkRTPCCurveRef* curve = subscription->curves.AddLast();
        if (curve == nullptr)
        {
            result = ZK_InsufficientMemory;
        }
        else
        {
            curve->curveID = curveID;
            curve->paramID = paramID;
            // Curve evaluation keeps the last segment used here; a new curve starts from the first
            // one.
            curve->cachedSegment = kCurveFirstSegment;
            result = curve->curve.Set(points, pointCount, scaling);
            // A curve whose points are rejected is popped again, so the list holds only usable
            // curves.
            if (result != ZK_Success)
                subscription->curves.Erase(subscription->curves.Length() - 1);
            curveAdded = result == ZK_Success;
        }
    }
    else if (!curveLess)
    {
        result = ZK_InvalidParameter;
    }

    if (result == ZK_Success)
    {
        // Modulator parameters are tracked by the modulators; all others by an entry's active or
        // inactive list.
        if (paramType == kRTPCParamTypeModulator)
        {
            result = ZkParamModulators::AddSubscription(paramID, subscription);
        }
        else
        {
            ZkRTPCParamEntry* entry = FindOrCreateEntry(paramID);
            if (entry == nullptr)
            {
                result = ZK_InsufficientMemory;
            }
            else if (!entry->Holds(subscription))
            {
                // Both lists are reserved to the same size, twice the entry's total plus one: with
                // 3 active and 1 inactive, room for 10 in each. Every subscription held then fits
                // in either list, so a later MoveSubscription between them finds room. The Holds
                // check above keeps a second curve on the same parameter from inserting it or
                // taking a reference twice.
                const uint32_t room = 2 * (entry->active.Length() + entry->inactive.Length() + 1);
                auto& list = active ? entry->active : entry->inactive;
                if (entry->active.Reserve(room) != ZK_Success || entry->inactive.Reserve(room) != ZK_Success ||
                    !ZkRTPCParamEntry::InsertSorted(list, subscription))
                    result = ZK_InsufficientMemory;
                else if (active)
                    AddSubscriberRef(*subscription);
            }
        }
        // A curve that could not be attached to its parameter is not kept half-made.
        if (result != ZK_Success && curveAdded)
            subscription->RemoveCurve(subscription->FindCurve(curveID));
    }

    // The subscriber gets the value at once rather than waiting for the next change.
    if (result == ZK_Success)
        PushCurrentValue(subscription, paramID);
    // A subscription left without curves, such as a new one whose only curve failed, is destroyed;
    // curve-less crossfade ones stay.
    if (subscription->curves.IsEmpty() && !curveLess)
        DestroySubscription(subscription);
    return result;
}

// Does nothing when no subscription matches target and bit.
void CZkRTPCMgr::UnsubscribeRTPC(void* target, uint32_t bit)
{
    if (ZkRTPCSubscription* subscription = FindSubscription(target, bit))
        DestroySubscription(subscription);
}

// stillSubscribed is false when nothing matched or the last curve went. Unlike SubscribeRTPC, a
// subscription without curves is destroyed here whatever its kind.
void CZkRTPCMgr::UnsubscribeRTPCCurve(void* target, uint32_t bit, uint32_t curveID, bool& stillSubscribed)
{
    stillSubscribed = false;
    ZkRTPCSubscription* subscription = FindSubscription(target, bit);
    if (subscription == nullptr)
        return;
    const uint32_t index = subscription->FindCurve(curveID);
    if (index != subscription->curves.Length())
    {
        const ZkUniqueID paramID = subscription->curves[index].paramID;
        subscription->RemoveCurve(index);
        if (!subscription->NamesParam(paramID))
        {
            if (ZkRTPCParamEntry* entry = m_params.Find(paramID))
                DetachFromEntry(*entry, subscription);
            ZkParamModulators::RemoveSubscription(subscription, paramID);
        }
    }
    if (subscription->curves.IsEmpty())
    {
        DestroySubscription(subscription);
        return;
    }
    stillSubscribed = true;
}

// Called when a scope owner clears a parameter; does nothing while no manager exists.
void ZkScopedValues::ClearParameter(ZkUniqueID parameterID, const ZkRTPCKey& key)
{
    if (g_pRTPCMgr != nullptr)
        g_pRTPCMgr->UnsubscribeKey(parameterID, key);
}

// Clears what the key holds for one parameter: subscriptions whose key equals it exactly, running
// transitions whose key it matches, and stored values matching it.
void CZkRTPCMgr::UnsubscribeKey(ZkUniqueID id, const ZkRTPCKey& key)
{
    ZkRTPCParamEntry* entry = m_params.Find(id);
    if (entry == nullptr)
        return;

    // Subscriptions keyed exactly on key. Each one is taken out of every parameter it names before
    // it is freed, so that no other parameter keeps a pointer to it.
    for (auto* list : {&entry->active, &entry->inactive})
    {
        // Walked from the end because destroying removes items; the index is checked against the
        // length again since the list may have shrunk by more than one meanwhile.
        for (uint32_t index = list->Length(); index-- > 0;)
        {
            if (index < list->Length() && (*list)[index]->key == key)
                DestroySubscription((*list)[index]);
        }
    }

    for (ZkRTPCTransitionLink* link = entry->links; link != nullptr;)
    {
        // The next link is read before DropLink, which may free the current one.
        ZkRTPCTransitionLink* next = link->next;
        if (key.Matches(link->key))
            entry->DropLink(link);
        link = next;
    }
    entry->tree.RemoveMatching(key);
}

// The subscription is inserted into the destination before it leaves the source, so a failed
// insert changes nothing. Activating one that is already active finds nothing in the inactive list
// and returns, so no second reference is taken. Without an entry, as for a modulator parameter,
// nothing happens.
void CZkRTPCMgr::MoveSubscription(ZkRTPCSubscription* subscription, ZkUniqueID paramID, bool toActive)
{
    ZkRTPCParamEntry* entry = m_params.Find(paramID);
    if (entry == nullptr)
        return;
    auto& from = toActive ? entry->inactive : entry->active;
    auto& to = toActive ? entry->active : entry->inactive;
    const uint32_t index = from.Find(subscription);
    if (index == from.Length() || !ZkRTPCParamEntry::InsertSorted(to, subscription))
        return; // not there, or no room: it stays where it was
    from.Erase(index);
    if (toActive)
        AddSubscriberRef(*subscription);
    else
        ReleaseSubscriberRef(*subscription);
}

// Each set bit of the mask selects the target's subscription on that bit, which is moved in every
// parameter its curves name: bitMask 0x81 handles bits 0 and 7. Curve-less crossfade subscriptions
// name no parameter and are moved by ActivateCrossfadeSubscription instead.
void CZkRTPCMgr::ActivateSubscriptions(void* target, uint64_t bitMask)
{
    for (uint32_t bit = 0; bit < 64; ++bit)
    {
        if ((bitMask >> bit & 1u) == 0)
            continue;
        if (ZkRTPCSubscription* subscription = FindSubscription(target, bit))
        {
            for (uint32_t index = 0; index < subscription->curves.Length(); ++index)
                MoveSubscription(subscription, subscription->curves[index].paramID, true);
        }
    }
}

// Mirror of ActivateSubscriptions, moving to the inactive lists and so releasing references.
void CZkRTPCMgr::DeactivateSubscriptions(void* target, uint64_t bitMask)
{
    for (uint32_t bit = 0; bit < 64; ++bit)
    {
        if ((bitMask >> bit & 1u) == 0)
            continue;
        if (ZkRTPCSubscription* subscription = FindSubscription(target, bit))
        {
            for (uint32_t index = 0; index < subscription->curves.Length(); ++index)
                MoveSubscription(subscription, subscription->curves[index].paramID, false);
        }
    }
}

// The parameter id is passed in because a curve-less crossfade subscription has no curve naming
// it.
void CZkRTPCMgr::ActivateCrossfadeSubscription(void* target, ZkUniqueID id, bool active)
{
    if (ZkRTPCSubscription* subscription = FindSubscription(target, kRTPCCrossfadeBit))
        MoveSubscription(subscription, id, active);
}

// Curve-less, globally keyed subscription on the crossfade bit, with curve id 0.
ZKRESULT CZkRTPCMgr::SubscribeLayerCrossfade(void* layer, ZkUniqueID id, uint32_t paramType, bool active)
{
    return SubscribeRTPC(layer, id, paramType, 0, kRTPCCrossfadeBit, 0, ZkCurveScaling_None, nullptr, 0,
                         ZkRTPCKey::Global(), ZkRTPCSubscriberKind_LayerCrossfade, active);
}

// Shares the crossfade bit but, being a switch-group kind, needs points; it is always active.
ZKRESULT CZkRTPCMgr::SubscribeSwitchGroup(void* group, ZkUniqueID id, uint32_t paramType, const ZkCurvePoint* points,
                                          uint32_t pointCount, uint32_t scaling)
{
    return SubscribeRTPC(group, id, paramType, 0, kRTPCCrossfadeBit, 0, scaling, points, pointCount,
                         ZkRTPCKey::Global(), ZkRTPCSubscriberKind_SwitchGroup, true);
}

// Only the first curve is used, read at the value found for key or else the parameter's default; 0
// without a subscription or curve. The key is copied because GetRTPCValue may rewrite it.
float CZkRTPCMgr::EvaluateTargetCurve(void* target, const ZkRTPCKey& key)
{
    ZkRTPCSubscription* subscription = FindSubscription(target, kRTPCCrossfadeBit);
    if (subscription == nullptr || subscription->curves.IsEmpty())
        return 0.0f;
    ZkRTPCCurveRef& curve = subscription->curves[0];
    ZkRTPCKey scope = key;
    float value = 0.0f;
    GetRTPCValue(curve.paramID, scope, value);
    return curve.curve.Evaluate(value, curve.cachedSegment);
}

// An entry takes precedence: its best-matching stored value, else its default. Only a parameter
// without an entry is asked of the modulators, and 0 is the last fallback.
float CZkRTPCMgr::CurrentValueFor(ZkUniqueID paramID, const ZkRTPCKey& key)
{
    ZkRTPCParamEntry* entry = m_params.Find(paramID);
    if (entry != nullptr)
    {
        // A built-in parameter read for a game object: the object brings its built-in values up
        // to date first (its geometry may not have been computed since it moved).
        if (entry->builtInRow != 0 && key.gameObject != nullptr)
            key.gameObject->UseBuiltInParam(entry->builtInRow);
        ZkRTPCKey scope = key;
        if (const float* slot = entry->tree.FindBestMatch(scope))
            return *slot;
        return entry->defaultValue;
    }
    float modulated = 0.0f;
    if (ZkParamModulators::GetValue(paramID, key, modulated))
        return modulated;
    return 0.0f;
}

// Evaluates at the caller's key, not the subscription's own; 0 when no subscription matches.
float CZkRTPCMgr::GetModulatorValue(const void* subscriber, uint32_t bit, const ZkRTPCKey& key)
{
    ZkRTPCSubscription* subscription = FindSubscription(subscriber, bit);
    return subscription != nullptr ? EvaluateSubscriptionFor(subscription, key) : 0.0f;
}

// Uses the key stored when the subscription was created.
float CZkRTPCMgr::EvaluateSubscription(ZkRTPCSubscription* subscription, ZkUniqueID paramID)
{
    return EvaluateSubscriptionFor(subscription, subscription->key, paramID);
}

// Multiply mode starts at 1 and add mode at 0, so no contributing curve yields that start value;
// outputs 0.5 and 0.8 give 0.4 multiplied or 1.3 added. A nonzero paramID limits the result to
// curves on that parameter.
float CZkRTPCMgr::EvaluateSubscriptionFor(ZkRTPCSubscription* subscription, const ZkRTPCKey& key, ZkUniqueID paramID)
{
    const bool multiply = subscription->combineMode == kRTPCCombineMultiply;
    float combined = multiply ? 1.0f : 0.0f;
    for (ZkRTPCCurveRef& curve : subscription->curves)
    {
        if (paramID != 0 && curve.paramID != paramID)
            continue;
        // A modulator on a bit that the voice modulates itself contributes nothing here, unless the
        // binding is the effect's own.
        const bool hasEntry = m_params.Find(curve.paramID) != nullptr;
        if (!hasEntry && subscription->kind != ZkRTPCSubscriberKind_Effect &&
            (subscription->bit == kVoiceModulatedBitA || subscription->bit == kVoiceModulatedBitB) &&
            ZkParamModulators::IsModulator(curve.paramID))
            continue;
        const float output = curve.curve.Evaluate(CurrentValueFor(curve.paramID, key), curve.cachedSegment);
        combined = multiply ? combined * output : combined + output;
    }
    return combined;
}

// Sends a subscriber its current value after subscribing, with the call each kind expects.
void CZkRTPCMgr::PushCurrentValue(ZkRTPCSubscription* subscription, ZkUniqueID paramID)
{
    switch (subscription->kind)
    {
    case ZkRTPCSubscriberKind_NodeInstance:
        ZkParamSubscribers::SetNodeInstanceValue(subscription->target, static_cast<uint16_t>(subscription->bit),
                                                 EvaluateSubscription(subscription));
        break;
    case ZkRTPCSubscriberKind_Effect:
    {
        // The effect context's contribution of this game parameter (key id 1).
        const bool multiply = subscription->combineMode == kRTPCCombineMultiply;
        // With paramID 0 the combine mode's start value is sent instead of evaluated curves.
        const float value =
            paramID != 0 ? EvaluateSubscription(subscription, paramID) : (multiply ? 1.0f : 0.0f);
        ZkParamSubscribers::SetEffectValue(subscription->target, paramID, static_cast<uint16_t>(subscription->bit),
                                           static_cast<uint8_t>(subscription->combineMode), value);
        break;
    }
    case ZkRTPCSubscriberKind_TargetList:
        // The target list is told only whether a parameter was given and for which bit.
        static_cast<CZkParamTargetList*>(subscription->target)->ForwardNotification(paramID != 0, subscription->bit);
        break;
    case ZkRTPCSubscriberKind_Modulator:
        ZkParamModulators::SetModulatorParam(subscription->target, subscription->bit, EvaluateSubscription(subscription),
                                             subscription->key);
        break;
    case ZkRTPCSubscriberKind_SwitchGroup:
        if (ZkParamSubscribers::HasSwitchManager())
        {
            // The switch manager truncates the curve's output (which may be NaN for a curve made
            // of unusual points) to the index of a switch state.
            const float switchValue = EvaluateSubscription(subscription);
            // With an entry, a filter over its stored values and the subscription's key goes with
            // the switch; without one there are no stored values to filter against.
            if (ZkRTPCParamEntry* entry = m_params.Find(paramID))
            {
                const CZkRTPCOverrideFilter filter(entry->tree, subscription->key);
                ZkParamSubscribers::ApplySwitch(subscription->target, switchValue, subscription->key, &filter);
            }
            else
            {
                ZkParamSubscribers::ApplySwitch(subscription->target, switchValue, subscription->key, nullptr);
            }
        }
        break;
    default: // container layers
        // The flag tells the layer whether a parameter was given.
        ZkParamSubscribers::RefreshLayer(subscription->target, paramID != 0);
        break;
    }
}
} // namespace ZK::SoundEngine
