/*
 * Keeps a singly linked list of base-path nodes, each holding its path inline after the link, and
 * uses them to find and open loose files. OpenLoose walks the list from its head (the path added
 * last) and builds each candidate with BuildPath. It hands each candidate to OpenFile, which wraps
 * a platform file and fills the descriptor; CloseFile undoes what OpenFile did. After a search
 * that finds nothing, it records for LooseOpenMiss whether every attempt reported a missing file.
 */
#include "StreamMgr/CZkMultipleFileLocation.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include "Platform/PlatformFile.h"
#include "StreamMgr/StreamMgrAlloc.h"
#include "StreamMgr/ZkLooseOpenMiss.h"

#include <cstddef>
#include <cwchar>

namespace ZK::StreamMgr
{
using Platform::FileOpenMode;
using Platform::FileStatus;
using Platform::ZkFile;

ZKRESULT CZkMultipleFileLocation::AddBasePath(const wchar_t* path)
{
    if (!path)
        return ZK_InvalidParameter;
    const size_t length = std::wcslen(path);
    // Room for the separator here, and for a language folder and its separator in every path.
    if (length + std::wcslen(GetCurrentLanguage()) + 2 >= kMaxPathChars)
        return ZK_InvalidParameter;
    // The path array starts at the offset, so length + 2 characters cover the path, the appended
    // separator and the terminator.
    const size_t bytes = offsetof(BasePath, path) + (length + 2) * sizeof(wchar_t);
    auto* node = static_cast<BasePath*>(ZK::MemoryMgr::Malloc(ZkMemID_StreamMgr, bytes));
    if (!node)
        return ZK_InsufficientMemory;
    std::wmemcpy(node->path, path, length);
    node->path[length] = kPathSeparator;
    node->path[length + 1] = L'\0';
    // The new node becomes the head, so OpenLoose tries it before every path added earlier.
    node->next = m_basePaths;
    m_basePaths = node;
    return ZK_Success;
}

void CZkMultipleFileLocation::RemoveAllBasePaths()
{
    while (m_basePaths)
    {
        // The next link is read before the node is freed; the loop ends with m_basePaths null, so
        // a second call does nothing.
        BasePath* next = m_basePaths->next;
        ZK::MemoryMgr::Free(ZkMemID_StreamMgr, m_basePaths);
        m_basePaths = next;
    }
}

uint32_t CZkMultipleFileLocation::BasePathCount() const
{
    uint32_t count = 0;
    for (const BasePath* node = m_basePaths; node; node = node->next)
        ++count;
    return count;
}

ZKRESULT CZkMultipleFileLocation::BuildPath(const wchar_t* name, const ZkFileOpenFlags* flags, uint32_t openMode,
                                            const wchar_t* basePath, wchar_t* path)
{
    if (!name)
        return ZK_InvalidParameter;
    const size_t nameLength = std::wcslen(name);
    if (nameLength >= kMaxPathChars)
        return ZK_InvalidParameter;

    // A base path that does not fit whole fails: cut short, it would name another folder.
    size_t length = std::wcslen(basePath);
    // basePath must not be null, since wcslen reads it; on any later failure, path may already
    // hold the copied base path.
    if (length >= kMaxPathChars)
        return ZK_Fail;
    std::wmemcpy(path, basePath, length);
    path[length] = L'\0';

    // Only reads look in the language folder: a written file lands beside the others.
    const wchar_t* language = GetCurrentLanguage();
    const size_t languageLength = std::wcslen(language);
    // The language folder is used only for reads whose flags mark the file language-specific, and
    // only when a language is set.
    const bool inLanguageFolder = openMode == ZK_OpenModeRead && flags && flags->isLanguageSpecific && languageLength > 0;
    if (inLanguageFolder)
    {
        if (nameLength + languageLength + 1 >= kMaxPathChars)
            return ZK_Fail;
    }
    const size_t languagePart = inLanguageFolder ? languageLength + 1 : 0;
    // Example: a base of 200 characters, a language of 7 (8 with its separator) and a name of 52
    // gives 260 and fails; a name of 51 gives 259 and fits.
    if (length + languagePart + nameLength >= kMaxPathChars)
        return ZK_Fail;
    if (inLanguageFolder)
    {
        std::wmemcpy(path + length, language, languageLength);
        length += languageLength;
        path[length++] = kPathSeparator;
    }
    std::wmemcpy(path + length, name, nameLength);
    path[length + nameLength] = L'\0';
    return ZK_Success;
}

ZKRESULT CZkMultipleFileLocation::OpenLoose(const wchar_t* name, uint32_t openMode, const ZkFileOpenFlags* flags,
                                            ZkFileDescriptor& fileDesc)
{
    wchar_t path[kMaxPathChars];
    // Every failure is 2, the file that is simply not there (every path tried said so) too; that one
    // is noted for the fault messages. A path that could not be built, or a file that exists and
    // does not open, is not a missing file.
    bool tried = false;
    bool allNotFound = true;
    const auto tryPath = [&](const wchar_t* basePath) {
        if (BuildPath(name, flags, openMode, basePath, path) != ZK_Success)
        {
            allNotFound = false;
            return false;
        }
        tried = true;
        const ZKRESULT opened = OpenFile(path, openMode, fileDesc);
        if (opened != ZK_FileNotFound)
            allNotFound = false;
        return opened == ZK_Success;
    };
    // Cleared before the search, so a successful open leaves the note false.
    LooseOpenMiss::Note(false);
    if (!m_basePaths)
    {
        // With no base paths, the empty base makes the name relative to the working directory.
        if (tryPath(L""))
            return ZK_Success;
    }
    for (const BasePath* node = m_basePaths; node; node = node->next)
    {
        if (tryPath(node->path))
            return ZK_Success;
    }
    // True only when at least one path was built and every open said not found; a base path too
    // long to build makes it false.
    LooseOpenMiss::Note(tried && allNotFound);
    return ZK_Fail;
}

ZKRESULT CZkMultipleFileLocation::OpenFile(const wchar_t* path, uint32_t openMode, ZkFileDescriptor& fileDesc)
{
    FileOpenMode mode;
    switch (openMode)
    {
    case ZK_OpenModeRead: mode = FileOpenMode::Read; break;
    case ZK_OpenModeWrite: mode = FileOpenMode::WriteOpenOrCreate; break;
    case ZK_OpenModeWriteOverwrite: mode = FileOpenMode::Write; break;
    case ZK_OpenModeReadWrite: mode = FileOpenMode::ReadWriteCreate; break;
    default:
        // Only this failure clears fileHandle; the other failures leave the descriptor as it was.
        fileDesc.fileHandle = nullptr;
        return ZK_InvalidParameter;
    }

    ZkFile* file = ZkNewObject<ZkFile>(ZkMemID_StreamMgr);
    if (!file)
        return ZK_Fail;
    const FileStatus status = file->Open(path, mode);
    uint64_t size = 0;
    // A file that opened but whose size cannot be read fails too; status is then Ok, so the result
    // is ZK_Fail, not ZK_FileNotFound.
    if (status != FileStatus::Ok || file->Size(size) != FileStatus::Ok)
    {
        ZkDeleteObject(ZkMemID_StreamMgr, file); // closes it when it did open
        return status == FileStatus::NotFound ? ZK_FileNotFound : ZK_Fail;
    }
    fileDesc.fileHandle = file;
    fileDesc.fileSize = static_cast<int64_t>(size);
    return ZK_Success;
}

ZKRESULT CZkMultipleFileLocation::CloseFile(ZkFileDescriptor& fileDesc)
{
    auto* file = static_cast<ZkFile*>(fileDesc.fileHandle);
    if (!file)
        return ZK_Fail;
    file->Flush();
    const FileStatus status = file->Close();
    // The file is freed and the handle cleared even when the close fails, so a repeated call
    // returns ZK_Fail instead of freeing it again.
    ZkDeleteObject(ZkMemID_StreamMgr, file);
    fileDesc.fileHandle = nullptr;
    return status == FileStatus::Ok ? ZK_Success : ZK_Fail;
}
} // namespace ZK::StreamMgr
