/*
 * Keeps each media's index entry alive by reference count. FindOrCreate adds a reference or makes
 * an entry, Release drops one and destroys at zero, and Term destroys every entry whatever its
 * count.
 */
#include "ZkAudiolib/Common/Banks/MediaIndex.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"

namespace ZK::SoundEngine
{
void MediaIndexEntry::ForgetReader(const uint8_t* data, const LoadedBank* bank)
{
    if (data == preparedData)
        return;
    for (ZkMediaCopy& copy : copies)
    {
        if (copy.data == data && copy.bank == bank && copy.readers > 0)
        {
            --copy.readers;
            return;
        }
    }
    // A game copy (null bank) that no longer matches a listed copy was unset under its reader, so
    // the detached count absorbs it; an unmatched bank copy changes nothing.
    if (bank == nullptr && detachedReaders > 0)
        --detachedReaders;
}

MediaIndexEntry* MediaIndex::FindOrCreate(ZkUniqueID mediaID, bool& created, bool& noBuckets)
{
    created = false;
    noBuckets = false;
    if (MediaIndexEntry* entry = m_table.Find(mediaID))
    {
        ++entry->refCount;
        return entry;
    }
    // Rehash runs before allocating, so a table without buckets never receives an orphaned entry.
    if (!m_table.Rehash())
    {
        noBuckets = true;
        return nullptr;
    }
    auto* entry = ZK::ZkNew<MediaIndexEntry>(MediaIndexEntry::kPool);
    if (entry == nullptr)
        return nullptr;
    entry->mediaID = mediaID;
    m_table.Insert(entry); // cannot fail: the table has buckets
    created = true;
    return entry;
}

void MediaIndex::Release(MediaIndexEntry* entry)
{
    if (--entry->refCount > 0)
        return;
    m_table.Unlink(entry);
    Destroy(entry);
}

void MediaIndex::Destroy(MediaIndexEntry* entry)
{
    if (entry->preparedData != nullptr)
        ZK::MemoryMgr::Free(entry->preparedMemoryID, entry->preparedData);
    ZK::ZkDelete(MediaIndexEntry::kPool, entry);
}

void MediaIndex::Term()
{
    for (uint32_t bucket = 0; bucket < m_table.BucketCount(); ++bucket)
    {
        MediaIndexEntry* entry = m_table.Bucket(bucket);
        while (entry != nullptr)
        {
            // The chain link is read before Destroy frees the entry.
            MediaIndexEntry* next = entry->pNextItem;
            Destroy(entry);
            entry = next;
        }
    }
    m_table.Term();
}
} // namespace ZK::SoundEngine
