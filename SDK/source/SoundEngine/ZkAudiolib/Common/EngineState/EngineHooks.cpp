/*
 * Keeps the three hook pointers: each setter overwrites the stored one, each getter returns it,
 * and null means no hook.
 */
#include "ZkAudiolib/Common/EngineState/EngineHooks.h"

namespace ZK::SoundEngine::EngineHooks
{
namespace
{
// All start null, so until the music engine sets them, callers find no hook.
ZkHierarchyItemHandler g_hierarchyItemHandler = nullptr;
StateChangeHandler g_stateChangeHandler = nullptr;
BankUnloadHandler g_bankUnloadHandler = nullptr;
} // namespace

void SetHierarchyItemHandler(ZkHierarchyItemHandler handler)
{
    g_hierarchyItemHandler = handler;
}

ZkHierarchyItemHandler GetHierarchyItemHandler()
{
    return g_hierarchyItemHandler;
}

void SetStateChangeHandler(StateChangeHandler handler) { g_stateChangeHandler = handler; }
StateChangeHandler GetStateChangeHandler() { return g_stateChangeHandler; }
void SetBankUnloadHandler(BankUnloadHandler handler) { g_bankUnloadHandler = handler; }
BankUnloadHandler GetBankUnloadHandler() { return g_bankUnloadHandler; }
} // namespace ZK::SoundEngine::EngineHooks
