// The low-pass filter of a voice's filter pair over 1 to 8 channels, in its SSE forms (four-lane
// groups, the pair and single look-ahead forms), its wide AVX2 forms and, where the processor has
// AVX-512, its widest single-channel form, against a plain
// direct-form-I loop per channel compiled without vectorisation.
#include "BenchSupport.h"
#include "Support/BenchMemory.h"
#include "PeerLoops.h"

#include <Plugins/Effects/Common/BiquadFilterSimd.h>
#include <Plugins/Effects/Common/ZkDspAudioFormat.h>
#include <Plugins/Effects/Common/ZkSrcLpHpFilter.h>
#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

namespace
{
constexpr uint16_t kFrames = 1024;

// Installs the chosen forms, then filters one block of kFrames frames per channel each iteration.
// The same attached buffer is passed every time, and the cost is reported per frame and channel.
void LowPassFilterPair(benchmark::State& state, BiquadForms forms)
{
    const uint32_t channels = static_cast<uint32_t>(state.range(0));
    const ZK::ZkRuntimeEnvironmentMgr* registry = ZK::ZkRuntimeEnvironmentMgr::Instance();
    // Only the wide and widest forms are checked against the processor. The SSE form is run
    // without a check.
    if ((forms == BiquadForms::Avx2 && !registry->CanUseAvx2Kernels()) ||
        (forms == BiquadForms::Avx512 && !registry->CanUseAvx512Kernels()))
    {
        state.SkipWithError("the processor lacks these forms' instruction set");
        return;
    }
    BiquadUseForms(forms);
    EnsureMemoryMgr();
    ZkDspAudioFormat::Set(48000, kFrames);
    CZkSrcLpHpFilter filter;
    filter.Init();
    // Setup fails without filter memory for the channel count. The run is then skipped instead of
    // timed.
    if (filter.Setup(ZkChannelConfig::Anonymous(channels)) != ZK_Success)
    {
        state.SkipWithError("no filter memory");
        return;
    }
    // Uses the same low-pass value 40 as the filter-peers benchmark, so both sets of numbers
    // describe one filter setting.
    filter.SetLowPassTarget(40.0f);
    std::vector<float> samples = BenchSignal(channels * kFrames);
    ZkAudioBuffer buffer;
    buffer.AttachData(samples.data(), kFrames, ZkChannelConfig::Anonymous(channels));
    for (auto _ : state)
    {
        filter.Process(&buffer);
        benchmark::ClobberMemory();
    }
    filter.Term();
    // Puts the SSE forms back once the run ends, so the next benchmark starts from them rather
    // than from this run's wide or widest forms.
    BiquadUseForms(BiquadForms::Sse);
    // With 8 channels, one iteration counts as 1024 × 8 = 8192 units.
    ReportPerFrameAndChannel(state, static_cast<double>(kFrames) * channels);
}
void BM_LowPass_FilterPair(benchmark::State& state) { LowPassFilterPair(state, BiquadForms::Sse); }
void BM_LowPass_FilterPairWide(benchmark::State& state) { LowPassFilterPair(state, BiquadForms::Avx2); }
void BM_LowPass_FilterPairWidest(benchmark::State& state) { LowPassFilterPair(state, BiquadForms::Avx512); }

// Passes each channel's planar run of kFrames to the given loop as both input and output, with
// four state floats per channel.
void BiquadLoopWith(benchmark::State& state, void (*loop)(const float*, float*, uint32_t, const float*, float*))
{
    const uint32_t channels = static_cast<uint32_t>(state.range(0));
    std::vector<float> samples = BenchSignal(channels * kFrames);
    std::vector<float> states(4 * channels, 0.0f);
    // The coefficients are in the order b0 b1 b2 a1 a2. The gain at zero frequency is 0.0184 / (1
    // − 1.7991 + 0.8175) = 0.0184 / 0.0184 = 1.
    const float coefficients[5] = {0.0046f, 0.0092f, 0.0046f, -1.7991f, 0.8175f};
    for (auto _ : state)
    {
        for (uint32_t c = 0; c < channels; ++c)
            loop(samples.data() + c * kFrames, samples.data() + c * kFrames, kFrames, coefficients, states.data() + 4 * c);
        benchmark::ClobberMemory();
    }
    ReportPerFrameAndChannel(state, static_cast<double>(kFrames) * channels);
}
void BM_LowPass_DirectFormOneNoVectorise(benchmark::State& state) { BiquadLoopWith(state, PeerScalar::BiquadDirectFormOne); }

BENCHMARK(BM_LowPass_FilterPair)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8);
// The wide forms are run at 1, 2, 3 and 6 channels, and the widest at 1 and 3. The SSE form and
// the baseline share one set of channel counts.
BENCHMARK(BM_LowPass_FilterPairWide)->Arg(1)->Arg(2)->Arg(3)->Arg(6);
BENCHMARK(BM_LowPass_FilterPairWidest)->Arg(1)->Arg(3);
BENCHMARK(BM_LowPass_DirectFormOneNoVectorise)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Arg(8);
} // namespace
