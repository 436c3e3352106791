// A FIFO in a directory of its own, as ALSA's file plug-in writes into one ("file:FILE=<fifo>" over
// the "null" PCM), and its reader, a thread of the test's own that a test starts and ends as a
// listening program comes and goes. The reader counts what it takes (bytes, and bytes that are not
// zero: sound rather than silence) and tells when the writers it had are all gone (the FIFO hangs
// up: every writer closed its end).
//
// Threading: the test's thread drives; the counts are atomic. Ownership: the FIFO is removed with
// the object.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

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
        if (!m_path.empty())
            unlink(m_path.c_str());
        if (!m_directory.empty())
            rmdir(m_directory.c_str());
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
        m_reading = std::thread([this] { Read(); });
    }

    // The reader goes: its end closes, and a write into the FIFO then finds no reader.
    void Close()
    {
        if (!m_reading.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof(one));
        m_reading.join();
        close(m_readEnd);
        close(m_stop);
        m_readEnd = -1;
        m_stop = -1;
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
} // namespace ZK::Platform::Testing
