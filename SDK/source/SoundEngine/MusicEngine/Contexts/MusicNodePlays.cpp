/*
 * Applies stop, pause, resume and seek actions to the plays of a music node. Each playing root
 * whose node is the target, and whose play record matches the action's game object and playing id,
 * receives the action. The next root is read before acting, and each root is held by an extra
 * reference while the action runs.
 */
#include "MusicEngine/MusicNodePlays.h"

#include "MusicEngine/CZkMusicNode.h"
#include "MusicEngine/Contexts/CZkMusicTimelineContext.h"
#include "MusicEngine/MusicEngineState.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <algorithm>

namespace ZK::MusicEngine
{
namespace
{
bool Matches(const CZkMusicTimelineContext& root, const CZkMusicNode& node, const SoundEngine::ZkActionParams& params)
{
    // A root without a play record never matches.
    return root.playRecord != nullptr && root.GetNode() == &node && PlayMatches(*root.playRecord, params);
}

// Calls act(root) for each matching root; the next root is read first (a stop may end a play).
template <typename Act>
void ForEachPlayOf(const CZkMusicNode& node, const SoundEngine::ZkActionParams& params, Act act)
{
    for (CZkMusicTimelineContext* root = MusicEngineState::Get().FirstPlaying(); root != nullptr;)
    {
        CZkMusicTimelineContext* next = root->nextRoot;
        if (Matches(*root, node, params))
        {
            // The reference keeps the root valid while act runs, even if the action ends its play.
            root->AddRef();
            act(*root);
            root->Release();
        }
        root = next;
    }
}
} // namespace

bool PlayMatches(const CZkMusicPlayRecord& record, const SoundEngine::ZkActionParams& params)
{
    // A null game object or a playing id of 0 in the parameters matches any play. For example,
    // with no game object and playing id 7, only plays with id 7 match.
    if (params.gameObject != nullptr && params.gameObject != record.gameObject)
        return false;
    return params.playingID == 0 || params.playingID == record.PlayingID();
}

void ApplyActionToRoot(CZkMusicTimelineContext& root, const SoundEngine::ZkActionParams& params)
{
    // The fade takes the action's transition time and curve; the third field is always 0 here.
    const ZkMusicFadeParams fade{static_cast<int32_t>(params.transitionTime), static_cast<int32_t>(params.curve), 0};
    // A stop may take the last reference but the caller's: the root stays valid until the end.
    root.AddRef();
    switch (params.code)
    {
    case SoundEngine::ZkActionCode_Stop:
        root.StopWithFade(fade, 0);
        break;
    case SoundEngine::ZkActionCode_Pause:
        root.PauseWithFade(fade);
        break;
    case SoundEngine::ZkActionCode_Resume:
        root.ResumeWithFade(fade, params.resumeAllPauses);
        break;
    default:
        // Any other action code leaves the root untouched.
        break;
    }
    root.Release();
}

void ApplyActionToPlays(const CZkMusicNode& node, const SoundEngine::ZkActionParams& params)
{
    ForEachPlayOf(node, params, [&params](CZkMusicTimelineContext& root) { ApplyActionToRoot(root, params); });
}

void SeekPlays(const CZkMusicNode& node, const SoundEngine::ZkActionParams& params, bool clampFraction)
{
    ForEachPlayOf(node, params, [&params, clampFraction](CZkMusicTimelineContext& root) {
        ZKRESULT result = ZK_Fail;
        if (params.seekIsRelative)
        {
            // A relative seek uses a fraction, limited to [0, 1] when clampFraction is set, so 1.3
            // becomes 1.0. An absolute seek uses milliseconds.
            float fraction = clampFraction ? std::clamp(params.seekValue, 0.0f, 1.0f) : params.seekValue;
            result = root.SeekByPercent(fraction, params.snapToNearestMarker);
        }
        else
        {
            int32_t ms = params.seekMilliseconds;
            result = root.SeekByTime(ms, params.snapToNearestMarker);
        }
        // The playing manager hears of the seek only when it succeeded.
        if (result == ZK_Success && SoundEngine::g_pPlayingMgr != nullptr)
            SoundEngine::g_pPlayingMgr->NotifyMusicPlaybackEvent(root.playRecord->PlayingID());
    });
}
} // namespace ZK::MusicEngine
