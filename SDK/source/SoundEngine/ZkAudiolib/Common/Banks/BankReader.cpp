// The bank reader's life cycle: opening a file or a memory bank, the buffer set-up, closing.
#include "ZkAudiolib/Common/Banks/BankReader.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"

#include "Platform/PlatformText.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>

#include <algorithm>

namespace ZK::SoundEngine
{
// A second Init without Term fails and changes nothing. Otherwise it forgets any position
// bookkeeping and restores the default throughput and priority, so earlier SetIOSettings calls do
// not survive it.
ZKRESULT BankReader::Init()
{
    if (m_initialized)
        return ZK_Fail;
    Clear();
    m_throughput = kDefaultThroughput;
    m_priority = kDefaultPriority;
    m_initialized = true;
    return ZK_Success;
}

// Closes first, so the stream and any temporary copy go before the buffer block; after Term, Init
// may run again.
void BankReader::Term()
{
    Close();
    if (m_block != nullptr)
        ZK::MemoryMgr::Free(kPool, m_block);
    m_block = nullptr;
    m_buffers[0] = nullptr;
    m_buffers[1] = nullptr;
    m_bufferSize = 0;
    m_blockSize = 0;
    m_initialized = false;
}

// Stored without checks; SetBankLoadIOSettings does the range checks before calling here.
void BankReader::SetIOSettings(float throughput, uint8_t priority)
{
    m_throughput = throughput;
    m_priority = priority;
}

// Resets only the reading position. The stream pointer, the buffer block and its size, the
// settings and m_initialized are kept.
void BankReader::Clear()
{
    m_cursor = nullptr;
    m_remaining[0] = 0;
    m_remaining[1] = 0;
    m_current = 0;
    m_memory = nullptr;
    m_issuePosition = 0;
    m_streamBytes = 0;
    m_consumed = 0;
    m_startOffset = 0;
    m_fileEnded = false;
}

ZKRESULT BankReader::OpenStream(uint32_t fileID, const wchar_t* name, uint32_t fileType, void*, bool languageSpecific)
{
    ZK::IZkStreamMgr* manager = ZK::IZkStreamMgr::m_pStreamMgr;
    if (manager == nullptr)
        return ZK_StreamMgrNotInitialized;
    // The open flags carry no custom parameter: the low-level I/O of this engine has no use for one.
    ZkFileOpenFlags flags;
    flags.idSpace = ZK_FileIdSpace32;
    flags.fileType = fileType;
    flags.cacheId = ZK_NoCacheID;
    flags.isLanguageSpecific = languageSpecific;
    const auto open = [&]() {
        return name != nullptr ? manager->CreateStandardStreamByName(name, &flags, ZK_OpenModeRead, m_stream, true)
                               : manager->CreateStandardStreamByID(fileID, &flags, ZK_OpenModeRead, m_stream, true);
    };
    ZKRESULT result = open();
    if (result != ZK_Success && languageSpecific)
    {
        flags.isLanguageSpecific = false;
        result = open();
    }
    // A failed open leaves no stream, so BytesLeft and StreamPosition report 0 afterwards.
    if (result != ZK_Success)
        m_stream = nullptr;
    return result;
}

ZKRESULT BankReader::OpenByID(uint32_t fileID, uint64_t startOffset, uint32_t fileType, void* customParam,
                              bool languageSpecific)
{
    Close();
    const ZKRESULT opened = OpenStream(fileID, nullptr, fileType, customParam, languageSpecific);
    return opened == ZK_Success ? StartStream(startOffset) : opened;
}

ZKRESULT BankReader::OpenByName(const char* name, uint64_t startOffset, void* customParam)
{
    Close();
    if (name == nullptr)
        return ZK_InvalidParameter;
    wchar_t wideName[kMaxNameChars];
    // A name whose converted length reaches kMaxNameChars is refused before converting, which
    // leaves room for the terminator.
    if (ZK::Platform::Utf8ToWide(name, nullptr, 0) >= kMaxNameChars)
        return ZK_InvalidParameter;
    ZK::Platform::Utf8ToWide(name, wideName, kMaxNameChars);
    const ZKRESULT opened = OpenStream(0, wideName, ZK_FileTypeSoundBank, customParam, true);
    return opened == ZK_Success ? StartStream(startOffset) : opened;
}

ZKRESULT BankReader::StartStream(uint64_t startOffset)
{
    m_blockSize = m_stream->GetBlockSize();
    if (m_blockSize == 0)
        return ZK_Fail;
    // Buffers are reallocated only when a stream's block exceeds them. With a read buffer setting
    // of 65536 and a 2048-byte block, one 32-aligned block of 131072 bytes holds both buffers; a
    // later 131072-byte block size would replace it with 262144 bytes.
    if (m_bufferSize < m_blockSize)
    {
        if (m_block != nullptr)
            ZK::MemoryMgr::Free(kPool, m_block);
        m_block = nullptr;
        m_buffers[0] = nullptr;
        m_buffers[1] = nullptr;
        const uint32_t bufferSize = std::max(GetEngineSettings().bankReadBufferSize, m_blockSize);
        m_block = static_cast<uint8_t*>(ZK::MemoryMgr::Malign(kPool, size_t{bufferSize} * 2, kBufferAlignment));
        if (m_block == nullptr)
        {
            m_bufferSize = 0;
            return ZK_InsufficientMemory;
        }
        m_bufferSize = bufferSize;
    }
    m_buffers[0] = m_block;
    m_buffers[1] = m_block + m_bufferSize;

    ZkStreamInfo info{};
    m_stream->GetInfo(info);
    // A negative reported size counts as an empty file, so only start offset 0 can open it.
    const uint64_t fileSize = info.size > 0 ? static_cast<uint64_t>(info.size) : 0;
    if (startOffset > fileSize)
        return ZK_Fail;
    m_streamBytes = fileSize;
    m_startOffset = startOffset;
    if (startOffset == 0)
        return ZK_Success;
    // The stream positions at a block boundary; the bytes from there to the offset are skipped.
    int64_t moved = 0;
    // For example, offset 5000 with 2048-byte blocks: the stream stops at 4096 and the remaining
    // 904 bytes are skipped through a buffer. m_streamBytes ends as the size minus 5000 and
    // m_consumed returns to 0, so StreamPosition starts at 5000.
    if (m_stream->SetPosition(static_cast<int64_t>(startOffset), ZK_MoveBegin, &moved) != ZK_Success)
        return ZK_Fail;
    const uint64_t reached = static_cast<uint64_t>(moved);
    m_streamBytes = fileSize - reached;
    const uint64_t rest = startOffset - reached;
    uint32_t skipped = 0;
    if (Skip(static_cast<uint32_t>(rest), skipped) != ZK_Success || skipped != rest)
        return ZK_Fail;
    m_streamBytes -= rest;
    m_consumed = 0;
    return ZK_Success;
}

ZKRESULT BankReader::SetMemory(const void* memory, uint32_t size)
{
    Close();
    // A memory bank is read from m_memory with its size in the first count. m_stream stays null
    // after Close, and the read paths check it to tell the two sources apart.
    m_memory = static_cast<const uint8_t*>(memory);
    m_remaining[0] = size;
    m_current = 0;
    return ZK_Success;
}

ZKRESULT BankReader::Close()
{
    // The temporary copy from GetData is freed first, so a pointer it handed out is no longer
    // valid after Close.
    ReleaseData();
    if (m_stream != nullptr)
    {
        m_stream->Cancel();
        m_stream->Destroy();
        m_stream = nullptr;
    }
    Clear();
    return ZK_Success;
}

uint64_t BankReader::BytesLeft() const
{
    if (m_memory != nullptr)
        return m_remaining[0];
    if (m_stream == nullptr)
        return 0;
    // After a short read the file's real end is known and only the buffered bytes remain. For
    // example, 300 bytes in the current buffer and 0 in the other gives 300.
    if (m_fileEnded)
        return uint64_t{m_remaining[0]} + m_remaining[1];
    return m_consumed < m_streamBytes ? m_streamBytes - m_consumed : 0;
}
} // namespace ZK::SoundEngine
