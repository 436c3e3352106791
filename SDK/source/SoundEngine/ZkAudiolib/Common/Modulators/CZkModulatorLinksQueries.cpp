// CZkModulatorLinks: what the voice reads every frame (gains of a set of parameters), pause and
// resume, and the hand-over of linked instances to a later play.
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"

namespace ZK::SoundEngine
{
namespace
{
// The instance's value before the frame being computed.
float CurrentValue(const CZkModulatorInstance& instance)
{
    // Computes a voice's per-frame gains from its linked modulator instances, counts and gathers
    // their ramps, and pauses or resumes them as a group. GetGain and GetTargetGain share Product
    // and differ only in the value each instance contributes. Nested PauseAll calls need as many
    // ResumeAll calls.
    return instance.Header().currentValue;
}

// Falls back to the current value when no output is pending for the frame, so the target gain then
// equals the current gain for that instance.
float PeakValue(const CZkModulatorInstance& instance)
{
    const ZkModulatorOutput* output = instance.PendingOutput();
    return output != nullptr ? output->peak : CurrentValue(instance);
}

template <class Value>
float Product(const CZkModulatorLinks::LinkNode* head, uint64_t mask, Value value)
{
    // Starting at 1 makes an empty list or a mask no entry matches give unity gain; e.g. v = 0.5,
    // scale = 2, offset = 0.25 multiplies the gain by 1.25.
    float gain = 1.0f;
    for (const CZkModulatorLinks::LinkNode* node = head; node != nullptr; node = node->next)
    {
        // Read once per node because every entry of the node shares the instance's value.
        const float v = value(*node->instance);
        for (const ZkModulatorLinkEntry& entry : node->entries)
        {
            if (entry.InMask(mask))
                gain *= v * entry.scale + entry.offset;
        }
    }
    return gain;
}
} // namespace

void CZkModulatorLinks::PauseAll()
{
    ++m_pauseDepth;
    for (LinkNode* node = m_head; node != nullptr; node = node->next)
    {
        CZkModulatorInstance* instance = node->instance;
        // Every call adds a paused user per instance, even when nested, and ResumeAll removes one
        // per call.
        instance->AddPausedUser();
        if (instance->IsHeld())
            instance->HoldPendingValue();
    }
}

void CZkModulatorLinks::ResumeAll()
{
    // A resume without a matching pause is ignored, so the depth cannot wrap below zero.
    if (m_pauseDepth == 0)
        return;
    --m_pauseDepth;
    for (LinkNode* node = m_head; node != nullptr; node = node->next)
        node->instance->RemovePausedUser();
}

float CZkModulatorLinks::GetGain(uint64_t mask) const { return Product(m_head, mask, CurrentValue); }

float CZkModulatorLinks::GetTargetGain(uint64_t mask) const { return Product(m_head, mask, PeakValue); }

// Counts matching entries, not instances: an audio-rate instance with two entries in the mask adds
// 2 to audioRate.
void CZkModulatorLinks::CountForMask(uint64_t mask, uint32_t& audioRate, uint32_t& controlRate) const
{
    audioRate = 0;
    controlRate = 0;
    for (const LinkNode* node = m_head; node != nullptr; node = node->next)
    {
        const bool audio = node->instance->HasAudioRateFrame();
        for (const ZkModulatorLinkEntry& entry : node->entries)
        {
            if (entry.InMask(mask))
                ++(audio ? audioRate : controlRate);
        }
    }
}

void CZkModulatorLinks::GatherRamps(uint64_t mask, ZkAudioRateModulation* audio, uint32_t audioCapacity,
                                    uint32_t& audioCount, ZkControlRateModulation* control,
                                    uint32_t controlCapacity, uint32_t& controlCount) const
{
    audioCount = 0;
    controlCount = 0;
    ForEachRamp(
        mask,
        [&](const ZkAudioRateModulation& modulation) {
            // Ramps beyond a capacity are dropped, so each count stops at its capacity.
            if (audioCount < audioCapacity)
                audio[audioCount++] = modulation;
        },
        [&](const ZkControlRateModulation& modulation) {
            if (controlCount < controlCapacity)
                control[controlCount++] = modulation;
        });
}

void CZkModulatorLinks::CollectInstancesWithTag(int32_t scope, ZkModulatorInstanceArray& array) const
{
    for (const LinkNode* node = m_head; node != nullptr; node = node->next)
    {
        // Scopes are compared for equality, so an instance of any other scope is not collected.
        if (node->instance->Scope() == scope)
            (void)array.Add(node->instance); // an instance the array cannot take is left out
    }
}
} // namespace ZK::SoundEngine
