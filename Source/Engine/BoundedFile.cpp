/*
 * Reads a whole regular file into a string, refusing anything else or anything past the byte
 * bound. The descriptor is opened without blocking and held by OpenFile, which closes it on every
 * return; fstat on that same descriptor settles the kind and size before any byte is read. The
 * read loop fills a buffer one byte past the reported size and grows it, never past the bound plus
 * one, if the file grows. Each failure goes out through Fault with an empty byte string.
 */
#include "Engine/BoundedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TEResources
{
namespace
{
// Closes the descriptor on every way out.
class OpenFile
{
public:
    explicit OpenFile(int descriptor) : m_descriptor(descriptor) {}
    ~OpenFile()
    {
        if (m_descriptor >= 0)
        {
            ::close(m_descriptor);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reached only after S_ISREG failed, so it names the kind that follows "is not a regular file but"
// in the message.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
    {
        return "a folder";
    }
    if (S_ISCHR(mode))
    {
        return "a character device";
    }
    if (S_ISBLK(mode))
    {
        return "a block device";
    }
    if (S_ISFIFO(mode))
    {
        return "a pipe";
    }
    if (S_ISSOCK(mode))
    {
        return "a socket";
    }
    return "of an unknown kind";
}

// Leaves bytes empty, so a refused or failed file never hands back partial content.
BoundedFile Fault(BoundedFileOutcome outcome, std::string fault)
{
    BoundedFile file;
    file.outcome = outcome;
    file.fault = std::move(fault);
    return file;
}

std::string TooLarge(std::uint64_t maxBytes)
{
    return "is larger than " + std::to_string(maxBytes) + " bytes, the most a file of its kind may hold";
}
} // namespace

BoundedFile ReadBoundedFile(const std::string& path, std::uint64_t maxBytes)
{
    // Without O_NONBLOCK, opening a pipe that no one writes would wait for a writer for ever.
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Descriptor() < 0)
    {
        return Fault(BoundedFileOutcome::kCannotOpen,
                     std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct stat status = {};
    if (::fstat(file.Descriptor(), &status) != 0)
    {
        return Fault(BoundedFileOutcome::kReadFailed, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode))
    {
        return Fault(BoundedFileOutcome::kRefused,
                     std::string("is not a regular file but ") + KindOf(status.st_mode));
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes)
    {
        return Fault(BoundedFileOutcome::kRefused, TooLarge(maxBytes));
    }

    BoundedFile read;
    // One byte more than the bound: reading it means the file grew past the bound since fstat.
    read.bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    // Bytes filled so far; the loop ends when the buffer is full or a read returns 0 at end of
    // file.
    std::size_t got = 0;
    while (got < read.bytes.size())
    {
        const ssize_t moved = ::read(file.Descriptor(), read.bytes.data() + got, read.bytes.size() - got);
        // A read cut short by a signal before moving any byte is simply retried.
        if (moved < 0 && errno == EINTR)
        {
            continue;
        }
        if (moved < 0)
        {
            return Fault(BoundedFileOutcome::kReadFailed,
                         std::string("cannot be read: ") + std::strerror(errno));
        }
        if (moved == 0)
        {
            break;
        }
        got += static_cast<std::size_t>(moved);
        // With size 10 and bound 100 the buffer starts at 11; if all 11 arrive it grows to
        // min(101, 22) = 22, and so on. The cap keeps got at most 101, and the loop stops because
        // the buffer is full.
        if (got == read.bytes.size() && got <= maxBytes)
        {
            // Still within the bound: the file grew, keep reading in steps up to one byte past it.
            read.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, got * 2)));
        }
    }
    if (got > maxBytes)
    {
        return Fault(BoundedFileOutcome::kRefused, TooLarge(maxBytes));
    }
    // Drops the spare byte and any unused space, leaving exactly what was read.
    read.bytes.resize(got);
    read.outcome = BoundedFileOutcome::kRead;
    return read;
}
} // namespace TEResources
