// The queries about what plays: the playing manager's three questions (under its own lock), the
// attenuation radii of the active objects, and what the hierarchy's nodes tell about themselves.
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/FrontEnd/EventLookup.h"
#include "ZkAudiolib/Common/Events/CZkEventObject.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkQueryParameters.h>

#include <cstring>

namespace ZK::SoundEngine::Query
{
namespace
{
// Finds an object of the index with a reference, hands it to ask and releases it. 15 when absent.
template <typename Ask>
ZKRESULT AskIndexed(ZkIndexKind kind, ZkUniqueID id, Ask ask)
{
    // The lookup, the call to ask and the Release all run under the global engine lock. The added
    // reference keeps the object alive while ask runs, and ask's result is returned unchanged. A
    // missing index gives ZK_Fail, and an absent id gives ZK_InvalidID.
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    if (g_pObjectIndex == nullptr)
        return ZK_Fail;
    CZkIndexedObject* object = g_pObjectIndex->GetPtrAndAddRef(kind, id);
    if (object == nullptr)
        return ZK_InvalidID;
    const ZKRESULT result = ask(object);
    object->Release();
    return result;
}

// The node tables hold hierarchy nodes only.
CZkHierarchyNode& AsNode(CZkIndexedObject* node)
{
    // This is an unchecked cast, so it must only receive objects looked up with
    // ZkIndexKind::Nodes.
    return *static_cast<CZkHierarchyNode*>(node);
}

// The stored bits are copied raw into value, so one property reads as an int32_t or a float
// depending on the overload called. A node without the property gives ZK_PartialSuccess and leaves
// value untouched.
template <typename Value>
ZKRESULT CustomProperty(ZkUniqueID audioNodeID, uint32_t propertyID, Value& value)
{
    return AskIndexed(ZkIndexKind::Nodes, audioNodeID, [&](CZkIndexedObject* node) {
        ZkPropertyValue stored;
        if (!AsNode(node).FindIdValuedProperty(propertyID, stored))
            return ZK_PartialSuccess;
        std::memcpy(&value, &stored.bits, sizeof(stored.bits));
        return ZK_Success;
    });
}
} // namespace

ZKRESULT GetPlayingIDsFromGameObject(ZkGameObjectID gameObject, uint32_t& count, ZkPlayingID* playingIDs)
{
    // A nonzero count must come with an array. A count of 0 with a null array is passed through to
    // the playing manager. These playing-manager queries take no engine lock here.
    if (count > 0 && playingIDs == nullptr)
        return ZK_InvalidParameter;
    if (g_pPlayingMgr == nullptr)
        return ZK_Fail;
    return g_pPlayingMgr->GetPlayingIDsFromGameObject(gameObject, count, playingIDs);
}

ZkUniqueID GetEventIDFromPlayingID(ZkPlayingID playingID)
{
    // Without a playing manager, these return sentinels instead of failing: ZK_INVALID_UNIQUE_ID
    // for the event and ZK_ALL_GAME_OBJECTS for the object.
    return g_pPlayingMgr != nullptr ? g_pPlayingMgr->GetEventIDFromPlayingID(playingID) : ZK_INVALID_UNIQUE_ID;
}

ZkGameObjectID GetGameObjectFromPlayingID(ZkPlayingID playingID)
{
    return g_pPlayingMgr != nullptr ? g_pPlayingMgr->GetGameObjectFromPlayingID(playingID) : ZK_ALL_GAME_OBJECTS;
}

ZKRESULT GetMaxRadius(ZkRadiusInfo* radii, uint32_t& count)
{
    // The same array check applies as for playing ids. The radii of all active objects are then
    // gathered under the engine lock.
    if (count > 0 && radii == nullptr)
        return ZK_InvalidParameter;
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    return CZkActiveInstances::GetMaxRadiusAll(radii, count);
}

float GetMaxRadius(ZkGameObjectID gameObject)
{
    ZK::Platform::ZkScopedLock engineLock(g_EngineLock);
    // This is the per-object form and returns the radius directly, with no status code.
    return CZkActiveInstances::GetMaxRadius(gameObject);
}

ZKRESULT GetCustomPropertyValue(ZkUniqueID audioNodeID, uint32_t propertyID, int32_t& value)
{
    // Both typed overloads share CustomProperty, so the same stored bits are reinterpreted as the
    // requested type.
    return CustomProperty(audioNodeID, propertyID, value);
}

ZKRESULT GetCustomPropertyValue(ZkUniqueID audioNodeID, uint32_t propertyID, float& value)
{
    return CustomProperty(audioNodeID, propertyID, value);
}

ZKRESULT GetPositioningInfo(ZkUniqueID audioNodeID, ZkPositioningInfo& info)
{
    // The node fills the info itself, and its result passes through AskIndexed unchanged.
    return AskIndexed(ZkIndexKind::Nodes, audioNodeID,
                      [&](CZkIndexedObject* node) { return AsNode(node).GetPositioningInfo(info); });
}

ZKRESULT QueryAudioObjectIDs(ZkUniqueID eventID, uint32_t& count, ZkObjectInfo* objectInfos)
{
    // A nonzero count must come with an array, because the node branch writes to it.
    if (count > 0 && objectInfos == nullptr)
        return ZK_InvalidParameter;
    // An event's play targets, else the node of that id itself, counted and written alike.
    const ZKRESULT result = AskIndexed(ZkIndexKind::Events, eventID, [&](CZkIndexedObject* event) {
        return static_cast<CZkEventObject*>(event)->CollectPlayTargets(count, objectInfos);
    });
    // The id is read as a node only when the event table lacks it. Any other event result,
    // including ZK_Fail or a partial answer, is final.
    if (result != ZK_InvalidID)
        return result;
    return AskIndexed(ZkIndexKind::Nodes, eventID, [&](CZkIndexedObject* node) {
        // A count of 0 is a size query: it reports that one entry is needed and returns
        // ZK_PartialSuccess. A larger count still gets exactly one entry, and count is set to 1.
        if (count == 0)
        {
            count = 1;
            return ZK_PartialSuccess;
        }
        objectInfos[0] = CZkEventObject::PlayTargetInfo(AsNode(node));
        count = 1;
        return ZK_Success;
    });
}

ZKRESULT QueryAudioObjectIDs(const char* eventName, uint32_t& count, ZkObjectInfo* objectInfos)
{
    // A name that LenientID cannot turn into an id is rejected with ZK_InvalidID, before any
    // lookup is made.
    const ZkUniqueID id = LenientID(eventName);
    return id == ZK_INVALID_UNIQUE_ID ? ZK_InvalidID : QueryAudioObjectIDs(id, count, objectInfos);
}

ZKRESULT QueryAudioObjectIDs(const wchar_t* eventName, uint32_t& count, ZkObjectInfo* objectInfos)
{
    const ZkUniqueID id = LenientID(eventName);
    return id == ZK_INVALID_UNIQUE_ID ? ZK_InvalidID : QueryAudioObjectIDs(id, count, objectInfos);
}
} // namespace ZK::SoundEngine::Query
