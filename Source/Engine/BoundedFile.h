// Reading a whole game file with a bound. A data file names the files the game reads next (an
// image, an object, a scene), so a name can lead anywhere: to a device that never ends
// ("/dev/zero"), to a pipe that blocks or streams without end, or to a file of gigabytes. Reading
// such a "file" to its end grows memory without limit. ReadBoundedFile reads only a regular file of
// at most the bound it is given, and says what is wrong otherwise, before it reads a byte.
//
// The file is opened without waiting (a pipe with no writer would block the open itself), and
// what it is and its size are taken from the opened file, not from its name, so the answer holds
// for the bytes that are read. A file that grows past the bound while it is read is refused too.
//
// Threading: any thread. Ownership: the bytes belong to the caller.
#pragma once

#include <cstdint>
#include <string>

namespace TEResources
{
enum class BoundedFileOutcome
{
    kRead,       // bytes holds the whole file
    kCannotOpen, // no such file, no permission, ...
    kRefused,    // not a regular file, or larger than the bound: nothing was read
    kReadFailed, // the system failed a read
};

struct BoundedFile
{
    BoundedFileOutcome outcome = BoundedFileOutcome::kCannotOpen;
    std::string bytes;
    // What is wrong, to follow the file's name in a message ("cannot be opened: No such file or
    // directory", "is not a regular file but a folder", ...); empty when the file was read.
    std::string fault;
};

// The whole regular file at `path`, refused when it is not a regular file or holds more than
// `maxBytes` bytes.
BoundedFile ReadBoundedFile(const std::string& path, std::uint64_t maxBytes);
} // namespace TEResources
