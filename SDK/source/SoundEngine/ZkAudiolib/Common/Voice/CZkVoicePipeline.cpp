// CZkVoice: building the chain of stages (resampling, effect inserts, filter, modulation) on the
// first frame that renders, rebuilding effects, and releasing it all.
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkInPlaceEffectStage.h"
#include "ZkAudiolib/Common/Voice/CZkOutOfPlaceEffectStage.h"
#include "ZkAudiolib/Common/Voice/CZkResamplingStage.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

#include <new>

namespace ZK::SoundEngine
{
namespace
{
// The flag bytes of an effect's plug-in info after the first (in place): byte 9 refuses running in
// place, 11 processes audio objects, 12 refuses running on a voice.
constexpr uint32_t kInfoRefusesInPlace = 0;
constexpr uint32_t kInfoProcessesObjects = 2;
constexpr uint32_t kInfoRefusesVoices = 3;
constexpr uint32_t kInfoPresetByte = 4;
constexpr uint32_t kEffectPluginType = ZK::ZkPluginTypeEffect;

// Looks the id up among the shared effects first and falls back to the custom effects. A found
// object comes back with a reference taken, which each caller drops with Release once it is done
// with it; an id of 0 or a missing index gives null.
CZkEffectObject* FindEffectObject(ZkUniqueID effectID)
{
    if (g_pObjectIndex == nullptr || effectID == 0)
        return nullptr;
    auto* effect = static_cast<CZkEffectObject*>(g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::SharedEffects, effectID));
    if (effect == nullptr)
        effect = static_cast<CZkEffectObject*>(g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::CustomEffects, effectID));
    return effect;
}

// Places the stage in memory taken from the effect stage pool, or gives null when that pool has
// none. Such a stage is torn down by its destructor and a free to the same pool, as DestroyEffect
// does.
template <typename Stage, typename... Args>
Stage* NewStage(Args... args)
{
    void* memory = ZK::MemoryMgr::Malloc(CZkEffectStage::kPool, sizeof(Stage));
    return memory != nullptr ? new (memory) Stage(args...) : nullptr;
}
} // namespace

// Only a failed stage allocation, or an effect that processes audio objects out of place, makes
// this fail. A slot with no description, an unknown effect, a plug-in that cannot be created or is
// refused, or a stage whose Init fails leaves the slot empty and still returns success, so the
// chain is built on without it.
ZKRESULT CZkVoice::BuildEffect(uint32_t slot, ZK::ZkEffectFormat& format)
{
    CZkPlayingInstance* playing = Instance();
    ZkEffectDescription description;
    if (playing == nullptr || !playing->ForwardSlot54(slot, description))
        return ZK_Success;
    CZkEffectObject* effect = FindEffectObject(description.effectID);
    if (effect == nullptr)
        return ZK_Success;
    ZK::IZkPlugin* plugin = nullptr;
    ZK::ZkPluginInfo info;
    // The info starts out in place with the preset byte set; the flags read below are taken after
    // CreatePlugin has had it.
    info.processesInPlace = 1;
    info.flags[kInfoPresetByte] = 1;
    ZKRESULT result = ZK_Success;
    if (PluginRegistry::CreatePlugin(effect->pluginID, plugin, &CZkPluginMemAlloc::ForInstances(), info) != ZK_Success)
    {
        effect->Release();
        return ZK_Success; // the slot stays empty
    }
    const bool inPlace = info.processesInPlace != 0;
    const bool objects = info.flags[kInfoProcessesObjects] != 0;
    CZkEffectStage* stage = nullptr;
    // Order of the checks: a refusal empties the slot quietly, an object effect out of place fails
    // the build, and only then is the stage kind chosen.
    if (PluginRegistry::CheckPluginInfo(kEffectPluginType, info) != ZK_NothingToReport ||
        (inPlace && info.flags[kInfoRefusesInPlace] != 0) || info.flags[kInfoRefusesVoices] != 0)
        stage = nullptr; // refused: the slot stays empty
    else if (objects && !inPlace)
        result = ZK_Fail;
    else if (inPlace)
    {
        stage = NewStage<CZkInPlaceEffectStage>(objects);
        result = stage == nullptr ? ZK_Fail : ZK_Success;
    }
    else
    {
        stage = NewStage<CZkOutOfPlaceEffectStage>();
        result = stage == nullptr ? ZK_Fail : ZK_Success;
    }
    // On every path that leaves no stage, the plug-in is terminated and the effect's reference
    // dropped; result alone tells whether the whole build fails.
    if (stage == nullptr)
    {
        plugin->Term(&CZkPluginMemAlloc::ForInstances());
        effect->Release();
        return result;
    }
    const ZKRESULT initialised = stage->Init(static_cast<ZK::IZkEffectPlugin*>(plugin), *effect, slot, *this,
                                             playing->GameObjectOf(), format);
    // The reference from FindEffectObject is held only through Init, so it is dropped whether Init
    // succeeds or not.
    effect->Release();
    if (initialised != ZK_Success)
    {
        stage->Destroy();
        stage->~CZkEffectStage();
        ZK::MemoryMgr::Free(CZkEffectStage::kPool, stage);
        return ZK_Success;
    }
    stage->bypass = description.bypassed ? 1 : 0;
    m_effects[slot] = stage;
    return ZK_Success;
}

// Clearing the slot makes a second call on it do nothing, so rebuilds and releases may call this
// on any slot.
void CZkVoice::DestroyEffect(uint32_t slot)
{
    CZkEffectStage* stage = m_effects[slot];
    if (stage == nullptr)
        return;
    stage->Destroy();
    stage->~CZkEffectStage();
    ZK::MemoryMgr::Free(CZkEffectStage::kPool, stage);
    m_effects[slot] = nullptr;
}

// The chain runs main source, resampling if any, each filled effect slot in slot order, filter,
// modulation. With effects in slots 0 and 2: main, resampling, slot 0, slot 2, filter, modulation.
void CZkVoice::LinkChain()
{
    // From the end: each stage reads the one before it.
    CZkVoicePipelineStage* previous = m_main;
    if (m_resampling != nullptr)
    {
        m_resampling->SetInput(previous);
        previous = m_resampling;
    }
    for (CZkEffectStage* effect : m_effects)
    {
        if (effect == nullptr)
            continue;
        effect->SetInput(previous);
        previous = effect;
    }
    m_filterStage.SetInput(previous);
    m_modulation.SetInput(&m_filterStage);
    // Stages rebuilt since the last link still hold no marker pointer, so this runs after every
    // relink.
    RefreshMarkerPointers();
}

void CZkVoice::RefreshMarkerPointers()
{
    // The marker array may have moved since the last frame (it grows with the markers).
    if (m_resampling != nullptr)
        m_resampling->markers = m_markers.Data();
    for (CZkEffectStage* effect : m_effects)
    {
        if (effect != nullptr)
            effect->markers = m_markers.Data();
    }
}

// A failure part way leaves what was built so far allocated and the built flag clear, so
// IsPipelineBuilt stays false and StartRendering stops the voice.
ZKRESULT CZkVoice::BuildPipeline()
{
    if (m_main == nullptr)
        return ZK_Fail;
    if (m_markers.Init() != ZK_Success)
        return ZK_InsufficientMemory;
    CZkPlayingInstance* playing = Instance();
    const ZkAudioFormat& format = m_main->Format();
    // Each built slot replaces the channel configuration the next one runs on: a mono source into
    // an effect that outputs stereo gives later slots, the filter and m_outputConfig stereo.
    ZK::ZkEffectFormat running{ZkAudioSettings::SampleRate(), format.channelConfig};
    if (!m_main->HandlesPitch())
    {
        void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkResamplingStage));
        if (memory == nullptr)
            return ZK_InsufficientMemory;
        m_resampling = new (memory) CZkResamplingStage();
        m_resampling->SetInput(m_main);
        if (m_resampling->Setup(format, playing != nullptr ? playing->StartDelayCounter() : nullptr) != ZK_Success)
            return ZK_Fail;
    }
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
    {
        const ZKRESULT built = BuildEffect(slot, running);
        if (built != ZK_Success)
            return built;
        if (m_effects[slot] != nullptr)
            running.channelConfig = m_effects[slot]->GetOutputConfig();
    }
    m_outputConfig = running.channelConfig;
    const ZKRESULT filtered = m_filterStage.Filter().Setup(m_outputConfig);
    if (filtered != ZK_Success)
        return filtered;
    const ZKRESULT bound = m_modulation.SetOwner(this);
    if (bound != ZK_Success)
        return bound;
    LinkChain();
    // The converter is handed over only once the chain is linked and every stage has been built.
    if (m_resampling != nullptr)
        m_resampling->SetConverter(m_main->GetConverter());
    RefreshEffectBypass();
    // Set last, so the flag means every step above succeeded.
    m_pipelineFlags |= kPipelineBuilt;
    return ZK_Success;
}

// Rebuilds one slot on the configuration its earlier slots produce. Later filled slots are rebuilt
// only when that slot's output changes: slot 1 going from stereo to 5.1 output rebuilds slots 2
// and on, on 5.1.
ZKRESULT CZkVoice::RebuildEffectsFrom(uint32_t slot)
{
    if (slot >= kEffectSlots || !IsPipelineBuilt())
        return ZK_Fail;
    ReleaseFrameBuffers();
    const ZkChannelConfig before = m_effects[slot] != nullptr ? m_effects[slot]->GetOutputConfig() : ZkChannelConfig{};
    ZK::ZkEffectFormat running{ZkAudioSettings::SampleRate(), m_main->Format().channelConfig};
    for (uint32_t earlier = 0; earlier < slot; ++earlier)
    {
        if (m_effects[earlier] != nullptr)
            running.channelConfig = m_effects[earlier]->GetOutputConfig();
    }
    const ZkChannelConfig input = running.channelConfig;
    DestroyEffect(slot);
    ZKRESULT result = BuildEffect(slot, running);
    // An empty slot passes its input through, so its output is taken as that input.
    const ZkChannelConfig after = m_effects[slot] != nullptr ? m_effects[slot]->GetOutputConfig() : input;
    // A new configuration changes what every later slot runs on.
    if (result == ZK_Success && after != before)
    {
        // The loop stops at the first failed build, leaving the later slots as they were.
        for (uint32_t later = slot + 1; later < kEffectSlots && result == ZK_Success; ++later)
        {
            if (m_effects[later] == nullptr)
                continue;
            DestroyEffect(later);
            result = BuildEffect(later, running);
            if (m_effects[later] != nullptr)
                running.channelConfig = m_effects[later]->GetOutputConfig();
        }
        // The filter is reinitialised only when the configuration leaving the last slot changes.
        if (running.channelConfig != m_outputConfig)
        {
            m_outputConfig = running.channelConfig;
            m_filterStage.Filter().Reinit(m_outputConfig);
        }
    }
    // Relinked even after a failure, so the chain skips a slot that was emptied.
    LinkChain();
    return result == ZK_Success ? ZK_Success : ZK_Fail;
}

// Each part is freed only if present, and the built flag is cleared last, so a following
// BuildPipeline starts from nothing built.
void CZkVoice::ReleasePipeline()
{
    if (IsPipelineBuilt())
        ReleaseFrameBuffers();
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
        DestroyEffect(slot);
    if (m_resampling != nullptr)
    {
        m_resampling->~CZkResamplingStage();
        ZK::MemoryMgr::Free(kPool, m_resampling);
        m_resampling = nullptr;
    }
    m_filterStage.Filter().Term();
    m_filterStage.SetInput(nullptr);
    m_modulation.SetInput(nullptr);
    m_markers.Term();
    m_pipelineFlags &= static_cast<uint8_t>(~kPipelineBuilt);
}
} // namespace ZK::SoundEngine
