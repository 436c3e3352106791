// Starting voices beside 64, 1,024 and 16,384 live voices, against OpenAL Soft's source start.
// Every voice is a looping low-passed mono 16-bit source at 44.1 kHz rendered into a stereo float
// mix at 48 kHz, 1,024 frames a block, as in the render-pass benchmark. An iteration renders one
// block with nothing started and one in which kStarts voices start (the block holds their first
// frames), then stops the started voices in blocks that are not timed, so the live count stays
// where it was. Both contenders render on the calling thread; its CPU time is measured, the started
// block against the plain one next to it:
//   ns_per_start            the start alone, per voice: what the started block took beyond the plain
//                           one, less one voice's share of the plain block's render (what the new
//                           voice costs as one more live voice). The median over the iterations.
//   start_before_render_ns  the part of it before the block's render: the posts (ours) or source
//                           calls (OpenAL), and for ours the engine's messages, actions and new
//                           voices. No live voice renders there, so this part is measured closely;
//                           the rest (the new voice's first preparation and render) is the
//                           difference of two renders of every live voice, whose spread the
//                           minimum and maximum of the repetitions show.
//   post_to_first_frame_ns  wall time from the first post (ours) or source call (OpenAL) to the end
//                           of the block that holds the new voices' first frames: the whole block of
//                           every live voice, which is what a game waits for.
//   ours     PostEvent of a play event whose sound the engine starts from the bank (a new playing
//            instance, its voice, source, resampler, filter, pan and connection), then RenderAudio
//   openal   what a game does to start a sound with OpenAL: a new source, its buffer, pitch and EFX
//            low-pass direct filter, alSourcePlay; then alcRenderSamplesSOFT. OpenAL Soft gives the
//            source a voice by looking through its voices, so its start grows with the live count.
#include "RenderBenchVoices.h"
#include "Support/BenchEngine.h"
#include "Support/PeerRatios.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;

using namespace RenderBench;

constexpr uint32_t kStarts = 64; // voices started in one block
constexpr ZkGameObjectID kObject = 7;
constexpr uint32_t kSettleBlocks = 4;

double ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double WallNs()
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Where a block's render began, in the thread's CPU time: set by the contender while it renders.
struct RenderStart
{
    double cpu = 0.0;
};

// One timed block: its CPU time before and from its render on.
struct BlockTime
{
    double beforeRender = 0.0;
    double render = 0.0;
};

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Runs the iterations of one contender and reports its counters. Starts has Ready(), PlainBlock(),
// StartBlock() (which starts kStarts voices and renders their first block; false when they did not
// all start), StopStarted() and RenderStarted() (the thread's CPU time when the last block's render
// began).
template <class Starts>
void MeasureStarts(benchmark::State& state, Starts& starts, uint32_t liveVoices)
{
    if (!starts.Ready())
    {
        state.SkipWithError("voices not available");
        return;
    }
    std::vector<double> perStart;
    std::vector<double> beforeRender;
    std::vector<double> firstFrame;
    auto timed = [&](auto&& block) {
        const double start = ThreadCpuNs();
        const bool done = block();
        const double end = ThreadCpuNs();
        const double render = starts.RenderStarted();
        return std::pair{done, BlockTime{render - start, end - render}};
    };
    for (auto _ : state)
    {
        const auto [plainDone, plain] = timed([&] { return starts.PlainBlock(); });
        const double wall = WallNs();
        const auto [started, withStarts] = timed([&] { return starts.StartBlock(); });
        firstFrame.push_back(WallNs() - wall);
        state.PauseTiming();
        starts.StopStarted();
        state.ResumeTiming();
        if (!plainDone || !started)
        {
            state.SkipWithError("the voices did not start");
            return;
        }
        const double before = (withStarts.beforeRender - plain.beforeRender) / kStarts;
        const double render = (withStarts.render - plain.render) / kStarts - plain.render / liveVoices;
        beforeRender.push_back(before);
        perStart.push_back(before + render);
    }
    state.counters["ns_per_start"] = Median(perStart);
    state.counters["start_before_render_ns"] = Median(beforeRender);
    state.counters["post_to_first_frame_ns"] = Median(firstFrame);
}

RenderStart g_engineRender;

void StampRenderStart(ZK::IZkGlobalPluginContext*, ZK::ZkGlobalCallbackLocation, void*)
{
    g_engineRender.cpu = ThreadCpuNs();
}

class EngineStarts
{
public:
    explicit EngineStarts(uint32_t liveVoices) : m_live(liveVoices)
    {
        if (!m_engine.Started())
            return;
        if (!LoadVoicesBank(m_bank) ||
            RegisterGlobalCallback(&StampRenderStart, ZK::ZkGlobalCallbackLocation_BeginRender) != ZK_Success)
            return;
        m_event = GetIDFromString("Play_Filtered_Voice");
        RegisterGameObj(kObject);
        RenderAudio(true);
        for (uint32_t v = 0; v < liveVoices; ++v)
            PostEvent(m_event, kObject);
        for (uint32_t block = 0; block < kSettleBlocks; ++block)
            RenderAudio(true);
        // One round before the measurement, so that the started voices' memory is the engine's.
        m_ready = CZkAudioRenderer::VoiceCount() == liveVoices && StartBlock();
        StopStarted();
    }
    bool Ready() const { return m_ready; }
    double RenderStarted() const { return g_engineRender.cpu; }
    bool PlainBlock()
    {
        RenderAudio(true);
        return true;
    }
    bool StartBlock()
    {
        for (ZkPlayingID& id : m_started)
            id = PostEvent(m_event, kObject);
        RenderAudio(true);
        return CZkAudioRenderer::VoiceCount() == m_live + kStarts;
    }
    void StopStarted()
    {
        for (ZkPlayingID id : m_started)
            StopPlayingID(id);
        // The stop, the voices' end and the graph's refresh after it.
        for (uint32_t block = 0; block < kSettleBlocks; ++block)
            RenderAudio(true);
    }

private:
    std::vector<uint8_t> m_bank; // viewed by the engine until its end: declared before it
    BenchEngine m_engine;
    uint32_t m_live;
    ZkUniqueID m_event = 0;
    ZkPlayingID m_started[kStarts] = {};
    bool m_ready = false;
};

#if KP_BENCH_OPENAL
class OpenAlStarts
{
public:
    explicit OpenAlStarts(uint32_t liveVoices)
        : m_voices(KeptOpenAlVoices("start/" + std::to_string(liveVoices), [liveVoices] {
              auto voices = std::make_unique<OpenAlLoopbackVoices>(ToneSamples(), kSourceRate, kMixRate,
                                                                   StraightAheadVoices(liveVoices), kBlockFrames,
                                                                   kOpenAlGainHf, kStarts);
              // One round first: OpenAL Soft makes the started sources' voices when they first play.
              ALuint started[kStarts] = {};
              for (ALuint& source : started)
                  source = voices->StartSource(0.0f);
              voices->RenderBlock();
              for (ALuint& source : started)
                  voices->DeleteSource(source);
              return voices;
          }))
    {
    }
    bool Ready() const { return m_voices.Ready(); }
    double RenderStarted() const { return m_renderStart; }
    bool PlainBlock()
    {
        Render();
        return true;
    }
    bool StartBlock()
    {
        for (ALuint& source : m_started)
            source = m_voices.StartSource(m_cents(m_generator));
        Render();
        return std::all_of(std::begin(m_started), std::end(m_started), [](ALuint s) { return s != 0; });
    }
    void StopStarted()
    {
        for (ALuint& source : m_started)
            m_voices.DeleteSource(source);
        Render();
    }

private:
    void Render()
    {
        m_renderStart = ThreadCpuNs();
        benchmark::DoNotOptimize(m_voices.RenderBlock());
    }

    OpenAlLoopbackVoices& m_voices;
    std::mt19937 m_generator{12};
    std::uniform_real_distribution<float> m_cents{kLowestCents, kHighestCents};
    ALuint m_started[kStarts] = {};
    double m_renderStart = 0.0;
};
#endif

template <class Starts, uint32_t Live>
void StartVoices(benchmark::State& state)
{
    Starts starts(Live);
    MeasureStarts(state, starts, Live);
}

template <uint32_t Live>
void Register()
{
    const std::string comparison = "VoiceStart/" + std::to_string(Live) + "_live_voices";
    // The blocks of 16,384 voices take tens of milliseconds each (OpenAL's filtered ones about a
    // hundred): fewer of them.
    PeerBench::PeerRuns(comparison, "ours", StartVoices<EngineStarts, Live>)->Iterations(Live > 4096 ? 16 : 64);
#if KP_BENCH_OPENAL
    PeerBench::PeerRuns(comparison, "openal", StartVoices<OpenAlStarts, Live>)->Iterations(Live > 4096 ? 6 : 64);
#endif
}

const bool s_registered = [] {
    Register<64>();
    Register<1024>();
    Register<16384>();
    return true;
}();
} // namespace
