// CZkNodeInstanceBase: the positioning state and the rays collected each frame, and the render
// side's queries on them.
#include "ZkAudiolib/Common/Attenuations/CZkAttenuation.h"
#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameObjects/ZkSortedIdArray.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Positioning/CZkEnvCurves.h"
#include "ZkAudiolib/Common/Positioning/CZkGeometryParams.h"
#include "ZkAudiolib/Common/Playback/CZkNodeInstanceBase.h"
#include "ZkAudiolib/Common/Positioning/CZkPositioningMath.h"

#include <algorithm>

namespace ZK::SoundEngine
{
namespace
{
// Resolves a game object ID to its listener through the registry. It returns null when there is no
// registry manager, when the ID is not registered, or when the registered object has no listener.
const CZkListener* ListenerOf(ZkGameObjectID id)
{
    const CZkRegisteredObj* object = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(id) : nullptr;
    return object != nullptr ? object->Listener() : nullptr;
}

// Linear search of the caller's ID array. A count of zero always gives false, so an empty set
// matches no ray.
bool InIds(const ZkGameObjectID* ids, uint32_t count, ZkGameObjectID id)
{
    return std::find(ids, ids + count, id) != ids + count;
}
} // namespace

// Evaluates the attenuation's spread role at the given distance. An instance without an
// attenuation gets 0.
float CZkNodeInstanceBase::EvaluateCurveA(float distance) const
{
    CZkAttenuation* attenuation = Attenuation();
    return attenuation != nullptr ? attenuation->EvaluateRole(ZkAttenuationRole_Spread, distance, 0.0f) : 0.0f;
}

// Same as EvaluateCurveA but for the focus role, with the same 0 result when there is no
// attenuation.
float CZkNodeInstanceBase::EvaluateCurveB(float distance) const
{
    CZkAttenuation* attenuation = Attenuation();
    return attenuation != nullptr ? attenuation->EvaluateRole(ZkAttenuationRole_Focus, distance, 0.0f) : 0.0f;
}

void CZkNodeInstanceBase::RefreshRayAttenuation()
{
    // The math call is skipped when no rays were collected, so it never runs on an empty array.
    if (!m_rays.IsEmpty())
        CZkPositioningMath::ComputeRayAttenuation(Attenuation(), g_pEnvCurves, m_rays.Data(), m_rays.Length());
}

void CZkNodeInstanceBase::MarkPositioningDirty()
{
    // Unpositioned instances are never marked, so their next Update does not run the reset path.
    if (IsPositioned())
        m_flags |= kFlagPositioningDirty;
}

void CZkNodeInstanceBase::ResetPositioning()
{
    ReleaseAttenuation();
    FreeAutomationData();
    m_rays.RemoveAll();
    m_ownPositions.RemoveAll();
    // Clearing this flag makes the next own-position collection copy the emitter's positions again
    // instead of reusing the old copy.
    m_flags &= static_cast<uint8_t>(~kFlagOwnPositionsCopied);
    // Setting dirty here is why Update must clear the flag itself right after calling
    // ResetPositioning; otherwise every frame would reset again.
    m_flags |= kFlagPositioningDirty;
}

void CZkNodeInstanceBase::RefreshPositioning()
{
    if (!IsPositioned() || m_node == nullptr)
    {
        // Unpositioned instances and instances without a node report mode 0, and the low
        // positioning bits are dropped.
        m_positioningMode = 0;
        m_positioningFlags &= static_cast<uint8_t>(~kPositioningLowBits);
        return;
    }
    const Zk3DModeInfo mode = m_node->Get3DModeInfo(m_object);
    const uint8_t own = m_positioningMode & kModeOwnPositions; // parameter 65's, not the node's
    m_positioningMode = static_cast<uint8_t>((mode.positioningBits & kModeMask) | own |
                                             (mode.speakerPanning ? kModeSpeakerPanning : 0));
    // Instances with listener-routed sends take the automation data as soon as the mode is known.
    if ((m_positioningFlags & kPositioningListenerRoutedSends) != 0)
        TakeAutomationData();
}

float CZkNodeInstanceBase::PositioningValue(uint32_t id) const
{
    switch (id)
    {
    case 18:
        return m_positioning18;
    case 19:
        return m_positioning19;
    case 58:
        return m_positioning58;
    case 23:
        return m_positioning23;
    case 24:
        return static_cast<float>(m_positioning24);
    // Any ID not listed, including an unknown one, reads as 0.
    default:
        return 0.0f;
    }
}

uint32_t CZkNodeInstanceBase::GetPositioningMode() const
{
    // Only the bits under kModeMask are returned, so the own-positions and speaker-panning bits
    // stored in the same byte are left out.
    return m_positioningMode & kModeMask;
}

uint32_t CZkNodeInstanceBase::Update()
{
    // Unpositioned instances, and instances without a game object, end the frame with no rays.
    if (!IsPositioned() || m_object == nullptr)
    {
        m_rays.RemoveAll();
        return 0;
    }
    if ((m_flags & kFlagPositioningDirty) != 0)
    {
        ResetPositioning();
        // The dirty flag is cleared after the reset because ResetPositioning sets it again.
        m_flags &= static_cast<uint8_t>(~kFlagPositioningDirty);
        RefreshPositioning();
        // The reset gave the automation data back: the play takes it again and its path restarts.
        TakeAutomationData();
        StartPath();
        SubscribeAttenuation();
    }
    // In the listener-following branch this value stays kNoRayDistance, because
    // CollectListenerRays never lowers it.
    m_nearestDistance = kNoRayDistance;
    if ((m_positioningMode & kModeMask) == kModeFollowsListeners)
    {
        CollectListenerRays();
    }
    else if ((m_positioningMode & kModeOwnPositions) == 0)
    {
        const CZkGeometryParams* geometry = CZkGeometryParams::Of(*m_object);
        if (geometry != nullptr)
            m_nearestDistance = geometry->CollectRays(m_rays);
        else
            m_rays.RemoveAll();
    }
    else
    {
        CollectOwnPositionRays();
    }
    // Automation is applied to whichever set of rays the chosen branch produced, including an
    // empty one.
    ApplyAutomationToRays();
    // The playing instance takes the nearest distance into its priority (UpdateDistancePriority).
    return m_rays.Length();
}

void CZkNodeInstanceBase::CollectListenerRays()
{
    m_rays.RemoveAll();
    const ZkListenerSet& listeners = m_object->GetListenerSet();
    // One ray is made per listener in the set. positionIndex is the listener's index within that
    // set.
    for (uint32_t index = 0; index < listeners.Length(); ++index)
    {
        const CZkListener* listener = ListenerOf(listeners[index]);
        ZkRay ray;
        // An unregistered listener still gets a ray, with a default emitter transform, so ray
        // indices keep following the listener set.
        if (listener != nullptr)
            ray.emitter = listener->Transform();
        ray.positionIndex = index;
        ray.listenerID = listeners[index];
        m_rays.AddLast(ray); // a ray that cannot be appended is left out this frame
    }
}

void CZkNodeInstanceBase::CollectOwnPositionRays()
{
    const CZkEmitter* emitter = m_object->Emitter();
    if ((m_flags & kFlagOwnPositionsCopied) == 0 && emitter != nullptr)
    {
        m_ownPositions.RemoveAll();
        // Nothing is copied unless the whole count can be reserved. The flag then stays clear, so
        // the copy is tried again next frame.
        if (m_ownPositions.Reserve(emitter->PositionCount()) == ZK_Success)
        {
            for (uint32_t index = 0; index < emitter->PositionCount(); ++index)
                m_ownPositions.AddLast(emitter->Positions()[index]);
            m_flags |= kFlagOwnPositionsCopied;
        }
    }
    // When the emitter is gone, no rays are made, even though an earlier copy of the positions may
    // remain.
    m_rays.RemoveAll();
    if (emitter == nullptr)
        return;
    const ZkListenerSet& listeners = m_object->GetListenerSet();
    for (ZkGameObjectID listenerID : listeners)
    {
        const CZkListener* listener = ListenerOf(listenerID);
        if (listener == nullptr)
            continue;
        // One ray is made per registered listener per copied position. For example, 2 listeners
        // and 3 positions give 6 rays, with positionIndex 0, 1, 2 for each listener.
        for (uint32_t index = 0; index < m_ownPositions.Length(); ++index)
        {
            ZkRay ray;
            ray.emitter = m_ownPositions[index].transform;
            ray.inputChannelMask = m_ownPositions[index].inputChannelMask;
            ray.positionIndex = index;
            ray.listenerID = listenerID;
            CZkPositioningMath::ComputeRayDistanceAndAngles(*listener, *emitter, ray);
            // Only rays actually appended can lower the nearest distance.
            if (m_rays.AddLast(ray) != nullptr)
                m_nearestDistance = std::min(m_nearestDistance, ray.distance);
        }
    }
}

ZKRESULT CZkNodeInstanceBase::GetEmitterPosition(uint32_t index, ZkRay& ray) const
{
    // The index counts rays of the last Update, not emitter positions.
    if (index >= m_rays.Length())
        return ZK_Fail;
    ray = m_rays[index];
    return ZK_Success;
}

ZKRESULT CZkNodeInstanceBase::GetPositionRecord(uint32_t index, ZkChannelEmitter& record) const
{
    // The index counts the copied emitter positions, which may be fewer than the rays when there
    // are several listeners.
    if (index >= m_ownPositions.Length())
        return ZK_Fail;
    record = m_ownPositions[index];
    return ZK_Success;
}

ZKRESULT CZkNodeInstanceBase::GetListenerData(ZkGameObjectID listenerID, ZkTransform& transform) const
{
    // The listener must both belong to this object's listener set and be registered as a listener.
    if (m_object == nullptr || !m_object->GetListenerSet().Contains(listenerID))
        return ZK_Fail;
    const CZkListener* listener = ListenerOf(listenerID);
    if (listener == nullptr)
        return ZK_Fail;
    transform = listener->Transform();
    return ZK_Success;
}

uint32_t CZkNodeInstanceBase::CountListenersInSet(const ZkGameObjectID* ids, uint32_t count,
                                                  uint32_t mode) const
{
    uint32_t found = 0;
    for (const ZkRay& ray : m_rays)
    {
        // Mode 0 counts rays whose listener is in the IDs; any other mode counts those whose
        // listener is not. Rays are counted, not listeners: one listener with 3 positions counts
        // 3.
        if (InIds(ids, count, ray.listenerID) == (mode == 0))
            ++found;
    }
    return found;
}

const ZkRay* CZkNodeInstanceBase::FindNthListenerRecord(const ZkGameObjectID* ids, uint32_t count,
                                                        uint32_t mode, uint32_t n) const
{
    for (const ZkRay& ray : m_rays)
    {
        // Because of the short-circuit, n only drops on matching rays, so n is a zero-based index
        // among the matches. With IDs {A}, mode 0, rays A, B, A and n = 1, the third ray is
        // returned.
        if (InIds(ids, count, ray.listenerID) == (mode == 0) && n-- == 0)
            return &ray;
    }
    return nullptr;
}
} // namespace ZK::SoundEngine
