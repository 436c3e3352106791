// The playlist container's part of the history blob (the game's GetContainerHistory and
// SetContainerHistory): its histories written and read in place.
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"

namespace ZK::SoundEngine
{
namespace
{
// Written as the object ID of the global history's record; ReadHistories takes a record with this
// ID as the global one rather than looking it up in the registry.
constexpr uint64_t kGlobalRecordID = ~0ull;

// Writes the raw bytes of value, sizeof(T) of them, and returns only whether WriteBytes succeeded;
// the count written is not checked.
template <typename T>
bool WriteValue(WriteBytesInterface& bytes, T value)
{
    int32_t written = 0;
    return bytes.WriteBytes(&value, sizeof(T), written);
}

// A record read and checked, waiting to replace a history.
struct PendingHistory
{
    CZkGameObject* object; // null: the global history
    // Holds the reference from Create; ReleasePending drops it, or the second phase of
    // ReadHistories hands it to the container.
    CZkPlayHistory* history;
};

// Used on every failure path of ReadHistories, before any current history has been replaced.
void ReleasePending(ZK::ZkArray<PendingHistory>& pending)
{
    for (PendingHistory& entry : pending)
        entry.history->Release();
    pending.RemoveAll();
}
} // namespace

// Writes, in the order ReadHistories reads them, the play mode, a record count, then for each
// record a 64-bit object ID and the history's own bytes; in global scope the count is 0 or 1.
bool CZkPlaylistContainerNode::WriteHistories(WriteBytesInterface& bytes) const
{
    if (!WriteValue(bytes, m_playMode))
        return false;
    if (m_globalScope)
    {
        if (!WriteValue(bytes, m_globalHistory != nullptr ? 1u : 0u))
            return false;
        // With no global history only the zero count is written; otherwise its single record
        // carries kGlobalRecordID.
        return m_globalHistory == nullptr || (WriteValue(bytes, kGlobalRecordID) && m_globalHistory->Write(bytes));
    }
    if (!WriteValue(bytes, m_objectHistories.Length()))
        return false;
    for (const ObjectHistory& entry : m_objectHistories)
    {
        if (!WriteValue(bytes, static_cast<uint64_t>(entry.object->ID())) || !entry.history->Write(bytes))
            return false;
    }
    return true;
}

// Works in two phases: every record is read and checked into pending first, so a failing blob
// leaves all current histories as they were, and only then are they installed.
ZKRESULT CZkPlaylistContainerNode::ReadHistories(ZK::ZkByteCursor& cursor)
{
    uint8_t playMode = 0;
    uint32_t records = 0;
    // A blob saved under another play mode is refused whole, since its histories are of the other
    // kind.
    if (!cursor.Read(playMode) || !cursor.Read(records) || playMode != m_playMode)
        return ZK_Fail;
    ZK::ZkArray<PendingHistory> pending;
    for (uint32_t record = 0; record < records; ++record)
    {
        uint64_t objectID = 0;
        CZkPlayHistory* history = m_playMode == kPlayModeRandom ? static_cast<CZkPlayHistory*>(CZkRandomHistory::Create(0, 0))
                                                                : CZkSequenceHistory::Create();
        if (history == nullptr)
        {
            ReleasePending(pending);
            return ZK_InsufficientMemory;
        }
        // The history not yet in pending is released on its own, then all pending ones.
        if (!cursor.Read(objectID) || history->Read(cursor) != ZK_Success)
        {
            history->Release();
            ReleasePending(pending);
            return ZK_Fail;
        }
        const bool global = objectID == kGlobalRecordID;
        // Without a registry no object is found, so every per-object record is dropped.
        CZkGameObject* object = global || g_pRegistryMgr == nullptr
                                    ? nullptr
                                    : g_pRegistryMgr->GetObj(static_cast<ZkGameObjectID>(objectID));
        // Kept: the global record in global scope, a registered object's record in per-object
        // scope. Anything else is read past and dropped.
        const bool kept = global ? m_globalScope : (object != nullptr && !m_globalScope);
        if (!kept)
        {
            history->Release();
            continue;
        }
        // A kept record must match the current entries (Fits); a random one must also keep the
        // counts KeepsItsCounts checks against the entries and random settings.
        const bool fits = Fits(*history) && (history->HistoryKind() != CZkPlayHistory::Kind::Random ||
                                             static_cast<CZkRandomHistory*>(history)->KeepsItsCounts(
                                                 *m_entries, RandomSettings()));
        if (!fits || pending.AddLast(PendingHistory{object, history}) == nullptr)
        {
            history->Release();
            ReleasePending(pending);
            // When the history fits, only AddLast can have failed, hence out of memory.
            return fits ? ZK_InsufficientMemory : ZK_Fail;
        }
    }
    for (uint32_t index = 0; index < pending.Length(); ++index)
    {
        PendingHistory& entry = pending[index];
        if (entry.object == nullptr)
        {
            if (m_globalHistory != nullptr)
                m_globalHistory->Release();
            m_globalHistory = entry.history;
        }
        else if (!SetObjectHistory(entry.object, entry.history))
        {
            // Out of memory part-way: what is left is dropped; the histories set stay valid.
            for (uint32_t rest = index; rest < pending.Length(); ++rest)
                pending[rest].history->Release();
            // Histories before index are already installed; those from index on, including the one
            // SetObjectHistory refused, were released above.
            return ZK_InsufficientMemory;
        }
    }
    return ZK_Success;
}
} // namespace ZK::SoundEngine
