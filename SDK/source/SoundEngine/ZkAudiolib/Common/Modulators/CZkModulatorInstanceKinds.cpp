/*
 * Per-instance behavior of the three modulator kinds. SetParam takes live parameter changes,
 * Advance moves the instance's frame position, and UpdateAudioRate decides whether the instance
 * renders a sample buffer each frame. An LFO parameter change only marks the coefficients dirty;
 * Advance recomputes them once, after it copies back the oscillator state the kernel produced.
 * PostInit gives a control-rate LFO a first value and fixes an envelope's start level. The time
 * source counts down its initial delay, spends one call starting, then advances by rate-scaled
 * frames.
 */
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstanceKinds.h"

#include "ZkAudiolib/Common/Modulators/ZkModulatorKernels.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorProperties.h"

#include <algorithm>
#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
constexpr float kPercent = 0.01f;
constexpr float kAudioRateLfoLimit = 12000.0f; // Hz x samples per buffer
constexpr float kTwoPi = 6.2831855f;
} // namespace

// --- LFO ---

bool CZkLfoInstance::SetParam(uint32_t parameter, float value)
{
    switch (parameter)
    {
    // Depth and attack return without setting parametersChanged. Only frequency, waveform,
    // smoothing and pulse width mark the coefficients for recomputation in Advance.
    case ZkModParam_LfoDepth: m_params.depth = value * kPercent; return true;
    case ZkModParam_LfoAttack: m_params.attack = Samples(value); return true;
    case ZkModParam_LfoFrequency:
        m_params.frequency = value;
        m_params.parametersChanged = 1;
        UpdateAudioRate();
        return true;
    case ZkModParam_LfoWaveform: m_params.waveform = ZkModulatorUnits::WaveformOf(value); break;
    case ZkModParam_LfoSmoothing: m_params.smoothing = value * kPercent; break;
    case ZkModParam_LfoPulseWidth: m_params.pulseWidth = value * kPercent; break;
    default: return false; // the initial phase of a running LFO stays
    }
    m_params.parametersChanged = 1;
    return true;
}

void CZkLfoInstance::Advance(uint32_t frames)
{
    // The pending output is fetched before AdvanceBy. When AdvanceBy returns false nothing below
    // runs, so neither the oscillator nor the coefficients change.
    const auto* output = static_cast<const ZkLfoOutput*>(PendingOutput());
    if (!AdvanceBy(frames))
        return;
    ZkLfoOscillator& oscillator = m_params.oscillator;
    if (output != nullptr)
    {
        // The stored oscillator resumes from the state the kernel left in its output. Waveform 0
        // wraps its phase by fmod at 2π, waveform 5 keeps it unwrapped, and every other waveform
        // wraps at 1.
        oscillator = output->oscillator;
        if (oscillator.waveform == 0)
            oscillator.phase = std::fmod(oscillator.phase, kTwoPi);
        else if (oscillator.waveform != 5)
            oscillator.phase = std::fmod(oscillator.phase, 1.0f);
    }
    if (m_params.parametersChanged != 0)
    {
        ZkModulatorMath::ComputeLfoCoefficients(oscillator, m_params.waveform, m_params.frequency, m_params.smoothing);
        m_params.parametersChanged = 0;
    }
}

void CZkLfoInstance::UpdateAudioRate()
{
    const uint32_t frames = BufferFrames();
    // Example: with 512-frame buffers the threshold is 12000 / 512 ≈ 23.4 Hz, so a 30 Hz LFO gets
    // audioRateFrames = 512 and a 10 Hz one gets 0.
    m_header.audioRateFrames =
        ModulatorRunsAtAudioRate() && m_params.frequency > kAudioRateLfoLimit / static_cast<float>(frames) ? frames : 0;
}

void CZkLfoInstance::PostInit()
{
    // An audio-rate LFO gets no initial value here.
    if (m_header.audioRateFrames != 0)
        return;
    // One sample of the oscillator at full depth, without moving it.
    ZkLfoRecord record{m_header, m_params};
    // The kernel runs on a copy, so m_params.oscillator keeps its phase. Zero attack gives full
    // depth, and one elapsed frame with audio rate off yields a single control-rate value.
    record.header.elapsedFrames = 1;
    record.header.audioRateFrames = 0;
    record.params.attack = 0;
    ZkLfoOutput output;
    RunLfoKernel(&record, &output, 1, 1);
    m_header.currentValue = output.lastValue;
    m_hasValue = 1;
}

// --- Envelope ---

bool CZkEnvelopeInstance::SetParam(uint32_t parameter, float value)
{
    switch (parameter)
    {
    case ZkModParam_EnvAttackTime:
        m_params.attack = Samples(value);
        UpdateAudioRate();
        return true;
    case ZkModParam_EnvAttackCurve: m_params.attackCurve = value * kPercent; return true;
    case ZkModParam_EnvDecayTime:
        m_params.decay = Samples(value);
        UpdateAudioRate();
        return true;
    case ZkModParam_EnvSustainLevel: m_params.sustainLevel = value * kPercent; return true;
    case ZkModParam_EnvSustainTime:
        // The release frame uses the attack and decay set so far, so a later attack or decay
        // change does not move it. Example: attack 100, decay 200 and a sustain of 1000 samples
        // release at frame 1300. A negative time never releases.
        m_header.releaseFrame =
            value >= 0.0f ? int64_t{Samples(value)} + m_params.decay + m_params.attack : kNeverFrame;
        return true;
    case ZkModParam_EnvReleaseTime: m_params.release = Samples(value); return true;
    default: return false;
    }
}

void CZkEnvelopeInstance::Advance(uint32_t frames) { AdvanceBy(frames); }

void CZkEnvelopeInstance::UpdateAudioRate()
{
    const uint32_t frames = BufferFrames();
    // Short stages go audio-rate. Example: with 256-frame buffers, an attack or decay under 512
    // samples sets audioRateFrames to 256.
    m_header.audioRateFrames =
        ModulatorRunsAtAudioRate() && std::min(m_params.attack, m_params.decay) < int64_t{2} * frames ? frames : 0;
}

void CZkEnvelopeInstance::PostInit()
{
    if (m_params.startLevel > 0.0f)
        m_header.startOffset = 0;
    // With no attack the envelope starts at its peak of 1.0, or straight at the sustain level when
    // decay is 0 too.
    if (m_params.attack == 0)
        m_params.startLevel = m_params.decay == 0 ? m_params.sustainLevel : 1.0f;
}

// --- Time ---

bool CZkTimeInstance::SetParam(uint32_t parameter, float value)
{
    switch (parameter)
    {
    case ZkModParam_TimePlaybackRate: m_params.playbackRate = value; return true;
    case ZkModParam_TimeInitialDelay: return true; // a running clock's delay is over
    default: return false;
    }
}

void CZkTimeInstance::Advance(uint32_t frames)
{
    int64_t advance = 0;
    // There are three phases. First the delay counts down in signed math, clamped at 0, so a frame
    // count larger than the remainder cannot wrap. Next, one call only marks the clock started.
    // After that, each call advances by frames scaled by the playback rate. Example: a 1000-frame
    // delay with 512-frame calls reads 488, then 0, then started, then advances.
    if (m_params.initialDelayRemaining > 0)
        m_params.initialDelayRemaining = std::max<int64_t>(0, int64_t{m_params.initialDelayRemaining} - frames);
    else if (m_params.started == 0)
        m_params.started = 1;
    else
        advance = ZkModulatorUnits::ScaledFrames(frames, m_params.playbackRate);
    // AdvanceBy runs on every call, with 0 while the clock is delayed or starting.
    AdvanceBy(advance);
}

void CZkTimeInstance::UpdateAudioRate()
{
    m_header.audioRateFrames = ModulatorRunsAtAudioRate() ? BufferFrames() : 0;
}
} // namespace ZK::SoundEngine
