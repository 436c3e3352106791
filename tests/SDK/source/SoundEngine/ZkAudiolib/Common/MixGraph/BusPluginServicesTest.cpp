// An effect on a bus reaches, through its effect context, the bus's own context and the bus's
// services: from Init the ids of the device that serves the bus and the frames per buffer, and a
// VBAP map made from its allocator; from Execute the map's gains for a direction and a
// three-dimensional matrix on the device. Each value is checked against what the engine computes
// on its own (the device's settings, the audio settings, the VBAP helper and the 3-D panner).
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Hierarchy/HierarchyTestNodes.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/MixGraph/TestMixContext.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Panning/PanningTestSupport.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Voice/EffectStageTestSupport.h"

#include <ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h>
#include <ZkAudiolib/Common/Output/CZkOutputDevice.h>
#include <ZkAudiolib/Common/Panning/ZkPositioningRay.h>
#include <ZkAudiolib/Common/Panning/ZkVBAP.h>
#include <ZkAudiolib/Common/Renderer/CZkAudioRenderer.h>

#include <ZK/SoundEngine/Common/IZkBusPluginContext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkMixGraphTest::TestBus;
using ZkMixGraphTest::TestMixContext;

constexpr uint16_t kFrames = 256;
constexpr uint32_t kReaderID = 32;
constexpr ZkUniqueID kBusNode = 0xB08;
constexpr uint32_t kShareSet = 0x51;
constexpr uint32_t kDevice = 7;
const ZkChannelConfig kMono = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
const ZkChannelConfig kStereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);

// A square of four speakers on the horizontal plane (VBAP azimuth positive to the left).
constexpr uint32_t kSpeakers = 4;
constexpr float kQuarter = 0.7853982f;
const float kSquare[2 * kSpeakers] = {kQuarter, 0.0f, -kQuarter, 0.0f, 3 * kQuarter, 0.0f, -3 * kQuarter, 0.0f};
// Panned at the first speaker, then half-way between the first two.
constexpr float kDirections[2] = {kQuarter, 0.0f};
// The 3-D matrix's direction (positive to the right) and spread.
constexpr float kAzimuth = 0.4f;
constexpr float kSpread = 0.3f;

struct BusReading
{
    bool hasBusContext = false;
    uint32_t shareSet = 0;
    uint32_t device = 0;
    ZKRESULT idsResult = ZK_Fail;
    uint16_t frames = 0;
    ZKRESULT mapResult = ZK_Fail;
    float gains[2][kSpeakers] = {};
    ZKRESULT matrixResult = ZK_Fail;
    std::vector<float> matrix;
    bool executed = false;
};
BusReading g_reading;

class BusReaderEffect final : public EffectStageTest::TestPlugin<ZK::IZkInPlaceEffectPlugin, true>
{
public:
    ZKRESULT Init(ZK::IZkPluginMemAlloc* allocator, ZK::IZkEffectPluginContext* context, ZK::IZkPluginParam*,
                  ZK::ZkEffectFormat&) override
    {
        m_bus = context->GetBusContext();
        g_reading.hasBusContext = m_bus != nullptr;
        if (m_bus == nullptr)
            return ZK_Success;
        g_reading.idsResult = m_bus->GetOutputDeviceIDs(g_reading.shareSet, g_reading.device);
        g_reading.frames = m_bus->GetFramesPerBuffer();
        g_reading.mapResult = m_bus->GetMixerHost()->CreateVbapMap(allocator, kSquare, kSpeakers, m_map);
        return ZK_Success;
    }
    void Execute(ZkAudioBuffer*) override
    {
        if (m_bus == nullptr || m_map == nullptr)
            return;
        ZK::IZkMixerHost* host = m_bus->GetMixerHost();
        for (uint32_t d = 0; d < 2; ++d)
            host->ComputeVbapGains(m_map, kDirections[d], 0.0f, kSpeakers, g_reading.gains[d]);
        PanningTest::Matrix matrix(kMono, kStereo);
        g_reading.matrixResult =
            host->ComputeSpeakerVolumesForAngles(kAzimuth, 0.0f, kSpread, 0.0f, kMono, kStereo, matrix.Data());
        g_reading.matrix.assign(matrix.Data(), matrix.Data() + ZkSpeakerMasks::RowStride(2));
        g_reading.executed = true;
    }
    ZKRESULT Term(ZK::IZkPluginMemAlloc* allocator) override
    {
        if (m_map != nullptr)
            m_bus->GetMixerHost()->ReleaseVbapMap(allocator, m_map);
        return TestPlugin::Term(allocator);
    }

private:
    ZK::IZkBusPluginContext* m_bus = nullptr;
    ZkVbapHelper* m_map = nullptr;
};

class BusPluginServices : public EffectStageTest::EffectStageFixture
{
protected:
    void SetUp() override
    {
        EffectStageFixture::SetUp();
        CZkSpeakerPan::InitTables();
        SetAudioFormatGlobals(48000, kFrames);
        g_reading = BusReading{};
        ZkOutputSettings settings;
        settings.audioDeviceShareSetID = kShareSet;
        settings.idDevice = kDevice;
        device = std::make_unique<CZkOutputDevice>(1, settings, false, false);
        const float angles[] = {45, 90, 135};
        ASSERT_EQ(device->SetSpeakerAngles(angles, 3, 54.7f), ZK_Success);
        ASSERT_EQ(PluginRegistry::RegisterPlugin(ZK::ZkPluginTypeEffect, EffectStageTest::kCompany, kReaderID,
                                                 EffectStageTest::CreateIn<BusReaderEffect>, nullptr, nullptr),
                  ZK_Success);
        effect().pluginID = ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, EffectStageTest::kCompany, kReaderID);
        node = std::make_unique<ZkHierarchyTest::TestNode>(kBusNode, ZkNodeCategory_Bus, true);
        ASSERT_EQ(node->Effects().SetSlotValue(0, effect().ID(), false, 0), ZK_Success);
        bus = std::make_unique<TestBus>(kStereo);
        bus->device = device.get();
        bus->SetKey(node.get(), &listener);
        bus->RebuildEffects();
        input.outputConfig = kStereo;
        connection = input.ConnectTo(*bus, kConnectionDirect);
        ASSERT_NE(connection, nullptr);
        ASSERT_EQ(connection->Entry(0).matrices.Allocate(2, 2), ZK_Success);
    }
    void TearDown() override
    {
        while (input.FirstOutput() != nullptr)
            input.RemoveConnection(input.FirstOutput());
        bus.reset();
        node.reset();
        device.reset();
        CZkAudioRenderer::ClearGraphDirty();
        CZkSpeakerPan::TermTables();
        EffectStageFixture::TearDown();
    }
    // One frame through the bus: its effects are built and run.
    void Frame()
    {
        block.buffer.validFrames = kFrames;
        block.buffer.status = ZK_DataReady;
        connection->Entry(0).buffer = &block.buffer;
        bus->MixInput(*connection);
        bus->Process();
        bus->EndFrame();
    }

    CZkGameObject listener{0x6B};
    std::unique_ptr<CZkOutputDevice> device;
    std::unique_ptr<ZkHierarchyTest::TestNode> node;
    std::unique_ptr<TestBus> bus;
    TestMixContext input;
    CZkMixerInputContext* connection = nullptr;
    EffectStageTest::Block block{kStereo, kFrames, 0.5f};
};

TEST_F(BusPluginServices, ABusEffectReadsItsDeviceFramesVbapGainsAndA3DMatrixThroughItsContext)
{
    Frame();
    ASSERT_TRUE(bus->Slot(0).HasEffect());
    ASSERT_TRUE(g_reading.hasBusContext) << "a bus's effect reaches the bus's own context";
    EXPECT_EQ(g_reading.idsResult, ZK_Success);
    EXPECT_EQ(g_reading.shareSet, kShareSet) << "the share set of the device's settings";
    EXPECT_EQ(g_reading.device, kDevice);
    EXPECT_EQ(g_reading.frames, kFrames) << "the engine's frames per buffer";
    ASSERT_EQ(g_reading.mapResult, ZK_Success);
    ASSERT_TRUE(g_reading.executed);

    // The engine's own VBAP helper on the same speakers answers the same gains; at a speaker's own
    // direction that speaker alone sounds, half-way between two they share it equally.
    ZkVbapHelper helper;
    ASSERT_EQ(helper.Init(&CZkPluginMemAlloc::ForInstances(), kSpeakers), ZK_Success);
    helper.SetSpeakers(kSquare, kSpeakers);
    for (uint32_t d = 0; d < 2; ++d)
    {
        float expected[kSpeakers] = {};
        helper.ComputeNormalizedGains(kDirections[d], 0.0f, kSpeakers, expected);
        for (uint32_t s = 0; s < kSpeakers; ++s)
            EXPECT_FLOAT_EQ(g_reading.gains[d][s], expected[s]) << "direction " << d << " speaker " << s;
    }
    helper.Term(&CZkPluginMemAlloc::ForInstances());
    // (The helper's square root is a polynomial: within 1 %.)
    EXPECT_NEAR(g_reading.gains[0][0], 1.0f, 1e-2f);
    EXPECT_NEAR(g_reading.gains[0][1] + g_reading.gains[0][2] + g_reading.gains[0][3], 0.0f, 1e-2f);
    EXPECT_NEAR(g_reading.gains[1][0], std::sqrt(0.5f), 1e-2f) << "half-way: an equal share of unit power";
    EXPECT_NEAR(g_reading.gains[1][1], std::sqrt(0.5f), 1e-2f);

    // The 3-D panner of the device places a mono emitter at the direction onto the stereo pair.
    EXPECT_EQ(g_reading.matrixResult, ZK_Success);
    ZkPositioningRay ray;
    ray.position = {std::sin(kAzimuth), 0.0f, std::cos(kAzimuth)};
    PanningTest::Matrix reference(kMono, kStereo);
    reference.ZeroRows();
    CZkSpeakerPan::ComputeSpeakerVolumes3D(ray, 1.0f, kSpread, 0.0f, reference.Data(), kMono, kZkAllInputChannels,
                                           kStereo, device.get());
    ASSERT_EQ(g_reading.matrix.size(), ZkSpeakerMasks::RowStride(2));
    for (uint32_t c = 0; c < 2; ++c)
        EXPECT_NEAR(g_reading.matrix[c], reference.At(0, c), 1e-6f) << "channel " << c;
    EXPECT_GT(g_reading.matrix[1], g_reading.matrix[0]) << "to the right";
}
} // namespace
