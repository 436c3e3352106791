// The interface calls that post events and act on their playbacks: PostEvent with its playing id
// and external sources, the actions on an event or a playing id, StopAll and the seeks.
#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/FrontEnd/EventLookup.h"
#include "ZkAudiolib/Common/FrontEnd/MessagePosting.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkEventCalls.h>

#include <cstring>
#include <type_traits>

namespace ZK::SoundEngine
{
using namespace MessagePosting;

// The process-wide counter behind every playing id that NewPlayingID hands out.
std::atomic<uint32_t> g_PlayingID{0};

ZkPlayingID NewPlayingID()
{
    // The first call returns 1: fetch_add yields the old value 0, and one is added. Relaxed order
    // is enough because only distinct values are needed here, not ordering against other memory.
    return g_PlayingID.fetch_add(1, std::memory_order_relaxed) + 1;
}

CZkIndexedObject* FindEventAndAddRef(ZkUniqueID eventID)
{
    // Null when there is no object index or the id is unknown. A non-null result carries a
    // reference that the caller must release or hand on to the message.
    return g_pObjectIndex != nullptr ? g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::Events, eventID) : nullptr;
}

ZkPostEventMessage NewEventPost(CZkIndexedObject* event, ZkUniqueID eventID, ZkGameObjectID gameObject,
                                ZkPlayingID playingIDFilter, ZkExternalSourceArray* externalSources)
{
    // Value-initialised, so fields not set below stay zero. Each call takes a fresh playing id, so
    // building two bodies would use up two ids.
    ZkPostEventMessage post{};
    post.gameObject = gameObject;
    post.playingID = NewPlayingID();
    post.playingIDFilter = playingIDFilter;
    post.externalSources = externalSources;
    post.event = event;
    post.eventID = eventID;
    return post;
}

ZKRESULT CZkPlayingMgr::AddPlayingID(const ZkPostEventMessage& message, ZkCallbackFunc callback, void* cookie,
                                     uint32_t flags, ZkUniqueID eventID)
{
    // The playing manager learns the id, game object and external sources from the message itself,
    // while the event id is passed separately.
    return Register(message.playingID, message.gameObject, message.externalSources, callback, cookie, flags,
                    eventID);
}

namespace
{
// Registers the message's playing id; false when there is no playing manager or it refuses.
bool RegisterPlayingID(const ZkPostEventMessage& body, ZkCallbackFunc callback, void* cookie, uint32_t flags)
{
    // With no playing manager, the call short-circuits to false and AddPlayingID is never reached.
    return g_pPlayingMgr != nullptr &&
           g_pPlayingMgr->AddPlayingID(body, callback, cookie, flags, body.eventID) == ZK_Success;
}

// One body for both seek kinds, chosen by the overload's position type: float gives a fraction,
// and anything else gives milliseconds. For example, 0.5f sets fraction 0.5 and isFraction 1,
// while 1500 sets milliseconds 1500 and leaves isFraction 0.
template <typename Position>
ZKRESULT PostSeek(ZkUniqueID eventID, ZkGameObjectID gameObject, Position position, bool snapToNearestMarker,
                  ZkPlayingID playingID)
{
    return PostWithEvent<ZkSeekOnEventMessage>(ZkMessage_SeekOnEvent, eventID, [&](CZkIndexedObject* event) {
        ZkSeekOnEventMessage body{gameObject, event, eventID, {}, playingID, 0, static_cast<uint16_t>(snapToNearestMarker)};
        if constexpr (std::is_same_v<Position, float>)
        {
            body.position.fraction = position;
            body.isFraction = 1;
        }
        else
        {
            body.position.milliseconds = position;
        }
        return body;
    });
}
} // namespace

ZkPlayingID PostEvent(ZkUniqueID eventID, ZkGameObjectID gameObject, uint32_t flags, ZkCallbackFunc callback,
                      void* cookie, uint32_t externalSourceCount, ZkExternalSourceInfo* externalSources,
                      ZkPlayingID playingIDFilter)
{
    // Order matters: external sources are built first, then the event is looked up, then the ring
    // slot is reserved. Each failure path undoes exactly what was acquired before it and returns
    // ZK_INVALID_PLAYING_ID.
    ZkExternalSourceArray* sources = nullptr;
    // With a count of zero, externalSources is never read and the message carries null.
    if (externalSourceCount != 0)
    {
        sources = ZkExternalSourceArray::Create(externalSources, externalSourceCount);
        if (sources == nullptr)
            return ZK_INVALID_PLAYING_ID;
    }
    CZkIndexedObject* event = FindEventAndAddRef(eventID);
    ZKRESULT reserved = ZK_Fail;
    // A ring slot is reserved only for a known event, so an unknown id costs no ring space.
    uint8_t* message = event != nullptr ? Reserve(ZkMessage_PostEvent, MessageBytes<ZkPostEventMessage>(), reserved)
                                        : nullptr;
    if (message == nullptr)
    {
        if (event != nullptr)
            event->Release();
        if (sources != nullptr)
            sources->Release();
        return ZK_INVALID_PLAYING_ID;
    }

    const ZkPostEventMessage body = NewEventPost(event, eventID, gameObject, playingIDFilter, sources);
    // The body follows the header inside the reserved slot.
    std::memcpy(message + kMessageHeaderBytes, &body, sizeof(body));

    // The registration holds one pending reference on the playing id until the engine has turned
    // the message into pending actions.
    if (!RegisterPlayingID(body, callback, cookie, flags))
    {
        event->Release();
        // The reserved slot is marked abandoned instead of being left half-filled. The ring reader
        // skips abandoned messages.
        Abandon(message);
        if (sources != nullptr)
            sources->Release();
        return ZK_INVALID_PLAYING_ID;
    }
    // The message is published only after registration succeeds, so the engine never handles a
    // post whose playing id the playing manager has refused.
    Finish();
    // The caller receives the same id that was registered and written into the message.
    return body.playingID;
}

ZkPlayingID PostEvent(const char* eventName, ZkGameObjectID gameObject, uint32_t flags, ZkCallbackFunc callback,
                      void* cookie, uint32_t externalSourceCount, ZkExternalSourceInfo* externalSources,
                      ZkPlayingID playingIDFilter)
{
    // The name overloads reduce the name to an id with LenientID and then take the same path as
    // the id overload.
    return PostEvent(LenientID(eventName), gameObject, flags, callback, cookie, externalSourceCount, externalSources,
                     playingIDFilter);
}

ZkPlayingID PostEvent(const wchar_t* eventName, ZkGameObjectID gameObject, uint32_t flags, ZkCallbackFunc callback,
                      void* cookie, uint32_t externalSourceCount, ZkExternalSourceInfo* externalSources,
                      ZkPlayingID playingIDFilter)
{
    return PostEvent(LenientID(eventName), gameObject, flags, callback, cookie, externalSourceCount, externalSources,
                     playingIDFilter);
}

ZKRESULT ExecuteActionOnEvent(ZkUniqueID eventID, ZkActionOnEventType action, ZkGameObjectID gameObject,
                              ZkTimeMs transitionMs, ZkCurveInterpolation curve, ZkPlayingID playingID)
{
    // The message carries both the event pointer supplied by PostWithEvent and the event id.
    return PostWithEvent<ZkActionOnEventMessage>(ZkMessage_ExecuteActionOnEvent, eventID, [&](CZkIndexedObject* event) {
        return ZkActionOnEventMessage{gameObject, event, eventID, action, transitionMs, curve, playingID};
    });
}

ZKRESULT ExecuteActionOnEvent(const char* eventName, ZkActionOnEventType action, ZkGameObjectID gameObject,
                              ZkTimeMs transitionMs, ZkCurveInterpolation curve, ZkPlayingID playingID)
{
    return ExecuteActionOnEvent(LenientID(eventName), action, gameObject, transitionMs, curve, playingID);
}

ZKRESULT ExecuteActionOnEvent(const wchar_t* eventName, ZkActionOnEventType action, ZkGameObjectID gameObject,
                              ZkTimeMs transitionMs, ZkCurveInterpolation curve, ZkPlayingID playingID)
{
    return ExecuteActionOnEvent(LenientID(eventName), action, gameObject, transitionMs, curve, playingID);
}

void ExecuteActionOnPlayingID(ZkActionOnEventType action, ZkPlayingID playingID, ZkTimeMs transitionMs,
                              ZkCurveInterpolation curve)
{
    // An invalid id is dropped on the calling thread without posting. These calls return nothing,
    // so the caller is never told about a failure.
    if (playingID != ZK_INVALID_PLAYING_ID)
        PostFixed(ZkMessage_ExecuteActionOnPlayingID, ZkActionOnPlayingIDMessage{action, playingID, transitionMs, curve});
}

void StopPlayingID(ZkPlayingID playingID, ZkTimeMs transitionMs, ZkCurveInterpolation curve)
{
    if (playingID != ZK_INVALID_PLAYING_ID)
        PostFixed(ZkMessage_StopPlayingID, ZkStopPlayingIDMessage{playingID, transitionMs, curve});
}

void StopAll(ZkGameObjectID gameObject)
{
    // The game object is posted unchecked. The handler stops every object for ZK_ALL_GAME_OBJECTS
    // and drops an id that is not registered.
    PostFixed(ZkMessage_StopAll, ZkGameObjectMessage{gameObject});
}

ZKRESULT SeekOnEvent(ZkUniqueID eventID, ZkGameObjectID gameObject, int32_t positionMs, bool snapToNearestMarker,
                     ZkPlayingID playingID)
{
    // An int32_t position instantiates PostSeek on the milliseconds branch.
    return PostSeek(eventID, gameObject, positionMs, snapToNearestMarker, playingID);
}

ZKRESULT SeekOnEvent(const char* eventName, ZkGameObjectID gameObject, int32_t positionMs, bool snapToNearestMarker,
                     ZkPlayingID playingID)
{
    return PostSeek(LenientID(eventName), gameObject, positionMs, snapToNearestMarker, playingID);
}

ZKRESULT SeekOnEvent(const wchar_t* eventName, ZkGameObjectID gameObject, int32_t positionMs,
                     bool snapToNearestMarker, ZkPlayingID playingID)
{
    return PostSeek(LenientID(eventName), gameObject, positionMs, snapToNearestMarker, playingID);
}

ZKRESULT SeekOnEvent(ZkUniqueID eventID, ZkGameObjectID gameObject, float positionFraction, bool snapToNearestMarker,
                     ZkPlayingID playingID)
{
    // A float position instantiates PostSeek on the fraction branch, marking the body with
    // isFraction 1.
    return PostSeek(eventID, gameObject, positionFraction, snapToNearestMarker, playingID);
}

ZKRESULT SeekOnEvent(const char* eventName, ZkGameObjectID gameObject, float positionFraction,
                     bool snapToNearestMarker, ZkPlayingID playingID)
{
    return PostSeek(LenientID(eventName), gameObject, positionFraction, snapToNearestMarker, playingID);
}

ZKRESULT SeekOnEvent(const wchar_t* eventName, ZkGameObjectID gameObject, float positionFraction,
                     bool snapToNearestMarker, ZkPlayingID playingID)
{
    return PostSeek(LenientID(eventName), gameObject, positionFraction, snapToNearestMarker, playingID);
}

void CancelEventCallback(ZkPlayingID playingID)
{
    // The cancel calls act on the playing manager directly rather than through the message ring.
    // Without a manager they do nothing.
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->CancelCallbacksByPlayingID(playingID);
}

void CancelEventCallbackCookie(void* cookie)
{
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->CancelCallbacksByCookie(cookie);
}

void CancelEventCallbackGameObject(ZkGameObjectID gameObject)
{
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->CancelCallbacksByGameObject(gameObject);
}
} // namespace ZK::SoundEngine
