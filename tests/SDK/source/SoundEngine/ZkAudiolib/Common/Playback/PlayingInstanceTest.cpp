// Playing instances: what construction takes from the launch (key, MIDI velocity, sequence and
// exemption, flags), gain factors and the gain, the priority and game parameter 17, the deferred
// commands from the render side, the behaviours below the threshold, the virtual count, the
// playback parameters, what the render side asks of an instance, and the media it holds.
#include "PlaybackFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"
#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Pipeline/CZkVoicePipelineStage.h"
#include "ZkAudiolib/Common/Playback/ZkValueContributions.h"

#include <cmath>

namespace
{
using namespace ZkPlaybackTest;

// Parameter id under which a note-on's MIDI velocity is stored for the instance. The test reads it
// back through the RTPC manager.
constexpr ZkUniqueID kVelocityParam = 129;

using PlayingInstance = PlaybackTest;

// Fills only the four fields the tests vary; the rest of the event keeps its defaults.
ZkMidiEvent Midi(uint8_t type, uint8_t channel, uint8_t note, uint8_t velocity)
{
    ZkMidiEvent event;
    event.type = type;
    event.channel = channel;
    event.note = note;
    event.velocity = velocity;
    return event;
}

TEST_F(PlayingInstance, TheKeyAndTheVelocityOfANoteOn)
{
    CZkSoundNode* sound = LoadSound(200);
    // Playing id 5, and a note-on on channel 3 for note 60 at velocity 100. Channel and note
    // become part of the instance's key.
    PlayLaunchParams params = Launch(5);
    params.midiEvent = Midi(ZkMidiEvent::kNoteOn, 3, 60, 100);
    CZkPlayingInstance* noteOn = Make(sound, params);
    ZkRTPCKey key = noteOn->Key();
    EXPECT_EQ(key.gameObject, m_object);
    EXPECT_EQ(key.playingID, 5u);
    EXPECT_EQ(key.midiChannel, 3);
    EXPECT_EQ(key.midiNote, 60);
    EXPECT_EQ(key.instance, noteOn);
    float velocity = 0.0f;
    // key.instance is checked again after the lookup, to show that the velocity found is scoped to
    // this instance.
    ASSERT_TRUE(g_pRTPCMgr->GetRTPCValue(kVelocityParam, key, velocity));
    EXPECT_EQ(velocity, 100.0f);
    EXPECT_EQ(key.instance, noteOn) << "the value is the instance's own";

    struct Row
    {
        const char* what;
        ZkMidiEvent event;
        uint8_t note;
    };
    // Three events that store no velocity. A note-on of velocity 0 and a note-off keep their note
    // in the key, while a controller uses kAnyNote.
    const Row rows[] = {
        {"a note-on of velocity 0", Midi(ZkMidiEvent::kNoteOn, 3, 61, 0), 61},
        {"a note-off", Midi(ZkMidiEvent::kNoteOff, 3, 62, 90), 62},
        {"a controller", Midi(0xB, 3, 63, 90), ZkMidiEvent::kAnyNote},
    };
    for (const Row& row : rows)
    {
        params.midiEvent = row.event;
        CZkPlayingInstance* instance = Make(sound, params);
        ZkRTPCKey scope = instance->Key();
        EXPECT_EQ(scope.midiNote, row.note) << row.what;
        float value = 0.0f;
        // A value may still be found at a wider scope. The check fails only when the value found
        // belongs to this instance.
        EXPECT_FALSE(g_pRTPCMgr->GetRTPCValue(kVelocityParam, scope, value) && scope.instance == instance)
            << row.what << " sets no velocity";
    }

    // The instance's values go with it.
    m_loose.erase(std::find(m_loose.begin(), m_loose.end(), noteOn));
    CZkPlayingInstance::Free(noteOn);
    ZkRTPCKey gone = key;
    // After Free, the lookup yields no value tied to the freed instance.
    EXPECT_FALSE(g_pRTPCMgr->GetRTPCValue(kVelocityParam, gone, velocity) && gone.instance == key.instance);
}

TEST_F(PlayingInstance, WhatConstructionTakesFromTheLaunch)
{
    CZkSoundNode* sound = LoadSound(200);
    // Two default launches in a row: the second instance's sequence number is the first's plus
    // one.
    CZkPlayingInstance* first = Make(sound);
    CZkPlayingInstance* second = Make(sound);
    EXPECT_EQ(second->priority.sequence, first->priority.sequence + 1) << "newer instances rank by sequence";
    EXPECT_FALSE(first->IsExempt());
    EXPECT_EQ(first->StopByte(), 0x22);
    EXPECT_EQ(first->PendingStopOffset(), -1);
    EXPECT_EQ(first->LoopCount(), 1u);
    EXPECT_FALSE(first->IsDetached());
    // Count of 3: one held by the registry and one for each of the two instances.
    EXPECT_EQ(m_object->RefCount(), 3u) << "the registry's and one per instance";

    PlayLaunchParams params = Launch();
    params.sequenceNumber = 77;
    // The given sequence number 77 is kept and makes the play exempt. The run-time action flag
    // makes the instance detached, and the fading-in flag sets kLimitFadingIn.
    params.launchFlags |= PlayLaunchParams::kFlagRunTimeAction | PlayLaunchParams::kFlagFadingIn;
    CZkPlayingInstance* continued = Make(sound, params);
    EXPECT_EQ(continued->priority.sequence, 77u);
    EXPECT_TRUE(continued->IsExempt()) << "a play that carries a sequence number is exempt from limits";
    EXPECT_TRUE(continued->IsDetached());
    EXPECT_TRUE((continued->LimitByte() & CZkPlayingInstance::kLimitFadingIn) != 0);
}

TEST_F(PlayingInstance, ValueContributions)
{
    int owner = 0;
    int other = 0;
    struct Row
    {
        const char* what;
        float factor;
        const void* owner;
        uint8_t kind;
        bool exclusive;
        bool result;
        uint32_t length;
        float product;
    };
    // Rows apply in order to one container. Trace: 0.25 for owner kind 0 and 0.5 for kind 1 give
    // 0.125. Removing kind 1 leaves 0.25. Another owner's 0.5 brings it back to 0.125. An
    // exclusive kind 0 for that owner replaces its kind-1 entry, so the length stays 2. An
    // exclusive 1.0 is kept: 0.25 × 1.0 = 0.25.
    const Row rows[] = {
        {"a factor of 1.0 adds nothing", 1.0f, &owner, 0, false, true, 0, 1.0f},
        {"a factor is added", 0.5f, &owner, 0, false, true, 1, 0.5f},
        {"the same owner and kind replace it", 0.25f, &owner, 0, false, true, 1, 0.25f},
        {"the other kind is another entry", 0.5f, &owner, 1, false, true, 2, 0.125f},
        {"1.0 removes the entry", 1.0f, &owner, 1, false, true, 1, 0.25f},
        {"another owner", 0.5f, &other, 1, false, true, 2, 0.125f},
        {"exclusive kind 1 beside a kind-0 entry changes nothing", 0.1f, &owner, 1, true, false, 2, 0.125f},
        {"exclusive kind 0 replaces the other kind's entry", 0.5f, &other, 0, true, true, 2, 0.125f},
        {"exclusive kind 0 keeps even 1.0", 1.0f, &other, 0, true, true, 2, 0.25f},
    };
    ZkValueContributions contributions;
    for (const Row& row : rows)
    {
        EXPECT_EQ(contributions.Set(row.factor, row.owner, row.kind, row.exclusive), row.result) << row.what;
        EXPECT_EQ(contributions.Length(), row.length) << row.what;
        EXPECT_FLOAT_EQ(contributions.Product(), row.product) << row.what;
    }
    // kKeptBit in the kind marks this entry to survive DropUnkept. Every other entry is dropped,
    // leaving a product of 0.5.
    ASSERT_TRUE(contributions.Set(0.5f, &owner, ZkValueContributions::kKeptBit | 1, false));
    contributions.DropUnkept();
    EXPECT_EQ(contributions.Length(), 1u) << "only the kept entry survives an evaluation";
    EXPECT_FLOAT_EQ(contributions.Product(), 0.5f);
    contributions.Term();
}

TEST_F(PlayingInstance, TheGainIsTheFactorsTimesTheFades)
{
    CZkPlayingInstance* instance = Make(LoadSound(200));
    int owner = 0;
    // A single 0.5 factor makes the linear gain 0.5.
    instance->SetContribution(&owner, 0, 0.5f, false);
    EXPECT_FLOAT_EQ(instance->LinearGain(), 0.5f);
    // After PauseNow and ResumeNow the gain stays 0. Resume recomputes it and brings back 0.5.
    instance->PauseNow(false);
    instance->ResumeNow();
    EXPECT_EQ(instance->LinearGain(), 0.0f) << "a pause silences until the gain is recomputed";
    instance->Resume(0, ZkCurveInterpolation_Linear, false);
    EXPECT_FLOAT_EQ(instance->LinearGain(), 0.5f);
    // A factor of 0.0 passed with true leaves a gain of 1.0, the same as no factor at all.
    instance->SetContribution(&owner, 0, 0.0f, true);
    EXPECT_FLOAT_EQ(instance->LinearGain(), 1.0f);
    // A factor of -2.0 would give a negative gain, and the gain is held at 0.
    instance->SetContribution(&owner, 0, -2.0f, false);
    EXPECT_EQ(instance->LinearGain(), 0.0f) << "a gain below 0 is 0";
}

TEST_F(PlayingInstance, PriorityChangesMoveTheBaseAndKeepTheDistancePart)
{
    CZkSoundNode* sound = LoadSound(200);
    struct Row
    {
        const char* what;
        float priority;
        float base;
        float delta;
        float expected;
    };
    // Rule traced by the rows: the new priority is base + delta plus the old distance part
    // (priority − base), clamped to 0..100. For example, 40 − 50 = −10 and 50 + 20 − 10 = 60. The
    // base itself becomes base + delta unclamped, e.g. 120.
    const Row rows[] = {
        {"no distance part", 50.0f, 50.0f, 20.0f, 70.0f},
        {"a distance part that raises", 60.0f, 50.0f, 20.0f, 80.0f},
        {"a distance part that lowers stays lowering", 40.0f, 50.0f, 20.0f, 60.0f},
        {"clamped to 100", 90.0f, 90.0f, 30.0f, 100.0f},
        {"clamped to 0", 10.0f, 10.0f, -30.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        ZkPriorityRecord record;
        record.priority = row.priority;
        record.basePriority = row.base;
        CZkPlayingInstance* instance = CZkPlayingInstance::Create(Launch(), sound, &sound->Media(), record);
        ASSERT_NE(instance, nullptr);
        m_loose.push_back(instance);
        // Parameter 17 carries the priority change; only the delta argument varies here.
        instance->SetParameterValue(17, 0.0f, row.delta);
        EXPECT_FLOAT_EQ(instance->priority.priority, row.expected) << row.what;
        EXPECT_FLOAT_EQ(instance->priority.basePriority, row.base + row.delta) << row.what;
    }

    // The limiters move the instance when its priority changes.
    CZkPlayingInstance* low = Make(sound, 20.0f);
    CZkPlayingInstance* high = Make(sound, 80.0f);
    Activate(low);
    Activate(high);
    const CZkInstanceLimiter& global = CZkActiveInstances::GlobalLimiter();
    ASSERT_EQ(global.HeldCount(), 2u);
    // The global limiter holds its instances highest priority first, so the 80 instance is at
    // index 0.
    EXPECT_EQ(global.At(0), high);
    // Raising low to 90 makes the limiter move it to the front.
    low->SetPriority(90.0f);
    EXPECT_EQ(global.At(0), low);
    // NaN is ranked as 50, below high's 80, so low moves back to index 1.
    low->SetPriority(NAN);
    EXPECT_FLOAT_EQ(low->priority.priority, 50.0f) << "a priority that is not a number ranks as 50";
    EXPECT_EQ(global.At(1), low);
}

TEST_F(PlayingInstance, TheRenderSideReportsBackThroughDeferredCommands)
{
    CZkSoundNode* sound = LoadSound(200);
    CZkPlayingInstance* instance = Make(sound);
    Activate(instance);
    Frame();
    // The state changes to kSourceDurationKnown at once, but the end-notice status bit arrives
    // through a queued command applied at the flush.
    RecordingRenderSide::KnowDuration(instance, 1500.0f);
    EXPECT_EQ(instance->SourceState(), CZkPlayingInstance::kSourceDurationKnown);
    EXPECT_EQ(CZkActiveInstances::QueuedCommands(), 1u);
    EXPECT_TRUE((instance->Status() & CZkPlayingInstance::kStatusEndNotice) == 0) << "applied at the flush";
    CZkActiveInstances::FlushCommands();
    EXPECT_TRUE((instance->Status() & CZkPlayingInstance::kStatusEndNotice) != 0);

    // The voice pointer is cleared immediately, while removal waits for the flush. After it, the
    // game object's count falls back to the registry's 1, and the sound lists no live instances.
    RecordingRenderSide::EndVoice(instance);
    EXPECT_EQ(instance->Voice(), nullptr) << "the voice is gone at once";
    EXPECT_EQ(CZkActiveInstances::ActiveCount(), 1u);
    CZkActiveInstances::FlushCommands();
    EXPECT_EQ(CZkActiveInstances::ActiveCount(), 0u) << "voice ended: removed and destroyed";
    EXPECT_EQ(m_object->RefCount(), 1u) << "the instance's reference went with it";
    EXPECT_EQ(sound->LiveInstances(), nullptr);

    // No node for a command: the queue is applied first, then the command takes a node.
    CZkPlayingInstance* first = Make(sound);
    CZkPlayingInstance* second = Make(sound);
    Activate(first);
    Activate(second);
    RecordingRenderSide::KnowDuration(first, 10.0f);
    {
        // With the first allocation failing, the end-voice command gets no node. The queue,
        // holding first's duration report, is applied first, and the command then takes a node and
        // is the one left queued.
        ScopedAllocationFailure noNode(ZkMemID_Default, 1);
        RecordingRenderSide::EndVoice(second);
    }
    EXPECT_TRUE((first->Status() & CZkPlayingInstance::kStatusEndNotice) != 0) << "applied by the flush";
    EXPECT_EQ(CZkActiveInstances::QueuedCommands(), 1u);
    CZkActiveInstances::FlushCommands();
    // Flushing that command removes second, while first stays active.
    EXPECT_FALSE(IsActive(second));
    EXPECT_TRUE(IsActive(first));
}

TEST_F(PlayingInstance, BehavioursBelowTheThreshold)
{
    struct Row
    {
        const char* what;
        const char* keys;
        uint8_t behaviour;
        uint8_t queue;
    };
    // "below_threshold" picks the behaviour. Value 3 resolves by looping: a sound that ends stops
    // (1), and loop_count 0 goes virtual (2). Both of those report queue 1 with no "queue" key
    // given.
    const Row rows[] = {
        {"continue", R"("below_threshold": 0, "queue": 2)", 0, 2},
        {"stop", R"("below_threshold": 1)", 1, 0},
        {"virtual", R"("below_threshold": 2, "queue": 1)", 2, 1},
        {"by looping: a sound that ends stops", R"("below_threshold": 3)", 1, 1},
        {"by looping: a sound that loops forever goes virtual",
         R"("below_threshold": 3, "props": {"loop_count": 0})", 2, 1},
    };
    ZkUniqueID id = 300;
    for (const Row& row : rows)
    {
        CZkPlayingInstance* instance = Make(LoadSound(++id, row.keys));
        // Starting at 9 shows the out-parameter was actually written.
        uint8_t queue = 9;
        EXPECT_EQ(instance->GetVirtualBehaviour(queue), row.behaviour) << row.what;
        EXPECT_EQ(queue, row.queue) << row.what;
        uint8_t kind = 9;
        // GetNodePlayMode reports the same behaviour. HasDefaultPlayMode is true only for continue
        // (0).
        EXPECT_EQ(instance->GetNodePlayMode(kind), row.behaviour) << row.what;
        EXPECT_EQ(instance->HasDefaultPlayMode(), row.behaviour == 0) << row.what;
    }
}

TEST_F(PlayingInstance, VirtualInstancesLeaveTheCounts)
{
    CZkPlayingInstance* instance = Make(LoadSound(200));
    Activate(instance);
    const CZkInstanceLimiter& global = CZkActiveInstances::GlobalLimiter();
    // Entering virtual twice counts once, both in the excluded count and in the limiter's virtual
    // count.
    instance->EnterVirtual();
    instance->EnterVirtual();
    EXPECT_EQ(CZkActiveInstances::ExcludedCount(), 1u);
    EXPECT_EQ(global.VirtualCount(), 1u);
    EXPECT_EQ(instance->LimitStanding(), ZkLimitStanding::Virtual);
    instance->LeaveVirtual();
    EXPECT_EQ(CZkActiveInstances::ExcludedCount(), 0u);
    EXPECT_EQ(global.VirtualCount(), 0u);
    EXPECT_EQ(instance->LimitStanding(), ZkLimitStanding::HoldsPlace);
    instance->EnterVirtual();
    // An instance that ends while virtual leaves the excluded count and the limiter once the flush
    // applies its end.
    RecordingRenderSide::EndVoice(instance);
    CZkActiveInstances::FlushCommands();
    EXPECT_EQ(CZkActiveInstances::ExcludedCount(), 0u) << "its end takes it out of the count";
    EXPECT_EQ(global.HeldCount(), 0u);
}

TEST_F(PlayingInstance, PlaybackParametersAndTheVoice)
{
    // Property 2 at −1200 cents is one octave down: 2^(−1200/1200) = 0.5.
    CZkPlayingInstance* instance = Make(LoadSound(200, R"("props": {"2": -1200})"));
    Activate(instance);
    Frame();
    EXPECT_FLOAT_EQ(instance->GetPitchRatio(), 0.5f);
    // Each parameter id is routed to its own target: 5 writes slot 11, 33 sets the counter, 30
    // sends a bypass delta of 1 for effect slot 1 to the render side, and 59 leaves slot 0
    // unchanged.
    instance->SetParameterValue(5, 0.0f, 3.0f);
    EXPECT_EQ(instance->ValueSlot(11), 3.0f) << "parameter 5 goes to slot 11";
    EXPECT_EQ(instance->ValueSlot(4), 0.0f);
    instance->SetParameterValue(33, 0.0f, 2.0f);
    EXPECT_EQ(instance->Counter(), 2u);
    instance->SetParameterValue(30, 0.0f, 1.0f);
    instance->SetParameterValue(59, 0.0f, 1.0f);
    EXPECT_EQ(instance->ValueSlot(0), 0.0f) << "parameter 59 does nothing here";
    ASSERT_EQ(m_render.bypassDeltas.size(), 1u);
    EXPECT_EQ(m_render.bypassDeltas[0], std::make_pair(1u, int16_t{1})) << "parameter 30: effect slot 1";

    // Bit 4 (0x10) of the value is kept as the instance's own switch and removed before
    // forwarding: 0x11 becomes 0x01, with the mask 0x13 unchanged.
    instance->SetEffectBypass(0x13, 0x11);
    EXPECT_TRUE(instance->OwnBypass()) << "bit 4 is the instance's own switch";
    ASSERT_EQ(m_render.bypassSets.size(), 1u);
    EXPECT_EQ(m_render.bypassSets[0], std::make_pair(uint8_t{0x13}, uint8_t{0x01}));

    // The channel is the priority truncated: 73.6 gives 73.
    instance->priority.priority = 73.6f;
    const ZkMixerInputId input = instance->GetMixerInputId();
    EXPECT_EQ(input.marker, 0x3860009u);
    EXPECT_EQ(input.channel, 73u);
    EXPECT_EQ(input.zero, 0u);

    ZkEffectDescription slot;
    // A normal instance forwards the slot; one launched as a run-time action (detached) does not.
    EXPECT_TRUE(instance->ForwardSlot54(0, slot));
    PlayLaunchParams detached = Launch();
    detached.launchFlags |= PlayLaunchParams::kFlagRunTimeAction;
    EXPECT_FALSE(Make(LoadSound(200), detached)->ForwardSlot54(0, slot));

    // Taking the offset returns it and resets it to −1, so a second take sees no pending stop.
    EXPECT_EQ(instance->TakePendingStopOffset(), -1);
    instance->SetPendingStopOffset(0);
    EXPECT_EQ(instance->TakePendingStopOffset(), 0);
    EXPECT_EQ(instance->PendingStopOffset(), -1);
}

TEST_F(PlayingInstance, WhatAVoicesSourceReadsAndReports)
{
    // Volume -6 dB with an offset of -4, low-pass 30, high-pass 20 (properties 0, 6, 3, 4).
    CZkPlayingInstance* instance =
        Make(LoadSound(200, R"("plugin": 65537, "props": {"0": -6, "6": -4, "3": 30, "4": 20})"));
    // The plugin id 65537 is 0x10001 and comes back as the codec key.
    EXPECT_EQ(instance->CodecKey(), 0x10001u) << "the media's type word";
    EXPECT_TRUE(instance->WaitsForBuffering()) << "from its creation";
    EXPECT_EQ(instance->MediaFormat().channelConfig.word, 0x4101u) << "mono until a source read the media";
    const uint32_t flags = ZkCallbackType_EndOfEvent | ZkCallbackType_Marker | 0x400000u;
    // Playing id 9 is registered with the end-of-event, marker and 0x400000 callback flags, so an
    // instance on it can take them up.
    ASSERT_EQ(g_pPlayingMgr->AddPlayingIDNoMessage(9, kObject, &CountEnd, nullptr, flags, kEventID), ZK_Success);
    PlayLaunchParams launch = Launch(9);
    CZkPlayingInstance* reported = Make(LoadSound(200), launch);
    Activate(instance);
    Activate(reported);
    EXPECT_EQ(instance->CallbackFlags(), 0u) << "playing id 1 is not registered";
    EXPECT_EQ(reported->CallbackFlags(), flags) << "kept from joining its playing id";
    // A cancel leaves the stored flags alone until RefreshCallbackFlags re-reads them, which keeps
    // only 0x400000.
    g_pPlayingMgr->CancelCallbacksByPlayingID(9);
    EXPECT_EQ(reported->CallbackFlags(), flags);
    reported->RefreshCallbackFlags();
    EXPECT_EQ(reported->CallbackFlags(), 0x400000u) << "a cancel leaves the post's flags";
    Posted(9);

    // Volume plus offset: −6 + −4 = −10 dB.
    EXPECT_FLOAT_EQ(instance->GetVolumeDb(), -10.0f);
    EXPECT_FLOAT_EQ(instance->GetLowPass(), 30.0f);
    EXPECT_FLOAT_EQ(instance->GetHighPass(), 20.0f);
    // The integer priority truncates 73.6 to 73, and NaN gives 50.
    instance->priority.priority = 73.6f;
    EXPECT_EQ(instance->IntegerPriority(), 73u);
    instance->priority.priority = std::nanf("");
    EXPECT_EQ(instance->IntegerPriority(), 50u) << "ranked as the default";

    ZkAudioFormat stereo{44100, ZkChannelConfig(0x3102), 16};
    instance->SetMediaFormat(stereo);
    EXPECT_EQ(instance->MediaFormat().sampleRate, 44100u);
    instance->SeekToPercent(0.25f, true);
    EXPECT_EQ(instance->StopByte() & CZkPlayingInstance::kSeekMask, CZkPlayingInstance::kSeekByPercent);
    // FinishSeek clears the seek mode bits and stores 12 as the position.
    instance->FinishSeek(12);
    EXPECT_EQ(instance->StopByte() & CZkPlayingInstance::kSeekMask, 0u);
    EXPECT_EQ(instance->SeekPosition(), 12u) << "what the decoder skips after its block";
    EXPECT_TRUE(instance->WaitsForBuffering()) << "a seek leaves the wait";
    // With skip-time mode the result is kResumeAsItStands.
    EXPECT_EQ(instance->HandleVirtual(kVirtualModeSkipTime), CZkPlayingInstance::kResumeAsItStands)
        << "the source kept its position while virtual";
}

TEST_F(PlayingInstance, PreparedOnceWithTheNodesLoopCount)
{
    CZkPlayingInstance* instance = Make(LoadSound(200, R"("props": {"loop_count": 3})"));
    // The first MarkPrepared copies the node's loop count of 3 and sets kStatusPrepared. After
    // StopLooping, a second call keeps the count at 1.
    instance->MarkPrepared();
    EXPECT_EQ(instance->LoopCount(), 3u);
    EXPECT_TRUE((instance->Status() & CZkPlayingInstance::kStatusPrepared) != 0);
    instance->StopLooping();
    instance->MarkPrepared();
    EXPECT_EQ(instance->LoopCount(), 1u) << "prepared once";
}

TEST_F(PlayingInstance, ExternalSourcesNeedTheirEntry)
{
    // A source plug-in of the external-source range: the media come with the post, by cookie.
    CZkSoundNode* sound = LoadSound(200, R"("plugin": "0x80002", "plugin_params": "")");
    ASSERT_EQ(sound->Media().sourceType, 0x80002);
    PlayLaunchParams params = Launch(0);
    // With no external-source entries the play fails. One entry with cookie 5 also fails, because
    // it does not match the sound's source id 100.
    EXPECT_EQ(CZkPlayingInstance::PlaySoundNode(sound, sound->Media(), params), ZK_Fail) << "no entries";
    ZkExternalSourceInfo records[2];
    records[0].cookie = 5;
    records[0].fileID = 12;
    records[1].cookie = 100; // the sound's source id
    records[1].fileName = L"voice.wem";
    ZkExternalSourceArray* sources = ZkExternalSourceArray::Create(records, 1);
    params.externalSources = sources;
    EXPECT_EQ(CZkPlayingInstance::PlaySoundNode(sound, sound->Media(), params), ZK_Fail)
        << "no entry matches";
    sources->Release();

    // A matching entry: the instance owns a copy of the media by that name; without a playing id
    // the play fails at its start and the copy goes with the instance.
    sources = ZkExternalSourceArray::Create(records, 2);
    params.externalSources = sources;
    // Two entries: the second matches, but playing id 0 makes the start fail. With the first
    // allocation failing, the media copy cannot be made, and the result is ZK_InsufficientMemory.
    EXPECT_EQ(CZkPlayingInstance::PlaySoundNode(sound, sound->Media(), params), ZK_Fail);
    {
        ScopedAllocationFailure noCopy(ZkMemID_Default, 1);
        EXPECT_EQ(CZkPlayingInstance::PlaySoundNode(sound, sound->Media(), params), ZK_InsufficientMemory);
    }
    sources->Release();
    // None of the failed plays leaves activity counted on the sound.
    EXPECT_EQ(sound->Activity(), nullptr) << "nothing is left counted";
}

TEST_F(PlayingInstance, AStartedInstanceHoldsItsMediaAndTheBankThatSuppliedIt)
{
    // Writes and parses a bank with media 100 and sound 200 pointing at it.
    ASSERT_EQ(Parse(ZkSoundFixtures::WriteBank(R"({"name": "Media.bnk",
        "media": [{"id": 100, "wave": {"rate": 48000, "seconds": 0.05, "parts": [{"tone": 440, "amp": 0.5}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
                   {"tag": "HIRC", "items": [{"type": "sound", "id": 200, "media": 100}]}]})")),
              ZK_Success);
    LoadedBank* bank = m_loaded.back();
    // The load count before the play, so the instance's hold can be seen as exactly one more.
    const int32_t loads = bank->loadCount.load();
    CZkSoundNode* sound = FindSound(200);
    ASSERT_NE(sound, nullptr);
    uint32_t ends = 0;
    const ZkPlayingID playingID = Post(ends, 9);
    PlayLaunchParams params = Launch(playingID);
    ASSERT_EQ(CZkPlayingInstance::PlaySoundNode(sound, sound->Media(), params), ZK_Success);
    CZkPlayingInstance* instance = CZkActiveInstances::First();
    ASSERT_NE(instance->MediaData(), nullptr) << "taken from the media index";
    EXPECT_EQ(instance->MediaSize(), sound->Media().mediaSize);
    EXPECT_EQ(bank->loadCount.load(), loads + 1) << "the bank stays while the instance reads it";
    EXPECT_TRUE(instance->UsesMedia(instance->MediaData()));
    EXPECT_TRUE(instance->UsesBank(bank)) << "no voice to move to another copy";

    Frame();
    // Dropping use of its media sets the pending stop offset to 0. The voice's end, the flush and
    // the post's end then deliver one end callback and give the bank's load back.
    CZkActiveInstances::StopUsingMedia(instance->MediaData());
    EXPECT_EQ(instance->PendingStopOffset(), 0);
    RecordingRenderSide::EndVoice(instance);
    CZkActiveInstances::FlushCommands();
    Posted(playingID);
    EXPECT_EQ(ends, 1u);
    EXPECT_EQ(bank->loadCount.load(), loads) << "given back with the media";
}
} // namespace
