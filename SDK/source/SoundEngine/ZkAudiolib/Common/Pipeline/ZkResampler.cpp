/*
 * Holds one resampling stage's state: the source-to-output rate ratio, a 16.16 fixed-point read
 * phase and step, the glide between two steps, one history sample per channel and the output
 * channel map. Setup sizes the history and map and picks the kernel column. SetPitch, JumpToPitch
 * and SwitchSource turn cents into steps and choose the kernel row. Execute then runs the chosen
 * cell of the global kernel table until the input is used up or the output is full. Term gives
 * back any allocated memory.
 */
#include "ZkResampler.h"

#include "../Mixing/ZkKernelTables.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// exp2(cents / 1200) is the frequency ratio, so 1200 cents gives 2.
constexpr float kOneOver1200 = 0.00083333335f;
// The smallest float that no longer fits in an int32_t step.
constexpr float kTwoPow31 = 2147483648.0f;
constexpr float kShortToFloat = 1.0f / 32768.0f;
constexpr uint32_t kHistoryAlignment = 16;
} // namespace

// A phase of 0x10000 puts the first read at input frame 0. firstPitchPending makes the first pitch
// change a jump, not a glide.
void CZkResampler::Init()
{
    rateRatio = 1.0f;
    pitch = 0.0f;
    kernelRow = kRowCopy;
    history = nullptr;
    channelMap = inlineMap;
    ownsMemory = 0;
    inputOffset = 0;
    outputOffset = 0;
    phase = 0x10000;
    currentStep = 0;
    targetStep = 0;
    glideCounter = 0;
    firstPitchPending = 1;
}

// Memory is freed only when Setup allocated it. The inline map is restored, so channelMap is never
// left null.
void CZkResampler::FreeMemory()
{
    if (ownsMemory)
    {
        ZK::MemoryMgr::Free(ZkMemID_Processing, history);
        ZK::MemoryMgr::Free(ZkMemID_Processing, channelMap);
    }
    ownsMemory = 0;
    history = nullptr;
    channelMap = inlineMap;
}

// For example, 16-bit stereo gives 1, float with six channels gives 5, and 24-bit gives
// kUnsupportedColumn.
uint8_t CZkResampler::ColumnFor(uint32_t bitsPerSample, uint32_t channels)
{
    const uint8_t shape = channels == 1 ? 0 : (channels == 2 ? 1 : 2);
    if (bitsPerSample == 16)
        return shape;
    if (bitsPerSample == 32)
        return static_cast<uint8_t>(3 + shape);
    return ZkResamplerKernels::kUnsupportedColumn;
}

// The quotient is kept at 1 or above so each frame moves the glide forward. An output rate of 0
// also gives 1.
uint32_t CZkResampler::GlideIncrementFor(uint32_t outputRate)
{
    if (outputRate == 0)
        return 1;
    return std::max<uint32_t>(kGlideReferenceRateHz / outputRate, 1u);
}

// Up to kInlineChannels, the history lives inline. Above that, the history and map are allocated
// and ownsMemory is set.
ZKRESULT CZkResampler::Setup(const ZkAudioFormat& format, uint32_t outputRate)
{
    if (outputRate == 0)
        return ZK_Fail;
    const uint32_t channels = format.channelConfig.NumChannels();
    const bool floatInput = format.BitsPerSample() == 32;
    FreeMemory();
    if (channels <= kInlineChannels)
    {
        std::memset(&inlineHistory, 0, sizeof(inlineHistory));
        history = &inlineHistory;
    }
    else
    {
        // Room for a float per channel whatever the sample type, so a later SwitchSource from
        // 16-bit to float input fits in the same history.
        const size_t historyBytes = channels * sizeof(float);
        history = ZK::MemoryMgr::Malign(ZkMemID_Processing, historyBytes, kHistoryAlignment);
        channelMap = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(ZkMemID_Processing, channels));
        // If only one allocation succeeded, it is freed. The column is marked unsupported so
        // ExecuteWith fails instead of reading a missing history.
        if (history == nullptr || channelMap == nullptr)
        {
            if (history)
                ZK::MemoryMgr::Free(ZkMemID_Processing, history);
            if (channelMap)
                ZK::MemoryMgr::Free(ZkMemID_Processing, channelMap);
            history = nullptr;
            channelMap = inlineMap;
            kernelColumn = ZkResamplerKernels::kUnsupportedColumn;
            return ZK_Fail;
        }
        std::memset(history, 0, historyBytes);
        ownsMemory = 1;
    }
    glideIncrement = GlideIncrementFor(outputRate);
    channelCount = static_cast<uint8_t>(channels);
    // For example, 48000 Hz into 44100 Hz gives about 1.088.
    rateRatio = static_cast<float>(format.sampleRate) / static_cast<float>(outputRate);
    kernelColumn = ColumnFor(format.BitsPerSample(), channels);
    // Float input maps channel i to i; 16-bit input goes through the config's interleaved order.
    for (uint32_t i = 0; i < channels; ++i)
        channelMap[i] = static_cast<uint8_t>(floatInput ? i : format.channelConfig.InterleavedToPipeline(i));
    return kernelColumn < ZkResamplerKernels::kColumns ? ZK_Success : ZK_Fail;
}

// Only the first channelCount entries are written, whatever the config holds.
void CZkResampler::SetChannelMapping(const ZkChannelConfig* config, ChannelMappingFn mapping)
{
    const uint32_t channels = std::min<uint32_t>(config->NumChannels(), channelCount);
    for (uint32_t i = 0; i < channels; ++i)
        channelMap[i] = mapping(config, i);
}

// Returns a 16.16 step: 0 cents at ratio 1 gives 65536 (unity), and +1200 cents gives 131072.
// Values of 2^31 or more and NaN saturate, and results of 0 or less become 1.
int32_t CZkResampler::StepFromCents(float cents, float ratio)
{
    const float value = std::exp2(cents * kOneOver1200) * ratio * 65536.0f + 0.5f;
    if (!(value < kTwoPow31)) // also a NaN
        return 0x7FFFFFFF;
    const int32_t step = static_cast<int32_t>(value);
    return step <= 0 ? 1 : step;
}

// Equal steps mean no glide. A counter at kGlideLength marks any glide as finished.
void CZkResampler::Jump(float cents)
{
    currentStep = targetStep = StepFromCents(cents, rateRatio);
    glideCounter = kGlideLength;
    pitch = cents;
    firstPitchPending = 0;
}

// If a glide is running, the new glide starts from the step reached so far. For example, going
// from 65536 toward 131072 at half of kGlideLength gives 98304. A result of 0 becomes 1, and a
// negative result becomes the largest step.
void CZkResampler::StartGlide(float cents)
{
    if (kernelRow == kRowGlide)
    {
        // Start from the step the running glide has reached.
        const int64_t reached = static_cast<int64_t>(currentStep) +
                                (static_cast<int64_t>(targetStep) - currentStep) * glideCounter / static_cast<int64_t>(kGlideLength);
        int32_t step = static_cast<int32_t>(reached);
        if (step == 0)
            step = 1;
        else if (step < 0)
            step = 0x7FFFFFFF;
        currentStep = step;
    }
    glideCounter = 0;
    targetStep = StepFromCents(cents, rateRatio);
    pitch = cents;
}

// The copy row is chosen only at exactly kUnityStep.
void CZkResampler::ChooseRow()
{
    if (targetStep != currentStep)
        kernelRow = kRowGlide;
    else
        kernelRow = currentStep != kUnityStep ? kRowFixedStep : kRowCopy;
}

// Unchanged cents leave any running glide alone. Without glide, the target becomes current at
// once, so ChooseRow picks the fixed-step or copy row.
void CZkResampler::SetPitch(float cents, bool glide)
{
    if (firstPitchPending)
    {
        Jump(cents);
        kernelRow = currentStep != kUnityStep ? kRowFixedStep : kRowCopy;
        return;
    }
    if (cents != pitch)
    {
        StartGlide(cents);
        if (!glide)
            currentStep = targetStep;
    }
    ChooseRow();
}

// kernelRow is left as it stands here.
void CZkResampler::JumpToPitch(float cents)
{
    if (firstPitchPending || cents != pitch)
        Jump(cents);
}

// The history is converted to float, and the row and step are settled as in SetPitch. A changed
// rate ratio forces a jump. The history is then rewritten in the new sample type.
void CZkResampler::SwitchSource(const ZkAudioFormat& format, float cents, uint32_t outputRate)
{
    const uint32_t channels = channelCount;
    const uint8_t oldColumn = kernelColumn;
    const bool oldShort = oldColumn < 3;

    // The history as floats, whatever it held.
    float values[256] = {};
    if (history != nullptr)
    {
        for (uint32_t c = 0; c < channels; ++c)
            values[c] = oldShort ? ShortHistory()[c] * kShortToFloat : FloatHistory()[c];
    }

    const float newRatio = outputRate != 0 ? static_cast<float>(format.sampleRate) / static_cast<float>(outputRate) : rateRatio;
    if (outputRate != 0)
        glideIncrement = GlideIncrementFor(outputRate);
    if (newRatio != rateRatio)
    {
        rateRatio = newRatio;
        Jump(cents);
    }
    else if (firstPitchPending)
    {
        Jump(cents);
    }
    else if (cents != pitch)
    {
        StartGlide(cents);
    }
    ChooseRow();

    const uint8_t newColumn = ColumnFor(format.BitsPerSample(), channels);
    kernelColumn = newColumn;
    // An unsupported column leaves the history untouched.
    if (newColumn == ZkResamplerKernels::kUnsupportedColumn || history == nullptr)
        return;
    for (uint32_t c = 0; c < channels; ++c)
    {
        if (newColumn >= 3)
        {
            FloatHistory()[c] = values[c];
        }
        else
        {
            // For example, 16-bit history 16384 becomes 0.5, and then 16383 once scaled and
            // truncated. The clamp keeps the cast inside the int16_t range.
            const float scaled = std::clamp(values[c] * 32767.0f, -32768.0f, 32767.0f);
            ShortHistory()[c] = static_cast<int16_t>(scaled);
        }
    }
}

float CZkResampler::GetPitchRatio() const
{
    // Dividing out the rate ratio leaves only the pitch: step 131072 at ratio 1 gives 2.0.
    return static_cast<float>(currentStep) * (1.0f / 65536.0f) / rateRatio;
}

void CZkResampler::ResetOffsets()
{
    // inputOffset is not reset here.
    outputOffset = 0;
}

ZKRESULT CZkResampler::Execute(ZkAudioBuffer* in, ZkAudioBuffer* out)
{
    return ExecuteWith(g_zkKernelTables.resampler, in, out);
}

// For example, phase 0x10000, step 0x8000 and 2 input frames give end 0x20000 and (0x10000 +
// 0x7FFF) / 0x8000 = 2 frames, at positions 0x10000 and 0x18000.
uint64_t CZkResampler::OutputFramesFor(uint64_t inputFrames) const
{
    if (kernelRow == kRowCopy)
        return inputFrames;
    // An output frame is due for every read position before the end of the input (frame j of the
    // input lies at (j + 1) x 0x10000, the position runs on from the phase).
    const uint64_t end = inputFrames << 16;
    uint64_t position = phase;
    uint64_t frames = 0;
    int32_t step = currentStep;
    if (kernelRow == kRowGlide)
    {
        // The glide's steps change frame by frame, as the gliding kernel takes them.
        for (uint32_t counter = glideCounter; counter < kGlideLength && position < end;)
        {
            ++frames;
            counter += glideIncrement;
            position += GlideStepAt(counter);
        }
        step = targetStep;
    }
    // Keeps the divisor at 1 or more.
    const uint64_t stride = static_cast<uint64_t>(std::max(step, 1));
    if (position < end)
        frames += (end - position + stride - 1) / stride;
    return frames;
}

// Empty input answers ZK_NoMoreData, and an unsupported column or row answers ZK_Fail. Only the
// last kernel call's result is returned.
ZKRESULT CZkResampler::ExecuteWith(const ZkResamplerKernels::KernelTable& table, ZkAudioBuffer* in, ZkAudioBuffer* out)
{
    if (in->validFrames == 0)
        return ZK_NoMoreData;
    if (kernelColumn >= ZkResamplerKernels::kColumns || kernelRow >= ZkResamplerKernels::kRows)
        return ZK_Fail;
    // Never write past the output block, whatever the caller set.
    const uint32_t wanted = std::min<uint32_t>(framesWanted, out->maxFrames);
    ZKRESULT result;
    do
    {
        result = table.cells[ZkResamplerKernels::kColumns * kernelRow + kernelColumn](in, out, wanted, this);
        // Once the glide is complete, the step is pinned to the target, and later passes of the
        // loop use the fixed-step row.
        if (kernelRow == kRowGlide && glideCounter >= kGlideLength)
        {
            currentStep = targetStep;
            kernelRow = kRowFixedStep;
        }
    } while (in->validFrames > 0 && out->validFrames < wanted);
    return result;
}

// Frees the allocated history and map and clears both offsets.
void CZkResampler::Term()
{
    FreeMemory();
    inputOffset = 0;
    outputOffset = 0;
}
