// The game-parameter manager: scoped values, ramps and slew, offsets, resets, subscriptions and
// their notification through a node's target list, bank records and bad input.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/ParametersFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Modulators/DetachedModulator.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/RecordingTarget.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Playback/PlayingMgrFixture.h"

#include "ZkAudiolib/Common/Positioning/CZkGeometryParams.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkParamTest::ParametersTest;
using ZkParamTest::RecordingTarget;

// Id of the game parameter every test drives through Set.
constexpr ZkUniqueID kVolume = 1000;
// The parameter bit the fixture's list subscribes kVolume to and its targets listen on.
constexpr uint32_t kBit = 3;
// Identity curve over 0..100.
const ZkCurvePoint kIdentity[] = {{0.0f, 0.0f, 4}, {100.0f, 100.0f, 4}};

// Registers objects 10 and 11 and gives list 77 three targets on kBit: a global one and one for
// each object. It subscribes kVolume through an identity curve, so each delivered value equals the
// parameter value.
class RTPCMgrTest : public ParametersTest
{
protected:
    void SetUp() override
    {
        ParametersTest::SetUp();
        m_objectA = Register(10);
        m_objectB = Register(11);
        m_list = std::make_unique<CZkParamTargetList>(77, nullptr);
        m_globalTarget = std::make_unique<RecordingTarget>(ZkRTPCKey::Global(), 1ull << kBit);
        m_targetA = std::make_unique<RecordingTarget>(ZkRTPCKey::ForObject(m_objectA), 1ull << kBit);
        m_targetB = std::make_unique<RecordingTarget>(ZkRTPCKey::ForObject(m_objectB), 1ull << kBit);
        for (RecordingTarget* target : {m_globalTarget.get(), m_targetA.get(), m_targetB.get()})
            ASSERT_EQ(m_list->AddTarget(target, 1ull << kBit), ZK_Success);
        // The fifth argument, 1, is the curve id. Subscribing again with id 1 replaces this curve,
        // while id 2 adds a second one.
        ASSERT_EQ(m_list->SubscribeRTPC(kVolume, 0, 0, kBit, 1, ZkCurveScaling_None, kIdentity, 2), ZK_Success);
    }
    void TearDown() override
    {
        // The list goes first: destroying it unsubscribes its bits while the targets it points to
        // still exist. Only then are the targets freed.
        m_list.reset();
        m_globalTarget.reset();
        m_targetA.reset();
        m_targetB.reset();
        ParametersTest::TearDown();
    }

    // Sets kVolume as the game would, with an optional ramp of ms milliseconds. It returns the
    // manager's result so tests can check refusals.
    ZKRESULT Set(float value, const ZkRTPCKey& key, ZkTimeMs ms = 0, ZkValueMeaning meaning = ZkValueMeaning_Absolute)
    {
        TransParamsBase transition{ms, 4, false};
        return g_pRTPCMgr->SetRTPCInternal(kVolume, value, key, transition, meaning, false);
    }
    float ValueFor(const ZkRTPCKey& key)
    {
        ZkRTPCKey scope = key;
        float value = 0.0f;
        g_pRTPCMgr->GetRTPCValue(kVolume, scope, value);
        return value;
    }
    // GetRTPCValue rewrites scope to the key where the value was found. Equality means the value
    // is stored at exactly this key; for example, object A with only a global value reads back a
    // global scope and gives false.
    bool HasOwnValue(const ZkRTPCKey& key)
    {
        ZkRTPCKey scope = key;
        float value = 0.0f;
        return g_pRTPCMgr->GetRTPCValue(kVolume, scope, value) && scope == key;
    }

    CZkRegisteredObj* m_objectA = nullptr;
    CZkRegisteredObj* m_objectB = nullptr;
    std::unique_ptr<CZkParamTargetList> m_list;
    std::unique_ptr<RecordingTarget> m_globalTarget, m_targetA, m_targetB;
};

TEST_F(RTPCMgrTest, PitchBendEntryExistsFromInit)
{
    bool found = false;
    // The pitch-bend parameter exists with default 64 as soon as the manager starts. An unknown id
    // yields 0 with found false.
    EXPECT_EQ(g_pRTPCMgr->GetDefaultValue(kRTPCPitchBendID, found), 64.0f);
    EXPECT_TRUE(found);
    EXPECT_EQ(g_pRTPCMgr->GetDefaultValue(4242, found), 0.0f);
    EXPECT_FALSE(found);
}

TEST_F(RTPCMgrTest, SubscribingPushesTheCurrentValueAndObjectChangesReachOnlyTheirObject)
{
    // The subscription made in SetUp already notified each target once.
    ASSERT_EQ(m_targetA->notifications.size(), 1u) << "the new subscription asks the targets to re-read";
    ASSERT_EQ(Set(30.0f, ZkRTPCKey::ForObject(m_objectA)), ZK_Success);
    ASSERT_EQ(m_targetA->changes.size(), 1u);
    EXPECT_EQ(m_targetA->changes[0].value, 30.0f);
    // delta is 30 because object A had no value of its own before, and the default is 0.
    EXPECT_EQ(m_targetA->changes[0].delta, 30.0f);
    EXPECT_EQ(m_targetA->changes[0].ownerID, 77u);
    EXPECT_TRUE(m_targetB->changes.empty());
    EXPECT_TRUE(m_globalTarget->changes.empty());
    EXPECT_TRUE(m_objectA->ParamScope().HasParameter(kVolume));
}

TEST_F(RTPCMgrTest, GlobalChangeSkipsObjectsWithTheirOwnValue)
{
    Set(30.0f, ZkRTPCKey::ForObject(m_objectA));
    Set(60.0f, ZkRTPCKey::Global());
    // The global change uses an override filter, so object A, which holds 30 of its own, is not
    // told about 60.
    EXPECT_EQ(m_targetA->LastValue(), 30.0f) << "the override filter keeps the object's value";
    EXPECT_EQ(m_targetB->LastValue(), 60.0f);
    EXPECT_EQ(m_globalTarget->LastValue(), 60.0f);
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectA)), 30.0f);
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectB)), 60.0f);
}

TEST_F(RTPCMgrTest, SameValueTwiceDoesNotNotifyAndCancelsARamp)
{
    Set(30.0f, ZkRTPCKey::ForObject(m_objectA));
    const size_t before = m_targetA->changes.size();
    // Setting the value it already holds delivers nothing.
    Set(30.0f, ZkRTPCKey::ForObject(m_objectA));
    EXPECT_EQ(m_targetA->changes.size(), before);

    Set(90.0f, ZkRTPCKey::ForObject(m_objectA), 1000);
    RunFrames(1, 2);
    const float midway = ValueFor(ZkRTPCKey::ForObject(m_objectA));
    EXPECT_GT(midway, 30.0f);
    // Setting the ramp's current value while it runs ends the ramp. Its transition link is freed,
    // and the value stays at midway through 60 frames.
    Set(midway, ZkRTPCKey::ForObject(m_objectA));
    RunFrames(3, 60);
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectA)), midway) << "the ramp was cancelled";
    EXPECT_EQ(g_pRTPCMgr->FindEntry(kVolume)->links, nullptr);
}

TEST_F(RTPCMgrTest, RampDeliversEveryFrameAndEndsAtTheTarget)
{
    // 210 ms makes 10 frames of a linear ramp from 0 to 100. Nothing is stored until the first
    // frame runs.
    Set(100.0f, ZkRTPCKey::ForObject(m_objectA), 210); // 10 frames
    EXPECT_FALSE(HasOwnValue(ZkRTPCKey::ForObject(m_objectA))) << "nothing stored before the first frame";
    RunFrames(1, 10);
    ASSERT_EQ(m_targetA->changes.size(), 10u);
    // The fifth frame is halfway: 5/10 of 100 gives 50. The tenth lands exactly on 100, and the
    // finished ramp's link is freed.
    EXPECT_FLOAT_EQ(m_targetA->changes[4].value, 50.0f);
    EXPECT_EQ(m_targetA->changes[9].value, 100.0f);
    EXPECT_EQ(g_pRTPCMgr->FindEntry(kVolume)->links, nullptr);
}

TEST_F(RTPCMgrTest, OffsetDuringARampRetargetsIt)
{
    // 0 -> 10 over 1000 ms, then +10 one frame in: the ramp now aims at 20, for an object's value
    // and for the global value alike.
    uint32_t frame = 0;
    // frame carries the frame number across both passes, so RunFrames keeps counting forward.
    for (const ZkRTPCKey& key : {ZkRTPCKey::ForObject(m_objectA), ZkRTPCKey::Global()})
    {
        SCOPED_TRACE(key.gameObject != nullptr ? "object" : "global");
        Set(10.0f, key, 1000);
        RunFrames(frame + 1, frame + 1);
        // One frame into a ramp toward 10, an offset of +10 moves the ramp's target to 20 instead
        // of starting a new ramp from the current value.
        Set(10.0f, key, 1000, ZkValueMeaning_Offset);
        const ZkRTPCTransitionLink* link = g_pRTPCMgr->FindEntry(kVolume)->FindLink(key);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->transition->TargetValue(), 20.0f);
        RunFrames(frame + 2, frame + 60);
        frame += 60;
        EXPECT_EQ(ValueFor(key), 20.0f);
    }

    // Without a ramp, an offset adds to the exact value, else to the parent (the global 20), else
    // to the default.
    Set(5.0f, ZkRTPCKey::ForObject(m_objectA), 0, ZkValueMeaning_Offset);
    // Object A holds 20 exactly, so +5 gives 25.
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectA)), 25.0f);
    Set(7.0f, ZkRTPCKey::ForObject(m_objectB), 0, ZkValueMeaning_Offset);
    // Object B has no value of its own, so +7 is added to the global 20, giving 27.
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectB)), 27.0f);
    TransParamsBase immediate{0, 4, false};
    // kVolume + 1 has no entry yet, so the offset adds to a default of 0.
    g_pRTPCMgr->SetRTPCInternal(kVolume + 1, 4.0f, ZkRTPCKey::Global(), immediate, ZkValueMeaning_Offset, false);
    ZkRTPCKey global = ZkRTPCKey::Global();
    float fresh = 0.0f;
    ASSERT_TRUE(g_pRTPCMgr->GetRTPCValue(kVolume + 1, global, fresh));
    EXPECT_EQ(fresh, 4.0f) << "a new parameter's default is 0";
}

// A parameter bound to a built-in row, read for a game object: the object brings its built-in values
// up to date first. Its geometry comes with positioning and answers 4 for now; asking for it tries
// to create the component, which the count of game-object allocations shows.
TEST_F(RTPCMgrTest, ABuiltInParameterReadForAnObjectAsksTheObjectFirst)
{
    constexpr ZkUniqueID kDistance = 2000;
    // Binds kDistance to built-in row 1, which makes reads of it for an object go through that
    // object's geometry first.
    ASSERT_EQ(g_pRTPCMgr->BindBuiltInParam(1, kDistance), ZK_Success);
    ASSERT_NE(m_objectA->Emitter(), nullptr) << "registered objects have an emitter";

    ZkModulatorTest::DetachedModulator modulator;
    // The subscription for kDistance uses bit 1 and the one for kVolume uses bit 2, both keyed to
    // object A.
    for (ZkUniqueID id : {kDistance, kVolume})
        ASSERT_EQ(g_pRTPCMgr->SubscribeRTPC(&modulator, id, 0, 0, id == kDistance ? 1 : 2, 1, ZkCurveScaling_None,
                                            kIdentity, 2, ZkRTPCKey::ForObject(m_objectA),
                                            ZkRTPCSubscriberKind_Modulator, true),
                  ZK_Success);
    g_pRTPCMgr->SetRTPCImmediate(kDistance, 30.0f, ZkRTPCKey::ForObject(m_objectA));
    g_pRTPCMgr->SetRTPCImmediate(kVolume, 40.0f, ZkRTPCKey::ForObject(m_objectA));
    // An ordinary parameter does not ask the object; a built-in one has the object's geometry
    // take the type in use (the object hears no listener, so the value read stays the one set).
    CZkGeometryParams* geometry = CZkGeometryParams::Of(*m_objectA);
    ASSERT_NE(geometry, nullptr) << "the subscription's first value already asked";
    // Clears the mask so each evaluation below shows whether it asked the geometry.
    geometry->ClearBuiltInMask();
    struct Case
    {
        uint32_t bit;
        float value;
        uint16_t mask;
    };
    // Evaluating bit 2 (kVolume) leaves the mask at 0. Evaluating bit 1 (kDistance) sets it to 1,
    // and both return the values set above.
    for (const Case& c : {Case{2, 40.0f, 0}, Case{1, 30.0f, 1}})
    {
        ZkRTPCSubscription* subscription = g_pRTPCMgr->FindSubscription(&modulator, c.bit);
        ASSERT_NE(subscription, nullptr);
        EXPECT_EQ(g_pRTPCMgr->EvaluateSubscription(subscription), c.value);
        EXPECT_EQ(geometry->BuiltInMask(), c.mask) << "bit " << c.bit;
    }
    // Both bits are unsubscribed before the modulator on the stack goes away.
    g_pRTPCMgr->UnsubscribeRTPC(&modulator, 1);
    g_pRTPCMgr->UnsubscribeRTPC(&modulator, 2);
}

TEST_F(RTPCMgrTest, SlewRateRamps)
{
    // With a slew rate of 10 up and 0 down, the ramp time is derived from the distance. Going from
    // 0 to 5 at 10 per second takes 500 ms, which is written back into up.timeMs.
    ASSERT_EQ(g_pRTPCMgr->SetParamSettings(kVolume, ZkRTPCRampMode_SlewRate, 10.0f, 0.0f), ZK_Success);
    TransParamsBase up{0, 4, false};
    g_pRTPCMgr->SetRTPCInternal(kVolume, 5.0f, ZkRTPCKey::Global(), up, ZkValueMeaning_Absolute, false);
    EXPECT_EQ(up.timeMs, 500);
    RunFrames(1, 24);
    EXPECT_EQ(ValueFor(ZkRTPCKey::Global()), 5.0f);
    TransParamsBase down{0, 4, false};
    // The down rate is 0, so the drop from 5 to 1 takes 0 ms and lands at once.
    g_pRTPCMgr->SetRTPCInternal(kVolume, 1.0f, ZkRTPCKey::Global(), down, ZkValueMeaning_Absolute, false);
    EXPECT_EQ(down.timeMs, 0);
    EXPECT_EQ(ValueFor(ZkRTPCKey::Global()), 1.0f) << "a rate of 0 is immediate";
    // With the last flag set, the slew rate is not applied and 9 lands immediately.
    TransParamsBase bypass{0, 4, true};
    g_pRTPCMgr->SetRTPCInternal(kVolume, 9.0f, ZkRTPCKey::Global(), bypass, ZkValueMeaning_Absolute, false);
    EXPECT_EQ(ValueFor(ZkRTPCKey::Global()), 9.0f);
}

TEST_F(RTPCMgrTest, FilterOverTimeUsesItsOwnTime)
{
    ASSERT_EQ(g_pRTPCMgr->SetParamSettings(kVolume, ZkRTPCRampMode_FilterOverTime, 0.5f, 2.0f), ZK_Success);
    // Set asks for 0 ms, but the transition takes its time from the settings: 0.5 s, which comes
    // to 24 frames here. It also gets a non-zero filter coefficient.
    Set(50.0f, ZkRTPCKey::Global());
    const ZkRTPCTransitionLink* link = g_pRTPCMgr->FindEntry(kVolume)->links;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->transition->TimeInFrames(), 24u); // 500 ms
    EXPECT_NE(link->transition->FilterCoefficient(), 0.0f);
}

TEST_F(RTPCMgrTest, ResetRampsBackAndRemovesTheObjectValue)
{
    Set(40.0f, ZkRTPCKey::Global());
    Set(80.0f, ZkRTPCKey::ForObject(m_objectA));
    TransParamsBase ramp{1000, 4, false};
    // The reset ramps object A from 80 back toward its fallback over 1000 ms. The object keeps its
    // own value while the ramp runs and loses it when the ramp ends, after 48 frames here.
    g_pRTPCMgr->ResetRTPCValueForObject(kVolume, m_objectA, 0, ramp);
    RunFrames(1, 24);
    EXPECT_TRUE(HasOwnValue(ZkRTPCKey::ForObject(m_objectA)));
    RunFrames(25, 48);
    EXPECT_FALSE(HasOwnValue(ZkRTPCKey::ForObject(m_objectA)));
    EXPECT_EQ(ValueFor(ZkRTPCKey::ForObject(m_objectA)), 40.0f);
    EXPECT_EQ(m_targetA->LastValue(), 40.0f);

    // Immediate reset, and reset of a value that equals its fallback, drop the value at once.
    Set(70.0f, ZkRTPCKey::ForObject(m_objectB));
    TransParamsBase now{0, 4, false};
    // Without a ramp, the reset drops B's value at once, and B's target gets the global 40.
    g_pRTPCMgr->ResetRTPCValueForObject(kVolume, m_objectB, 0, now);
    EXPECT_FALSE(HasOwnValue(ZkRTPCKey::ForObject(m_objectB)));
    EXPECT_EQ(m_targetB->LastValue(), 40.0f);
    Set(40.0f, ZkRTPCKey::ForObject(m_objectB));
    // B holds 40, equal to its fallback, and the reset drops it. The next global change then
    // reaches B, since B no longer has a value of its own.
    g_pRTPCMgr->ResetRTPCValueForObject(kVolume, m_objectB, 0, now);
    Set(45.0f, ZkRTPCKey::Global());
    EXPECT_EQ(m_targetB->LastValue(), 45.0f) << "a reset object follows the global value again";
}

TEST_F(RTPCMgrTest, ValuesForPlayingIdsThatNoLongerPlayAreNotStored)
{
    // Playing id 4711 is not playing, so the call succeeds but stores nothing, and no target is
    // told.
    ASSERT_EQ(Set(12.0f, ZkRTPCKey::ForObject(m_objectA, 4711)), ZK_Success);
    EXPECT_FALSE(HasOwnValue(ZkRTPCKey::ForObject(m_objectA, 4711)));
    EXPECT_TRUE(g_pRTPCMgr->FindEntry(kVolume)->tree.IsEmpty());
    EXPECT_TRUE(m_targetA->changes.empty());
}

TEST_F(RTPCMgrTest, UnregisteringAnObjectClearsItsValues)
{
    Set(30.0f, ZkRTPCKey::ForObject(m_objectA));
    Set(40.0f, ZkRTPCKey::ForObject(m_objectA), 1000);
    ASSERT_NE(g_pRTPCMgr->FindEntry(kVolume)->links, nullptr);
    // The target is detached before being freed, since the list keeps its pointer.
    ASSERT_TRUE(m_list->RemoveTarget(m_targetA.get()));
    m_targetA.reset();
    // Unregistering object 10 (object A) removes its stored values and its running ramp. The
    // frames that follow run with no ramp left for it.
    ASSERT_EQ(g_pRegistryMgr->UnregisterObject(10), ZK_Success);
    EXPECT_TRUE(g_pRTPCMgr->FindEntry(kVolume)->tree.IsEmpty());
    EXPECT_EQ(g_pRTPCMgr->FindEntry(kVolume)->links, nullptr);
    RunFrames(1, 60);
}

// One object with values of several scopes (a playing id, a MIDI note) and voices across playing
// ids and MIDI channels: every change reaches exactly the voices whose value it changes, so each
// voice holds what a query for its key reads. And the values keyed to the object and a playing id
// go with the object, though the playing id plays on.
TEST_F(RTPCMgrTest, MixedScopesOnOneObjectReachEachVoiceAsAQueryReadsThem)
{
    ZkPlayingTest::CreatePlayingManager();
    for (ZkPlayingID playing : {21u, 22u})
        ASSERT_EQ(g_pPlayingMgr->AddPlayingIDNoMessage(playing, 10, nullptr, nullptr, 0, 0x5EED), ZK_Success);
    auto note = [&](ZkPlayingID playing, uint8_t channel, uint8_t number) {
        ZkRTPCKey key = ZkRTPCKey::ForObject(m_objectA, playing);
        key.midiTargetID = 40;
        key.midiChannel = channel;
        key.midiNote = number;
        return key;
    };
    // Two plain voices for playing ids 21 and 22, and four notes: 21 on channels 1 and 2, and 22
    // on channels 2 and 1.
    const ZkRTPCKey keys[] = {ZkRTPCKey::ForObject(m_objectA, 21), ZkRTPCKey::ForObject(m_objectA, 22),
                              note(21, 1, 60), note(21, 2, 60), note(22, 2, 64), note(22, 1, 64)};
    std::vector<std::unique_ptr<RecordingTarget>> voices;
    for (const ZkRTPCKey& key : keys)
    {
        voices.push_back(std::make_unique<RecordingTarget>(key, 1ull << kBit));
        ASSERT_EQ(m_list->AddTarget(voices.back().get(), 1ull << kBit), ZK_Success);
    }
    // After each change, each voice's last delivered value must equal what a query for its own key
    // reads.
    auto expectQueriedValues = [&](const char* step) {
        for (const auto& voice : voices)
            EXPECT_EQ(voice->LastValue(), ValueFor(voice->Key()))
                << step << ": playing id " << voice->Key().playingID << ", channel " << int(voice->Key().midiChannel);
    };

    ASSERT_EQ(Set(50.0f, ZkRTPCKey::Global()), ZK_Success);
    ASSERT_EQ(Set(10.0f, ZkRTPCKey::ForObject(m_objectA, 21)), ZK_Success);
    // Playing id 0 in this note key stands for no playing id, so the value applies to channel-1
    // note-60 voices under any playing id.
    ASSERT_EQ(Set(5.0f, note(0, 1, 60)), ZK_Success);
    expectQueriedValues("scoped values set");
    ASSERT_EQ(Set(60.0f, ZkRTPCKey::Global()), ZK_Success);
    expectQueriedValues("a global change");
    EXPECT_EQ(voices[1]->LastValue(), 60.0f) << "playing id 22 holds no value of its own";
    ASSERT_EQ(Set(65.0f, ZkRTPCKey::ForObject(m_objectA)), ZK_Success);
    expectQueriedValues("an object change");
    // kZkMidiAny as the note makes a channel-2 controller. Voice 4 (22, channel 2) gets 70, while
    // voice 5 (22, channel 1) keeps the object's 65.
    ZkRTPCKey controller = note(0, 2, kZkMidiAny);
    ASSERT_EQ(Set(70.0f, controller), ZK_Success);
    expectQueriedValues("a channel-2 controller");
    EXPECT_EQ(voices[4]->LastValue(), 70.0f) << "a channel-2 note of another playing id";
    EXPECT_EQ(voices[5]->LastValue(), 65.0f) << "not channel 1";

    // The voices are detached from the list before the vector frees them.
    for (const auto& voice : voices)
        ASSERT_TRUE(m_list->RemoveTarget(voice.get()));

    // Object B holds a value only through playing id 21, which plays on after B goes.
    ASSERT_EQ(Set(33.0f, ZkRTPCKey::ForObject(m_objectB, 21)), ZK_Success);
    // Counts the tree's values while B's value under playing id 21 is stored.
    const uint32_t values = g_pRTPCMgr->FindEntry(kVolume)->tree.ValueCount();
    ASSERT_TRUE(m_list->RemoveTarget(m_targetB.get()));
    m_targetB.reset();
    ASSERT_EQ(g_pRegistryMgr->UnregisterObject(11), ZK_Success);
    // Removing object 11 takes exactly one value out of the tree, even though playing id 21 still
    // plays.
    EXPECT_EQ(g_pRTPCMgr->FindEntry(kVolume)->tree.ValueCount(), values - 1) << "no value names the freed object";
    ZkPlayingTest::DestroyPlayingManager();
}

TEST_F(RTPCMgrTest, NonFiniteValuesAndSettingsAreRefused)
{
    // NaN and infinity are refused as values, defaults and settings. The refused calls for
    // parameter 5 create no entry, and no target is told anything.
    EXPECT_EQ(Set(NAN, ZkRTPCKey::Global()), ZK_NotFinite);
    EXPECT_EQ(Set(INFINITY, ZkRTPCKey::Global()), ZK_NotFinite);
    EXPECT_EQ(g_pRTPCMgr->SetDefaultValue(5, NAN), ZK_NotFinite);
    EXPECT_EQ(g_pRTPCMgr->SetParamSettings(5, 1, INFINITY, 0.0f), ZK_NotFinite);
    EXPECT_EQ(g_pRTPCMgr->FindEntry(5), nullptr);
    EXPECT_TRUE(m_globalTarget->changes.empty());
}

TEST_F(RTPCMgrTest, BankRecordsAndBuiltInRows)
{
    const ZkRTPCParamRecord records[] = {{500, 3.0f, 1, 2.0f, 4.0f, 2}, {501, -1.0f, 0, 0.0f, 0.0f, 0}, {502, 0.0f, 2, 1.0f, 1.0f, 2}};
    for (const ZkRTPCParamRecord& record : records)
        ASSERT_EQ(g_pRTPCMgr->AddParamFromBank(record), ZK_Success);
    bool found = false;
    EXPECT_EQ(g_pRTPCMgr->GetDefaultValue(501, found), -1.0f);
    // The fifth field of record 500 is stored as rampDown.
    EXPECT_EQ(g_pRTPCMgr->FindEntry(500)->rampDown, 4.0f);
    // Records 500 and 502 both end in 2, and row 2 holds two parameters.
    EXPECT_EQ(g_pRTPCMgr->BuiltInRow(2).Length(), 2u);
    // Binding 500 to row 5 moves it out of row 2, leaving one parameter in each row. Row 10 is
    // refused.
    ASSERT_EQ(g_pRTPCMgr->BindBuiltInParam(5, 500), ZK_Success);
    EXPECT_EQ(g_pRTPCMgr->BuiltInRow(2).Length(), 1u);
    EXPECT_EQ(g_pRTPCMgr->BuiltInRow(5).Length(), 1u);
    EXPECT_EQ(g_pRTPCMgr->BindBuiltInParam(10, 500), ZK_InvalidParameter);

    // A built-in value lands at once, even for a parameter with a ramp.
    g_pRTPCMgr->SetBuiltInValue(5, ZkRTPCKey::ForObject(m_objectA), 33.0f);
    ZkRTPCKey key = ZkRTPCKey::ForObject(m_objectA);
    float value = 0.0f;
    EXPECT_TRUE(g_pRTPCMgr->GetRTPCValue(500, key, value));
    EXPECT_EQ(value, 33.0f);
}

TEST_F(RTPCMgrTest, SubscriptionCurvesAreReplacedAndRemoved)
{
    const ZkCurvePoint doubled[] = {{0.0f, 0.0f, 4}, {100.0f, 200.0f, 4}};
    // Reusing curve id 1 replaces the identity curve with the doubling one, so the subscription
    // still has one curve and 10 is delivered as 20.
    ASSERT_EQ(m_list->SubscribeRTPC(kVolume, 0, 0, kBit, 1, ZkCurveScaling_None, doubled, 2), ZK_Success);
    ZkRTPCSubscription* subscription = g_pRTPCMgr->FindSubscription(m_list.get(), kBit);
    ASSERT_NE(subscription, nullptr);
    EXPECT_EQ(subscription->curves.Length(), 1u) << "the same curve id replaces the curve";
    Set(10.0f, ZkRTPCKey::Global());
    EXPECT_EQ(m_globalTarget->LastValue(), 20.0f);

    ASSERT_EQ(m_list->SubscribeRTPC(kVolume + 1, 0, 0, kBit, 2, ZkCurveScaling_None, kIdentity, 2), ZK_Success);
    EXPECT_EQ(subscription->curves.Length(), 2u);
    // Removing curve 1 leaves curve 2, which is on kVolume + 1. So the subscription and the bit
    // stay, but kVolume has no active subscription left.
    m_list->RemoveParamBit(kBit, 1);
    EXPECT_NE(g_pRTPCMgr->FindSubscription(m_list.get(), kBit), nullptr);
    EXPECT_NE(m_list->Record()->usedBits & (1ull << kBit), 0u) << "the bit stays while another curve remains";
    EXPECT_TRUE(g_pRTPCMgr->FindEntry(kVolume)->active.IsEmpty());
    // Removing the last curve removes the subscription itself.
    m_list->RemoveParamBit(kBit, 2);
    EXPECT_EQ(g_pRTPCMgr->FindSubscription(m_list.get(), kBit), nullptr);
    EXPECT_EQ(g_pRTPCMgr->SubscriptionCount(), 0u);
}

TEST_F(RTPCMgrTest, SubscriptionsWithoutCurvesAreRefused)
{
    int dummy = 0;
    // A null subscriber is refused, and so is a subscription with no curve points. Neither call
    // leaves a subscription behind.
    EXPECT_EQ(g_pRTPCMgr->SubscribeRTPC(nullptr, kVolume, 0, 0, 1, 1, 0, kIdentity, 2, ZkRTPCKey::Global(), 2, true),
              ZK_InvalidParameter);
    EXPECT_EQ(g_pRTPCMgr->SubscribeRTPC(&dummy, kVolume, 0, 0, 1, 1, 0, nullptr, 0, ZkRTPCKey::Global(), 3, true),
              ZK_InvalidParameter);
    EXPECT_EQ(g_pRTPCMgr->FindSubscription(&dummy, 1), nullptr);
    // Modulator-driven subscriptions need the modulator manager.
    EXPECT_EQ(g_pRTPCMgr->SubscribeRTPC(&dummy, 9, kRTPCParamTypeModulator, 0, 1, 1, 0, kIdentity, 2,
                                        ZkRTPCKey::Global(), 3, true),
              ZK_NotImplemented);
    EXPECT_EQ(g_pRTPCMgr->FindSubscription(&dummy, 1), nullptr);
}

TEST_F(RTPCMgrTest, DestroyingTheTargetListUnsubscribesEveryBit)
{
    // A second bit (9, curve 4) gives the list two subscriptions. Destroying the list removes
    // both, and kVolume's active list empties.
    ASSERT_EQ(m_list->SubscribeRTPC(kVolume, 0, 0, 9, 4, ZkCurveScaling_None, kIdentity, 2), ZK_Success);
    EXPECT_EQ(g_pRTPCMgr->SubscriptionCount(), 2u);
    m_list.reset();
    EXPECT_EQ(g_pRTPCMgr->SubscriptionCount(), 0u);
    EXPECT_TRUE(g_pRTPCMgr->FindEntry(kVolume)->active.IsEmpty());
}

TEST_F(RTPCMgrTest, SettingAValueSurvivesEveryAllocationFailure)
{
    const ZkRTPCKey keyA = ZkRTPCKey::ForObject(m_objectA);
    // A dry run counts every allocation one Set plus one new-parameter set make. The loop then
    // fails each of them in turn.
    ZK::MemoryMgr::FaultInjection::CountOnly(ZK::MemoryMgr::FaultInjection::kAnyPool);
    Set(5.0f, keyA);
    g_pRTPCMgr->SetRTPCImmediate(4242, 1.0f, keyA);
    const uint32_t allocations = ZK::MemoryMgr::FaultInjection::CountedAllocations();
    ZK::MemoryMgr::FaultInjection::Disarm();
    ASSERT_GT(allocations, 0u);
    for (uint32_t nth = 1; nth <= allocations; ++nth)
    {
        TransParamsBase immediate;
        // The stored value is reset before each pass, so each Set starts from the same state.
        g_pRTPCMgr->ResetRTPCValueForKey(kVolume, keyA, immediate);
        ZK::MemoryMgr::FaultInjection::FailNth(ZK::MemoryMgr::FaultInjection::kAnyPool, nth);
        const ZKRESULT set = Set(6.0f, keyA);
        const ZKRESULT other = g_pRTPCMgr->SetRTPCImmediate(4300 + nth, 1.0f, keyA);
        ZK::MemoryMgr::FaultInjection::Disarm();
        // Set reports success even when an allocation fails. Only the new parameter may report
        // ZK_Fail, and when it does, no entry is left for it.
        EXPECT_EQ(set, ZK_Success);
        EXPECT_TRUE(other == ZK_Success || other == ZK_Fail);
        // Either the value is stored and announced, or nothing is.
        EXPECT_EQ(HasOwnValue(keyA), m_targetA->LastValue() == 6.0f) << nth;
        if (other == ZK_Fail)
        {
            EXPECT_EQ(g_pRTPCMgr->FindEntry(4300 + nth), nullptr);
        }
    }
}
} // namespace
