/*
 * Holds the plug-in and codec factory tables and the copied plug-in folder in one function-local
 * static reached through State(). Registrations hold the writers lock across the key search and
 * the append. Look-ups and creation call Find without a lock. Init copies the folder, registers
 * the built-in codec and then the program's own list. RegisterList sends each node to
 * RegisterCodec or RegisterPlugin by type and calls the node's registration callback after a
 * success.
 */
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include "ZkAudiolib/Common/Plugins/ZkPublishedTable.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>

#include "Platform/PlatformLock.h"

#include <cwchar>

// The program's own plug-in list, filled by the built-in plug-ins' static registrations.
ZK_DEFINE_PLUGIN_LIST();

namespace ZK::SoundEngine::PluginRegistry
{
namespace
{
constexpr ZkMemoryId kPool = ZkMemID_Default;
// Stage value passed to every node's registration callback.
constexpr uint32_t kRegistrationStage = 1;

// Look-ups scan without a lock (they run on the engine's and the game's threads while registration
// may run on another); registrations are serialised by the writers' lock, so that a key is looked
// for and appended in one step.
struct Tables
{
    ZkPublishedTable<ZkPluginEntry> plugins;
    ZkPublishedTable<ZkCodecEntry> codecs;
    ZK::Platform::ZkCriticalSection writers;
    // Owned copy ending in '/', or null when no folder is set.
    wchar_t* folder = nullptr;
};

// As a function-local static, the tables are built on first use, whichever caller reaches them
// first.
Tables& State()
{
    static Tables tables;
    return tables;
}

const ZkPluginEntry* FindPlugin(uint32_t key)
{
    return State().plugins.Find([key](const ZkPluginEntry& entry) { return entry.key == key; });
}

const ZkCodecEntry* FindCodec(uint32_t key)
{
    return State().codecs.Find([key](const ZkCodecEntry& entry) { return entry.key == key; });
}

// A copy of the folder that ends in '/'.
wchar_t* CopyFolder(const wchar_t* folder)
{
    const size_t length = std::wcslen(folder);
    // An empty folder becomes "/"; "plugins" becomes "plugins/" (length 7, copyLength 8, 9
    // characters allocated).
    const bool needsSeparator = length == 0 || folder[length - 1] != L'/';
    const size_t copyLength = length + (needsSeparator ? 1 : 0);
    auto* copy = static_cast<wchar_t*>(ZK::MemoryMgr::Malloc(kPool, (copyLength + 1) * sizeof(wchar_t)));
    if (copy == nullptr)
        return nullptr;
    std::wmemcpy(copy, folder, length);
    if (needsSeparator)
        copy[length] = L'/';
    copy[copyLength] = L'\0';
    return copy;
}
} // namespace

ZKRESULT Init(const wchar_t* pluginFolder)
{
    Tables& tables = State();
    // A repeated Init frees the previous copy. If the new copy fails, the folder stays null and
    // nothing is registered.
    if (tables.folder != nullptr)
        ZK::MemoryMgr::Free(kPool, tables.folder);
    tables.folder = nullptr;
    if (pluginFolder != nullptr)
    {
        tables.folder = CopyFolder(pluginFolder);
        if (tables.folder == nullptr)
            return ZK_InsufficientMemory;
    }
    RegisterBuiltInCodec();
    RegisterList(g_pZKPluginList);
    return ZK_Success;
}

void Term()
{
    Tables& tables = State();
    tables.plugins.Term();
    tables.codecs.Term();
    if (tables.folder != nullptr)
        ZK::MemoryMgr::Free(kPool, tables.folder);
    tables.folder = nullptr;
}

ZKRESULT RegisterCodec(uint32_t companyID, uint32_t codecID, ZK::ZkCreateCodecCallback fileSource,
                       ZK::ZkCreateCodecCallback bankSource, ZK::ZkCodecFunction function3,
                       ZK::ZkCodecFunction function4)
{
    const uint32_t key = ZK::ZkMakePluginKey(ZK::ZkPluginTypeCodec, companyID, codecID);
    // Held across Find and Append so two writers cannot both add the same key.
    ZK::Platform::ZkScopedLock guard(State().writers);
    // A duplicate codec fails before its creators are checked, so it never triggers the node's
    // registration callback.
    if (FindCodec(key) != nullptr)
        return ZK_Fail;
    if (fileSource == nullptr || bankSource == nullptr)
        return ZK_InvalidParameter;
    if (!State().codecs.Append(ZkCodecEntry{key, fileSource, bankSource, function3, function4}))
        return ZK_Fail;
    return ZK_Success;
}

ZKRESULT RegisterPlugin(uint32_t type, uint32_t companyID, uint32_t pluginID, ZK::ZkCreatePluginCallback create,
                        ZK::ZkCreateParamCallback createParam, void* data)
{
    const uint32_t key = ZK::ZkMakePluginKey(type, companyID, pluginID);
    ZK::Platform::ZkScopedLock guard(State().writers);
    // A duplicate plug-in keeps the first entry but reports success, so RegisterList still calls
    // that node's registration callback.
    if (FindPlugin(key) != nullptr)
        return ZK_Success;
    if (!State().plugins.Append(ZkPluginEntry{key, create, createParam, data}))
        return ZK_Fail;
    return ZK_Success;
}

ZKRESULT RegisterList(const ZK::ZkPluginRegistrationNode* first)
{
    for (const ZK::ZkPluginRegistrationNode* node = first; node != nullptr; node = node->next)
    {
        const ZKRESULT result =
            node->type == ZK::ZkPluginTypeCodec
                ? RegisterCodec(node->companyID, node->pluginID, node->createFileSource, node->createBankSource,
                                node->codecFunction3, node->codecFunction4)
                : RegisterPlugin(node->type, node->companyID, node->pluginID, node->createFunc,
                                 node->createParamFunc, node->data);
        if (result == ZK_Success && node->registrationCallback != nullptr)
            node->registrationCallback(GetGlobalPluginContext(), kRegistrationStage, node->registrationCookie);
    }
    // Always succeeds; a failed node only loses its callback call.
    return ZK_Success;
}

ZKRESULT CreatePlugin(uint32_t key, ZK::IZkPlugin*& instance, ZK::IZkPluginMemAlloc* allocator,
                      ZK::ZkPluginInfo& info)
{
    // Cleared first so the caller sees null on every failure path.
    instance = nullptr;
    const ZkPluginEntry* entry = FindPlugin(key);
    if (entry == nullptr)
        return ZK_PluginNotRegistered;
    // A missing creator is treated like a creator that returns nothing.
    instance = entry->createFunc != nullptr ? entry->createFunc(allocator) : nullptr;
    if (instance == nullptr)
        return ZK_Fail;
    instance->GetPluginInfo(info);
    return ZK_Success;
}

ZKRESULT CreatePluginParam(ZK::IZkPluginMemAlloc* allocator, uint32_t key, ZK::IZkPluginParam*& parameters)
{
    parameters = nullptr;
    const ZkPluginEntry* entry = FindPlugin(key);
    if (entry == nullptr)
        return ZK_PluginNotRegistered;
    // A plug-in without a parameter creator yields success with null parameters.
    if (entry->createParamFunc == nullptr)
        return ZK_Success;
    parameters = entry->createParamFunc(allocator);
    return parameters != nullptr ? ZK_Success : ZK_Fail;
}

ZKRESULT CheckPluginInfo(uint32_t expectedType, const ZK::ZkPluginInfo& info)
{
    // The version is checked before the type; when both match, the result is ZK_NothingToReport.
    if (info.buildVersion != ZK::ZK_PLUGIN_BUILD_VERSION)
        return ZK_NoDataReady; // 46: built for another engine version
    if (info.type != expectedType)
        return ZK_PluginTypeMismatch;
    return ZK_NothingToReport;
}

CZkVoiceSource* CreateCodec(void* context, uint32_t sourceKind, uint32_t key)
{
    const ZkCodecEntry* entry = FindCodec(key);
    if (entry == nullptr)
        return nullptr;
    // Any kind other than kSourceKindFile, e.g. 0, takes the bank creator. RegisterCodec refuses
    // null creators, so entries it added always have both.
    ZK::ZkCreateCodecCallback create = sourceKind == kSourceKindFile ? entry->createFileSource : entry->createBankSource;
    return static_cast<CZkVoiceSource*>(create(context));
}

void* CallCodecFunction3(uint32_t key)
{
    const ZkCodecEntry* entry = FindCodec(key);
    return entry != nullptr && entry->function3 != nullptr ? entry->function3() : nullptr;
}

void* QueryCodec(uint32_t key)
{
    const ZkCodecEntry* entry = FindCodec(key);
    return entry != nullptr && entry->function4 != nullptr ? entry->function4() : nullptr;
}

const ZkPluginEntry* GetPluginEntry(uint32_t key)
{
    return FindPlugin(key);
}

const ZkCodecEntry* GetCodecEntry(uint32_t key)
{
    return FindCodec(key);
}

// Points into registry memory that stays valid until the next Init or Term.
const wchar_t* PluginFolder()
{
    return State().folder;
}

uint32_t PluginCount()
{
    return State().plugins.Length();
}

uint32_t CodecCount()
{
    return State().codecs.Length();
}
} // namespace ZK::SoundEngine::PluginRegistry
