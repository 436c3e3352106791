/*
 * Keeps each chain item's sync actions, a singly linked list from the default memory pool, and
 * takes actions off it to run, hand over or give back; only state-change actions have an effect,
 * as held state changes applied or rescheduled.
 */
#include "MusicEngine/Contexts/ZkMusicSyncActions.h"

#include "MusicEngine/Contexts/ZkMusicChainItem.h"
#include "MusicEngine/Contexts/ZkMusicSyncAction.h"
#include "MusicEngine/Contexts/HeldStateChanges.h"
#include "MusicEngine/MusicEngineState.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <new>

namespace ZK::MusicEngine
{
namespace
{
constexpr ZkMemoryId kActionPool = ZkMemID_Default;

PendingStateChange& HeldChangeOf(const ZkMusicSyncAction& action)
{
    return *static_cast<PendingStateChange*>(action.target);
}

// Unlinks, from the item's list, the actions the test picks, and hands each one to take.
template <typename Picks, typename Take>
void TakeOut(ZkMusicChainItem& item, Picks picks, Take take)
{
    // link points at the pointer holding the action under test, so unlinking leaves it in place
    // for the next one.
    ZkMusicSyncAction** link = &item.syncActions;
    while (ZkMusicSyncAction* action = *link)
    {
        if (!picks(*action))
        {
            link = &action->next;
            continue;
        }
        *link = action->next;
        // Cleared before take so a taken action keeps no link into the item's list.
        action->next = nullptr;
        take(action);
    }
}

bool IsHeldStateChange(const ZkMusicSyncAction& action)
{
    return action.kind == ZkMusicSyncAction::kStateChange;
}
} // namespace

ZKRESULT PushSyncAction(ZkMusicChainItem& item, int64_t time, uint32_t kind, void* target)
{
    void* memory = ZK::MemoryMgr::Malloc(kActionPool, sizeof(ZkMusicSyncAction));
    if (memory == nullptr)
        return ZK_Fail;
    // Pushed at the front: the list is newest first, not sorted by time; on a failed allocation it
    // is unchanged.
    item.syncActions = new (memory) ZkMusicSyncAction{time, kind, target, item.syncActions};
    return ZK_Success;
}

void FreeSyncAction(ZkMusicSyncAction* action)
{
    action->~ZkMusicSyncAction();
    ZK::MemoryMgr::Free(kActionPool, action);
}

void RunSyncActionsBefore(ZkMusicChainItem& item, int64_t end)
{
    TakeOut(
        item, [end](const ZkMusicSyncAction& action) { return action.time < end; },
        [](ZkMusicSyncAction* action) {
            if (IsHeldStateChange(*action))
                ApplyHeldStateChange(HeldChangeOf(*action));
            // Actions of other kinds are only freed.
            FreeSyncAction(action);
        });
}

void ApplyHeldStateChangesOf(ZkMusicChainItem& item)
{
    TakeOut(item, IsHeldStateChange, [](ZkMusicSyncAction* action) {
        ApplyHeldStateChange(HeldChangeOf(*action));
        FreeSyncAction(action);
    });
}

void TakeHeldStateChanges(ZkMusicChainItem& item, ZkMusicSyncAction*& list)
{
    TakeOut(item, IsHeldStateChange, [&list](ZkMusicSyncAction* action) {
        // The caller owns the taken actions; they reach list in reverse of their order on the
        // item.
        action->next = list;
        list = action;
    });
}

void GiveBackHeldStateChanges(ZkMusicSyncAction* list)
{
    while (ZkMusicSyncAction* action = list)
    {
        list = action->next;
        if (IsHeldStateChange(*action))
            RescheduleStateChange(HeldChangeOf(*action));
        // Every action of the list is freed, a held state change after it is rescheduled.
        FreeSyncAction(action);
    }
}
} // namespace ZK::MusicEngine
