// CZkPlayingInstance: the evaluation of the node's properties into the instance (the gathering of
// the hierarchy and its buses), the gain, the priority and the playback parameters.
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Hierarchy/ZkVoiceParams.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTrigger.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/IZkRenderSide.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ZK::SoundEngine
{
namespace
{
// The ids SetParameterValue handles itself; any other id falls through to CZkNodeInstanceBase. Ids
// 29 to 32 form a range that maps to effect slots 0 to 3 (id - 29).
constexpr uint32_t kPriorityParam = 17;
constexpr uint32_t kCounterParam = 33;
constexpr uint32_t kFirstBypassParam = 29;
constexpr uint32_t kLastBypassParam = 32;
constexpr uint32_t kParam5 = 5;
constexpr uint32_t kParam59 = 59;
constexpr uint32_t kSlot4 = 4;
constexpr uint32_t kSlot11 = 11;
// The behaviour byte: bit 7 computed, bits 3-6 below-threshold behaviour, bits 0-2 queue behaviour.
constexpr uint8_t kBehaviourComputed = 0x80;

// The properties whose sums fill the value slots (their accumulation slot is below 26), as the
// gathering's wanted words.
struct WantedWords
{
    // Sized like ZkVoiceParams::wanted, so the whole mask is copied in one go either way.
    uint32_t words[std::extent_v<decltype(ZkVoiceParams::wanted)>];
};

// Built once, on the first call, by having a ZkVoiceParams want each property whose accumulation
// slot is below kValueSlots; RefreshFromNode then copies the mask instead of scanning every
// property on each evaluation.
const WantedWords& WantedSlots()
{
    static const WantedWords wanted = []
    {
        ZkVoiceParams params;
        for (uint32_t id = 0; id < kPropertyCount; ++id)
        {
            if (PropertyInfo(id).accumulationSlot < CZkNodeInstanceBase::kValueSlots)
                params.Want(id);
        }
        WantedWords words{};
        std::copy(std::begin(params.wanted), std::end(params.wanted), words.words);
        return words;
    }();
    return wanted;
}

// The value slot of each randomised property (0, 6, 2, 3 and 4, in that order).
constexpr uint32_t kRandomisedSlots[kRandomisedProperties] = {0, 5, 1, 2, 3};
} // namespace

// Every value slot is overwritten with the fresh gathered sum before the play's random offsets are
// added, so the offsets never stack across evaluations. Index 1, for instance, adds
// m_randomOffsets[1] to slot 5.
void CZkPlayingInstance::ApplyGathered(const ZkVoiceParams& params)
{
    for (uint32_t slot = 0; slot < kValueSlots; ++slot)
        m_values[slot] = params.accumulator[slot];
    for (uint32_t index = 0; index < kRandomisedProperties; ++index)
        m_values[kRandomisedSlots[index]] += m_randomOffsets[index];
    for (uint32_t send = 0; send < kUserSends; ++send)
        m_userSendBuses[send] = params.userAuxBuses[send];
    // An assignment, not an OR: every other send flag is cleared on each evaluation.
    m_sendFlags = params.useGameAux ? kSendFlagGameSends : 0;
    // Gains are keyed by node and global mark; DropUnkept in RefreshFromNode has already removed
    // unkept entries from an earlier evaluation.
    for (const ZkGainEntry& gain : params.gains)
        m_contributions.Set(gain.gain, gain.node, gain.isGlobal, false);
}

// Clears the evaluation and drops unkept gains, gathers the node chain, then, for an attached
// instance, refreshes positioning, automation, parameter offsets, the voice, sends, gain, priority
// and modulators in that order. A detached instance only recomputes its gain. Both paths end
// marked evaluated.
void CZkPlayingInstance::RefreshFromNode()
{
    ClearEvaluation();
    m_contributions.DropUnkept();
    CZkHierarchyNode* node = Node();
    if (node != nullptr)
    {
        ZkVoiceParams params;
        std::copy(std::begin(WantedSlots().words), std::end(WantedSlots().words), params.wanted);
        ZkGatherRequest request;
        request.gameObject = IsDetached() ? nullptr : GameObjectOf();
        request.playKey = IsDetached() ? nullptr : &m_key;
        // Offsets are drawn only on the first evaluation of the play.
        request.drawRandomOffsets = !m_randomDrawn;
        request.midiNote = m_midiEvent.HasNote() ? m_midiEvent.note : kNoMidiNote;
        node->GatherVoiceParams(params, request);
        if (!m_randomDrawn)
        {
            // The play keeps the offsets drawn for it through every later evaluation.
            std::copy(std::begin(params.randomOffsets), std::end(params.randomOffsets), m_randomOffsets);
            m_randomDrawn = true;
        }
        ApplyGathered(params);
    }
    if (!IsDetached())
    {
        // Slot 4's gathered value is folded into slot 11. Both slots were just rewritten by
        // ApplyGathered, so the move does not accumulate over refreshes.
        m_values[kSlot11] += m_values[kSlot4];
        m_values[kSlot4] = 0.0f;
        CZkNodeInstanceBase::RefreshPositioning();
        TakeAutomationData();
        TakeParameterOffsets();
        if (Voice() != nullptr)
            g_pRenderSide->Refresh(Voice());
        SetSendValue(kUnsetSendValue);
        RecomputeGain();
        if (node != nullptr)
        {
            // Only a changed base calls SetPriority, and the distance part is kept. Example: base
            // 50 becomes 60 with a distance part of -10, giving SetPriority(50).
            float base = kDefaultPriority;
            float offset = 0.0f;
            node->GetPriority(GameObjectOf(), base, offset);
            if (base != priority.basePriority)
            {
                priority.basePriority = base;
                SetPriority(base + m_distancePart);
            }
        }
        // The flag is cleared even when AttachModulators answers 2; a failed attachment is not
        // retried on the next refresh.
        if ((m_flags & kFlagRefreshModulators) != 0)
        {
            // The node's settings were read again: the links are filled again from them.
            if (m_modulatorLinks.links != nullptr)
                m_modulatorLinks.links->ResetEntries();
            AttachModulators(kModulatorTriggerRefresh);
        }
        m_flags &= static_cast<uint8_t>(~kFlagRefreshModulators);
    }
    else
    {
        RecomputeGain();
    }
    m_flags |= kFlagEvaluated | kFlagEvaluatedOnce;
}

// Example: contributions 0.5, fade 0.8, pause 1 give 0.4. A zero, negative or NaN product yields
// 0, because the comparison is false for NaN.
void CZkPlayingInstance::RecomputeGain()
{
    const float gain = m_contributions.Product() * m_fadeVolume * m_pauseVolume;
    m_linearGain = gain > 0.0f ? gain : 0.0f;
    m_flags &= static_cast<uint8_t>(~kFlagGainDirty);
}

// Both branches recompute the gain, so m_linearGain always reflects the current contributions.
void CZkPlayingInstance::SetContribution(const void* owner, uint8_t kind, float factor, bool remove)
{
    if (remove)
        m_contributions.Remove(owner, kind);
    else
        m_contributions.Set(factor, owner, kind, false);
    RecomputeGain();
}

void CZkPlayingInstance::SetParameterValue(uint32_t id, float value, float delta)
{
    switch (id)
    {
    case kParam5:
        m_values[kSlot11] += delta;
        return;
    case kPriorityParam:
        // The base moves; the part the distance adds stays, so the distance never flips its sign.
        priority.basePriority += delta;
        SetPriority(priority.basePriority + m_distancePart);
        return;
    // The counter wraps as 16 bits: 0 with delta -1 gives 65535. The delta is truncated toward
    // zero, so 1.7 adds 1.
    case kCounterParam:
        m_counter = static_cast<uint16_t>(m_counter + static_cast<int32_t>(delta));
        return;
    case kParam59:
        return;
    default:
        break;
    }
    // The delta is applied to the voice's slot id - 29 as a 16-bit count. Without a voice it is
    // dropped, and nothing is forwarded to the base class.
    if (id >= kFirstBypassParam && id <= kLastBypassParam)
    {
        if (Voice() != nullptr)
            g_pRenderSide->AddEffectSlotBypass(Voice(), id - kFirstBypassParam, static_cast<int16_t>(delta));
        return;
    }
    CZkNodeInstanceBase::SetParameterValue(id, value, delta);
}

// RankedPriority is applied before the clamp, so 120 ends up as 100. When the clamped value is
// unchanged, the limiters are not touched at all.
void CZkPlayingInstance::SetPriority(float value)
{
    const float clamped = ClampPriority(RankedPriority(value));
    if (clamped == priority.priority)
        return;
    for (CZkInstanceLimiter* limiter : m_limiters)
        limiter->ChangePriority(this, clamped);
    priority.priority = clamped;
}

// With no node or no maximum attenuation distance, it returns without touching the priority.
// Otherwise the offset scales linearly: offset -20, max 100 and distance 25 give -5; at or past
// the max, the full offset applies.
void CZkPlayingInstance::SetPriorityFromDistance(float distance)
{
    float maxDistance = 0.0f;
    if (Node() == nullptr || !Node()->GetMaxAttenuationDistance(maxDistance))
        return;
    const float offset = priority.distanceOffset;
    m_distancePart =
        offset == 0.0f ? 0.0f : (distance < maxDistance ? offset * (distance / maxDistance) : offset);
    SetPriority(priority.basePriority + m_distancePart);
}

// The send value is reset and path listeners are followed on every call. The priority moves only
// when there is at least one ray.
void CZkPlayingInstance::UpdateDistancePriority()
{
    SetSendValue(kUnsetSendValue);
    // Without an attenuation curve SetPriorityFromDistance leaves the priority without distance part.
    if (RayCount() != 0)
        SetPriorityFromDistance(NearestRayDistance());
    FollowPathListeners();
}

// Cached in m_behaviourByte, with bit 7 marking it computed. Without a node nothing is cached, and
// 0 is returned for both behaviours. ByLooping resolves to Virtual only for a playable node that
// loops forever; any other node resolves to Stop.
uint8_t CZkPlayingInstance::GetVirtualBehaviour(uint8_t& queueBehaviour)
{
    if ((m_behaviourByte & kBehaviourComputed) == 0 && Node() != nullptr)
    {
        const ZkBehaviours behaviours = Node()->GetBehaviours();
        uint8_t below = behaviours.belowThreshold & 0x0F;
        if (below == ZkBelowThreshold_ByLooping)
        {
            const auto* playable = dynamic_cast<const CZkPlayableNode*>(Node());
            below = playable != nullptr && playable->IsInfiniteLoop(nullptr) ? ZkBelowThreshold_Virtual
                                                                             : ZkBelowThreshold_Stop;
        }
        // Example: below-threshold 2 and queue 1 pack to 0x80 | 0x10 | 0x01 = 0x91.
        m_behaviourByte = static_cast<uint8_t>(kBehaviourComputed | below << 3 | (behaviours.queue & 0x07));
    }
    queueBehaviour = m_behaviourByte & 0x07;
    return (m_behaviourByte >> 3) & 0x0F;
}

// Succeeds without doing anything when there is no node, no modulator manager or no keys.
// Otherwise the node chain's keys and the layers' keys go to the manager, which fills
// m_modulatorLinks.
ZKRESULT CZkPlayingInstance::AttachModulators(int32_t triggerKind)
{
    CZkHierarchyNode* node = Node();
    if (node == nullptr || g_pModulatorMgr == nullptr)
        return ZK_Success;
    ZkModulatorKeyList keys;
    node->RegisterModulatorKeys(keys, false);
    AppendLayerModulatorKeys(keys);
    if (keys.IsEmpty())
        return ZK_Success;
    ZkModulatorTrigger trigger;
    // Every game object is made as a registered object.
    trigger.gameObject = static_cast<CZkRegisteredObj*>(GameObjectOf());
    if (m_midiEvent.HasNote())
    {
        // Note fields are filled only when the event has a note, and the event type goes into the
        // status high nibble. The channel is always passed.
        trigger.midi.status = static_cast<uint8_t>(m_midiEvent.type << 4);
        trigger.midi.note = m_midiEvent.note;
        trigger.midi.velocity = m_midiEvent.velocity;
    }
    trigger.midi.channel = m_midiEvent.channel;
    trigger.midiTargetID = m_key.midiTargetID;
    trigger.playingID = m_playingID;
    trigger.ownerRecord = OwnerRecord();
    trigger.triggerKind = triggerKind;
    trigger.voice = this;
    return g_pModulatorMgr->ProcessForKeyList(keys, trigger, &m_modulatorLinks);
}
} // namespace ZK::SoundEngine
