// CZkRTPCMgr: setting, ramping and resetting scoped values, and notifying subscribers.
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Parameters/ZkParamModulators.h"
#include "ZkAudiolib/Common/Parameters/ZkParamSubscribers.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
constexpr ZkMemoryId kLinkPool = ZkMemID_Default;
// Subscribers notified without a heap copy of the active list.
constexpr uint32_t kInlineNotifyCount = 32;

// Precedence is exact, then parent, then fallback: with no exact value, parent 3 and default 1,
// this gives 3.
float ValueOr(const float* exact, const float* parent, float fallback)
{
    return exact != nullptr ? *exact : parent != nullptr ? *parent : fallback;
}
} // namespace

// Forwards each step of the link's transition to the manager; the first argument is not used.
void ZkRTPCTransitionLink::TransUpdateValue(uint32_t, float value, bool done)
{
    if (g_pRTPCMgr != nullptr)
        g_pRTPCMgr->DeliverTransitionValue(this, value, done);
}

// Validates, then ramps from the value the key currently sees (its own, else its parent's, else
// the default) toward value, or stores it at once when no ramp runs. firstValueImmediate makes a
// key's first value skip the ramp.
ZKRESULT CZkRTPCMgr::SetRTPCInternal(ZkUniqueID id, float value, const ZkRTPCKey& key, TransParamsBase& transition,
                                     ZkValueMeaning meaning, bool firstValueImmediate)
{
    if (!std::isfinite(value))
        return ZK_NotFinite;
    ZkRTPCParamEntry* entry = FindOrCreateEntry(id);
    if (entry == nullptr)
        return ZK_Fail;

    const ZkRTPCKeyPath path = entry->tree.FindPath(key);
    if (path.exact == nullptr && firstValueImmediate)
        transition.bypassRampSettings = true;

    // An offset adds to the key's destination: with a running ramp for the key's game object, its
    // target, so +2 during a ramp toward 10 aims at 12 rather than adding to the midway value;
    // otherwise the stored value, the parent's, or the default.
    if (meaning == ZkValueMeaning_Offset)
    {
        if (path.exact != nullptr)
        {
            const ZkRTPCTransitionLink* link = entry->FindObjectLink(key.gameObject);
            value += link != nullptr ? link->transition->TargetValue() : *path.exact;
        }
        else
        {
            value += ValueOr(nullptr, path.parent, entry->defaultValue);
        }
    }

    const float current = ValueOr(path.exact, path.parent, entry->defaultValue);
    // Setting the value a key already holds stops any ramp for it and notifies no one.
    if (path.exact != nullptr && *path.exact == value)
    {
        entry->DropLink(key);
        return ZK_Success;
    }

    // A ramp starts only once the scope has recorded the parameter (a key with a stored value
    // already has); if the transition cannot start, the value is stored at once instead.
    const ZkTimeMs time = entry->ApplyRampTime(transition, current, value);
    if (time <= 0)
        entry->DropLink(key);
    else if ((path.exact != nullptr || ScopeAccepts(key, id)) &&
             entry->StartOrRetargetTransition(key, current, value, transition, 0))
        return ZK_Success;

    // Immediate store.
    if (path.exact != nullptr)
    {
        *path.exact = value;
    }
    else if (!ScopeAccepts(key, id) || !entry->tree.SetValue(key, value))
    {
        return ZK_Success; // the scope is gone or memory ran out: the value is dropped
    }
    // Subscribers hear only real changes; keys with values below them get the override filter.
    if (value != current)
        NotifySubscribers(*entry, current, value, key, path.hasChildren);
    return ZK_Success;
}

ZKRESULT CZkRTPCMgr::SetRTPCInternal(ZkUniqueID id, float value, CZkRegisteredObj* object, ZkPlayingID playingID,
                                     TransParamsBase& transition, ZkValueMeaning meaning)
{
    // Object and playing-id keys never skip the ramp on their first value.
    return SetRTPCInternal(id, value, ZkRTPCKey::ForObject(object, playingID), transition, meaning, false);
}

ZKRESULT CZkRTPCMgr::SetRTPCImmediate(ZkUniqueID id, float value, const ZkRTPCKey& key)
{
    TransParamsBase immediate;
    return SetRTPCInternal(id, value, key, immediate, ZkValueMeaning_Absolute, false);
}

// Every id bound to the row receives the value, each skipping the ramp when its key has no value
// yet; results are not reported, and rows out of range are ignored.
void CZkRTPCMgr::SetBuiltInValue(uint32_t row, const ZkRTPCKey& key, float value)
{
    if (row == 0 || row >= kRTPCBuiltInRows)
        return;
    const ZK::ZkArray<ZkUniqueID>& ids = m_builtInRows[row];
    for (uint32_t index = 0; index < ids.Length(); ++index)
    {
        TransParamsBase immediate;
        SetRTPCInternal(ids[index], value, key, immediate, ZkValueMeaning_Absolute, true);
    }
}

// Brings a key back to what it would inherit, its parent's value or the default, ramping when a
// time applies. Reset flag 1 marks the transition so the key is removed once done: exact 8 under
// parent 5 ramps from 8 to 5, then the key is dropped.
void CZkRTPCMgr::ResetRTPCValueForKey(ZkUniqueID id, const ZkRTPCKey& key, TransParamsBase& transition)
{
    ZkRTPCParamEntry* entry = m_params.Find(id);
    if (entry == nullptr)
        return;
    ZkRTPCTransitionLink* link = entry->FindLink(key);
    const ZkRTPCKeyPath path = entry->tree.FindPath(key);
    // Nothing to reset when the key neither stores a value nor ramps.
    if (path.exact == nullptr && link == nullptr)
        return;

    const float target = ValueOr(nullptr, path.parent, entry->defaultValue);
    const float current = ValueOr(path.exact, path.parent, entry->defaultValue);
    if (path.exact != nullptr && *path.exact == target)
    {
        // Already at the value it falls back to: no ramp, but the key stops overriding the wider
        // scopes (left in place, it would hide their later changes).
        entry->DropLink(key);
        entry->tree.Remove(key);
        return;
    }

    const ZkTimeMs time = entry->ApplyRampTime(transition, current, target);
    if (time <= 0)
        entry->DropLink(key);
    else if (entry->StartOrRetargetTransition(key, current, target, transition, 1))
        return;

    // Only a ramp existed, and it was dropped above.
    if (path.exact == nullptr)
        return; // nothing stored under the key
    entry->tree.Remove(key);
    if (target != current)
        NotifySubscribers(*entry, current, target, key, path.hasChildren);
}

void CZkRTPCMgr::ResetRTPCValueForObject(ZkUniqueID id, CZkRegisteredObj* object, ZkPlayingID playingID,
                                         TransParamsBase& transition)
{
    ResetRTPCValueForKey(id, ZkRTPCKey::ForObject(object, playingID), transition);
}

// The key is copied before DropLink, which may free the link. A finished reset removes the stored
// value; other steps overwrite it, or store a new one if the scope accepts it. A step that changes
// what the key sees notifies subscribers.
void CZkRTPCMgr::DeliverTransitionValue(ZkRTPCTransitionLink* link, float value, bool done)
{
    ZkRTPCParamEntry& entry = *link->entry;
    const ZkRTPCKey key = link->key;
    const ZkRTPCKeyPath path = entry.tree.FindPath(key);
    const float previous = ValueOr(path.exact, path.parent, entry.defaultValue);
    bool changed = false;
    if (link->resetFlag != 0 && done)
    {
        entry.tree.Remove(key);
        changed = previous != value;
    }
    else if (path.exact != nullptr)
    {
        *path.exact = value;
        changed = previous != value;
    }
    else if (ScopeAccepts(key, entry.id) && entry.tree.SetValue(key, value))
    {
        changed = previous != value;
    }

    if (done)
        entry.DropLink(link);
    if (changed)
        NotifySubscribers(entry, previous, value, key, path.hasChildren);
}

void CZkRTPCMgr::NotifySubscribers(ZkRTPCParamEntry& entry, float oldValue, float newValue, const ZkRTPCKey& key,
                                   bool withFilter)
{
    const uint32_t count = entry.active.Length();
    if (count == 0)
        return;
    // Besides a key with values below it, a key that leaves a part a wildcard before one it names
    // (a channel's controller, a note of any playing id) concerns voices whose own path may lead to
    // another value (their playing id's): those are filtered too.
    const bool wildcardInside = key.DeepestLevel() != ZkRTPCKeyLevel_Global &&
                                [&] {
                                    // Checks each level from the game object up to, not including,
                                    // the deepest one the key names.
                                    for (uint32_t level = ZkRTPCKeyLevel_GameObject; level < key.DeepestLevel(); ++level)
                                    {
                                        if (!key.HasPart(level))
                                            return true;
                                    }
                                    return false;
                                }();
    // Built always but passed on only when needed; a null filter lets every matching subscriber
    // through.
    const CZkRTPCOverrideFilter filter(entry.tree, key);
    const CZkRTPCOverrideFilter* filterOrNull = withFilter || wildcardInside ? &filter : nullptr;

    // A subscriber may change the lists while it is called: walk a copy.
    ZkRTPCSubscription* inlineCopy[kInlineNotifyCount];
    ZK::ZkArray<ZkRTPCSubscription*> heapCopy;
    ZkRTPCSubscription** copy = inlineCopy;
    // Up to 32 subscribers are copied to the stack; more go to a heap array.
    if (count > kInlineNotifyCount)
    {
        if (heapCopy.Reserve(count) != ZK_Success)
            return; // out of memory: this change reaches no subscriber
        copy = heapCopy.Data();
    }
    for (uint32_t index = 0; index < count; ++index)
        copy[index] = entry.active[index];

    for (uint32_t index = 0; index < count; ++index)
        NotifyOne(entry.id, *copy[index], oldValue, newValue, key, filterOrNull);
}

// A subscriber is concerned when the change's key matches its key and the filter does not show
// that key overridden. Node instances and effects are updated only then; target lists, switch
// groups and layers are passed the filter instead, and modulators are always updated with the
// change's key.
void CZkRTPCMgr::NotifyOne(ZkUniqueID id, ZkRTPCSubscription& subscription, float oldValue, float newValue,
                           const ZkRTPCKey& key, const CZkRTPCOverrideFilter* filter)
{
    const bool concerned = key.Matches(subscription.key) && (filter == nullptr || !filter->IsOverridden(subscription.key));
    switch (subscription.kind)
    {
    case ZkRTPCSubscriberKind_NodeInstance:
        if (concerned)
            ZkParamSubscribers::SetNodeInstanceValue(subscription.target, static_cast<uint16_t>(subscription.bit),
                                                     subscription.SumCurvesAt(id, newValue));
        break;
    case ZkRTPCSubscriberKind_Effect:
        if (concerned)
            ZkParamSubscribers::SetEffectValue(subscription.target, id, static_cast<uint16_t>(subscription.bit),
                                               static_cast<uint8_t>(subscription.combineMode),
                                               subscription.CombineCurvesAt(id, newValue));
        break;
    case ZkRTPCSubscriberKind_TargetList:
    {
        // The target list also gets the difference between the outputs at the new and old values.
        const float newOutput = subscription.CombineCurvesAt(id, newValue);
        const float oldOutput = subscription.CombineCurvesAt(id, oldValue);
        static_cast<CZkParamTargetList*>(subscription.target)
            ->SetParamValue(subscription.bit, key, newOutput, newOutput - oldOutput, filter);
        break;
    }
    case ZkRTPCSubscriberKind_Modulator:
        ZkParamModulators::SetModulatorParam(subscription.target, subscription.bit, subscription.SumCurvesAt(id, newValue),
                                             key);
        break;
    case ZkRTPCSubscriberKind_SwitchGroup:
    {
        if (subscription.curves.IsEmpty() || !ZkParamSubscribers::HasSwitchManager())
            break;
        ZkRTPCCurveRef& curve = subscription.curves[0];
        const float newSwitch = curve.curve.Evaluate(newValue, curve.cachedSegment);
        const float oldSwitch = curve.curve.Evaluate(oldValue, curve.cachedSegment);
        // Applied only when the curve maps the change to a different switch value.
        if (newSwitch != oldSwitch)
            ZkParamSubscribers::ApplySwitch(subscription.target, newSwitch, key, filter);
        break;
    }
    default:
    {
        void* layer = subscription.target;
        // Layers whose owner is not playing are skipped.
        if (!ZkParamSubscribers::IsLayerOwnerPlaying(layer))
            break;
        // The crossfade bit passes the raw parameter values; any other bit passes curve outputs
        // summed at the new and old values.
        if (subscription.bit == kRTPCCrossfadeBit)
            ZkParamSubscribers::LayerParameterChanged(layer, key, oldValue, newValue, filter);
        else
            ZkParamSubscribers::LayerPropertyChanged(layer, subscription.bit, subscription.SumCurvesAt(id, newValue),
                                                     subscription.SumCurvesAt(id, oldValue));
        break;
    }
    }
}
} // namespace ZK::SoundEngine
