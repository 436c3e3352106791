// The interface calls that prepare banks, events and game-sync values, and the engine-wide bank
// calls (clearing, cancelling a cookie, the reader's I/O settings).
#include "ZkAudiolib/Common/Banks/BankCallSupport.h"
#include "ZkAudiolib/Common/Banks/BankManager.h"
#include "ZkAudiolib/Common/Banks/BankIdFromName.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkIdFromName.h>

namespace ZK::SoundEngine
{
namespace
{
// The highest load priority SetBankLoadIOSettings accepts, so the reader only ever gets a priority
// from 0 to this value.
constexpr uint8_t kMaxBankLoadPriority = 100;

// Bank preparation and unpreparation share this builder. Preparation_Unload picks the unprepare
// kind and every other type picks the prepare kind. Only Preparation_LoadAndDecode sets decode to
// 1, which ExecuteRequest passes on as true.
BankRequest BankPreparation(PreparationType type, ZkBankID bankID, ZkBankContent content)
{
    BankRequest request;
    request.kind = type == Preparation_Unload ? ZkBankRequestUnprepareBank : ZkBankRequestPrepareBank;
    request.bankID = bankID;
    request.data.preparation.content = content;
    request.data.preparation.decode = type == Preparation_LoadAndDecode ? 1 : 0;
    return request;
}

// Fills the request for a bank given by name. The bank id is the name's hash from
// GetBankIDFromString, and the request keeps its own copy of the name, marked as owned so
// FreeRequestHoldings frees it. A null name leaves the request untouched and gives
// ZK_InvalidParameter; a failed copy gives ZK_InsufficientMemory.
template <typename Char>
ZKRESULT NamedBankPreparation(PreparationType type, const Char* name, ZkBankContent content, BankRequest& request)
{
    if (name == nullptr)
        return ZK_InvalidParameter;
    request = BankPreparation(type, GetBankIDFromString(name), content);
    request.fileName = BankCalls::CopyFileName(name);
    request.nameOwned = 1;
    return request.fileName != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

// The ids of a request: one inline, several in an array of the request's own (memory pool 0), made
// by id(index). False when the array cannot be allocated.
template <typename Id>
bool TakeIDs(uint32_t count, ZkUniqueID& inlineID, ZkUniqueID*& array, Id&& id)
{
    // A single id goes inline and the array pointer is left alone. FreeRequestHoldings frees the
    // array only for counts above 1, which matches this split.
    if (count == 1)
    {
        inlineID = id(0);
        return true;
    }
    // Counts of 2 or more get an array: for 3 ids that is 3 * sizeof(ZkUniqueID) bytes, with the
    // count widened to size_t before the multiplication.
    array = static_cast<ZkUniqueID*>(ZK::MemoryMgr::Malloc(BankCalls::kPool, sizeof(ZkUniqueID) * size_t{count}));
    if (array == nullptr)
        return false;
    for (uint32_t index = 0; index < count; ++index)
        array[index] = id(index);
    return true;
}

// The id of an element of the caller's array: an id as it is, a name hashed (a null name is id 0).
ZkUniqueID IDOf(ZkUniqueID id)
{
    return id;
}
template <typename Char>
ZkUniqueID IDOf(const Char* name)
{
    return name != nullptr ? GetIDFromString(name) : ZK_INVALID_UNIQUE_ID;
}

// Kind 2 (type 0) or 3 with the events' ids. 31 for a null array or a count of 0; 52 when the ids
// cannot be kept.
template <typename Element>
ZKRESULT EventPreparation(PreparationType type, const Element* events, uint32_t count, BankRequest& request)
{
    if (events == nullptr || count == 0)
        return ZK_InvalidParameter;
    // Only Preparation_Load prepares; any other type, Preparation_LoadAndDecode included,
    // unprepares the events.
    request.kind = type == Preparation_Load ? ZkBankRequestPrepareEvents : ZkBankRequestUnprepareEvents;
    request.data.events.eventCount = count;
    // The lambda reads the caller's array by reference. That holds because TakeIDs calls it for
    // every index before returning, after which the request no longer needs the caller's array.
    const bool taken = TakeIDs(count, request.data.events.eventID, request.data.events.eventIDs,
                               [&](uint32_t index) { return IDOf(events[index]); });
    return taken ? ZK_Success : ZK_InsufficientMemory;
}

// Kind 4 with the group and its values' ids: as EventPreparation.
template <typename Group, typename Element>
ZKRESULT GameSyncPreparation(PreparationType type, ZkGroupType groupType, Group group, const Element* values,
                             uint32_t count, BankRequest& request)
{
    if (values == nullptr || count == 0)
        return ZK_InvalidParameter;
    // Preparing and unpreparing game syncs share one kind; the prepare flag, set only for
    // Preparation_Load, tells them apart.
    request.kind = ZkBankRequestPrepareGameSyncs;
    request.data.gameSyncs.groupType = groupType;
    // The group goes through IDOf like the values: an id stays as it is, a name is hashed, and a
    // null group name is not refused here.
    request.data.gameSyncs.groupID = IDOf(group);
    request.data.gameSyncs.prepare = type == Preparation_Load ? 1 : 0;
    request.data.gameSyncs.valueCount = count;
    const bool taken = TakeIDs(count, request.data.gameSyncs.valueID, request.data.gameSyncs.valueIDs,
                               [&](uint32_t index) { return IDOf(values[index]); });
    return taken ? ZK_Success : ZK_InsufficientMemory;
}
} // namespace

// The forms without a callback go through SubmitAndWait and return what it returns. The forms with
// a callback go through Submit, and NotifyRequest hands that callback the bank id with the result.
ZKRESULT PrepareBank(PreparationType type, ZkBankID bankID, ZkBankContent content)
{
    return BankCalls::SubmitAndWait(BankPreparation(type, bankID, content));
}

ZKRESULT PrepareBank(PreparationType type, ZkBankID bankID, ZkBankCallbackFunc callback, void* cookie,
                     ZkBankContent content)
{
    return BankCalls::Submit(BankPreparation(type, bankID, content), callback, cookie);
}

// Named forms build the request inside SubmitMade's lambda, so a null name or a failed name copy
// is reported through the lambda's result.
ZKRESULT PrepareBank(PreparationType type, const char* name, ZkBankContent content)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return NamedBankPreparation(type, name, content, request); });
}

ZKRESULT PrepareBank(PreparationType type, const char* name, ZkBankCallbackFunc callback, void* cookie,
                     ZkBankContent content)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return NamedBankPreparation(type, name, content, request); },
        callback, cookie);
}

ZKRESULT PrepareBank(PreparationType type, const wchar_t* name, ZkBankContent content)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return NamedBankPreparation(type, name, content, request); });
}

ZKRESULT PrepareBank(PreparationType type, const wchar_t* name, ZkBankCallbackFunc callback, void* cookie,
                     ZkBankContent content)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return NamedBankPreparation(type, name, content, request); },
        callback, cookie);
}

ZKRESULT PrepareEvent(PreparationType type, const ZkUniqueID* eventIDs, uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventIDs, count, request); });
}

// With a callback, a request for exactly one event hands that event's id to the callback; for
// several events NotifyRequest passes an id of 0.
ZKRESULT PrepareEvent(PreparationType type, const ZkUniqueID* eventIDs, uint32_t count, ZkBankCallbackFunc callback,
                      void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventIDs, count, request); },
        callback, cookie);
}

ZKRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventNames, count, request); });
}

ZKRESULT PrepareEvent(PreparationType type, const char** eventNames, uint32_t count, ZkBankCallbackFunc callback,
                      void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventNames, count, request); },
        callback, cookie);
}

ZKRESULT PrepareEvent(PreparationType type, const wchar_t** eventNames, uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventNames, count, request); });
}

ZKRESULT PrepareEvent(PreparationType type, const wchar_t** eventNames, uint32_t count, ZkBankCallbackFunc callback,
                      void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return EventPreparation(type, eventNames, count, request); },
        callback, cookie);
}

// Game-sync values are kept in the request like event ids. NotifyRequest gives their callback an
// id of 0, as it does for every kind it does not list.
ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, ZkUniqueID groupID, const ZkUniqueID* values,
                          uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return GameSyncPreparation(type, groupType, groupID, values, count, request); });
}

ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, ZkUniqueID groupID, const ZkUniqueID* values,
                          uint32_t count, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return GameSyncPreparation(type, groupType, groupID, values, count, request); },
        callback, cookie);
}

// Group and value names are hashed independently. A null value array or a count of 0 gives
// ZK_InvalidParameter before anything is allocated.
ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, const char* groupName, const char** valueNames,
                          uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) {
            return GameSyncPreparation(type, groupType, groupName, valueNames, count, request);
        });
}

ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, const char* groupName, const char** valueNames,
                          uint32_t count, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) {
            return GameSyncPreparation(type, groupType, groupName, valueNames, count, request);
        },
        callback, cookie);
}

ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, const wchar_t* groupName,
                          const wchar_t** valueNames, uint32_t count)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) {
            return GameSyncPreparation(type, groupType, groupName, valueNames, count, request);
        });
}

ZKRESULT PrepareGameSyncs(PreparationType type, ZkGroupType groupType, const wchar_t* groupName,
                          const wchar_t** valueNames, uint32_t count, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) {
            return GameSyncPreparation(type, groupType, groupName, valueNames, count, request);
        },
        callback, cookie);
}

// Synchronous only: the request carries just its kind, and executing it clears the prepared events
// and reports ZK_Success.
ZKRESULT ClearPreparedEvents()
{
    BankRequest request;
    request.kind = ZkBankRequestClearPreparedEvents;
    return BankCalls::SubmitAndWait(request);
}

ZKRESULT ClearBanks()
{
    // Prepared events are cleared first, in a request of their own; when that fails, its result is
    // returned and the banks stay loaded.
    const ZKRESULT cleared = ClearPreparedEvents();
    if (cleared != ZK_Success)
        return cleared;
    // The clear request unloads every bank the table marks as loaded; banks present only through
    // preparations stay.
    BankRequest request;
    request.kind = ZkBankRequestClearBanks;
    return BankCalls::SubmitAndWait(request);
}

void CancelBankCallbackCookie(void* cookie)
{
    // The manager pointer is read once; with no manager there is nothing to cancel and the call
    // does nothing.
    if (BankManager* manager = g_pBankManager)
        manager->CancelCookie(cookie);
}

ZKRESULT SetBankLoadIOSettings(float throughputBytesPerMs, signed char priority)
{
    BankManager* manager = g_pBankManager;
    // With no bank manager the settings have nowhere to be stored, and the call fails.
    if (manager == nullptr)
        return ZK_Fail;
    // Negative throughputs and NaN are refused; the priority is read as an unsigned byte.
    const auto unsignedPriority = static_cast<uint8_t>(priority);
    // Every negative priority maps to 128 through 255 and is therefore refused. For example, -1
    // becomes 255, which is above 100, while 0 through 100 pass unchanged.
    if (!(throughputBytesPerMs >= 0.0f) || unsignedPriority > kMaxBankLoadPriority)
        return ZK_InvalidParameter;
    // The reader uses these for each following stream read. The deadline is the read size divided
    // by the throughput, so a 65536-byte buffer at the default 1048.576 bytes/ms gets 62.5 ms, and
    // the priority goes to the stream as is.
    manager->Reader().SetIOSettings(throughputBytesPerMs, unsignedPriority);
    return ZK_Success;
}
} // namespace ZK::SoundEngine
