// Shared by the output-device tests: sinks and an effect of the tests' own, registered through the
// plug-in registry with scripted answers and a record of every call; share-set objects in the object
// index that name them; a recorder of the audio-device status callback; and a fixture that runs the
// memory manager, an object index, the engine's audio format (48 kHz, 1024 frames) and, at the end,
// the devices' termination, with an empty virtual audio system as the platform's endpoints (no
// test reaches the machine's sound system).
#pragma once

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include "ZkAudiolib/Common/Buffers/AudioBufferPool.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Effects/EffectObjectTestSupport.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Platform/Audio/VirtualAudioSystem.h>
#include <ZK/SoundEngine/Common/IZkEffectPlugin.h>
#include <ZK/SoundEngine/Common/IZkSinkPlugin.h>

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace ZkOutputTest
{
using namespace ZK::SoundEngine;

// Company number under which the other sink and the effect are registered; the "System" sink is
// registered with company 0.
constexpr uint32_t kTestCompany = 64;
constexpr uint32_t kSystemSinkNumber = 174; // what the "System" share set names
constexpr uint32_t kOtherSinkNumber = 201;
constexpr uint32_t kEffectNumber = 7;

// Builds a sink's plug-in key. Company defaults to 0, which is how SetUp registers the "System"
// sink. ScriptedSink::Init compares its key against SinkKey(kOtherSinkNumber, kTestCompany) to
// pick its script.
constexpr uint32_t SinkKey(uint32_t number, uint32_t company = 0)
{
    return ZK::ZkMakePluginKey(ZK::ZkPluginTypeSink, company, number);
}
// Fallback channel configuration: ScriptedSink::Init uses it when neither the script nor the
// request names one. It is also the default of Settings and the configuration GetCapabilities
// reports.
constexpr ZkChannelConfig kStereo{ZkChannelConfig::kStereoWord};

// What every test sink answers; tests change it between calls.
struct SinkScript
{
    ZKRESULT initResult = ZK_Success;
    ZKRESULT resetResult = ZK_Success;
    ZKRESULT dataNeededResult = ZK_Success;
    // Count that IsDataNeeded writes back to its caller, alongside dataNeededResult.
    uint32_t buffers = 1;
    ZkChannelConfig accept;            // 0: the requested configuration (stereo when none)
    uint32_t kind = ZK::kZkSinkKind3DAudio;
};

// One record per Consume call. firstSample is the first float of the main buffer's data. A test
// can trace a value through it: a 1.0 sample passed through GainEffect at gain 0.5 is logged as
// 0.5.
struct ConsumeCall
{
    ZkRamp ramp;
    uint16_t frames;
    float firstSample;
};

// Shared by both test sinks, so each counter is a total over every instance. deviceID and pluginID
// hold the IDs seen by the most recent Init.
struct SinkLog
{
    uint32_t created = 0;
    uint32_t inits = 0;
    uint32_t terms = 0;
    uint32_t dataReady = 0;
    uint32_t deviceID = 0;
    uint32_t pluginID = 0;
    std::vector<ConsumeCall> consumed;
};

// The script of the "System" sink and the one of the other test sink.
inline SinkScript g_sinkScript;
// Chosen by a sink whose Init sees the other sink's key; every other sink uses g_sinkScript.
inline SinkScript g_otherSinkScript;
inline SinkLog g_sinkLog;

class ScriptedSink final : public ZK::IZkSinkPlugin
{
public:
    // Allocates through the plug-in allocator and constructs in place. created is counted only
    // after the allocation succeeds, so a failed allocation returns null and leaves the log
    // unchanged.
    static ZK::IZkPlugin* Create(ZK::IZkPluginMemAlloc* allocator)
    {
        void* memory = ZK_PLUGIN_MALLOC(allocator, sizeof(ScriptedSink));
        if (memory == nullptr)
            return nullptr;
        ++g_sinkLog.created;
        return new (memory) ScriptedSink;
    }
    // The object was built with placement new, so its destructor is run by hand before the memory
    // goes back to the same allocator. The count is taken while the object still exists.
    ZKRESULT Term(ZK::IZkPluginMemAlloc* allocator) override
    {
        ++g_sinkLog.terms;
        this->~ScriptedSink();
        ZK_PLUGIN_FREE(allocator, this);
        return ZK_Success;
    }
    // Answers from the script chosen at Init; before Init, m_script still points at g_sinkScript.
    ZKRESULT Reset() override { return m_script->resetResult; }
    ZKRESULT GetPluginInfo(ZK::ZkPluginInfo& info) override
    {
        info = ZK::ZkPluginInfo{};
        info.type = ZK::ZkPluginTypeSink;
        info.buildVersion = ZK::ZK_PLUGIN_BUILD_VERSION;
        return ZK_Success;
    }
    // First picks the script by plug-in key, then settles the configuration. The script's accept
    // wins over the request. Otherwise the request is kept, and a zero request becomes stereo. For
    // example, a zero request with a zero accept yields stereo. The configuration is written
    // before initResult is returned, so a scripted failure still changes the caller's config.
    ZKRESULT Init(ZK::IZkPluginMemAlloc*, ZK::IZkSinkPluginContext* context, ZK::IZkPluginParam*,
                  ZkChannelConfig& config) override
    {
        ++g_sinkLog.inits;
        // Writes straight into the shared log, so the key compared on the next line is the one
        // this Init just received.
        context->GetOutputID(g_sinkLog.deviceID, g_sinkLog.pluginID);
        m_script = g_sinkLog.pluginID == SinkKey(kOtherSinkNumber, kTestCompany) ? &g_otherSinkScript : &g_sinkScript;
        if (m_script->accept.word != 0)
            config = m_script->accept;
        else if (config.word == 0)
            config = kStereo;
        return m_script->initResult;
    }
    // Both the buffer count and the result come from the script; the count is written even when
    // the scripted result is a failure.
    ZKRESULT IsDataNeeded(uint32_t& buffers) override
    {
        buffers = m_script->buffers;
        return m_script->dataNeededResult;
    }
    void DataReady() override { ++g_sinkLog.dataReady; }
    bool IsStarved() override { return false; }
    void ResetStarved() override {}
    uint32_t SinkKind() override { return m_script->kind; }
    ZKRESULT GetCapabilities(ZK::Zk3DAudioSinkCapabilities& capabilities) override
    {
        capabilities = ZK::Zk3DAudioSinkCapabilities{};
        capabilities.channelConfig = kStereo;
        return ZK_Success;
    }
    // Records the ramp, the valid frame count and the first sample of the main buffer. It returns
    // validFrames, so the sink reports every valid frame as consumed; the second buffer and the
    // audio objects are ignored.
    uint32_t Consume(ZkAudioBuffer* main, ZkAudioBuffer*, ZkAudioObjects*, ZkRamp ramp) override
    {
        g_sinkLog.consumed.push_back({ramp, main->validFrames, static_cast<const float*>(main->data)[0]});
        return main->validFrames;
    }

private:
    // Default until Init chooses a script, so calls made before Init answer from the "System"
    // script.
    const SinkScript* m_script = &g_sinkScript;
};

// An in-place effect that scales the buffer by its gain.
struct EffectLog
{
    uint32_t executes = 0;
    uint32_t resets = 0;
    uint32_t inits = 0;
    uint32_t terms = 0;
    // Copy of the format passed to the most recent Init.
    ZK::ZkEffectFormat format;
};
inline EffectLog g_effectLog;
// Result that GainEffect::Init returns; SetUp restores success.
inline ZKRESULT g_effectInitResult = ZK_Success;
// Reported by GetPluginInfo as processesInPlace; SetUp restores 1.
inline uint8_t g_effectInPlace = 1;
// Factor by which Execute scales every valid sample.
inline float g_effectGain = 0.5f;

class GainEffect final : public ZK::IZkInPlaceEffectPlugin
{
public:
    // Unlike ScriptedSink::Create, this counts nothing; the effect's log starts counting at Init.
    static ZK::IZkPlugin* Create(ZK::IZkPluginMemAlloc* allocator)
    {
        void* memory = ZK_PLUGIN_MALLOC(allocator, sizeof(GainEffect));
        return memory != nullptr ? new (memory) GainEffect : nullptr;
    }
    ZKRESULT Term(ZK::IZkPluginMemAlloc* allocator) override
    {
        ++g_effectLog.terms;
        this->~GainEffect();
        ZK_PLUGIN_FREE(allocator, this);
        return ZK_Success;
    }
    ZKRESULT Reset() override
    {
        ++g_effectLog.resets;
        return ZK_Success;
    }
    ZKRESULT GetPluginInfo(ZK::ZkPluginInfo& info) override
    {
        info = ZK::ZkPluginInfo{};
        info.type = ZK::ZkPluginTypeEffect;
        info.buildVersion = ZK::ZK_PLUGIN_BUILD_VERSION;
        info.processesInPlace = g_effectInPlace;
        return ZK_Success;
    }
    // Records the format, then checks through EXPECT that the context's output configuration
    // equals the format's channel configuration. A mismatch fails the test, but Init still returns
    // g_effectInitResult.
    ZKRESULT Init(ZK::IZkPluginMemAlloc*, ZK::IZkEffectPluginContext* context, ZK::IZkPluginParam*,
                  ZK::ZkEffectFormat& format) override
    {
        ++g_effectLog.inits;
        g_effectLog.format = format;
        ZkChannelConfig output;
        EXPECT_EQ(context->GetOutputConfig(output), ZK_Success);
        EXPECT_EQ(output, format.channelConfig);
        return g_effectInitResult;
    }
    // Scales only the first validFrames samples of each channel, in place. For example, with gain
    // 0.5, a sample of 0.8 becomes 0.4.
    void Execute(ZkAudioBuffer* buffer) override
    {
        ++g_effectLog.executes;
        for (uint32_t channel = 0; channel < buffer->NumChannels(); ++channel)
        {
            float* samples = buffer->GetChannel(channel);
            for (uint32_t frame = 0; frame < buffer->validFrames; ++frame)
                samples[frame] *= g_effectGain;
        }
    }
    // Reports success without touching the frame count or any state.
    ZKRESULT SkipTime(uint32_t&) override { return ZK_Success; }
};

// Effect objects (and audio-device share sets) of the tests: real objects in their tables.
inline CZkEffectObject* CreateEffectObject(ZkIndexKind kind, ZkUniqueID id, uint32_t pluginID)
{
    return ZkEffectTest::MakeEffect(kind, id, pluginID);
}

struct StatusEvent
{
    uint32_t shareSet;
    uint32_t device;
    ZkAudioDeviceEvent event;
    ZKRESULT result;
};
inline std::vector<StatusEvent> g_statusEvents;

// Matches the device manager's status callback. It ignores the plug-in context and records every
// call, failures included, in arrival order.
inline void RecordStatus(ZK::IZkGlobalPluginContext*, uint32_t shareSet, uint32_t device, ZkAudioDeviceEvent event,
                         ZKRESULT result)
{
    g_statusEvents.push_back({shareSet, device, event, result});
}

class OutputTest : public ZkEngineTest::EngineMemoryTest
{
protected:
    // Order matters here. Engine memory comes first, because the object index is allocated from
    // it. The index and the audio format follow. Then the shared logs and scripts are reset, so no
    // test sees another's answers. The callback and the three plug-ins are installed last. A
    // failed ASSERT returns from SetUp early.
    void SetUp() override
    {
        EngineMemoryTest::SetUp();
        // Allocated under the engine-singleton memory ID; TearDown frees it under the same ID.
        g_pObjectIndex = ZK::ZkNew<ObjectIndex>(ZkMemID_EngineSingletons);
        ASSERT_TRUE(g_pObjectIndex->InitTables());
        SetAudioFormatGlobals(48000, 1024);
        g_sinkScript = SinkScript{};
        g_otherSinkScript = SinkScript{};
        g_sinkLog = SinkLog{};
        g_effectLog = EffectLog{};
        g_effectInitResult = ZK_Success;
        g_effectInPlace = 1;
        g_statusEvents.clear();
        // Both flags are cleared here and again in TearDown, so no test starts or leaves with
        // offline rendering or an initialized engine.
        g_offlineRendering = 0;
        g_engineInitialized = 0;
        CZkOutputDeviceMgr::SetAudioDeviceStatusCallback(&RecordStatus);
        // Registered with company 0 and kSystemSinkNumber, so its key equals
        // SinkKey(kSystemSinkNumber), the sink the "System" share set names.
        ASSERT_EQ(PluginRegistry::RegisterPlugin(ZK::ZkPluginTypeSink, 0, kSystemSinkNumber, &ScriptedSink::Create,
                                                 nullptr, nullptr),
                  ZK_Success);
        ASSERT_EQ(PluginRegistry::RegisterPlugin(ZK::ZkPluginTypeSink, kTestCompany, kOtherSinkNumber,
                                                 &ScriptedSink::Create, nullptr, nullptr),
                  ZK_Success);
        ASSERT_EQ(PluginRegistry::RegisterPlugin(ZK::ZkPluginTypeEffect, kTestCompany, kEffectNumber,
                                                 &GainEffect::Create, nullptr, nullptr),
                  ZK_Success);
    }
    // Devices end first, while the registry, the object index and the status callback are still in
    // place. The buffer pool is flushed after the devices have returned their buffers, and before
    // engine memory is torn down.
    void TearDown() override
    {
        CZkOutputDeviceMgr::TermDevices();
        CZkOutputDeviceMgr::SetAudioDeviceStatusCallback(nullptr);
        CZkAudioRenderer::ClearGraphDirty();
        PluginRegistry::Term();
        g_pObjectIndex->FreeTables();
        ZK::ZkDelete(ZkMemID_EngineSingletons, g_pObjectIndex);
        g_pObjectIndex = nullptr;
        g_offlineRendering = 0;
        g_engineInitialized = 0;
        SetAudioFormatGlobals(48000, 1024);
        AudioBufferPool::Flush(); // the devices' buffers went back to the pool's lists
        EngineMemoryTest::TearDown();
    }

    // Output settings for a share set. The device defaults to 0 and the configuration to stereo.
    static ZkOutputSettings Settings(uint32_t shareSet, uint32_t device = 0, ZkChannelConfig config = kStereo)
    {
        ZkOutputSettings settings;
        settings.audioDeviceShareSetID = shareSet;
        settings.idDevice = device;
        settings.channelConfig = config;
        return settings;
    }
    // The main output on "System" (its test sink).
    static CZkOutputDevice* StartMainOutput()
    {
        // Share set 0 here; the returned pointer is whatever GetMainDevice holds, even if the
        // replacement failed.
        EXPECT_EQ(CZkOutputDeviceMgr::ReplaceMainOutput(Settings(0)), ZK_Success);
        return CZkOutputDeviceMgr::GetMainDevice();
    }

    // A member, so the virtual audio system exists from before SetUp until after TearDown and
    // covers every device the test opens.
    ZK::Platform::ScopedVirtualAudioSystem m_audioSystem;
};
} // namespace ZkOutputTest
