// Bus meters: the measurements of one object's frame (peak, RMS, true peak across frames, K-weighted
// power against the recommendation's filter and ffmpeg's loudness meter, signed peak), silence, and
// the meter's life with its flags and configuration.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include <ZkAudiolib/Common/Metering/ZkBusMeter.h>
#include <ZkAudiolib/Common/EngineState/ZkAudioSettings.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;

// The sample rate here, in `Sine` and in ffmpeg's `-ar 48000` must agree, or the tones would sit
// at other frequencies than the ones the oracles are given.
constexpr uint32_t kRate = 48000;
// Frames per buffer; `MeasuredPower` and the true-peak test also use it to turn a frame number and
// an offset into an absolute sample index.
constexpr uint16_t kFrames = 1024;
// The tests expect a reading to be the sample's magnitude times the gain times this factor; the
// square-wave test pins it at 1.0009619 for full scale at gain 1.
constexpr float kScale = ZkBusMeter::kLevelScale;

// Planar samples of a configuration, with an ZkAudioBuffer over them.
struct Block
{
    // The samples start zeroed, laid out channel after channel; the buffer points into `samples`,
    // so `samples` must keep its size while the buffer is in use.
    Block(ZkChannelConfig config, uint16_t frames) : samples(static_cast<size_t>(config.NumChannels()) * frames, 0.0f)
    {
        buffer.AttachData(samples.data(), frames, config);
    }
    float* Channel(uint32_t c) { return buffer.GetChannel(c); }
    std::vector<float> samples;
    ZkAudioBuffer buffer;
};

class BusMeter : public ZkEngineTest::EngineMemoryTest
{
protected:
    void SetUp() override
    {
        EngineMemoryTest::SetUp();
        // Set after the memory fixture's setup, so every meter made in a test sees 48 kHz and 1024
        // frames.
        SetAudioFormatGlobals(kRate, kFrames);
    }
    void TearDown() override
    {
        // Runs before the memory fixture's teardown because the meter's memory comes from the
        // engine's pool (`kPool`, as the fault-injection test shows).
        ZkBusMeter::Destroy(meter);
        EngineMemoryTest::TearDown();
    }
    ZkBusMeter& Make(uint32_t flags, ZkChannelConfig config)
    {
        // `Refresh` writes the new or kept meter back into `meter`; after a call with no flags,
        // `meter` reads null.
        ZkBusMeter* made = ZkBusMeter::Refresh(meter, flags, config);
        EXPECT_NE(made, nullptr);
        return *made;
    }

    ZkBusMeter* meter = nullptr;
};

const ZkChannelConfig kStereo = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO);

TEST_F(BusMeter, AFullScaleSquareWaveReadsItsScaleAsPeakAndRms)
{
    ZkBusMeter& m = Make(ZkMeteringFlag_Peak | ZkMeteringFlag_RMS, kStereo);
    Block block(kStereo, kFrames);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        // Every sample is +1 or -1 in both channels (periods of 16 and 6 samples), so before
        // scaling the peak and the RMS are both exactly 1.
        block.Channel(0)[i] = (i / 8) % 2 == 0 ? 1.0f : -1.0f;
        block.Channel(1)[i] = (i / 3) % 2 == 0 ? -1.0f : 1.0f;
    }
    ZkBusMeter::Measure(1.0f, block.buffer, m);
    for (uint32_t c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ(m.GetPeak()[c], 1.0009619f);
        EXPECT_FLOAT_EQ(m.GetRMS()[c], 1.0009619f);
    }
    // True peak was not among the flags, so the meter exposes no array for it.
    EXPECT_EQ(m.GetTruePeak(), nullptr) << "not asked for";
    ZkBusMeter::Measure(0.5f, block.buffer, m);
    // At gain 0.5 the same block reads half, that is 0.5 × kScale.
    EXPECT_FLOAT_EQ(m.GetPeak()[0], 0.5f * kScale);
}

TEST_F(BusMeter, ASilentObjectReportsZerosForEveryMeasurement)
{
    ZkBusMeter& m = Make(ZkMeteringFlag_All, kStereo);
    Block block(kStereo, kFrames);
    // A constant 0.8 gives a non-zero reading first, so the zeros that follow come from the empty
    // frame or the zero gain and not from a meter that never measured anything.
    std::fill(block.samples.begin(), block.samples.end(), 0.8f);
    for (int round = 0; round < 2; ++round)
    {
        ZkBusMeter::Measure(1.0f, block.buffer, m);
        EXPECT_GT(m.GetKWeightedPower(), 0.0f);
        // No valid frames, then a gain of 0: everything reads 0.
        if (round == 0)
            block.buffer.validFrames = 0;
        // Round 0 measures zero valid frames at gain 1, and round 1 measures a full frame at gain
        // 0; both must clear every reading.
        ZkBusMeter::Measure(round == 0 ? 1.0f : 0.0f, block.buffer, m);
        for (uint32_t c = 0; c < 2; ++c)
        {
            EXPECT_EQ(m.GetPeak()[c], 0.0f);
            EXPECT_EQ(m.GetTruePeak()[c], 0.0f);
            EXPECT_EQ(m.GetRMS()[c], 0.0f);
        }
        EXPECT_EQ(m.GetKWeightedPower(), 0.0f);
        // Restores the full frame so round 1 starts again from a non-zero reading.
        block.buffer.validFrames = kFrames;
    }
    // Even with every flag set, a stereo meter has no signed-peak array.
    EXPECT_EQ(m.GetSignedPeak(), nullptr) << "signed peaks are for ambisonic objects";
}

TEST_F(BusMeter, APeakStraddlingTwoFramesHasTheTruePeakOfOneInsideAFrame)
{
    // A burst whose samples stay below 0.72 while the waveform between them reaches 1 (a quarter
    // of the sample rate, 45 degrees off the samples).
    const ZkChannelConfig mono = ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO);
    auto burst = [](int32_t n) {
        // For |n| ≤ 6 each sample is sin(π/4 + kπ/2) = ±0.7071, which is below 0.72, while the
        // continuous wave through them reaches 1; the burst is 13 samples.
        return std::abs(n) <= 6 ? static_cast<float>(std::sin(std::numbers::pi / 2.0 * n + std::numbers::pi / 4.0))
                                : 0.0f;
    };
    float inside = 0.0f;
    float straddling = 0.0f;
    // Centre 512 keeps the burst inside frame 0; centre 1022 spreads it over samples 1016 to 1028,
    // across the boundary at 1024.
    for (int32_t centre : {512, 1022})
    {
        // A fresh meter for each centre, so no history from the previous run feeds the true-peak
        // estimate.
        ZkBusMeter::Destroy(meter);
        ZkBusMeter& m = Make(ZkMeteringFlag_TruePeak | ZkMeteringFlag_Peak, mono);
        float truePeak = 0.0f;
        for (int32_t frame = 0; frame < 2; ++frame)
        {
            Block block(mono, kFrames);
            for (int32_t i = 0; i < kFrames; ++i)
                block.Channel(0)[i] = burst(frame * kFrames + i - centre);
            ZkBusMeter::Measure(1.0f, block.buffer, m);
            // The maximum over both frames, since the straddling burst's peak can show up in
            // either frame's reading.
            truePeak = std::max(truePeak, m.GetTruePeak()[0]);
            EXPECT_LT(m.GetPeak()[0], 0.72f);
        }
        (centre == 512 ? inside : straddling) = truePeak;
    }
    EXPECT_GT(inside, 0.95f) << "the peak between the samples is found";
    // Equality shows the true-peak estimate carries its history across the frame boundary.
    EXPECT_FLOAT_EQ(straddling, inside);
}

// Sums of sines per channel (weight in the loudness sum, frequency, amplitude).
struct Tone
{
    // Used only in the oracle's arguments; the meter itself gets just the frequency and the
    // amplitude.
    float weight;
    float frequency;
    float amplitude;
};

float Sine(const Tone& tone, uint64_t n)
{
    // Computed in double from the absolute sample index, so the phase runs on unbroken from one
    // frame to the next.
    return tone.amplitude *
           static_cast<float>(std::sin(2.0 * std::numbers::pi * tone.frequency * static_cast<double>(n) / kRate));
}

// Feeds frames 0..index of the tones and returns the meter's power of the last one.
float MeasuredPower(ZkBusMeter& m, ZkChannelConfig config, const std::vector<Tone>& tones, uint32_t index)
{
    // Feeds index + 1 frames, and channel c takes tones[c], so `tones` needs at least as many
    // entries as the configuration has channels.
    for (uint32_t frame = 0; frame <= index; ++frame)
    {
        Block block(config, kFrames);
        for (uint32_t c = 0; c < config.NumChannels(); ++c)
            for (uint32_t i = 0; i < kFrames; ++i)
                block.Channel(c)[i] = Sine(tones[c], static_cast<uint64_t>(frame) * kFrames + i);
        ZkBusMeter::Measure(1.0f, block.buffer, m);
    }
    return m.GetKWeightedPower();
}

TEST_F(BusMeter, KWeightedPowerAgreesWithTheRecommendationsFilter)
{
    struct Case
    {
        ZkChannelConfig config;
        std::vector<Tone> tones; // in channel order; the weight is what the recommendation gives it
    };
    const Case cases[] = {
        {kStereo, {{1.0f, 997.0f, 0.5f}, {1.0f, 100.0f, 0.25f}}},
        {kStereo, {{1.0f, 5000.0f, 0.3f}, {1.0f, 40.0f, 0.9f}}},
        // 5.1: FL FR FC SL SR, then LFE (not counted); the sides weigh +1.5 dB.
        {ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_5POINT1),
         {{1.0f, 997.0f, 0.2f},
          {1.0f, 2000.0f, 0.1f},
          {1.0f, 300.0f, 0.3f},
          {1.4125375f, 1500.0f, 0.2f},
          {1.4125375f, 60.0f, 0.4f},
          {0.0f, 50.0f, 0.9f}}},
        // Ambisonics: the first channel only.
        {ZkChannelConfig((ZkChannelConfigType_Ambisonic << 8) | 4),
         {{1.0f, 700.0f, 0.5f}, {0.0f, 900.0f, 0.5f}, {0.0f, 900.0f, 0.5f}, {0.0f, 900.0f, 0.5f}}},
    };
    // 21 frames, that is 21504 samples or about 0.45 s at 48 kHz.
    constexpr uint32_t kIndex = 20; // the filters have settled
    for (const Case& c : cases)
    {
        // Arguments are the frames per buffer, the frame index, and then
        // weight:frequency:amplitude for each tone, with 9 significant digits so each float passes
        // unchanged.
        std::string arguments = std::to_string(kFrames) + " " + std::to_string(kIndex);
        for (const Tone& t : c.tones)
        {
            std::ostringstream tone;
            tone.precision(9);
            tone << " " << t.weight << ":" << t.frequency << ":" << t.amplitude;
            arguments += tone.str();
        }
        const std::string answer = ZkEngineTest::RunCommand(
            "/usr/bin/python3 \"" + std::string(KP_SOURCE_DIR) +
            "/tests/SDK/source/SoundEngine/ZkAudiolib/Common/Metering/kweighted_power.py\" " + arguments);
        ASSERT_FALSE(answer.empty()) << "the numpy oracle answered";
        // The oracle's power is multiplied by `kPowerScale` to bring it into the meter's units.
        const double expected = std::stod(answer) * ZkBusMeter::kPowerScale;
        // A new meter for each case, so its filters start empty and its configuration is the
        // case's own.
        ZkBusMeter::Destroy(meter);
        const float power = MeasuredPower(Make(ZkMeteringFlag_KWeightedPower, c.config), c.config, c.tones, kIndex);
        // Compared in dB within 0.1 dB; the case number is the element's offset in `cases`.
        EXPECT_NEAR(10.0 * std::log10(power), 10.0 * std::log10(expected), 0.1) << "case " << (&c - cases);
    }
}

TEST_F(BusMeter, TheMomentaryLoudnessOfAToneMatchesFfmpegsLoudnessMeter)
{
    // A 997 Hz stereo tone with peaks at -23 dBFS, three seconds of it.
    const float amplitude = std::pow(10.0f, -23.0f / 20.0f);
    const std::vector<Tone> tones = {{1.0f, 997.0f, amplitude}, {1.0f, 997.0f, amplitude}};
    constexpr uint32_t kSeconds = 3;
    const std::string path = std::string(KP_BINARY_DIR) + "/tests/output/meter_tone_997.f32";
    {
        // Three seconds of interleaved stereo (288000 floats), with the same sample in both slots
        // of each frame.
        std::vector<float> interleaved(static_cast<size_t>(kRate) * kSeconds * 2);
        for (size_t n = 0; n < interleaved.size() / 2; ++n)
            interleaved[2 * n] = interleaved[2 * n + 1] = Sine(tones[0], n);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file), interleaved.size());
        std::fclose(file);
    }
    // The ebur128 filter writes its readings to the log, so stderr is folded into the captured
    // output, and the audio itself goes to the null muxer.
    const std::string report = ZkEngineTest::RunCommand("ffmpeg -hide_banner -nostats -f f32le -ar 48000 -ac 2 -i \"" +
                                                        path + "\" -af ebur128 -f null - 2>&1");
    // The last momentary reading ("M: -23.0") of the per-100-ms lines.
    double momentary = 0.0;
    bool found = false;
    // Keeps the last " M:" match; `stod` skips the spaces after the colon.
    for (size_t at = report.find(" M:"); at != std::string::npos; at = report.find(" M:", at + 1))
    {
        momentary = std::stod(report.substr(at + 3));
        found = true;
    }
    ASSERT_TRUE(found) << "ffmpeg's meter reported:\n" << report;

    // 101 frames, about 2.15 s, which is well past the 400 ms momentary window.
    const float power = MeasuredPower(Make(ZkMeteringFlag_KWeightedPower, kStereo), kStereo, tones, 100);
    // -0.691 dB is BS.1770's constant that turns the weighted power sum into loudness, as ebur128
    // applies it.
    EXPECT_NEAR(-0.691 + 10.0 * std::log10(power), momentary, 0.1);
    // Each channel's mean square is a²/2, so the two sum to a², which is -23 dB; at 997 Hz the
    // K-weighting's gain roughly offsets the -0.691.
    EXPECT_NEAR(momentary, -23.0, 0.1) << "the tone itself";
}

TEST_F(BusMeter, TheSignedPeakOfAnAmbisonicObjectIsEachChannelWhereTheFirstPeaks)
{
    const ZkChannelConfig ambisonic((ZkChannelConfigType_Ambisonic << 8) | 4);
    ZkBusMeter& m = Make(ZkMeteringFlag_SignedPeak, ambisonic);
    Block block(ambisonic, kFrames);
    block.Channel(0)[10] = 0.5f;
    // On a tie of magnitude the first index wins, so the 0.75 at sample 900 does not replace it.
    block.Channel(0)[300] = -0.75f; // the largest magnitude, first at 300
    block.Channel(0)[900] = 0.75f;
    block.Channel(1)[300] = 0.25f;
    block.Channel(2)[300] = -0.125f;
    // Channel 3 is read only at sample 300, where the first channel peaks, so its larger value at
    // 900 leaves it at 0.
    block.Channel(3)[900] = 1.0f;
    ZkBusMeter::Measure(2.0f, block.buffer, m);
    const float expected[] = {-0.75f, 0.25f, -0.125f, 0.0f};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(m.GetSignedPeak()[c], expected[c] * 2.0f * kScale) << "channel " << c;
}

TEST_F(BusMeter, AMeterIsKeptWhileItsFlagsAndConfigurationStayAndMadeAgainOtherwise)
{
    ZkBusMeter* first = &Make(ZkMeteringFlag_Peak, kStereo);
    // The same flags and configuration give back the same meter.
    EXPECT_EQ(ZkBusMeter::Refresh(meter, ZkMeteringFlag_Peak, kStereo), first);
    ZkBusMeter* rms = ZkBusMeter::Refresh(meter, ZkMeteringFlag_RMS, kStereo);
    ASSERT_NE(rms, nullptr);
    EXPECT_EQ(rms->Flags(), ZkMeteringFlag_RMS);
    ZkBusMeter* mono = ZkBusMeter::Refresh(meter, ZkMeteringFlag_RMS, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->Config().NumChannels(), 1u);
    // With zero flags the meter is released and `meter` is cleared.
    EXPECT_EQ(ZkBusMeter::Refresh(meter, 0, kStereo), nullptr) << "no flags, no meter";
    EXPECT_EQ(meter, nullptr);

    // Out of memory: no meter this frame, one the next.
    ZK::MemoryMgr::FaultInjection::FailNth(ZkBusMeter::kPool, 1);
    EXPECT_EQ(ZkBusMeter::Refresh(meter, ZkMeteringFlag_All, kStereo), nullptr);
    ZK::MemoryMgr::FaultInjection::Disarm();
    EXPECT_NE(ZkBusMeter::Refresh(meter, ZkMeteringFlag_All, kStereo), nullptr);
}
} // namespace
