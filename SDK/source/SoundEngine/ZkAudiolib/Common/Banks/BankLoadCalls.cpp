// The interface calls that load and unload banks: each builds its request and submits it to the
// bank manager, waiting for the result (synchronous forms) or leaving it to the callback.
#include "ZkAudiolib/Common/Banks/BankCallSupport.h"
#include "ZkAudiolib/Common/Banks/BankIdFromName.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>

namespace ZK::SoundEngine
{
namespace
{
// Only kind, id and source kind are set; every other field stays as a default-constructed
// BankRequest leaves it.
BankRequest LoadRequest(ZkBankID bankID, uint32_t sourceKind)
{
    BankRequest request;
    request.kind = ZkBankRequestLoad;
    request.bankID = bankID;
    request.sourceKind = sourceKind;
    return request;
}

// A load by name: the bank id written first, then the request with its own copy of the file name.
// 31 for a null name; 52 when the name cannot be copied.
template <typename Char>
ZKRESULT MakeNamedLoad(const Char* name, ZkBankID& bankID, BankRequest& request)
{
    // The id is written before the null check, so a null name still leaves bankID set, to the
    // invalid id that GetBankIDFromString gives for null.
    bankID = GetBankIDFromString(name);
    if (name == nullptr)
        return ZK_InvalidParameter;
    request = LoadRequest(bankID, ZkBankSourceByName);
    // The request owns this copy (nameOwned), so the name does not depend on the caller's text.
    // When the copy fails, the request is already filled in, but ZK_InsufficientMemory is
    // returned.
    request.fileName = BankCalls::CopyFileName(name);
    request.nameOwned = 1;
    return request.fileName != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

ZKRESULT MakeMemoryLoad(const void* memory, uint32_t size, bool view, ZkBankID& bankID, BankRequest& request)
{
    // CheckMemoryBank checks the block and fills bankID; on any failure the function returns
    // before the request is touched.
    const ZKRESULT checked = BankCalls::CheckMemoryBank(memory, size, view, bankID);
    if (checked != ZK_Success)
        return checked;
    // view selects ZkBankSourceMemoryView, otherwise ZkBankSourceMemoryCopy; both record the
    // caller's pointer and size.
    request = LoadRequest(bankID, view ? ZkBankSourceMemoryView : ZkBankSourceMemoryCopy);
    request.data.bank.memory = memory;
    request.data.bank.memorySize = size;
    return ZK_Success;
}

BankRequest UnloadRequest(ZkBankID bankID, const void* memory)
{
    BankRequest request;
    request.kind = ZkBankRequestUnload;
    request.bankID = bankID;
    // A memory pointer makes this a memory-view unload; without one the source kind is by name,
    // even for the id-only forms.
    request.sourceKind = memory != nullptr ? ZkBankSourceMemoryView : ZkBankSourceByName;
    request.data.bank.memory = memory;
    return request;
}

// An unload by name carries its file name when it can be copied (the bank is found by id).
template <typename Char>
BankRequest NamedUnloadRequest(const Char* name, const void* memory)
{
    // Unlike a load, a null name or a failed copy does not stop the unload: the id comes from
    // GetBankIDFromString (invalid for null), and fileName is whatever CopyFileName returns, still
    // marked owned.
    BankRequest request = UnloadRequest(GetBankIDFromString(name), memory);
    request.fileName = BankCalls::CopyFileName(name);
    request.nameOwned = 1;
    return request;
}
} // namespace

ZKRESULT LoadBank(ZkBankID bankID)
{
    return BankCalls::SubmitAndWait(LoadRequest(bankID, ZkBankSourceByID));
}

ZKRESULT LoadBank(ZkBankID bankID, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::Submit(LoadRequest(bankID, ZkBankSourceByID), callback, cookie);
}

ZKRESULT LoadBank(const char* name, ZkBankID& bankID)
{
    // Only the synchronous narrow form with a name that already has a bank extension skips the
    // copy: the caller's pointer goes into the request and nameOwned stays unset, so the request
    // does not own that text.
    if (name != nullptr && BankCalls::HasBankExtension(name))
    {
        // The caller's text outlives the wait: no copy is needed.
        bankID = GetBankIDFromString(name);
        BankRequest request = LoadRequest(bankID, ZkBankSourceByName);
        request.fileName = const_cast<char*>(name);
        return BankCalls::SubmitAndWait(request);
    }
    // A name without the extension, and a null name, take the copying path through MakeNamedLoad;
    // the lambda captures bankID by reference, so the id reaches the caller.
    return BankCalls::SubmitMade([&](BankRequest& request) { return MakeNamedLoad(name, bankID, request); });
}

ZKRESULT LoadBank(const char* name, ZkBankCallbackFunc callback, void* cookie, ZkBankID& bankID)
{
    // The asynchronous narrow form always copies the name, because the request may run after this
    // call returns.
    return BankCalls::SubmitMade([&](BankRequest& request) { return MakeNamedLoad(name, bankID, request); }, callback,
                                 cookie);
}

ZKRESULT LoadBank(const wchar_t* name, ZkBankID& bankID)
{
    // Wide names have no uncopied path: the request always holds its own copy made by
    // CopyFileName.
    return BankCalls::SubmitMade([&](BankRequest& request) { return MakeNamedLoad(name, bankID, request); });
}

ZKRESULT LoadBank(const wchar_t* name, ZkBankCallbackFunc callback, void* cookie, ZkBankID& bankID)
{
    return BankCalls::SubmitMade([&](BankRequest& request) { return MakeNamedLoad(name, bankID, request); }, callback,
                                 cookie);
}

// The view and copy forms differ only in the view flag they pass to MakeMemoryLoad, which picks
// the source kind.
ZKRESULT LoadBankMemoryView(const void* memory, uint32_t size, ZkBankID& bankID)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return MakeMemoryLoad(memory, size, true, bankID, request); });
}

ZKRESULT LoadBankMemoryView(const void* memory, uint32_t size, ZkBankCallbackFunc callback, void* cookie,
                            ZkBankID& bankID)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return MakeMemoryLoad(memory, size, true, bankID, request); }, callback, cookie);
}

ZKRESULT LoadBankMemoryCopy(const void* memory, uint32_t size, ZkBankID& bankID)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return MakeMemoryLoad(memory, size, false, bankID, request); });
}

ZKRESULT LoadBankMemoryCopy(const void* memory, uint32_t size, ZkBankCallbackFunc callback, void* cookie,
                            ZkBankID& bankID)
{
    return BankCalls::SubmitMade(
        [&](BankRequest& request) { return MakeMemoryLoad(memory, size, false, bankID, request); }, callback, cookie);
}

ZKRESULT UnloadBank(ZkBankID bankID, const void* memory)
{
    return BankCalls::SubmitAndWait(UnloadRequest(bankID, memory));
}

ZKRESULT UnloadBank(ZkBankID bankID, const void* memory, ZkBankCallbackFunc callback, void* cookie)
{
    // Asynchronous forms hand callback and cookie to Submit; the unload's own result reaches the
    // caller through the callback.
    return BankCalls::Submit(UnloadRequest(bankID, memory), callback, cookie);
}

ZKRESULT UnloadBank(const char* name, const void* memory)
{
    return BankCalls::SubmitAndWait(NamedUnloadRequest(name, memory));
}

ZKRESULT UnloadBank(const char* name, const void* memory, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::Submit(NamedUnloadRequest(name, memory), callback, cookie);
}

ZKRESULT UnloadBank(const wchar_t* name, const void* memory)
{
    return BankCalls::SubmitAndWait(NamedUnloadRequest(name, memory));
}

ZKRESULT UnloadBank(const wchar_t* name, const void* memory, ZkBankCallbackFunc callback, void* cookie)
{
    return BankCalls::Submit(NamedUnloadRequest(name, memory), callback, cookie);
}
} // namespace ZK::SoundEngine
