#include "ZkAudiolib/Common/Effects/CZkEffectContext.h"

#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTargets.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTrigger.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/ZkRTPCTypes.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

namespace ZK::SoundEngine
{
ZKRESULT CZkEffectContext::InitPlugin(ZK::IZkInPlaceEffectPlugin& plugin, ZK::IZkPluginMemAlloc* allocator,
                                      ZK::IZkEffectPluginContext* pluginContext,
                                      ZK::ZkEffectFormat& format) const
{
    return plugin.Init(allocator, pluginContext, m_params, format);
}

bool CZkEffectContext::SubscribeOne(const ZkEffectSubscription& subscription)
{
    if (g_pRTPCMgr == nullptr)
        return true; // no game parameters to follow
    const uint32_t pointCount = subscription.curve.PointCount();
    if (pointCount < 2)
        return false;
    const ZKRESULT result = g_pRTPCMgr->SubscribeRTPC(
        this, subscription.gameParamID, subscription.paramType, subscription.kind, subscription.target,
        subscription.curveID, subscription.curve.Scaling(), &subscription.curve.Point(1), pointCount - 2, m_key,
        ZkRTPCSubscriberKind_Effect, true);
    // Without a modulator manager (4: a part of the engine that is not running) a modulator cannot
    // take the subscription: its parameter stays where the rest puts it, and the effect runs.
    return result == ZK_Success ||
           (subscription.paramType == kEffectParamTypeModulator && result == ZK_NotImplemented);
}

void CZkEffectContext::StartModulators()
{
    if (g_pModulatorMgr == nullptr || m_effect == nullptr)
        return;
    bool driven = false;
    for (const ZkEffectSubscription& subscription : m_effect->Subscriptions())
        driven |= subscription.paramType == kEffectParamTypeModulator;
    if (!driven)
        return;
    // The context starts them as a play of its key would: a play's trigger (envelopes start again),
    // with no voice of its own unless its key names one.
    ZkModulatorTrigger trigger;
    trigger.gameObject = m_key.gameObject;
    trigger.playingID = m_key.playingID;
    trigger.midiTargetID = m_key.midiTargetID;
    trigger.midi.channel = m_key.midiChannel;
    trigger.triggerKind = kModulatorTriggerPlay;
    trigger.voice = m_key.instance;
    // A modulator that cannot start (out of memory) leaves its parameter unmodulated: the effect
    // runs on without it, as a play runs without the modulators it could not start.
    (void)g_pModulatorMgr->ProcessForKey(ZkModulatorTargetKey{this, nullptr, ZkRTPCSubscriberKind_Effect, 0}, trigger,
                                         &m_modulatorLinks);
}

void CZkEffectContext::ReleaseModulators()
{
    // Not the handle's Release: that makes the instances forget their voices, which are the plays'
    // (a game-object instance this context joined serves the object's sounds too).
    if (m_modulatorLinks.links != nullptr)
        m_modulatorLinks.links->Release();
    m_modulatorLinks.Init();
}

void CZkEffectContext::Unsubscribe()
{
    if (m_effect != nullptr && g_pRTPCMgr != nullptr)
    {
        for (const ZkEffectSubscription& subscription : m_effect->Subscriptions())
            g_pRTPCMgr->UnsubscribeRTPC(this, subscription.target);
    }
    ReleaseModulators();
    m_key = ZkRTPCKey::Global();
    if (m_params != nullptr)
        m_params->Term(&CZkPluginMemAlloc::ForParameters());
    m_params = nullptr;
    if (m_effect != nullptr)
    {
        CZkEffectObject* effect = m_effect;
        effect->UnlinkContext(*this);
        m_effect = nullptr;
        effect->Release();
    }
    m_contributions.Term();
}

float CZkEffectContext::Total(uint16_t paramID, uint8_t kind) const
{
    float total = EffectKindNeutral(kind);
    bool hasOther = false;
    for (const ZkEffectContribution& contribution : m_contributions)
        hasOther |= contribution.paramID == paramID && contribution.keyID != kContributionInitial;
    for (const ZkEffectContribution& contribution : m_contributions)
    {
        if (contribution.paramID != paramID)
            continue;
        if (kind == kEffectKindExclusive && contribution.keyID == kContributionInitial && hasOther)
            continue;
        total = EffectKindCombine(kind, total, contribution.value);
    }
    return total;
}

void CZkEffectContext::RemoveContributions(uint16_t paramID)
{
    for (uint32_t index = m_contributions.Length(); index-- > 0;)
    {
        if (m_contributions[index].paramID == paramID)
            m_contributions.Erase(index);
    }
}

void CZkEffectContext::Send(uint16_t paramID, float value) const
{
    if (m_params != nullptr)
        m_params->SetParam(paramID, &value, sizeof(value));
}

void CZkEffectContext::SendInitial(const ZkEffectInitialValue& initial)
{
    const CZkEffectStateProperties& states = m_effect->StateProperties();
    const ZkStateProperty* property = states.FindProperty(initial.paramID);
    const uint8_t kind = property != nullptr ? property->kind : initial.drivenKind;
    float total = EffectKindNeutral(kind);
    bool hasOther = false;
    for (const ZkEffectContribution& contribution : m_contributions)
    {
        if (contribution.paramID != initial.paramID)
            continue;
        total = EffectKindCombine(kind, total, contribution.value);
        hasOther |= contribution.keyID != kContributionInitial;
    }
    if (property != nullptr)
    {
        hasOther |= kind == kEffectKindMultiply ? states.MultiplyStateContributions(*this, initial.paramID, total)
                                                : states.AddStateContributions(*this, initial.paramID, total);
    }
    if (kind == kEffectKindExclusive && hasOther)
        total -= initial.value;
    Send(initial.paramID, total);
}

void CZkEffectParams::SetParam(CZkEffectContext& context, uint32_t keyID, uint32_t secondKey, uint16_t paramID,
                               uint8_t type, float value)
{
    if (type == kEffectKindRaw)
    {
        context.Send(paramID, value);
        return;
    }
    ZK::ZkArray<ZkEffectContribution, CZkEffectContext::kContributionPool>& contributions = context.Contributions();
    bool stored = false;
    for (ZkEffectContribution& contribution : contributions)
    {
        if (contribution.keyID == keyID && contribution.secondKey == secondKey && contribution.paramID == paramID)
        {
            contribution.value = value;
            stored = true;
            break;
        }
    }
    if (!stored)
        contributions.AddLast({keyID, secondKey, paramID, value}); // a full array that cannot grow drops it
    context.Send(paramID, context.Total(paramID, type));
}
} // namespace ZK::SoundEngine
