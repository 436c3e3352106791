// The render pass against OpenAL Soft, with and without the low-pass: 64 to 16384 voices, each a
// mono 16-bit source at 44.1 kHz looping at a random pitch (uniform within +-600 cents), rendered
// into a stereo float mix at 48 kHz, 1024 frames per block; nanoseconds per voice-frame (a block
// costs voices x 1024), and the voices one core renders in real time at 48 kHz ("voices_per_core").
//   ours      the running engine rendering offline on the base sink (no endpoint), one RenderAudio
//             per block: a bank of one bus on the main device and one looping sound whose pitch
//             range the engine draws from (in the low-pass comparison a second sound, the same with
//             a low-pass of 40 on the 0-100 scale, about 2.4 kHz), posted once per voice; each
//             frame runs the whole tick and render pass (voice preparation, resampling, the
//             low-pass, the 2-D pan of a mono voice unpositioned onto stereo, the bus, the master
//             mix and the device)
//   openal    OpenAL Soft's loopback device with as many looping sources of the same kind of
//             buffer, the linear resampler, no HRTF; in the low-pass comparison an EFX low-pass
//             direct filter (gain HF 0.25) on every source, and its unfiltered voices beside it
//             ("openal_unfiltered"). OpenAL pans every source in three dimensions, while ours pans
//             in two here: the peer does somewhat more panning work.
#include "RenderBenchVoices.h"
#include "Support/BenchEngine.h"
#include "Support/PeerRatios.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;

using namespace RenderBench;

constexpr ZkGameObjectID kObject = 7;
constexpr uint32_t kStartFrames = 4;

// A voice count and whether every voice is low-pass filtered.
struct VoiceSet
{
    uint32_t voices;
    bool lowPass;
};

class EngineVoices
{
public:
    explicit EngineVoices(VoiceSet set)
    {
        if (!m_engine.Started())
            return;
        if (!LoadVoicesBank(m_bank))
            return;
        RegisterGameObj(kObject);
        RenderAudio(true);
        for (uint32_t v = 0; v < set.voices; ++v)
            PostEvent(set.lowPass ? "Play_Filtered_Voice" : "Play_Voice", kObject);
        for (uint32_t frame = 0; frame < kStartFrames; ++frame)
            RenderAudio(true);
        m_ready = CZkAudioRenderer::VoiceCount() == set.voices;
    }
    bool Ready() const { return m_ready; }
    void RenderBlock() { RenderAudio(true); }

private:
    std::vector<uint8_t> m_bank; // viewed by the engine until its end: declared before it
    BenchEngine m_engine;
    bool m_ready = false;
};

#if KP_BENCH_OPENAL
class OpenAlVoices
{
public:
    explicit OpenAlVoices(VoiceSet set)
        : m_voices(KeptOpenAlVoices("render/" + std::to_string(set.voices) + (set.lowPass ? "/low-pass" : ""), [set] {
              return std::make_unique<OpenAlLoopbackVoices>(ToneSamples(), kSourceRate, kMixRate,
                                                            StraightAheadVoices(set.voices), kBlockFrames,
                                                            set.lowPass ? kOpenAlGainHf : -1.0f);
          }))
    {
    }
    bool Ready() const { return m_voices.Ready(); }
    void RenderBlock() { benchmark::DoNotOptimize(m_voices.RenderBlock()); }

private:
    OpenAlLoopbackVoices& m_voices;
};
#endif

template <class Voices, uint32_t Count, bool LowPass>
void RenderVoices(benchmark::State& state)
{
    // Ours and OpenAL's loopback device both render on the calling thread.
    PeerBench::MeasureVoiceBlocks<Voices>(state, VoiceSet{Count, LowPass}, static_cast<double>(Count) * kBlockFrames,
                                          PeerBench::NsPerUnit::Clock::ThreadCpu);
    PeerBench::ReportVoicesPerCore(state, kMixRate);
}

template <uint32_t Count>
void Register()
{
    const std::string voices = std::to_string(Count) + "_voices";
    PeerBench::PeerRuns("RenderPass/" + voices, "ours", RenderVoices<EngineVoices, Count, false>);
    PeerBench::PeerRuns("RenderPassLowPass/" + voices, "ours", RenderVoices<EngineVoices, Count, true>);
#if KP_BENCH_OPENAL
    PeerBench::PeerRuns("RenderPass/" + voices, "openal", RenderVoices<OpenAlVoices, Count, false>);
    PeerBench::PeerRuns("RenderPassLowPass/" + voices, "openal", RenderVoices<OpenAlVoices, Count, true>);
    PeerBench::PeerRuns("RenderPassLowPass/" + voices, "openal_unfiltered", RenderVoices<OpenAlVoices, Count, false>);
#endif
}

const bool s_registered = [] {
    Register<64>();
    Register<256>();
    Register<1024>();
    Register<4096>();
    Register<8192>();
    Register<16384>();
    return true;
}();
} // namespace
