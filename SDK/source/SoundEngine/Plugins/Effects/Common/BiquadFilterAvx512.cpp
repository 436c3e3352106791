// The widest (AVX-512) look-ahead form of the biquad: one channel, sixteen frames per step. As in
// the eight-frame AVX2 form, the step's input part (the sixteen input rows, x[n - 1] and x[n - 2],
// summed as a tree) does not depend on the previous step, and the loop-carried chain is the state
// update's two multiply-adds; that chain now advances sixteen frames, so a filtered channel is
// bound by the multiply-adds of the input part rather than by the chain.
#include "BiquadFilterSimd.h"

#include "Platform/ZkAvx512Intrinsics.h"
#include "Platform/ZkSimdTarget.h"

namespace
{
constexpr uint32_t kFrames = 16;

struct WidestState
{
    __m512 lastY1, lastStep, stepY1, stepStep;

    ZK_TARGET_AVX512 explicit WidestState(const BiquadStateWeights& w)
        : lastY1(_mm512_set1_ps(w.lastY1)), lastStep(_mm512_set1_ps(w.lastStep)), stepY1(_mm512_set1_ps(w.stepY1)),
          stepStep(_mm512_set1_ps(w.stepStep))
    {
    }

    // y1 and step (broadcast) advance to the last frame of the step; last and beforeLast are the
    // input parts of the step's last two frames, broadcast.
    ZK_TARGET_AVX512 void Advance(__m512& y1, __m512& step, __m512 last, __m512 beforeLast) const
    {
        const __m512 nextY1 = _mm512_add_ps(_mm512_fmadd_ps(lastY1, y1, last), _mm512_mul_ps(lastStep, step));
        step = _mm512_add_ps(_mm512_fmadd_ps(stepY1, y1, _mm512_sub_ps(last, beforeLast)), _mm512_mul_ps(stepStep, step));
        y1 = nextY1;
    }
};
} // namespace

ZK_TARGET_AVX512 void BiquadRunSingleAvx512(const float* in, float* out, uint32_t frames, const BiquadCoefficients& c,
                                            const BiquadSixteenFrameWeights& w, BiquadLaneHistory& history,
                                            uint32_t lane)
{
    uint32_t k = 0;
    if (frames >= kFrames)
    {
        __m512 rows[kFrames];
        for (uint32_t i = 0; i < kFrames; ++i)
            rows[i] = _mm512_loadu_ps(w.InputRow(static_cast<int>(i)));
        const __m512 wX1 = _mm512_loadu_ps(w.x1), wX2 = _mm512_loadu_ps(w.x2);
        const __m512 wY1 = _mm512_loadu_ps(w.y1), wStep = _mm512_loadu_ps(w.step);
        const WidestState state(w.state);
        const __m512i lastLane = _mm512_set1_epi32(15), beforeLastLane = _mm512_set1_epi32(14);
        __m512 x1 = _mm512_set1_ps(history.x1[lane]);
        __m512 x2 = _mm512_set1_ps(history.x2[lane]);
        __m512 y1 = _mm512_set1_ps(history.y1[lane]);
        __m512 step = _mm512_set1_ps(history.y1[lane] - history.y2[lane]);
        __m512 y = _mm512_setzero_ps();
        for (; k + kFrames <= frames; k += kFrames)
        {
            const float* x = in + k;
            // Every input is read before the step's outputs are stored (in place is allowed).
            // Four sums of four rows each keep the tree shallow; they are written out because the
            // compiler keeps a loop over an array of sums in memory, not in registers.
            const __m512 x14 = _mm512_set1_ps(x[14]), x15 = _mm512_set1_ps(x[15]);
            __m512 sum0 = _mm512_mul_ps(rows[0], _mm512_set1_ps(x[0]));
            __m512 sum1 = _mm512_mul_ps(rows[1], _mm512_set1_ps(x[1]));
            __m512 sum2 = _mm512_mul_ps(rows[2], _mm512_set1_ps(x[2]));
            __m512 sum3 = _mm512_mul_ps(rows[3], _mm512_set1_ps(x[3]));
            sum0 = _mm512_fmadd_ps(rows[4], _mm512_set1_ps(x[4]), sum0);
            sum1 = _mm512_fmadd_ps(rows[5], _mm512_set1_ps(x[5]), sum1);
            sum2 = _mm512_fmadd_ps(rows[6], _mm512_set1_ps(x[6]), sum2);
            sum3 = _mm512_fmadd_ps(rows[7], _mm512_set1_ps(x[7]), sum3);
            sum0 = _mm512_fmadd_ps(rows[8], _mm512_set1_ps(x[8]), sum0);
            sum1 = _mm512_fmadd_ps(rows[9], _mm512_set1_ps(x[9]), sum1);
            sum2 = _mm512_fmadd_ps(rows[10], _mm512_set1_ps(x[10]), sum2);
            sum3 = _mm512_fmadd_ps(rows[11], _mm512_set1_ps(x[11]), sum3);
            sum0 = _mm512_fmadd_ps(rows[12], _mm512_set1_ps(x[12]), sum0);
            sum1 = _mm512_fmadd_ps(rows[13], _mm512_set1_ps(x[13]), sum1);
            sum2 = _mm512_fmadd_ps(rows[14], x14, sum2);
            sum3 = _mm512_fmadd_ps(rows[15], x15, sum3);
            sum2 = _mm512_fmadd_ps(wX1, x1, sum2);
            sum3 = _mm512_fmadd_ps(wX2, x2, sum3);
            const __m512 inputPart = _mm512_add_ps(_mm512_add_ps(sum0, sum1), _mm512_add_ps(sum2, sum3));
            y = _mm512_fmadd_ps(wStep, step, _mm512_fmadd_ps(wY1, y1, inputPart));
            _mm512_storeu_ps(out + k, y);
            state.Advance(y1, step, _mm512_permutexvar_ps(lastLane, inputPart),
                          _mm512_permutexvar_ps(beforeLastLane, inputPart));
            x1 = x15;
            x2 = x14;
        }
        alignas(64) float outputs[kFrames];
        _mm512_store_ps(outputs, y);
        history.x1[lane] = _mm512_cvtss_f32(x1);
        history.x2[lane] = _mm512_cvtss_f32(x2);
        history.y1[lane] = outputs[15];
        history.y2[lane] = outputs[14];
    }
    if (k < frames)
        BiquadRunScalar(in + k, out + k, frames - k, c, history, lane);
}
