// Files by wide name: open modes, the not-found case, positional reads that report short counts at
// the end of a file, writes, size, attributes.
#include "Platform/PlatformFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using namespace ZK::Platform;
namespace fs = std::filesystem;

class FileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X's in place, so the string's own buffer is handed to it. A
        // null answer means there is no folder, and the ASSERT then ends SetUp as a failed test.
        std::string pattern = testing::TempDir() + "zk_platform_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    // Each test gets a folder of its own, removed with everything in it, so the cases within one
    // test share files but no test sees another's.
    void TearDown() override { fs::remove_all(m_folder); }

    // A wide name in the temporary folder (the folder's own name is plain ASCII).
    std::wstring WidePath(const std::wstring& name) const
    {
        const std::string folder = m_folder.string();
        // Each byte is widened to one wchar_t and joined with a '/', so the name L"x.bin" becomes
        // L"<folder>/x.bin", the full path ZkFile is given.
        return std::wstring(folder.begin(), folder.end()) + L"/" + name;
    }
    fs::path Path(const std::string& name) const { return m_folder / name; }

    void WriteBytes(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the test opens the file.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string ReadBytes(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        // Reads the whole file as raw bytes. A missing file gives an empty string, so a comparison
        // against it fails instead of throwing.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_folder;
};

TEST_F(FileTest, MissingFilesAnswerNotFound)
{
    WriteBytes("plain.bin", "x");
    fs::create_directory(Path("folder"));
    struct Case
    {
        const wchar_t* name;
        FileOpenMode mode;
    };
    // Whatever the mode, each case must answer NotFound: a missing file without a create mode, a
    // missing parent folder even with a create mode, a path through a regular file, and a name
    // that differs only in case.
    const Case cases[] = {
        {L"absent.bnk", FileOpenMode::Read},
        {L"absent.bnk", FileOpenMode::ReadWrite},
        {L"no_such_folder/absent.bnk", FileOpenMode::Read},
        {L"no_such_folder/new.bnk", FileOpenMode::Write},
        {L"no_such_folder/new.bnk", FileOpenMode::ReadWriteCreate},
        {L"plain.bin/inside.bnk", FileOpenMode::Read}, // a file used as a folder
        {L"Plain.bin", FileOpenMode::Read},            // names are case-sensitive
    };
    for (const Case& testCase : cases)
    {
        // The trace turns the wide name into a narrow string and prints the mode as its integer,
        // so a failure names its case.
        SCOPED_TRACE(testing::Message()
                     << fs::path(testCase.name).string() << " mode " << static_cast<int>(testCase.mode));
        ZkFile file;
        EXPECT_EQ(file.Open(WidePath(testCase.name).c_str(), testCase.mode), FileStatus::NotFound);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileTest, FolderIsNotAFile)
{
    fs::create_directory(Path("folder"));
    for (const FileOpenMode mode : {FileOpenMode::Read, FileOpenMode::Write, FileOpenMode::ReadWrite})
    {
        ZkFile file;
        // A directory must answer AccessDenied, not Ok or NotFound, in every mode tried, and the
        // object stays closed.
        EXPECT_EQ(file.Open(WidePath(L"folder").c_str(), mode), FileStatus::AccessDenied);
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(FileTest, PositionalReadsReportTheBytesMoved)
{
    WriteBytes("ten.bin", "0123456789");
    ZkFile file;
    ASSERT_EQ(file.Open(WidePath(L"ten.bin").c_str(), FileOpenMode::Read), FileStatus::Ok);
    uint64_t size = 0;
    ASSERT_EQ(file.Size(size), FileStatus::Ok);
    EXPECT_EQ(size, 10u);

    struct Case
    {
        uint64_t position;
        size_t requested;
        std::string expected;
    };
    // For a 10-byte file, {6, 8} gets back only the 4 bytes that exist. Any position at or past
    // 10, and any request of 0 bytes, still answers Ok with nothing read.
    const Case cases[] = {
        {0, 4, "0123"}, {6, 4, "6789"},        {6, 8, "6789"}, // short at the end of the file
        {9, 100, "9"},  {10, 4, ""},           {1000, 4, ""},  // at and past the end
        {0, 0, ""},     {0, 10, "0123456789"},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message() << "at " << testCase.position << " for " << testCase.requested);
        // One guard byte past the requested length catches a write beyond what ReadAt reports.
        // bytesRead starts at 12345, so a call that leaves it untouched fails.
        std::vector<char> buffer(testCase.requested + 1, '#');
        size_t bytesRead = 12345;
        EXPECT_EQ(file.ReadAt(testCase.position, buffer.data(), testCase.requested, bytesRead),
                  FileStatus::Ok);
        EXPECT_EQ(bytesRead, testCase.expected.size());
        EXPECT_EQ(std::string(buffer.data(), bytesRead), testCase.expected);
        EXPECT_EQ(buffer[bytesRead], '#') << "nothing written past the bytes read";
    }
}

TEST_F(FileTest, OpenModesCreateTruncateOrKeep)
{
    struct Case
    {
        FileOpenMode mode;
        bool existedBefore;
        std::string expectedAfterWritingAB; // "AB" written at position 1
    };
    // "AB" is written at position 1. Truncating modes leave a three-byte file whose first byte is
    // the zero filling the gap, while modes that keep the file turn "xxxxx" into "xABxx".
    const Case cases[] = {
        {FileOpenMode::Write, true, std::string("\0AB", 3)}, // truncated, then a hole before AB
        {FileOpenMode::Write, false, std::string("\0AB", 3)},
        {FileOpenMode::ReadWrite, true, "xABxx"},
        {FileOpenMode::ReadWriteCreate, true, "xABxx"},
        {FileOpenMode::ReadWriteCreate, false, std::string("\0AB", 3)},
        {FileOpenMode::WriteOpenOrCreate, true, "xABxx"},
        {FileOpenMode::WriteOpenOrCreate, false, std::string("\0AB", 3)},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "mode " << static_cast<int>(testCase.mode) << " existed " << testCase.existedBefore);
        // Clearing the file first lets the "did not exist" cases start from nothing. fs::remove
        // does nothing when the file is absent.
        fs::remove(Path("modes.bin"));
        if (testCase.existedBefore)
        {
            WriteBytes("modes.bin", "xxxxx");
        }
        ZkFile file;
        ASSERT_EQ(file.Open(WidePath(L"modes.bin").c_str(), testCase.mode), FileStatus::Ok);
        size_t bytesWritten = 0;
        EXPECT_EQ(file.WriteAt(1, "AB", 2, bytesWritten), FileStatus::Ok);
        EXPECT_EQ(bytesWritten, 2u);
        EXPECT_EQ(file.Flush(), FileStatus::Ok);
        EXPECT_EQ(file.Close(), FileStatus::Ok);
        EXPECT_FALSE(file.IsOpen());
        // The content is read back through a separate stream, and only after the close.
        EXPECT_EQ(ReadBytes("modes.bin"), testCase.expectedAfterWritingAB);
    }
}

TEST_F(FileTest, ReadOnlyFileRefusesWritesAndWriteOnlyRefusesReads)
{
    WriteBytes("data.bin", "abc");
    ZkFile reader;
    ASSERT_EQ(reader.Open(WidePath(L"data.bin").c_str(), FileOpenMode::Read), FileStatus::Ok);
    // The count starts at 99, so a refused call must reset it to 0, not leave it as it was.
    size_t moved = 99;
    EXPECT_NE(reader.WriteAt(0, "z", 1, moved), FileStatus::Ok);
    EXPECT_EQ(moved, 0u);

    ZkFile writer;
    ASSERT_EQ(writer.Open(WidePath(L"data.bin").c_str(), FileOpenMode::WriteOpenOrCreate), FileStatus::Ok);
    char byte = 0;
    moved = 99;
    EXPECT_NE(writer.ReadAt(0, &byte, 1, moved), FileStatus::Ok);
    EXPECT_EQ(moved, 0u);

    ZkFile closed;
    // A ZkFile that was never opened fails reads and Size with Failed, yet closing it answers Ok.
    EXPECT_EQ(closed.ReadAt(0, &byte, 1, moved), FileStatus::Failed);
    uint64_t size = 7;
    EXPECT_EQ(closed.Size(size), FileStatus::Failed);
    EXPECT_EQ(closed.Close(), FileStatus::Ok);
}

// A flush needs write access: on a file opened for reading it would only make the device empty its
// write cache, a wait every close of a bank paid.
TEST_F(FileTest, FlushNeedsWriteAccess)
{
    WriteBytes("data.bin", "abc");
    ZkFile reader;
    ASSERT_EQ(reader.Open(WidePath(L"data.bin").c_str(), FileOpenMode::Read), FileStatus::Ok);
    EXPECT_EQ(reader.Flush(), FileStatus::AccessDenied);
    char bytes[3] = {};
    size_t moved = 0;
    // A refused flush leaves the handle usable: the read after it still moves all 3 bytes.
    EXPECT_EQ(reader.ReadAt(0, bytes, 3, moved), FileStatus::Ok);
    EXPECT_EQ(moved, 3u);

    ZkFile writer;
    ASSERT_EQ(writer.Open(WidePath(L"data.bin").c_str(), FileOpenMode::ReadWrite), FileStatus::Ok);
    EXPECT_EQ(writer.Flush(), FileStatus::Ok);

    ZkFile closed;
    EXPECT_EQ(closed.Flush(), FileStatus::Failed);
}

TEST_F(FileTest, WideNamesAreUtf8OnDisk)
{
    // "Musik-Übergänge 🎵.bnk" as stored by the file system: UTF-8 bytes.
    const std::wstring wideName = L"Musik-\u00DCberg\u00E4nge \U0001F3B5.bnk";
    // The literal is split so that the escape \x9C cannot take the following 'b' as one more hex
    // digit.
    const std::string utf8Name = "Musik-\xC3\x9C"
                                 "berg\xC3\xA4nge \xF0\x9F\x8E\xB5.bnk";
    ZkFile file;
    ASSERT_EQ(file.Open(WidePath(wideName).c_str(), FileOpenMode::Write), FileStatus::Ok);
    size_t moved = 0;
    ASSERT_EQ(file.WriteAt(0, "bank", 4, moved), FileStatus::Ok);
    file.Close();
    // The file is read back by its narrow UTF-8 name, so a match shows the wide name reached the
    // disk as exactly these bytes.
    EXPECT_EQ(ReadBytes(utf8Name), "bank");

    // 0xDC00 is a lone low surrogate, which UTF-8 cannot encode.
    const wchar_t surrogateName[] = {L'a', static_cast<wchar_t>(0xDC00), L'\0'};
    EXPECT_EQ(file.Open(WidePath(surrogateName).c_str(), FileOpenMode::Write), FileStatus::Failed)
        << "a name UTF-8 cannot carry must not create some other file";
}

TEST_F(FileTest, AttributesTellFilesFoldersAndNothing)
{
    WriteBytes("file.bin", "x");
    fs::create_directory(Path("folder"));
    struct Case
    {
        const wchar_t* name;
        bool exists;
        bool isDirectory;
    };
    const Case cases[] = {
        {L"file.bin", true, false},
        {L"folder", true, true},
        {L"absent", false, false},
        {L"file.bin/below", false, false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(fs::path(testCase.name).string());
        const FileAttributes attributes = GetFileAttributes(WidePath(testCase.name).c_str());
        EXPECT_EQ(attributes.exists, testCase.exists);
        EXPECT_EQ(attributes.isDirectory, testCase.isDirectory);
    }
    // A null name gives a plain "does not exist" answer.
    EXPECT_FALSE(GetFileAttributes(nullptr).exists);
}

TEST_F(FileTest, MovedFileKeepsItsDescriptor)
{
    WriteBytes("moved.bin", "payload");
    ZkFile first;
    ASSERT_EQ(first.Open(WidePath(L"moved.bin").c_str(), FileOpenMode::Read), FileStatus::Ok);
    // Move construction passes the open descriptor on and leaves the source closed. The read
    // through the new object shows it is the same open file.
    ZkFile second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    char buffer[7];
    size_t bytesRead = 0;
    EXPECT_EQ(second.ReadAt(0, buffer, sizeof(buffer), bytesRead), FileStatus::Ok);
    EXPECT_EQ(std::string(buffer, bytesRead), "payload");

    ZkFile third;
    // Move assignment into a closed object passes the descriptor on in the same way, and the
    // source ends up closed.
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(third.IsOpen());
}
} // namespace
