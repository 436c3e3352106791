// The media blocks the game hands the engine itself (SetMedia) and takes back (UnsetMedia,
// TryUnsetMedia): copies without a bank in the media index.
#include "ZkAudiolib/Common/Banks/BankManager.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"

namespace ZK::SoundEngine
{
using ZK::Platform::ZkScopedLock;

namespace
{
// A copy the game set of this memory: only such a copy is the game's to take back (a bank's copy of
// the same bytes, in a bank the game loaded from its own memory, stays the bank's).
bool IsGameCopyOf(const ZkMediaCopy& copy, const uint8_t* memory)
{
    return copy.bank == nullptr && copy.data == memory;
}

const ZkMediaCopy* GameCopyOf(const MediaIndexEntry& entry, const uint8_t* memory)
{
    for (const ZkMediaCopy& copy : entry.copies)
    {
        if (IsGameCopyOf(copy, memory))
            return &copy;
    }
    return nullptr;
}
} // namespace

bool BankManager::RemoveGameCopy(MediaIndexEntry& entry, const uint8_t* memory)
{
    // The reference goes with the copy that SetMedia added with it, and only then: an unset that
    // names no copy must not take a reference some other holder counts on.
    if (!entry.RemoveCopy([&](const ZkMediaCopy& copy) { return IsGameCopyOf(copy, memory); }))
        return false;
    m_media.Release(&entry);
    return true;
}

ZKRESULT BankManager::SetMedia(const ZkSourceSettings* settings, uint32_t count)
{
    ZkScopedLock guard(m_mediaLock);
    ZKRESULT result = ZK_Success;
    uint32_t done = 0;
    for (; done < count; ++done)
    {
        const ZkSourceSettings& media = settings[done];
        if (media.mediaMemory == nullptr || media.mediaSize == 0)
        {
            result = ZK_Fail;
            break;
        }
        bool created = false;
        bool noBuckets = false;
        MediaIndexEntry* entry = m_media.FindOrCreate(media.sourceID, created, noBuckets);
        if (entry == nullptr)
        {
            result = noBuckets ? ZK_Fail : ZK_InsufficientMemory;
            break;
        }
        if (!entry->AddCopy({media.mediaMemory, media.mediaSize, kNoMediaMemoryID, nullptr}))
        {
            m_media.Release(entry);
            result = ZK_InsufficientMemory;
            break;
        }
    }
    if (result == ZK_Success)
        return ZK_Success;
    // The call adds all its records or none: what the records before the failing one added goes.
    for (uint32_t index = 0; index < done; ++index)
    {
        if (MediaIndexEntry* entry = m_media.Find(settings[index].sourceID))
            RemoveGameCopy(*entry, settings[index].mediaMemory);
    }
    return result;
}

ZKRESULT BankManager::UnsetMedia(const ZkSourceSettings* settings, uint32_t count)
{
    bool inUse = false;
    bool unmatched = false;
    {
        ZkScopedLock guard(m_mediaLock);
        for (uint32_t index = 0; index < count; ++index)
        {
            MediaIndexEntry* entry = m_media.Find(settings[index].sourceID);
            if (entry == nullptr)
                continue;
            const ZkMediaCopy* copy = GameCopyOf(*entry, settings[index].mediaMemory);
            if (copy == nullptr)
            {
                unmatched = true;
                continue;
            }
            inUse = inUse || entry->IsRead(*copy);
            // Its readers are stopped below; until they let go, the entry knows they may still read.
            entry->detachedReaders += copy->readers;
            RemoveGameCopy(*entry, settings[index].mediaMemory);
        }
    }
    if (!inUse)
        return unmatched ? ZK_ItemNotFound : ZK_Success;
    // Whatever still plays from these blocks stops now: the game is about to free them.
    ZkScopedLock engineGuard(g_EngineLock);
    for (uint32_t index = 0; index < count; ++index)
        CZkActiveInstances::StopUsingMedia(settings[index].mediaMemory);
    return ZK_MediaInUse;
}

ZKRESULT BankManager::TryUnsetMedia(const ZkSourceSettings* settings, uint32_t count, ZKRESULT* results)
{
    ZkScopedLock guard(m_mediaLock);
    bool inUse = false;
    bool unmatched = false;
    for (uint32_t index = 0; index < count; ++index)
    {
        MediaIndexEntry* entry = m_media.Find(settings[index].sourceID);
        if (entry == nullptr)
            continue;
        ZKRESULT result = ZK_ItemNotFound;
        const ZkMediaCopy* copy = GameCopyOf(*entry, settings[index].mediaMemory);
        if (copy == nullptr)
        {
            unmatched = true;
        }
        else if (entry->IsRead(*copy))
        {
            inUse = true;
            result = ZK_MediaInUse;
        }
        else
        {
            RemoveGameCopy(*entry, settings[index].mediaMemory);
            result = ZK_Success;
        }
        if (results != nullptr)
            results[index] = result;
    }
    if (inUse)
        return ZK_MediaInUse;
    return unmatched ? ZK_ItemNotFound : ZK_Success;
}
} // namespace ZK::SoundEngine
