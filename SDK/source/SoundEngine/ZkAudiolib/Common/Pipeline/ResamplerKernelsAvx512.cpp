// AVX-512 forms of the resampler's fixed-step 16-bit mono and stereo kernels: sixteen output frames
// per group. Every other cell keeps its AVX2 form.
//
// Where the step is at most 2.0, the sixteen lanes of a group read from 32 consecutive input frames
// starting at lane 0's previous frame, and a single permute picks every lane's samples out of that
// window:
// - mono: one load of 32 samples, and a word permute whose index gives word 2j lane j's previous
//   sample and word 2j+1 the sample after it, so each lane gets its (previous, next) pair as one
//   32-bit word;
// - stereo: two loads of 16 frames (a frame is one 32-bit word, L low, R high) and a two-source
//   permute of 32-bit words each for the previous and the next frames.
// Faster steps read each lane's frames with 512-bit gathers. The lane arithmetic is the AVX2
// kernels', operation for operation, so a lane gives the same bits in either form.
//
// Reach: a group reads no frame past its last lane's, at any step. A window spans up to 30 frames
// past lane 0's frame, often more than the last lane's frame; the groups at the end of the run,
// whose window would pass the last lane's frame of the last group (the farthest frame the driver
// vouches for), load their window only up to that frame, with a masked load. A longer reach would
// leave the last 30 input frames of every block to the one-frame-at-a-time tail.
//
// Only the functions marked ZK_TARGET_AVX512 use AVX-512; the drivers and the shared headers stay
// baseline code (see ZkSimdTarget.h).
#include "ResamplerKernelCore.h"
#include "ZkAudiolib/Common/Mixing/ZkResamplerKernels.h"

#include "Platform/ZkAvx512Intrinsics.h"
#include "Platform/ZkSimdTarget.h"

namespace
{
constexpr uint32_t kAvx512Width = 16;
// Up to this step the sixteen lanes' frames k-1 and k lie within 32 frames from lane 0's frame k-1:
// lane 15's frame is at most (0xFFFF + 15 x 0x20000) >> 16 = 30 frames after lane 0's, so its
// frame k is window element 31.
constexpr uint32_t kWindowMaxStep = 0x20000;
constexpr uint32_t kWindowFrames = 32;

ZK_TARGET_AVX512 inline __m512i LaneOffsets(uint32_t step)
{
    return _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                              _mm512_set1_epi32(static_cast<int32_t>(step)));
}

// Lane i's phase, phase + i x step. Given only the fraction of lane 0's phase, the whole parts are
// the lanes' frames counted from lane 0's frame.
ZK_TARGET_AVX512 inline __m512i LanePhases(uint32_t phase, __m512i offsets)
{
    return _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(phase)), offsets);
}

ZK_TARGET_AVX512 inline __m512i FrameIndices(__m512i lanePhases)
{
    return _mm512_srli_epi32(lanePhases, 16);
}

ZK_TARGET_AVX512 inline __m512 Fractions(__m512i lanePhases)
{
    return _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_and_si512(lanePhases, _mm512_set1_epi32(0xFFFF))),
                         _mm512_set1_ps(kPhaseScale));
}

// The interpolated 16-bit samples, scaled to [-1, 1).
ZK_TARGET_AVX512 inline __m512 ScaledLerp(__m512 previous, __m512 next, __m512 fractions)
{
    return _mm512_mul_ps(_mm512_fmadd_ps(fractions, _mm512_sub_ps(next, previous), previous), _mm512_set1_ps(kShortScale));
}

// 32-bit lanes holding a 16-bit sample in their low half: the sample as a float.
ZK_TARGET_AVX512 inline __m512 LowShorts(__m512i lanes)
{
    return _mm512_cvtepi32_ps(_mm512_srai_epi32(_mm512_slli_epi32(lanes, 16), 16));
}

// ... in their high half.
ZK_TARGET_AVX512 inline __m512 HighShorts(__m512i lanes)
{
    return _mm512_cvtepi32_ps(_mm512_srai_epi32(lanes, 16));
}

template <class InputType>
struct Avx512GroupBase
{
    using Input = InputType;
    static constexpr bool kUseMap = false;
    static constexpr uint32_t kWidth = kAvx512Width;
    // Windows and gathers alike read no frame past the last lane's.
    static uint64_t Reach(uint32_t step) { return static_cast<uint64_t>(kWidth - 1) * step; }
};

// The frames of a window from lane 0's frame k-1 that a group may read: all 32, or at the end of
// the run only those up to the last lane's frame of the last group.
struct WindowLimit
{
    uint32_t lastFrame;

    // The lanes of `groups` groups from `phase` on (the driver keeps every lane's phase, the last
    // one's included, below 2^32).
    WindowLimit(uint32_t phase, uint32_t step, uint32_t groups)
        : lastFrame((phase + (groups * kAvx512Width - 1) * step) >> 16)
    {
    }
    uint32_t FramesFrom(uint32_t k0) const { return std::min(lastFrame + 2 - k0, kWindowFrames); }
};

// The low `count` elements of a 16- or 32-element mask (count at most the element count).
inline uint32_t LowElements(uint32_t count)
{
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

// 32 samples from `first`, of which only the first `count` are read (the rest are zero).
ZK_TARGET_AVX512 inline __m512i LoadSamples(const int16_t* first, uint32_t count)
{
    return count == kWindowFrames ? _mm512_loadu_si512(first) : _mm512_maskz_loadu_epi16(LowElements(count), first);
}

// 16 stereo frames (32-bit words) from `first`, of which only the first `count` are read.
ZK_TARGET_AVX512 inline __m512i LoadFrames(const int16_t* first, uint32_t count)
{
    return count >= 16 ? _mm512_loadu_si512(first) : _mm512_maskz_loadu_epi32(static_cast<__mmask16>(LowElements(count)), first);
}

struct Avx512ShortMonoGroups : Avx512GroupBase<ShortInput<1>>
{
    ZK_TARGET_AVX512 static void Run(const ShortInput<1>& input, const CZkResampler* r, ZkAudioBuffer* out,
                                     uint32_t first, uint32_t phase, uint32_t step, uint32_t groups)
    {
        const __m512i offsets = LaneOffsets(step);
        float* target = TargetOf<false>(out, r, 0, first);
        if (step <= kWindowMaxStep)
        {
            const WindowLimit limit(phase, step, groups);
            // Word 2j + 1 of the permute's index is one more than word 2j.
            const __m512i nextWord = _mm512_set1_epi32(0x10000);
            for (uint32_t g = 0; g < groups; ++g, phase += kAvx512Width * step, target += kAvx512Width)
            {
                const uint32_t k0 = phase >> 16;
                const __m512i lanes = LanePhases(phase & 0xFFFF, offsets);
                const __m512i relative = FrameIndices(lanes); // 0 to 30
                // Window element e is sample k0 - 1 + e: a lane's previous sample is element
                // `relative`, its next one the element after.
                const __m512i wordIndex = _mm512_add_epi32(_mm512_add_epi32(relative, _mm512_slli_epi32(relative, 16)), nextWord);
                const __m512i window = LoadSamples(input.base + k0 - 1, limit.FramesFrom(k0));
                const __m512i pairs = _mm512_permutexvar_epi16(wordIndex, window);
                _mm512_storeu_ps(target, ScaledLerp(LowShorts(pairs), HighShorts(pairs), Fractions(lanes)));
            }
            return;
        }
        const __m512i one = _mm512_set1_epi32(1);
        for (uint32_t g = 0; g < groups; ++g, phase += kAvx512Width * step, target += kAvx512Width)
        {
            const __m512i lanes = LanePhases(phase, offsets);
            // 32 bits from sample k-1: (s(k-1), s(k)).
            const __m512i pairs = _mm512_i32gather_epi32(_mm512_sub_epi32(FrameIndices(lanes), one), input.base, 2);
            _mm512_storeu_ps(target, ScaledLerp(LowShorts(pairs), HighShorts(pairs), Fractions(lanes)));
        }
    }
};

struct Avx512ShortStereoGroups : Avx512GroupBase<ShortInput<2>>
{
    ZK_TARGET_AVX512 static void Run(const ShortInput<2>& input, const CZkResampler* r, ZkAudioBuffer* out,
                                     uint32_t first, uint32_t phase, uint32_t step, uint32_t groups)
    {
        const __m512i offsets = LaneOffsets(step);
        const __m512i one = _mm512_set1_epi32(1);
        const WindowLimit limit(phase, step, groups);
        float* left = TargetOf<false>(out, r, 0, first);
        float* right = TargetOf<false>(out, r, 1, first);
        // A stereo frame is one 32-bit word: L in the low half, R in the high half.
        for (uint32_t g = 0; g < groups; ++g, phase += kAvx512Width * step, left += kAvx512Width, right += kAvx512Width)
        {
            __m512i lanes;
            __m512i previous;
            __m512i next;
            if (step <= kWindowMaxStep)
            {
                const uint32_t k0 = phase >> 16;
                lanes = LanePhases(phase & 0xFFFF, offsets);
                const __m512i relative = FrameIndices(lanes); // 0 to 30
                // Window element e is frame k0 - 1 + e: a lane's previous frame is element
                // `relative`, its next one the element after.
                const int16_t* window = input.base + 2 * static_cast<size_t>(k0 - 1);
                const uint32_t frames = limit.FramesFrom(k0);
                const __m512i low = LoadFrames(window, frames);
                const __m512i high = frames > 16 ? LoadFrames(window + 32, frames - 16) : _mm512_setzero_si512();
                previous = _mm512_permutex2var_epi32(low, relative, high);
                next = _mm512_permutex2var_epi32(low, _mm512_add_epi32(relative, one), high);
            }
            else
            {
                lanes = LanePhases(phase, offsets);
                const __m512i k = FrameIndices(lanes);
                previous = _mm512_i32gather_epi32(_mm512_sub_epi32(k, one), input.base, 4);
                next = _mm512_i32gather_epi32(k, input.base, 4);
            }
            const __m512 fractions = Fractions(lanes);
            _mm512_storeu_ps(left, ScaledLerp(LowShorts(previous), LowShorts(next), fractions));
            _mm512_storeu_ps(right, ScaledLerp(HighShorts(previous), HighShorts(next), fractions));
        }
    }
};
} // namespace

#include "ResamplerVectorKernels.h"

namespace ZkResamplerKernels
{
KernelTable MakeAvx512Table()
{
    KernelTable table = MakeAvx2Table();
    table.cells[kColumns + 0] = InterpolateVector<Avx512ShortMonoGroups>;
    table.cells[kColumns + 1] = InterpolateVector<Avx512ShortStereoGroups>;
    return table;
}
} // namespace ZkResamplerKernels
