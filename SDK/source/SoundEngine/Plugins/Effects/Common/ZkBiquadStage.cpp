/*
 * Owns a filter stage's two blocks from the plugin instance allocator: one BiquadLaneHistory per
 * started group of four channels, and a coefficient block. Process first applies any pending
 * parameter change. It then either filters the buffer, in one pass when settled or in glide blocks
 * with coefficients recomputed at each interpolated value, or copies input to output while fading
 * out the filter's last offset and keeping the history equal to the input. The coefficient block
 * records the forms its weights were made for, and FilterRun dispatches on that record. A tail
 * countdown keeps filtering for some buffers after an off target before bypassing.
 */
#include "ZkBiquadStage.h"

#include "ZkDspAudioFormat.h"
#include "ZkFilterCutoff.h"
#include "ZkPluginMemAlloc.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kFilterMemoryAlignment = 16;

const float* InputChannel(const ZkAudioBuffer* buffer, uint32_t channel)
{
    // Channel c starts c * maxFrames floats into data; size_t keeps that product from wrapping at
    // 32 bits.
    return static_cast<const float*>(buffer->data) + static_cast<size_t>(channel) * buffer->maxFrames;
}
} // namespace

bool ZkBiquadStage::Allocate(uint32_t channels)
{
    // Earlier blocks are released first; on any failure the stage stays empty.
    Free();
    if (channels == 0)
        return false;
    CZkPluginMemAlloc& allocator = CZkPluginMemAlloc::ForInstances();
    // Allocates 64 bytes per group of four channels, with a partial group counted whole: 6
    // channels give (6 + 3) / 4 = 2 groups, or 128 bytes.
    const uint32_t historyBytes = ((channels + 3u) / 4u) * static_cast<uint32_t>(sizeof(BiquadLaneHistory));
    const uint32_t coefficientBytes = sizeof(CoefficientBlock);
    // The vector forms use aligned loads and stores on the history and weight rows.
    void* history = ZK_PLUGIN_MALIGN(&allocator, historyBytes, kFilterMemoryAlignment);
    void* coefficients = ZK_PLUGIN_MALIGN(&allocator, coefficientBytes, kFilterMemoryAlignment);
    // Either allocation may fail alone, so the one that succeeded is released.
    if (history == nullptr || coefficients == nullptr)
    {
        if (history)
            allocator.Free(history);
        if (coefficients)
            allocator.Free(coefficients);
        return false;
    }
    // A stopped voice's blocks are handed to the next voice that starts, long out of the cache
    // when thousands of voices play: every line is asked for before the first is written.
    ZK::Platform::PrefetchBytesForWriting(history, historyBytes);
    ZK::Platform::PrefetchBytesForWriting(coefficients, coefficientBytes);
    // A zeroed history starts every lane from silence.
    std::memset(history, 0, historyBytes);
    m_history = static_cast<BiquadLaneHistory*>(history);
    std::memset(coefficients, 0, coefficientBytes);
    m_coefficients = static_cast<CoefficientBlock*>(coefficients);
    m_historyBytes = historyBytes;
    m_coefficientBytes = coefficientBytes;
    m_channels = channels;
    return true;
}

void ZkBiquadStage::Free()
{
    // Leaves the stage empty, so a later Free or Allocate releases nothing twice.
    CZkPluginMemAlloc& allocator = CZkPluginMemAlloc::ForInstances();
    if (m_history)
        allocator.Free(m_history);
    if (m_coefficients)
        allocator.Free(m_coefficients);
    m_history = nullptr;
    m_coefficients = nullptr;
    m_historyBytes = 0;
    m_coefficientBytes = 0;
    m_channels = 0;
}

void ZkBiquadStage::MoveFrom(ZkBiquadStage& other)
{
    // The other stage's pointers are cleared so that its Free cannot release blocks this stage now
    // owns.
    Free();
    m_history = other.m_history;
    m_historyBytes = other.m_historyBytes;
    m_channels = other.m_channels;
    m_coefficients = other.m_coefficients;
    m_coefficientBytes = other.m_coefficientBytes;
    m_params = other.m_params;
    other.m_history = nullptr;
    other.m_coefficients = nullptr;
    other.m_historyBytes = 0;
    other.m_coefficientBytes = 0;
    other.m_channels = 0;
}

void ZkBiquadStage::SetTarget(float value)
{
    // The value is only recorded here; it takes effect when Process calls UpdateParameters.
    m_params.targetValue = value;
    m_params.dirty = 1;
}

void ZkBiquadStage::ComputeCoefficients(float value)
{
    const float rate = static_cast<float>(ZkDspAudioFormat::Get().sampleRateHz);
    CoefficientBlock& block = *m_coefficients;
    block.values = m_kind == ZkFilterKind::LowPass ? ComputeButterworthLowPass(LowPassValueToHz(value, rate), rate)
                                                   : ComputeButterworthHighPass(HighPassValueToHz(value, rate), rate);
    const BiquadForms forms = BiquadFormsInUse();
    const bool wide = forms != BiquadForms::Sse;
    // Recorded so FilterRun runs the forms these weights were made for, even if BiquadUseForms
    // changes later.
    block.forms = forms;
    if (HasPair())
    {
        if (wide)
        {
            // The wide pair form reads the four-frame single weights plus a state update.
            // block.single is also used by the SSE single form, but only one of the two runs for a
            // given forms value.
            block.single = MakeBiquadSingleWeights(block.values);
            block.fourFrameState = MakeBiquadFourFrameStateWeights(block.values);
        }
        else
        {
            block.pair = MakeBiquadPairWeights(block.values);
        }
    }
    if (HasSingle())
    {
        if (forms == BiquadForms::Avx512)
            block.sixteen = MakeBiquadSixteenFrameWeights(block.values);
        else if (wide)
            block.eight = MakeBiquadEightFrameWeights(block.values);
        else
            block.single = MakeBiquadSingleWeights(block.values);
    }
}

bool ZkBiquadStage::UpdateParameters()
{
    ZkFilterParams& p = m_params;
    if (!p.dirty)
        return p.bypassed != 0;
    p.dirty = 0;
    const uint16_t steps = ZkDspAudioFormat::Get().stepsPerBuffer;
    // The first update jumps to the target with no glide; stepCounter = steps sends Process down
    // the settled path.
    if (p.first)
    {
        p.first = 0;
        p.currentValue = p.targetValue;
        p.stepCounter = steps;
        const bool off = p.targetValue <= ZkFilterParams::kOffThreshold;
        if (!off)
            p.tailCountdown = 0;
        // Entering or leaving bypass clears primed, so the next bypassed buffer fades once.
        if (off != (p.bypassed != 0))
            p.primed = 0;
        p.bypassed = off ? 1 : 0;
        if (!off && HasMemory())
            ComputeCoefficients(p.targetValue);
        return p.bypassed != 0;
    }
    // Later updates bypass only when both ends are off, so any glide that crosses the threshold is
    // filtered.
    const bool off = p.currentValue <= ZkFilterParams::kOffThreshold && p.targetValue <= ZkFilterParams::kOffThreshold;
    if (!off)
        p.tailCountdown = 0;
    if (off != (p.bypassed != 0))
        p.primed = 0;
    p.bypassed = off ? 1 : 0;
    p.stepCounter = off ? steps : 0; // not off: a glide from current to target begins
    return p.bypassed != 0;
}

void ZkBiquadStage::FilterRun(const ZkAudioBuffer* in, ZkAudioBuffer* out, uint32_t start, uint32_t frames)
{
    const CoefficientBlock& block = *m_coefficients;
    const BiquadCoefficients& c = block.values;
    // Whole groups of four always use the four-channel SSE form, one history per group.
    const uint32_t wholeGroups = m_channels / 4u;
    for (uint32_t group = 0; group < wholeGroups; ++group)
    {
        const float* sources[4];
        float* targets[4];
        for (uint32_t lane = 0; lane < 4; ++lane)
        {
            sources[lane] = InputChannel(in, group * 4 + lane) + start;
            targets[lane] = out->GetChannel(group * 4 + lane) + start;
        }
        BiquadRunFourChannelsSse(sources, targets, frames, c, m_history[group]);
    }
    // The channels after the groups of four share the last group's history: a pair in lanes 0 and
    // 1, then a single channel in the next lane.
    uint32_t channel = wholeGroups * 4;
    // For example, with 7 channels and both a pair and a single, channels 4 and 5 use lanes 0 and
    // 1 and channel 6 uses lane 2 of m_history[1].
    if (HasPair())
    {
        const float* sources[2] = {InputChannel(in, channel) + start, InputChannel(in, channel + 1) + start};
        float* targets[2] = {out->GetChannel(channel) + start, out->GetChannel(channel + 1) + start};
        // Avx2 and Avx512 both run the pair in the AVX2 form.
        if (block.forms != BiquadForms::Sse)
            BiquadRunPairAvx2(sources, targets, frames, c, block.single, block.fourFrameState, m_history[wholeGroups], 0);
        else
            BiquadRunPairSse(sources, targets, frames, c, block.pair, m_history[wholeGroups], 0);
        channel += 2;
    }
    if (HasSingle())
    {
        const float* source = InputChannel(in, channel) + start;
        float* target = out->GetChannel(channel) + start;
        if (block.forms == BiquadForms::Avx512)
            BiquadRunSingleAvx512(source, target, frames, c, block.sixteen, m_history[wholeGroups], channel % 4u);
        else if (block.forms == BiquadForms::Avx2)
            BiquadRunSingleAvx2(source, target, frames, c, block.eight, m_history[wholeGroups], channel % 4u);
        else
            BiquadRunSingleSse(source, target, frames, c, block.single, m_history[wholeGroups], channel % 4u);
    }
}

void ZkBiquadStage::PassThrough(const ZkAudioBuffer* in, ZkAudioBuffer* out, uint32_t frames)
{
    // Nothing is copied when in and out are the same buffer; memmove allows overlapping channels.
    if (in == out || in->data == out->data)
        return;
    for (uint32_t channel = 0; channel < m_channels; ++channel)
        std::memmove(out->GetChannel(channel), InputChannel(in, channel), frames * sizeof(float));
}

void ZkBiquadStage::Process(const ZkAudioBuffer* in, ZkAudioBuffer* out)
{
    if (!HasMemory())
        return;
    const ZkDspAudioFormat& format = ZkDspAudioFormat::Get();
    const uint16_t steps = format.stepsPerBuffer;
    const uint32_t frames = in->validFrames;
    // A frame count that is not a multiple of 4 is not padded with zero samples to a whole step:
    // the padding would be written past the valid frames, and the zeros would pass through the
    // filter into its history, so the next buffer would start from a step to silence. The last
    // frames run one at a time instead, and the history holds the true last samples.
    out->validFrames = in->validFrames;
    ZkFilterParams& p = m_params;

    UpdateParameters();
    if (!p.bypassed)
    {
        // Settled: one pass with the current coefficients, and a running tail countdown moves one
        // buffer closer to bypass.
        if (p.stepCounter >= steps)
        {
            FilterRun(in, out, 0, frames);
            if (p.tailCountdown > 0 && --p.tailCountdown == 0)
            {
                p.primed = 0;
                p.bypassed = 1;
            }
            return;
        }
        // Blocks are at least one frame long, so a zero setting cannot stall the loop.
        const uint32_t block = std::max<uint32_t>(format.glideBlockFrames, 1u);
        for (uint32_t start = 0; start < frames; start += block)
        {
            // Each block advances the glide one step; for example, current 0.2, target 0.6 and
            // steps 4 give 0.3, 0.4, 0.5 and 0.6. currentValue stays at the glide's start until
            // the end, so a glide longer than the buffer resumes from the same base.
            if (p.stepCounter < steps)
            {
                ++p.stepCounter;
                ComputeCoefficients(p.currentValue + static_cast<float>(p.stepCounter) * (p.targetValue - p.currentValue) /
                                                         static_cast<float>(steps));
            }
            FilterRun(in, out, start, std::min(block, frames - start));
        }
        if (p.stepCounter >= steps)
        {
            // An off target starts the tail countdown instead of bypassing at once.
            p.currentValue = p.targetValue;
            if (p.targetValue <= ZkFilterParams::kOffThreshold)
                p.tailCountdown = ZkFilterParams::kTailBuffers;
        }
        return;
    }

    PassThrough(in, out, frames);
    // The fade and the history update both need two frames; with fewer, primed stays unset.
    if (frames < 2)
        return;
    for (uint32_t channel = 0; channel < m_channels; ++channel)
    {
        const float* source = InputChannel(in, channel);
        const uint32_t group = channel / 4u;
        const uint32_t lane = channel % 4u;
        // The offset factor runs 1 - (i + 1) / n, for example 0.75, 0.5, 0.25 and 0 over four
        // frames, so the output meets the input at the last frame.
        if (!p.primed)
        {
            // Fade out the offset the filter last had, reaching 0 at the last frame.
            const float offset = m_history[group].y1[lane] - m_history[group].x1[lane];
            float* target = out->GetChannel(channel);
            const float n = static_cast<float>(frames);
            for (uint32_t i = 0; i < frames; ++i)
                target[i] = source[i] + offset * (1.0f - static_cast<float>(i + 1) / n);
        }
        // The history follows the input, so y1 - x1 is zero afterwards and filtering resumes from
        // the latest samples.
        KeepStateCurrent(source, frames, channel);
    }
    p.primed = 1;
}

void ZkBiquadStage::AdvanceAfterMix()
{
    ZkFilterParams& p = m_params;
    // Only a settled stage that is filtering advances its tail countdown here.
    if (p.bypassed || p.stepCounter < ZkDspAudioFormat::Get().stepsPerBuffer)
        return;
    p.currentValue = p.targetValue;
    if (p.tailCountdown > 0)
    {
        if (--p.tailCountdown == 0)
        {
            p.bypassed = 1;
            p.primed = 0;
        }
    }
    else if (p.targetValue <= ZkFilterParams::kOffThreshold)
    {
        p.tailCountdown = ZkFilterParams::kTailBuffers;
    }
}

void ZkBiquadStage::KeepStateCurrent(const float* samples, uint32_t validFrames, uint32_t channel)
{
    if (!HasMemory() || validFrames < 2 || channel >= m_channels)
        return;
    BiquadLaneHistory& h = m_history[channel / 4u];
    const uint32_t lane = channel % 4u;
    // Inputs and outputs are both set as if the filter had passed these samples unchanged.
    h.x1[lane] = h.y1[lane] = samples[validFrames - 1];
    h.x2[lane] = h.y2[lane] = samples[validFrames - 2];
}

void ZkBiquadStage::ClearHistory()
{
    // Coefficients and parameters are kept.
    if (m_history)
        std::memset(static_cast<void*>(m_history), 0, m_historyBytes);
}
