// The engine side of the messages: each posted message, read as the engine tick reads it, reaches
// the real manager with the values posted (game parameters, states, switches, triggers, game
// objects, positions, listeners, routing); unused types are skipped by their size; messages whose
// part is not built yet give back what they hold, and so does a ring discarded at termination.
#include "FrontEndFixture.h"

#include "ZkAudiolib/Common/Banks/LoadedBank.h"
#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/EngineState/EngineHooks.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/Plugins/CZkPluginCustomData.h"

#include <ctime>

using namespace ZkFrontEndTest;
using ZkGameSyncTest::RecordingReceiver;

namespace
{
// A game object id that is never registered. Messages aimed at it can be queued, but the engine
// finds no object for them.
constexpr ZkGameObjectID kUnregistered = 300;
constexpr ZkUniqueID kParameter = 0x5A5A5A5Au;

// Each test starts with the real handlers on the ring, and with the emitter and the listener
// registered and their messages already read.
class MessageDispatch : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        UseEngineWithObjects();
    }
    // Null when the id is not registered, which the unregister checks rely on.
    CZkRegisteredObj* Object(ZkGameObjectID id) { return g_pRegistryMgr->GetObj(id); }
    // The manager's value for the scope, or NaN.
    float ParameterValue(CZkRegisteredObj* object, ZkPlayingID playingID = 0)
    {
        // A null object gives the global scope, which is why ParameterValue(nullptr) reads the
        // value set for all objects.
        ZkRTPCKey key = ZkRTPCKey::ForObject(object, playingID);
        float value = 0.0f;
        // The lookup can move the key to a broader scope it fell back on. Comparing the key with a
        // fresh one for the same scope turns such a fallback into NaN, so a number means a value
        // held for this exact scope. For example, after the emitter's reset the lookup falls back
        // to the global key and the result is NaN.
        return g_pRTPCMgr->GetRTPCValue(kParameter, key, value) && key == ZkRTPCKey::ForObject(object, playingID)
                   ? value
                   : NAN;
    }
};
} // namespace

TEST_F(MessageDispatch, GameParameterValuesReachTheManagerForTheirScope)
{
    ASSERT_EQ(SetRTPCValue(kParameter, 3.0f), ZK_Success);
    ASSERT_EQ(SetRTPCValue(kParameter, 7.0f, kEmitter), ZK_Success);
    // Posting for an unregistered object still succeeds, because the call only queues a message.
    ASSERT_EQ(SetRTPCValue(kParameter, 9.0f, kUnregistered), ZK_Success);
    EXPECT_TRUE(std::isnan(ParameterValue(nullptr))) << "nothing applies before the tick";
    ReadMessages();
    EXPECT_EQ(ParameterValue(nullptr), 3.0f);
    EXPECT_EQ(ParameterValue(Object(kEmitter)), 7.0f);

    // With a transition the value ramps over the following frames.
    ASSERT_EQ(SetRTPCValue(kParameter, 11.0f, kEmitter, 42, ZkCurveInterpolation_Linear), ZK_Success);
    // The message starts a linear ramp of length 42. RunFrames then drives the frames the ramp
    // runs over, and the value ends exactly on 11.
    ReadMessages();
    RunFrames(1, 10);
    EXPECT_EQ(ParameterValue(Object(kEmitter)), 11.0f);

    ASSERT_EQ(ResetRTPCValue(kParameter, kEmitter), ZK_Success);
    ReadMessages();
    EXPECT_TRUE(std::isnan(ParameterValue(Object(kEmitter)))) << "back to the global value";
    // The global reset also has a transition, so frames are run before the check.
    ASSERT_EQ(ResetRTPCValue(kParameter, ZK_ALL_GAME_OBJECTS, 20), ZK_Success);
    ReadMessages();
    RunFrames(11, 20);
    // The check only requires the value to have left 3; it does not check what the value returned
    // to.
    EXPECT_FALSE(ParameterValue(nullptr) == 3.0f) << "the global value is reset";
}

TEST_F(MessageDispatch, StatesSwitchesAndTriggersReachTheirManagers)
{
    // The group is added first, so the state message has a group in the manager to set.
    const ZkUniqueID group = GetIDFromString("Mood");
    ASSERT_NE(g_pStateMgr->AddStateGroup(group), 0u);
    ASSERT_EQ(SetState("Mood", "Calm"), ZK_Success);
    ReadMessages();
    EXPECT_EQ(g_pStateMgr->GetState(group), GetIDFromString("Calm"));

    ASSERT_EQ(SetSwitch("Surface", "Stone", kEmitter), ZK_Success);
    // Grass for the unregistered id has no object to land on. Only the emitter's key is checked.
    ASSERT_EQ(SetSwitch("Surface", "Grass", kUnregistered), ZK_Success);
    ReadMessages();
    ZkUniqueID value = 0;
    ASSERT_TRUE(g_pSwitchMgr->QuerySwitch(GetIDFromString("Surface"), ZkRTPCKey::ForObject(Object(kEmitter)), value));
    EXPECT_EQ(value, GetIDFromString("Stone"));

    // everyObject registers with a null object and hears only the trigger posted for all objects.
    // emitterOnly hears the emitter's trigger and the one for all objects, in posting order.
    RecordingReceiver everyObject;
    RecordingReceiver emitterOnly;
    ASSERT_EQ(g_pStateMgr->RegisterTriggerTarget(&everyObject, nullptr), ZK_Success);
    ASSERT_EQ(g_pStateMgr->RegisterTriggerTarget(&emitterOnly, Object(kEmitter)), ZK_Success);
    ASSERT_EQ(PostTrigger("Hit", kEmitter), ZK_Success);
    ASSERT_EQ(PostTrigger("Boom", ZK_ALL_GAME_OBJECTS), ZK_Success);
    // Lost, posted for an unregistered object, reaches neither receiver.
    ASSERT_EQ(PostTrigger("Lost", kUnregistered), ZK_Success);
    ReadMessages();
    EXPECT_EQ(emitterOnly.triggers, std::vector<ZkUniqueID>({GetIDFromString("Hit"), GetIDFromString("Boom")}));
    EXPECT_EQ(everyObject.triggers, std::vector<ZkUniqueID>({GetIDFromString("Boom")}));
    // The receivers are locals, so they are unregistered before they go out of scope.
    g_pStateMgr->UnregisterTriggerTarget(&everyObject);
    g_pStateMgr->UnregisterTriggerTarget(&emitterOnly);
}

TEST_F(MessageDispatch, GameObjectsRegisterMoveAndUnregister)
{
    // Front +x, top +y, position (4, 5, 6). The check reads z = 6 back, and a single position gets
    // every input channel.
    const ZkTransform moved = {{1, 0, 0}, {0, 1, 0}, {4, 5, 6}};
    ASSERT_EQ(SetPosition(kEmitter, moved), ZK_Success);
    ASSERT_EQ(SetScalingFactor(kEmitter, 2.0f), ZK_Success);
    ReadMessages();
    const CZkEmitter* emitter = Object(kEmitter)->Emitter();
    ASSERT_EQ(emitter->PositionCount(), 1u);
    EXPECT_EQ(emitter->Positions()[0].transform.position.z, 6.0f);
    EXPECT_EQ(emitter->Positions()[0].inputChannelMask, kZkAllInputChannels);
    EXPECT_EQ(emitter->ScalingFactor(), 2.0f);

    // Each channel emitter pairs a transform with the input channel mask it feeds. The second
    // one's mask, 2, is checked below.
    const ZkChannelEmitter two[2] = {{moved, 1}, {kZkDefaultTransform, 2}};
    ASSERT_EQ(SetMultiplePositions(kEmitter, two, 2, MultiPositionType_MultiSources), ZK_Success);
    // The second transform has a zero front vector. The front end refuses the list with an invalid
    // parameter, so it never reaches the ring.
    const ZkTransform bad[2] = {kZkDefaultTransform, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
    EXPECT_EQ(SetMultiplePositions(kEmitter, bad, 2), ZK_InvalidParameter);
    ReadMessages();
    ASSERT_EQ(emitter->PositionCount(), 2u) << "the dropped list changed nothing";
    EXPECT_EQ(emitter->Positions()[1].inputChannelMask, 2u);
    EXPECT_EQ(emitter->MultiPositionMode(), uint32_t{MultiPositionType_MultiSources});

    // Unregistering the emitter removes only it. UnregisterAllGameObj then removes the listener
    // that remains.
    ASSERT_EQ(UnregisterGameObj(kEmitter), ZK_Success);
    ReadMessages();
    EXPECT_EQ(Object(kEmitter), nullptr);
    ASSERT_EQ(UnregisterAllGameObj(), ZK_Success);
    ReadMessages();
    EXPECT_EQ(Object(kListener), nullptr);
}

TEST_F(MessageDispatch, ListenerListsAreSortedWithoutDuplicatesAndApplied)
{
    // A list with a duplicate and out of order. The applied set comes out sorted, holding each id
    // once, and it keeps ids never registered as objects, such as 5 and 7.
    const ZkGameObjectID listeners[4] = {kListener, 7, kListener, 5};
    ASSERT_EQ(SetListeners(kEmitter, listeners, 4), ZK_Success);
    ReadMessages();
    const ZkListenerSet& set = Object(kEmitter)->GetListenerSet();
    EXPECT_EQ(std::vector<ZkGameObjectID>(set.begin(), set.end()), std::vector<ZkGameObjectID>({5, 7, kListener}));
    EXPECT_NE(Object(kListener)->Listener(), nullptr) << "a registered listener gets its component";

    // Remove and add each change one id. The set stays sorted, so 9 goes between 5 and kListener
    // (200).
    ASSERT_EQ(RemoveListener(kEmitter, 7), ZK_Success);
    ASSERT_EQ(AddListener(kEmitter, 9), ZK_Success);
    ReadMessages();
    EXPECT_EQ(std::vector<ZkGameObjectID>(set.begin(), set.end()), std::vector<ZkGameObjectID>({5, 9, kListener}));

    // The defaults are the array's first two entries, kListener and 7, plus 3. Resetting then
    // gives the emitter that same set, already sorted.
    ASSERT_EQ(SetDefaultListeners(listeners, 2), ZK_Success);
    ASSERT_EQ(AddDefaultListener(3), ZK_Success);
    ASSERT_EQ(ResetListenersToDefault(kEmitter), ZK_Success);
    ReadMessages();
    const ZkListenerSet& defaults = CZkListenerRouting::ExistingDefault()->Listeners();
    EXPECT_EQ(std::vector<ZkGameObjectID>(defaults.begin(), defaults.end()), std::vector<ZkGameObjectID>({3, 7, kListener}));
    const ZkListenerSet& now = Object(kEmitter)->GetListenerSet();
    EXPECT_EQ(std::vector<ZkGameObjectID>(now.begin(), now.end()), std::vector<ZkGameObjectID>({3, 7, kListener}));
}

TEST_F(MessageDispatch, SpatializationAuxSendsVolumesAndObstructionReachTheComponents)
{
    const float offsets[2] = {-6.0f, 3.0f};
    // Spatialization is off, with one dB offset per channel. offsets[1] is read back as 3.
    ASSERT_EQ(SetListenerSpatialization(kListener, false, ZkChannelConfig(ZkChannelConfig::kStereoWord), offsets),
              ZK_Success);
    // One aux send: listener, aux bus 0xA0 and gain 0.5, read back by listener and bus.
    ZkAuxSendValue sends[1] = {{kListener, 0xA0u, 0.5f}};
    ASSERT_EQ(SetGameObjectAuxSendValues(kEmitter, sends, 1), ZK_Success);
    // The output bus volume lands in the dry table under bus 0.
    ASSERT_EQ(SetGameObjectOutputBusVolume(kEmitter, kListener, 0.25f), ZK_Success);
    ASSERT_EQ(SetObjectObstructionAndOcclusion(kEmitter, kListener, 0.3f, 0.6f), ZK_Success);
    ReadMessages();

    const CZkListener* listener = Object(kListener)->Listener();
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(listener->IsSpatialized());
    ASSERT_NE(listener->VolumeOffsetsDB(), nullptr);
    EXPECT_EQ(listener->VolumeOffsetsDB()[1], 3.0f);
    const CZkListenerRouting* routing = Object(kEmitter)->ListenerRouting();
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->EffectiveAuxTable().GetGain(kListener, 0xA0u), 0.5f);
    EXPECT_EQ(routing->EffectiveDryTable().GetGain(kListener, 0), 0.25f);
    const ZkListenerObstruction* obstruction = Object(kEmitter)->Emitter()->FindObstruction(kListener);
    ASSERT_NE(obstruction, nullptr);
    EXPECT_EQ((*obstruction->values)[0].obstruction, 0.3f);
    EXPECT_EQ((*obstruction->values)[0].occlusion, 0.6f);

    // More sends than the handler copies on its stack.
    std::vector<ZkAuxSendValue> many;
    // Forty sends with gains from 0.25 to 10. Bus 40 gets 0.25 × 40 = 10, the value read back.
    for (uint32_t bus = 1; bus <= 40; ++bus)
        many.push_back(ZkAuxSendValue{kListener, bus, 0.25f * static_cast<float>(bus)});
    ASSERT_EQ(SetGameObjectAuxSendValues(kEmitter, many.data(), 40), ZK_Success);
    ReadMessages();
    // The new list replaces the earlier send instead of adding to it, so the length is 40, not 41.
    EXPECT_EQ(Object(kEmitter)->ListenerRouting()->EffectiveAuxTable().Length(), 40u);
    EXPECT_EQ(Object(kEmitter)->ListenerRouting()->EffectiveAuxTable().GetGain(kListener, 40), 10.0f);

    ZkObstructionOcclusionValues pairs[1] = {{0.9f, 0.1f}};
    ASSERT_EQ(SetMultipleObstructionAndOcclusion(kEmitter, kListener, pairs, 1), ZK_Success);
    ReadMessages();
    // The check reads 0.9 back as the occlusion of entry 0 for the listener.
    EXPECT_EQ((*Object(kEmitter)->Emitter()->FindObstruction(kListener)->values)[0].occlusion, 0.9f);
}

TEST_F(MessageDispatch, SeedOfflineRenderingAndCustomMessages)
{
    // These messages are posted straight to the ring with their body structs.
    CZkMessageRing& ring = m_events.Ring();
    ASSERT_TRUE(ring.Post(ZkMessage_SetRandomSeed, ZkRandomSeedMessage{12345}));
    ReadMessages();
    EXPECT_EQ(ZK::ZkLcg64::Engine().State(), 12345u);
    // The clock is read before the post and after the read, so a seed taken from the time must
    // fall between the two.
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    ASSERT_TRUE(ring.Post(ZkMessage_SetRandomSeed, ZkRandomSeedMessage{0}));
    ReadMessages();
    EXPECT_GE(ZK::ZkLcg64::Engine().State(), before) << "seed 0 takes the current time";
    EXPECT_LE(ZK::ZkLcg64::Engine().State(), static_cast<uint64_t>(std::time(nullptr)));

    // Both offline messages are read in the same pass. The first turns offline rendering on. The
    // second, whose first field is 0, sets the frame time to 0.02 and leaves the flag on.
    ASSERT_TRUE(ring.Post(ZkMessage_OfflineRendering, ZkOfflineRenderingMessage{1, 1, 0.0f}));
    ASSERT_TRUE(ring.Post(ZkMessage_OfflineRendering, ZkOfflineRenderingMessage{0, 0, 0.02f}));
    ReadMessages();
    EXPECT_TRUE(IsOfflineRendering());
    EXPECT_EQ(m_events.OfflineFrameTimeSeconds(), 0.02f);
    // A first field of 1 with a second field of 0 turns offline rendering off.
    ASSERT_TRUE(ring.Post(ZkMessage_OfflineRendering, ZkOfflineRenderingMessage{1, 0, 0.0f}));
    ReadMessages();
    EXPECT_FALSE(IsOfflineRendering());

    static std::vector<std::pair<uint32_t, uint32_t>> s_calls;
    s_calls.clear();
    // Again a lambda with no captures, so the record lives in a static. The handler receives the
    // id, the payload and its size, and the word is only kept when the size is 4.
    ASSERT_EQ(m_events.AddCustomHandler(42, [](uint32_t id, const uint8_t* payload, uint32_t bytes) {
        uint32_t word = 0;
        std::memcpy(&word, payload, sizeof(word));
        s_calls.emplace_back(id, bytes == 4 ? word : 0);
    }), ZK_Success);
    // The body is the custom id followed by a 4-byte payload, which reaches the handler as 4
    // bytes.
    struct CustomBody
    {
        uint32_t id;
        uint32_t payload;
    };
    ASSERT_TRUE(ring.Post(ZkMessage_Custom, CustomBody{42, 0xBEEF}));
    ASSERT_TRUE(ring.Post(ZkMessage_Custom, CustomBody{43, 0xDEAD})) << "an unknown id is skipped";
    ReadMessages();
    EXPECT_EQ(s_calls, (std::vector<std::pair<uint32_t, uint32_t>>{{42, 0xBEEF}}));
}

TEST_F(MessageDispatch, UnusedTypesAreSkippedByTheirSize)
{
    CZkMessageRing& ring = m_events.Ring();
    // Each unused type is posted with the same 36-byte body, so the reader can only get past them
    // by the size in each header.
    struct Filler
    {
        uint8_t bytes[36];
    };
    Filler filler;
    std::memset(&filler, 0x02, sizeof(filler)); // bytes that would read as type-2 headers
    for (const uint16_t type : {4, 9, 15, 49, 50, 62, 200})
        ASSERT_TRUE(ring.Post(type, filler));
    // A real message after the unused ones shows that the reader kept its place and applied it.
    ASSERT_EQ(SetRTPCValue(kParameter, 5.0f), ZK_Success);
    ReadMessages();
    EXPECT_EQ(ParameterValue(nullptr), 5.0f);
    EXPECT_TRUE(ring.IsEmpty());
}

TEST_F(MessageDispatch, MessagesOfPartsNotBuiltYetGiveBackWhatTheyHold)
{
    CZkEventObject* event = AddEvent(0xE1);
    CZkMessageRing& ring = m_events.Ring();
    ASSERT_EQ(ExecuteActionOnEvent(0xE1u, ZkActionOnEventType_Stop, kEmitter), ZK_Success);
    ASSERT_EQ(ExecuteActionOnEvent(0xE1u, ZkActionOnEventType_Stop, kUnregistered), ZK_Success);
    ASSERT_EQ(SeekOnEvent(0xE1u, ZK_ALL_GAME_OBJECTS, 100), ZK_Success);
    // A posted event as the interface would leave it once the playing manager accepts it.
    ZkExternalSourceInfo source;
    source.fileName = L"external.oxm";
    ZkPostEventMessage post{};
    post.gameObject = kEmitter;
    post.playingID = 5;
    // The message holds this one-source array, and the array goes when the message is given back.
    post.externalSources = ZkExternalSourceArray::Create(&source, 1);
    post.event = event;
    post.eventID = 0xE1;
    // The message carries this reference, taken by hand because the ring is posted to directly.
    event->AddRef();
    ASSERT_TRUE(ring.Post(ZkMessage_PostEvent, post));
    // Messages whose posters come later: each holds a reference or a copy.
    for (const uint16_t type : {ZkMessage_StopMIDIOnEvent, ZkMessage_PinEventInStreamCache})
    {
        event->AddRef();
        // The pin message is posted with the stop message's body, and each holds its own
        // reference.
        ASSERT_TRUE(ring.Post(type, ZkStopMIDIMessage{kEmitter, event, 0xE1, 0}));
    }
    event->AddRef();
    ASSERT_TRUE(ring.Post(ZkMessage_PostMIDIOnEvent, ZkPostMIDIMessage{kEmitter, event, 0xE1, 5, 0, 0}));
    // Payload for the custom data message. Once the message is read the table keeps this copy, as
    // the entry count below shows.
    auto* data = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(ZkMemID_Processing, 8));
    ASSERT_TRUE(ring.Post(ZkMessage_PluginCustomGameData, ZkPluginCustomDataMessage{1, kEmitter, 3, 0, 9, data, 8}));
    auto* marker = static_cast<char*>(ZK::MemoryMgr::Malloc(ZkMemID_Default, 4));
    std::memcpy(marker, "cue", 4);
    ASSERT_TRUE(ring.Post(ZkMessage_OutputCaptureMarker, ZkCaptureMarkerMessage{marker}));
    // These three calls hold no event reference and leave the count unchanged.
    StopAll(kEmitter);
    StopPlayingID(5);
    ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, 5);
    // The 8 references are the fixture's 1, one each for the two actions on the event and the
    // seek, and the four taken by hand for the post, the two stop-style messages and the MIDI
    // post.
    ASSERT_EQ(event->RefCount(), 8u);
    ReadMessages();
    EXPECT_EQ(event->RefCount(), 1u) << "every message released its reference";
    EXPECT_TRUE(ring.IsEmpty()); // the copies were freed: the leak checker and the pools watch
    EXPECT_EQ(CZkPluginCustomData::EntryCount(), 1u) << "the custom data's copy is the table's now";
    // Clears the entry left by the data message, because the fixture's teardown does not clear it.
    CZkPluginCustomData::Clear();
}

TEST_F(MessageDispatch, TheBankUnloadHookSeesTheBankBeforeItsRelease)
{
    // Statics, because the hook lambda has no captures. s_loadCount records the bank's load count
    // at the moment of the call.
    static LoadedBank* s_seen = nullptr;
    static int32_t s_loadCount = 0;
    s_seen = nullptr;
    EngineHooks::SetBankUnloadHandler([](LoadedBank* bank) {
        s_seen = bank;
        s_loadCount = bank->loadCount.load();
    });
    LoadedBank* bank = LoadedBank::Create(7, nullptr);
    ASSERT_NE(bank, nullptr);
    // A load count of 1 stands for the engine's own reference, which the hook must still see.
    bank->loadCount.store(1);
    ASSERT_TRUE(m_events.Ring().Post(ZkMessage_UnloadBank, ZkUnloadBankMessage{bank}));
    ReadMessages(); // the release frees the record: the leak checker and the pools watch
    // The hook is cleared before the checks so it does not outlive this test.
    EngineHooks::SetBankUnloadHandler(nullptr);
    EXPECT_EQ(s_seen, bank);
    EXPECT_EQ(s_loadCount, 1) << "the engine's reference is dropped after the hook";
}

TEST_F(MessageDispatch, MessagesStillQueuedAtTerminationGiveBackWhatTheyHold)
{
    CZkEventObject* event = AddEvent(0xE2);
    ASSERT_EQ(ExecuteActionOnEvent(0xE2u, ZkActionOnEventType_Resume, kEmitter), ZK_Success);
    ASSERT_EQ(SeekOnEvent(0xE2u, kEmitter, 0.5f), ZK_Success);
    const float offsets[1] = {1.0f};
    ASSERT_EQ(SetListenerSpatialization(kListener, true, ZkChannelConfig::Anonymous(1), offsets), ZK_Success);
    // The fixture's reference plus one each for the resume and the seek gives 3.
    EXPECT_EQ(event->RefCount(), 3u);
    // Same order as the fixture's teardown: the event manager is unpublished first, then
    // terminated.
    g_pEventMgr = nullptr;
    // Term discards the queued messages, each giving back its reference, so only the fixture's
    // reference remains.
    m_events.Term();
    EXPECT_EQ(event->RefCount(), 1u);
}
