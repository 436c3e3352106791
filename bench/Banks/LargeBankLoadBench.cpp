// Loading a large bank from its file, per byte: a bank of one 25 MB media (the size of a game's
// music or dialogue bank), loaded with LoadBank and unloaded again on the engine as the game starts
// it (no engine or bank thread, the blocking low-level I/O).
//   ours                          LoadBank then UnloadBank: the bank's memory, its reads, its index,
//                                 on a device of the default granularity (16 KiB transfers: one
//                                 system call each, some 1,500 for the bank)
//   (load_25MB_granularity_256k)  the same on a device whose granularity a game raised to 256 KiB
//                                 (the setting that bounds a transfer), against the same baseline
//   baseline fread_reused_buffer  the same file read with fread into one buffer allocated once:
//                                 the reading alone, with pages already in place (other work: the
//                                 floor a load can reach, not a peer)
//   baseline pread_transfers      the same file read into that buffer by a bare loop of pread calls
//                                 of the device's transfer size: the system calls a load at that
//                                 granularity cannot avoid, with no stream, thread or bank around
//                                 them (other work: the floor at that transfer size)
//   baseline pread_other_thread   that loop run by a thread beside the measuring core (as the I/O
//                                 thread is), woken for each load and waited for: the floor of a
//                                 load that the I/O thread reads, with the two hand-overs between
//                                 threads and the other core's own speed and load counted in it
//   baseline pread_load_steps     that thread handed the reads in the four steps a load hands
//                                 them to the I/O thread (the reader's two buffers, the rest, the
//                                 close), each waited for: the floor with the load's hand-overs
// Each reports its cost per byte ("ns_per_byte"), its throughput, and the page faults a load takes
// in the whole program ("faults_per_load", by whichever thread: a load whose memory came back as
// untouched pages would pay for each first touch on top of its reads).
// Where a read lands within a page counts: the kernel copies from its file cache fastest into the
// same cache line of the page that the bytes have in the file, and about a third slower a few lines
// off. The bank places its media block so (its media start 56 bytes into the file, the block 64
// bytes into a page: 8 bytes past); the baselines read the file from its start into a buffer that
// starts 8 bytes into a page, so that every contender's copy runs at the same speed and the ratios
// show the load's own costs. (A plain heap buffer would land wherever the C library puts it, a
// different phase from one run to the next.)
#include "Support/BenchEngine.h"
#include "Support/CorePinning.h"
#include "Support/PeerRatios.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkInitSettings.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrTypes.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr uint32_t kMediaBytes = 25u * 1000u * 1000u;
constexpr const char* kBankName = "Large.bnk";

// A WAVE file of 16-bit mono samples (a slow ramp: no run of equal bytes a file system could skip).
void WriteMedia(const fs::path& path)
{
    std::vector<uint8_t> bytes(kMediaBytes);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::copy_n("RIFF", 4, bytes.begin());
    put32(4, kMediaBytes - 8);
    std::copy_n("WAVEfmt ", 8, bytes.begin() + 8);
    put32(16, 16);
    put32(20, 1u | (1u << 16)); // PCM, one channel
    put32(24, 48000);
    put32(28, 96000);
    put32(32, 2u | (16u << 16)); // block align 2, 16 bits
    std::copy_n("data", 4, bytes.begin() + 36);
    put32(40, kMediaBytes - 44);
    for (size_t at = 44; at < bytes.size(); ++at)
        bytes[at] = static_cast<uint8_t>(at * 7 + at / 4096);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The scratch folder with the bank, written once for the whole program and removed at its end.
class LargeBankFolder
{
public:
    LargeBankFolder() : m_path(fs::temp_directory_path() / ("zk_large_bank_bench_" + std::to_string(::getpid())))
    {
        fs::create_directories(m_path);
        WriteMedia(m_path / "large.wav");
        std::ofstream(m_path / "bank.json") << R"({"name": "Large.bnk", "media": [{"id": 900, "file": "large.wav"}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}]})";
        const std::string command = "/usr/bin/python3 \"" + std::string(KP_SOURCE_DIR) + "/tools/bank_writer.py\" --out-dir \"" +
                                    m_path.string() + "\" \"" + (m_path / "bank.json").string() + "\"";
        if (std::system(command.c_str()) != 0)
            std::abort();
        bankBytes = fs::file_size(m_path / kBankName);
    }
    ~LargeBankFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

    uintmax_t bankBytes = 0;

private:
    fs::path m_path;
};

const LargeBankFolder& Folder()
{
    static const LargeBankFolder s_folder;
    return s_folder;
}

// A buffer of the bank's size that starts kPastPage bytes into a page (see the top).
class PhasedBuffer
{
public:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kPastPage = 8;

    explicit PhasedBuffer(size_t bytes)
        : m_bytes(bytes), m_memory(static_cast<char*>(std::aligned_alloc(kPage, (bytes + kPastPage + kPage - 1) / kPage * kPage)))
    {
        if (m_memory == nullptr)
            std::abort();
    }
    ~PhasedBuffer() { std::free(m_memory); }
    PhasedBuffer(const PhasedBuffer&) = delete;
    PhasedBuffer& operator=(const PhasedBuffer&) = delete;

    char* data() const { return m_memory + kPastPage; }
    size_t size() const { return m_bytes; }

private:
    size_t m_bytes;
    char* m_memory;
};

// The page faults the program has taken so far, by all of its threads.
uint64_t ProgramPageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

template <typename Cycle>
void PerByte(benchmark::State& state, Cycle&& cycle)
{
    const double bytes = static_cast<double>(Folder().bankBytes);
    if (!cycle())
    {
        state.SkipWithError("the first cycle failed");
        return;
    }
    const uint64_t faultsBefore = ProgramPageFaults();
    PeerBench::MeasurePerUnit(state, "byte", bytes, [&] {
        if (!cycle())
            state.SkipWithError("a cycle failed");
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (state.iterations() > 0)
        state.counters["faults_per_load"] =
            static_cast<double>(ProgramPageFaults() - faultsBefore) / static_cast<double>(state.iterations());
}

void LoadAndUnload(benchmark::State& state, uint32_t granularity)
{
    BenchEngine engine(Folder().Path(), granularity);
    if (!engine.Started())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    PerByte(state, [] {
        ZkBankID bank = 0;
        return ZK::SoundEngine::LoadBank(kBankName, bank) == ZK_Success &&
               ZK::SoundEngine::UnloadBank(bank, nullptr) == ZK_Success;
    });
}

void FreadReusedBuffer(benchmark::State& state)
{
    const std::string path = (Folder().Path() / kBankName).string();
    PhasedBuffer buffer(Folder().bankBytes);
    PerByte(state, [&] {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return false;
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
        return got == buffer.size();
    });
}

// Bytes [from, to) of the open file read by a bare loop of pread calls of at most transferBytes
// each into the same place of buffer; false when they could not be read whole.
bool PreadRange(int file, char* buffer, size_t from, size_t to, uint32_t transferBytes)
{
    size_t done = from;
    while (done < to)
    {
        const size_t want = std::min<size_t>(transferBytes, to - done);
        const ssize_t got = ::pread(file, buffer + done, want, static_cast<off_t>(done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    benchmark::DoNotOptimize(buffer);
    return done == to;
}

// The bank read whole by such a loop, file opened and closed around it.
bool PreadLoop(const std::string& path, char* buffer, size_t bytes, uint32_t transferBytes)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool whole = PreadRange(file, buffer, 0, bytes, transferBytes);
    ::close(file);
    return whole;
}

void PreadTransfers(benchmark::State& state, uint32_t transferBytes)
{
    const std::string path = (Folder().Path() / kBankName).string();
    PhasedBuffer buffer(Folder().bankBytes);
    PerByte(state, [&] { return PreadLoop(path, buffer.data(), buffer.size(), transferBytes); });
}

// A thread beside the measuring core that runs a job each time it is handed one, while the caller
// waits (the load's hand-over to the I/O thread and back, without the stream manager).
class HelperThread
{
public:
    HelperThread()
    {
        PeerBench::Unpinned unpinned;
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;)
            {
                m_wake.wait(lock, [this] { return m_quit || m_job; });
                if (m_quit)
                    return;
                m_result = m_job();
                m_job = nullptr;
                m_wake.notify_all();
            }
        });
    }
    ~HelperThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    bool Run(std::function<bool()> job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job = std::move(job);
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return !m_job; });
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<bool()> m_job;
    bool m_result = false;
    bool m_quit = false;
    std::thread m_thread;
};

void PreadTransfersOnOtherThread(benchmark::State& state, uint32_t transferBytes)
{
    const std::string path = (Folder().Path() / kBankName).string();
    PhasedBuffer buffer(Folder().bankBytes);
    HelperThread helper;
    PerByte(state, [&] {
        return helper.Run([&] { return PreadLoop(path, buffer.data(), buffer.size(), transferBytes); });
    });
}

// The same loop on that thread in the steps a load takes them, each handed over and waited for:
// the file opened by the caller, the bank reader's first buffer (the header and the media index),
// its second (read ahead while the first is parsed, waited for because the media go on in it), the
// rest straight into place, then the close. What the hand-overs between the two threads cost.
void PreadInLoadSteps(benchmark::State& state, uint32_t transferBytes)
{
    const std::string path = (Folder().Path() / kBankName).string();
    PhasedBuffer buffer(Folder().bankBytes);
    HelperThread helper;
    constexpr size_t kReaderBuffer = ZK::SoundEngine::ZkInitSettings::kDefaultBankReadBufferBytes;
    PerByte(state, [&] {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
        const bool whole =
            helper.Run([&] { return PreadRange(file, buffer.data(), 0, kReaderBuffer, transferBytes); }) &&
            helper.Run([&] { return PreadRange(file, buffer.data(), kReaderBuffer, 2 * kReaderBuffer, transferBytes); }) &&
            helper.Run([&] { return PreadRange(file, buffer.data(), 2 * kReaderBuffer, buffer.size(), transferBytes); });
        helper.Run([&] { return ::close(file) == 0; });
        return whole;
    });
}

template <uint32_t Granularity>
void RegisterLoad(const std::string& comparison)
{
    // The length of every run is chosen by the wall clock, as its figure is taken: a load waits for
    // the I/O thread (the last baseline for its helper), so the calling thread's own CPU time is a
    // small part of it and would take many more loads to fill a repetition.
    constexpr uint32_t kTransferBytes = Granularity != 0 ? Granularity : ZK_DefaultGranularityBytes;
    PeerBench::PeerRuns(comparison, "ours", [](benchmark::State& state) {
        LoadAndUnload(state, Granularity);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    PeerBench::BaselineRuns(comparison, "fread_reused_buffer", &FreadReusedBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
    PeerBench::BaselineRuns(comparison, "pread_transfers", [](benchmark::State& state) {
        PreadTransfers(state, kTransferBytes);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    PeerBench::BaselineRuns(comparison, "pread_other_thread", [](benchmark::State& state) {
        PreadTransfersOnOtherThread(state, kTransferBytes);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    PeerBench::BaselineRuns(comparison, "pread_load_steps", [](benchmark::State& state) {
        PreadInLoadSteps(state, kTransferBytes);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool g_registered = [] {
    constexpr uint32_t kDefaultGranularity = 0;
    constexpr uint32_t kRaisedGranularity = 256u * 1024u;
    RegisterLoad<kDefaultGranularity>("LargeBank/load_25MB");
    RegisterLoad<kRaisedGranularity>("LargeBank/load_25MB_granularity_256k");
    return true;
}();
} // namespace
