// The media chunks: "DIDX" (where each media lies) and "DATA" (the media block).
#include "ZkAudiolib/Common/Banks/BankParse.h"

#include <bit>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t kCacheLineBytes = 64;
// From this size on the block is placed by its phase in the file: below it the few KiB the
// placement can cost weigh more than the copy it speeds up.
constexpr uint32_t kPhasedBlockMinBytes = 256 * 1024;

// The memory of a media block of size bytes whose first byte lies at filePosition in the bank's
// file, aligned as the bank asks; block receives where the media begin, which is inside the
// returned allocation (the pointer to free). Null when the pool has no room.
// A large block begins at the phase within a page its bytes have in the file, rounded up to the
// alignment, so that every read lands in the same cache line of its page as its bytes lie in the
// kernel's file cache. The kernel copies such a read at its fastest; a destination a cache line or
// more off the source's phase took about a third longer to fill (a 25 MB bank, here).
void* AllocateMediaBlock(uint32_t size, uint32_t alignment, uint64_t filePosition, uint8_t*& block)
{
    if (size < kPhasedBlockMinBytes || alignment > kCacheLineBytes)
    {
        block = static_cast<uint8_t*>(ZK::MemoryMgr::Malign(kBankDataMemID, size, alignment));
        return block;
    }
    const uint32_t filePhase = static_cast<uint32_t>(filePosition % kPageBytes);
    const uint32_t phase = (filePhase + alignment - 1) / alignment * alignment;
    auto* allocation = static_cast<uint8_t*>(ZK::MemoryMgr::Malign(kBankDataMemID, size_t{size} + phase, kPageBytes));
    block = allocation != nullptr ? allocation + phase : nullptr;
    return allocation;
}
} // namespace

ZKRESULT BankManager::ReadMediaIndex(Parse& parse, uint32_t size)
{
    LoadedBank& bank = parse.bank;
    // Media already registered, or entries already read (the first "DIDX" of a bank counts); a
    // structure-only preparation has no use for them.
    if (bank.registeredMedia > 0 || bank.entries != nullptr || parse.parseType == ZkBankParsePrepareStructure)
        return SkipBody(size);
    const uint32_t count = size / sizeof(ZkMediaEntry);
    if (parse.IsMemoryView())
    {
        const uint8_t* body = nullptr;
        const ZKRESULT taken = TakeBody(size, body, ZK_ShortBankRead);
        if (taken != ZK_Success)
            return taken;
        if (count > 0)
            bank.entries = body;
    }
    else if (count > 0)
    {
        const uint32_t bytes = count * static_cast<uint32_t>(sizeof(ZkMediaEntry));
        if (m_reader.BytesLeft() < bytes)
            return ZK_ShortBankRead; // never allocate for bytes the bank does not have
        auto* entries = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(LoadedBank::kPool, bytes));
        if (entries == nullptr)
            return ZK_InsufficientMemory;
        const ZKRESULT read = m_reader.ReadExact(entries, bytes);
        if (read != ZK_Success)
        {
            ZK::MemoryMgr::Free(LoadedBank::kPool, entries);
            return read;
        }
        bank.entries = entries;
        bank.flags |= LoadedBank::kFlagEntriesOwned;
        const ZKRESULT rest = SkipBody(size - bytes);
        if (rest != ZK_Success)
            return rest;
    }
    else
    {
        const ZKRESULT skipped = SkipBody(size);
        if (skipped != ZK_Success)
            return skipped;
    }
    if (bank.entries != nullptr)
        bank.entryCount = count;
    return ZK_Success;
}

ZKRESULT BankManager::ReadMediaData(Parse& parse, uint32_t size)
{
    LoadedBank& bank = parse.bank;
    if (parse.mediaDataRead)
        return SkipBody(size); // the first "DATA" of a bank holds its media
    parse.mediaDataRead = true;
    bank.alignment = parse.mediaAlignment == 0 ? kDefaultMediaAlignment : parse.mediaAlignment;
    if (!std::has_single_bit(bank.alignment))
        return ZK_InvalidFile;
    if (parse.parseType == ZkBankParsePrepareStructure)
        return SkipBody(size);
    if (parse.parseType != ZkBankParseLoad)
        return LoadPreparedMedia(bank, size, parse.decode);

    // A media block shorter than its chunk says is malformed (7); a failed read answers its own result.
    const uint8_t* data = nullptr;
    if (parse.IsMemoryView())
    {
        const ZKRESULT taken = TakeBody(size, data, ZK_InvalidFile);
        if (taken != ZK_Success)
            return taken;
    }
    else
    {
        if (size == 0)
            return ZK_Success;
        if (m_reader.BytesLeft() < size)
            return ZK_InvalidFile; // never allocate for bytes the bank does not have
        uint8_t* block = nullptr;
        void* allocation = AllocateMediaBlock(size, bank.alignment, m_reader.StreamPosition(), block);
        if (allocation == nullptr)
            return ZK_InsufficientMemory;
        uint32_t got = 0;
        ZKRESULT read = m_reader.Read(block, size, got);
        if (read == ZK_Success && got < size)
            read = ZK_InvalidFile;
        if (read != ZK_Success)
        {
            ZK::MemoryMgr::Free(kBankDataMemID, allocation);
            return read;
        }
        bank.dataAllocation = allocation;
        bank.dataBlock = block;
        data = block;
    }
    bank.dataSize = size;

    // Every media must lie inside the block: an entry pointing elsewhere would hand out
    // neighbouring memory as sound.
    for (uint32_t index = 0; index < bank.entryCount; ++index)
    {
        const ZkMediaEntry entry = bank.Entry(index);
        if (entry.mediaID != 0 && uint64_t{entry.offset} + entry.size > size)
            return ZK_InvalidFile;
    }
    // A "DATA" chunk met before any "DIDX" registers nothing.
    if (bank.entryCount == 0)
        return ZK_Success;
    return RegisterBankMedia(data, bank);
}
} // namespace ZK::SoundEngine
