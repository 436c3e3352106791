// The active instances' queries (the largest attenuation radius of game objects) and the passes
// that stop what uses media or a bank about to go, and the actions sent to every instance.
#include "ZkAudiolib/Common/Containers/ZkArray.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstancesState.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/IZkRenderSide.h"

#include <algorithm>

namespace ZK::SoundEngine
{
namespace
{
// Returned by GetMaxRadius when the id names no registered object or none of the active instances
// belongs to it.
constexpr float kNoRadius = -1.0f;
constexpr uint32_t kImmediateCurve = ZkCurveInterpolation_Linear;

// Calls visit(instance) for every active instance; an instance may leave the list while visited.
template <typename Visit> void ForEachActive(Visit visit)
{
    for (CZkPlayingInstance* instance = g_activeInstances.head; instance != nullptr;)
    {
        CZkPlayingInstance* next = instance->pNextActive;
        visit(*instance);
        instance = next;
    }
}
} // namespace

// Scans every active instance and keeps the largest MaxRadius among those whose game object is the
// registered object for id.
float CZkActiveInstances::GetMaxRadius(ZkGameObjectID id)
{
    const CZkGameObject* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
    float radius = kNoRadius;
    if (object == nullptr)
        return radius;
    ForEachActive(
        [&](const CZkPlayingInstance& instance)
        {
            if (instance.GameObjectOf() == object)
                radius = std::max(radius, instance.MaxRadius());
        });
    return radius;
}

// Builds a list with one entry per game object, sorted by ascending id. lower_bound either finds
// the object's entry, which then keeps the larger radius, or gives the insertion point that keeps
// the order. Instances without a game object are skipped.
ZKRESULT CZkActiveInstances::GetMaxRadiusAll(ZkRadiusInfo* radii, uint32_t& count)
{
    // One entry per object, sorted by id.
    ZK::ZkArray<ZkRadiusInfo> entries;
    bool complete = true;
    ForEachActive(
        [&](const CZkPlayingInstance& instance)
        {
            const CZkGameObject* object = instance.GameObjectOf();
            // Once an insert has failed, the remaining instances are skipped, and the caller gets
            // ZK_InsufficientMemory with count and radii untouched.
            if (object == nullptr || !complete)
                return;
            const ZkRadiusInfo* at = std::lower_bound(entries.begin(), entries.end(), object->ID(),
                                                      [](const ZkRadiusInfo& entry, ZkGameObjectID id)
                                                      { return entry.gameObject < id; });
            const auto index = static_cast<uint32_t>(at - entries.begin());
            if (index < entries.Length() && entries[index].gameObject == object->ID())
                entries[index].radius = std::max(entries[index].radius, instance.MaxRadius());
            else if (entries.Insert(index, ZkRadiusInfo{object->ID(), instance.MaxRadius()}) == nullptr)
                complete = false;
        });
    if (!complete)
        return ZK_InsufficientMemory;
    // A count of 0 asks only for the size, and radii is not written. Otherwise count is cut to the
    // entries found: with 3 objects and count 5, count becomes 3 and three entries are copied.
    if (count == 0)
    {
        count = entries.Length();
        return ZK_Success;
    }
    count = std::min(count, entries.Length());
    std::copy_n(entries.begin(), count, radii);
    return ZK_Success;
}

// Every instance that uses the media gets a pending stop offset of 0 and a stop with no fade. The
// render side then refreshes the buses that use the same object.
ZKRESULT CZkActiveInstances::StopUsingMedia(const void* media)
{
    ForEachActive(
        [&](CZkPlayingInstance& instance)
        {
            if (!instance.UsesMedia(media))
                return;
            instance.SetPendingStopOffset(0);
            instance.StopWithFade(0, kImmediateCurve, false);
        });
    return g_pRenderSide->RefreshBusesUsingObject(media);
}

ZKRESULT CZkActiveInstances::StopForBankMessage(LoadedBank* bank)
{
    ForEachActive(
        [&](CZkPlayingInstance& instance)
        {
            if (!instance.UsesBank(bank))
                return;
            // The stop fades over 0 ms. When an event manager exists, actions still pending on the
            // instance's node are cancelled as well, so they cannot restart it.
            instance.StopWithFade(0, kImmediateCurve, true);
            if (EngineEvents::HasEventManager())
                EngineEvents::StopPendingActions(instance.Node(), nullptr, 0);
        });
    return g_pRenderSide->RefreshBusEffectsForShareSet(bank);
}

// Play contexts receive the action before the instances do. The instances' own results are
// ignored, and the call always reports success.
ZKRESULT CZkActiveInstances::BroadcastAction(const ZkActionParams& params)
{
    ActOnPlayContexts(params);
    ForEachActive([&](CZkPlayingInstance& instance) { instance.ExecuteAction(params); });
    return ZK_Success;
}
} // namespace ZK::SoundEngine
