/*
 * Creates and destroys the engine's manager singletons, each held in a global pointer and
 * allocated from the engine-singletons pool. Create skips a manager whose global is already set.
 * Otherwise it publishes the new pointer before running the initialisation, so a manager whose
 * initialisation failed is still reachable by Destroy. CreateEngineManagers creates the managers
 * in a fixed order and stops at the first failure, leaving the earlier ones alive.
 * DestroyEngineManagers tears them down in its own order, and Destroy ignores null globals, so
 * teardown also works after a partial creation. The event manager is created and destroyed through
 * its own pair of functions; the bank manager is created within CreateEngineManagers and destroyed
 * only by DestroyBankManager.
 */
#include "ZkAudiolib/Common/FrontEnd/EngineManagers.h"

#include "ZkAudiolib/Common/Banks/ThreadedBankManager.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Banks/BankIdentification.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/Playback/CZkSharedItemArray.h"
#include "ZkAudiolib/Common/Sources/PlayPositionSourceIDs.h"

namespace ZK::SoundEngine
{
namespace
{
constexpr ZkMemoryId kManagersPool = ZkMemID_EngineSingletons;

// Allocates the manager (unless its global is set), publishes it, then initialises it.
template <typename Manager, typename Global, typename Initialise>
ZKRESULT Create(Global*& global, Initialise initialise)
{
    // An existing manager is not initialised again. A repeated CreateEngineManagers therefore
    // returns ZK_Success for every manager that is already there.
    if (global != nullptr)
        return ZK_Success;
    Manager* manager = ZK::ZkNew<Manager>(kManagersPool);
    if (manager == nullptr)
        return ZK_InsufficientMemory;
    // Published before initialisation: if initialise fails, the global stays set and its Destroy
    // still runs the termination and frees it.
    global = manager;
    return initialise(*manager);
}

// Runs the manager's termination (when it exists), destroys and frees it, and clears its global.
template <typename Manager, typename Terminate>
void Destroy(Manager*& global, Terminate terminate)
{
    Manager* manager = global;
    if (manager == nullptr)
        return;
    // Termination runs while the object is alive, then the memory goes back to the same pool. The
    // global is cleared last, so a second Destroy does nothing.
    terminate(*manager);
    ZK::ZkDelete(kManagersPool, manager);
    global = nullptr;
}

ZKRESULT CreateBankManager(bool threaded)
{
    auto initialise = [](BankManager& manager) { return manager.Init(); };
    // Both kinds are stored in g_pBankManager. The threaded manager is initialised through the
    // BankManager interface like the plain one.
    return threaded ? Create<ThreadedBankManager>(g_pBankManager, initialise)
                    : Create<BankManager>(g_pBankManager, initialise);
}
} // namespace

ZKRESULT CreateEngineManagers(const ZkInitSettings& settings)
{
    ZKRESULT result = Create<ObjectIndex>(g_pObjectIndex, [](ObjectIndex& index) {
        // InitTables reports only success or failure; a failure is taken as lack of memory.
        return index.InitTables() ? ZK_Success : ZK_InsufficientMemory;
    });
    if (result == ZK_Success)
        result = Create<CZkRTPCMgr>(g_pRTPCMgr, [](CZkRTPCMgr& manager) { return manager.Init(); });
    if (result == ZK_Success)
        result = CreateBankManager(settings.bankThread != 0);
    if (result == ZK_Success)
        result = Create<CZkPlayingMgr>(g_pPlayingMgr, [](CZkPlayingMgr& manager) { return manager.CreateCallbackEvent(); });
    if (result == ZK_Success)
        result = Create<PlayPositionRepository>(g_pPlayPositionRepository, [](PlayPositionRepository& repository) {
            return repository.Init(PlayPositionSourceIDs());
        });
    if (result == ZK_Success)
        result = Create<CZkRegistryMgr>(g_pRegistryMgr, [](CZkRegistryMgr& manager) { return manager.Init(); });
    if (result == ZK_Success)
        result = Create<CZkModulatorMgr>(g_pModulatorMgr, [](CZkModulatorMgr& manager) { return manager.Init(); });
    if (result == ZK_Success)
        result = Create<CZkTransitionMgr>(g_pTransitionMgr, [](CZkTransitionMgr&) { return ZK_Success; });
    if (result == ZK_Success)
        result = Create<CZkSharedItemArray>(g_pSharedItemArray, [&settings](CZkSharedItemArray& players) {
            // Cleared before Init, which then sizes it to the configured sharedItemCapacity.
            players.Clear();
            return players.Init(settings.sharedItemCapacity);
        });
    if (result == ZK_Success)
        result = Create<CZkSwitchMgr>(g_pSwitchMgr, [](CZkSwitchMgr& manager) { return manager.Init(); });
    if (result == ZK_Success)
        result = Create<CZkStateMgr>(g_pStateMgr, [](CZkStateMgr& manager) { return manager.Init(); });
    // Either ZK_Success or the result of the first manager that failed. The managers after that
    // one are not created.
    return result;
}

ZKRESULT CreateEventManager(uint32_t ringBytes)
{
    // The ring size goes unchanged to EventManager::Init.
    return Create<EventManager>(g_pEventMgr, [ringBytes](EventManager& events) { return events.Init(ringBytes); });
}

void DestroyEventManager()
{
    Destroy(g_pEventMgr, [](EventManager& events) { events.Term(); });
}

void DestroyBankManager()
{
    Destroy(g_pBankManager, [](BankManager& manager) { manager.Term(); });
}

void DestroyEngineManagers()
{
    // The objects the index holds are released while every other manager still exists. The index
    // tables themselves are freed last.
    if (g_pObjectIndex != nullptr)
    {
        g_pObjectIndex->ReleaseSynthesizedObjects();
        g_pObjectIndex->ReleaseDynamicSequences();
        g_pObjectIndex->ReleaseGroupEntries();
    }
    // The bank identification data is freed before any manager is destroyed.
    FreeBankIdentification();
    Destroy(g_pSharedItemArray, [](CZkSharedItemArray& players) { players.Term(); });
    Destroy(g_pTransitionMgr, [](CZkTransitionMgr& manager) { manager.Term(); });
    Destroy(g_pRegistryMgr, [](CZkRegistryMgr& manager) { manager.Term(); });
    // The playing ids are ended before the playing manager's general termination.
    Destroy(g_pPlayingMgr, [](CZkPlayingMgr& manager) {
        manager.TermPlayingIDs();
        manager.Term();
    });
    Destroy(g_pPlayPositionRepository, [](PlayPositionRepository& repository) { repository.Term(); });
    Destroy(g_pSwitchMgr, [](CZkSwitchMgr& manager) { manager.Term(); });
    Destroy(g_pStateMgr, [](CZkStateMgr& manager) { manager.Term(); });
    Destroy(g_pRTPCMgr, [](CZkRTPCMgr& manager) { manager.Term(); });
    Destroy(g_pModulatorMgr, [](CZkModulatorMgr& manager) { manager.Term(); });
    // The index is torn down last, with FreeTables, after every manager that may have used it.
    Destroy(g_pObjectIndex, [](ObjectIndex& index) { index.FreeTables(); });
}
} // namespace ZK::SoundEngine
