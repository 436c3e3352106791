// The host contexts of effect and mixer plug-ins: media looked up once per index through the
// effect object and the bank manager's media index (with media of banks the fixture writer made),
// every media and bank reference given back when the context goes, the media refresh after a bank
// change, and what the contexts report of their owner.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Banks/BankManagerFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/MixGraph/TestMixContext.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Voice/EffectStageTestSupport.h"

#include <ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h>
#include <ZkAudiolib/Common/MixGraph/CZkMixBus.h>
#include <ZK/SoundEngine/Common/ZkMeteringCallbacks.h>
#include <ZkAudiolib/Common/MixGraph/CZkBusPluginContext.h>
#include <ZkAudiolib/Common/MixGraph/CZkEffectPluginContext.h>

#include <MemoryMgr/ZkMemoryFaultInjection.h>
#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>

namespace
{
using namespace ZkBankManagerTest;
using ZkMixGraphTest::TestBus;
using ZkMixGraphTest::TestMixContext;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// An effect that takes new media when told to, and remembers what it was handed.
class MediaEffect final : public ZK::IZkInPlaceEffectPlugin
{
public:
    ZKRESULT Term(ZK::IZkPluginMemAlloc*) override { return ZK_Success; }
    ZKRESULT Reset() override { return ZK_Success; }
    ZKRESULT GetPluginInfo(ZK::ZkPluginInfo&) override { return ZK_Success; }
    ZKRESULT Init(ZK::IZkPluginMemAlloc*, ZK::IZkEffectPluginContext*, ZK::IZkPluginParam*, ZK::ZkEffectFormat&) override
    {
        return ZK_Success;
    }
    void Execute(ZkAudioBuffer*) override {}
    ZKRESULT SkipTime(uint32_t&) override { return ZK_Success; }
    // When this returns false, the context fetches nothing for the refresh.
    bool TakesNewMedia(uint32_t) override { return takes; }
    // Records both the new and the old data pointer and succeeds or fails as `accepts` says, so
    // tests can check the hand-over and both outcomes.
    ZKRESULT SetNewMedia(uint32_t, const uint8_t* data, uint32_t, const uint8_t* oldData) override
    {
        handed = data;
        previous = oldData;
        return accepts ? ZK_Success : ZK_Fail;
    }
    bool takes = true;
    bool accepts = true;
    const uint8_t* handed = nullptr;
    const uint8_t* previous = nullptr;
};

class PluginHostContext : public BankManagerTest
{
protected:
    void SetUp() override
    {
        BankManagerTest::SetUp();
        StartManager();
        // The bank holds media 100, 101 and 102 of 32, 48 and 16 bytes; the 5 is read back below
        // as the first byte of media 100.
        bankID = LoadCopy(MediaBank("Effects.bnk", {{100, 32}, {101, 48}, {102, 16}}, 5));
        bank = FindBank(bankID);
        ASSERT_NE(bank, nullptr);
        ZkEffectTest::EffectFields fields;
        // Media indexes 0..2 map to the bank's three media, index 3 has none, and index 4 names
        // media 555, which the bank does not hold.
        fields.media = {100, 101, 102, CZkEffectObject::kNoMedia, 555};
        effectObject = ZkEffectTest::MakeEffect(ZkIndexKind::CustomEffects, 0x5EFF, fields);
        ASSERT_NE(effectObject, nullptr);
    }
    void TearDown() override
    {
        // Connections go before the effect object is released and before the bank manager's
        // tear-down, so no context or connection outlives what it points at.
        while (voice.FirstOutput() != nullptr)
            voice.RemoveConnection(voice.FirstOutput());
        if (effectObject != nullptr)
            effectObject->Release();
        BankManagerTest::TearDown();
    }
    uint32_t MediaReferences(ZkUniqueID mediaID)
    {
        uint32_t references = 0;
        // The count comes back through the out parameter; the return value is not used.
        CopiesOf(mediaID, &references);
        return references;
    }

    ZkBankID bankID = 0;
    LoadedBank* bank = nullptr;
    CZkEffectObject* effectObject = nullptr;
    TestMixContext voice;
};

TEST_F(PluginHostContext, SameIndexTwiceGivesTheSamePointerAndTakesOneReference)
{
    const uint32_t mediaBefore = MediaReferences(100);
    const int32_t bankBefore = bank->loadCount.load();
    {
        CZkEffectPluginContext context;
        // The context looks media up through the effect object's media list.
        context.Bind(&voice, 0, effectObject);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        context.FindMedia(0, data, size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, 32u);
        EXPECT_EQ(data[0], 5) << "the bank's bytes";
        const uint8_t* again = nullptr;
        uint32_t againSize = 0;
        // The second lookup of the same index reuses the table entry: same pointer, and no second
        // media or bank reference.
        context.FindMedia(0, again, againSize);
        EXPECT_EQ(again, data);
        EXPECT_EQ(againSize, 32u);
        EXPECT_EQ(MediaReferences(100), mediaBefore + 1);
        EXPECT_EQ(bank->loadCount.load(), bankBefore + 1);
        EXPECT_EQ(context.MediaEntryCount(), 1u);
    }
    // Leaving the scope destroys the context, which gives back the one media reference and the one
    // bank reference.
    EXPECT_EQ(MediaReferences(100), mediaBefore);
    EXPECT_EQ(bank->loadCount.load(), bankBefore);
}

TEST_F(PluginHostContext, DestroyedWithThreeEntriesItDropsThreeMediaAndThreeBankReferences)
{
    const int32_t bankBefore = bank->loadCount.load();
    const uint32_t before[3] = {MediaReferences(100), MediaReferences(101), MediaReferences(102)};
    {
        CZkEffectPluginContext context;
        context.Bind(&voice, 1, effectObject);
        // Indexes 0..2 each add one table entry, and each entry holds one bank reference, so the
        // bank count rises by 3.
        for (uint32_t index = 0; index < 3; ++index)
        {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            context.FindMedia(index, data, size);
            EXPECT_NE(data, nullptr) << index;
        }
        EXPECT_EQ(bank->loadCount.load(), bankBefore + 3);
        EXPECT_EQ(context.MediaEntryCount(), 3u);
    }
    EXPECT_EQ(bank->loadCount.load(), bankBefore);
    EXPECT_EQ(MediaReferences(100), before[0]);
    EXPECT_EQ(MediaReferences(101), before[1]);
    EXPECT_EQ(MediaReferences(102), before[2]);
}

TEST_F(PluginHostContext, MissingMediaAndAFullTableGiveNullAndTakeNothing)
{
    CZkEffectPluginContext context;
    context.Bind(&voice, 0, effectObject);
    struct Case
    {
        const char* name;
        uint32_t index;
    } cases[] = {{"an index without media", 3}, {"media the index does not hold", 4}, {"an index past the node's", 9}};
    for (const Case& c : cases)
    {
        // `data` and `size` start non-null and non-zero, so the expectations prove that a failed
        // lookup overwrites both.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(&c);
        uint32_t size = 7;
        context.FindMedia(c.index, data, size);
        EXPECT_EQ(data, nullptr) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
    }
    const uint32_t mediaBefore = MediaReferences(100);
    const int32_t bankBefore = bank->loadCount.load();
    // The lookup itself succeeds, but the entry table cannot grow. The media and bank references
    // taken on the way are dropped again and no entry is kept.
    Fault::FailFrom(CZkPluginContextBase::kTablePool, 1);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    context.FindMedia(0, data, size);
    Fault::Disarm();
    EXPECT_EQ(data, nullptr) << "the table cannot grow";
    EXPECT_EQ(MediaReferences(100), mediaBefore) << "the media reference was dropped again";
    EXPECT_EQ(bank->loadCount.load(), bankBefore) << "and the bank's";
    EXPECT_EQ(context.MediaEntryCount(), 0u);
}

TEST_F(PluginHostContext, MediaRefreshHandsTheNewVersionToAPluginThatTakesIt)
{
    CZkEffectPluginContext context;
    context.Bind(&voice, 0, effectObject);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    context.FindMedia(1, data, size);
    ASSERT_NE(data, nullptr);
    const uint32_t references = MediaReferences(101);
    const int32_t bankReferences = bank->loadCount.load();

    MediaEffect plugin;
    plugin.accepts = false;
    // A refusal hands the plugin the old pointer and drops the references taken for the new
    // version, so the counts stay as they were.
    context.RefreshMedia(101, plugin);
    EXPECT_EQ(plugin.previous, data);
    EXPECT_EQ(MediaReferences(101), references) << "refused: the new references are dropped";
    EXPECT_EQ(bank->loadCount.load(), bankReferences);

    plugin.accepts = true;
    // An acceptance drops the old version's references instead. The counts are unchanged, and the
    // index now resolves to the pointer the plugin was handed.
    context.RefreshMedia(101, plugin);
    EXPECT_EQ(MediaReferences(101), references) << "accepted: the old references are dropped";
    EXPECT_EQ(bank->loadCount.load(), bankReferences);
    const uint8_t* now = nullptr;
    context.FindMedia(1, now, size);
    EXPECT_EQ(now, plugin.handed);

    // A plugin that does not take new media is never handed any, and refreshing media the context
    // does not hold does nothing.
    plugin.takes = false;
    plugin.handed = nullptr;
    context.RefreshMedia(101, plugin);
    EXPECT_EQ(plugin.handed, nullptr) << "not asked for: nothing fetched";
    context.RefreshMedia(100, plugin); // a media the context does not hold: nothing
}

TEST_F(PluginHostContext, WhatTheEffectContextReportsOfItsOwner)
{
    CZkEffectPluginContext context;
    context.Bind(&voice, 2, effectObject);
    // With no computed connection, the -4096 dB floor converts to a gain of 0.
    EXPECT_EQ(context.GetOwnerGain(), 0.0f) << "connections never computed: -4096 dB";
    ZkChannelConfig config(0x1234);
    // With no connection, the query fails and zeroes the given configuration.
    EXPECT_EQ(context.GetOutputConfig(config), ZK_Fail);
    EXPECT_EQ(config.word, 0u);
    EXPECT_EQ(context.PostMonitoring(nullptr, 0), ZK_NotImplemented);
    EXPECT_EQ(context.AttachMonitor(), ZK_Fail);
    EXPECT_TRUE(context.IsMonitoringAllowed());
    EXPECT_EQ(context.DetachMonitor(), ZK_Fail);
    EXPECT_TRUE(context.IsActive());
    EXPECT_EQ(context.GetGlobalContext(), GetGlobalPluginContext());
    const void* custom = &config;
    uint32_t customSize = 3;
    EXPECT_EQ(context.GetCustomData(custom, customSize), 0u);
    EXPECT_EQ(custom, nullptr);
    EXPECT_EQ(customSize, 0u);

    TestBus bus(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1));
    TestBus aux(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO));
    voice.ConnectTo(bus, kConnectionDirect);
    // `ConnectTo` pushes at the head of the output list, so the send is first; the configuration
    // still comes from the direct connection's bus.
    voice.ConnectTo(aux, 1); // the send is the head of the list; the first direct one counts
    EXPECT_EQ(context.GetOutputConfig(config), ZK_Success);
    EXPECT_EQ(config, bus.GetChannelConfig());
    voice.View().nodeID = 0xD0D;
    EXPECT_EQ(context.GetNodeID(), 0xD0Du);
    // -6 dB gives 10^(-6/20), about 0.501, hence 0.5 within 0.005.
    voice.RaiseLoudestLevel(-6.0f);
    EXPECT_NEAR(context.GetOwnerGain(), 0.5f, 0.005f);
    // The local buses are disconnected here because the fixture's tear-down runs after they are
    // destroyed.
    while (voice.FirstOutput() != nullptr)
        voice.RemoveConnection(voice.FirstOutput());
}

TEST_F(PluginHostContext, BusContextWithoutDeviceAndWithoutCustomData)
{
    TestBus bus;
    CZkBusPluginContext context;
    context.BindBus(&bus, 0, 0x30040, effectObject);
    uint32_t shareSet = 0;
    uint32_t device = 0;
    // With no output device, both IDs come back as 0xFFFFFFFF.
    context.GetOutputDeviceIDs(shareSet, device);
    EXPECT_EQ(shareSet, 0xFFFFFFFFu);
    EXPECT_EQ(device, 0xFFFFFFFFu);
    EXPECT_EQ(context.GetFramesPerBuffer(), ZK::SoundEngine::ZkAudioSettings::FramesPerBuffer());
    const void* custom = &device;
    uint32_t size = 1;
    EXPECT_EQ(context.GetCustomData(custom, size), 0u);
    EXPECT_EQ(custom, nullptr);
    const uint8_t* data = nullptr;
    // Index 2 maps to media 102, which is 16 bytes.
    context.FindMedia(2, data, size);
    EXPECT_NE(data, nullptr) << "the bus's media provider maps its indexes too";
    EXPECT_EQ(size, 16u);
}

TEST_F(PluginHostContext, BusContextAnswersWithTheBusesVolumeDestinationAndMeteringBits)
{
    TestBus bus(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1));
    CZkBusPluginContext context;
    context.BindBus(&bus, 1, 0x30040, effectObject);
    // The bus context reads the bus's own level, so -6 dB gives about 0.5.
    bus.SetLevelDb(-6.0f);
    EXPECT_NEAR(context.GetOwnerGain(), 0.5f, 0.005f) << "the bus's own volume";
    ZkChannelConfig config;
    EXPECT_EQ(context.GetOutputConfig(config), ZK_Fail) << "no destination yet";
    TestBus parent(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO));
    // Once the bus has a direct destination, the output configuration is that destination's, here
    // stereo.
    ASSERT_NE(bus.ConnectTo(parent, kConnectionDirect), nullptr);
    EXPECT_EQ(context.GetOutputConfig(config), ZK_Success);
    EXPECT_EQ(config, parent.GetChannelConfig());
    // The metering flags set through the context land on the bus.
    context.SetMeteringFlags(ZkMeteringFlag_TruePeak);
    EXPECT_EQ(bus.ObjectMeteringFlags(), ZkMeteringFlag_TruePeak);
    // `parent` was declared after `bus`, so it is destroyed first at scope end; the connection is
    // removed while both still exist.
    bus.RemoveConnection(bus.FirstOutput());
}
} // namespace
