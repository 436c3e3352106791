// ZkBusMeter: making, refreshing and filling a bus object's meter.
#include "ZkAudiolib/Common/Metering/ZkBusMeter.h"

#include "ZkAudiolib/Common/Metering/ZkTruePeakFilter.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
// Alignment of the meter header and of each array carved from the block.
constexpr uint32_t kAlignment = 16;
constexpr uint32_t kFloatsPerAlignment = kAlignment / sizeof(float);
// Start values for the sample search: any sample is below the lowest start and above the highest.
constexpr float kMinStart = 2147483648.0f;
constexpr float kMaxStart = -2147483648.0f;
// Two state arrays of kStateWords per weighted channel, passed to SumOfSquares as state and state
// + kStateWords.
constexpr uint32_t kKStateFloats = 2 * ZkKWeighting::kStateWords;

// Rounds up to a multiple of 4 floats, so 6 becomes 8 and 8 stays 8.
uint32_t AlignedFloats(uint32_t count) { return (count + kFloatsPerAlignment - 1) & ~(kFloatsPerAlignment - 1); }

// Rounds a byte count up to a multiple of 16, so 40 becomes 48.
size_t AlignedBytes(size_t bytes) { return (bytes + kAlignment - 1) & ~size_t{kAlignment - 1}; }

// Channels the K-weighting filters: the first only for an ambisonic configuration.
uint32_t WeightedChannelCount(ZkChannelConfig config)
{
    // An ambisonic configuration with 4 channels weighs 1 channel, and one with 0 channels weighs
    // 0.
    return config.Type() == ZkChannelConfigType_Ambisonic ? std::min(config.NumChannels(), 1u) : config.NumChannels();
}

// Hands out consecutive 16-byte aligned arrays of a block.
class Carver
{
public:
    explicit Carver(float* first) : m_next(first) {}
    // An unwanted array gets null and uses no space. A wanted one advances by its rounded size, so
    // each array starts 16-byte aligned.
    float* Take(bool wanted, uint32_t floats)
    {
        if (!wanted)
            return nullptr;
        float* array = m_next;
        m_next += AlignedFloats(floats);
        return array;
    }

private:
    float* m_next;
};
} // namespace

// Builds the meter and its arrays in one aligned block. The float total summed here must match the
// sizes taken by the Carver below.
ZkBusMeter* ZkBusMeter::Create(uint32_t flags, ZkChannelConfig config, uint32_t sampleRate)
{
    const uint32_t channels = config.NumChannels();
    // The signed peak is only kept for ambisonic configurations, even when its flag is set.
    const bool signedPeak = (flags & ZkMeteringFlag_SignedPeak) != 0 && config.Type() == ZkChannelConfigType_Ambisonic;
    uint32_t floats = 0;
    floats += (flags & ZkMeteringFlag_Peak) != 0 ? AlignedFloats(channels) : 0;
    floats += (flags & ZkMeteringFlag_TruePeak) != 0
                  ? AlignedFloats(channels) + AlignedFloats(channels * ZkTruePeakFilter::kTaps)
                  : 0;
    floats += (flags & ZkMeteringFlag_RMS) != 0 ? AlignedFloats(channels) : 0;
    floats += (flags & ZkMeteringFlag_KWeightedPower) != 0 ? AlignedFloats(WeightedChannelCount(config) * kKStateFloats)
                                                           : 0;
    floats += signedPeak ? AlignedFloats(channels) : 0;

    // The header is rounded to 16 bytes so the arrays that follow it are aligned too.
    const size_t header = AlignedBytes(sizeof(ZkBusMeter));
    void* block = ZK::MemoryMgr::Malign(kPool, header + floats * sizeof(float), kAlignment);
    if (block == nullptr)
        return nullptr;
    // The meter lives in the block by placement new, which is why Destroy calls the destructor
    // explicitly.
    auto* meter = new (block) ZkBusMeter(flags, config, sampleRate);
    float* arrays = reinterpret_cast<float*>(static_cast<uint8_t*>(block) + header);
    // Zeroed: a silent first reading, and an empty true-peak history and filter state.
    std::fill(arrays, arrays + floats, 0.0f);
    // The arrays are taken in the same order as the sizes above. A different order would place
    // arrays at other offsets than the ones summed.
    Carver carver(arrays);
    meter->m_peak = carver.Take((flags & ZkMeteringFlag_Peak) != 0, channels);
    meter->m_truePeak = carver.Take((flags & ZkMeteringFlag_TruePeak) != 0, channels);
    meter->m_history = carver.Take((flags & ZkMeteringFlag_TruePeak) != 0, channels * ZkTruePeakFilter::kTaps);
    meter->m_rms = carver.Take((flags & ZkMeteringFlag_RMS) != 0, channels);
    meter->m_kState =
        carver.Take((flags & ZkMeteringFlag_KWeightedPower) != 0, WeightedChannelCount(config) * kKStateFloats);
    meter->m_signedPeak = carver.Take(signedPeak, channels);
    return meter;
}

void ZkBusMeter::Destroy(ZkBusMeter*& slot)
{
    if (slot == nullptr)
        return;
    // The destructor runs explicitly because the object was built with placement new. Freeing the
    // block then releases the meter and all its arrays together.
    slot->~ZkBusMeter();
    ZK::MemoryMgr::Free(kPool, slot);
    slot = nullptr;
}

ZkBusMeter* ZkBusMeter::Refresh(ZkBusMeter*& slot, uint32_t flags, ZkChannelConfig config)
{
    // The meter, with its history and filter state, is kept as long as the flags and configuration
    // are unchanged.
    if (slot != nullptr && slot->m_flags == flags && slot->m_config == config)
        return slot;
    Destroy(slot);
    // Flags of 0 leave the slot null, which turns metering off.
    if (flags != 0)
        slot = Create(flags, config, ZkAudioSettings::SampleRate());
    return slot;
}

void ZkBusMeter::Silence()
{
    const uint32_t channels = m_config.NumChannels();
    // Only the per-channel readings and the power are zeroed; the true-peak history and
    // K-weighting state keep their values.
    for (float* array : {m_peak, m_truePeak, m_rms, m_signedPeak})
        if (array != nullptr)
            std::fill(array, array + channels, 0.0f);
    m_power = 0.0f;
}

void ZkBusMeter::Measure(float gain, const ZkAudioBuffer& buffer, ZkBusMeter& meter)
{
    // A buffer without valid frames is metered as silence.
    const float g = buffer.validFrames != 0 ? gain : 0.0f;
    // This test also catches a NaN gain.
    if (!(g > 0.0f))
    {
        meter.Silence();
        return;
    }
    // Every level is scaled by the gain and kLevelScale.
    const float scale = g * kLevelScale;
    // Only whole groups of 4 frames are read, so 1023 frames give 1020.
    const uint32_t frames = buffer.maxFrames / 4u * 4u;
    // Channels beyond what either the meter or the buffer holds are skipped.
    const uint32_t channels = std::min(meter.m_config.NumChannels(), buffer.NumChannels());
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float* samples = buffer.GetChannel(c);
        if (meter.m_peak != nullptr)
        {
            float lowest = kMinStart;
            float highest = kMaxStart;
            for (uint32_t i = 0; i < frames; ++i)
            {
                lowest = std::min(lowest, samples[i]);
                highest = std::max(highest, samples[i]);
            }
            // The larger magnitude of the two extremes: samples from -0.8 to 0.5 give 0.8 times
            // the scale.
            meter.m_peak[c] = std::max(std::fabs(lowest), highest) * scale;
        }
        if (meter.m_rms != nullptr)
        {
            float sum = 0.0f;
            for (uint32_t i = 0; i < frames; ++i)
                sum += samples[i] * samples[i];
            // The sum covers the rounded frame count but is divided by the full maxFrames.
            meter.m_rms[c] = buffer.maxFrames != 0 ? std::sqrt(sum / buffer.maxFrames) * scale : 0.0f;
        }
        if (meter.m_truePeak != nullptr)
        {
            float lowest = kMinStart;
            float highest = kMaxStart;
            // Each channel keeps its own kTaps-long history, so the filter continues across
            // buffers.
            ZkTruePeakFilter::Run(meter.m_history + c * ZkTruePeakFilter::kTaps, samples, frames, lowest, highest);
            meter.m_truePeak[c] = std::max(std::fabs(lowest), highest) * scale;
        }
    }
    if (meter.m_kState != nullptr)
        meter.MeasurePower(g, buffer, frames);
    // Takes the scale that already includes the gain; power takes the raw gain instead.
    if (meter.m_signedPeak != nullptr)
        meter.MeasureSignedPeak(scale, buffer, frames);
}

void ZkBusMeter::MeasurePower(float gain, const ZkAudioBuffer& buffer, uint32_t frames)
{
    // Uses the same weighted channel count that Create sized m_kState for.
    const uint32_t channels = std::min(WeightedChannelCount(m_config), buffer.NumChannels());
    float sum = 0.0f;
    // A speaker configuration weighs its channels by speaker (the LFE does not count); any other
    // configuration counts each of its channels once.
    uint32_t mask = m_config.Type() == ZkChannelConfigType_Standard ? m_config.Mask() & ~ZK_SPEAKER_LOW_FREQUENCY : 0;
    for (uint32_t c = 0; c < channels; ++c)
    {
        float weight = 1.0f;
        if (m_config.Type() == ZkChannelConfigType_Standard)
        {
            // Once every speaker bit is used, the remaining channels are not counted.
            if (mask == 0)
                break;
            // Isolates the lowest set bit: a mask of 0b1010 gives 0b0010 and leaves 0b1000.
            const uint32_t speaker = mask & (~mask + 1u);
            mask &= ~speaker;
            if (speaker == ZK_SPEAKER_SIDE_LEFT || speaker == ZK_SPEAKER_SIDE_RIGHT)
                weight = kSideWeight;
        }
        float* state = m_kState + c * kKStateFloats;
        // The channel's K-weighted sum of squares is scaled by its weight: kSideWeight for side
        // speakers, 1 otherwise.
        weight *= m_kWeighting.SumOfSquares(state, state + ZkKWeighting::kStateWords, buffer.GetChannel(c), frames);
        sum += weight;
    }
    // Mean power over maxFrames, scaled by the squared gain and kPowerScale; 0 when the buffer has
    // no frames.
    m_power = buffer.maxFrames != 0 ? gain * gain * kPowerScale * sum / buffer.maxFrames : 0.0f;
}

// Finds the frame where the first channel is loudest and reports every channel's signed sample at
// that same frame.
void ZkBusMeter::MeasureSignedPeak(float scale, const ZkAudioBuffer& buffer, uint32_t frames)
{
    const float* first = buffer.GetChannel(0);
    uint32_t at = 0;
    // Starting below 0 means the first frame always becomes the candidate.
    float largest = -1.0f;
    for (uint32_t i = 0; i < frames; ++i)
    {
        if (std::fabs(first[i]) > largest)
        {
            largest = std::fabs(first[i]);
            at = i;
        }
    }
    const uint32_t channels = std::min(m_config.NumChannels(), buffer.NumChannels());
    for (uint32_t c = 0; c < channels; ++c)
        m_signedPeak[c] = frames != 0 ? buffer.GetChannel(c)[at] * scale : 0.0f;
}
} // namespace ZK::SoundEngine
