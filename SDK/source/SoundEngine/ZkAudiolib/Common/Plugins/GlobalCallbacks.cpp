/*
 * Keeps one list of callbacks per callback-location bit and calls them back when the engine
 * dispatches that location. Register appends the callback to every list whose bit is set in
 * locations; if the Register location is among those bits, it then calls the callback at once.
 * Unregister removes the first matching entry from each selected list. Dispatch picks a list by
 * its single bit's position and walks it newest first. Clear empties all lists. The two functions
 * in ZK::SoundEngine build the plug-in key and forward to these.
 */
#include "ZkAudiolib/Common/Plugins/GlobalCallbacks.h"

#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/EngineState/EngineLock.h"

#include <bit>

namespace ZK::SoundEngine::GlobalCallbacks
{
namespace
{
// Entries for these locations store key 0 instead of the caller's plug-in key.
constexpr uint32_t kUnkeyedLocations = ZK::ZkGlobalCallbackLocation_Register | ZK::ZkGlobalCallbackLocation_Term;

// One registration in a location's list; the cookie is handed back on each call.
struct Entry
{
    ZK::ZkGlobalCallbackFunc callback;
    void* cookie;
    uint32_t pluginKey;
};

using List = ZK::ZkArray<Entry, ZkMemID_Default>;

// Constant-initialised; the engine's Term empties them, so nothing is left to free at exit.
List g_lists[ZK::ZkGlobalCallbackLocation_Num];
} // namespace

ZKRESULT Register(ZK::ZkGlobalCallbackFunc callback, uint32_t locations, void* cookie, uint32_t pluginKey)
{
    // Only bits below Limit are accepted. A locations value of 0 passes this check, registers
    // nothing and still returns success.
    if (callback == nullptr || locations >= ZK::ZkGlobalCallbackLocation_Limit)
        return ZK_InvalidParameter;
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    for (uint32_t bit = 0; bit < ZK::ZkGlobalCallbackLocation_Num; ++bit)
    {
        // The bit index is also the list index: location 4 (bit 2) goes to g_lists[2].
        const uint32_t location = 1u << bit;
        if ((locations & location) == 0)
            continue;
        const uint32_t key = (location & kUnkeyedLocations) != 0 ? 0 : pluginKey;
        // On allocation failure, lists for lower bits already hold the entry, and the immediate
        // Register call below is not made.
        if (g_lists[bit].AddLast(Entry{callback, cookie, key}) == nullptr)
            return ZK_InsufficientMemory;
    }
    // Runs after every list has its entry, while g_EngineLock is still held.
    if ((locations & ZK::ZkGlobalCallbackLocation_Register) != 0)
        callback(GetGlobalPluginContext(), ZK::ZkGlobalCallbackLocation_Register, cookie);
    return ZK_Success;
}

// The cookie plays no part: each selected location drops its first entry with this callback.
ZKRESULT Unregister(ZK::ZkGlobalCallbackFunc callback, uint32_t locations)
{
    if (locations >= ZK::ZkGlobalCallbackLocation_Limit)
        return ZK_InvalidParameter;
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    ZKRESULT result = ZK_Success;
    for (uint32_t bit = 0; bit < ZK::ZkGlobalCallbackLocation_Num; ++bit)
    {
        if ((locations & (1u << bit)) == 0)
            continue;
        List& list = g_lists[bit];
        uint32_t index = 0;
        while (index < list.Length() && list[index].callback != callback)
            ++index;
        // A location without a match makes the result InvalidParameter, but the other selected
        // locations are still processed.
        if (index < list.Length())
            list.Erase(index);
        else
            result = ZK_InvalidParameter;
    }
    return result;
}

void Dispatch(uint32_t location)
{
    // Only a single bit below Limit is accepted; 0 or several bits return without calling
    // anything.
    if (!std::has_single_bit(location) || location >= ZK::ZkGlobalCallbackLocation_Limit)
        return;
    // countr_zero turns the bit into its list index, e.g. location 8 selects g_lists[3].
    List& list = g_lists[std::countr_zero(location)];
    ZK::IZkGlobalPluginContext* context = GetGlobalPluginContext();
    // Newest first. A callback may change the list: each entry is copied before its call, and an
    // index beyond a shortened list is skipped.
    for (uint32_t index = list.Length(); index-- > 0;)
    {
        if (index >= list.Length())
            continue;
        const Entry entry = list[index];
        entry.callback(context, static_cast<ZK::ZkGlobalCallbackLocation>(location), entry.cookie);
    }
}

void Clear()
{
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    for (List& list : g_lists)
        list.Term();
}

uint32_t Count(uint32_t location)
{
    if (!std::has_single_bit(location) || location >= ZK::ZkGlobalCallbackLocation_Limit)
        return 0;
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    return g_lists[std::countr_zero(location)].Length();
}
} // namespace ZK::SoundEngine::GlobalCallbacks

namespace ZK::SoundEngine
{
ZKRESULT RegisterGlobalCallback(ZK::ZkGlobalCallbackFunc callback, uint32_t locations, void* cookie,
                                ZK::ZkPluginType type, uint32_t companyID, uint32_t pluginID)
{
    // Forwards with the type, company and plug-in ids packed into one key by ZkMakePluginKey.
    return GlobalCallbacks::Register(callback, locations, cookie, ZK::ZkMakePluginKey(type, companyID, pluginID));
}

ZKRESULT UnregisterGlobalCallback(ZK::ZkGlobalCallbackFunc callback, uint32_t locations)
{
    return GlobalCallbacks::Unregister(callback, locations);
}
} // namespace ZK::SoundEngine
