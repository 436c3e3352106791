/*
 * Exercises CZkSrcLpHpFilter, a low-pass and high-pass biquad pair, against reference output from
 * ComputeButterworthLowPass/HighPass and BiquadRunScalar. Each test sets the global DSP format to
 * 48 kHz and 1024 frames, then calls Setup with a channel layout, sets targets and runs Process on
 * PlanarBuffers. Those buffers hold seeded random samples, with guard values behind them to catch
 * stray writes. The cases cover bypass at value zero, a glide over eight 128-frame blocks, and the
 * glide, tail, fade and pass-through after a move to zero. They also cover multichannel and
 * out-of-place agreement, allocation failures, state moves, and the AVX2 and AVX-512 forms against
 * SSE.
 */
#include "MemoryMgrScope.h"

#include <MemoryMgr/ZkMemoryFaultInjection.h>
#include <Plugins/Effects/Common/ZkDspAudioFormat.h>
#include <Plugins/Effects/Common/ZkFilterCutoff.h>
#include <Plugins/Effects/Common/ZkSrcLpHpFilter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// Equals the block size passed to ZkDspAudioFormat::Set, so a full buffer here is one processing
// buffer: eight glide blocks of 128 frames.
constexpr uint16_t kFrames = 1024;
// Rate for the reference coefficients; it must match the 48000 set in SetUp or the expected
// samples would use other weights.
constexpr float kRate = 48000.0f;

// A planar buffer over its own memory, with room after the capacity to catch stray writes.
struct PlanarBuffer
{
    // Extra floats after all channels; with kGuardValue they reveal writes past the last channel.
    static constexpr size_t kGuard = 16;
    // Every float starts as this value, so frames past validFrames in each channel and the
    // trailing guard keep it unless something writes there.
    static constexpr float kGuardValue = 12345.0f;

    // Channel-major storage: channel c starts at c * maxFrames, so the stride is maxFrames even
    // when validFrames is smaller.
    std::vector<float> samples;
    ZkAudioBuffer buffer;

    // Example: stereo, maxFrames 16, validFrames 16 gives 2*16+16 = 48 floats; indices 0..31 are
    // random and 32..47 stay at kGuardValue.
    PlanarBuffer(ZkChannelConfig config, uint16_t maxFrames, uint16_t validFrames, uint32_t seed)
        : samples(config.NumChannels() * static_cast<size_t>(maxFrames) + kGuard, kGuardValue)
    {
        // A fixed seed makes each buffer reproducible, so a failure reports the same samples every
        // run; tests use distinct seeds per buffer.
        std::mt19937 generator(seed);
        std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
        for (uint32_t c = 0; c < config.NumChannels(); ++c)
            for (uint32_t k = 0; k < validFrames; ++k)
                samples[c * static_cast<size_t>(maxFrames) + k] = distribution(generator);
        // data points into this object's own vector, so a copied PlanarBuffer still points at the
        // source's samples until its data is re-pointed, as the copying tests do.
        buffer.data = samples.data();
        buffer.channelConfig = config;
        buffer.maxFrames = maxFrames;
        buffer.validFrames = validFrames;
    }
    // Uses the same maxFrames stride as the constructor's fill.
    float* Channel(uint32_t c) { return samples.data() + c * static_cast<size_t>(buffer.maxFrames); }
};

class SrcLpHpFilter : public testing::Test
{
protected:
    // The global format is set before Init, so the filter starts with 48 kHz and 1024-frame
    // buffers.
    void SetUp() override
    {
        ZkDspAudioFormat::Set(48000, 1024);
        filter.Init();
    }
    void TearDown() override { filter.Term(); }

    // Declared before filter so it is constructed first and destroyed last, outliving the filter's
    // Term in TearDown.
    MemoryMgrScope memory;
    CZkSrcLpHpFilter filter;
};

// A low-pass target of 0 on the first update bypasses the whole pair even with a nonzero high-pass
// target; the whole vector, guard included, must stay bit-identical.
TEST_F(SrcLpHpFilter, ValueZeroOnFirstUpdateBypassesAndPassesTheBufferUnchanged)
{
    ASSERT_EQ(filter.Setup(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO)), ZK_Success);
    filter.SetLowPassTarget(0.0f);
    filter.SetHighPassTarget(0.1f);
    PlanarBuffer audio(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO), kFrames, kFrames, 1);
    const std::vector<float> before = audio.samples;
    filter.Process(&audio.buffer);
    EXPECT_EQ(audio.samples, before);
    EXPECT_TRUE(filter.IsBypassed());
}

// The bypassed first buffer seeds the history; the jump to 50 then glides in eight steps, one per
// 128-frame block.
TEST_F(SrcLpHpFilter, GlideFromZeroToFiftyRunsEightBlocksOfRisingValues)
{
    const ZkChannelConfig mono = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
    ASSERT_EQ(filter.Setup(mono), ZK_Success);
    filter.SetLowPassTarget(0.0f);
    PlanarBuffer first(mono, kFrames, kFrames, 2);
    filter.Process(&first.buffer);

    // Expected: the bypassed buffer left x1 = y1 = last sample, x2 = y2 = the one before.
    BiquadLaneHistory history{};
    // Only lane 0 matters for a mono layout.
    history.x1[0] = history.y1[0] = first.Channel(0)[kFrames - 1];
    history.x2[0] = history.y2[0] = first.Channel(0)[kFrames - 2];

    PlanarBuffer second(mono, kFrames, kFrames, 3);
    std::vector<float> expected(second.Channel(0), second.Channel(0) + kFrames);
    for (uint32_t block = 0; block < 8; ++block)
    {
        const float value = 50.0f * static_cast<float>(block + 1) / 8.0f; // 6.25, 12.5, ..., 50
        const BiquadCoefficients c = ComputeButterworthLowPass(LowPassValueToHz(value, kRate), kRate);
        // The block filters its 128 frames in place and carries history into the next block, so
        // the weights change at block edges while the recurrence stays continuous.
        BiquadRunScalar(expected.data() + block * 128, expected.data() + block * 128, 128, c, history, 0);
    }
    filter.SetLowPassTarget(50.0f);
    filter.Process(&second.buffer);
    for (uint32_t k = 0; k < kFrames; ++k)
        ASSERT_NEAR(second.Channel(0)[k], expected[k], 1e-6f) << k;
    // After eight steps the current value has reached the target exactly and the counter records
    // all eight.
    EXPECT_FLOAT_EQ(filter.LowPass().Params().currentValue, 50.0f);
    EXPECT_EQ(filter.LowPass().Params().stepCounter, 8);
}

TEST_F(SrcLpHpFilter, MovingToZeroGlidesThenFiltersFourBuffersThenFadesThenPasses)
{
    const ZkChannelConfig mono = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
    ASSERT_EQ(filter.Setup(mono), ZK_Success);
    // A nonzero target on the first update makes the filter active, so the later move to zero
    // starts from a running filter.
    filter.SetLowPassTarget(60.0f);
    PlanarBuffer warmUp(mono, kFrames, kFrames, 4);
    filter.Process(&warmUp.buffer);

    filter.SetLowPassTarget(0.0f);
    // Processes a fresh buffer and checks whether its samples changed as expected; returns the
    // samples before and after.
    const auto runBuffer = [&](uint32_t seed, bool expectChanged) {
        PlanarBuffer audio(mono, kFrames, kFrames, seed);
        const std::vector<float> before = audio.samples;
        filter.Process(&audio.buffer);
        EXPECT_EQ(audio.samples != before, expectChanged) << "buffer seed " << seed;
        return std::make_pair(before, audio.samples);
    };
    runBuffer(10, true); // the glide
    // After the glide buffer, four tail buffers remain before the filter drops to bypass.
    EXPECT_EQ(filter.LowPass().Params().tailCountdown, 4);
    for (uint32_t tail = 0; tail < 4; ++tail)
    {
        EXPECT_FALSE(filter.LowPass().Params().bypassed);
        runBuffer(11 + tail, true);
    }
    EXPECT_TRUE(filter.LowPass().Params().bypassed);
    // Bypassed but not yet primed: the next buffer still carries the filter's last offset, faded
    // out.
    EXPECT_FALSE(filter.LowPass().Params().primed);

    const BiquadLaneHistory last = filter.LowPass().History()[0];
    // The last output minus the last input: the step that would appear if the filter cut out
    // abruptly.
    const float offset = last.y1[0] - last.x1[0];
    auto [input, output] = runBuffer(20, true); // the fade of the last offset
    for (uint32_t i = 0; i < kFrames; ++i)
        ASSERT_NEAR(output[i], input[i] + offset * (1.0f - static_cast<float>(i + 1) / kFrames), 1e-6f) << i;
    EXPECT_EQ(output[kFrames - 1], input[kFrames - 1]);

    // After the fade the buffer passes through unchanged.
    runBuffer(21, false);
}

// A full 8-frame buffer records x1 while bypassed; a later buffer with one valid frame must leave
// that value as it was.
TEST_F(SrcLpHpFilter, OneValidFrameWhileBypassedLeavesTheHistoryAlone)
{
    const ZkChannelConfig mono = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
    ASSERT_EQ(filter.Setup(mono), ZK_Success);
    filter.SetLowPassTarget(0.0f);
    PlanarBuffer full(mono, 8, 8, 5);
    filter.Process(&full.buffer);
    const float kept = filter.LowPass().History()[0].x1[0];
    PlanarBuffer single(mono, 8, 1, 6);
    filter.Process(&single.buffer);
    EXPECT_EQ(filter.LowPass().History()[0].x1[0], kept);
}

TEST_F(SrcLpHpFilter, MultichannelFormsMatchTheScalarRecurrencePerChannel)
{
    // Counts cover one to three leftover channels after groups of four, and layouts with none (4,
    // 8).
    for (uint32_t channels : {1u, 2u, 3u, 4u, 6u, 7u, 8u})
    {
        CZkSrcLpHpFilter pair;
        pair.Init();
        ASSERT_EQ(pair.Setup(ZkChannelConfig::Anonymous(channels)), ZK_Success);
        pair.SetLowPassTarget(40.0f);
        pair.SetHighPassTarget(30.0f);
        // 256 frames of room but 250 valid, so each channel has six guard frames that must stay
        // untouched.
        PlanarBuffer audio(ZkChannelConfig::Anonymous(channels), 256, 250, channels);
        // Copy taken before processing to feed the out-of-place run; its data is re-pointed at its
        // own samples.
        PlanarBuffer outOfPlaceIn = audio;
        outOfPlaceIn.buffer.data = outOfPlaceIn.samples.data();
        // The reference runs low-pass then high-pass from zero history at the final targets, so
        // the test expects the first update to start directly at the target without a glide.
        const BiquadCoefficients lp = ComputeButterworthLowPass(LowPassValueToHz(40.0f, kRate), kRate);
        const BiquadCoefficients hp = ComputeButterworthHighPass(HighPassValueToHz(30.0f, kRate), kRate);
        std::vector<std::vector<float>> expected;
        for (uint32_t c = 0; c < channels; ++c)
        {
            std::vector<float> channel(audio.Channel(c), audio.Channel(c) + 250);
            BiquadLaneHistory lpHistory{}, hpHistory{};
            BiquadRunScalar(channel.data(), channel.data(), 250, lp, lpHistory, 0);
            BiquadRunScalar(channel.data(), channel.data(), 250, hp, hpHistory, 0);
            expected.push_back(channel);
        }
        pair.Process(&audio.buffer);
        for (uint32_t c = 0; c < channels; ++c)
        {
            // Groups of four channels run the recurrence as the scalar form does; the channels after
            // them run the look-ahead forms, equal to it to float rounding (BiquadKernelTest bounds
            // that rounding; after the high-pass at 220 Hz the two differ by up to 1e-5 here, about
            // twice the scalar form's own distance from the exact recurrence).
            const bool inGroupOfFour = c < channels / 4 * 4;
            for (uint32_t k = 0; k < 250; ++k)
            {
                if (inGroupOfFour)
                    ASSERT_FLOAT_EQ(audio.Channel(c)[k], expected[c][k]) << channels << " channels, channel " << c;
                else
                    ASSERT_NEAR(audio.Channel(c)[k], expected[c][k], 1e-4f) << channels << " channels, channel " << c;
            }
            for (uint32_t k = 250; k < 256; ++k)
                ASSERT_EQ(audio.Channel(c)[k], PlanarBuffer::kGuardValue) << "write past the valid frames";
        }

        // The same pair of filters out of place gives the same samples.
        CZkSrcLpHpFilter outOfPlace;
        outOfPlace.Init();
        ASSERT_EQ(outOfPlace.Setup(ZkChannelConfig::Anonymous(channels)), ZK_Success);
        outOfPlace.SetLowPassTarget(40.0f);
        outOfPlace.SetHighPassTarget(30.0f);
        // Tightly packed with a 250-frame stride, hence the index c * 250 + k below.
        std::vector<float> scratch(channels * 250);
        ZkAudioBuffer target;
        target.AttachData(scratch.data(), 250, ZkChannelConfig::Anonymous(channels));
        outOfPlaceIn.buffer.validFrames = 250;
        outOfPlace.ProcessOutOfPlace(&outOfPlaceIn.buffer, &target);
        // Exact equality: out-of-place output must match the in-place result bit for bit.
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t k = 0; k < 250; ++k)
                ASSERT_EQ(scratch[c * 250 + k], audio.Channel(c)[k]);
        pair.Term();
        outOfPlace.Term();
    }
}

TEST_F(SrcLpHpFilter, SetupFailsCleanlyWhenAnyAllocationFails)
{
    using namespace ZK::MemoryMgr::FaultInjection;
    // Fails the n-th allocation from the processing-plugin pool for n = 1..4; after each failure
    // Setup must report ZK_Fail and neither filter may keep memory.
    for (uint32_t n = 1; n <= 4; ++n)
    {
        // Scoped, so the injected failure ends with each iteration.
        ScopedAllocationFailure failure(ZkMemID_ProcessingPlugins, n);
        EXPECT_EQ(filter.Setup(ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1)), ZK_Fail) << n;
        EXPECT_FALSE(filter.LowPass().HasMemory());
        EXPECT_FALSE(filter.HighPass().HasMemory());
        EXPECT_TRUE(filter.IsBypassed()) << "memory missing counts as bypassed";
    }
}

TEST_F(SrcLpHpFilter, KeepStateCurrentResetAndMoveFrom)
{
    const ZkChannelConfig stereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);
    ASSERT_EQ(filter.Setup(stereo), ZK_Success);
    PlanarBuffer audio(stereo, 16, 16, 8);
    // Passing 1 fills the high-pass history of channel 1 from the last samples, with y values
    // mirroring x as after a bypass; channel 0 stays zero.
    filter.KeepStateCurrent(&audio.buffer, 1);
    const BiquadLaneHistory& h = filter.HighPass().History()[0];
    EXPECT_EQ(h.x1[1], audio.Channel(1)[15]);
    EXPECT_EQ(h.y2[1], audio.Channel(1)[14]);
    EXPECT_EQ(h.x1[0], 0.0f);

    CZkSrcLpHpFilter other;
    other.Init();
    // Memory, layout and history move to other; the source is left without memory.
    other.MoveFrom(filter);
    EXPECT_FALSE(filter.HasAllMemory());
    ASSERT_TRUE(other.HasAllMemory());
    EXPECT_EQ(other.GetChannelConfig(), stereo);
    EXPECT_EQ(other.HighPass().History()[0].x1[1], audio.Channel(1)[15]);

    // Cleared first so that Reset setting it back to 1 is observable.
    other.LowPass().Params().first = 0;
    other.Reset();
    EXPECT_EQ(other.LowPass().Params().first, 1);
    EXPECT_EQ(other.HighPass().History()[0].x1[1], 0.0f);
    other.Term();
}
} // namespace

// The wide forms (AVX2, and AVX-512 where the processor has it) inside the filter pair, against the
// SSE forms: a jump, a glide over the blocks of a buffer and a steady buffer of 1023 frames (odd
// tails), for every channel count whose channels after the groups of four take them. Each form's
// weights are those of the forms in use when they were computed, so the two filters are processed
// with the choice switched between them.
TEST_F(SrcLpHpFilter, WideFormsFollowTheSseFormsThroughJumpsAndGlides)
{
    // The wide forms need AVX2 and FMA; without them the test is skipped rather than failed.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no AVX2 and FMA on this processor";
    std::vector<BiquadForms> wideForms = {BiquadForms::Avx2};
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        wideForms.push_back(BiquadForms::Avx512);
    for (BiquadForms wideForm : wideForms)
        for (uint32_t channels : {1u, 2u, 3u, 7u})
        {
            const ZkChannelConfig config = ZkChannelConfig::Anonymous(channels);
            CZkSrcLpHpFilter wide, sse;
            wide.Init();
            sse.Init();
            ASSERT_EQ(wide.Setup(config), ZK_Success);
            ASSERT_EQ(sse.Setup(config), ZK_Success);
            // Per buffer: a jump to 40/20, a glide to 70/35 over the blocks, then a steady buffer
            // at the same targets.
            const float lowPass[] = {40.0f, 70.0f, 70.0f};
            const float highPass[] = {20.0f, 35.0f, 35.0f};
            for (uint32_t buffer = 0; buffer < 3; ++buffer)
            {
                // 1023 valid frames leave odd tails in the blocks; frame 1023 keeps the guard
                // value in both copies.
                PlanarBuffer wideAudio(config, kFrames, kFrames - 1, 50 + buffer);
                PlanarBuffer sseAudio = wideAudio;
                sseAudio.buffer.data = sseAudio.samples.data();
                for (CZkSrcLpHpFilter* f : {&wide, &sse})
                {
                    f->SetLowPassTarget(lowPass[buffer]);
                    f->SetHighPassTarget(highPass[buffer]);
                }
                // The form choice is global, so it is switched just before each filter's Process,
                // keeping each filter on the forms its weights were computed with.
                BiquadUseForms(wideForm);
                wide.Process(&wideAudio.buffer);
                BiquadUseForms(BiquadForms::Sse);
                sse.Process(&sseAudio.buffer);
                for (uint32_t c = 0; c < channels; ++c)
                    for (uint32_t k = 0; k < kFrames; ++k)
                        ASSERT_NEAR(wideAudio.Channel(c)[k], sseAudio.Channel(c)[k], 1e-4f)
                            << static_cast<int>(wideForm) << " forms, " << channels << " channels, buffer " << buffer
                            << ", channel " << c << ", frame " << k;
            }
            wide.Term();
            sse.Term();
        }
}
