#include "CorePinning.h"

#include <algorithm>
#include <cstdlib>

namespace PeerBench
{
namespace
{
struct Pinning
{
    cpu_set_t others; // the cores the program was allowed when it started, less the measuring one
    int core = -1;
};

Pinning& State()
{
    static Pinning pinning;
    return pinning;
}

bool PinTo(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return sched_setaffinity(0, sizeof(one), &one) == 0;
}
} // namespace

int PinToMeasuringCore()
{
    Pinning& pinning = State();
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return -1;
    int core = -1;
    if (const char* chosen = std::getenv("KP_BENCH_CPU"))
        core = std::atoi(chosen);
    else
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                core = c;
    if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &allowed) || !PinTo(core))
        return -1;
    pinning.others = allowed;
    // A program allowed one core only shares it with its helper threads.
    if (CPU_COUNT(&allowed) > 1)
        CPU_CLR(core, &pinning.others);
    pinning.core = core;
    return core;
}

int MeasuringCore()
{
    return State().core;
}

namespace
{
// The core of the index-th thread measured side by side: the measuring core, then the others in
// their order, then round again.
int OwnCore(int index)
{
    const Pinning& pinning = State();
    cpu_set_t cores = pinning.others;
    CPU_SET(pinning.core, &cores);
    int wanted = index % CPU_COUNT(&cores);
    if (wanted == 0)
        return pinning.core;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &pinning.others) && c != pinning.core && --wanted == 0)
            return c;
    return pinning.core;
}
} // namespace

int PinToOwnCore(int index)
{
    if (State().core < 0)
        return -1;
    const int core = OwnCore(index);
    return PinTo(core) ? core : -1;
}

int ThreadsPerCore(int threadCount)
{
    if (State().core < 0 || threadCount < 1)
        return threadCount;
    int perCore[CPU_SETSIZE] = {};
    int most = 0;
    for (int index = 0; index < threadCount; ++index)
        most = std::max(most, ++perCore[OwnCore(index)]);
    return most;
}

Unpinned::Unpinned()
{
    if (State().core >= 0)
        sched_setaffinity(0, sizeof(State().others), &State().others);
}

Unpinned::~Unpinned()
{
    if (State().core >= 0)
        PinTo(State().core);
}
} // namespace PeerBench
