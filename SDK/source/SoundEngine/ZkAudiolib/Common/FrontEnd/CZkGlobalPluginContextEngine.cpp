// The global plug-in context's services that act on the engine: game parameters (by message and at
// once), plug-in custom data, events posted at once, and the panning code's ambisonic, spherical and
// direct-routing helpers.
#include "ZkAudiolib/Common/FrontEnd/CZkGlobalPluginContext.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/FrontEnd/EventLookup.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/FrontEnd/MidiEventActions.h"
#include "ZkAudiolib/Common/FrontEnd/MidiPosting.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/ObjectIndex/CZkIndexedObject.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/Positioning/CZkPositioningMath.h"

#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// Acts on the engine for plug-ins. Parameter and custom-data changes go through the engine's
// posting calls, while the Sync forms change a parameter or schedule event actions at once, the
// event forms under the global engine lock. Event posts take a reference on the event first and
// release it on every path, and register a playing id whose pending reference is dropped once the
// actions are queued. The ambisonic and positioning helpers validate the channel configuration or
// the listener, then leave the math to CZkSpeakerPan and CZkPositioningMath. kFourPi is the solid
// angle of the whole sphere, shared evenly among sampled directions.
constexpr float kFourPi = 12.566371f;
// A direction counts as unit length when its squared length lies strictly between these bounds.
// For example, (0, 0, 0.97) gives 0.9409 and is accepted, while (0, 0, 1.1) gives 1.21 and is
// refused.
constexpr float kMinimumSquaredLength = 0.9f;
constexpr float kMaximumSquaredLength = 1.1f;
// The highest order FullAmbisonicOrder tries: 5, that is 36 channels.
constexpr uint32_t kMaxAmbisonicOrder = 5;

CZkRegisteredObj* RegisteredObject(ZkGameObjectID id)
{
    // Null both when there is no registry and when the id is not registered; callers treat the two
    // alike.
    return g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
}

// The order (1 to 5) of an ambisonic configuration with all its channels, (order + 1)^2; 0 for any
// other configuration.
uint32_t FullAmbisonicOrder(ZkChannelConfig config)
{
    if (config.Type() != ZkChannelConfigType_Ambisonic)
        return 0;
    const uint32_t channels = config.NumChannels();
    // Orders 1 to 5 match 4, 9, 16, 25 and 36 channels. A single channel (order 0) or 8 channels
    // give 0.
    for (uint32_t order = 1; order <= kMaxAmbisonicOrder; ++order)
    {
        if (channels == (order + 1) * (order + 1))
            return order;
    }
    return 0;
}

// The degree of an ambisonic channel number, the largest n with n*n <= acn. For acn 5: 1 <= 5 and
// 4 <= 5 but 9 > 5, so 2. Channel 0 gives 0, and channels 1 to 3 give 1.
uint32_t DegreeOf(uint32_t acn)
{
    uint32_t degree = 0;
    while ((degree + 1) * (degree + 1) <= acn)
        ++degree;
    return degree;
}
} // namespace

const void* CZkGlobalPluginContext::GetGlobalPanningRecord() const
{
    return nullptr; // the mix pipeline's engine-wide panning record does not exist yet
}

ZKRESULT CZkGlobalPluginContext::SetRTPCValue(ZkUniqueID parameterID, float value, ZkGameObjectID gameObject,
                                              ZkTimeMs transitionMs, ZkCurveInterpolation curve,
                                              bool bypassInternalInterpolation)
{
    return SoundEngine::SetRTPCValue(parameterID, value, gameObject, transitionMs, curve, bypassInternalInterpolation);
}

ZKRESULT CZkGlobalPluginContext::SendPluginCustomGameData(ZkUniqueID busID, ZkGameObjectID gameObject,
                                                          ZK::ZkPluginType type, uint32_t companyID, uint32_t pluginID,
                                                          const void* data, uint32_t size)
{
    return SoundEngine::SendPluginCustomGameData(busID, gameObject, type, companyID, pluginID, data, size);
}

ZKRESULT CZkGlobalPluginContext::SetRTPCValueSync(ZkUniqueID parameterID, float value, ZkGameObjectID gameObject,
                                                  ZkTimeMs transitionMs, ZkCurveInterpolation curve,
                                                  bool bypassInternalInterpolation)
{
    if (g_pRTPCMgr == nullptr)
        return ZK_Fail;
    // Starts as the global key; only a specific object narrows it.
    ZkRTPCKey key = ZkRTPCKey::Global();
    if (gameObject != ZK_ALL_GAME_OBJECTS)
    {
        // A value for an object that is not registered goes nowhere, as its message would: it must
        // not become the global value.
        key.gameObject = RegisteredObject(gameObject);
        if (key.gameObject == nullptr)
            return ZK_Fail;
    }
    // The value is set as absolute, not as an offset from the current one.
    TransParamsBase transition{transitionMs, curve, bypassInternalInterpolation};
    // Unlike SetRTPCValue, this calls the manager directly instead of posting a message. No lock
    // is taken here, so it suits callers already on the engine thread.
    return g_pRTPCMgr->SetRTPCInternal(parameterID, value, key, transition, ZkValueMeaning_Absolute, false);
}

ZkPlayingID CZkGlobalPluginContext::PostEventSync(ZkUniqueID eventID, ZkGameObjectID gameObject, uint32_t flags,
                                                  ZkCallbackFunc callback, void* cookie, uint32_t externalSourceCount,
                                                  ZkExternalSourceInfo* externalSources)
{
    // This reference is held until the Release below, on every branch.
    CZkIndexedObject* event = FindEventAndAddRef(eventID);
    if (event == nullptr)
        return ZK_INVALID_PLAYING_ID;
    ZkExternalSourceArray* sources = nullptr;
    // With no external sources, sources stays null and counts as copied.
    if (externalSourceCount != 0)
        sources = ZkExternalSourceArray::Create(externalSources, externalSourceCount);
    const ZkPostEventMessage post = NewEventPost(event, eventID, gameObject, 0, sources);
    // False only when sources were given but the copy failed; nothing is then registered and the
    // post fails.
    const bool copied = externalSourceCount == 0 || sources != nullptr;
    // The registration holds one pending reference on the playing id until its actions are
    // scheduled.
    const bool registered = copied && g_pPlayingMgr != nullptr &&
                            g_pPlayingMgr->AddPlayingID(post, callback, cookie, flags, eventID) == ZK_Success;
    if (registered)
    {
        // The lock covers only the scheduling; the registration happened before it.
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        ZkPlayRecord play;
        play.externalSources = sources;
        if (g_pEventMgr != nullptr)
            g_pEventMgr->EnqueueEventActions(event, RegisteredObject(gameObject), gameObject, post.playingID, 0,
                                             play, 0, false);
        // Drops the pending reference AddPlayingID took, whether or not an event manager queued
        // anything.
        g_pPlayingMgr->RemovePlayingIDRef(post.playingID);
    }
    event->Release();
    // Releases the reference Create gave this function.
    if (sources != nullptr)
        sources->Release();
    // The id is returned whenever registration succeeded, even when no event manager queued any
    // action.
    return registered ? post.playingID : ZK_INVALID_PLAYING_ID;
}

ZkPlayingID CZkGlobalPluginContext::PostMIDIOnEventSync(ZkUniqueID eventID, ZkGameObjectID gameObject,
                                                        ZkMIDIPost* posts, uint16_t count, bool absoluteOffsets,
                                                        uint32_t flags, ZkCallbackFunc callback, void* cookie,
                                                        ZkPlayingID playingID)
{
    // No posts is a failure like any other: no playing id (not a result code that could pass for
    // one).
    if (count == 0 || posts == nullptr)
        return ZK_INVALID_PLAYING_ID;
    CZkIndexedObject* event = FindEventAndAddRef(eventID);
    if (event == nullptr)
        return ZK_INVALID_PLAYING_ID;
    // A count too large for one message in the engine ring fails here, before a playing id is
    // taken.
    const uint64_t size = PostMIDIMessageBytes(count);
    CZkMessageRing* ring = MessagePosting::EngineRing();
    if (ring == nullptr || size > MessagePosting::LargestMessage(*ring))
    {
        event->Release();
        return ZK_INVALID_PLAYING_ID;
    }
    const ZkPlayingID posted = TakeMidiPlayingID(eventID, gameObject, flags, callback, cookie, playingID);
    bool qualified = false;
    if (posted != ZK_INVALID_PLAYING_ID)
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        // The object check and the post happen under the same lock.
        qualified = MidiEventActions::Qualifies(gameObject);
        if (qualified)
            MidiEventActions::Post(event, gameObject, posted, posts, count, absoluteOffsets);
        // The pending reference is dropped whether or not the object qualified.
        if (g_pPlayingMgr != nullptr)
            g_pPlayingMgr->RemovePlayingIDRef(posted);
    }
    event->Release();
    // An object that does not qualify yields the invalid id, even though a playing id was taken
    // and released.
    return qualified ? posted : ZK_INVALID_PLAYING_ID;
}

ZKRESULT CZkGlobalPluginContext::StopMIDIOnEventSync(ZkUniqueID eventID, ZkGameObjectID gameObject,
                                                     ZkPlayingID playingID)
{
    CZkIndexedObject* event = nullptr;
    // With the invalid id no event is looked up and Stop receives null. A valid id that is not
    // found fails.
    if (eventID != ZK_INVALID_UNIQUE_ID)
    {
        event = FindEventAndAddRef(eventID);
        if (event == nullptr)
            return ZK_Fail;
    }
    {
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        // Success is returned even when the object does not qualify and nothing is stopped.
        if (MidiEventActions::Qualifies(gameObject))
            MidiEventActions::Stop(event, gameObject, playingID);
    }
    if (event != nullptr)
        event->Release();
    return ZK_Success;
}

ZKRESULT CZkGlobalPluginContext::ComputeAmbisonicsEncoding(float azimuth, float elevation, ZkChannelConfig config,
                                                           float* coefficients) const
{
    // Needs both the ambisonic type and a channel count with a known order index. On failure,
    // coefficients is left untouched.
    if (config.Type() != ZkChannelConfigType_Ambisonic ||
        CZkSpeakerPan::OrderIndexOfChannelCount(config.NumChannels()) == CZkSpeakerPan::kInvalidOrderIndex)
        return ZK_Fail;
    CZkSpeakerPan::EncodeDirection(azimuth, elevation, config, coefficients);
    return ZK_Success;
}

ZKRESULT CZkGlobalPluginContext::ComputeWeightedAmbisonicsDecodingFromSampledSphere(const ZkVector* directions,
                                                                                    uint32_t count,
                                                                                    ZkChannelConfig config,
                                                                                    float* matrix) const
{
    const uint32_t order = FullAmbisonicOrder(config);
    if (order == 0)
        return ZK_Fail;
    // Every direction is checked before anything is written, so one bad direction leaves matrix
    // untouched. Because of the negated form, a NaN length is refused too.
    for (uint32_t index = 0; index < count; ++index)
    {
        const ZkVector& d = directions[index];
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (!(squared > kMinimumSquaredLength && squared < kMaximumSquaredLength))
            return ZK_Fail;
    }
    // Rows are padded to a multiple of 4: count 5 gives stride 8, and count 8 stays 8. Row channel
    // starts at channel * stride.
    const uint32_t stride = (count + 3) & ~3u;
    // Order is at least 1 here, since order 0 returned above; weights is indexed by degree below.
    const float* weights = CZkSpeakerPan::GetOrderWeights(order - 1);
    // Each direction stands for 4*pi / count of the sphere, so 4 directions get pi each. A count
    // of 0 passes validation, writes nothing and succeeds.
    const float scale = count != 0 ? kFourPi / static_cast<float>(count) : 0.0f;
    const uint32_t channels = config.NumChannels();
    for (uint32_t index = 0; index < count; ++index)
    {
        // Engine axes (x right, y up, z front) to ambisonic ones (X front, Y left, Z up).
        const ZkVector& d = directions[index];
        // Fills column index, with one value per channel spaced stride apart.
        CZkSpeakerPan::ComputeSphericalHarmonics(d.z, -d.x, d.y, order, stride, matrix + index);
        for (uint32_t channel = 0; channel < channels; ++channel)
            matrix[channel * stride + index] *= scale * weights[DegreeOf(channel)];
    }
    return ZK_Success;
}

ZKRESULT CZkGlobalPluginContext::ComputeSphericalCoordinates(ZkGameObjectID gameObject, const ZkVector& position,
                                                             float& azimuth, float& elevation) const
{
    // Zeroed first, so every failure leaves 0 and 0.
    azimuth = 0.0f;
    elevation = 0.0f;
    CZkRegisteredObj* object = RegisteredObject(gameObject);
    // Only a registered object that is a listener has a position and axes to measure from.
    const CZkListener* listener = object != nullptr ? object->Listener() : nullptr;
    if (listener == nullptr)
        return ZK_Fail;
    const ZkVector& origin = listener->Transform().position;
    const ZkVector relative{position.x - origin.x, position.y - origin.y, position.z - origin.z};
    // The distance from the listener is passed to the azimuth and elevation math along with the
    // listener's side, top and front axes.
    const float length = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
    CZkPositioningMath::ComputeAzimuthElevation(relative, listener->Side(), listener->Top(), listener->Front(), length,
                                                azimuth, elevation);
    return ZK_Success;
}

ZKRESULT CZkGlobalPluginContext::ComputeSpeakerVolumesDirect(ZkChannelConfig input, ZkChannelConfig output,
                                                             float centrePercentage, float* matrix) const
{
    // Reports success whatever configurations are given.
    CZkSpeakerPan::ComputeSpeakerVolumesDirect(input, output, centrePercentage, matrix);
    return ZK_Success;
}
} // namespace ZK::SoundEngine
