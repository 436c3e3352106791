/*
 * Stores a scoped action's exception list (node id plus a bus flag), reads it from a bank body and
 * lets callers add or remove entries. ReadParams reads the curve, then the subclass's extra
 * parameters, then the exceptions, and stops at the first failure. When an action targets all
 * objects, ExecuteOnAll points the parameters at the exception array, can first notify every
 * dynamic sequence, and then hands the parameters to the bus.
 */
#include "ZkAudiolib/Common/Events/CZkScopedAction.h"

#include "ZkAudiolib/Common/DynamicSequence/CZkDynamicSequence.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkBus.h"

namespace ZK::SoundEngine
{
namespace
{
// Each exception on disk is a 4-byte id followed by a 1-byte bus flag, so 5 bytes; three
// exceptions need 15 bytes.
constexpr size_t kExceptionBytes = sizeof(uint32_t) + sizeof(uint8_t);
} // namespace

// The order of the reads follows the layout of the body; a curve that fails to read reports
// ZK_InvalidFile, and any other failure is passed up unchanged.
ZKRESULT CZkScopedAction::ReadParams(ZK::ZkByteCursor& cursor)
{
    if (!ReadCurve(cursor))
        return ZK_InvalidFile;
    const ZKRESULT extra = ReadExtraParams(cursor);
    return extra == ZK_Success ? ReadExceptions(cursor) : extra;
}

ZKRESULT CZkScopedAction::ReadExceptions(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    // Holds checks up front that count entries fit in what remains, so the reads in the loop need
    // no checks of their own.
    if (!cursor.ReadVarUint(count) || !cursor.Holds(count, kExceptionBytes))
        return ZK_InvalidFile;
    // Clearing first makes a second read replace the list rather than append to it.
    m_exceptions.RemoveAll();
    // Reserves only when the list must grow; if that fails the list is left empty.
    if (count > m_exceptions.Capacity() && m_exceptions.Reserve(count) != ZK_Success)
        return ZK_Fail;
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t id = 0;
        uint8_t isBus = 0;
        cursor.Read(id);
        cursor.Read(isBus);
        // Any nonzero flag byte is stored as 1.
        m_exceptions.AddLast(ZkNodeKey{id, static_cast<uint8_t>(isBus != 0 ? 1 : 0)});
    }
    return ZK_Success;
}

// A linear search where both the id and the bus flag must match, so an id listed as a bus does not
// match the same id as a non-bus node.
bool CZkScopedAction::IsException(ZkUniqueID id, bool isBus) const
{
    for (const ZkNodeKey& entry : m_exceptions)
    {
        if (entry.id == id && (entry.isBus != 0) == isBus)
            return true;
    }
    return false;
}

ZKRESULT CZkScopedAction::AddException(ZkUniqueID id, bool isBus)
{
    // An existing entry makes this a no-op, so adding the same exception twice still gives
    // success.
    if (IsException(id, isBus))
        return ZK_Success;
    return m_exceptions.AddLast(ZkNodeKey{id, static_cast<uint8_t>(isBus ? 1 : 0)}) != nullptr ? ZK_Success
                                                                                             : ZK_Fail;
}

// Removes only the first matching entry and does nothing when none matches.
void CZkScopedAction::RemoveException(ZkUniqueID id, bool isBus)
{
    for (uint32_t index = 0; index < m_exceptions.Length(); ++index)
    {
        if (m_exceptions[index].id == id && (m_exceptions[index].isBus != 0) == isBus)
        {
            m_exceptions.Erase(index);
            return;
        }
    }
}

ZkActionParams CZkScopedAction::MakeParams(ZkActionCode code, const PendingAction& pending) const
{
    // MakeCommand fills the common fields, and the subclass's FillActionParams then adds its own.
    ZkActionParams params = MakeCommand(code, pending);
    FillActionParams(params);
    return params;
}

void CZkScopedAction::ExecuteOnAll(ZkActionParams params, bool withSequences)
{
    // The params copy only borrows the exception array, which stays valid while m_exceptions is
    // not changed.
    params.exceptions = m_exceptions.Data();
    params.exceptionCount = m_exceptions.Length();
    if (withSequences)
        BroadcastToDynamicSequences(params.code, params.gameObject);
    CZkBus::ExecuteActionOnPlayingID(params);
}

// Each sequence is added to a local array and gains a reference while the table lock is held, and
// OnActionCommand runs after the lock is released. The reference keeps each sequence alive through
// its callback until Release. A sequence that cannot be added to the array gets no reference and
// is skipped.
void CZkScopedAction::BroadcastToDynamicSequences(ZkActionCode code, CZkGameObject* object)
{
    if (g_pObjectIndex == nullptr)
        return;
    ZkIndexTable& table = g_pObjectIndex->Table(ZkIndexKind::DynamicSequences);
    ZK::ZkArray<CZkIndexedObject*> sequences;
    {
        ZK::Platform::ZkScopedLock guard(table.Lock());
        for (uint32_t bucket = 0; bucket < table.Table().BucketCount(); ++bucket)
        {
            for (CZkIndexedObject* sequence = table.Table().Bucket(bucket); sequence != nullptr;
                 sequence = sequence->pNextItem)
            {
                if (sequences.AddLast(sequence) != nullptr)
                    ++sequence->refCount; // under the table's lock, as AddRef would
            }
        }
    }
    for (CZkIndexedObject* sequence : sequences)
    {
        static_cast<CZkDynamicSequence*>(sequence)->OnActionCommand(code, object);
        sequence->Release();
    }
}
} // namespace ZK::SoundEngine
