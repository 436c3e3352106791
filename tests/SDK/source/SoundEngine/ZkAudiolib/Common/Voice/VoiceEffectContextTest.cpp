// An effect on a voice reads, through its host context, what the context offers of the voice it
// runs on: the voice itself as owner, its play's playing id, priority and pitch ratio (from Init
// and from Execute), no bus, and the monitoring answers.
#include "VoiceTestSupport.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Voice/EffectStageTestSupport.h"

#include <ZkAudiolib/Common/Voice/CZkInPlaceEffectStage.h>

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/IZkVoiceInfo.h>

#include <cmath>

namespace
{
using namespace ZkVoiceTest;
using ZkSoundFixtures::WriteMedia;

// Index of the play's pitch parameter; deltas on it add up, so -1200 then +2400 leaves +1200, read
// back as a ratio of 2^(1200 / 1200) = 2.0.
constexpr uint32_t kPitchParam = 2;
// The plugin ID under which SetUp registers the reader and CreateReader asks the registry for it;
// the two must agree or CreatePlugin fails.
constexpr uint32_t kReaderID = 31;

// What the effect read of its voice.
struct VoiceReading
{
    bool read = false;
    ZK::SoundEngine::CZkMixContext* owner = nullptr;
    ZkPlayingID playingID = 0;
    uint32_t priority = 0;
    float pitch = 0.0f;
};

// Each field starts at a value the context should not give back (non-null pointers, success,
// false, a pointer to itself), so the test's expectations hold only if Init really overwrote them.
struct ReaderLog
{
    VoiceReading atInit;
    VoiceReading atExecute;
    ZK::IZkBusPluginContext* bus = reinterpret_cast<ZK::IZkBusPluginContext*>(1);
    ZK::IZkMixerHost* host = reinterpret_cast<ZK::IZkMixerHost*>(1);
    ZKRESULT attach = ZK_Success;
    ZKRESULT detach = ZK_Success;
    bool monitoringAllowed = false;
    const void* engineState = &engineState;
};
// Global because the registry makes the effect and the test never holds a pointer to it; SetUp
// resets it for each test.
ReaderLog g_reader;

// Snapshot of what the context says of its voice; read is set even when no voice interface comes
// back, leaving the voice fields zero, so the test can tell "called, no voice" from "never
// called".
VoiceReading Read(const ZK::IZkEffectPluginContext& context)
{
    VoiceReading reading;
    reading.read = true;
    reading.owner = context.GetOwner();
    if (const ZK::IZkVoiceInfo* voice = context.GetVoiceInterface())
    {
        reading.playingID = voice->GetPlayingID();
        reading.priority = voice->GetPriority();
        reading.pitch = voice->GetPitchRatio();
    }
    return reading;
}

// Keeps the context from Init so that each Execute reads the voice again, catching values that
// change after the start.
class VoiceReaderEffect final : public EffectStageTest::TestPlugin<ZK::IZkInPlaceEffectPlugin, true>
{
public:
    ZKRESULT Init(ZK::IZkPluginMemAlloc*, ZK::IZkEffectPluginContext* context, ZK::IZkPluginParam*,
                  ZK::ZkEffectFormat&) override
    {
        m_context = context;
        g_reader.atInit = Read(*context);
        g_reader.bus = context->GetBusContext();
        g_reader.host = context->GetMixerHost();
        g_reader.attach = context->AttachMonitor();
        g_reader.detach = context->DetachMonitor();
        g_reader.monitoringAllowed = context->IsMonitoringAllowed();
        g_reader.engineState = context->GetEngineState();
        return ZK_Success;
    }
    // Records only; the buffer is left untouched.
    void Execute(ZkAudioBuffer*) override { g_reader.atExecute = Read(*m_context); }

private:
    ZK::IZkEffectPluginContext* m_context = nullptr;
};

class VoiceEffectContext : public VoiceTest
{
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        g_reader = ReaderLog{};
        // Made and its tables filled before MakeEffect; TearDown releases the effect first and
        // deletes the index after it.
        g_pObjectIndex = ZK::ZkNew<ObjectIndex>(ZkMemID_EngineSingletons);
        ASSERT_TRUE(g_pObjectIndex->InitTables());
        ZkEffectTest::EffectFields fields;
        fields.initialValues = {{0, 0, 1.0f}};
        effect = ZkEffectTest::MakeEffect(ZkIndexKind::CustomEffects, 0x5EFF, fields);
        ASSERT_NE(effect, nullptr);
        // The registry makes VoiceReaderEffect through CreateIn under the company and kReaderID
        // that CreateReader asks for.
        ASSERT_EQ(PluginRegistry::RegisterPlugin(ZK::ZkPluginTypeEffect, EffectStageTest::kCompany, kReaderID,
                                                 EffectStageTest::CreateIn<VoiceReaderEffect>, nullptr, nullptr),
                  ZK_Success);
        // A mono tone at 48 kHz, matching the mono format the stage is set up with in the test.
        tone = WriteMedia(ToneSpec(48000, 1, 4800));
        PlayFromMemory(tone);
    }
    void TearDown() override
    {
        if (effect != nullptr)
            effect->Release();
        ZK::ZkDelete(ZkMemID_EngineSingletons, g_pObjectIndex);
        g_pObjectIndex = nullptr;
        VoiceTest::TearDown();
    }

    CZkEffectObject* effect = nullptr;
    // The reader effect as the registry makes it.
    static ZK::IZkEffectPlugin* CreateReader()
    {
        ZK::IZkPlugin* made = nullptr;
        ZK::ZkPluginInfo info;
        EXPECT_EQ(PluginRegistry::CreatePlugin(ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, EffectStageTest::kCompany,
                                                                   kReaderID),
                                               made, &CZkPluginMemAlloc::ForInstances(), info),
                  ZK_Success);
        return dynamic_cast<ZK::IZkEffectPlugin*>(made);
    }

    Bytes tone;
};

TEST_F(VoiceEffectContext, TheEffectReadsItsVoicesPlayingIDPriorityAndPitchFromInitAndExecute)
{
    instance->ApplyParamDelta(kPitchParam, -1200.0f); // an octave down
    VoicePtr voice = MakeVoice();
    ASSERT_NE(voice, nullptr);
    CZkInPlaceEffectStage stage(false);
    ZK::ZkEffectFormat format{48000, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO)};
    // The voice is passed as the stage's owner, which is what GetOwner must report from Init and
    // from Execute.
    ASSERT_EQ(stage.Init(CreateReader(), *effect, 0, *voice, nullptr,
                         format),
              ZK_Success);
    ASSERT_TRUE(g_reader.atInit.read);
    EXPECT_EQ(g_reader.atInit.owner, voice.get());
    EXPECT_EQ(g_reader.atInit.playingID, kPlayingID);
    EXPECT_EQ(g_reader.atInit.priority, static_cast<uint32_t>(instance->IntegerPriority()));
    EXPECT_FLOAT_EQ(g_reader.atInit.pitch, 0.5f) << "2^(-1200 / 1200)";

    // Net +1200 cents after the earlier -1200: Execute must see 2.0, not the 0.5 Init saw.
    instance->ApplyParamDelta(kPitchParam, 2400.0f); // now an octave up
    EffectStageTest::Block block(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 64);
    EXPECT_EQ(stage.Execute(block.buffer), ZK_DataReady);
    ASSERT_TRUE(g_reader.atExecute.read);
    EXPECT_EQ(g_reader.atExecute.owner, voice.get());
    EXPECT_EQ(g_reader.atExecute.playingID, kPlayingID);
    EXPECT_FLOAT_EQ(g_reader.atExecute.pitch, 2.0f) << "the pitch of the frame, not of the start";

    EXPECT_EQ(g_reader.bus, nullptr) << "a voice's effect runs on no bus";
    EXPECT_EQ(g_reader.host, nullptr);
    EXPECT_EQ(g_reader.attach, ZK_Fail);
    EXPECT_EQ(g_reader.detach, ZK_Fail);
    EXPECT_TRUE(g_reader.monitoringAllowed);
    EXPECT_EQ(g_reader.engineState, ZK::SoundEngine::GetGlobalPluginContext()->GetGlobalPanningRecord());
    // Destroy ends the stage explicitly before the voice and the effect go away in TearDown.
    stage.Destroy();
}
} // namespace
