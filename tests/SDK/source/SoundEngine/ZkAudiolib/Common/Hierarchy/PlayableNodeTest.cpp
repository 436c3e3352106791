// Playable and sound nodes: the MIDI filter, the initial delay, the sound's play up to the start of
// source playback, loop counts, ranges, layer links and the seconds-to-samples rounding.
#include "HierarchyFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

namespace
{
using namespace ZkHierarchyTest;

// SetUp gives each test a fresh sound 300, and TearDown releases it before the base fixture is
// torn down, so the node's whole life falls within the fixture.
class PlayableNode : public HierarchyTest
{
protected:
    void SetUp() override
    {
        HierarchyTest::SetUp();
        m_sound = CZkSoundNode::Create(300);
        ASSERT_NE(m_sound, nullptr);
    }
    void TearDown() override
    {
        m_sound->Release();
        HierarchyTest::TearDown();
    }
    // Builds a note-on event for the given channel, note and velocity.
    static ZkMidiEvent NoteOn(uint8_t channel, uint8_t note, uint8_t velocity)
    {
        return ZkMidiEvent{ZkMidiEvent::kNoteOn, channel, note, velocity};
    }
    CZkSoundNode* m_sound = nullptr;
};

// properties is applied with SetIntProperty before filtering. note and velocity give the event
// expected afterwards, and are checked only when the expected result is success.
struct MidiCase
{
    const char* name;
    std::vector<std::pair<uint32_t, int32_t>> properties;
    ZkMidiEvent event;
    ZKRESULT expected;
    uint8_t note;
    uint8_t velocity;
};

TEST_F(PlayableNode, MidiFilter)
{
    // The default mask 65535 has a bit for each of channels 0 to 15. Mask 0x2 leaves channel 0
    // out. Transposing 60 by 100 gives 160, which clamps to 127 and then passes a key minimum of
    // 127. A velocity of 100 − 120 = −20 becomes 1.
    const std::vector<MidiCase> cases = {
        {"mask 65535 accepts channel 0", {}, {9, 0, 60, 100}, ZK_Success, 60, 100},
        {"mask 65535 accepts channel 15", {}, {9, 15, 60, 100}, ZK_Success, 60, 100},
        {"mask 0 filters every note", {{ZkProp_MidiChannelMask, 0}}, {9, 3, 60, 100}, ZK_MidiEventFiltered, 60, 100},
        {"a channel outside the mask", {{ZkProp_MidiChannelMask, 0x2}}, {9, 0, 60, 100}, ZK_MidiEventFiltered, 60, 100},
        {"transposition", {{ZkProp_MidiTranspose, 5}}, {9, 0, 60, 100}, ZK_Success, 65, 100},
        {"transposition above 127 clamps before the key range test", {{ZkProp_MidiTranspose, 100}, {ZkProp_MidiKeyMin, 127}},
         {9, 0, 60, 100}, ZK_Success, 127, 100},
        {"a note below the key range", {{ZkProp_MidiKeyMin, 61}}, {9, 0, 60, 100}, ZK_MidiEventFiltered, 60, 100},
        {"a note above the key range", {{ZkProp_MidiKeyMax, 59}}, {9, 0, 60, 100}, ZK_MidiEventFiltered, 60, 100},
        {"a velocity offset to 0 or below gives 1", {{ZkProp_MidiVelocityOffset, -120}}, {9, 0, 60, 100}, ZK_Success, 60, 1},
        {"a velocity outside its range", {{ZkProp_MidiVelocityMin, 101}}, {9, 0, 60, 100}, ZK_MidiEventFiltered, 60, 100},
    };
    for (const MidiCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A new sound for each case keeps properties from one case out of the next.
        CZkSoundNode* sound = CZkSoundNode::Create(301);
        ASSERT_NE(sound, nullptr);
        for (const auto& [id, value] : test.properties)
            ASSERT_EQ(sound->SetIntProperty(id, value), ZK_Success);
        ZkMidiEvent event = test.event;
        // With walk false the parent is not consulted, and this sound has none anyway.
        bool walk = false;
        EXPECT_EQ(sound->FilterMidiEvent(event, nullptr, 0, walk), test.expected);
        if (test.expected == ZK_Success)
        {
            EXPECT_EQ(event.note, test.note);
            EXPECT_EQ(event.velocity, test.velocity);
        }
        sound->Release();
    }
}

// The parent's transposition of 12 applies before the child's key maximum of 70. Note 60 becomes
// 72 and is filtered, which also clears walk. Note 50 becomes 62 and passes.
TEST_F(PlayableNode, TheParentFiltersFirstWhenAsked)
{
    CZkSoundNode* parent = CZkSoundNode::Create(302);
    m_sound->SetParent(parent);
    ASSERT_EQ(parent->SetIntProperty(ZkProp_MidiTranspose, 12), ZK_Success);
    ASSERT_EQ(m_sound->SetIntProperty(ZkProp_MidiKeyMax, 70), ZK_Success);
    ZkMidiEvent event = NoteOn(0, 60, 90);
    bool walk = true;
    EXPECT_EQ(m_sound->FilterMidiEvent(event, nullptr, 0, walk), ZK_MidiEventFiltered) << "72 after the parent's transposition";
    EXPECT_FALSE(walk);
    event = NoteOn(0, 50, 90);
    walk = true;
    EXPECT_EQ(m_sound->FilterMidiEvent(event, nullptr, 0, walk), ZK_Success);
    EXPECT_EQ(event.note, 62);
    m_sound->SetParent(nullptr);
    parent->Release();
}

TEST_F(PlayableNode, GameParameterValuesTransposeForTheirKey)
{
    // The curve maps each input to the same output, so the value 2.5 reaches the transposition
    // unchanged and rounds to 3: note 60 becomes 63.
    const ZkCurvePoint line[] = {{0.0f, 0.0f, 4}, {100.0f, 100.0f, 4}};
    ASSERT_EQ(m_sound->SubscribeRTPC(8000, 0, 0, 11, 1, 0, line, 2), ZK_Success);
    CZkRegisteredObj* object = Register(3);
    ZkRTPCKey key = ZkRTPCKey::ForObject(object);
    // The value is set only for object 3's key. Object 4 has none, so its note is not transposed.
    g_pRTPCMgr->SetRTPCImmediate(8000, 2.5f, key);
    ZkMidiEvent event = NoteOn(4, 60, 90);
    bool walk = false;
    EXPECT_EQ(m_sound->FilterMidiEvent(event, object, 0, walk), ZK_Success);
    EXPECT_EQ(event.note, 63) << "2.5 rounds half away from zero";
    event = NoteOn(4, 60, 90);
    EXPECT_EQ(m_sound->FilterMidiEvent(event, Register(4), 0, walk), ZK_Success);
    EXPECT_EQ(event.note, 60) << "another game object";
}

TEST_F(PlayableNode, InitialDelay)
{
    PlayLaunchParams params;
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Success) << "no delay";
    // A base of −0.5 plus a random part of at most 0.25 is always negative, so the play is not
    // delayed.
    ASSERT_EQ(m_sound->SetFloatProperty(ZkProp_InitialDelay, -0.5f), ZK_Success);
    ASSERT_EQ(m_sound->SetRange(ZkProp_InitialDelay, ZkPropertyValue::FromFloat(0.0f), ZkPropertyValue::FromFloat(0.25f)),
              ZK_Success);
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Success) << "a negative total plays at once";

    ASSERT_EQ(m_sound->SetFloatProperty(ZkProp_InitialDelay, 0.5f), ZK_Success);
    ASSERT_EQ(m_sound->SetRange(ZkProp_InitialDelay, ZkPropertyValue::FromFloat(0.0f), ZkPropertyValue::FromFloat(0.0f)),
              ZK_Success);
    // 0.5 s with a range of zero is 24000 samples at the default 48000 Hz. For a deferred play it
    // is added to the 100 already there rather than queued.
    params.deferredStart = 1;
    params.startDelaySamples = 100;
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Success) << "a deferred play is never queued again";
    EXPECT_EQ(params.startDelaySamples, 100u + 24000u);

    params = PlayLaunchParams{};
    params.noInitialDelay = true;
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Success);
    params = PlayLaunchParams{};
    // skipDelayOnce lets one call through and is cleared. The next call then meets the 0.5 s delay
    // and fails without an event manager.
    params.skipDelayOnce = true;
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Success);
    EXPECT_FALSE(params.skipDelayOnce);
    EXPECT_EQ(m_sound->ApplyInitialDelay(params), ZK_Fail) << "a delayed play needs the event manager";
}

TEST_F(PlayableNode, SoundPlayPublishesTheNoteAndNeedsAPlayingID)
{
    CZkRegisteredObj* object = Register(5);
    PlayLaunchParams params;
    params.gameObject = object;
    params.midiEvent = NoteOn(2, 81, 64);
    // StartedInstanceCount is a global counter, so the test compares against the value taken here
    // rather than against zero.
    const uint32_t started = CZkPlayableNode::StartedInstanceCount();
    EXPECT_EQ(m_sound->Launch(params), ZK_Fail) << "a play without a playing id fails in its start";
    EXPECT_EQ(CZkPlayableNode::StartedInstanceCount(), started + 1);
    // The launch published the note and its frequency under the object's key with channel 2 and
    // note 81. Note 81 is 12 semitones above 69, so its frequency is 440 Hz × 2 = 880 Hz.
    ZkRTPCKey key = ZkRTPCKey::ForObject(object);
    key.midiChannel = 2;
    key.midiNote = 81;
    float value = 0.0f;
    ZkRTPCKey scope = key;
    EXPECT_TRUE(g_pRTPCMgr->GetRTPCValue(kMidiNoteParam, scope, value));
    EXPECT_EQ(value, 81.0f);
    scope = key;
    EXPECT_TRUE(g_pRTPCMgr->GetRTPCValue(kMidiFrequencyParam, scope, value));
    EXPECT_FLOAT_EQ(value, 880.0f);

    // The MIDI play mode of the first node up the chain that overrides it (else the root's).
    AddNode(310);
    // The two sounds differ only in the behaviour key. The test expects 320 to be filtered, and
    // 321 to go on to the play and fail there like the first launch, which had no playing id.
    ASSERT_EQ(Parse(BankOfItems(Sound(R"("parent": 310, "behaviour": 4, "props": {"46": 2})", 320) + ", " +
                                Sound(R"("parent": 310, "props": {"46": 2})", 321))),
              ZK_Success);
    params.midiEvent = NoteOn(2, 81, 64);
    EXPECT_EQ(FindSound(320)->Launch(params), ZK_MidiEventFiltered) << "play mode 2";
    params.midiEvent = NoteOn(2, 81, 64);
    EXPECT_EQ(FindSound(321)->Launch(params), ZK_Fail) << "the parent's play mode 1: on to the play";
    // The filtered launch is counted too.
    EXPECT_EQ(CZkPlayableNode::StartedInstanceCount(), started + 3) << "every launch counts";
    params.FreeArrays(); // the launcher gives back what the launch holds (the play's record)
}

TEST_F(PlayableNode, LoopCountRangesAndLayers)
{
    // The default loop count is 1. A range of {2, 2} adds 2 to it, giving 3.
    EXPECT_EQ(m_sound->LoopCount(), 1u);
    EXPECT_FALSE(m_sound->IsInfiniteLoop(nullptr));
    ASSERT_EQ(m_sound->SetRange(ZkProp_LoopCount, ZkPropertyValue::FromInt(2), ZkPropertyValue::FromInt(2)), ZK_Success);
    EXPECT_EQ(m_sound->LoopCount(), 3u);
    ASSERT_EQ(m_sound->SetRange(ZkProp_LoopCount, ZkPropertyValue{}, ZkPropertyValue{}), ZK_Success);
    EXPECT_EQ(m_sound->Ranges().Count(), 1u) << "an empty range keeps the entry, as {0, 0}";
    ASSERT_EQ(m_sound->SetRange(ZkProp_Priority, ZkPropertyValue{}, ZkPropertyValue{}), ZK_Success);
    EXPECT_EQ(m_sound->Ranges().Count(), 1u) << "and adds none";
    // A loop count of 0 means infinite looping.
    ASSERT_EQ(m_sound->SetIntProperty(ZkProp_LoopCount, 0), ZK_Success);
    EXPECT_TRUE(m_sound->IsInfiniteLoop(nullptr));

    // The links only record layers; they are not touched.
    CZkContainerLayer* first = reinterpret_cast<CZkContainerLayer*>(uintptr_t{0x1000});
    CZkContainerLayer* second = reinterpret_cast<CZkContainerLayer*>(uintptr_t{0x2000});
    EXPECT_EQ(m_sound->AddLayerLink(first), ZK_Success);
    EXPECT_EQ(m_sound->AddLayerLink(second), ZK_Success);
    EXPECT_EQ(m_sound->RemoveLayerLink(first), ZK_Success);
    EXPECT_EQ(m_sound->RemoveLayerLink(first), ZK_Fail);
    EXPECT_EQ(m_sound->LayerLinkCount(), 1u);
    {
        // While allocations fail, Create still returns a node, but AddLayerLink reports
        // insufficient memory and leaves no link.
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_Default, 1);
        CZkSoundNode* other = CZkSoundNode::Create(303);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->AddLayerLink(first), ZK_InsufficientMemory);
        EXPECT_EQ(other->LayerLinkCount(), 0u);
        other->Release();
    }
    EXPECT_EQ(m_sound->RemoveLayerLink(second), ZK_Success);
}

TEST_F(PlayableNode, SecondsToSamplesRoundsHalfAwayFromZero)
{
    // At the default 48000 Hz one second is 48000 samples, and a negative time gives 0.
    EXPECT_EQ(CZkPlayableNode::SecondsToSamples(1.0f), 48000u);
    EXPECT_EQ(CZkPlayableNode::SecondsToSamples(-1.0f), 0u);
    const uint32_t rate = ZkAudioSettings::SampleRate();
    const uint16_t frames = ZkAudioSettings::FramesPerBuffer();
    // At 2 samples per second: 0.25 s is 0.5 samples and rounds to 1, 0.75 s is 1.5 and rounds to
    // 2, and 0.2 s is 0.4 and rounds to 0. The original rate is restored afterwards.
    SetAudioFormatGlobals(2, frames); // halves are exact
    EXPECT_EQ(CZkPlayableNode::SecondsToSamples(0.25f), 1u);
    EXPECT_EQ(CZkPlayableNode::SecondsToSamples(0.75f), 2u);
    EXPECT_EQ(CZkPlayableNode::SecondsToSamples(0.2f), 0u);
    SetAudioFormatGlobals(rate, frames);
}

// Only success is checked: a plain pause, a pause that also asks for state transitions, and the
// positional resume overload.
TEST_F(PlayableNode, StopAndResumeResumeTheStateTransitionsWhenAsked)
{
    ZkActionParams params;
    params.code = ZkActionCode_Pause;
    EXPECT_EQ(m_sound->ExecuteAction(params), ZK_Success);
    params.pausesStateTransitions = params.resumesStateTransitions = true;
    EXPECT_EQ(m_sound->ExecuteAction(params), ZK_Success);
    EXPECT_EQ(m_sound->ExecuteAction(ZkActionCode_Resume, nullptr, 0, 4, 0), ZK_Success);
}
} // namespace
