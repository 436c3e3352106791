/*
 * Creates, grows, empties and frees bank records. A record is keyed by bank id and the address of
 * its in-memory block, and its item array holds one object reference per slot: GrowItemList makes
 * room first, then AddItem fills it. ReleaseItemList and FreeDataBlock reset what they free, so
 * calling either again does nothing. Destroy frees the record's allocations and the record itself,
 * but releases no object reference.
 */
#include "ZkAudiolib/Common/Banks/LoadedBank.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/ObjectIndex/CZkIndexedObject.h"

namespace ZK::SoundEngine
{
LoadedBank* LoadedBank::Create(ZkBankID bankID, const void* memoryAddress)
{
    LoadedBank* bank = ZK::ZkNew<LoadedBank>(kPool);
    if (bank == nullptr)
        return nullptr;
    // A null memory address gives address 0 in the key.
    bank->key = {bankID, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memoryAddress))};
    return bank;
}

ZKRESULT LoadedBank::GrowItemList(uint32_t extra)
{
    // Summed in 64 bits so that an overflow past UINT32_MAX is caught instead of wrapping. On
    // failure, items and itemCapacity stay as they were.
    const uint64_t capacity = uint64_t{itemCapacity} + extra;
    if (capacity > UINT32_MAX)
        return ZK_Fail;
    void* grown = ZK::MemoryMgr::Realloc(kPool, items, static_cast<size_t>(capacity) * sizeof(CZkIndexedObject*));
    if (grown == nullptr)
        return ZK_Fail;
    items = static_cast<CZkIndexedObject**>(grown);
    itemCapacity = static_cast<uint32_t>(capacity);
    return ZK_Success;
}

void LoadedBank::AddItem(CZkIndexedObject* object)
{
    // Without room the reference is dropped at once, so itemCount never passes itemCapacity.
    if (itemCount < itemCapacity)
        items[itemCount++] = object;
    else
        object->Release();
}

void LoadedBank::ReleaseItemList()
{
    for (uint32_t index = 0; index < itemCount; ++index)
        items[index]->Release();
    if (items != nullptr)
        ZK::MemoryMgr::Free(kPool, items);
    items = nullptr;
    itemCount = 0;
    itemCapacity = 0;
}

void LoadedBank::FreeDataBlock()
{
    if (dataAllocation != nullptr)
        ZK::MemoryMgr::Free(kBankDataMemID, dataAllocation);
    dataAllocation = nullptr;
    dataBlock = nullptr;
}

void LoadedBank::Destroy()
{
    FreeDataBlock();
    // Entries read in place belong to the bank's source memory and are not freed here.
    if ((flags & kFlagEntriesOwned) != 0 && entries != nullptr)
        ZK::MemoryMgr::Free(kPool, const_cast<uint8_t*>(entries));
    if (items != nullptr)
        ZK::MemoryMgr::Free(kPool, items);
    ZK::ZkDelete(kPool, this);
}
} // namespace ZK::SoundEngine
