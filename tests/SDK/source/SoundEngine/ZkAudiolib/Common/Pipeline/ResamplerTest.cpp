/*
 * Exercises CZkResampler, which turns interleaved 16-bit or planar float input into planar float
 * output with a pitch in cents. Setup takes the input format and the output rate and sets
 * rateRatio. SetPitch turns cents and that ratio into a 16.16 step, where 0x10000 reads one input
 * frame per output frame, and picks a kernel row: copy, fixed step or glide. Execute, or
 * ExecuteWith a given kernel table, consumes in.validFrames and fills the output up to
 * framesWanted. It answers ZK_DataReady when the block is full, after which ResetOffsets must
 * start the next block, and ZK_DataNeeded when the input runs out first. Every form from
 * RunnableTables is checked against the first form and against arithmetic models.
 */
#include "ResamplerTestSupport.h"

#include <MemoryMgr/ZkMemoryFaultInjection.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
using namespace ResamplerTest;

TEST_F(Resampler, PitchZeroAtEqualRatesCopiesTheInputAsFloats)
{
    // At equal rates and 0 cents the step is exactly 0x10000 and the copy row is chosen. Each
    // 16-bit sample must come out as exactly itself divided by 32768.
    ASSERT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO), 16), kEngineRate), ZK_Success);
    resampler.SetPitch(0.0f, true);
    EXPECT_EQ(resampler.currentStep, 0x10000);
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowCopy);
    std::vector<int16_t> input = RandomShorts(2 * 256, 1);
    ZkAudioBuffer in = InputBlock(input.data(), ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO), 256);
    OutputBlock out(2, 256);
    resampler.framesWanted = 256;
    // 256 input frames fill the 256 wanted, so a single call answers DataReady and consumes all
    // the input.
    EXPECT_EQ(resampler.Execute(&in, &out.buffer), ZK_DataReady);
    for (uint32_t k = 0; k < 256; ++k)
    {
        ASSERT_EQ(out.At(0, k), input[2 * k] / 32768.0f);
        ASSERT_EQ(out.At(1, k), input[2 * k + 1] / 32768.0f);
    }
    EXPECT_EQ(in.validFrames, 0);
    // A call with no input left answers ZK_NoMoreData.
    EXPECT_EQ(resampler.Execute(&in, &out.buffer), ZK_NoMoreData);
}

TEST_F(Resampler, OctaveUpTakesEveryOtherFrameStartingAtFrameZero)
{
    ASSERT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 32), kEngineRate), ZK_Success);
    // 1200 cents is one octave up: a step of 0x20000, two input frames per output frame.
    resampler.SetPitch(1200.0f, true);
    EXPECT_EQ(resampler.currentStep, 0x20000);
    std::vector<float> input(512);
    for (uint32_t k = 0; k < 512; ++k)
        input[k] = static_cast<float>(k);
    ZkAudioBuffer in = InputBlock(input.data(), ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 512);
    OutputBlock out(1, 1024);
    resampler.framesWanted = 1024;
    // 512 input frames give only 256 of the 1024 frames wanted, so the call answers DataNeeded
    // with a partial block. Output frame k reads input frame 2k, starting at frame 0.
    EXPECT_EQ(resampler.Execute(&in, &out.buffer), ZK_DataNeeded);
    EXPECT_EQ(out.buffer.validFrames, 256);
    for (uint32_t k = 0; k < 256; ++k)
        ASSERT_EQ(out.At(0, k), 2.0f * k);
}

TEST_F(Resampler, StepFromRateRatio)
{
    ASSERT_EQ(resampler.Setup(Format(44100, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 16), kEngineRate), ZK_Success);
    // 44100 / 48000 = 0.91875.
    EXPECT_FLOAT_EQ(resampler.rateRatio, 0.91875f);
    resampler.SetPitch(0.0f, true);
    // The step is the ratio in 16.16, rounded to nearest: 0.91875 × 65536 = 60211.2, giving 60211.
    // That is not 0x10000, so the fixed-step row is chosen rather than copy.
    EXPECT_EQ(resampler.currentStep, static_cast<int32_t>(0.91875f * 65536.0f + 0.5f));
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowFixedStep);
    // The test expects GetPitchRatio near 1 here, so it reports the pitch alone, without the rate
    // ratio.
    EXPECT_NEAR(resampler.GetPitchRatio(), 1.0f, 1e-5f);
}

TEST_F(Resampler, GlideReachesItsTargetAfter1024OutputFramesAt48kHz)
{
    ASSERT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 32), kEngineRate), ZK_Success);
    // The first SetPitch sets the step at once. The second starts a glide from 0x10000, as the
    // checks below show.
    resampler.SetPitch(0.0f, true);
    resampler.SetPitch(100.0f, true);
    // 100 cents is 100/1200 of an octave: 2^(1/12) × 65536 ≈ 69432.97, which rounds to 69433.
    const int32_t target = static_cast<int32_t>(std::exp2(100.0f * 0.00083333335f) * 65536.0f + 0.5f);
    EXPECT_EQ(resampler.targetStep, target);
    EXPECT_EQ(resampler.currentStep, 0x10000);
    EXPECT_EQ(resampler.glideCounter, 0u);
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowGlide);

    std::vector<float> input(4096, 0.25f);
    ZkAudioBuffer in = InputBlock(input.data(), ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 4096);
    // At 48 kHz the glide lasts 1024 output frames, so after 1023 frames one glide frame is left.
    OutputBlock out(1, 1023);
    resampler.framesWanted = 1023;
    resampler.Execute(&in, &out.buffer);
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowGlide) << "one frame of glide left";
    OutputBlock more(1, 8);
    // The output block is full, so offsets must be reset before the next call. The one remaining
    // frame ends the glide exactly on the target and switches to the fixed-step row.
    resampler.ResetOffsets();
    resampler.framesWanted = 1;
    resampler.Execute(&in, &more.buffer);
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowFixedStep);
    EXPECT_EQ(resampler.currentStep, target);
}

TEST_F(Resampler, NewPitchMidGlideStartsFromTheStepReached)
{
    ASSERT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 32), kEngineRate), ZK_Success);
    resampler.SetPitch(0.0f, true);
    resampler.SetPitch(1200.0f, true); // 0x10000 -> 0x20000
    // Set by hand to a quarter of the 1024-frame glide from 0x10000 to 0x20000.
    resampler.glideCounter = 256;      // a quarter of the way
    resampler.SetPitch(-1200.0f, true);
    // A new pitch starts from the step at the counter: 0x10000 + (0x20000 - 0x10000) × 256 / 1024
    // = 0x14000. It heads for 0x8000, an octave down, with the counter back at 0.
    EXPECT_EQ(resampler.currentStep, 0x10000 + 0x10000 / 4);
    EXPECT_EQ(resampler.targetStep, 0x8000);
    EXPECT_EQ(resampler.glideCounter, 0u);
    // With false the step is set at once and the glide is dropped. 0 cents at equal rates goes
    // back to the copy row.
    resampler.SetPitch(0.0f, false);
    EXPECT_EQ(resampler.currentStep, 0x10000);
    EXPECT_EQ(resampler.kernelRow, CZkResampler::kRowCopy);
}

// An output rate, the glide increment Setup must derive for it, and the number of single-frame
// calls until the glide ends.
struct GlideRateCase
{
    uint32_t outputRate;
    uint32_t expectedIncrement;
    uint32_t framesToFinish;
};

class GlideLength : public testing::TestWithParam<GlideRateCase>
{
};

// 16000 Hz: increment 3, 342 frames. Above 48 kHz the literal increment 48000 / rate would be 0 and
// the glide would never end; it is at least 1, so the glide ends after 1024 output frames.
TEST_P(GlideLength, GlideEndsAfterTheExpectedOutputFrames)
{
    const GlideRateCase& c = GetParam();
    // A parameterised test has no fixture resampler, so it makes its own. Input and output share
    // the case's rate, so only the pitch moves the step, and it must be terminated at the end.
    CZkResampler r;
    r.Init();
    ASSERT_EQ(r.Setup(Format(c.outputRate, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 32), c.outputRate), ZK_Success);
    EXPECT_EQ(r.glideIncrement, c.expectedIncrement);
    r.SetPitch(0.0f, true);
    r.SetPitch(50.0f, true);
    std::vector<float> input(8192, 0.5f);
    ZkAudioBuffer in = InputBlock(input.data(), ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 8192);
    uint32_t frames = 0;
    OutputBlock out(1, 1);
    // One output frame per call counts the glide in output frames. The cap of 5000 stops the loop
    // if the glide never ends.
    while (r.kernelRow == CZkResampler::kRowGlide && frames < 5000)
    {
        r.ResetOffsets();
        r.framesWanted = 1;
        r.Execute(&in, &out.buffer);
        ++frames;
    }
    EXPECT_EQ(frames, c.framesToFinish);
    r.Term();
}

INSTANTIATE_TEST_SUITE_P(Rates, GlideLength,
                         testing::Values(GlideRateCase{48000, 1, 1024}, GlideRateCase{16000, 3, 342},
                                         GlideRateCase{96000, 1, 1024}, GlideRateCase{192000, 1, 1024}));

TEST_F(Resampler, FivePointOneShortInterleavedComesOutInPipelineOrder)
{
    // The six-channel mask whose interleaved order is listed below.
    const ZkChannelConfig surround = ZkChannelConfig::FromMask(0x60F);
    ASSERT_EQ(resampler.Setup(Format(kEngineRate, surround, 16), kEngineRate), ZK_Success);
    resampler.SetPitch(0.0f, true);
    // Interleaved FL FR FC LFE SL SR carry 100, 200, ... 600.
    std::vector<int16_t> input;
    for (uint32_t k = 0; k < 16; ++k)
        for (int16_t v : {100, 200, 300, 400, 500, 600})
            input.push_back(v);
    ZkAudioBuffer in = InputBlock(input.data(), surround, 16);
    OutputBlock out(6, 16);
    resampler.framesWanted = 16;
    resampler.Execute(&in, &out.buffer);
    // The output order moves LFE from fourth place to last. Every frame carries the same values,
    // so frame 5 serves as any frame.
    const int16_t pipeline[6] = {100, 200, 300, 500, 600, 400}; // FL FR FC SL SR LFE
    for (uint32_t c = 0; c < 6; ++c)
        EXPECT_EQ(out.At(c, 5), pipeline[c] / 32768.0f) << c;
}

TEST_F(Resampler, SetupFailures)
{
    // 24-bit samples have no kernels. Setup fails and records the unsupported column.
    EXPECT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(2), 24), kEngineRate), ZK_Fail);
    EXPECT_EQ(resampler.kernelColumn, ZkResamplerKernels::kUnsupportedColumn);
    // An output rate of 0 fails too.
    EXPECT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(2), 16), 0), ZK_Fail);
    {
        // Failing the first ZkMemID_Processing allocation makes the 12-channel float Setup fail.
        // The scope ends the injection before the retry.
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_Processing, 1);
        EXPECT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(12), 32), kEngineRate), ZK_Fail);
    }
    EXPECT_EQ(resampler.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(12), 32), kEngineRate), ZK_Success);
    // After the retry succeeds, the resampler owns the memory it allocated.
    EXPECT_EQ(resampler.ownsMemory, 1);
}

struct FormCase
{
    uint32_t bits;
    uint32_t channels;
    float cents;
};

class ResamplerForms : public testing::TestWithParam<FormCase>
{
};

// Every form (scalar reference, SSE, AVX2 and AVX-512 where this processor has them) over blocks
// of uneven sizes: the forms agree with each other, and blocks of any size give the same stream as
// one big block.
TEST_P(ResamplerForms, AgreeAndAreContinuousAcrossBlocks)
{
    const FormCase& c = GetParam();
    // This test has no fixture, so it starts the memory manager itself and stops it at the end,
    // after every resampler has been terminated.
    ZkMemSettings settings;
    ZK::MemoryMgr::GetDefaultSettings(settings);
    ASSERT_EQ(ZK::MemoryMgr::Init(&settings), ZK_Success);
    ZK::MemoryMgr::InitForThread();

    // 3001 is exactly the sum of blockSizes, so the blocks cover the whole input.
    constexpr uint32_t kInputFrames = 3001;
    const ZkChannelConfig config = ZkChannelConfig::Anonymous(c.channels);
    // Seeded by the channel count, so every form gets the same input.
    std::vector<int16_t> shorts = RandomShorts(kInputFrames * c.channels, c.channels);
    const std::vector<float> floats = PlanarFloats(shorts, c.channels);

    std::vector<std::pair<const char*, ZkResamplerKernels::KernelTable>> tables;
    for (const auto& table : RunnableTables())
        tables.push_back({kTableNames[tables.size()], table});

    // Input blocks of uneven sizes (the float blocks are planar copies of their frames), output
    // blocks of 256 frames.
    const uint16_t blockSizes[] = {1, 7, 64, 129, 500, 3, 1000, 1297};
    std::vector<std::vector<float>> results;
    for (const auto& [name, table] : tables)
    {
        CZkResampler r;
        r.Init();
        ASSERT_EQ(r.Setup(Format(44100, config, c.bits), kEngineRate), ZK_Success);
        r.SetPitch(c.cents, true);
        // 8192 frames per channel leaves room for the longest output here. At -700 cents the step
        // is about 0.91875 × 0.667 ≈ 0.61, which gives about 4900 frames from 3001.
        std::vector<float> stream(c.channels * 8192, 0.0f);
        size_t produced = 0;
        OutputBlock out(c.channels, 256);
        r.framesWanted = 256;
        uint32_t consumedFrames = 0;
        for (uint16_t size : blockSizes)
        {
            std::vector<int16_t> shortBlock(shorts.begin() + consumedFrames * c.channels,
                                            shorts.begin() + (consumedFrames + size) * c.channels);
            std::vector<float> floatBlock(size * c.channels);
            for (uint32_t ch = 0; ch < c.channels; ++ch)
                for (uint32_t k = 0; k < size; ++k)
                    floatBlock[ch * size + k] = floats[ch * kInputFrames + consumedFrames + k];
            consumedFrames += size;
            ZkAudioBuffer in = InputBlock(c.bits == 16 ? static_cast<void*>(shortBlock.data()) : floatBlock.data(), config, size);
            while (in.validFrames > 0)
            {
                // Only full 256-frame blocks are collected, so produced stays a multiple of 256
                // and a final partial block is left out.
                if (r.ExecuteWith(table, &in, &out.buffer) == ZK_DataReady)
                {
                    for (uint32_t ch = 0; ch < c.channels; ++ch)
                        for (uint32_t k = 0; k < 256; ++k)
                            stream[ch * 8192 + produced + k] = out.At(ch, k);
                    produced += 256;
                    r.ResetOffsets();
                }
            }
        }
        r.Term();
        stream.resize(c.channels * 8192);
        results.push_back(stream);
        // The shortest case is 1500 cents: a step of about 2.18 gives about 1370 frames, of which
        // 1280 are collected.
        EXPECT_GE(produced, 1024u) << name;

        if (c.cents == 0.0f)
        {
            // At 0 cents the stream must match the fixed-step model, to within 2e-6, at the step
            // StepFromCents gives for 44100 to 48000.
            const uint32_t step = static_cast<uint32_t>(CZkResampler::StepFromCents(0.0f, 44100.0f / 48000.0f));
            for (uint32_t ch = 0; ch < c.channels; ++ch)
            {
                const std::vector<float> channel(floats.begin() + ch * kInputFrames, floats.begin() + (ch + 1) * kInputFrames);
                const std::vector<double> model = ModelFixedStep(channel, step, produced);
                for (size_t j = 0; j < produced; ++j)
                    ASSERT_NEAR(stream[ch * 8192 + j], model[j], 2e-6) << name << " channel " << ch << " frame " << j;
            }
        }
    }
    // Every later form is compared with the first, sample by sample, including the zero tail past
    // produced.
    for (size_t form = 1; form < results.size(); ++form)
        for (size_t i = 0; i < results[0].size(); ++i)
            ASSERT_NEAR(results[form][i], results[0][i], 2e-6f) << tables[form].first << " sample " << i;

    ZK::MemoryMgr::TermForThread();
    ZK::MemoryMgr::Term();
}

// The 16-bit mono and stereo cells also pitched down, up within the window (a step below 2.0) and
// up beyond it (about 2.2: gathers).
INSTANTIATE_TEST_SUITE_P(Cells, ResamplerForms,
                         testing::Values(FormCase{16, 1, 0.0f}, FormCase{16, 2, 0.0f}, FormCase{16, 3, 0.0f},
                                         FormCase{16, 6, -350.0f}, FormCase{32, 1, 0.0f}, FormCase{32, 2, 0.0f},
                                         FormCase{32, 5, 0.0f}, FormCase{32, 8, 700.0f}, FormCase{16, 12, 0.0f},
                                         FormCase{32, 12, 0.0f}, FormCase{16, 1, -700.0f}, FormCase{16, 1, 700.0f},
                                         FormCase{16, 1, 1500.0f}, FormCase{16, 2, -700.0f}, FormCase{16, 2, 700.0f},
                                         FormCase{16, 2, 1500.0f}));

// A resampler after Init and Setup for input at the engine's rate, running a fixed step from the
// start (no glide), with output blocks of framesWanted frames; answers Setup's result.
ZKRESULT StartFixedStep(CZkResampler& r, uint32_t bits, uint32_t channels, int32_t step, uint32_t framesWanted)
{
    // Init is called here, so a freshly constructed resampler is enough.
    r.Init();
    const ZKRESULT result = r.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(channels), bits), kEngineRate);
    r.SetPitch(0.0f, true);
    // Overrides the step SetPitch chose and forces the fixed-step row. Any step, including ones no
    // cents value reaches exactly, then runs without a glide.
    r.currentStep = r.targetStep = step;
    r.kernelRow = CZkResampler::kRowFixedStep;
    r.framesWanted = framesWanted;
    return result;
}

// The vector forms read a window of input frames up to a step of 2.0 and gather each lane's frames
// above it: steps on both sides of that edge, for every fixed-step cell, over uneven input blocks
// (the block ends cut groups short) must give the scalar form's stream.
TEST_F(Resampler, FixedStepFormsMatchTheScalarFormAroundTheWindowEdge)
{
    constexpr uint32_t kFrames = 700;
    constexpr uint16_t kOutputBlock = 61;
    // Sums to 700, the whole input.
    const uint16_t blockSizes[] = {1, 250, 17, 432};
    // 0x20000 is a step of 2.0, the window edge, with 0x1FFFF and 0x20001 on either side. 0x5000
    // (0.3125) lies far below it, and 0x2C000 (2.75) and 0x70000 (7.0) lie in the gather range.
    const int32_t steps[] = {0x5000, 0x1FFFF, 0x20000, 0x20001, 0x2C000, 0x70000};
    const std::vector<ZkResamplerKernels::KernelTable> tables = RunnableTables();
    for (uint32_t bits : {16u, 32u})
        for (uint32_t channels : {1u, 2u, 3u, 6u})
            for (int32_t step : steps)
            {
                // Seeded per bits and channels cell, so every form of a cell gets the same input.
                const std::vector<int16_t> shorts = RandomShorts(channels * kFrames, channels * 7 + bits);
                std::vector<std::vector<float>> streams;
                for (const auto& table : tables)
                {
                    CZkResampler r;
                    ASSERT_EQ(StartFixedStep(r, bits, channels, step, kOutputBlock), ZK_Success);
                    OutputBlock out(channels, kOutputBlock);
                    std::vector<float> stream;
                    uint32_t start = 0;
                    for (uint16_t size : blockSizes)
                    {
                        std::vector<int16_t> shortBlock(shorts.begin() + start * channels, shorts.begin() + (start + size) * channels);
                        std::vector<float> floatBlock = PlanarFloats(shortBlock, channels);
                        start += size;
                        ZkAudioBuffer in = InputBlock(bits == 16 ? static_cast<void*>(shortBlock.data()) : floatBlock.data(),
                                                      ZkChannelConfig::Anonymous(channels), size);
                        while (in.validFrames > 0)
                        {
                            // A call can stop with a partly filled output block when the input
                            // runs out. Only frames from the offset where the call started are
                            // new, so collecting from 0 would duplicate frames.
                            const uint32_t before = r.outputOffset;
                            const ZKRESULT result = r.ExecuteWith(table, &in, &out.buffer);
                            for (uint32_t k = before; k < out.buffer.validFrames; ++k)
                                for (uint32_t ch = 0; ch < channels; ++ch)
                                    stream.push_back(out.At(ch, k));
                            if (result == ZK_DataReady)
                                r.ResetOffsets();
                        }
                    }
                    r.Term();
                    streams.push_back(stream);
                }
                // Ensures the comparison covers a real stream and not a near-empty one.
                ASSERT_GT(streams[0].size(), 64u);
                for (size_t form = 1; form < streams.size(); ++form)
                {
                    // Every form consumes the same input, so each must produce exactly as many
                    // samples as the first.
                    ASSERT_EQ(streams[form].size(), streams[0].size()) << kTableNames[form];
                    for (size_t i = 0; i < streams[0].size(); ++i)
                        ASSERT_NEAR(streams[form][i], streams[0][i], 2e-6f)
                            << kTableNames[form] << ", " << bits << " bits, " << channels << " channels, step " << step << ", sample " << i;
                }
            }
}

// A vector form runs one more group as soon as the block is long enough for that group's reads, so
// at every block length where the group count grows, the last group reads up to the block's last
// sample exactly. Over every block length in a range, each fixed-step form must give the scalar
// form's frames and read position, and read nothing past the block (the block ends where an
// inaccessible page begins).
TEST_F(Resampler, FixedStepFormsReadUpToTheLastInputFrameAndNoFurther)
{
    constexpr uint16_t kLongestBlock = 128;
    constexpr uint16_t kOutputFrames = 512; // room for every frame: the input runs out first
    const int32_t steps[] = {0x8000, 0x1FFFF, 0x20000, 0x20001, 0x30000};
    // Lane 0 on a whole frame, between frames, and just before the next frame (at a step of 2.0, the
    // last lane of a group then reads the farthest frame of the group's window).
    const uint32_t startPhases[] = {0x10000, 0x1C3A7, 0x1FFFF};
    const std::vector<ZkResamplerKernels::KernelTable> tables = RunnableTables();
    // Room for the largest block: 3 channels × 128 frames of floats. Place puts the data so its
    // end meets the inaccessible page, so a read past the block's last sample faults.
    BlockBeforeGuardPage memory(3 * kLongestBlock * sizeof(float));
    for (uint32_t bits : {16u, 32u})
        for (uint32_t channels : {1u, 2u, 3u})
            for (int32_t step : steps)
                for (uint32_t startPhase : startPhases)
                    for (uint16_t frames = 1; frames <= kLongestBlock; ++frames)
                    {
                        // Seeded by the block length, so all forms of a cell share the block.
                        const std::vector<int16_t> shorts = RandomShorts(channels * frames, frames);
                        void* block = bits == 16 ? static_cast<void*>(memory.Place(shorts)) : memory.Place(PlanarFloats(shorts, channels));
                        std::vector<float> reference;
                        uint32_t referencePhase = 0;
                        for (size_t form = 0; form < tables.size(); ++form)
                        {
                            CZkResampler r;
                            ASSERT_EQ(StartFixedStep(r, bits, channels, step, kOutputFrames), ZK_Success);
                            // Set after StartFixedStep, so lane 0 starts at the case's phase.
                            r.phase = startPhase;
                            ZkAudioBuffer in = InputBlock(block, ZkChannelConfig::Anonymous(channels), frames);
                            OutputBlock out(channels, kOutputFrames);
                            // At most 128 input frames at a step of at least 0x8000 (0.5) give at
                            // most 256 output frames, fewer than 512. Every call must therefore
                            // run out of input.
                            ASSERT_EQ(r.ExecuteWith(tables[form], &in, &out.buffer), ZK_DataNeeded);
                            std::vector<float> produced;
                            for (uint32_t ch = 0; ch < channels; ++ch)
                                for (uint32_t k = 0; k < out.buffer.validFrames; ++k)
                                    produced.push_back(out.At(ch, k));
                            r.Term();
                            // The first form's frames and end phase are the reference for the
                            // others.
                            if (form == 0)
                            {
                                reference = produced;
                                referencePhase = r.phase;
                                continue;
                            }
                            const auto where = [&] {
                                return testing::Message() << kTableNames[form] << ", " << bits << " bits, " << channels
                                                          << " channels, step " << step << ", start " << startPhase
                                                          << ", block of " << frames;
                            };
                            // Equal end phases mean every form stopped at the same read position,
                            // so a following block would continue from the same place.
                            ASSERT_EQ(r.phase, referencePhase) << where();
                            ASSERT_EQ(produced.size(), reference.size()) << where();
                            for (size_t i = 0; i < reference.size(); ++i)
                                ASSERT_NEAR(produced[i], reference[i], 2e-6f) << where() << ", sample " << i;
                        }
                    }
}

TEST_F(Resampler, CopyFormsReproduceTheInputAcrossOutputBlocks)
{
    // Equal rates and pitch 0: the copy kernels of every form, 16-bit mono/stereo/N and float.
    constexpr uint16_t kFrames = 300;
    constexpr uint16_t kBlock = 77; // not a multiple of any vector width
    for (uint32_t bits : {16u, 32u})
        for (uint32_t channels : {1u, 2u, 5u})
            for (const auto& table : RunnableTables())
            {
                std::vector<int16_t> shorts = RandomShorts(channels * kFrames, channels + bits);
                std::vector<float> floats = PlanarFloats(shorts, channels);
                CZkResampler r;
                r.Init();
                ASSERT_EQ(r.Setup(Format(kEngineRate, ZkChannelConfig::Anonymous(channels), bits), kEngineRate), ZK_Success);
                r.SetPitch(0.0f, true);
                ASSERT_EQ(r.kernelRow, CZkResampler::kRowCopy);
                // 300 frames in 77-frame blocks: three full blocks of 231 frames, then 69 frames
                // left in a partial block.
                ZkAudioBuffer in = InputBlock(bits == 16 ? static_cast<void*>(shorts.data()) : floats.data(),
                                              ZkChannelConfig::Anonymous(channels), kFrames);
                OutputBlock out(channels, kBlock);
                r.framesWanted = kBlock;
                uint32_t blockStart = 0;
                while (in.validFrames > 0)
                {
                    const ZKRESULT result = r.ExecuteWith(table, &in, &out.buffer);
                    // Each block is compared exactly with the input at its offset, because the
                    // copy path must not alter any sample.
                    for (uint32_t ch = 0; ch < channels; ++ch)
                        for (uint32_t k = 0; k < out.buffer.validFrames; ++k)
                            ASSERT_EQ(out.At(ch, k), floats[ch * kFrames + blockStart + k]) << bits << " bits, " << channels;
                    if (result == ZK_DataReady)
                    {
                        blockStart += kBlock;
                        r.ResetOffsets();
                    }
                }
                // The partial block left after the loop holds the rest: 231 + 69 = 300.
                EXPECT_EQ(blockStart + out.buffer.validFrames, kFrames);
                r.Term();
            }
}

TEST_F(Resampler, ToneResampledFrom44100To48000KeepsItsFrequency)
{
    // One second of a 1 kHz tone at 44100 Hz, with an amplitude of 20000.
    constexpr uint32_t kInputFrames = 44100;
    constexpr double kToneHz = 1000.0;
    std::vector<int16_t> tone(kInputFrames);
    for (uint32_t k = 0; k < kInputFrames; ++k)
        tone[k] = static_cast<int16_t>(std::lround(20000.0 * std::sin(2.0 * std::numbers::pi * kToneHz * k / 44100.0)));
    ASSERT_EQ(resampler.Setup(Format(44100, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), 16), kEngineRate), ZK_Success);
    resampler.SetPitch(0.0f, true);
    std::vector<float> output;
    OutputBlock out(1, 1024);
    // Input goes in 1000-frame blocks, and output is collected only in full 1024-frame blocks.
    for (uint32_t start = 0; start < kInputFrames; start += 1000)
    {
        const uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(1000, kInputFrames - start));
        ZkAudioBuffer in = InputBlock(tone.data() + start, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO), size);
        resampler.framesWanted = 1024;
        while (in.validFrames > 0)
            if (resampler.Execute(&in, &out.buffer) == ZK_DataReady)
            {
                output.insert(output.end(), out.samples.begin(), out.samples.end());
                resampler.ResetOffsets();
            }
    }
    // 44100 input frames give about 48000 output frames, so at least 40 full blocks of 1024.
    ASSERT_GE(output.size(), 40960u);
    // Frequency from the upward zero crossings, interpolated, over the first 40960 output frames.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t k = 1; k < 40960; ++k)
        if (output[k - 1] < 0.0f && output[k] >= 0.0f)
        {
            // Linear interpolation between the sample below zero and the one at or above it puts
            // the crossing at a fractional frame.
            const double at = (k - 1) + output[k - 1] / (output[k - 1] - output[k]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    // crossings - 1 whole periods lie between the first and last crossing. At 48000 output frames
    // per second, that gives the frequency in Hz.
    const double measuredHz = (crossings - 1) * 48000.0 / (last - first);
    EXPECT_NEAR(measuredHz, kToneHz, 0.5);
}
} // namespace
