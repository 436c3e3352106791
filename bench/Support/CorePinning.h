// Every benchmark program measures on one core: its main thread is pinned before the first run
// (to the core KP_BENCH_CPU names, else the last core it may use), so that the scheduler moves
// neither ours nor the peers between cores in the middle of a measurement. Threads the benchmarks
// start to work beside the measuring one (writers, readers, the engine's I/O and pacing threads)
// run on the other cores: they are started inside an Unpinned scope, which moves the calling thread
// to the cores the program was allowed when it started, less the measuring one (all of them when it
// had one only), so that the threads it starts inherit those, and pins it again when it ends.
// Threads that are measured side by side (a benchmark's threads, the writers of a queue) each take a
// core of their own instead (PinToOwnCore): a thread started from the pinned main thread inherits
// the measuring core, and threads that share one core measure how the scheduler interleaves them.
#pragma once

#include <sched.h>

namespace PeerBench
{
// Pins the calling thread to the measuring core (once, at the program's start). The core, or -1 when
// the program may not choose (pinning refused): then nothing is pinned.
int PinToMeasuringCore();
// The measuring core, -1 before PinToMeasuringCore or when nothing is pinned.
int MeasuringCore();

// Pins the calling thread, the index-th of threads measured side by side, to a core of its own: index
// 0 to the measuring core, index i to the i-th of the other cores the program was allowed; with fewer
// cores than threads, round again from the measuring core. Nothing when nothing is pinned. Returns
// the core, or -1.
int PinToOwnCore(int index);
// How many of threadCount threads pinned by PinToOwnCore share a core at most (1: each has its own).
int ThreadsPerCore(int threadCount);

class Unpinned
{
public:
    Unpinned();
    ~Unpinned();
    Unpinned(const Unpinned&) = delete;
    Unpinned& operator=(const Unpinned&) = delete;
};
} // namespace PeerBench
