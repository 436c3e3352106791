// A FIFO in a directory of its own, as ALSA's file plug-in writes into one ("file:FILE=<fifo>" over
// the "null" PCM), and its reader, a thread of the test's own that a test starts and ends as a
// listening program comes and goes. The reader counts what it takes (bytes, and bytes that are not
// zero: sound rather than silence) and tells when the writers it had are all gone (the FIFO hangs
// up: every writer closed its end). A reader can also stop reading while it keeps its end open, as
// a listening program that was stopped: the FIFO fills, and a write into it then waits until the
// reader reads again or goes. A StalledReaderWatch keeps a test of a fault that waits for such a
// reader from waiting for ever.
//
// Threading: one thread drives the reader at a time (the test's, or a watch's once its patience
// ran out); the counts are atomic. Ownership: the FIFO is removed with the object (or by Unlink).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZK::Platform::Testing
{
class FifoReader
{
public:
    FifoReader()
    {
        char directory[] = "/tmp/kp-fifo-XXXXXX";
        if (mkdtemp(directory) != nullptr)
        {
            m_directory = directory;
            m_path = m_directory + "/pcm";
            if (mkfifo(m_path.c_str(), 0600) != 0)
                m_path.clear();
        }
        EXPECT_FALSE(m_path.empty()) << "a FIFO for the test";
    }
    ~FifoReader()
    {
        Close();
        Unlink();
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // The PCM that writes raw frames into the FIFO.
    std::string PcmName() const { return "file:FILE=" + m_path + ",FORMAT=raw"; }

    // A reader comes: the read end opens (without waiting for a writer) and is read on a thread.
    void Open()
    {
        Close();
        m_readEnd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_stop = eventfd(0, EFD_CLOEXEC);
        ASSERT_GE(m_readEnd, 0);
        ASSERT_GE(m_stop, 0);
        m_writersGone = false;
        Resume();
    }

    // The reader stops reading and keeps its end open.
    void Stall()
    {
        if (!m_reading.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof(one));
        m_reading.join();
        uint64_t taken = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_stop, &taken, sizeof(taken));
    }

    // A reader that stopped reads again (what the FIFO holds first).
    void Resume()
    {
        if (m_readEnd >= 0 && !m_reading.joinable())
            m_reading = std::thread([this] { Read(); });
    }

    // The reader goes: its end closes, and a write into the FIFO then finds no reader.
    void Close()
    {
        Stall();
        if (m_readEnd >= 0)
            close(m_readEnd);
        if (m_stop >= 0)
            close(m_stop);
        m_readEnd = -1;
        m_stop = -1;
    }

    // The FIFO has no room left (while the reader stalls): a writer's next page waits. Told by a
    // writer's end of the test's own, opened for the look alone.
    bool Full() const
    {
        const int probe = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return false;
        pollfd room{probe, POLLOUT, 0};
        const bool full = poll(&room, 1, 0) == 0;
        close(probe);
        return full;
    }

    // While the reader stops: another writer fills the FIFO to the brim (so a writer's next write
    // waits), and the reader takes a few bytes at once (so a waiting write moves on by as many).
    void FillFromAnotherWriter() const
    {
        const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        char zeros[4096] = {};
        while (write(writer, zeros, sizeof(zeros)) > 0 || write(writer, zeros, 1) > 0)
        {
        }
        close(writer);
    }
    void TakeWhileStopped(size_t bytes)
    {
        char block[4096];
        while (bytes > 0)
        {
            const ssize_t got = read(m_readEnd, block, std::min(bytes, sizeof(block)));
            if (got <= 0)
                return;
            bytes -= static_cast<size_t>(got);
        }
    }

    // A reader has the FIFO open (reading or stopped).
    bool IsOpen() const { return m_readEnd >= 0; }

    // The FIFO's name and folder go now; the ends open stay open (for a process that ends with them).
    void Unlink()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
        if (!m_directory.empty())
            rmdir(m_directory.c_str());
        m_directory.clear();
    }

    uint64_t Bytes() const { return m_bytes.load(std::memory_order_acquire); }
    uint64_t SoundBytes() const { return m_soundBytes.load(std::memory_order_acquire); }
    // Since the last Open: a writer had the FIFO open and every writer has closed it.
    bool WritersGone() const { return m_writersGone.load(std::memory_order_acquire); }

private:
    void Read()
    {
        char block[4096];
        for (;;)
        {
            pollfd descriptors[2] = {{m_stop, POLLIN, 0}, {m_readEnd, POLLIN, 0}};
            if (poll(descriptors, 2, -1) < 0)
                continue;
            if ((descriptors[0].revents & POLLIN) != 0)
                return;
            const ssize_t got = read(m_readEnd, block, sizeof(block));
            if (got > 0)
            {
                uint64_t sound = 0;
                for (ssize_t index = 0; index < got; ++index)
                    sound += block[index] != 0 ? 1 : 0;
                m_bytes.fetch_add(static_cast<uint64_t>(got), std::memory_order_acq_rel);
                m_soundBytes.fetch_add(sound, std::memory_order_acq_rel);
            }
            else if (got == 0 && (descriptors[1].revents & POLLHUP) != 0)
            {
                // A FIFO without writers polls as hung up until one comes: the reader looks again
                // a little later, or ends on the stop.
                m_writersGone.store(true, std::memory_order_release);
                pollfd stop{m_stop, POLLIN, 0};
                if (poll(&stop, 1, kHungUpPauseMs) > 0)
                    return;
            }
        }
    }

    static constexpr int kHungUpPauseMs = 5;

    std::string m_directory;
    std::string m_path;
    int m_readEnd = -1;
    int m_stop = -1;
    std::thread m_reading;
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_soundBytes{0};
    std::atomic<bool> m_writersGone{false};
};

// Watches a wait that a reader may hold up (a fault under test: something that waits for the
// device): once the patience ran out, every reader watched reads (one that stopped reads again, one
// that was not there comes), so that the wait ends and the test fails on End's answer instead of
// never ending. A test that drives the readers itself while the watch runs holds Hold() meanwhile,
// so that the watch never drives them at the same time.
class StalledReaderWatch
{
public:
    StalledReaderWatch(FifoReader& fifo, uint32_t patienceMs) : StalledReaderWatch({&fifo}, patienceMs) {}
    StalledReaderWatch(std::initializer_list<FifoReader*> fifos, uint32_t patienceMs)
        : m_fifos(fifos), m_watch([this, patienceMs]
                                  {
                                      std::unique_lock guard(m_lock);
                                      if (m_ended.wait_for(guard, std::chrono::milliseconds(patienceMs),
                                                           [this] { return m_waitEnded; }))
                                          return;
                                      m_readerResumed = true;
                                      std::lock_guard readers(m_readersLock);
                                      for (FifoReader* fifo : m_fifos)
                                      {
                                          if (fifo->IsOpen())
                                              fifo->Resume();
                                          else
                                              fifo->Open();
                                      }
                                  })
    {
    }
    ~StalledReaderWatch() { End(); }
    StalledReaderWatch(const StalledReaderWatch&) = delete;
    StalledReaderWatch& operator=(const StalledReaderWatch&) = delete;

    // The wait ended. True when it had lasted the patience: the watch made the readers read.
    bool End()
    {
        {
            std::lock_guard guard(m_lock);
            m_waitEnded = true;
        }
        m_ended.notify_all();
        if (m_watch.joinable())
            m_watch.join();
        return m_readerResumed;
    }

    // Held while the test drives the readers itself.
    std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(m_readersLock); }

private:
    std::mutex m_lock;
    std::mutex m_readersLock;
    std::condition_variable m_ended;
    bool m_waitEnded = false;
    bool m_readerResumed = false;
    std::vector<FifoReader*> m_fifos;
    std::thread m_watch; // last: it starts once the rest is made
};
} // namespace ZK::Platform::Testing
