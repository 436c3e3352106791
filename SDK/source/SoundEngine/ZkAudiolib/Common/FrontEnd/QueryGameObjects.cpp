// The queries of game objects: which are active, their positions, listeners, routing and
// obstruction, read from the registry and its components under the global engine lock. An object
// without a routing of its own reads the default routing (created on first use).
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkListenerRouting.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"

#include <ZK/SoundEngine/Common/ZkQueryParameters.h>

#include <algorithm>

namespace ZK::SoundEngine::Query
{
namespace
{
// Copies min(room, available) items and reports the number available in count. 1; 2 when the room
// was smaller.
template <typename T, typename Source>
ZKRESULT CopyCounted(const Source& source, uint32_t available, T* destination, uint32_t& count)
{
    // count carries the room on entry and the number available on return. For example, room 2 and
    // 5 available copies 2 items, sets count to 5 and returns ZK_Fail.
    const uint32_t room = count;
    // With a null destination nothing is copied, but the available number is still reported.
    if (destination != nullptr)
    {
        for (uint32_t index = 0; index < std::min(room, available); ++index)
            destination[index] = source(index);
    }
    count = available;
    return room < available ? ZK_Fail : ZK_Success;
}

// The object's routing, or the default one (created on first use).
CZkListenerRouting* RoutingOf(const CZkRegisteredObj& object)
{
    CZkListenerRouting* own = object.ListenerRouting();
    // Objects without a routing of their own share the default routing.
    return own != nullptr ? own : CZkListenerRouting::GetDefault();
}

CZkRegisteredObj* RegisteredObject(ZkGameObjectID id)
{
    return g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
}
} // namespace

ZKRESULT GetActiveGameObjects(ZkGameObjectID* gameObjects, uint32_t& count)
{
    // The lock is held while the registry builds the list and while it is copied out.
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    ZK::ZkArray<ZkGameObjectID> active;
    const ZKRESULT result = g_pRegistryMgr->GetActiveGameObjects(active);
    if (result != ZK_Success)
        return result;
    return CopyCounted([&](uint32_t index) { return active[index]; }, active.Length(), gameObjects, count);
}

bool GetIsGameObjectActive(ZkGameObjectID gameObject)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    return g_pRegistryMgr != nullptr && g_pRegistryMgr->IsGameObjectActive(gameObject);
}

ZKRESULT GetPosition(ZkGameObjectID gameObject, ZkChannelEmitter& position)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const CZkRegisteredObj* object = RegisteredObject(gameObject);
    const CZkEmitter* emitter = object != nullptr ? object->Emitter() : nullptr;
    if (emitter == nullptr)
        return ZK_InvalidID;
    // With no stored position, the default transform for all input channels is returned. Otherwise
    // only the first position is returned.
    position = emitter->PositionCount() > 0 ? emitter->Positions()[0]
                                            : ZkChannelEmitter{kZkDefaultTransform, kZkAllInputChannels};
    return ZK_Success;
}

ZKRESULT GetPosition(ZkGameObjectID gameObject, ZkTransform& position)
{
    ZkChannelEmitter emitter{};
    // Reuses the emitter query and keeps only its transform. On failure the output is left
    // unchanged.
    const ZKRESULT result = GetPosition(gameObject, emitter);
    if (result == ZK_Success)
        position = emitter.transform;
    return result;
}

ZKRESULT GetListenerPosition(ZkGameObjectID listener, ZkTransform& position)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    // A missing registry makes RegisteredObject return null, so both that case and a non-listener
    // give ZK_Fail.
    const CZkRegisteredObj* object = RegisteredObject(listener);
    const CZkListener* component = object != nullptr ? object->Listener() : nullptr;
    if (component == nullptr)
        return ZK_Fail;
    position = component->Transform();
    return ZK_Success;
}

ZKRESULT GetListenerSpatialization(ZkGameObjectID listener, bool& spatialized, float* volumeOffsets,
                                   uint32_t offsetCapacity, ZkChannelConfig& channelConfig)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const float* offsets = nullptr;
    // The offsets pointer may come back null. In that case every copied offset is written as 0.
    const ZKRESULT result = GetListenerSpatializationImpl(listener, spatialized, offsets, channelConfig);
    if (result != ZK_Success || volumeOffsets == nullptr)
        return result;
    // Copies at most offsetCapacity values. For example, a capacity of 8 with a 6-channel config
    // copies 6.
    const uint32_t channels = std::min(offsetCapacity, channelConfig.NumChannels());
    for (uint32_t channel = 0; channel < channels; ++channel)
        volumeOffsets[channel] = offsets != nullptr ? offsets[channel] : 0.0f;
    return ZK_Success;
}

ZKRESULT GetListeners(ZkGameObjectID emitter, ZkGameObjectID* listeners, uint32_t& count)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const CZkRegisteredObj* object = RegisteredObject(emitter);
    if (object == nullptr)
        return ZK_InvalidID;
    const ZkListenerSet& set = object->GetListenerSet();
    return CopyCounted([&](uint32_t index) { return set[index]; }, set.Length(), listeners, count);
}

ZKRESULT GetGameObjectAuxSendValues(ZkGameObjectID gameObject, ZkAuxSendValue* sends, uint32_t& count)
{
    // Unlike the other counted queries, a zero count or a null array is refused here.
    if (count == 0 || sends == nullptr)
        return ZK_InvalidParameter;
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const CZkRegisteredObj* object = RegisteredObject(gameObject);
    const CZkListenerRouting* routing = object != nullptr ? RoutingOf(*object) : nullptr;
    if (routing == nullptr)
        return ZK_InvalidID;
    ZK::ZkArray<ZkSendRecord> collected;
    // Collects the sends of the effective aux table over the routing's listeners, using fixed
    // arguments.
    routing->EffectiveAuxTable().CollectSends(collected, 1.0f, 0.0f, 0, routing->Listeners(), 0.0f);
    // count is only ever lowered. Sends beyond the caller's room are dropped without an error.
    count = std::min(count, collected.Length());
    for (uint32_t index = 0; index < count; ++index)
        sends[index] = ZkAuxSendValue{collected[index].listenerID, collected[index].auxBusID, collected[index].gain};
    return ZK_Success;
}

ZKRESULT GetGameObjectDryLevelValue(ZkGameObjectID emitter, ZkGameObjectID listener, float& dryLevel)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const CZkRegisteredObj* object = RegisteredObject(emitter);
    const CZkListenerRouting* routing = object != nullptr ? RoutingOf(*object) : nullptr;
    if (routing == nullptr)
        return ZK_InvalidID;
    // The dry gain toward the given listener. An object without its own routing reads the default
    // routing's value.
    dryLevel = routing->EffectiveDryTable().GetGain(listener, 0);
    return ZK_Success;
}

ZKRESULT GetObjectObstructionAndOcclusion(ZkGameObjectID emitter, ZkGameObjectID listener, float& obstruction,
                                          float& occlusion)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pRegistryMgr == nullptr)
        return ZK_Fail;
    const CZkRegisteredObj* object = RegisteredObject(emitter);
    const CZkEmitter* component = object != nullptr ? object->Emitter() : nullptr;
    if (component == nullptr)
        return ZK_InvalidID;
    // Both values are zeroed first, so a listener with no recorded obstruction reads 0 and 0 with
    // success.
    obstruction = 0.0f;
    occlusion = 0.0f;
    const ZkListenerObstruction* entry = component->FindObstruction(listener);
    if (entry != nullptr && entry->values != nullptr && !entry->values->IsEmpty())
    {
        // Only the first recorded value pair is reported.
        obstruction = (*entry->values)[0].obstruction;
        occlusion = (*entry->values)[0].occlusion;
    }
    return ZK_Success;
}
} // namespace ZK::SoundEngine::Query
