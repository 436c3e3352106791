// Modulator instances: what a trigger creates, joins, initialises again or refuses; the keys that
// scopes keep; values found with the wildcard retry; game parameters reaching running instances
// while (and only while) they run; audio rate and its subscribers; releases; and the faults of the
// kernels' inputs (an attack curve of 1, frequencies without coefficients, a loop of no length,
// times beyond the sample counts, ages beyond 2^31 samples).
#include "ModulatorFixture.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorProperties.h"

#include <cmath>

namespace
{
using namespace ZkModulatorTest;

CZkRegisteredObj* const kObjectA = reinterpret_cast<CZkRegisteredObj*>(uintptr_t{0xA000});
CZkRegisteredObj* const kObjectB = reinterpret_cast<CZkRegisteredObj*>(uintptr_t{0xB000});
CZkPlayingInstance* const kVoice = reinterpret_cast<CZkPlayingInstance*>(uintptr_t{0xC000});

ZkModulatorTrigger MidiTrigger(uint8_t status, uint8_t velocity, int32_t triggerKind)
{
    ZkModulatorTrigger trigger;
    trigger.gameObject = kObjectA;
    trigger.midi.status = status;
    trigger.midi.channel = 1;
    trigger.midi.note = 60;
    trigger.midi.velocity = velocity;
    trigger.triggerKind = triggerKind;
    return trigger;
}

class ModulatorInstances : public ModulatorTest
{
};

// Each row calls CreateInstance and classifies what comes back. A row marked existing first makes
// a running instance of the same modulator and scope, so the call can join it, reinitialise it or
// refuse.
TEST_F(ModulatorInstances, TriggersCreateJoinRetriggerOrRefuse)
{
    // By the case labels below, trigger_on 2 starts an item on a note-off and trigger_on 3 is a
    // trigger the envelope does not know. Items without trigger_on start on a play or a note-on.
    LoadItems(R"({"type": "lfo", "id": 1}, {"type": "envelope", "id": 2}, {"type": "envelope", "id": 3, "props": {"trigger_on": 2}},
                 {"type": "time_modulator", "id": 4}, {"type": "envelope", "id": 5, "props": {"trigger_on": 3}},
                 {"type": "time_modulator", "id": 6, "props": {"trigger_on": 2}})");
    // Derived after each call: null gives kNone and a new instance gives kNew. The existing
    // instance gives kExisting or kReinitialised, depending on whether its frame count was reset
    // to 0.
    enum Outcome
    {
        kNone,
        kNew,
        kExisting,
        kReinitialised,
    };
    // scope is the scope passed to CreateInstance; existing asks for a running instance before the
    // call.
    struct Case
    {
        const char* what;
        ZkUniqueID modulator;
        uint8_t status;
        uint8_t velocity;
        int32_t triggerKind;
        int32_t scope;
        bool existing;
        Outcome outcome;
    };
    // The rows show the rules. A note-on of velocity 0 counts as a note-off: the LFO refuses it
    // and the note-off envelope accepts it. Trigger kind 0 creates only at scope 0. On an existing
    // envelope, kinds 1 and 3 reinitialise while 2 and 0 join. A refreshing note-on (kind 3)
    // creates no new envelope. An existing note-off envelope is not triggered by a play.
    const Case cases[] = {
        {"LFO on a play", 1, 0, 0, 1, 2, false, kNew},
        {"LFO on a note-on", 1, 144, 100, 1, 2, false, kNew},
        {"LFO on a note-on of velocity 0", 1, 144, 0, 1, 2, false, kNone},
        {"LFO on a note-off", 1, 128, 64, 1, 2, false, kNone},
        {"envelope on play, on a play", 2, 0, 0, 1, 2, false, kNew},
        {"envelope on play, on a note-on", 2, 144, 90, 1, 2, false, kNew},
        {"envelope on play, on a note-on refreshing", 2, 144, 90, 3, 2, false, kNone},
        {"envelope on note-off, on a note-off", 3, 128, 64, 1, 2, false, kNew},
        {"envelope on note-off, on a note-on of velocity 0", 3, 144, 0, 1, 2, false, kNew},
        {"envelope on note-off, on a note-on", 3, 144, 90, 1, 2, false, kNone},
        {"envelope on note-off, on a play", 3, 0, 0, 1, 2, false, kNone},
        {"envelope with an unknown trigger", 5, 0, 0, 1, 2, false, kNone},
        {"time on play, on a play", 4, 0, 0, 1, 2, false, kNew},
        {"time on note-off, on a note-off", 6, 128, 0, 1, 2, false, kNew},
        {"scoped instance with trigger kind 0", 1, 0, 0, 0, 2, false, kNone},
        {"global instance with trigger kind 0", 1, 0, 0, 0, 3, false, kNone},
        {"voice instance with trigger kind 0", 1, 0, 0, 0, 0, false, kNew},
        {"LFO joined", 1, 0, 0, 1, 2, true, kExisting},
        {"envelope retriggered (kind 1)", 2, 0, 0, 1, 2, true, kReinitialised},
        {"envelope retriggered (kind 3)", 2, 0, 0, 3, 2, true, kReinitialised},
        {"envelope joined (kind 2)", 2, 0, 0, 2, 2, true, kExisting},
        {"envelope joined with trigger kind 0", 2, 0, 0, 0, 2, true, kExisting},
        {"existing, not triggered", 3, 0, 0, 1, 2, true, kNone},
        {"time joined", 4, 0, 0, 1, 2, true, kExisting},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Modulator looks up the loaded item by id, so each row exercises the item with the
        // trigger rules given in the JSON above.
        CZkModulator* modulator = Modulator(c.modulator);
        CZkModulatorInstance* existing = nullptr;
        if (c.existing)
        {
            ZkModulatorTrigger first = PlayTrigger(kObjectA);
            // The note-off envelope is created only by a note-off, so its existing instance needs
            // one. Every other modulator starts on a play.
            if (c.modulator == 3)
                first = MidiTrigger(128, 0, 1);
            existing = NewInstance(modulator, first, c.scope);
            ASSERT_NE(existing, nullptr);
            existing->Advance(kFrames); // a time source starts its clock on its first frame
            existing->Advance(kFrames);
            // A frame count above 0 is what lets the classification tell a reinitialised instance,
            // whose count goes back to 0, from a joined one, which keeps its count.
            ASSERT_GT(existing->Header().elapsedFrames, 0);
        }
        bool created = false;
        // The existing instance goes in as the first argument. created is set only when a new
        // instance is made; otherwise the returned pointer is that existing one.
        CZkModulatorInstance* instance =
            modulator->CreateInstance(existing, MidiTrigger(c.status, c.velocity, c.triggerKind), nullptr, c.scope, created);
        Outcome outcome = kNone;
        if (instance != nullptr && created)
        {
            outcome = kNew;
            // A new instance gets a reference and is stored in m_kept, the fixture's list of held
            // instances.
            instance->AddRef();
            m_kept.push_back(instance);
        }
        else if (instance != nullptr)
        {
            EXPECT_EQ(instance, existing);
            outcome = instance->Header().elapsedFrames == 0 ? kReinitialised : kExisting;
        }
        EXPECT_EQ(outcome, c.outcome);
    }

    // An existing instance that has ended (no modulator any more) is replaced by a new one.
    CZkModulatorInstance* ended = NewInstance(Modulator(1), PlayTrigger(kObjectA), 2);
    // Term ends the instance, so although its key still matches, CreateInstance makes a new
    // instance instead of joining it.
    ended->Term();
    bool created = false;
    CZkModulatorInstance* fresh = Modulator(1)->CreateInstance(ended, PlayTrigger(kObjectA), nullptr, 2, created);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(created);
    EXPECT_NE(fresh, ended);
    fresh->AddRef();
    m_kept.push_back(fresh);

    // Out of memory: no instance (the target plays unmodulated).
    ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(CZkModulatorInstance::kPool, 1);
    EXPECT_EQ(Modulator(1)->CreateInstance(nullptr, PlayTrigger(kObjectA), nullptr, 2, created), nullptr);
}

// Each row builds an instance at a requested scope and checks the key it keeps and the scope it
// settles on. The scope falls to game object or global when the trigger lacks the parts that scope
// needs.
TEST_F(ModulatorInstances, ScopesKeepTheirPartsOfTheKey)
{
    LoadItems(R"({"type": "lfo", "id": 1})");
    // full carries every part: object, playing id 5, MIDI target 9, channel 1, note 60 and a
    // voice. playOnly has the playing id but no note, and objectOnly has just the object.
    ZkModulatorTrigger full = MidiTrigger(144, 100, 1);
    full.playingID = 5;
    full.midiTargetID = 9;
    full.voice = kVoice;
    ZkModulatorTrigger playOnly = PlayTrigger(kObjectA, 5);
    playOnly.voice = kVoice;
    ZkModulatorTrigger objectOnly = PlayTrigger(kObjectA);
    objectOnly.voice = kVoice;
    struct Case
    {
        const char* what;
        ZkModulatorTrigger trigger;
        int32_t scope;
        ZkRTPCKey key;
        int32_t scopeAfter;
    };
    // Going by these keys, the parts run object, playing id, MIDI target, channel, note, voice. A
    // note key drops the playing id and the voice, and a key without a note takes kZkMidiAny for
    // channel and note.
    ZkRTPCKey voiceKey{kObjectA, 5, 9, 1, 60, kVoice};
    ZkRTPCKey noteKey{kObjectA, 0, 9, 1, 60, nullptr};
    ZkRTPCKey playingKey{kObjectA, 5, 0, kZkMidiAny, kZkMidiAny, nullptr};
    // Worked: objectOnly at scope 1 has neither a note nor a playing id, so it settles at scope 2
    // with ForObject(kObjectA). PlayTrigger(nullptr, 5) has no object at all and settles at scope
    // 3, global.
    const Case cases[] = {
        {"voice: every part", full, 0, voiceKey, 0},
        {"note: the note replaces the playing id", full, 1, noteKey, 1},
        {"note without a note: the playing id", playOnly, 1, playingKey, 1},
        {"note with nothing but the object: game object", objectOnly, 1, ZkRTPCKey::ForObject(kObjectA), 2},
        {"game object", full, 2, ZkRTPCKey::ForObject(kObjectA), 2},
        {"global", full, 3, ZkRTPCKey::Global(), 3},
        {"no game object: global", PlayTrigger(nullptr, 5), 1, ZkRTPCKey::Global(), 3},
    };
    for (const Case& c : cases)
    {
        // A new instance per row; the scope is asked for, and Scope() reports the scope actually
        // kept.
        CZkModulatorInstance* instance = NewInstance(Modulator(1), c.trigger, c.scope);
        ASSERT_NE(instance, nullptr) << c.what;
        EXPECT_EQ(instance->Key(), c.key) << c.what;
        EXPECT_EQ(instance->Scope(), c.scopeAfter) << c.what;
    }
    // The voice list of a game-object instance holds the voices that joined it.
    CZkModulatorInstance* shared = NewInstance(Modulator(1), objectOnly, 2);
    ASSERT_EQ(shared->Voices().Length(), 1u);
    EXPECT_EQ(shared->Voices()[0], kVoice);
    EXPECT_EQ(shared->Voice(), nullptr);
}

// GetValue on the modulator finds an instance for a key that does not match its slot exactly, by
// retrying the key's missing playing id as the wildcard.
TEST_F(ModulatorInstances, ValuesAreFoundWithTheWildcardRetry)
{
    // Modulator 1 has note scope and modulator 2 global scope. time_loops 0 keeps the time source
    // running, so its value follows elapsed time.
    LoadItems(R"({"type": "time_modulator", "id": 1, "props": {"scope": 1, "time_loops": 0}},
                 {"type": "time_modulator", "id": 2, "props": {"scope": 3, "time_loops": 0}})");
    // A note-scope instance of channel 3 without a playing id serves every playing id's key of
    // that channel: the missing playing id is retried as the wildcard.
    ZkModulatorTrigger channel = PlayTrigger(kObjectA);
    channel.midi.channel = 3;
    CZkModulatorInstance* instance = Attach(Modulator(1), channel, 1);
    ASSERT_NE(instance, nullptr);
    // Three steps but only two frames of time, because the first frame only starts the clock. The
    // value is therefore 2 x kFrames samples expressed in seconds.
    InstanceStepper stepper(*instance);
    for (int frame = 0; frame < 3; ++frame)
        stepper.Step();
    const float expected = 2.0f * kFrames / kRate;
    struct Case
    {
        ZkRTPCKey key;
        bool found;
    };
    // Found: the exact slot key, and a key with playing id 5 and a voice, whose playing id is
    // retried as the wildcard. Not found: another channel, another object, and the object-only
    // key, whose wildcard channel does not match channel 3.
    const Case cases[] = {
        {ZkRTPCKey{kObjectA, 0, 0, 3, kZkMidiAny, nullptr}, true},
        {ZkRTPCKey{kObjectA, 5, 0, 3, kZkMidiAny, kVoice}, true},
        {ZkRTPCKey{kObjectA, 5, 0, 4, kZkMidiAny, nullptr}, false},
        {ZkRTPCKey{kObjectB, 0, 0, 3, kZkMidiAny, nullptr}, false},
        {ZkRTPCKey::ForObject(kObjectA), false},
    };
    for (const Case& c : cases)
    {
        // -1 marks a value GetValue never wrote; it is only compared when the key is found.
        float value = -1.0f;
        EXPECT_EQ(Modulator(1)->GetValue(c.key, value), c.found) << "playing id " << c.key.playingID << ", channel "
                                                                 << int{c.key.midiChannel};
        if (c.found)
        {
            EXPECT_FLOAT_EQ(value, expected);
        }
    }
    EXPECT_EQ(Modulator(1)->Instances().FindInstance(ZkRTPCKey{kObjectA, 5, 0, 3, kZkMidiAny, nullptr}), nullptr)
        << "a slot is found only by its own key";

    // A global modulator answers every key with its one instance.
    ASSERT_NE(Attach(Modulator(2), PlayTrigger(kObjectB, 8), 3), nullptr);
    float value = -1.0f;
    EXPECT_TRUE(Modulator(2)->GetValue(ZkRTPCKey{kObjectA, 5, 0, 3, 60, kVoice}, value));
    EXPECT_EQ(value, 0.0f);
}

// A game parameter bound to the LFO's frequency updates the parameter block of running instances,
// per game object or globally. It stops reaching them once the last instance is gone.
TEST_F(ModulatorInstances, AGameParameterReachesRunningInstancesOnly)
{
    constexpr ZkUniqueID kSpeed = 40;
    // The parameter's default of 2 is the frequency each instance starts with, since the curve's
    // points map 0..100 to 0..100 unchanged.
    ASSERT_EQ(m_rtpc.SetDefaultValue(kSpeed, 2.0f), ZK_Success);
    LoadItems(R"({"type": "lfo", "id": 1, "props": {"scope": 2},
                  "rtpc": [{"parameter": 40, "target": 2, "curve": 1, "points": [[0, 0], [100, 100]]}]})");
    CZkModulator* lfo = Modulator(1);
    CZkRegisteredObj* objectA = Register(1);
    // Two registered objects give two game-object instances of the same LFO, and ActiveUses counts
    // them.
    CZkRegisteredObj* objectB = Register(2);
    CZkModulatorInstance* onA = Attach(lfo, PlayTrigger(objectA), 2);
    CZkModulatorInstance* onB = Attach(lfo, PlayTrigger(objectB), 2);
    ASSERT_NE(onA, nullptr);
    ASSERT_NE(onB, nullptr);
    onA->AddRef(); // kept by the test past its end
    auto frequency = [](CZkModulatorInstance* instance) {
        return static_cast<ZkLfoParams*>(instance->GetParamBlock())->frequency;
    };
    EXPECT_EQ(frequency(onA), 2.0f) << "the game parameter's value when it started";
    EXPECT_EQ(lfo->ActiveUses(), 2);

    // A value set for objectA reaches only onA's block and marks its parameters changed. onB keeps
    // the default.
    ASSERT_EQ(m_rtpc.SetRTPCImmediate(kSpeed, 8.0f, ZkRTPCKey::ForObject(objectA)), ZK_Success);
    EXPECT_EQ(frequency(onA), 8.0f);
    EXPECT_EQ(frequency(onB), 2.0f) << "another game object's value";
    EXPECT_EQ(static_cast<ZkLfoParams*>(onA->GetParamBlock())->parametersChanged, 1);
    // The global value 6 also replaces onA's 8, which the oscillator check below relies on.
    ASSERT_EQ(m_rtpc.SetRTPCImmediate(kSpeed, 6.0f, ZkRTPCKey::Global()), ZK_Success);
    EXPECT_EQ(frequency(onB), 6.0f) << "a global value reaches every instance";

    // The next frame takes the new frequency into the oscillator.
    InstanceStepper stepper(*onA);
    stepper.Step();
    // The increment is frequency / sample rate x 2 pi per sample: 6 / 48000 x 6.2831855 ≈
    // 0.000785.
    EXPECT_FLOAT_EQ(static_cast<ZkLfoParams*>(onA->GetParamBlock())->oscillator.increment,
                    6.0f / 48000.0f * 6.2831855f);

    // Once the last instance has gone, the subscription is inactive again: nothing is told.
    for (CZkRegisteredObj* object : {objectA, objectB})
    {
        // Each instance is ended and its key removed from the tree. onA stays allocated through
        // the reference taken when it was attached.
        CZkModulatorInstance* instance = lfo->Instances().FindInstance(ZkRTPCKey::ForObject(object));
        instance->Term();
        lfo->Instances().RemoveKey(ZkRTPCKey::ForObject(object));
    }
    EXPECT_EQ(lfo->ActiveUses(), 0);
    // The parameter's list of active subscriptions empties with the last use, so the later value
    // is not pushed to onA: it keeps 6, not 11.
    EXPECT_EQ(m_rtpc.FindEntry(kSpeed)->active.Length(), 0u);
    ASSERT_EQ(m_rtpc.SetRTPCImmediate(kSpeed, 11.0f, ZkRTPCKey::Global()), ZK_Success);
    EXPECT_EQ(frequency(onA), 6.0f);
    // Gives back the reference taken after the attach.
    onA->Release();
}

// A modulator reports an audio-rate subscriber only when one of its subscribers is a target list
// on a linkable bit. Whether an instance then runs at audio rate also depends on how fast it
// moves.
TEST_F(ModulatorInstances, AudioRateNeedsALinkableSubscriber)
{
    LoadItems(R"({"type": "lfo", "id": 1, "props": {"lfo_frequency": 1.0}},
                 {"type": "lfo", "id": 2, "props": {"lfo_frequency": 20.0}},
                 {"type": "lfo", "id": 3, "props": {"lfo_frequency": 20.0}},
                 {"type": "envelope", "id": 4, "props": {"env_attack_time": 0.04, "env_decay_time": 1.0}},
                 {"type": "envelope", "id": 5, "props": {"env_attack_time": 0.05, "env_decay_time": 1.0}},
                 {"type": "time_modulator", "id": 6})");
    ZkRTPCSubscription volume; // a node's voice volume: kind 2, bit 0
    volume.kind = ZkRTPCSubscriberKind_TargetList;
    ZkRTPCSubscription pitch; // bit 7 links too
    pitch.kind = ZkRTPCSubscriberKind_TargetList;
    pitch.bit = 7;
    ZkRTPCSubscription effect; // an effect's parameter is served by value
    effect.kind = ZkRTPCSubscriberKind_Effect;
    ZkRTPCSubscription lowPass;
    lowPass.kind = ZkRTPCSubscriberKind_TargetList;
    lowPass.bit = 3;
    // An effect subscriber and a target list on bit 3 both leave modulator 3 without a linkable
    // subscriber, so its instance stays at control rate below despite 20 Hz.
    for (ZkRTPCSubscription* subscription : {&effect, &lowPass})
    {
        ASSERT_EQ(Modulator(3)->AddSubscriber(subscription), ZK_Success);
        EXPECT_FALSE(Modulator(3)->HasAudioRateSubscriber());
    }
    ASSERT_EQ(Modulator(6)->AddSubscriber(&volume), ZK_Success);
    EXPECT_FALSE(Modulator(6)->HasAudioRateSubscriber()) << "a time modulator is not linkable";
    // Adding the same subscription twice succeeds without a second entry, as the count of 2 for
    // modulator 2 shows.
    for (ZkUniqueID id : {1u, 2u, 4u, 5u})
    {
        ASSERT_EQ(Modulator(id)->AddSubscriber(&pitch), ZK_Success);
        ASSERT_EQ(Modulator(id)->AddSubscriber(&volume), ZK_Success);
        ASSERT_EQ(Modulator(id)->AddSubscriber(&volume), ZK_Success) << "present already";
        EXPECT_TRUE(Modulator(id)->HasAudioRateSubscriber());
    }
    EXPECT_EQ(Modulator(2)->Subscribers().Length(), 2u);
    EXPECT_LT(Modulator(2)->Subscribers()[0], Modulator(2)->Subscribers()[1]) << "sorted by address";

    struct Case
    {
        ZkUniqueID id;
        uint32_t audioRateFrames;
    };
    // 1 Hz <= 12000 / 1024 < 20 Hz; an attack of 1920 < 2048 <= 2400 samples.
    for (const Case& c : {Case{1, 0}, Case{2, kFrames}, Case{3, 0}, Case{4, kFrames}, Case{5, 0}})
    {
        // At 48 kHz the attacks of modulators 4 and 5 are 0.04 x 48000 = 1920 and 0.05 x 48000 =
        // 2400 samples. Scope 3 gives one global instance per modulator.
        CZkModulatorInstance* instance = NewInstance(Modulator(c.id), PlayTrigger(), 3);
        EXPECT_EQ(instance->Header().audioRateFrames, c.audioRateFrames) << "modulator " << c.id;
    }
    // A frequency driven up at run time switches the LFO to audio rate.
    CZkModulatorInstance* slow = NewInstance(Modulator(1), PlayTrigger(), 3);
    EXPECT_TRUE(slow->SetParam(ZkModParam_LfoFrequency, 30.0f));
    EXPECT_EQ(slow->Header().audioRateFrames, kFrames);
    EXPECT_FALSE(slow->SetParam(ZkModParam_LfoInitialPhase, 90.0f)) << "a running LFO keeps its phase";

    ZkRTPCSubscription more;
    // With the list pool failing, AddSubscriber cannot grow the sorted subscriber list and reports
    // the shortage.
    ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(CZkModulator::kListPool, 1);
    EXPECT_EQ(Modulator(2)->AddSubscriber(&more), ZK_InsufficientMemory);
}

// An envelope with no sustain time holds its sustain until ScheduleRelease. It then falls over its
// release time to 0 and stops.
TEST_F(ModulatorInstances, AnEnvelopeReleasesWhenScheduledAndEnds)
{
    LoadItems(R"({"type": "envelope", "id": 1, "props": {"env_attack_time": 0.01, "env_decay_time": 0.01,
                  "env_sustain_level": 50.0, "env_release_time": 0.05}})");
    CZkModulatorInstance* instance = NewInstance(Modulator(1), PlayTrigger(), 3);
    ASSERT_NE(instance, nullptr);
    InstanceStepper stepper(*instance);
    // Forty frames pass the 480-sample attack and the 480-sample decay (0.01 s each at 48 kHz)
    // many times over, leaving the value at the 50 % sustain.
    for (int frame = 0; frame < 40; ++frame)
        stepper.Step();
    EXPECT_FLOAT_EQ(instance->Value(), 0.5f) << "a sustain time of -1 never releases by itself";
    EXPECT_EQ(instance->State(), ZkModulatorState_Playing);

    // A delay of 0 releases at once: the state changes in the call, before any frame runs.
    instance->ScheduleRelease(0);
    EXPECT_EQ(instance->State(), ZkModulatorState_Releasing);
    const int64_t releaseFrame = instance->Header().releaseFrame;
    instance->ScheduleRelease(5000);
    EXPECT_EQ(instance->Header().releaseFrame, releaseFrame) << "the first release stays";
    // The release of 0.05 s is 2400 samples, under three 1024-sample frames. The loop reaches
    // Stopped well within 10 frames, each value lower than the one before.
    float previous = instance->Value();
    for (uint32_t frame = 0; frame < 10; ++frame)
    {
        const FrameResult result = stepper.Step();
        EXPECT_LT(result.value, previous) << "releasing from the next frame";
        previous = result.value;
        if (result.state == ZkModulatorState_Stopped)
            break;
    }
    EXPECT_EQ(previous, 0.0f);
    // One step after stopping, the instance stays stopped at 0 and counts as finished.
    stepper.Step();
    EXPECT_EQ(instance->State(), ZkModulatorState_Stopped);
    EXPECT_EQ(instance->Value(), 0.0f);
    EXPECT_TRUE(instance->IsFinished());
}

// Retriggering a game-object envelope through Attach returns the same instance with its frame
// count reset and its start level set to the value reached. The new attack continues from that
// level rather than from 0.
TEST_F(ModulatorInstances, ARetriggeredEnvelopeResumesItsAttack)
{
    // 0.1 s is 4800 samples at 48 kHz, so its half is 2400, the divisor in the worked values here.
    LoadItems(R"({"type": "envelope", "id": 1, "props": {"env_attack_time": 0.1, "env_attack_curve": 50.0,
                  "env_decay_time": 1.0, "scope": 2}})");
    CZkModulatorInstance* instance = Attach(Modulator(1), PlayTrigger(kObjectA), 2);
    ASSERT_NE(instance, nullptr);
    InstanceStepper stepper(*instance);
    for (int frame = 0; frame < 3; ++frame)
        stepper.Step();
    const float reached = instance->Value(); // 0.5 + 672 x 0.5 / 2400
    EXPECT_NEAR(reached, 0.64f, 1e-6);

    bool created = true;
    // created starts true, so the check proves Attach cleared it.
    EXPECT_EQ(Attach(Modulator(1), PlayTrigger(kObjectA), 2, &created), instance);
    EXPECT_FALSE(created);
    EXPECT_EQ(instance->Header().elapsedFrames, 0);
    EXPECT_EQ(static_cast<ZkEnvelopeParams*>(instance->GetParamBlock())->startLevel, reached);
    // The attack resumes where it reaches that level (2400 + 2400 x 0.28): one more frame climbs on.
    stepper.Step();
    // One more 1024-sample frame climbs by 1024 x 0.5 / 2400 ≈ 0.213.
    EXPECT_NEAR(instance->Value(), reached + 1024.0f * 0.5f / 2400.0f, 1e-5);
}

// Whether an instance is finished depends on its scope. A note instance is finished when no user
// holds it; a game-object instance is finished only after Term.
TEST_F(ModulatorInstances, FinishedInstances)
{
    LoadItems(R"({"type": "lfo", "id": 1})");
    ZkModulatorTrigger trigger = PlayTrigger(kObjectA, 3);
    CZkModulatorInstance* note = NewInstance(Modulator(1), trigger, 1);
    CZkModulatorInstance* object = NewInstance(Modulator(1), trigger, 2);
    EXPECT_TRUE(note->IsFinished()) << "a note instance that no link uses";
    note->AddUser();
    EXPECT_FALSE(note->IsFinished());
    EXPECT_FALSE(object->IsFinished()) << "a game-object instance serves without links";
    object->Term();
    EXPECT_TRUE(object->IsFinished());

    // Every user paused: a scoped instance holds still; a global one goes on.
    note->AddPausedUser();
    note->Advance(kFrames);
    EXPECT_EQ(note->Header().elapsedFrames, 0);
    CZkModulatorInstance* global = NewInstance(Modulator(1), trigger, 3);
    global->AddUser();
    global->AddPausedUser();
    global->Advance(kFrames);
    EXPECT_EQ(global->Header().elapsedFrames, kFrames);
    // Paused users and users are taken off again, leaving both instances' counts as they were
    // before the checks.
    note->RemovePausedUser();
    note->RemoveUser();
    global->RemovePausedUser();
    global->RemoveUser();
}

// --- The faults of the kernels' inputs ---

TEST_F(ModulatorInstances, AnAttackCurveOfOneSkipsByTheFirstHalfOrTheWholeAttack)
{
    // Literally, (I - k) / (1 - k) is 0 / 0 for k = I = 1 and +inf for I > 1: truncating either is
    // undefined. I <= k takes h x I / k; above a curve of 1 the whole attack is skipped.
    for (float start : {1.0f, 1.5f})
    {
        // Each start level runs at control rate and at audio rate, on a record built by hand with
        // no modulator behind it.
        for (bool audio : {false, true})
        {
            ZkEnvelopeRecord record;
            record.header.audioRateFrames = audio ? kFrames : 0;
            record.header.currentValue = start;
            record.header.releaseFrame = kNeverFrame;
            // The start value sits both in the header and in the params. The 4096-sample attack
            // halves to the h of 2048 used below, and the checks show the decay falls 0.75 over
            // 2048 samples to a level of 0.25.
            record.params = ZkEnvelopeParams{kNeverFrame, start, 4096, 1.0f, 0.25f, 2048, 1000};
            std::vector<float> buffer;
            std::vector<float> values;
            for (int frame = 0; frame < 6; ++frame)
            {
                // StepRecord runs the kernel for one frame into buffer. Every audio-rate sample
                // must be finite, not just the frame's value.
                const FrameResult result = StepRecord(record, buffer);
                values.push_back(result.value);
                for (float sample : result.samples)
                    ASSERT_TRUE(std::isfinite(sample));
            }
            SCOPED_TRACE(::testing::Message() << "start " << start << (audio ? ", audio rate" : ", control rate"));
            ASSERT_TRUE(std::isfinite(values[0]));
            // Six 1024-sample frames, 6144 samples, are enough for the remaining attack and the
            // decay to finish in every case.
            EXPECT_FLOAT_EQ(values[5], 0.25f);
            if (audio)
                continue; // the same segments, a sample behind at the frame's end
            if (start == 1.0f)
            {
                // Skipped by h = 2048: the second half (slope 0 for a curve of 1) then the decay.
                EXPECT_FLOAT_EQ(values[0], 1.0f);
                EXPECT_FLOAT_EQ(values[1], 1.0f);
                // Worked: the decay starts after the 2048 samples left of the attack, so one frame
                // into it the level is 1 - 0.75 x 1024 / 2048 = 0.625.
                EXPECT_NEAR(values[2], 1.0f - 0.75f * 1024 / 2048, 1e-5);
            }
            else
            {
                // Skipped by 2h: the decay runs from the first frame, from the level held.
                EXPECT_NEAR(values[0], 1.5f - 0.75f * 1024 / 2048, 1e-5);
            }
        }
    }
}

// Each LFO has inputs for which the smoother coefficients cannot be computed. A gain of 1 and a
// feedback of 0 show the smoother is off, and every value stays finite between 0 and 0.01.
TEST_F(ModulatorInstances, FrequenciesWithoutCoefficientsLeaveTheSmootherOff)
{
    // A negative frequency (ln of a negative ratio) and a zero one with negative smoothing (cos of
    // infinity) would carry NaN into every value: the smoother is switched off instead.
    LoadItems(R"({"type": "lfo", "id": 1, "props": {"lfo_frequency": -1.0, "lfo_smoothing": 50.0, "lfo_waveform": 1, "lfo_attack": 0.0}},
                 {"type": "lfo", "id": 2, "props": {"lfo_frequency": 0.0, "lfo_smoothing": -50.0, "lfo_waveform": 3, "lfo_attack": 0.0}},
                 {"type": "lfo", "id": 3, "props": {"lfo_frequency": -1.0, "lfo_smoothing": 100.0, "lfo_waveform": 2,
                  "lfo_pulse_width": 50.0, "lfo_attack": 0.0}})");
    for (ZkUniqueID id : {1u, 2u, 3u})
    {
        CZkModulatorInstance* instance = NewInstance(Modulator(id), PlayTrigger(), 3);
        const ZkLfoOscillator& oscillator = static_cast<ZkLfoParams*>(instance->GetParamBlock())->oscillator;
        EXPECT_EQ(oscillator.gain, 1.0f) << "modulator " << id;
        EXPECT_EQ(oscillator.feedback, 0.0f) << "modulator " << id;
        InstanceStepper stepper(*instance);
        for (int frame = 0; frame < 8; ++frame)
        {
            const FrameResult result = stepper.Step();
            ASSERT_TRUE(std::isfinite(result.value)) << "modulator " << id << ", frame " << frame;
            EXPECT_GE(result.value, 0.0f);
            EXPECT_LE(result.value, 0.01f);
        }
    }
    // A frequency driven negative at run time takes the same way.
    ZkLfoOscillator oscillator;
    // The coefficient computation, called directly with a frequency of -3, leaves the oscillator
    // the same way.
    ZkModulatorMath::ComputeLfoCoefficients(oscillator, 4, -3.0f, 0.3f);
    EXPECT_EQ(oscillator.gain, 1.0f);
    EXPECT_EQ(oscillator.feedback, 0.0f);
}

// Both sources read 0 every frame. The checked state tells the endless one, which stays at
// ZkModulatorState_None, from the two-loop one, which is stopped from the first frame.
TEST_F(ModulatorInstances, AnEndlessTimeSourceOfNoLengthReadsZero)
{
    // Literally, c mod 0 once 0 < c < T: a division by zero.
    LoadItems(R"({"type": "time_modulator", "id": 1, "props": {"time_duration": 0.0, "time_loops": 0}},
                 {"type": "time_modulator", "id": 2, "props": {"time_duration": 0.0, "time_loops": 2}})");
    for (ZkUniqueID id : {1u, 2u})
    {
        CZkModulatorInstance* instance = NewInstance(Modulator(id), PlayTrigger(), 3);
        InstanceStepper stepper(*instance);
        for (int frame = 0; frame < 5; ++frame)
        {
            const FrameResult result = stepper.Step();
            EXPECT_EQ(result.value, 0.0f);
            EXPECT_EQ(result.state, id == 1 ? ZkModulatorState_None : ZkModulatorState_Stopped)
                << "an endless source runs on; two loops of nothing are over at once";
        }
    }
}

// Times in seconds that would give negative or oversized sample counts are held between 0 and
// kMaxSegmentSamples. The instances built from them still step within 0..1.
TEST_F(ModulatorInstances, TimesBeyondTheSampleCountsAreHeldToThem)
{
    // samples(-1 s) would step a segment backwards; samples(1e30 s) does not fit 32 bits.
    LoadItems(R"({"type": "envelope", "id": 1, "props": {"env_attack_time": -1.0, "env_decay_time": 0.01, "env_sustain_level": 40.0}},
                 {"type": "envelope", "id": 2, "props": {"env_attack_time": 1e30, "env_decay_time": -5.0, "env_release_time": 1e30}},
                 {"type": "envelope", "id": 3, "props": {"env_attack_time": 0.01, "env_decay_time": 0.01, "env_sustain_time": 1e30}},
                 {"type": "lfo", "id": 4, "props": {"lfo_attack": -2.0}},
                 {"type": "time_modulator", "id": 5, "props": {"time_duration": 1e30, "time_loops": 100}})");
    auto envelope = [this](ZkUniqueID id) {
        return *static_cast<ZkEnvelopeParams*>(NewInstance(Modulator(id), PlayTrigger(), 3)->GetParamBlock());
    };
    EXPECT_EQ(envelope(1).attack, 0);
    EXPECT_EQ(envelope(2).attack, kMaxSegmentSamples);
    EXPECT_EQ(envelope(2).decay, 0);
    EXPECT_EQ(envelope(2).release, kMaxSegmentSamples);
    // The sustain end adds the 480-sample attack and the 480-sample decay to the held sustain
    // time. int64_t on the expected side keeps the sum itself from overflowing 32 bits.
    EXPECT_EQ(envelope(3).endFrame, int64_t{kMaxSegmentSamples} + 480 + 480) << "the sum is 64-bit";
    EXPECT_EQ(static_cast<ZkLfoParams*>(NewInstance(Modulator(4), PlayTrigger(), 3)->GetParamBlock())->attack, 0);
    // The held duration times 100 loops gives the total length.
    EXPECT_EQ(static_cast<ZkTimeParams*>(NewInstance(Modulator(5), PlayTrigger(), 3)->GetParamBlock())->totalLength,
              int64_t{100} * kMaxSegmentSamples);

    for (ZkUniqueID id : {1u, 2u})
    {
        CZkModulatorInstance* instance = NewInstance(Modulator(id), PlayTrigger(), 3);
        InstanceStepper stepper(*instance);
        float previous = -1.0f;
        for (int frame = 0; frame < 6; ++frame)
        {
            const FrameResult result = stepper.Step();
            ASSERT_TRUE(result.value >= 0.0f && result.value <= 1.0f) << "modulator " << id << ": " << result.value;
            if (id == 2)
            {
                // With an attack held to kMaxSegmentSamples, each frame adds only a small step, so
                // the values rise strictly from frame to frame.
                EXPECT_GT(result.value, previous) << "a very long attack climbs slowly";
                previous = result.value;
            }
        }
        if (id == 1)
        {
            EXPECT_FLOAT_EQ(instance->Value(), 0.4f) << "no attack: at the sustain after its decay";
        }
    }
}

// Frame counts near 2^31 must not disturb a held sustain, a release or an LFO's full depth, so the
// records start just below that age and step across it.
TEST_F(ModulatorInstances, AgesBeyondTwoToTheThirtyOneSamples)
{
    // 2048 samples below 2^31, so with 1024-sample frames the age passes 2^31 during the four
    // frames stepped.
    constexpr int64_t kNearWrap = (int64_t{1} << 31) - 2048;
    // An envelope holding its sustain keeps it across 2^31 samples of age.
    for (bool audio : {false, true})
    {
        ZkEnvelopeRecord record;
        record.header.audioRateFrames = audio ? kFrames : 0;
        record.header.elapsedFrames = kNearWrap;
        record.header.currentValue = 0.5f;
        record.header.releaseFrame = kNeverFrame;
        // The header already holds 0.5, the value every frame and every sample must keep here.
        record.params = ZkEnvelopeParams{kNeverFrame, 0.0f, 1024, 0.5f, 0.5f, 1024, 1024};
        std::vector<float> buffer;
        for (int frame = 0; frame < 4; ++frame)
        {
            const FrameResult result = StepRecord(record, buffer);
            EXPECT_EQ(result.value, 0.5f) << "frame " << frame;
            EXPECT_EQ(result.state, ZkModulatorState_None);
            for (float sample : result.samples)
                ASSERT_EQ(sample, 0.5f) << "frame " << frame;
        }
        // A release scheduled there still comes.
        record.header.releaseFrame = record.header.elapsedFrames;
        record.header.elapsedFrames += kFrames;
        const FrameResult released = StepRecord(record, buffer);
        EXPECT_EQ(released.value, 0.0f);
        EXPECT_EQ(released.state, ZkModulatorState_Stopped);
    }

    // An LFO past its 1 s attack keeps its full depth across 2^31 samples.
    LoadItems(R"({"type": "lfo", "id": 1, "props": {"lfo_depth": 100.0, "lfo_frequency": 20.0, "lfo_waveform": 3}})");
    CZkModulatorInstance* instance = NewInstance(Modulator(1), PlayTrigger(), 3);
    for (bool audio : {false, true})
    {
        // The record copies the instance's header and params, so the loaded LFO's settings run at
        // an age the instance itself never reached.
        ZkLfoRecord record{instance->Header(), *static_cast<ZkLfoParams*>(instance->GetParamBlock())};
        record.header.audioRateFrames = audio ? kFrames : 0;
        record.header.elapsedFrames = kNearWrap;
        std::vector<float> buffer;
        for (int frame = 0; frame < 4; ++frame)
        {
            const FrameResult result = StepRecord(record, buffer);
            EXPECT_GE(result.value, 0.0f) << "frame " << frame;
            EXPECT_LE(result.value, 1.0f) << "frame " << frame;
            if (audio)
            {
                // At audio rate the frame's peak shows the depth: a peak of 1 is the full 100 %
                // depth, not one scaled down by the attack.
                EXPECT_EQ(result.peak, 1.0f) << "full depth";
            }
        }
    }
}

TEST_F(ModulatorInstances, BankValuesBeyondTheIntegersAreHeldToWhatTheKernelsTake)
{
    // A float waveform range far past int32, a playback rate whose advance does not fit 64 bits
    // (or that runs backwards), and a loop count of 2^31 - 1, which as a float is 2^31.
    LoadItems(R"({"type": "lfo", "id": 1, "ranges": {"lfo_waveform": [4e37, 4e37]}},
                 {"type": "lfo", "id": 2, "ranges": {"lfo_waveform": [-4e37, -4e37]}},
                 {"type": "time_modulator", "id": 3, "props": {"time_playback_rate": 1e30}},
                 {"type": "time_modulator", "id": 4, "props": {"time_playback_rate": -2.0}},
                 {"type": "time_modulator", "id": 5, "props": {"time_loops": 2147483647}, "ranges": {"time_loops": [0, 0]}})");
    // Each call makes a new global instance and reads back the waveform index the kernels will
    // use.
    auto lfoWaveform = [this](ZkUniqueID id) {
        return static_cast<ZkLfoParams*>(NewInstance(Modulator(id), PlayTrigger(), 3)->GetParamBlock())->waveform;
    };
    EXPECT_EQ(lfoWaveform(1), 5) << "past the last waveform: random";
    EXPECT_EQ(lfoWaveform(2), 0) << "below the first: sine";
    struct Case
    {
        ZkUniqueID id;
        int64_t elapsed; // after the first buffer (which only starts the clock) and one more
    };
    // A rate of 1e30 gives an advance too large for 64 bits, and it is held to kMaxSegmentSamples.
    // A rate of -2 leaves the clock at 0 instead of moving it back.
    for (const Case& c : {Case{3, kMaxSegmentSamples}, Case{4, 0}})
    {
        CZkModulatorInstance* instance = NewInstance(Modulator(c.id), PlayTrigger(), 3);
        instance->Advance(kFrames);
        instance->Advance(kFrames);
        EXPECT_EQ(instance->Header().elapsedFrames, c.elapsed) << "modulator " << c.id;
    }
    // ReadLoops holds the 2^31 - 1 count, which as a float is 2^31, to 100.
    EXPECT_EQ(Modulator(5)->ReadLoops(), 100) << "at most 100";
}
} // namespace
