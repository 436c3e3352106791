// Benchmarks against peers: every comparison is a family of Google Benchmark runs named
// "<comparison>/ours" and "<comparison>/<peer>" (one per peer), each reporting its cost in a
// counter whose name starts with "ns_per_" (nanoseconds per unit of work: per operation, message,
// sample or voice-frame). Registered with PeerRuns, they are repeated and interleaved at random, so
// that a machine shared with other work loads ours and the peers alike; the program's main prints
// the usual table and then, per comparison, the medians and the ratio ours / peer (below 1 is
// faster). Extra counters whose name ends in "_ns" (for example a percentile of the time per
// operation) or in "_per_core" are printed beside them. A contender registered with BaselineRuns
// does other work than ours and is printed as a baseline, not a peer.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>

namespace PeerBench
{
constexpr int kRepetitions = 9;

// Registers fn under "<comparison>/<contender>" with the repetitions the ratio table reads.
benchmark::internal::Benchmark* PeerRuns(const std::string& comparison, const std::string& contender,
                                         void (*fn)(benchmark::State&));

// Registers fn as a baseline of the comparison: a contender that does other work than ours (an
// empty loop, the same call without the feature measured), printed as "baseline", never as a peer.
benchmark::internal::Benchmark* BaselineRuns(const std::string& comparison, const std::string& baseline,
                                             void (*fn)(benchmark::State&));
inline const std::string kBaselinePrefix = "baseline_";

// Times the benchmark loop itself and reports nanoseconds per unit as "ns_per_<unit>": wall time,
// or the calling thread's CPU time (for work that runs on the calling thread alone, so that a
// machine shared with other work does not count its waits for a core).
class NsPerUnit
{
public:
    enum class Clock
    {
        Wall,
        ThreadCpu
    };
    NsPerUnit(benchmark::State& state, const char* unit, Clock clock = Clock::Wall)
        : m_state(state), m_unit(unit), m_clock(clock)
    {
    }
    void Start() { m_start = Now(); }
    void Stop(double unitsDone)
    {
        const double ns = Now() - m_start;
        m_state.counters[std::string("ns_per_") + m_unit] = benchmark::Counter(ns / unitsDone, benchmark::Counter::kAvgThreads);
    }

private:
    double Now() const
    {
        if (m_clock == Clock::ThreadCpu)
        {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    benchmark::State& m_state;
    const char* m_unit;
    Clock m_clock;
    double m_start = 0.0;
};

// Runs work() once per benchmark iteration and reports nanoseconds per unit, unitsPerIteration
// units an iteration.
template <class Work>
void MeasurePerUnit(benchmark::State& state, const char* unit, double unitsPerIteration, Work&& work,
                    NsPerUnit::Clock clock = NsPerUnit::Clock::Wall)
{
    NsPerUnit cost(state, unit, clock);
    uint64_t iterations = 0;
    cost.Start();
    for (auto _ : state)
    {
        work();
        ++iterations;
    }
    cost.Stop(static_cast<double>(iterations) * unitsPerIteration);
}

// Renders blocks of voices, a contender made from its argument (skipped with an error when it is not
// Ready()): one block before the timing, then nanoseconds per voice-frame, blockFrames x voices
// voice-frames a block; in the calling thread's CPU time where every contender renders on it.
template <class Voices, class Argument>
void MeasureVoiceBlocks(benchmark::State& state, Argument argument, double voiceFramesPerBlock,
                        NsPerUnit::Clock clock = NsPerUnit::Clock::Wall)
{
    Voices voices(argument);
    if (!voices.Ready())
    {
        state.SkipWithError("voices not available");
        return;
    }
    voices.RenderBlock();
    MeasurePerUnit(state, "voice_frame", voiceFramesPerBlock, [&] { voices.RenderBlock(); }, clock);
}

// After a measurement in nanoseconds per voice-frame: the voices one core renders in real time at
// the mix rate, as the counter "voices_per_core" (printed beside the ratios).
inline void ReportVoicesPerCore(benchmark::State& state, double mixRate)
{
    const auto cost = state.counters.find("ns_per_voice_frame");
    if (cost == state.counters.end() || !(cost->second.value > 0.0))
        return;
    state.counters["voices_per_core"] = benchmark::Counter(1e9 / (cost->second.value * mixRate));
}
} // namespace PeerBench
