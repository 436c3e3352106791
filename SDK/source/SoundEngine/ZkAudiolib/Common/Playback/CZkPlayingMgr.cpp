// The playing-id table: registration, references, the end of a playing id, and the queries.
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"

namespace ZK::SoundEngine
{
CZkPlayingMgr* g_pPlayingMgr = nullptr;

// Frees the records first, without any end-of-event callback, and only then the metering tables
// and the in-flight event that Term releases.
CZkPlayingMgr::~CZkPlayingMgr()
{
    TermPlayingIDs();
    Term();
}

ZKRESULT CZkPlayingMgr::CreateCallbackEvent()
{
    // A manual-reset event stays signalled until it is explicitly reset. Setting it here means
    // that a cancel made before any callback has run finds nothing to wait for.
    if (!m_inFlight.Init(ZK::Platform::EventReset::Manual))
        return ZK_Fail;
    m_inFlight.Set();
    ZK::Platform::ZkScopedLock guard(m_lock);
    // The buckets are set up under the lock, like every other access to m_records.
    return m_records.InitBuckets(kInitialBucketCount) ? ZK_Success : ZK_InsufficientMemory;
}

void CZkPlayingMgr::TermPlayingIDs()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    // Each record is freed with its next link already saved in a local. FreeRecord deletes the
    // record, so reading record->next afterwards would touch freed memory.
    for (uint32_t bucket = 0; bucket < m_records.BucketCount(); ++bucket)
    {
        for (ZkPlayingIdRecord* record = m_records.Bucket(bucket); record != nullptr;)
        {
            ZkPlayingIdRecord* next = record->next;
            FreeRecord(record);
            record = next;
        }
    }
    m_records.Term();
}

void CZkPlayingMgr::Term()
{
    m_metering.Term();
    m_inFlight.Term();
    m_callbacksRunning = 0;
}

void CZkPlayingMgr::FreeRecord(ZkPlayingIdRecord* record)
{
    // The game object stays null until an instance is first listed, so a record that never had one
    // has nothing to release here.
    if (record->gameObject != nullptr)
        record->gameObject->Release();
    if (record->externalSources != nullptr)
        record->externalSources->Release();
    // Records come from kRecordPool in Register, so they go back to that same pool.
    ZK::ZkDelete(kRecordPool, record);
}

ZKRESULT CZkPlayingMgr::Register(ZkPlayingID playingID, ZkGameObjectID gameObject,
                                 ZkExternalSourceArray* externalSources, ZkCallbackFunc callback,
                                 void* cookie, uint32_t flags, ZkUniqueID eventID)
{
    if (playingID == ZK_INVALID_PLAYING_ID)
        return ZK_InvalidParameter;
    auto* record = ZK::ZkNew<ZkPlayingIdRecord>(kRecordPool);
    if (record == nullptr)
        return ZK_Fail;
    record->playingID = playingID;
    record->gameObjectID = gameObject;
    record->eventID = eventID;
    record->callback = callback;
    record->cookie = cookie;
    // Example: with a null callback, a flags value keeps only the bits it shares with
    // kKeptWithoutCallback; every other bit is dropped.
    record->flags = callback != nullptr ? flags : flags & ZkPlayingIdRecord::kKeptWithoutCallback;
    record->externalSources = externalSources;
    // The reference is taken before the insert. On a failed insert, FreeRecord releases it again,
    // so the caller's array ends up with its reference count unchanged.
    if (externalSources != nullptr)
        externalSources->AddRef();

    ZKRESULT inserted = ZK_Fail;
    {
        ZK::Platform::ZkScopedLock guard(m_lock);
        inserted = m_records.Insert(record);
    }
    if (inserted != ZK_Success)
    {
        FreeRecord(record);
        return ZK_Fail;
    }
    return ZK_Success;
}

// AddPlayingID reads a post's message, which belongs to the front above: it is defined with the
// event posts (FrontEnd/EventPosts.cpp).

ZKRESULT CZkPlayingMgr::AddPlayingIDNoMessage(ZkPlayingID playingID, ZkGameObjectID gameObject,
                                              ZkCallbackFunc callback, void* cookie, uint32_t flags,
                                              ZkUniqueID eventID)
{
    return Register(playingID, gameObject, nullptr, callback, cookie, flags, eventID);
}

void CZkPlayingMgr::AddPlayingIDRef(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    if (ZkPlayingIdRecord* record = m_records.Find(playingID))
        ++record->pendingRefs;
}

void CZkPlayingMgr::RemovePlayingIDRef(ZkPlayingID playingID)
{
    // The lock is entered by hand rather than through a scoped guard, because EndCheckAndUnlock
    // takes over leaving it, possibly only after an end-of-event callback.
    m_lock.Enter();
    ZkPlayingIdRecord* record = m_records.Find(playingID);
    if (record == nullptr)
    {
        m_lock.Leave();
        return;
    }
    // More releases than references would wrap the count and keep the playing id forever.
    if (record->pendingRefs > 0)
        --record->pendingRefs;
    EndCheckAndUnlock(record);
}

bool CZkPlayingMgr::HasPlayingID(ZkPlayingID playingID, ZkGameObjectID gameObject, ZkUniqueID eventID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    ZkPlayingIdRecord* record = m_records.Find(playingID);
    if (record == nullptr || record->gameObjectID != gameObject || record->eventID != eventID)
        return false;
    // On success the caller holds one more pending reference and must drop it with
    // RemovePlayingIDRef, or the playing id never ends.
    ++record->pendingRefs;
    return true;
}

ZKRESULT CZkPlayingMgr::AddInstanceToPlayingID(ZkPlayingID playingID, CZkPlayingInstance* instance,
                                               CZkRegisteredObj* gameObject, uint32_t& flags)
{
    // Cleared first, so the caller sees 0 on a null instance and on an unknown playing id.
    flags = 0;
    if (instance == nullptr)
        return ZK_Fail;
    ZK::Platform::ZkScopedLock guard(m_lock);
    ZkPlayingIdRecord* record = m_records.Find(playingID);
    if (record == nullptr)
        return ZK_Success;
    flags = record->flags;
    // When the list cannot grow, the record is left as it was and no game-object reference is
    // taken.
    if (record->instances.AddLast(instance) == nullptr)
        return ZK_Fail;
    // One reference for the record's whole life, however often its list empties and fills again.
    if (record->gameObject == nullptr && gameObject != nullptr)
    {
        gameObject->AddRef();
        record->gameObject = gameObject;
    }
    return ZK_Success;
}

void CZkPlayingMgr::RemoveInstanceFromPlayingID(ZkPlayingID playingID, CZkPlayingInstance* instance)
{
    m_lock.Enter();
    ZkPlayingIdRecord* record = m_records.Find(playingID);
    if (record == nullptr)
    {
        m_lock.Leave();
        return;
    }
    // After the erase, the record is checked for its end exactly as on a dropped reference, and
    // that check leaves the lock.
    record->instances.Erase(record->instances.Find(instance));
    EndCheckAndUnlock(record);
}

void CZkPlayingMgr::EndCheckAndUnlock(ZkPlayingIdRecord* record)
{
    // While something still refers to the record, only the lock is released and the record stays
    // in the table.
    if (!record->IsDone())
    {
        m_lock.Leave();
        return;
    }
    record->instances.Term();
    // The buffering record of a streamed source exists whether or not play positions were asked for.
    if ((record->flags & ZkPostFlag_RecordPlayPositions) != 0 && g_pPlayPositionRepository != nullptr)
        g_pPlayPositionRepository->RemovePlayingID(record->playingID);
    else
        StreamBufferingRepository::Remove(record->playingID);

    // The callback, cookie and ids are copied into locals because the record is freed before the
    // callback runs. The callback sees only these copies.
    const ZkCallbackFunc endOfEvent = record->Wants(ZkCallbackType_EndOfEvent) ? record->callback : nullptr;
    ZkPlayingCallbackInfo info;
    info.cookie = record->cookie;
    info.gameObjID = record->gameObjectID;
    info.playingID = record->playingID;
    info.eventID = record->eventID;

    // The record is unlinked before its scoped values are cleared. The key is built from
    // record->gameObject while FreeRecord has not yet released that object.
    m_records.Unlink(record);
    record->paramScope.Clear(ZkRTPCKey::ForObject(record->gameObject, record->playingID));
    FreeRecord(record);

    // Each path leaves the lock exactly once. CallUnlocked leaves it itself before calling the
    // game, and the other path leaves it here.
    if (endOfEvent != nullptr)
        CallUnlocked(endOfEvent, ZkCallbackType_EndOfEvent, info);
    else
        m_lock.Leave();
}

ZKRESULT CZkPlayingMgr::RegisterScoped(ZkPlayingID playingID, ZkUniqueID id, bool isModulator)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    ZkPlayingIdRecord* record = m_records.Find(playingID);
    // An unknown playing id registers nothing and answers ZK_NothingToReport rather than an error.
    if (record == nullptr)
        return ZK_NothingToReport;
    return isModulator ? record->paramScope.AddModulator(id) : record->paramScope.AddParameter(id);
}

ZKRESULT CZkPlayingMgr::RegisterScopedModulator(ZkPlayingID playingID, ZkUniqueID modulatorID)
{
    return RegisterScoped(playingID, modulatorID, true);
}

ZKRESULT CZkPlayingMgr::RegisterScopedParameter(ZkPlayingID playingID, ZkUniqueID parameterID)
{
    return RegisterScoped(playingID, parameterID, false);
}

ZkUniqueID CZkPlayingMgr::GetEventIDFromPlayingID(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const ZkPlayingIdRecord* record = m_records.Find(playingID);
    return record != nullptr ? record->eventID : ZK_INVALID_UNIQUE_ID;
}

uint32_t CZkPlayingMgr::GetPlayingIDFlags(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const ZkPlayingIdRecord* record = m_records.Find(playingID);
    return record != nullptr ? record->flags : 0u;
}

ZkGameObjectID CZkPlayingMgr::GetGameObjectFromPlayingID(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const ZkPlayingIdRecord* record = m_records.Find(playingID);
    return record != nullptr ? record->gameObjectID : ZK_ALL_GAME_OBJECTS;
}

void* CZkPlayingMgr::GetPlayingIDUserData(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const ZkPlayingIdRecord* record = m_records.Find(playingID);
    return record != nullptr ? record->cookie : nullptr;
}

const ZkPlayingInstanceList* CZkPlayingMgr::FindPlayingID(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const ZkPlayingIdRecord* record = m_records.Find(playingID);
    return record != nullptr ? &record->instances : nullptr;
}

ZKRESULT CZkPlayingMgr::GetPlayingIDsFromGameObject(ZkGameObjectID gameObject, uint32_t& count,
                                                    ZkPlayingID* playingIDs)
{
    // A zero count with a null array is allowed, because it only counts.
    if (count != 0 && playingIDs == nullptr)
        return ZK_InvalidParameter;
    ZK::Platform::ZkScopedLock guard(m_lock);
    // room holds the caller's capacity, since count is overwritten with the result only at the
    // end.
    const uint32_t room = count;
    uint32_t found = 0;
    ForEachRecord(
        [&](const ZkPlayingIdRecord& record)
        {
            if (record.gameObjectID != gameObject)
                return;
            // Example: with room 2 and three matching records, the first two in table order are
            // written and count becomes 2. With room 0, found counts all three.
            if (room == 0)
                ++found;
            else if (found < room)
                playingIDs[found++] = record.playingID;
        });
    count = found;
    return ZK_Success;
}

uint32_t CZkPlayingMgr::PlayingIDCount()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    // This is the number of live records, which is the number of registered playing ids not yet
    // ended.
    return m_records.Length();
}

uint32_t CZkPlayingMgr::BucketCount()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    return m_records.BucketCount();
}
} // namespace ZK::SoundEngine
