/*
 * Keeps three tables of metering and volume callbacks, keyed by bus id or output id, that the
 * engine calls while rendering. The setters validate the target under the engine lock, then add,
 * replace or remove the entry through Store under m_lock. Only after a successful store do they
 * mark the bus, so the render side knows a callback exists. The Notify methods find the entry
 * under m_lock and call the callback while still holding it.
 */
#include "ZkAudiolib/Common/Playback/CZkMeteringCallbacks.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/Hierarchy/ZkBusInstanceCalls.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Playback/ZkOutputSide.h"

namespace ZK::SoundEngine
{
namespace
{
// A reference is taken only to test that the bus is loaded, and is released at once.
bool IsBusLoaded(ZkUniqueID busID)
{
    if (g_pObjectIndex == nullptr)
        return false;
    CZkIndexedObject* bus = g_pObjectIndex->GetNodePtrAndAddRef(busID, true);
    if (bus == nullptr)
        return false;
    bus->Release();
    return true;
}
} // namespace

// A linear search. The returned pointer is valid only until the table next changes, which is why
// the callers hold m_lock.
template <typename Entry> Entry* CZkMeteringCallbacks::Find(ZK::ZkArray<Entry>& table, decltype(Entry::id) id)
{
    for (Entry& entry : table)
    {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Removes the entry for the id, replaces it, or appends it. Removing an id that is absent still
// succeeds. EraseSwap moves the last entry into the gap, so entry order is not kept.
template <typename Entry>
ZKRESULT CZkMeteringCallbacks::Store(ZK::ZkArray<Entry>& table, const Entry& entry, bool remove)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    Entry* existing = Find(table, entry.id);
    if (remove)
    {
        if (existing != nullptr)
            table.EraseSwap(static_cast<uint32_t>(existing - table.Data()));
        return ZK_Success;
    }
    if (existing != nullptr)
    {
        *existing = entry;
        return ZK_Success;
    }
    return table.AddLast(entry) != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

ZKRESULT CZkMeteringCallbacks::SetBusVolumeCallback(ZkUniqueID busID, ZkBusVolumeCallbackFunc callback,
                                                    void* cookie)
{
    // The engine lock is taken before m_lock here; keep that order in any new setter.
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (!IsBusLoaded(busID))
        return ZK_InvalidID;
    // A null callback removes the entry, and the bus flag is then cleared.
    const ZKRESULT result = Store(m_busVolume, BusVolumeEntry{busID, callback, cookie}, callback == nullptr);
    if (result == ZK_Success)
        BusInstanceCalls::SetBusVolumeCallbackFlag(busID, callback != nullptr);
    return result;
}

ZKRESULT CZkMeteringCallbacks::SetBusMeteringCallback(ZkUniqueID busID, ZkBusMeteringCallbackFunc callback,
                                                      ZkMeteringFlags flags, void* cookie)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (!IsBusLoaded(busID))
        return ZK_InvalidID;
    const bool remove = callback == nullptr && flags != ZkMeteringFlag_None;
    const ZKRESULT result = Store(m_busMetering, BusMeteringEntry{busID, callback, flags, cookie}, remove);
    // The bus receives the given flags while a callback is set, and no flags otherwise.
    if (result == ZK_Success)
        BusInstanceCalls::SetBusMeteringFlags(busID, callback != nullptr ? flags : ZkMeteringFlag_None);
    return result;
}

ZKRESULT CZkMeteringCallbacks::SetOutputDeviceMeteringCallback(ZkOutputDeviceID deviceID,
                                                               ZkOutputDeviceMeteringCallbackFunc callback,
                                                               ZkMeteringFlags flags, void* cookie)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    ZkOutputDeviceID outputID = 0;
    // Entries are keyed by the output id found for the device, not by the device id passed in.
    if (!OutputSide::FindDeviceOutputID(deviceID, outputID))
        return ZK_DeviceNotFound;
    const bool remove = callback == nullptr && flags != ZkMeteringFlag_None;
    // No bus flag exists for devices, so only the table changes.
    return Store(m_deviceMetering, DeviceMeteringEntry{outputID, callback, flags, cookie}, remove);
}

bool CZkMeteringCallbacks::NotifyBusMetering(ZkUniqueID busID, ZkChannelConfig channelConfig,
                                             const void* meteringData, ZkGameObjectID gameObject)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const BusMeteringEntry* entry = Find(m_busMetering, busID);
    // True means an entry exists, even when it holds no callback to call.
    if (entry == nullptr)
        return false;
    if (entry->callback != nullptr)
    {
        ZkBusMeteringCallbackInfo info;
        info.cookie = entry->cookie;
        info.gameObjID = gameObject;
        info.busID = busID;
        info.channelConfig = channelConfig;
        info.flags = entry->flags;
        info.meteringData = meteringData;
        entry->callback(&info);
    }
    return true;
}

bool CZkMeteringCallbacks::NotifyBusVolume(ZkUniqueID busID, ZkSpeakerVolumeMatrixCallbackInfo& info)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const BusVolumeEntry* entry = Find(m_busVolume, busID);
    if (entry == nullptr)
        return false;
    // The caller fills the rest of info. The callback may change it in place while m_lock is held.
    info.cookie = entry->cookie;
    entry->callback(&info);
    return true;
}

ZkMeteringFlags CZkMeteringCallbacks::GetBusMeteringFlags(ZkUniqueID busID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const BusMeteringEntry* entry = Find(m_busMetering, busID);
    return entry != nullptr ? entry->flags : ZkMeteringFlag_None;
}

bool CZkMeteringCallbacks::HasBusVolumeCallback(ZkUniqueID busID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    return Find(m_busVolume, busID) != nullptr;
}

// Drops all three tables. The bus flags set by the setters are not cleared here.
void CZkMeteringCallbacks::Term()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    m_busVolume.Term();
    m_busMetering.Term();
    m_deviceMetering.Term();
}
} // namespace ZK::SoundEngine
