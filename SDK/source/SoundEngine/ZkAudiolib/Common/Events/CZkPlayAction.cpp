/*
 * Executes play actions. After a probability check, the action looks up its target, builds launch
 * parameters from the pending record, the fade-in time and the curve, and launches them on a
 * playable node. ReadParams reads the curve byte and the bank id, then sets the flag marking that
 * the bank id was read.
 */
#include "ZkAudiolib/Common/Events/CZkPlayAction.h"

#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// A draw times this is a percentage in [0, 100].
constexpr double kDrawToPercent = 100.0 / 2147483647.0;
} // namespace

ZKRESULT CZkPlayAction::ReadParams(ZK::ZkByteCursor& cursor)
{
    if (!ReadCurve(cursor) || !cursor.Read(m_bankID))
        return ZK_InvalidFile;
    SetFlagBits(kFlagHasBankID, true);
    return ZK_Success;
}

bool CZkPlayAction::DrawProbability() const
{
    const uint8_t* stored = Properties().Find(ZkProp_PlayProbability);
    if (stored == nullptr)
        return true;
    const float percent = ZK::LoadLittleEndian<float>(stored);
    // With no stored probability the action always plays; a probability of 0 or NaN never plays.
    if (percent == 0.0f || std::isnan(percent))
        return false;
    // The draw, scaled to [0, 100], must not exceed the percentage. At 25, a draw giving 30 skips
    // the play and one giving 20 plays it.
    return !(ZK::ZkLcg64::Engine().Draw() * kDrawToPercent > percent);
}

ZKRESULT CZkPlayAction::Execute(PendingAction& pending)
{
    // A skipped play is not an error.
    if (!DrawProbability())
        return ZK_Success;
    CZkHierarchyNode* target = GetTargetNode();
    if (target == nullptr)
        return ZK_InvalidID;
    const ZkPlayRecord& play = pending.PlayRecord();
    PlayLaunchParams launch;
    launch.gameObject = pending.GameObject();
    launch.playingID = pending.playingID;
    launch.sampleOffset = pending.sampleOffset;
    launch.fadeInTime = GetFadeTime();
    launch.fadeInCurve = Curve();
    launch.externalSources = play.externalSources;
    if (launch.externalSources != nullptr)
        launch.externalSources->AddRef();
    launch.midiEvent = play.midiEvent;
    launch.midiValue = play.midiValue;
    launch.launchFlags |= PlayLaunchParams::kFlagFirstItem;
    // The action's run-time bit is passed on to the launch flags.
    if ((Flags() & kFlagRunTime) != 0)
        launch.launchFlags |= PlayLaunchParams::kFlagRunTimeAction;
    return LaunchOn(target, launch);
}

ZKRESULT CZkPlayAction::LaunchOn(CZkHierarchyNode* target, PlayLaunchParams& launch)
{
    auto* playable = dynamic_cast<CZkPlayableNode*>(target);
    // Only playable nodes can launch; other nodes yield ZK_InvalidID. Either way, the launch
    // counter rises, the target's reference is given back and the launch arrays are freed.
    const ZKRESULT result = playable != nullptr ? playable->Launch(launch) : ZK_InvalidID;
    ZkVoiceLists::IncrementLaunchCounter();
    target->Release();
    launch.FreeArrays();
    return result;
}
} // namespace ZK::SoundEngine
