// CZkMixBus: the four effect slots. Each slot holds one effect instance per object of the list that
// feeds it (the bus's own objects, or the output of the last active slot before it); an effect
// that works out of place writes into the slot's own objects, which then feed the later slots.
// Bypass changes and rebuilds wait for the bus's pending-change step.
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"

#include "ZkAudiolib/Common/MixGraph/ZkBusPluginLock.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Hierarchy/CZkBus.h"
#include "ZkAudiolib/Common/Effects/CZkEffectContext.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/MixGraph/CZkBusPluginContext.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>
#include <ZK/SoundEngine/Common/IZkEffectPlugin.h>

#include <cstring>

namespace ZK::SoundEngine
{
struct ZkBusEffectInstance
{
    ZK::IZkEffectPlugin* plugin = nullptr;
    CZkBusPluginContext context;
    CZkIndexedObject* effect = nullptr; // a reference of the object index
    CZkEffectContext parameters;        // the plug-in's parameters, kept current by the effect object

    // Runs through ZkDelete on every failure path of BuildInstance as well as in ClearSlot. Each
    // step is guarded or runs on whatever was set, so a partly built instance is torn down in the
    // same order: plug-in, media, parameters, then the effect reference.
    ~ZkBusEffectInstance()
    {
        if (plugin != nullptr)
            plugin->Term(&CZkPluginMemAlloc::ForInstances());
        context.ReleaseAllMedia();
        parameters.Term();
        if (effect != nullptr)
            effect->Release();
    }
};

namespace
{
// Instances are made in BuildInstance and deleted in ClearSlot and on every failure path, all with
// this one pool.
constexpr ZkMemoryId kInstancePool = ZkMemID_Processing;
// The slot id of a node whose effects owner has no effect chain.
constexpr ZkUniqueID kNoEffectSlots = 0xFFFFFFFFu;

// Applies the object's pending volume ramp to its block and leaves the ramp at unity.
void ApplyRamp(ZkBusObject& object)
{
    ZkRamp& ramp = object.record->volume;
    // A unity ramp is the common case and costs no pass over the samples.
    if (ramp.previous == 1.0f && ramp.next == 1.0f)
        return;
    const uint32_t frames = object.buffer.maxFrames;
    // Example: previous 0.5, next 1.0 and 4 frames give a step of 0.125 and gains 0.5, 0.625,
    // 0.75, 0.875; the last frame stops one step short of next. Zero frames give a step of 0, and
    // the sample loop then does not run.
    const float step = frames != 0 ? (ramp.next - ramp.previous) / static_cast<float>(frames) : 0.0f;
    for (uint32_t c = 0; c < object.buffer.NumChannels(); ++c)
    {
        float* samples = object.buffer.GetChannel(c);
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] *= ramp.previous + step * static_cast<float>(i);
    }
    // Resetting to unity means a later slot that also calls this sees no ramp, so the gain is
    // applied only once.
    ramp = ZkRamp(1.0f, 1.0f);
}
} // namespace

bool CZkMixBus::IsSlotActive(uint32_t slot) const
{
    const ZkBusEffectSlot& s = m_slots[slot];
    // Only an out-of-place slot that is bypassed neither by itself nor by bypass-all replaces the
    // object list. An in-place slot writes into the objects it is given, so it never redirects the
    // chain; InputListOf depends on this test.
    return s.HasEffect() && s.inPlace == 0 && s.bypass == 0 && m_bypassAll == 0;
}

bool CZkMixBus::NamesAnEffect() const
{
    // Resolved slot ids of 0 and kNoEffectSlots both count as no effect, and a key without a node
    // names none.
    const CZkHierarchyNode* node = m_key.Node();
    for (uint32_t slot = 0; node != nullptr && slot < kEffectSlots; ++slot)
    {
        const ZkUniqueID id = node->ResolvedEffectSlotID(slot);
        if (id != 0 && id != kNoEffectSlots)
            return true;
    }
    return false;
}

ZK::IZkPluginParam* CZkMixBus::SlotParams(uint32_t slot) const
{
    if (slot >= kEffectSlots || !m_slots[slot].HasEffect())
        return nullptr;
    // Every instance of a slot is built from the object that the node resolves for that slot, so
    // the first instance's parameters stand for the whole slot.
    return m_slots[slot].instances[0]->parameters.Params();
}

uint32_t CZkMixBus::SlotInputChannels(uint32_t slot)
{
    if (slot >= kEffectSlots)
        return 0;
    const ZkBusObjectList* input = InputListOf(slot);
    // Example: if slot 1 is an active out-of-place slot, slot 2 reports the channel count of slot
    // 1's first output object. An empty input list gives 0.
    return input->IsEmpty() ? 0u : (*input)[0].config.NumChannels();
}

ZkBusObjectList* CZkMixBus::InputListOf(uint32_t slot)
{
    // Walks backwards from slot − 1 to 0 and stops at the first active slot. Example: for slot 3,
    // with slot 2 in place and slot 1 active, slot 1's output is returned. The post-decrement test
    // keeps slot 0 from wrapping around: for slot 0 the loop does not run, and the bus's own
    // objects are returned.
    for (uint32_t before = slot; before-- > 0;)
        if (IsSlotActive(before))
            return &m_slots[before].output;
    return &m_objects;
}

void CZkMixBus::ClearSlot(uint32_t slot)
{
    // Leaves the slot in the state of an empty in-place slot, which IsSlotActive rejects. The
    // slot's bypass and previousBypass are kept.
    ZkBusEffectSlot& s = m_slots[slot];
    for (ZkBusEffectInstance*& instance : s.instances)
        ZK::ZkDelete(kInstancePool, instance);
    s.instances.RemoveAll();
    s.output.Clear();
    s.inPlace = 1;
    s.acceptsRamps = 0;
}

ZKRESULT CZkMixBus::BuildInstance(uint32_t slot, ZkBusObject& object, bool allowOutOfPlace)
{
    // Builds the instance for one object of the slot's input list, in these steps: resolve the
    // effect object, create the plug-in through the registry, check its type and interface, Init
    // it with the object's format, add an output object for an out-of-place effect, then append
    // the instance. A missing effect returns ZK_Success with nothing added, so callers treat an
    // empty slot as success.
    CZkHierarchyNode* node = m_key.Node();
    CZkIndexedObject* found = node != nullptr ? node->ResolvedEffectSlotObject(slot) : nullptr;
    if (found == nullptr)
        return ZK_Success; // no effect: the slot stays empty
    auto* effect = static_cast<CZkEffectObject*>(found);
    auto* instance = ZK::ZkNew<ZkBusEffectInstance>(kInstancePool);
    if (instance == nullptr)
    {
        // No instance takes the reference that ResolvedEffectSlotObject returned, so it is
        // released here. After the next line, the instance's destructor releases it instead.
        found->Release();
        return ZK_InsufficientMemory;
    }
    instance->effect = found;
    ZK::IZkPlugin* plugin = nullptr;
    ZK::ZkPluginInfo info;
    if (PluginRegistry::CreatePlugin(effect->pluginID, plugin, &CZkPluginMemAlloc::ForInstances(), info) != ZK_Success)
    {
        ZK::ZkDelete(kInstancePool, instance);
        return ZK_Fail;
    }
    auto* asEffect = dynamic_cast<ZK::IZkEffectPlugin*>(plugin);
    const bool inPlace = info.processesInPlace != 0;
    // RunSlot casts statically to the Execute interface that matches the declared mode, so a
    // plug-in that lacks that interface is refused here.
    const bool runnable = inPlace ? dynamic_cast<ZK::IZkInPlaceEffectPlugin*>(plugin) != nullptr
                                  : dynamic_cast<ZK::IZkOutOfPlaceEffectPlugin*>(plugin) != nullptr;
    if (PluginRegistry::CheckPluginInfo(ZK::ZkPluginTypeEffect, info) != 0 || asEffect == nullptr || !runnable)
    {
        // The plug-in is not stored in the instance yet, so it is terminated here; the destructor
        // would skip it.
        plugin->Term(&CZkPluginMemAlloc::ForInstances());
        ZK::ZkDelete(kInstancePool, instance);
        return ZK_Fail;
    }
    // From here on, the instance's destructor terminates the plug-in on every failure path.
    instance->plugin = asEffect;
    if (!inPlace && !allowOutOfPlace)
    {
        ZK::ZkDelete(kInstancePool, instance);
        // RebuildChainFrom always passes true, so this return only happens for callers that forbid
        // out-of-place effects.
        return ZK_NotImplemented;
    }
    instance->context.BindBus(this, slot, effect->pluginID, effect);
    if (!effect->CreatePluginInstance(instance->parameters, ZkRTPCKey::Global()))
    {
        ZK::ZkDelete(kInstancePool, instance);
        return ZK_Fail;
    }
    ZK::ZkEffectFormat format;
    format.sampleRate = ZkAudioSettings::SampleRate();
    // Init may change channelConfig. For an out-of-place effect, the value it leaves becomes the
    // output object's format.
    format.channelConfig = object.config;
    ZKRESULT result =
        asEffect->Init(&CZkPluginMemAlloc::ForInstances(), &instance->context, instance->parameters.Params(), format);
    if (result == ZK_Success && inPlace && !(format.channelConfig == object.config))
        result = ZK_Fail; // an in-place effect keeps the format
    ZkBusEffectSlot& s = m_slots[slot];
    // Instances and output objects are appended in the same order, so s.output[i] belongs to
    // s.instances[i], as RunSlot expects. The output list is capped at kMaxObjects.
    if (result == ZK_Success && !inPlace && s.output.Add(NextAudioObjectID(), format.channelConfig, kMaxObjects) == nullptr)
        result = ZK_InsufficientMemory;
    if (result == ZK_Success && s.instances.AddLast(instance) == nullptr)
    {
        if (!inPlace)
            s.output.RemoveAt(s.output.Count() - 1);
        result = ZK_InsufficientMemory;
    }
    if (result != ZK_Success)
    {
        ZK::ZkDelete(kInstancePool, instance);
        // Every error other than running out of memory is reported as ZK_Fail.
        return result != ZK_InsufficientMemory ? ZK_Fail : result;
    }
    s.inPlace = inPlace ? 1 : 0;
    // acceptsRamps 0 makes RunSlot apply the volume ramp before it calls Execute.
    s.acceptsRamps = 0;
    return asEffect->Reset();
}

void CZkMixBus::RebuildChainFrom(uint32_t first)
{
    // All slots from first onward are cleared before any is rebuilt. Each rebuilt slot then reads,
    // through InputListOf, only earlier slots, which are either untouched or already rebuilt in
    // this pass.
    for (uint32_t slot = first; slot < kEffectSlots; ++slot)
        ClearSlot(slot);
    // The effects are set up before the frame's inputs are mixed: a bus whose node names an effect
    // makes its main object now, so that the slot has an object to build its instance for.
    if (m_objects.IsEmpty() && NamesAnEffect())
        EnsureFirstObject();
    for (uint32_t slot = first; slot < kEffectSlots; ++slot)
    {
        ZkBusObjectList* input = InputListOf(slot);
        // One instance is built per object of the input list.
        for (ZkBusObject& object : *input)
        {
            if (BuildInstance(slot, object, true) != ZK_Success)
            {
                // A slot whose instance cannot be built is left empty: the audio passes through.
                ClearSlot(slot);
                // Later slots are still built. With this slot cleared and inactive, they read the
                // list that fed it.
                break;
            }
        }
    }
}

void CZkMixBus::SetBypass(uint32_t bits, uint32_t which)
{
    // which selects the slots to change and bits gives their new values; bit n is slot n. Example:
    // which 0b0101 and bits 0b0001 bypass slot 0, un-bypass slot 2 and leave slots 1 and 3 as they
    // are. The pending flag is set only when a value really changes.
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
    {
        const uint32_t bit = 1u << slot;
        if ((which & bit) == 0)
            continue;
        const uint8_t value = (bits & bit) != 0 ? 1 : 0;
        if (value != m_slots[slot].bypass)
        {
            m_slots[slot].bypass = value;
            m_busFlags |= kFlagEffectChangePending;
        }
    }
    if ((which & kBypassAll) != 0)
    {
        const uint16_t value = (bits & kBypassAll) != 0 ? 1 : 0;
        if (value != m_bypassAll)
        {
            m_bypassAll = value;
            m_busFlags |= kFlagEffectChangePending;
        }
    }
}

ZK::Platform::ZkCriticalSection& BusPluginLock()
{
    // A function-local static: one critical section is shared by every caller, and it is
    // constructed on the first call.
    static ZK::Platform::ZkCriticalSection lock;
    return lock;
}

void CZkMixBus::ApplyPendingEffectChanges(uint32_t slotMask)
{
    const ZkBusPluginGuard guard;
    // Bypass-all is read from the node only at the first set-up after the flags were cleared.
    if (m_key.Node() != nullptr && (m_busFlags & kFlagEffectsSetUp) == 0)
        ReadBypassAll();
    // first starts as the lowest slot in slotMask, or kEffectSlots when the mask is empty.
    uint32_t first = kEffectSlots;
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
        if ((slotMask & (1u << slot)) != 0)
        {
            first = slot;
            break;
        }
    // An out-of-place slot that started or stopped passing its own objects re-links the slots
    // after it.
    for (uint32_t slot = 0; slot < first; ++slot)
    {
        const ZkBusEffectSlot& s = m_slots[slot];
        const bool was = s.HasEffect() && s.inPlace == 0 && s.previousBypass == 0 && m_previousBypassAll == 0;
        if (was != IsSlotActive(slot))
        {
            first = slot + 1;
            break;
        }
    }
    if (first < kEffectSlots)
        RebuildChainFrom(first);
    // Per-slot previousBypass is updated in RunSlot, but bypass-all's previous value is recorded
    // here, so the next call compares against it.
    m_previousBypassAll = m_bypassAll;
    m_busFlags = static_cast<uint8_t>((m_busFlags | kFlagEffectsSetUp) & ~kFlagEffectChangePending);
    RefreshObjectMetering();
}

void CZkMixBus::RebuildEffects()
{
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
        ClearSlot(slot);
    // Clearing kFlagEffectsSetUp makes the next ApplyPendingEffectChanges read bypass-all from the
    // node again.
    m_busFlags = static_cast<uint8_t>(m_busFlags & ~(kFlagEffectsSetUp | kFlagEffectChangePending));
}

void CZkMixBus::RunSlot(uint32_t slot, ZkBusObjectList*& current)
{
    // current is in and out. It names the list this slot reads and, after an out-of-place slot,
    // the slot's output for the slots that follow. An empty or bypassed slot leaves it unchanged.
    ZkBusEffectSlot& s = m_slots[slot];
    if (!s.HasEffect())
        return;
    const uint8_t bypassed = (s.bypass != 0 || m_bypassAll != 0) ? 1 : 0;
    if (bypassed != 0)
    {
        // Reset once, in the first bypassed frame; the objects pass unchanged.
        if (s.previousBypass == 0)
            for (ZkBusEffectInstance* instance : s.instances)
                instance->plugin->Reset();
        s.previousBypass = 1;
        return;
    }
    s.previousBypass = 0;
    // If the list and the instances differ in length, the extra objects pass through unprocessed.
    const uint32_t count = std::min(current->Count(), s.instances.Length());
    for (uint32_t i = 0; i < count; ++i)
    {
        ZkBusObject& object = (*current)[i];
        if (s.acceptsRamps == 0)
            ApplyRamp(object);
        if (s.inPlace != 0)
        {
            static_cast<ZK::IZkInPlaceEffectPlugin*>(s.instances[i]->plugin)->Execute(&object.buffer);
            continue;
        }
        ZkBusObject& out = s.output[i];
        // validFrames is zeroed so that the plug-in reports what it wrote; the rest is then
        // zero-filled. Example: with maxFrames 512 and 500 frames written, frames 500 to 511 are
        // zeroed and validFrames becomes 512.
        out.buffer.validFrames = 0;
        static_cast<ZK::IZkOutOfPlaceEffectPlugin*>(s.instances[i]->plugin)->Execute(&object.buffer, 0, &out.buffer);
        for (uint32_t c = 0; c < out.buffer.NumChannels(); ++c)
            std::memset(out.buffer.GetChannel(c) + out.buffer.validFrames, 0,
                        sizeof(float) * (out.buffer.maxFrames - out.buffer.validFrames));
        out.buffer.validFrames = out.buffer.maxFrames;
        // The output object takes its input's status and positioning, so later slots and the mix
        // see the same values.
        out.buffer.status = object.buffer.status;
        out.record->positioning = object.record->positioning;
    }
    if (s.inPlace == 0)
        current = &s.output;
}

bool CZkMixBus::UsesEffectObject(const CZkIndexedObject* effect) const
{
    // True when any slot instance, or the mixer plug-in, was made from this effect object.
    for (const ZkBusEffectSlot& slot : m_slots)
        for (const ZkBusEffectInstance* instance : slot.instances)
            if (instance->effect == effect)
                return true;
    return MixerUsesEffect(effect);
}
} // namespace ZK::SoundEngine
