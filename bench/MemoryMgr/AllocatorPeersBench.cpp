// Allocator churn against the allocators a game would otherwise pick (AllocatorContenders.h):
// 4,096 live blocks per thread, each step frees one at random and allocates a new one of a random
// size from 32 to 128 bytes (one malloc + free pair), on 1 and 4 threads, each thread with blocks of
// its own (each thread on a core of its own, its cost its CPU time: Support/ThreadsOnOwnCores.h).
// The frees come in random order over a large live set, so the blocks a step touches are
// rarely in cache: this is the allocator in a long-running game. SmallBlocks (SmallBlocksBench.cpp)
// is its hot path instead: a batch allocated and freed at once, the blocks still in cache.
// Besides the mean cost of a pair, the 99.9th percentile and the maximum time of one pair, timed
// one at a time with the time-stamp counter over a second pass.
#include "AllocatorContenders.h"
#include "Support/PeerRatios.h"
#include "Support/ThreadsOnOwnCores.h"

#include <benchmark/benchmark.h>

#include <x86intrin.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kLiveBlocks = 4096;
constexpr uint32_t kStepsPerIteration = 4096;
constexpr uint32_t kTimedSteps = 200000;
constexpr size_t kSmallestBytes = 32;
constexpr size_t kLargestBytes = 128;

// Time-stamp counter ticks per nanosecond, measured once against the steady clock.
double TicksPerNanosecond()
{
    static const double s_ticks = [] {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t first = __rdtsc();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20))
        {
        }
        const uint64_t last = __rdtsc();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        return static_cast<double>(last - first) / ns;
    }();
    return s_ticks;
}

struct Script
{
    std::vector<uint32_t> slots;
    std::vector<uint32_t> sizes;
    explicit Script(uint32_t seed, uint32_t length) : slots(length), sizes(length)
    {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<uint32_t> slot(0, kLiveBlocks - 1);
        std::uniform_int_distribution<uint32_t> size(kSmallestBytes, kLargestBytes);
        for (uint32_t i = 0; i < length; ++i)
        {
            slots[i] = slot(generator);
            sizes[i] = size(generator);
        }
    }
};

void Churn(benchmark::State& state, const std::string& name)
{
    const Allocator allocator = AllocatorContender(name);
    if (!allocator.allocate || !allocator.release)
    {
        state.SkipWithError("allocator not available");
        return;
    }
    const PeerBench::NsPerUnit::Clock clock = PeerBench::TimeOnOwnCore(state);
    const Script script(1234u + static_cast<uint32_t>(state.thread_index()), kStepsPerIteration);
    std::vector<void*> live(kLiveBlocks);
    for (uint32_t i = 0; i < kLiveBlocks; ++i)
        live[i] = allocator.allocate(script.sizes[i % kStepsPerIteration]);

    PeerBench::NsPerUnit cost(state, "pair", clock);
    uint64_t steps = 0;
    cost.Start();
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kStepsPerIteration; ++i)
        {
            void*& block = live[script.slots[i]];
            allocator.release(block);
            block = allocator.allocate(script.sizes[i]);
        }
        benchmark::DoNotOptimize(live.data());
        steps += kStepsPerIteration;
    }
    cost.Stop(static_cast<double>(steps));

    // One pair at a time, for the tail of the distribution.
    std::vector<uint32_t> ticks(kTimedSteps);
    for (uint32_t i = 0; i < kTimedSteps; ++i)
    {
        const uint32_t step = i % kStepsPerIteration;
        void*& block = live[script.slots[step]];
        const uint64_t start = __rdtsc();
        allocator.release(block);
        block = allocator.allocate(script.sizes[step]);
        ticks[i] = static_cast<uint32_t>(std::min<uint64_t>(__rdtsc() - start, 0xFFFFFFFFu));
    }
    std::sort(ticks.begin(), ticks.end());
    const double perNs = TicksPerNanosecond();
    state.counters["p999_ns"] = benchmark::Counter(ticks[kTimedSteps * 999 / 1000] / perNs, benchmark::Counter::kAvgThreads);
    state.counters["max_ns"] = benchmark::Counter(ticks.back() / perNs, benchmark::Counter::kAvgThreads);

    for (void* block : live)
        allocator.release(block);
    if (allocator.threadEnd)
        allocator.threadEnd();
}

template <int Index>
void ChurnWith(benchmark::State& state)
{
    Churn(state, kAllocatorContenders[Index]);
}

template <int... Index>
bool Register(std::integer_sequence<int, Index...>)
{
    (PeerBench::PeerRuns("AllocatorChurn/1thread", kAllocatorContenders[Index], ChurnWith<Index>), ...);
    (PeerBench::PeerRuns("AllocatorChurn/4threads", kAllocatorContenders[Index], ChurnWith<Index>)->Threads(4)->UseRealTime(), ...);
    return true;
}

const bool s_registered = Register(std::make_integer_sequence<int, kAllocatorContenderCount>{});
} // namespace
