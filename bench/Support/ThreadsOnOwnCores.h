// The threads of a benchmark registered with Threads(n), each on a core of its own. The benchmark
// library starts them from the program's main thread, pinned to the measuring core, so without this
// every one of them would inherit that core and the wall clock would time how the scheduler
// interleaves them on it. Each thread's cost is its own CPU time (what a threaded peer comparison
// needs: a thread that waits for a core, or for another thread, is not charged for the wait unless
// it spins), averaged over the threads by the counter's kAvgThreads.
#pragma once

#include "Support/CorePinning.h"
#include "Support/PeerRatios.h"

#include <benchmark/benchmark.h>

namespace PeerBench
{
// Pins the calling benchmark thread to its own core (thread 0, the main thread, stays on the
// measuring core) and reports "threads_per_core": 1 when every thread had a core of its own, more
// when the program was allowed too few cores. Returns the clock to time the thread's work with.
inline NsPerUnit::Clock TimeOnOwnCore(benchmark::State& state)
{
    if (state.threads() <= 1)
        return NsPerUnit::Clock::Wall;
    PinToOwnCore(state.thread_index());
    state.counters["threads_per_core"] = benchmark::Counter(ThreadsPerCore(state.threads()), benchmark::Counter::kAvgThreads);
    return NsPerUnit::Clock::ThreadCpu;
}
} // namespace PeerBench
