// CZkRegistryMgr: the active-emitter set and the per-tick position update.
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"

#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/IZkObjectGeometry.h"

namespace ZK::SoundEngine
{
uint32_t CZkRegistryMgr::EmitterHash(const CZkEmitter* emitter)
{
    // Hashes the low 32 bits of the emitter's address with a fold and multiply-xorshift rounds;
    // equal pointers give equal hashes, and collisions between different pointers are resolved by
    // FindActiveSlot comparing pointers.
    const auto p = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(emitter));
    uint32_t h = (p ^ (p >> 16)) * 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

int32_t CZkRegistryMgr::FindActiveSlot(uint32_t hash, const CZkEmitter* emitter) const
{
    // Walks every set entry under this hash; the bounds check skips entries whose index lies
    // outside m_activeEmitters. Returns -1 when no entry points at this emitter.
    for (int32_t slot = m_activeSet.FindFirst(hash); slot >= 0; slot = m_activeSet.FindNext(hash, slot))
    {
        const int32_t index = m_activeSet.At(slot).value;
        if (index >= 0 && static_cast<uint32_t>(index) < m_activeEmitters.Length() && m_activeEmitters[index] == emitter)
            return slot;
    }
    return -1;
}

bool CZkRegistryMgr::IsEmitterActive(const CZkEmitter* emitter) const
{
    return emitter != nullptr && FindActiveSlot(EmitterHash(emitter), emitter) >= 0;
}

ZKRESULT CZkRegistryMgr::ActivateEmitter(CZkGameObject* object)
{
    // An object without an emitter succeeds with nothing done; a second activation of the same
    // emitter is a no-op.
    CZkEmitter* emitter = object->Emitter();
    if (emitter == nullptr)
        return ZK_Success;
    const uint32_t hash = EmitterHash(emitter);
    if (FindActiveSlot(hash, emitter) >= 0)
        return ZK_Success;
    const auto index = static_cast<int32_t>(m_activeEmitters.Length());
    if (m_activeSet.Insert(hash, index) != ZK_Success)
        return ZK_InsufficientMemory;
    // If the append fails, the set entry is taken back out, so the set and the array stay in step.
    if (m_activeEmitters.AddLast(emitter) == nullptr)
    {
        m_activeSet.Remove(hash, index);
        return ZK_InsufficientMemory;
    }
    // Remembered so DeactivateEmitter can usually find the last array entry's set slot with a
    // single hash lookup.
    m_lastInsertedHash = hash;
    return ZK_Success;
}

void CZkRegistryMgr::DeactivateEmitter(CZkGameObject* object)
{
    // Removes by swap and pop: with [A, B, C] and B removed, C moves to index 1, C's set entry
    // changes from 2 to 1, and the array becomes [A, C]. The geometry's built-in mask is cleared
    // even when the emitter is not active.
    CZkEmitter* emitter = object->Emitter();
    if (emitter == nullptr)
        return;
    if (IZkObjectGeometry* geometry = object->Geometry())
        geometry->ClearBuiltInMask();
    const uint32_t hash = EmitterHash(emitter);
    const int32_t slot = FindActiveSlot(hash, emitter);
    if (slot < 0)
        return;
    // The index is read before removal because the slot is gone afterward.
    const int32_t freedIndex = m_activeSet.At(slot).value;
    m_activeSet.Remove(hash, freedIndex);

    const auto lastIndex = static_cast<int32_t>(m_activeEmitters.Length() - 1);
    if (m_activeEmitters.Length() > 1 && freedIndex != lastIndex)
    {
        // Find the entry of the last emitter: most often the one inserted last.
        int32_t moved = -1;
        // The hint may no longer name the last entry after earlier moves, so the value check
        // stays, and FindByValue scans the set when the hint misses.
        if (m_lastInsertedHash != kNoLastHash)
        {
            for (int32_t at = m_activeSet.FindFirst(m_lastInsertedHash); at >= 0 && moved < 0;
                 at = m_activeSet.FindNext(m_lastInsertedHash, at))
            {
                if (m_activeSet.At(at).value == lastIndex)
                    moved = at;
            }
            // The hint is spent here because the remembered emitter, if it was last, now sits at
            // freedIndex.
            m_lastInsertedHash = kNoLastHash;
        }
        if (moved < 0)
            moved = m_activeSet.FindByValue(lastIndex);
        if (moved >= 0)
            m_activeSet.At(moved).value = freedIndex;
        m_activeEmitters[static_cast<uint32_t>(freedIndex)] = m_activeEmitters[static_cast<uint32_t>(lastIndex)];
    }
    else if (freedIndex == lastIndex && EmitterHash(emitter) == m_lastInsertedHash)
    {
        // Removing the last-inserted emitter itself from the tail invalidates the hint.
        m_lastInsertedHash = kNoLastHash;
    }
    // Erasing only the tail keeps every other index, and so every set entry, valid.
    m_activeEmitters.Erase(static_cast<uint32_t>(lastIndex));
}

void CZkRegistryMgr::FlushDirtyGameObjects()
{
    // With no dirty listeners there is nothing to propagate, so the emitter walk is skipped.
    if (m_dirtyListeners.IsEmpty())
        return;
    for (CZkEmitter* emitter = CZkEmitter::First(); emitter != nullptr; emitter = emitter->Next())
    {
        // An emitter is marked dirty when its listener set shares any listener with the dirty set;
        // the set is emptied after the walk.
        if (emitter->owner->GetListenerSet().SharesAnyWith(m_dirtyListeners))
            emitter->SetDirty();
    }
    m_dirtyListeners.RemoveAll();
}

void CZkRegistryMgr::UpdateEmitter(CZkEmitter* emitter, ZKRESULT& result)
{
    // Only dirty emitters are rebuilt. When the geometry cannot be created, result becomes
    // ZK_InsufficientMemory and the emitter stays dirty, so a later pass tries again.
    if (emitter == nullptr || !emitter->IsDirty())
        return;
    IZkObjectGeometry* geometry = emitter->owner->GetOrCreateGeometry();
    if (geometry == nullptr)
    {
        result = ZK_InsufficientMemory;
        return;
    }
    geometry->Update(); // clears the dirty bit
}

ZKRESULT CZkRegistryMgr::UpdatePositions()
{
    ZKRESULT result = ZK_Success;
    // Listeners' own emitters go first, then the active ones; an emitter that is both is rebuilt
    // only once, since Update clears its dirty bit. Memory failures are reported without stopping
    // the walk.
    for (CZkListener* listener = CZkListener::First(); listener != nullptr; listener = listener->Next())
        UpdateEmitter(listener->owner->Emitter(), result);
    for (uint32_t index = 0; index < m_activeEmitters.Length(); ++index)
        UpdateEmitter(m_activeEmitters[index], result);
    return result;
}
} // namespace ZK::SoundEngine
