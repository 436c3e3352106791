/*
 * Sets, clears and copies a media reference, keeping its data pointer in step with the kind bits
 * and the resident bit in flags. Every setter first calls FreeOwnedData, so switching a reference
 * between by-id, external and in-memory media releases an earlier owned file name. Only kind
 * kMediaKindOwned data is ever freed here; data of the other kinds is not freed by this code.
 */
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"

#include <cstring>
#include <cwchar>

namespace ZK::SoundEngine
{
namespace
{
// A terminated copy of name in pool 0; null when out of memory.
wchar_t* CopyName(const wchar_t* name)
{
    const size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(ZK::MemoryMgr::Malloc(ZkMediaRef::kPool, bytes));
    if (copy != nullptr)
        std::memcpy(copy, name, bytes);
    return copy;
}
} // namespace

void ZkMediaRef::FreeOwnedData()
{
    // Other kinds only lose their pointer; whatever it pointed to is left alone.
    if (Kind() == kMediaKindOwned && data != nullptr)
        ZK::MemoryMgr::Free(kPool, data);
    data = nullptr;
}

void ZkMediaRef::Init()
{
    flags &= ~kMediaResetMask;
    data = nullptr;
    mediaID = 0;
    fileID = kNoFileID;
    mediaSize = 0;
    sourceType = kNoSourceType;
}

void ZkMediaRef::Free()
{
    FreeOwnedData();
    // Init resets the source type too, so it is saved and put back after.
    const int32_t keptType = sourceType;
    Init();
    sourceType = keptType;
}

ZkMediaRef* ZkMediaRef::Clone() const
{
    auto* copy = ZK::ZkNew<ZkMediaRef>(kPool, *this);
    // ZkNew copies the record, so an owned name is at first shared by both records and each would
    // free the same buffer; the copy gets its own name below.
    if (copy == nullptr || Kind() != kMediaKindOwned || data == nullptr)
        return copy;
    copy->data = CopyName(static_cast<const wchar_t*>(data));
    if (copy->data == nullptr)
        copy->flags &= ~kMediaFlagResident; // out of memory: the copy has no name
    return copy;
}

void ZkMediaRef::SetMedia(ZkUniqueID id)
{
    FreeOwnedData();
    mediaID = id;
    SetKind(kMediaKindByID);
    // No data any more: a resident mark left from earlier media would hand out a null pointer.
    flags &= ~kMediaFlagResident;
    fileID = kNoFileID;
    mediaSize = 0;
    sourceType = kNoSourceType;
}

void ZkMediaRef::SetExternal(ZkUniqueID id, int32_t typeWord, const wchar_t* fileName, int32_t newFileID, bool byName,
                             bool instanceOwned)
{
    FreeOwnedData();
    mediaID = id;
    sourceType = typeWord;
    fileID = newFileID;
    SetKind(kMediaKindOwned);
    flags |= kMediaFlagResident;
    // The byName and instanceOwned arguments set or clear bits 9 and 8 explicitly, so bits left by
    // earlier media do not carry over.
    flags = byName ? flags | kMediaFlagByName : flags & ~kMediaFlagByName;
    flags = instanceOwned ? flags | kMediaFlagInstanceOwned : flags & ~kMediaFlagInstanceOwned;
    // With a null name, data stays null, as FreeOwnedData left it.
    if (fileName != nullptr)
        data = CopyName(fileName);
}

void ZkMediaRef::SetInMemory(int32_t typeWord, void* memory, const ZkMediaInfo& info)
{
    FreeOwnedData();
    sourceType = typeWord;
    mediaID = info.mediaID;
    fileID = info.fileID;
    mediaSize = info.size;
    // The flags are replaced whole, so the kind and bits 0-10 come from info; only bit 7 is forced
    // on.
    flags = info.flags | kMediaFlagResident;
    data = memory;
}
} // namespace ZK::SoundEngine
