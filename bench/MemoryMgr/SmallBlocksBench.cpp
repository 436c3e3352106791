// Small blocks on the allocator's hot path, against the same allocators as AllocatorChurn
// (AllocatorContenders.h): a batch of 256 blocks of 16 to 512 bytes allocated, then freed in the
// order they came, so every block a step touches is still in cache; on one thread, and on four
// threads that hand their batches to each other through one shared slot, so that most frees cross
// threads (each on a core of its own, its cost its CPU time: Support/ThreadsOnOwnCores.h). The
// ratios differ from AllocatorChurn's on purpose: there the frees come in random order
// over 4,096 live blocks, and the cost is mostly the cache misses of finding a block's span and
// its free list; here it is the instructions of the fast path and, on four threads, the return of
// a block to the thread that owns it.
#include "AllocatorContenders.h"
#include "Support/PeerRatios.h"
#include "Support/ThreadsOnOwnCores.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <utility>

namespace
{
constexpr int kBatchBlocks = 256;
constexpr size_t kSmallestBytes = 16;
constexpr size_t kSizeSpreadBytes = 497; // sizes 16..512

size_t BlockSize(int index) { return kSmallestBytes + (size_t(index) * 37) % kSizeSpreadBytes; }

void OneThreadBatches(benchmark::State& state, const Allocator& allocator)
{
    void* blocks[kBatchBlocks];
    PeerBench::NsPerUnit cost(state, "block");
    uint64_t allocations = 0;
    cost.Start();
    for (auto _ : state)
    {
        for (int index = 0; index < kBatchBlocks; ++index)
            blocks[index] = allocator.allocate(BlockSize(index));
        benchmark::DoNotOptimize(blocks);
        for (int index = 0; index < kBatchBlocks; ++index)
            allocator.release(blocks[index]);
        allocations += kBatchBlocks;
    }
    cost.Stop(static_cast<double>(allocations));
}

// Each thread allocates a batch, swaps it into the shared slot and frees whatever batch it took
// out, usually another thread's.
struct Batch
{
    void* blocks[kBatchBlocks];
};

template <int Index>
std::atomic<Batch*>& HandOverSlot()
{
    static std::atomic<Batch*> s_slot{nullptr};
    return s_slot;
}

void FreeBatch(Batch* batch, const Allocator& allocator)
{
    if (!batch)
        return;
    for (void* block : batch->blocks)
        allocator.release(block);
    allocator.release(batch);
}

void CrossThreadBatches(benchmark::State& state, const Allocator& allocator, std::atomic<Batch*>& slot)
{
    PeerBench::NsPerUnit cost(state, "block", PeerBench::TimeOnOwnCore(state));
    uint64_t allocations = 0;
    cost.Start();
    for (auto _ : state)
    {
        auto* batch = static_cast<Batch*>(allocator.allocate(sizeof(Batch)));
        for (int index = 0; index < kBatchBlocks; ++index)
            batch->blocks[index] = allocator.allocate(BlockSize(index));
        FreeBatch(slot.exchange(batch, std::memory_order_acq_rel), allocator);
        allocations += kBatchBlocks + 1;
    }
    cost.Stop(static_cast<double>(allocations));
    FreeBatch(slot.exchange(nullptr, std::memory_order_acq_rel), allocator);
}

template <int Index, bool CrossThreads>
void SmallBlocksWith(benchmark::State& state)
{
    const Allocator allocator = AllocatorContender(kAllocatorContenders[Index]);
    if (!allocator.allocate || !allocator.release)
    {
        state.SkipWithError("allocator not available");
        return;
    }
    if (CrossThreads)
        CrossThreadBatches(state, allocator, HandOverSlot<Index>());
    else
        OneThreadBatches(state, allocator);
    if (allocator.threadEnd)
        allocator.threadEnd();
}

template <int... Index>
bool Register(std::integer_sequence<int, Index...>)
{
    (PeerBench::PeerRuns("SmallBlocks/1thread", kAllocatorContenders[Index], SmallBlocksWith<Index, false>), ...);
    (PeerBench::PeerRuns("SmallBlocks/4threads_cross_free", kAllocatorContenders[Index], SmallBlocksWith<Index, true>)
         ->Threads(4)
         ->UseRealTime(),
     ...);
    return true;
}

const bool s_registered = Register(std::make_integer_sequence<int, kAllocatorContenderCount>{});
} // namespace
