/*
 * Holds the process-wide music state, created on first use by Get: the look-ahead factor, a
 * one-shot speed-refresh request, the pending state changes and the records they use. Start
 * allocates a block of records chained into a free list. TakeRecord draws from that list and falls
 * back to the heap when it is empty; GiveBack returns block records to the list and frees heap
 * ones. Pending records are pushed at the head, so the list runs newest to oldest. The Mark calls
 * flag records done, Purge drops each record not flagged waiting, and Release empties everything.
 */
#include "MusicEngine/MusicEngineState.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

namespace ZK::MusicEngine
{
namespace
{
// The sync kinds a bank can name for a state group: 0 (at once) to 7 (exit cue).
constexpr uint32_t kSyncKindRoom = 8;
} // namespace

MusicEngineState& MusicEngineState::Get()
{
    static MusicEngineState state;
    return state;
}

ZKRESULT MusicEngineState::Start(float lookAheadFactor)
{
    auto* block = static_cast<PendingStateChange*>(
        ZK::MemoryMgr::Malloc(ZkMemID_Default, sizeof(PendingStateChange) * kPreallocatedRecords));
    // On failure nothing has changed: the factor, the speed request and the lists are left as they
    // were.
    if (block == nullptr)
        return ZK_Fail;
    m_lookAheadFactor = lookAheadFactor;
    m_speedRefreshRequested = false;
    m_speedRefreshValue = 0;
    // Chained in address order.
    for (uint32_t index = 0; index < kPreallocatedRecords; ++index)
        block[index] = PendingStateChange{index + 1 < kPreallocatedRecords ? &block[index + 1] : nullptr, 0, 0, 0};
    m_block = block;
    m_freeRecords = block;
    m_preallocated = kPreallocatedRecords;
    // Without the room the search still works: the list then grows when it is used.
    static_cast<void>(m_syncKinds.Reserve(kSyncKindRoom));
    return ZK_Success;
}

void MusicEngineState::Release()
{
    // Only the pointers of the playing list are cleared here; nothing in it is touched.
    m_playingHead = nullptr;
    m_playingTail = nullptr;
    while (m_pendingHead != nullptr)
    {
        PendingStateChange* next = m_pendingHead->next;
        GiveBack(m_pendingHead);
        m_pendingHead = next;
    }
    m_pendingTail = nullptr;
    m_pendingCount = 0;
    // Records whose address lies in the range from m_block up to blockEnd belong to the block; any
    // other record on the free list is freed on its own before the block is freed whole.
    const PendingStateChange* blockEnd = m_block + m_preallocated;
    while (m_freeRecords != nullptr)
    {
        PendingStateChange* next = m_freeRecords->next;
        if (m_freeRecords < m_block || m_freeRecords >= blockEnd)
            ZK::MemoryMgr::Free(ZkMemID_Default, m_freeRecords);
        m_freeRecords = next;
    }
    if (m_block != nullptr)
        ZK::MemoryMgr::Free(ZkMemID_Default, m_block);
    m_block = nullptr;
    m_preallocated = 0;
    m_syncKinds.Term();
    m_lookAheadFactor = 0.0f;
    m_speedRefreshRequested = false;
    m_speedRefreshValue = 0;
}

void MusicEngineState::RequestSpeedRefresh(uint8_t value)
{
    // A second request before TakeSpeedRefresh overwrites the first, so only the latest value
    // reaches the frame.
    m_speedRefreshRequested = true;
    m_speedRefreshValue = value;
}

bool MusicEngineState::TakeSpeedRefresh(uint8_t& value)
{
    // One-shot: the value is handed out once and the request is cleared.
    if (!m_speedRefreshRequested)
        return false;
    value = m_speedRefreshValue;
    m_speedRefreshRequested = false;
    m_speedRefreshValue = 0;
    return true;
}

PendingStateChange* MusicEngineState::TakeRecord()
{
    PendingStateChange* record = m_freeRecords;
    // When all preallocated records are in use, the next one comes from the heap, and GiveBack
    // later frees it instead of listing it.
    if (record != nullptr)
        m_freeRecords = record->next;
    else
        record = static_cast<PendingStateChange*>(ZK::MemoryMgr::Malloc(ZkMemID_Default, sizeof(PendingStateChange)));
    // Each record handed out starts zeroed and unlinked, whatever its source; the result is null
    // only when the heap allocation fails.
    if (record != nullptr)
        *record = PendingStateChange{nullptr, 0, 0, 0};
    return record;
}

void MusicEngineState::PushPending(PendingStateChange* record)
{
    // Pushed at the head, so the tail is the oldest record; the tail changes only when the first
    // record goes into an empty list.
    record->next = m_pendingHead;
    m_pendingHead = record;
    if (m_pendingTail == nullptr)
        m_pendingTail = record;
    ++m_pendingCount;
}

void MusicEngineState::Unlink(PendingStateChange* previous, PendingStateChange* record)
{
    (previous != nullptr ? previous->next : m_pendingHead) = record->next;
    // Removing the tail makes its predecessor the new tail; with no predecessor the list is now
    // empty and the tail is null.
    if (m_pendingTail == record)
        m_pendingTail = previous;
    --m_pendingCount;
}

void MusicEngineState::DropPending(PendingStateChange* record)
{
    // A record that is not in the pending list is left alone and not given back.
    PendingStateChange* previous = nullptr;
    for (PendingStateChange* current = m_pendingHead; current != nullptr; current = current->next)
    {
        if (current == record)
        {
            Unlink(previous, current);
            GiveBack(current);
            return;
        }
        previous = current;
    }
}

void MusicEngineState::MarkGroupDone(ZkUniqueID stateGroup)
{
    for (PendingStateChange* current = m_pendingHead; current != nullptr; current = current->next)
    {
        // Records are only flagged here; Purge is what removes them.
        if (current->stateGroup == stateGroup)
            current->flags |= PendingStateChange::kDone;
    }
}

void MusicEngineState::MarkOlderOfGroupDone(const PendingStateChange& record)
{
    // New records are pushed at the head: the ones after this record are older.
    for (PendingStateChange* current = record.next; current != nullptr; current = current->next)
    {
        if (current->stateGroup == record.stateGroup)
            current->flags |= PendingStateChange::kDone;
    }
}

void MusicEngineState::Purge()
{
    PendingStateChange* previous = nullptr;
    for (PendingStateChange* current = m_pendingHead; current != nullptr;)
    {
        PendingStateChange* next = current->next;
        // Only records flagged kWaiting survive. previous advances only past kept records, so
        // Unlink joins the list around each removed one.
        if ((current->flags & PendingStateChange::kWaiting) != 0)
        {
            previous = current;
        }
        else
        {
            Unlink(previous, current);
            GiveBack(current);
        }
        current = next;
    }
}

void MusicEngineState::GiveBack(PendingStateChange* record)
{
    // Block records are recognised by address, the same range test Release uses.
    if (record >= m_block && record < m_block + m_preallocated)
    {
        record->next = m_freeRecords;
        m_freeRecords = record;
        return;
    }
    ZK::MemoryMgr::Free(ZkMemID_Default, record);
}
} // namespace ZK::MusicEngine
