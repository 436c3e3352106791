// The running engine with the game's banks: the Init bank's master bus replaces the placeholder main
// device by one on "System", the volume parameters start at their defaults, every event the game
// posts is loaded, and the output calls that wait for the main output answer once it runs.
#include "EngineWithBanksFixture.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"

#include <ZK/SoundEngine/Common/ZkOutputCalls.h>
#include <ZK/SoundEngine/Common/ZkQueryParameters.h>

namespace
{
using namespace ZkEngineLifeTest;

// Ids of the two volume parameters read back by the defaults test; the query succeeds for them
// only if the loaded banks define them.
constexpr ZkUniqueID kMusicVolume = 1006694123;
constexpr ZkUniqueID kEffectsVolume = 1564184899;

// Bumped by CountCapture; its signature matches what RegisterCaptureCallback takes, so the
// function can be passed as it is.
uint32_t g_captures = 0;
void CountCapture(ZkAudioBuffer&, ZkOutputDeviceID, void*)
{
    ++g_captures;
}

// Reads the main device's id under g_EngineLock; with no main device it returns every bit set
// rather than dereferencing null.
ZkOutputDeviceID MainDeviceID()
{
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    const CZkOutputDevice* main = CZkOutputDeviceMgr::GetMainDevice();
    return main != nullptr ? main->OutputID() : ~ZkOutputDeviceID{0};
}

TEST_F(EngineWithBanks, TheInitBankPutsTheMainDeviceOnSystem)
{
    // The braced scope drops the lock before MainDeviceID and the public GetOutputID calls, which
    // are made without it held.
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        const CZkOutputDevice* main = CZkOutputDeviceMgr::GetMainDevice();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->ShareSetID(), CZkOutputDeviceMgr::kSystemShareSetID);
        EXPECT_TRUE(main->RunsRealSink()) << "the virtual speakers' sink";
        EXPECT_EQ(CZkOutputDeviceMgr::GetMainOutputStatus(), CZkOutputDeviceMgr::MainOutput_Ready);
        // Exactly one device: the Init bank's master bus replaced the placeholder instead of
        // adding a second device.
        EXPECT_EQ(CZkOutputDeviceMgr::DeviceCount(), 1u) << "the placeholder is gone";
    }
    const ZkOutputDeviceID main = MainDeviceID();
    EXPECT_NE(main, 0u);
    // A share set of 0 and a device of 0 resolve to the main device, and so does looking it up by
    // the name "System".
    EXPECT_EQ(GetOutputID(ZkUniqueID{0}, 0), main) << "the defaults resolve to the main device";
    EXPECT_EQ(GetOutputID("System", 0), main);
    // With both ids non-zero no look-up happens and the two are packed: device 7 in the high 32
    // bits and share set 5 in the low 32 bits give 0x0000000700000005.
    EXPECT_EQ(GetOutputID(5, 7), 0x0000000700000005u) << "no look-up when both ids are given";
}

TEST_F(EngineWithBanks, TheMainDeviceTakesItsSinkFromTheSystemObjectOfTheInitBank)
{
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    // The System share set must be an AudioDevices entry in the object index, so the Init bank
    // defined it.
    EXPECT_TRUE(g_pObjectIndex->Table(ZkIndexKind::AudioDevices).Contains(CZkOutputDeviceMgr::kSystemShareSetID));
    const CZkOutputDevice* main = CZkOutputDeviceMgr::GetMainDevice();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->SinkPluginID(), CZkOutputDevice::kSystemSinkPluginID) << "the object's plug-in";
    EXPECT_TRUE(main->RunsRealSink());
}

TEST_F(EngineWithBanks, TheVolumeParametersStartAtTheirDefaults)
{
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    // value and type start at 0 and Global, so a call that left them untouched fails both checks;
    // 100 with type Default means no game value was set.
    for (ZkUniqueID parameter : {kMusicVolume, kEffectsVolume})
    {
        float value = 0.0f;
        Query::RTPCValue_type type = Query::RTPCValue_Global;
        EXPECT_EQ(Query::GetRTPCValue(parameter, ZK_ALL_GAME_OBJECTS, 0, value, type), ZK_Success);
        EXPECT_EQ(value, 100.0f) << parameter;
        EXPECT_EQ(type, Query::RTPCValue_Default) << parameter;
    }
}

TEST_F(EngineWithBanks, EveryEventTheGamePostsIsLoaded)
{
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    const std::vector<ZkUniqueID> events = GameEventIDs();
    // More than 30 ids, so an empty or cut-short list cannot pass the loop without checking
    // anything.
    ASSERT_GT(events.size(), 30u);
    for (ZkUniqueID id : events)
    {
        // GetPtrAndAddRef adds a reference on success, so each event that is found is released to
        // leave its count as it was.
        CZkIndexedObject* event = g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Events, id);
        EXPECT_NE(event, nullptr) << id;
        if (event != nullptr)
            event->Release();
    }
}

TEST_F(EngineWithBanks, TheOutputGettersAnswerForTheMainDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    EXPECT_EQ(GetSpeakerConfiguration().NumChannels(), 2u) << "the virtual speakers are stereo";
    // The rule starts as Headphones, so reading Speakers shows the call wrote it.
    ZkPanningRule rule = ZkPanningRule_Headphones;
    EXPECT_EQ(GetPanningRule(rule), ZK_Success);
    EXPECT_EQ(rule, ZkPanningRule_Speakers);
    uint32_t count = 0;
    float height = 0.0f;
    // A null angle array asks only for the count, which must be at least 3.
    EXPECT_EQ(GetSpeakerAngles(nullptr, count, height), ZK_Success);
    EXPECT_GE(count, 3u);
    ZkChannelConfig config;
    ZK::Zk3DAudioSinkCapabilities capabilities;
    EXPECT_EQ(GetOutputDeviceConfiguration(MainDeviceID(), config, capabilities), ZK_Success);
    EXPECT_EQ(config.NumChannels(), 2u);
    // 0x1234 names no device: the configuration call fails and the speaker configuration for it is
    // the empty word 0.
    EXPECT_EQ(GetOutputDeviceConfiguration(0x1234, config, capabilities), ZK_Fail) << "no such device";
    EXPECT_EQ(GetSpeakerConfiguration(0x1234).word, 0u);
}

TEST_F(EngineWithBanks, OutputsBusesAndCaptureCallbacks)
{
    ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
    // added starts at 99, so the written 0 can be seen; default settings mean share set 0 and
    // device 0, which pack to 0.
    ZkOutputDeviceID added = 99;
    ZkOutputSettings defaults;
    EXPECT_EQ(AddOutput(defaults, &added), ZK_Success);
    EXPECT_EQ(added, 0u) << "share set 0 and device 0";
    const ZkGameObjectID listener = 5;
    // A listener pointer with a count of 0 is refused.
    EXPECT_EQ(AddOutput(defaults, nullptr, &listener, 0), ZK_InvalidParameter);
    ZkOutputSettings unknown;
    unknown.audioDeviceShareSetID = 0x4242;
    // An unknown share set is InvalidID, while replacing a device that does not exist is
    // DeviceNotFound.
    EXPECT_EQ(AddOutput(unknown), ZK_InvalidID);
    EXPECT_EQ(ReplaceOutput(defaults, 0x5555), ZK_DeviceNotFound);

    // Only a bus without a parent takes a device; an unknown bus or an unknown device name is
    // InvalidID.
    EXPECT_EQ(SetBusDevice("Master Audio Bus", "System"), ZK_Success);
    EXPECT_EQ(SetBusDevice("Music", "System"), ZK_InvalidParameter) << "a bus with a parent";
    EXPECT_EQ(SetBusDevice("No Such Bus", "System"), ZK_InvalidID);
    EXPECT_EQ(SetBusDevice("Master Audio Bus", "No Such Device"), ZK_InvalidID);

    int cookie = 0;
    // A null callback is refused; registering the same function, device and cookie twice still
    // leaves one node.
    EXPECT_EQ(RegisterCaptureCallback(nullptr), ZK_InvalidParameter);
    EXPECT_EQ(RegisterCaptureCallback(&CountCapture, 0, &cookie), ZK_Success);
    EXPECT_EQ(RegisterCaptureCallback(&CountCapture, 0, &cookie), ZK_Success);
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        EXPECT_EQ(CZkOutputDeviceMgr::GetMainDevice()->CaptureNodeCount(), 1u) << "a pair is kept once";
    }
    EXPECT_EQ(RegisterCaptureCallback(&CountCapture, 0x1234, &cookie), ZK_Fail) << "no such device";
    // Unregistering succeeds even when nothing matches.
    EXPECT_EQ(UnregisterCaptureCallback(&CountCapture, 0, &cookie), ZK_Success);
    EXPECT_EQ(UnregisterCaptureCallback(&CountCapture, 0, &cookie), ZK_Success) << "also when none matched";
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        EXPECT_EQ(CZkOutputDeviceMgr::GetMainDevice()->CaptureNodeCount(), 0u);
    }
    EXPECT_EQ(RegisterOutputDeviceMeteringCallback(0, nullptr, ZkMeteringFlag_Peak), ZK_Success);
}

TEST_F(EngineWithBanks, BeforeTheInitBankTheGateWaitsAndAnswers92)
{
    // Only Init, with no bank loaded, so the main device is still the placeholder.
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    // Only the placeholder main device: the gate gives the engine its rounds, then gives up.
    EXPECT_EQ(AddOutput(ZkOutputSettings{}), ZK_MainOutputNotReady);
    // While the main output is not ready, GetPanningRule fails and the speaker configuration is
    // the empty word.
    ZkPanningRule rule = ZkPanningRule_Speakers;
    EXPECT_EQ(GetPanningRule(rule), ZK_Fail);
    EXPECT_EQ(GetSpeakerConfiguration().word, 0u);
}

TEST_F(EngineWithBanks, AnOutputAskedForBeforeTheMainOutputRunsWaitsForIt)
{
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    ZkBankID bank = 0;
    // Loading Init.bnk asks for the main output; AddOutput then waits until the engine has started
    // it, so the status reads Ready afterwards.
    ASSERT_EQ(LoadBank("Init.bnk", bank), ZK_Success) << "its master bus asks for the main output";
    EXPECT_EQ(AddOutput(ZkOutputSettings{}), ZK_Success) << "the gate let the engine start it";
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    EXPECT_EQ(CZkOutputDeviceMgr::GetMainOutputStatus(), CZkOutputDeviceMgr::MainOutput_Ready);
}

TEST_F(EngineWithBanks, AfterAFailedMainOutputTheGateAnswers92)
{
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    // A main output on a share set no bank defines falls back to "System": not what was asked for.
    ZkReplaceMainOutputMessage replace{};
    // The message is posted straight onto the event manager's ring, and RenderAudio(true)
    // processes it; the unknown share set leaves the status Failed.
    replace.settings.audioDeviceShareSetID = 0x4242;
    ASSERT_TRUE(g_pEventMgr->Ring().Post(ZkMessage_ReplaceMainOutput, replace));
    ASSERT_EQ(RenderAudio(true), ZK_Success);
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        ASSERT_EQ(CZkOutputDeviceMgr::GetMainOutputStatus(), CZkOutputDeviceMgr::MainOutput_Failed);
    }
    // Once the main output has failed, AddOutput and GetPanningRule answer the same as they do
    // before the Init bank.
    EXPECT_EQ(AddOutput(ZkOutputSettings{}), ZK_MainOutputNotReady);
    ZkPanningRule rule = ZkPanningRule_Speakers;
    EXPECT_EQ(GetPanningRule(rule), ZK_Fail);
}
} // namespace
