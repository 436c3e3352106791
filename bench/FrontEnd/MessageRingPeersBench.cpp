// The engine's message ring against the queues a game would otherwise pick, one 24-byte message
// (a game-parameter change: header and a 20-byte body) at a time:
//   post    one thread posts 1,024 messages (timed), then they are read (not timed)
//   read    one thread posts 1,024 messages and closes the batch (ours: the frame marker that
//           RenderAudio posts; not timed), then reads them (timed): the median batch, so that a
//           batch during which the thread lost its core does not decide the figure. Read by the
//           thread that wrote them, the messages are in its own cache (L1 and L2).
//   read_in_turn
//           the same read, with ours' batches and ConcurrentQueue's taken in turn by one thread (each
//           contender reports the median of its own batches): both meet the core in the same state
//           to within a batch, so the ratio does not depend on which moment of the run each had
//   read_written_elsewhere
//           the same read, the batch written by a thread on another core, as the engine reads what
//           a game's threads posted: the messages come from the writer's cache
//   writer  a writer posts while a reader consumes beside it on its own thread; the writer's time
//           per message. Ours closes a frame every 64 messages (RenderAudio) and the engine thread
//           sleeps until it is woken for a frame; the peers' reader polls without sleeping.
//   four_writers_post, four_writers_read
//           four threads, each on a core of its own, post 1,024 messages each at the same time (the
//           writers' CPU time per message, summed over them), then one thread reads all of them
//           (the median batch, in the read comparison)
//   four_writers_post_busy_cores
//           the same posts with each writer's core shared with a thread that only spins, so that
//           writers lose their core at any point of a post, as a game's threads on a busy machine:
//           a writer that waited for one preempted inside its reservation would burn CPU here
// Every reader does the same work with a message: it hands it to the engine's message dispatcher
// through its virtual call (the engine's reader must: it applies messages of many kinds), and the
// dispatcher adds the message's value to a sum.
// The post's floor: "baseline one_cas" does, per message, what any post into one ring shared by all
// writers must at the least (so that every message has one place in one order across writers): one
// compare-and-swap of the write position (a locked instruction), the body's copy and the header's
// store, nothing else (no room check, no reader); with four writers it is what one order across
// them costs at the least: every post takes the one write position's line, and neighbouring
// messages of different writers share lines. ConcurrentQueue posts without any locked instruction
// because it keeps no order between its producers (each has a queue of its own).
// Peers: boost::lockfree::spsc_queue (single writer, single reader, fixed capacity; not in the
// four-writer runs), moodycamel::ConcurrentQueue (multi-writer, unbounded; without and with a
// producer token per writer and a consumer token for the reader, "concurrentqueue_tokens") and a
// std::deque behind a std::mutex. The ring is multi-writer; the spsc queue is not.
#include "RingWithEngine.h"
#include "Support/CorePinning.h"
#include "Support/PeerRatios.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <immintrin.h>

namespace
{
using namespace RingBench;
using ZK::SoundEngine::CZkMessageRing;

constexpr uint32_t kBatchMessages = 1024;
constexpr size_t kQueueCapacity = CZkMessageRing::kDefaultCapacityBytes / 24;

// The peers carry the same 24 bytes: a header word and the body.
struct PeerMessage
{
    uint16_t size;
    uint16_t type;
    uint32_t parameter;
    uint64_t gameObject;
    float value;
    uint32_t transition;
};
static_assert(sizeof(PeerMessage) == 24, "the peers' message matches ours");
static_assert(offsetof(PeerMessage, value) == kValueOffset, "the dispatcher reads the value");

#pragma pack(push, 1)
struct PackedBody // the ring's body: 20 bytes, no padding
{
    uint64_t gameObject;
    uint32_t parameter;
    float value;
    uint32_t transition;
};
#pragma pack(pop)
static_assert(sizeof(PackedBody) == 20, "header + body = 24 bytes");
static_assert(offsetof(PackedBody, value) + 4 == kValueOffset, "the dispatcher reads the value");

// The benchmarks' dispatcher, reached only through its interface, as the engine's reader reaches it:
// through a pointer the compiler cannot follow, by a call it may not turn into a test for the one
// dispatcher it sees and that dispatcher's body inlined (this file is built without speculative
// devirtualisation for it).
ZK::SoundEngine::IZkMessageDispatcher& PeerDispatcher()
{
    static SummingDispatcher dispatcher;
    static ZK::SoundEngine::IZkMessageDispatcher* volatile reached = &dispatcher;
    return *reached;
}

void Dispatch(ZK::SoundEngine::IZkMessageDispatcher& dispatcher, const PeerMessage& message)
{
    bool deviceChanged = false;
    dispatcher.Dispatch(reinterpret_cast<const uint8_t*>(&message), deviceChanged);
}

PackedBody MakeBody(uint32_t i) { return {0x1000u + (i & 7u), 0x2000u + i, static_cast<float>(i & 255u), 0}; }
PeerMessage MakePeerMessage(uint32_t i) { return {24, kMessageType, 0x2000u + i, 0x1000u + (i & 7u), static_cast<float>(i & 255u), 0}; }

struct OneThreadRing
{
    RingWithEngine ring{false};
    void Post(uint32_t i) { ring.ring.Post(kMessageType, MakeBody(i)); }
    void Post(uint32_t, uint32_t i) { Post(i); }
    // RenderAudio's part, by the writer: not the reader's work.
    void CloseBatch() { ring.ring.EndFrame(nullptr); }
    void Read() { ring.ReadFrames(); }
};

// One compare-and-swap a message into a ring of the default size, the body copied, the header
// stored with release ordering: the floor of a multi-writer ordered post. Nothing reads it.
struct OneCasPost
{
    static constexpr size_t kMessageBytes = 24;
    std::unique_ptr<uint8_t[]> ring{new uint8_t[CZkMessageRing::kDefaultCapacityBytes]()};
    alignas(64) std::atomic<uint8_t*> write{ring.get()};
    void Post(uint32_t i)
    {
        uint8_t* at = write.load(std::memory_order_relaxed);
        uint8_t* next;
        do
        {
            next = at + kMessageBytes;
            if (next + kMessageBytes > ring.get() + CZkMessageRing::kDefaultCapacityBytes)
                next = ring.get() + kMessageBytes;
        } while (!write.compare_exchange_weak(at, next, std::memory_order_acq_rel));
        uint8_t* message = next - kMessageBytes;
        const PackedBody body = MakeBody(i);
        std::memcpy(message + 4, &body, sizeof(body));
        const uint32_t header = (uint32_t{kMessageType} << 16) | kMessageBytes;
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(message)).store(header, std::memory_order_release);
    }
    void Post(uint32_t, uint32_t i) { Post(i); }
    void Read() {}
};

struct OneThreadSpsc
{
    boost::lockfree::spsc_queue<PeerMessage, boost::lockfree::capacity<kQueueCapacity>> queue;
    ZK::SoundEngine::IZkMessageDispatcher& dispatcher = PeerDispatcher();
    void Post(uint32_t i) { queue.push(MakePeerMessage(i)); }
    void Read()
    {
        queue.consume_all([this](const PeerMessage& m) { Dispatch(dispatcher, m); });
    }
};

constexpr uint32_t kWriters = 4;
constexpr size_t kBulkRead = 256;

// ConcurrentQueue, each writer with a producer token of its own (Tokens) or none; the reader takes
// messages in bulk (with a consumer token when Tokens).
template <bool Tokens>
struct ConcurrentPeer
{
    moodycamel::ConcurrentQueue<PeerMessage> queue{kQueueCapacity};
    std::vector<moodycamel::ProducerToken> producers;
    moodycamel::ConsumerToken consumer{queue};
    ZK::SoundEngine::IZkMessageDispatcher& dispatcher = PeerDispatcher();
    ConcurrentPeer()
    {
        if constexpr (Tokens)
            for (uint32_t w = 0; w < kWriters; ++w)
                producers.emplace_back(queue);
    }
    bool Post(uint32_t writer, uint32_t i)
    {
        if constexpr (Tokens)
            return queue.enqueue(producers[writer], MakePeerMessage(i));
        else
            return queue.enqueue(MakePeerMessage(i));
    }
    void Post(uint32_t i) { Post(0, i); }
    // The number of messages read.
    size_t Read()
    {
        PeerMessage taken[kBulkRead];
        size_t total = 0;
        for (;;)
        {
            const size_t count = Tokens ? queue.try_dequeue_bulk(consumer, taken, kBulkRead)
                                        : queue.try_dequeue_bulk(taken, kBulkRead);
            if (count == 0)
                return total;
            for (size_t k = 0; k < count; ++k)
                Dispatch(dispatcher, taken[k]);
            total += count;
        }
    }
};

struct OneThreadMutexDeque
{
    std::mutex mutex;
    std::deque<PeerMessage> queue;
    std::deque<PeerMessage> taken;
    ZK::SoundEngine::IZkMessageDispatcher& dispatcher = PeerDispatcher();
    void Post(uint32_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(MakePeerMessage(i));
    }
    void Post(uint32_t, uint32_t i) { Post(i); }
    void Read()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
        }
        for (const PeerMessage& m : taken)
            Dispatch(dispatcher, m);
        taken.clear();
    }
};

// The median of the times of the batches, per message: a batch during which the thread lost its
// core (a machine shared with other work) moves the median of a repetition little, where it could
// multiply the mean of a read that takes a few microseconds.
class BatchTimes
{
public:
    void Add(std::chrono::steady_clock::duration batch) { m_ns.push_back(std::chrono::duration<double, std::nano>(batch).count()); }
    double MedianPerMessage(uint32_t messagesPerBatch)
    {
        if (m_ns.empty())
            return 0.0;
        std::nth_element(m_ns.begin(), m_ns.begin() + m_ns.size() / 2, m_ns.end());
        return m_ns[m_ns.size() / 2] / messagesPerBatch;
    }

private:
    std::vector<double> m_ns;
};

// The queue's own end of a batch, outside the read (ours: the frame marker RenderAudio posts).
template <typename Queue>
void CloseBatch(Queue& queue)
{
    if constexpr (requires { queue.CloseBatch(); })
        queue.CloseBatch();
}

// One batch posted and closed (not timed), then read: the read's time.
template <typename Queue>
std::chrono::steady_clock::duration TimedRead(Queue& queue)
{
    for (uint32_t i = 0; i < kBatchMessages; ++i)
        queue.Post(i);
    CloseBatch(queue);
    const auto start = std::chrono::steady_clock::now();
    queue.Read();
    return std::chrono::steady_clock::now() - start;
}

// timePosts: the posts are timed (their total), else the reads (the median batch).
template <typename Queue, bool TimePosts>
void OneThread(benchmark::State& state)
{
    auto queue = std::make_unique<Queue>();
    std::chrono::steady_clock::duration posting{};
    BatchTimes reads;
    uint64_t messages = 0;
    for (auto _ : state)
    {
        if constexpr (TimePosts)
        {
            const auto start = std::chrono::steady_clock::now();
            for (uint32_t i = 0; i < kBatchMessages; ++i)
                queue->Post(i);
            posting += std::chrono::steady_clock::now() - start;
            CloseBatch(*queue);
            queue->Read();
        }
        else
        {
            reads.Add(TimedRead(*queue));
        }
        messages += kBatchMessages;
    }
    if (TimePosts)
        state.counters["ns_per_post"] = std::chrono::duration<double, std::nano>(posting).count() / static_cast<double>(messages);
    else
        state.counters["ns_per_read"] = reads.MedianPerMessage(kBatchMessages);
}

// Ours' and ConcurrentQueue's batches read in turn by this thread; the figure is the median batch
// of the one the contender names (ours when reportOurs).
template <bool ReportOurs>
void ReadsInTurn(benchmark::State& state)
{
    auto ours = std::make_unique<OneThreadRing>();
    auto peer = std::make_unique<ConcurrentPeer<false>>();
    BatchTimes oursReads;
    BatchTimes peerReads;
    for (auto _ : state)
    {
        // Which goes first alternates too, so neither always reads right after the other.
        if (state.iterations() % 2 == 0)
        {
            oursReads.Add(TimedRead(*ours));
            peerReads.Add(TimedRead(*peer));
        }
        else
        {
            peerReads.Add(TimedRead(*peer));
            oursReads.Add(TimedRead(*ours));
        }
    }
    state.counters["ns_per_read"] = (ReportOurs ? oursReads : peerReads).MedianPerMessage(kBatchMessages);
}

// The writer beside a reader on its own thread.
struct RingWriter
{
    RingWithEngine engine{true};
    uint32_t posted = 0;
    void Post(uint32_t i)
    {
        engine.ring.Post(kMessageType, MakeBody(i));
        if (++posted % kMessagesPerFrame == 0)
            engine.ring.EndFrame(&engine.wake);
    }
};

struct SpscWithReader
{
    boost::lockfree::spsc_queue<PeerMessage, boost::lockfree::capacity<kQueueCapacity>> queue;
    std::atomic<bool> quit{false};
    ZK::SoundEngine::IZkMessageDispatcher& dispatcher = PeerDispatcher();
    std::thread reader;
    SpscWithReader()
    {
        PeerBench::Unpinned unpinned; // the reader runs beside the measuring core
        reader = std::thread([this] {
            while (!quit.load(std::memory_order_acquire))
                if (queue.consume_all([this](const PeerMessage& m) { Dispatch(dispatcher, m); }) == 0)
                    _mm_pause();
        });
    }
    ~SpscWithReader()
    {
        quit.store(true, std::memory_order_release);
        reader.join();
    }
    void Post(uint32_t i)
    {
        while (!queue.push(MakePeerMessage(i)))
            _mm_pause();
    }
};

struct MutexDequeWithReader
{
    std::mutex mutex;
    std::deque<PeerMessage> queue;
    std::atomic<bool> quit{false};
    ZK::SoundEngine::IZkMessageDispatcher& dispatcher = PeerDispatcher();
    std::thread reader;
    MutexDequeWithReader()
    {
        PeerBench::Unpinned unpinned; // the reader runs beside the measuring core
        reader = std::thread([this] {
            std::deque<PeerMessage> taken;
            while (!quit.load(std::memory_order_acquire))
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    taken.swap(queue);
                }
                if (taken.empty())
                    _mm_pause();
                for (const PeerMessage& m : taken)
                    Dispatch(dispatcher, m);
                taken.clear();
            }
        });
    }
    ~MutexDequeWithReader()
    {
        quit.store(true, std::memory_order_release);
        reader.join();
    }
    void Post(uint32_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(MakePeerMessage(i));
    }
};

template <bool Tokens>
struct ConcurrentWithReader
{
    ConcurrentPeer<Tokens> peer;
    std::atomic<bool> quit{false};
    std::thread reader;
    ConcurrentWithReader()
    {
        PeerBench::Unpinned unpinned; // the reader runs beside the measuring core
        reader = std::thread([this] {
            while (!quit.load(std::memory_order_acquire))
                if (peer.Read() == 0)
                    _mm_pause();
        });
    }
    ~ConcurrentWithReader()
    {
        quit.store(true, std::memory_order_release);
        reader.join();
    }
    void Post(uint32_t i) { peer.Post(0, i); }
};

// Waits by spinning a while, then by giving the core up: with fewer cores than waiting threads,
// a spinning waiter would hold the core the thread it waits for needs until the scheduler's next
// tick, and every queue would measure that tick.
class Waiter
{
public:
    void Wait()
    {
        if (++m_spins < kSpinsBeforeYield)
            _mm_pause();
        else
            std::this_thread::yield();
    }

private:
    static constexpr uint32_t kSpinsBeforeYield = 256;
    uint32_t m_spins = 0;
};

// A thread on each writer's core that only spins, at the writers' priority: the scheduler shares
// the core between them, so a writer is preempted at any point of a post, as a game's threads are on
// a busy machine.
class BusyCores
{
public:
    explicit BusyCores(uint32_t cores)
    {
        for (uint32_t c = 0; c < cores; ++c)
            m_threads.emplace_back([this, c] {
                PeerBench::PinToOwnCore(static_cast<int>(c));
                while (!m_quit.load(std::memory_order_relaxed))
                    _mm_pause();
            });
    }
    ~BusyCores()
    {
        m_quit.store(true, std::memory_order_relaxed);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_threads;
};

// Writer threads, each on a core of its own (beside the measuring core first; with four writers
// on four cores the last one shares the measuring core, where the main thread sleeps while they
// post), that post a batch each when the main thread starts a round; they spin between rounds (then
// yield, see Waiter) so that starting them costs no system call. Each writer times its batch in
// its own CPU time: a writer that waits for a core is not charged, one that spins for another
// writer is.
template <typename Queue>
class Writers
{
public:
    Writers(Queue& queue, uint32_t count) : m_queue(queue), m_count(count)
    {
        for (uint32_t w = 0; w < m_count; ++w)
            m_threads.emplace_back([this, w] {
                PeerBench::PinToOwnCore(static_cast<int>(w + 1));
                Write(w);
            });
    }
    ~Writers()
    {
        m_quit.store(true, std::memory_order_release);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    Writers(const Writers&) = delete;
    Writers& operator=(const Writers&) = delete;

    // Returns when every writer has posted its batch, sleeping meanwhile (a writer may share the
    // main thread's core).
    void Round()
    {
        m_done.store(0, std::memory_order_relaxed);
        m_round.fetch_add(1, std::memory_order_release);
        for (uint32_t done = 0; (done = m_done.load(std::memory_order_acquire)) != m_count;)
            m_done.wait(done, std::memory_order_acquire);
    }
    // The writers' CPU time in their batches, summed over the writers and the rounds.
    double PostingCpuNs() const { return static_cast<double>(m_postingCpuNs.load(std::memory_order_acquire)); }

private:
    static uint64_t ThreadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
    }

    void Write(uint32_t writer)
    {
        uint64_t seen = 0;
        Waiter waiter;
        while (!m_quit.load(std::memory_order_acquire))
        {
            const uint64_t round = m_round.load(std::memory_order_acquire);
            if (round == seen)
            {
                waiter.Wait();
                continue;
            }
            seen = round;
            waiter = Waiter();
            const uint64_t start = ThreadCpuNs();
            for (uint32_t i = 0; i < kBatchMessages; ++i)
                m_queue.Post(writer, writer * kBatchMessages + i);
            m_postingCpuNs.fetch_add(ThreadCpuNs() - start, std::memory_order_relaxed);
            if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == m_count)
                m_done.notify_one();
        }
    }

    Queue& m_queue;
    const uint32_t m_count;
    std::atomic<uint64_t> m_round{0};
    std::atomic<uint32_t> m_done{0};
    std::atomic<uint64_t> m_postingCpuNs{0};
    std::atomic<bool> m_quit{false};
    std::vector<std::thread> m_threads;
};

// WriterCount writers post a batch each, then the measuring thread reads all of them. TimePosts:
// the writers' CPU time per message, summed over the writers (each on its own core; with
// BusyWriterCores each of those cores shared with a spinning thread); else the reader's time per
// message (the median batch), the messages in the cache of the cores that wrote them.
template <typename Queue, bool TimePosts, uint32_t WriterCount = kWriters, bool BusyWriterCores = false>
void WriterRounds(benchmark::State& state)
{
    auto queue = std::make_unique<Queue>();
    std::unique_ptr<BusyCores> busy;
    if (BusyWriterCores)
        busy = std::make_unique<BusyCores>(WriterCount);
    Writers<Queue> writers(*queue, WriterCount);
    BatchTimes reads;
    uint64_t messages = 0;
    for (auto _ : state)
    {
        writers.Round();
        CloseBatch(*queue);
        const auto start = std::chrono::steady_clock::now();
        queue->Read();
        reads.Add(std::chrono::steady_clock::now() - start);
        messages += uint64_t{WriterCount} * kBatchMessages;
    }
    if (TimePosts)
    {
        state.counters["ns_per_post"] = writers.PostingCpuNs() / static_cast<double>(messages);
        state.counters["writers_per_core"] = PeerBench::ThreadsPerCore(WriterCount);
    }
    else
        state.counters["ns_per_read"] = reads.MedianPerMessage(WriterCount * kBatchMessages);
}

template <typename Queue>
void WriterBesideReader(benchmark::State& state)
{
    auto queue = std::make_unique<Queue>();
    PeerBench::MeasurePerUnit(state, "message", kBatchMessages, [&] {
        for (uint32_t i = 0; i < kBatchMessages; ++i)
            queue->Post(i);
    });
}

const bool s_registered = [] {
    PeerBench::PeerRuns("MessageRing/post", "ours", OneThread<OneThreadRing, true>);
    PeerBench::PeerRuns("MessageRing/post", "spsc_queue", OneThread<OneThreadSpsc, true>);
    PeerBench::PeerRuns("MessageRing/post", "concurrentqueue", OneThread<ConcurrentPeer<false>, true>);
    PeerBench::PeerRuns("MessageRing/post", "concurrentqueue_tokens", OneThread<ConcurrentPeer<true>, true>);
    PeerBench::PeerRuns("MessageRing/post", "mutex_deque", OneThread<OneThreadMutexDeque, true>);
    PeerBench::BaselineRuns("MessageRing/post", "one_cas", OneThread<OneCasPost, true>);
    PeerBench::PeerRuns("MessageRing/read", "ours", OneThread<OneThreadRing, false>);
    PeerBench::PeerRuns("MessageRing/read", "spsc_queue", OneThread<OneThreadSpsc, false>);
    PeerBench::PeerRuns("MessageRing/read", "concurrentqueue", OneThread<ConcurrentPeer<false>, false>);
    PeerBench::PeerRuns("MessageRing/read", "concurrentqueue_tokens", OneThread<ConcurrentPeer<true>, false>);
    PeerBench::PeerRuns("MessageRing/read", "mutex_deque", OneThread<OneThreadMutexDeque, false>);
    PeerBench::PeerRuns("MessageRing/read_in_turn", "ours", ReadsInTurn<true>);
    PeerBench::PeerRuns("MessageRing/read_in_turn", "concurrentqueue", ReadsInTurn<false>);
    PeerBench::PeerRuns("MessageRing/writer_beside_reader", "ours", WriterBesideReader<RingWriter>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/writer_beside_reader", "spsc_queue", WriterBesideReader<SpscWithReader>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/writer_beside_reader", "concurrentqueue", WriterBesideReader<ConcurrentWithReader<false>>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/writer_beside_reader", "concurrentqueue_tokens", WriterBesideReader<ConcurrentWithReader<true>>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/writer_beside_reader", "mutex_deque", WriterBesideReader<MutexDequeWithReader>)->UseRealTime();
    for (const bool busy : {false, true})
    {
        const std::string comparison = busy ? "MessageRing/four_writers_post_busy_cores" : "MessageRing/four_writers_post";
        PeerBench::PeerRuns(comparison, "ours", busy ? WriterRounds<OneThreadRing, true, kWriters, true> : WriterRounds<OneThreadRing, true>)->UseRealTime();
        PeerBench::PeerRuns(comparison, "concurrentqueue", busy ? WriterRounds<ConcurrentPeer<false>, true, kWriters, true> : WriterRounds<ConcurrentPeer<false>, true>)->UseRealTime();
        PeerBench::PeerRuns(comparison, "concurrentqueue_tokens", busy ? WriterRounds<ConcurrentPeer<true>, true, kWriters, true> : WriterRounds<ConcurrentPeer<true>, true>)->UseRealTime();
        PeerBench::PeerRuns(comparison, "mutex_deque", busy ? WriterRounds<OneThreadMutexDeque, true, kWriters, true> : WriterRounds<OneThreadMutexDeque, true>)->UseRealTime();
        PeerBench::BaselineRuns(comparison, "one_cas", busy ? WriterRounds<OneCasPost, true, kWriters, true> : WriterRounds<OneCasPost, true>)->UseRealTime();
    }
    PeerBench::PeerRuns("MessageRing/four_writers_read", "ours", WriterRounds<OneThreadRing, false>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/four_writers_read", "concurrentqueue", WriterRounds<ConcurrentPeer<false>, false>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/four_writers_read", "concurrentqueue_tokens", WriterRounds<ConcurrentPeer<true>, false>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/four_writers_read", "mutex_deque", WriterRounds<OneThreadMutexDeque, false>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/read_written_elsewhere", "ours", WriterRounds<OneThreadRing, false, 1>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/read_written_elsewhere", "concurrentqueue", WriterRounds<ConcurrentPeer<false>, false, 1>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/read_written_elsewhere", "concurrentqueue_tokens", WriterRounds<ConcurrentPeer<true>, false, 1>)->UseRealTime();
    PeerBench::PeerRuns("MessageRing/read_written_elsewhere", "mutex_deque", WriterRounds<OneThreadMutexDeque, false, 1>)->UseRealTime();
    return true;
}();
} // namespace
