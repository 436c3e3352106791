/*
 * Builds, for one game object, rays from each listener to each emitter position, plus rays from an
 * optional producer callback. From these it tracks the nearest ray and pushes that ray's built-in
 * parameter values to the RTPC manager. Update refills m_rays and m_flags in step (same index) and
 * folds each ray into a Nearest record, which PushBuiltIns then reads. CollectRays copies standard
 * rays for voices with some fields reset. UseBuiltIn records which built-in types to push as bits
 * of m_builtInMask.
 */
#include "ZkAudiolib/Common/Positioning/CZkGeometryParams.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/GameObjects/CZkListenerRouting.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Positioning/CZkPositioningMath.h"
#include "ZkAudiolib/Common/Panning/ZkFastAngles.h"

#include <limits>

namespace ZK::SoundEngine
{
namespace
{
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kPercent = 100.0f;
// Rays handed to voices: standard rays only.
constexpr uint8_t kCollectIncludeMask = kRayFlagStandard;
constexpr uint8_t kCollectExcludeMask = 0;

// The obstruction value of a position: value i for position i, the last value beyond them.
ZkObstructionValue ObstructionFor(const ZkListenerObstruction* entry, uint32_t position)
{
    // With no entry or no values, the default new obstruction is used.
    if (entry == nullptr || entry->values->IsEmpty())
        return CZkEmitter::kNewObstruction;
    const uint32_t count = entry->values->Length();
    // With 3 values, position 5 reads value index 2.
    return (*entry->values)[position < count ? position : count - 1];
}
} // namespace

struct CZkGeometryParams::Nearest
{
    // -1 means no ray was tracked, and PushBuiltIns then pushes nothing.
    int32_t index = -1;
    float distance = kFloatMax;
    // Left at kFloatMax when no flagged ray is seen; it is pushed as 0.
    float smallestObstructionLike = kFloatMax;
    float occlusionLike = 0.0f;
    ZkListenerSet listenersWithRays;
};

IZkObjectGeometry* MakeObjectGeometry(ZkMemoryId pool) { return ZK::ZkNew<CZkGeometryParams>(pool); }

CZkGeometryParams::~CZkGeometryParams()
{
    m_rays.Term();
    m_flags.Term();
}

bool CZkGeometryParams::UseBuiltIn(uint32_t type)
{
    // Types 1 to 16 map to bits 0 to 15, e.g. type 3 sets 0x4. Returns true only the first time a
    // type is set.
    if (type == 0 || type > 16)
        return false;
    const auto bit = static_cast<uint16_t>(1u << (type - 1));
    const bool isNew = (m_builtInMask & bit) == 0;
    m_builtInMask |= bit;
    return isNew;
}

bool CZkGeometryParams::AppendRay(const ZkRay& ray, uint8_t flags)
{
    // Both arrays are reserved before either grows, so a failure leaves them the same length.
    if (m_rays.Reserve(m_rays.Length() + 1) != ZK_Success || m_flags.Reserve(m_flags.Length() + 1) != ZK_Success)
        return false;
    m_rays.AddLast(ray);
    m_flags.AddLast(flags);
    return true;
}

void CZkGeometryParams::Account(uint32_t rayIndex, bool tracking, Nearest& nearest) const
{
    const ZkRay& ray = m_rays[rayIndex];
    const uint8_t flags = m_flags[rayIndex];
    // Recorded for every ray, tracked or not; Update uses it to mark listeners that already have
    // rays.
    nearest.listenersWithRays.Add(ray.listenerID);
    if (!tracking)
        return;
    // A strict comparison means a tie keeps the earlier ray.
    if (ray.distance < nearest.distance)
    {
        nearest.distance = ray.distance;
        nearest.index = static_cast<int32_t>(rayIndex);
    }
    if ((flags & (kRayFlagObstructionLikeA | kRayFlagObstructionLikeB)) != 0 && ray.obstructionLikePercent < nearest.smallestObstructionLike)
        nearest.smallestObstructionLike = ray.obstructionLikePercent;
    if ((flags & kRayFlagOcclusionLike) != 0)
        nearest.occlusionLike = ray.occlusionLikePercent;
    // Both obstruction-like and occlusion-like values are kept on the rays (nothing to clear).
}

void CZkGeometryParams::Update()
{
    CZkEmitter* emitter = owner->Emitter();
    // m_updating blocks re-entry while a push is in progress; without an emitter nothing is done.
    if (m_updating || emitter == nullptr)
        return;
    m_updating = true;
    // Cleared first: a subscriber reading a built-in value during the push must not update again.
    emitter->ClearDirty();

    Nearest nearest;
    // Rays from the previous update are dropped.
    m_rays.RemoveAll();
    m_flags.RemoveAll();
    if (m_producer != nullptr)
    {
        // Every producer ray takes part in the nearest search, whatever the listener's routing.
        m_producer(owner, *this);
        for (uint32_t index = 0; index < m_rays.Length(); ++index)
            Account(index, true, nearest);
    }

    const CZkListenerRouting* routing = owner->GetListenerRouting();
    for (ZkGameObjectID listenerID : owner->GetListenerSet())
    {
        const CZkRegisteredObj* listenerObject = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(listenerID) : nullptr;
        const CZkListener* listener = listenerObject != nullptr ? listenerObject->Listener() : nullptr;
        if (listener == nullptr)
            continue;
        const ZkListenerObstruction* obstruction = emitter->FindObstruction(listenerID);
        // Only listeners heard dry take part in the search for the nearest ray; each ray is
        // accounted with its own listener's rule.
        const bool heardDry = routing != nullptr && routing->EffectiveDryTable().Ids().Contains(listenerID);
        // Computed before this listener's own rays are accounted, so the produced flag reflects
        // the producer's rays for it.
        const uint8_t flags = nearest.listenersWithRays.Contains(listenerID)
                                  ? static_cast<uint8_t>(kRayFlagStandard | kRayFlagListenerHasProduced)
                                  : kRayFlagStandard;
        for (uint32_t position = 0; position < emitter->PositionCount(); ++position)
        {
            const ZkChannelEmitter& record = emitter->Positions()[position];
            const ZkObstructionValue value = ObstructionFor(obstruction, position);
            ZkRay ray;
            ray.emitter = record.transform;
            ray.inputChannelMask = record.inputChannelMask;
            // Obstruction values are multiplied by 100 into percent.
            ray.occlusionPercent = value.occlusion * kPercent;
            ray.obstructionPercent = value.obstruction * kPercent;
            ray.spreadPercent = value.spreadPercent;
            ray.spreadCapPercent = value.spreadCap;
            ray.positionIndex = position;
            ray.listenerID = listenerID;
            CZkPositioningMath::ComputeRayDistanceAndAngles(*listener, *emitter, ray);
            // If the arrays cannot grow, the ray is dropped and not accounted.
            if (AppendRay(ray, flags))
                Account(m_rays.Length() - 1, heardDry, nearest);
        }
    }
    PushBuiltIns(nearest);
    m_updating = false;
}

void CZkGeometryParams::PushBuiltIns(const Nearest& nearest)
{
    // Nothing is pushed without a nearest ray, a requested type or an RTPC manager.
    if (nearest.index < 0 || m_builtInMask == 0 || g_pRTPCMgr == nullptr)
        return;
    const ZkRay& ray = m_rays[static_cast<uint32_t>(nearest.index)];
    const CZkRegisteredObj* listenerObject = g_pRegistryMgr != nullptr ? g_pRegistryMgr->GetObj(ray.listenerID) : nullptr;
    const CZkListener* listener = listenerObject != nullptr ? listenerObject->Listener() : nullptr;
    if (listener == nullptr)
        return;

    float azimuth = 0.0f;
    float elevation = 0.0f;
    const auto uses = [this](uint32_t type) { return (m_builtInMask & (1u << (type - 1))) != 0; };
    // Azimuth and elevation are computed only when one of them is requested; otherwise both push
    // as 0.
    if (uses(ZkBuiltInParam_Azimuth) || uses(ZkBuiltInParam_Elevation))
        CZkPositioningMath::ComputeAzimuthElevation(*listener, ray, azimuth, elevation);
    // Slot i is pushed for type i, so the order follows the type numbering; slot 0 is never
    // pushed.
    const float values[ZkBuiltInParam_Last + 1] = {
        0.0f,
        ray.distance,
        azimuth * kZkRadiansToDegrees,
        elevation * kZkRadiansToDegrees,
        ray.emitterAngle * kZkRadiansToDegrees,
        ray.obstructionPercent,
        ray.occlusionPercent,
        ray.listenerAngle * kZkRadiansToDegrees,
        nearest.smallestObstructionLike == kFloatMax ? 0.0f : nearest.smallestObstructionLike,
        nearest.occlusionLike,
    };
    const ZkRTPCKey key = ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(owner));
    for (uint32_t type = 1; type <= ZkBuiltInParam_Last; ++type)
    {
        if (uses(type))
            g_pRTPCMgr->SetBuiltInValue(type, key, values[type]);
    }
}

float CZkGeometryParams::CollectRays(ZK::ZkArray<ZkRay>& output) const
{
    output.RemoveAll();
    // kNoRayDistance is returned when no ray is collected.
    float smallest = kNoRayDistance;
    for (uint32_t index = 0; index < m_rays.Length(); ++index)
    {
        const uint8_t flags = m_flags[index];
        if ((flags & kCollectIncludeMask) == 0 || (flags & kCollectExcludeMask) != 0)
            continue;
        ZkRay ray = m_rays[index];
        // Only the copy is reset; the stored rays keep their values.
        ray.occlusionLikePercent = 0.0f;
        ray.coneFactor = 1.0f;
        ray.lowPass = 0.0f;
        ray.highPass = 0.0f;
        // Only rays actually appended count toward the smallest distance.
        if (output.AddLast(ray) != nullptr && ray.distance < smallest)
            smallest = ray.distance;
    }
    return smallest;
}
} // namespace ZK::SoundEngine
