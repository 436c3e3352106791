// Helpers of the mixing tests: random planar buffers over owned memory and the kernel forms this
// processor can run.
#pragma once

#include <ZkAudiolib/Common/Mixing/MixKernels.h>
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Draws count samples uniformly from [-range, range) with a Mersenne Twister seeded by seed, so
// the same seed always gives the same samples.
inline std::vector<float> RandomSamples(size_t count, uint32_t seed, float range = 1.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-range, range);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = distribution(generator);
    return samples;
}

// Planar random samples kept next to the buffer that points into them, so a test can hand out the
// buffer and still reach each channel's samples.
struct OwnedBuffer
{
    std::vector<float> samples;
    ZkAudioBuffer buffer;

    // samples is declared before buffer, so it is filled before AttachData takes its pointer; the
    // count is one block of frames per channel.
    OwnedBuffer(ZkChannelConfig config, uint16_t frames, uint32_t seed)
        : samples(RandomSamples(config.NumChannels() * static_cast<size_t>(frames), seed))
    {
        buffer.AttachData(samples.data(), frames, config);
    }
    // A copied vector lives at another address, so the copied buffer is pointed at the copy's own
    // samples instead of the original's.
    OwnedBuffer(const OwnedBuffer& other) : samples(other.samples), buffer(other.buffer)
    {
        buffer.data = samples.data();
    }
    // Channels are taken to lie maxFrames apart: with maxFrames 256, channel 2 starts at sample
    // 512.
    float* Channel(uint32_t c) { return samples.data() + c * static_cast<size_t>(buffer.maxFrames); }
};

inline bool ProcessorRunsAvx2Kernels()
{
    const uint32_t flags = ZK::ZkRuntimeEnvironmentMgr::FlagsFromReport(ZK::ZkCpuidReport::ReadProcessor());
    // AVX2 kernels need both flags; AVX2 without FMA counts as not runnable.
    return (flags & (ZK::ZK_SIMD_AVX2 | ZK::ZK_SIMD_FMA)) == (ZK::ZK_SIMD_AVX2 | ZK::ZK_SIMD_FMA);
}

inline bool ProcessorRunsAvx512Kernels()
{
    const uint32_t flags = ZK::ZkRuntimeEnvironmentMgr::FlagsFromReport(ZK::ZkCpuidReport::ReadProcessor());
    return ProcessorRunsAvx2Kernels() && (flags & ZK::ZK_SIMD_AVX512) != 0;
}

// The vector forms of the mixer this processor can run.
inline std::vector<ZkMixKernels::MixerForm> RunnableVectorMixers()
{
    // SSE is always listed; AVX2 is added only when the processor runs it.
    std::vector<ZkMixKernels::MixerForm> forms{ZkMixKernels::kSseMixer};
    if (ProcessorRunsAvx2Kernels())
        forms.push_back(ZkMixKernels::kAvx2Mixer);
    return forms;
}
