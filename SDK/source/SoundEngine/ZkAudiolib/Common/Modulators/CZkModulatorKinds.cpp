// The three modulator kinds: how each computes its instances' parameters from the properties,
// whether it links to voice parameters, and when a play triggers it.
#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstanceKinds.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorKernels.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorProperties.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTrigger.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

namespace ZK::SoundEngine
{
namespace
{
constexpr float kPercent = 0.01f;
// TriggerOn property values tested in TriggersOn; kTriggerKindRefresh is compared with the
// trigger's triggerKind.
constexpr int32_t kTriggerOnPlay = 1;
constexpr int32_t kTriggerOnNoteOff = 2;
constexpr int32_t kTriggerKindRefresh = 3;

// Converts seconds to samples at the engine's current sample rate; every ComputeParams below uses
// it.
int32_t Samples(float seconds) { return ZkModulatorUnits::SecondsToSamples(seconds, ZkAudioSettings::SampleRate()); }

template <typename Instance>
CZkModulatorInstance* NewInstance()
{
    return ZK::ZkNew<Instance>(CZkModulatorInstance::kPool);
}

// Envelopes and time sources start by their TriggerOn property.
bool TriggersOn(int32_t triggerOn, const ZkModulatorTrigger& context)
{
    // With no MIDI event (status 0), only trigger-on-play starts. With an event, trigger-on-play
    // starts on anything but a refresh. Trigger-on-note-off accepts a note-off or a note-on of
    // velocity 0, the MIDI form of a note-off. Any other TriggerOn value never starts.
    const ZkModulatorMidiEvent& midi = context.midi;
    if (midi.status == 0)
        return triggerOn == kTriggerOnPlay;
    if (triggerOn == kTriggerOnPlay)
        return context.triggerKind != kTriggerKindRefresh;
    if (triggerOn == kTriggerOnNoteOff)
        return midi.status == kMidiStatusNoteOff || (midi.status == kMidiStatusNoteOn && midi.velocity == 0);
    return false;
}

class CZkLfoModulator final : public CZkModulator
{
public:
    explicit CZkLfoModulator(ZkUniqueID id) : CZkModulator(id, ZkModulatorKind_Lfo) {}
    void Destroy() override { ZK::ZkDelete(kPool, this); }

    void ComputeParams(void* block, CZkModulatorInstance& instance) override
    {
        auto& params = *static_cast<ZkLfoParams*>(block);
        const ZkRTPCKey key = instance.Key();
        params.endFrame = kNeverFrame; // an LFO has no end of its own
        params.depth = ReadProperty(ZkModProp_LfoDepth, key) * kPercent;
        params.attack = Samples(ReadProperty(ZkModProp_LfoAttack, key));
        params.frequency = ReadProperty(ZkModProp_LfoFrequency, key);
        params.waveform = ZkModulatorUnits::WaveformOf(ReadProperty(ZkModProp_LfoWaveform, key));
        params.smoothing = ReadProperty(ZkModProp_LfoSmoothing, key) * kPercent;
        params.pulseWidth = ReadProperty(ZkModProp_LfoPulseWidth, key) * kPercent;
        params.initialPhase = ReadProperty(ZkModProp_LfoInitialPhase, key);
        // The coefficients are computed just below, so nothing is left pending for Advance.
        params.parametersChanged = 0;

        // Each instance takes one draw from the shared generator. The oscillator's random state is
        // the generator state shifted right by 33, put through one more step of the same
        // multiplier and increment.
        ZK::ZkLcg64& engine = ZK::ZkLcg64::Engine();
        engine.Draw();
        ZkLfoOscillator& oscillator = params.oscillator;
        // The oscillator is reset so that no state from an earlier use of the block carries into
        // the new coefficients.
        oscillator = ZkLfoOscillator{};
        ZkModulatorMath::ComputeLfoCoefficients(oscillator, params.waveform, params.frequency, params.smoothing);
        // The start phase is taken after the coefficients, from the oscillator's own waveform
        // field and the InitialPhase property.
        oscillator.phase = ZkModulatorMath::LfoStartPhase(oscillator.waveform, params.initialPhase);
        oscillator.randomState = (engine.State() >> 33) * ZK::ZkLcg64::kMultiplier + ZK::ZkLcg64::kIncrement;
    }
    bool IsLinkable() const override { return true; }
    bool RetriggersExisting() const override { return false; }
    bool ShouldTrigger(const ZkModulatorTrigger& context) const override
    {
        // Starts on any non-MIDI trigger or on a note-on with nonzero velocity; note-offs and
        // velocity-0 note-ons never start an LFO.
        return context.midi.status == 0 || (context.midi.status == kMidiStatusNoteOn && context.midi.velocity != 0);
    }
    bool StopsPlayback() const override { return false; }

protected:
    CZkModulatorInstance* AllocateInstance() override { return NewInstance<CZkLfoInstance>(); }
};

class CZkEnvelopeModulator final : public CZkModulator
{
public:
    explicit CZkEnvelopeModulator(ZkUniqueID id) : CZkModulator(id, ZkModulatorKind_Envelope) {}
    void Destroy() override { ZK::ZkDelete(kPool, this); }

    void ComputeParams(void* block, CZkModulatorInstance& instance) override
    {
        auto& params = *static_cast<ZkEnvelopeParams*>(block);
        const ZkRTPCKey key = instance.Key();
        params.attack = Samples(ReadProperty(ZkModProp_EnvAttackTime, key));
        params.attackCurve = ReadProperty(ZkModProp_EnvAttackCurve, key) * kPercent;
        params.decay = Samples(ReadProperty(ZkModProp_EnvDecayTime, key));
        params.sustainLevel = ReadProperty(ZkModProp_EnvSustainLevel, key) * kPercent;
        // The sustain time becomes endFrame below, counted from the start. Example: attack 480,
        // decay 960 and 4800 sustain samples end at frame 6240.
        const float sustainTime = ReadProperty(ZkModProp_EnvSustainTime, key);
        params.release = Samples(ReadProperty(ZkModProp_EnvReleaseTime, key));
        // A negative sustain time holds the sustain until a release is scheduled.
        params.endFrame =
            sustainTime < 0.0f ? kNeverFrame : int64_t{Samples(sustainTime)} + params.attack + params.decay;
        // A retriggered envelope resumes its attack from the level it has reached (the frame
        // computed last, whose output the next frame takes as its current value).
        params.startLevel = instance.Value();
    }
    bool IsLinkable() const override { return true; }
    // An envelope is retriggered in place, which is why startLevel comes from the instance's
    // current value.
    bool RetriggersExisting() const override { return true; }
    bool ShouldTrigger(const ZkModulatorTrigger& context) const override
    {
        return TriggersOn(StoredInteger(ZkModProp_TriggerOn), context);
    }
    // StopPlayback is read as a stored value; any nonzero value means true.
    bool StopsPlayback() const override { return StoredValue(ZkModProp_StopPlayback) != 0.0f; }

protected:
    CZkModulatorInstance* AllocateInstance() override { return NewInstance<CZkEnvelopeInstance>(); }
};

class CZkTimeModulator final : public CZkModulator
{
public:
    explicit CZkTimeModulator(ZkUniqueID id) : CZkModulator(id, ZkModulatorKind_Time) {}
    void Destroy() override { ZK::ZkDelete(kPool, this); }

    void ComputeParams(void* block, CZkModulatorInstance& instance) override
    {
        auto& params = *static_cast<ZkTimeParams*>(block);
        const ZkRTPCKey key = instance.Key();
        params.duration = Samples(StoredValue(ZkModProp_TimeDuration)); // neither ranged nor driven
        // A loop count of 0 means endless.
        const int32_t loops = ReadLoops();
        params.playbackRate = ReadProperty(ZkModProp_TimePlaybackRate, key);
        params.initialDelayRemaining = Samples(ReadProperty(ZkModProp_TimeInitialDelay, key));
        // Advance spends one call starting once the delay is over.
        params.started = 0;
        // The whole length (loops x duration, 64-bit); endless loops (0) have none.
        params.totalLength = loops == 0 ? kNeverFrame : int64_t{loops} * params.duration;
        // Example: 3 loops of 48000 samples end at frame 144000 when the source stops playback.
        // Otherwise, and with endless loops, it has no end frame.
        params.endFrame = StopsPlayback() ? params.totalLength : kNeverFrame;
    }
    // Time sources drive no voice parameters through links.
    bool IsLinkable() const override { return false; }
    bool RetriggersExisting() const override { return false; }
    bool ShouldTrigger(const ZkModulatorTrigger& context) const override
    {
        return TriggersOn(StoredInteger(ZkModProp_TriggerOn), context);
    }
    bool StopsPlayback() const override { return StoredValue(ZkModProp_StopPlayback) != 0.0f; }

protected:
    CZkModulatorInstance* AllocateInstance() override { return NewInstance<CZkTimeInstance>(); }
};

template <typename Kind>
CZkModulator* NewModulator(ZkUniqueID id)
{
    return ZK::ZkNew<Kind>(CZkModulator::kPool, id);
}
} // namespace

CZkModulator* CZkModulator::Create(ZkUniqueID id, int32_t kind)
{
    // No modulator is made without the object index, whose table holds it.
    if (g_pObjectIndex == nullptr)
        return nullptr;
    CZkModulator* modulator = nullptr;
    switch (kind)
    {
    case ZkModulatorKind_Lfo: modulator = NewModulator<CZkLfoModulator>(id); break;
    case ZkModulatorKind_Envelope: modulator = NewModulator<CZkEnvelopeModulator>(id); break;
    case ZkModulatorKind_Time: modulator = NewModulator<CZkTimeModulator>(id); break;
    // An unknown kind allocates nothing.
    default: return nullptr;
    }
    // A modulator the table refuses is freed through its own Destroy, back to the pool it came
    // from.
    if (modulator != nullptr && g_pObjectIndex->Table(ZkIndexKind::Modulators).Insert(modulator) != ZK_Success)
    {
        modulator->Destroy();
        return nullptr;
    }
    return modulator;
}
} // namespace ZK::SoundEngine
