// AVX2 form of the mixer kernels: eight lanes whose gains start at gain + {0..7} x step (fused
// multiply-add), steps of 32 frames (four groups of eight, each 8 x step above the previous), then
// steps of 8. Every product-and-add is one fused multiply-add.
#include "MixKernels.h"
#include "MixMatrixLoops.h"
#include "Platform/ZkSimdTarget.h"

#include <cmath>
#include <immintrin.h>

namespace ZkMixKernels
{
namespace
{
// The ramp-step policy handed to the shared matrix loops: it gives the per-frame gain change that
// carries one channel pair from its current gain to its next gain over the block.
struct FusedRampStep
{
    // (next volume x next base - gain) by one fused multiply-add, then x oneOverFrames.
    ZK_TARGET_AVX2 static float Step(float nextVolume, float nextBase, float gain, float oneOverFrames)
    {
        // The product and the subtraction are rounded once. For example, nextVolume 0.5, nextBase
        // 1, gain 0.25 and 64 frames give 0.25 / 64 = 0.00390625 per frame.
        return __builtin_fmaf(nextVolume, nextBase, -gain) * oneOverFrames;
    }
};
} // namespace

// Adds in[k] x (gain + k x step) to out[k] for every frame. A ramp path runs when the step is
// audible, a constant-gain path when only the gain is; when both are below kMinAudibleGain, out is
// left untouched.
ZK_TARGET_AVX2 void MixChannelAvx2(const float* in, float* out, float gain, float step, uint32_t frames)
{
    uint32_t k = 0;
    if (std::fabs(step) >= kMinAudibleGain)
    {
        const __m256 stepVector = _mm256_set1_ps(step);
        const __m256 group = _mm256_set1_ps(8.0f * step);
        const __m256 block = _mm256_set1_ps(32.0f * step);
        // Lane i of gain0 holds gain + i x step, and gain1 to gain3 continue 8, 16 and 24 steps
        // further, so the 32 frames of a block each get their own gain. With gain 1 and step 0.01,
        // gain0 spans 1.00 to 1.07 and gain1 spans 1.08 to 1.15.
        __m256 gain0 = _mm256_fmadd_ps(_mm256_setr_ps(0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f), stepVector,
                                       _mm256_set1_ps(gain));
        __m256 gain1 = _mm256_add_ps(gain0, group);
        __m256 gain2 = _mm256_add_ps(gain1, group);
        __m256 gain3 = _mm256_add_ps(gain2, group);
        for (; k + 32 <= frames; k += 32)
        {
            _mm256_storeu_ps(out + k, _mm256_fmadd_ps(_mm256_loadu_ps(in + k), gain0, _mm256_loadu_ps(out + k)));
            _mm256_storeu_ps(out + k + 8, _mm256_fmadd_ps(_mm256_loadu_ps(in + k + 8), gain1, _mm256_loadu_ps(out + k + 8)));
            _mm256_storeu_ps(out + k + 16, _mm256_fmadd_ps(_mm256_loadu_ps(in + k + 16), gain2, _mm256_loadu_ps(out + k + 16)));
            _mm256_storeu_ps(out + k + 24, _mm256_fmadd_ps(_mm256_loadu_ps(in + k + 24), gain3, _mm256_loadu_ps(out + k + 24)));
            // After a block, every lane moves on by 32 steps, so the next block starts at gain +
            // (k + 32) x step.
            gain0 = _mm256_add_ps(gain0, block);
            gain1 = _mm256_add_ps(gain1, block);
            gain2 = _mm256_add_ps(gain2, block);
            gain3 = _mm256_add_ps(gain3, block);
        }
        // For groups of eight left over, gain0 already holds the gains of frame k and moves on by
        // 8 steps per group.
        for (; k + 8 <= frames; k += 8)
        {
            _mm256_storeu_ps(out + k, _mm256_fmadd_ps(_mm256_loadu_ps(in + k), gain0, _mm256_loadu_ps(out + k)));
            gain0 = _mm256_add_ps(gain0, group);
        }
        // The last frames recompute their gain from k instead of reading the vector lanes.
        for (; k < frames; ++k)
            out[k] = __builtin_fmaf(in[k], gain + static_cast<float>(k) * step, out[k]);
    }
    else if (std::fabs(gain) >= kMinAudibleGain)
    {
        const __m256 gainVector = _mm256_set1_ps(gain);
        for (; k + 32 <= frames; k += 32)
        {
            // Four groups of eight per 32-frame block, all with the same gain.
            for (uint32_t group = 0; group < 32; group += 8)
                _mm256_storeu_ps(out + k + group, _mm256_fmadd_ps(_mm256_loadu_ps(in + k + group), gainVector,
                                                                  _mm256_loadu_ps(out + k + group)));
        }
        for (; k + 8 <= frames; k += 8)
            _mm256_storeu_ps(out + k, _mm256_fmadd_ps(_mm256_loadu_ps(in + k), gainVector, _mm256_loadu_ps(out + k)));
        for (; k < frames; ++k)
            out[k] = __builtin_fmaf(in[k], gain, out[k]);
    }
}

ZK_TARGET_AVX2 void MixNinNAvx2(const ZkAudioBuffer* in, ZkAudioBuffer* out, const ZkRamp& base,
                                const float* previousMatrix, const float* nextMatrix, float oneOverFrames,
                                uint16_t frames)
{
    // The shared loop walks the channel pairs, takes each pair's step from FusedRampStep and mixes
    // it with MixChannelAvx2.
    MixNinNLoop<MixChannelAvx2, FusedRampStep>(in, out, base, previousMatrix, nextMatrix, oneOverFrames, frames);
}

ZK_TARGET_AVX2 void MixOneInNAvx2(const float* in, ZkAudioBuffer* out, ZkChannelConfig config, const ZkRamp& base,
                                  const float* previousVolumes, const float* nextVolumes, float oneOverFrames,
                                  uint16_t frames)
{
    // Same pairing as above, for one input channel spread over the output configuration's
    // channels.
    MixOneInNLoop<MixChannelAvx2, FusedRampStep>(in, out, config, base, previousVolumes, nextVolumes,
                                                 oneOverFrames, frames);
}
} // namespace ZkMixKernels
