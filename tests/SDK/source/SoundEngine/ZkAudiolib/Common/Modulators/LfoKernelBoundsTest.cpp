// The LFO kernel with what a bank may say beyond its ranges: an initial phase of any size (or not a
// number) starts inside one period, and a frame ends however many times the phase wraps in it,
// the random waveform's generator stepping once per wrap.
#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace ZK::SoundEngine;

constexpr int32_t kSine = 0;
constexpr int32_t kRandom = 5;
constexpr uint32_t kFrames = 1024;

float PeriodOf(int32_t waveform) { return waveform == kSine ? 6.2831855f : 1.0f; }

TEST(LfoKernelBounds, AnyInitialPhaseStartsInsideOnePeriod)
{
    const float phases[] = {6.387770602712562e+29f, -6.387770602712562e+29f, 1e9f, -725.0f, 725.0f,
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (int32_t waveform = kSine; waveform <= kRandom; ++waveform)
    {
        for (float degrees : phases)
        {
            const float phase = ZkModulatorMath::LfoStartPhase(waveform, degrees);
            EXPECT_GE(phase, 0.0f) << "waveform " << waveform << ", " << degrees << " degrees";
            EXPECT_LT(phase, PeriodOf(waveform)) << "waveform " << waveform << ", " << degrees << " degrees";
        }
    }
}

// A random LFO at 48 kHz or more: one wrap per sample, so a control-rate frame of n samples
// steps the generator n times at once.
ZkLfoRecord RandomLfoRecord(float phase)
{
    ZkLfoRecord record{};
    record.header.elapsedFrames = kFrames;
    record.params.depth = 1.0f;
    record.params.waveform = kRandom;
    ZkModulatorMath::ComputeLfoCoefficients(record.params.oscillator, kRandom, 96000.0f, 0.0f);
    record.params.oscillator.phase = phase;
    record.params.oscillator.randomState = 0xABCDEF;
    return record;
}

TEST(LfoKernelBounds, AFrameOfManyWrapsStepsTheGeneratorOncePerWrap)
{
    ZkLfoRecord record = RandomLfoRecord(0.5f);
    ZkLfoOutput output;
    RunLfoKernel(&record, &output, 1, kFrames);
    ZK::ZkLcg64 expected(0xABCDEF);
    for (uint32_t wrap = 0; wrap < kFrames; ++wrap)
        expected.Draw();
    EXPECT_EQ(output.oscillator.randomState, expected.State());
    EXPECT_FLOAT_EQ(output.oscillator.phase, 0.5f);
    EXPECT_GE(output.lastValue, 0.0f);
    EXPECT_LE(output.lastValue, 1.0f);
}

TEST(LfoKernelBounds, APhaseFarOutsideItsPeriodStillEndsTheFrame)
{
    // Where adding a period no longer changes a float: a count of wraps kept as a float would
    // never reach the phase's.
    for (float phase : {1.7e27f, -1.7e27f, std::numeric_limits<float>::infinity()})
    {
        ZkLfoRecord record = RandomLfoRecord(phase);
        ZkLfoOutput output;
        RunLfoKernel(&record, &output, 1, kFrames);
        EXPECT_GE(output.oscillator.phase, 0.0f) << phase;
        EXPECT_LT(output.oscillator.phase, 1.0f) << phase;
        EXPECT_TRUE(std::isfinite(output.lastValue)) << phase;
    }
}
} // namespace
