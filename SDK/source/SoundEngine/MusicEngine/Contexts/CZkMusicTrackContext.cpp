/*
 * Plays one sub-track of a music track inside a segment context. On the first play it turns the
 * sub-track's clips into timed actions in m_actions (clip starts and clip events). Each
 * ProcessTrack pass pops the actions due in its frame and runs them. A clip start launches either
 * a source instance through the track's StartClip or a MIDI-track player, then schedules a stop
 * action at the clip's audible end. The clip's automation moves onto the active list, bound to the
 * instance, and is applied at the end of every frame. The context holds a reference to itself from
 * Create until its first OnStopped.
 */
#include "MusicEngine/Contexts/CZkMusicTrackContext.h"

#include "MusicEngine/CZkMusicSegment.h"
#include "MusicEngine/CZkMusicTrack.h"
#include "MusicEngine/Contexts/CZkMusicSegmentContext.h"
#include "MusicEngine/Contexts/CZkMusicSourceInstance.h"
#include "MusicEngine/Contexts/CZkMusicTimelineContext.h"
#include "MusicEngine/Contexts/ZkClipAutomation.h"
#include "MusicEngine/Midi/CZkMidiTrackPlayback.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTargets.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTrigger.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <new>

namespace ZK::MusicEngine
{
// A clip starts: its record, where its source starts reading, how long it sounds from there, how
// early it starts for its stream, and the automation that waits for it.
class ZkClipStartAction final : public ZkMusicAction
{
public:
    ZkClipStartAction(int32_t time, const ZkMusicClip& clipRecord, int32_t position, int32_t remaining, int32_t early)
        : ZkMusicAction(time), clip(clipRecord), sourcePosition(position), duration(remaining), lookAhead(early)
    {
    }
    // Automation still waiting here is destroyed with the action: StartClip empties this list only
    // when the clip starts normally, so this covers a failed start and a start while the context
    // is stopping.
    ~ZkClipStartAction() override { ZkClipAutomation::DestroyList(automation); }
    // 0 is kKindClipStart, the kind RunDueClipActions dispatches to StartClip.
    uint32_t Kind() const override { return 0; }

    ZkMusicClip clip;
    int32_t sourcePosition;
    // Counted from where the clip starts sounding, max(clip.start, m_trackStart): StartClip adds
    // it to that point to place the stop.
    int32_t duration;
    // BuildClipActions subtracts this from the action's time and StartClip adds it back to the
    // instance's start delay, so the sound still lands on the clip's time.
    int32_t lookAhead;
    ZkClipAutomation* automation = nullptr;
};

namespace
{
constexpr uint32_t kKindClipStart = 0;
constexpr uint32_t kKindClipEvent = 3;
// A MIDI source's codec: its clips play through a MIDI-track player.
constexpr uint32_t kMidiCodec = 16;

// The end of a clip: its leaf stops there. An audio clip's instance may carry automation, applied
// first; a MIDI clip's player releases its sounding notes.
class ZkClipStopAction final : public ZkMusicAction
{
public:
    // An audio clip's stop targets the instance's leaf and keeps the instance, so that
    // ApplyAndDropAutomation can find the instance's records in the active list.
    ZkClipStopAction(int32_t time, CZkMusicSourceInstance& clipInstance, bool automated)
        : ZkMusicAction(time), leaf(&clipInstance.Leaf()), instance(&clipInstance), hasAutomation(automated)
    {
    }
    // A MIDI player is itself the leaf; it has no instance and no automation.
    ZkClipStopAction(int32_t time, CZkMidiTrackPlayback& player) : ZkMusicAction(time), leaf(&player) {}
    uint32_t Kind() const override { return kKindStop; }
    const CZkMusicChild* StopTarget() const override { return leaf; }

    CZkMusicChild* leaf;
    CZkMusicSourceInstance* instance = nullptr; // an audio clip's
    bool hasAutomation = false;
};

class ZkClipEventAction final : public ZkMusicAction
{
public:
    ZkClipEventAction(int32_t time, ZkUniqueID id) : ZkMusicAction(time), eventID(id) {}
    uint32_t Kind() const override { return kKindClipEvent; }

    ZkUniqueID eventID;
};

bool IsMidiSource(const SoundEngine::ZkMediaRef& media)
{
    // The codec sits in the upper 16 bits of sourceType, so any sourceType whose top half is 16
    // counts as MIDI.
    return static_cast<uint32_t>(media.sourceType) >> 16 == kMidiCodec;
}

uint32_t NotBelowZero(int32_t value)
{
    // A negative offset (an action whose time falls before the frame's start) becomes 0.
    return static_cast<uint32_t>(std::max(value, 0));
}
} // namespace

// Wraps a position into [0, length). For length 100, -5 % 100 is -5, which becomes 95, and 250
// becomes 50. A length of 0 or less gives 0.
int32_t PositionInSource(int64_t position, int32_t length)
{
    if (length <= 0)
        return 0;
    const int64_t wrapped = position % length;
    return static_cast<int32_t>(wrapped < 0 ? wrapped + length : wrapped);
}

CZkMusicTrackContext* CZkMusicTrackContext::Create(CZkMusicSegmentContext& parentContext, CZkMusicTrack& track,
                                                   uint32_t subTrack)
{
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkMusicTrackContext));
    if (memory == nullptr)
        return nullptr;
    // The object is built in place in pool memory; a failed allocation returns null with nothing
    // built.
    auto* context = new (memory) CZkMusicTrackContext(parentContext, track, subTrack);
    context->AddRef(); // its own, dropped at its first OnStopped
    context->AttachToParent();
    return context;
}

CZkMusicTrackContext::CZkMusicTrackContext(CZkMusicSegmentContext& parentContext, CZkMusicTrack& track, uint32_t subTrack)
    : CZkMusicContext(&parentContext), m_track(track), m_subTrack(subTrack)
{
    // The track stays referenced for the context's whole life and is released last in the
    // destructor.
    m_track.AddRef();
    m_links.Init();
}

CZkMusicTrackContext::~CZkMusicTrackContext()
{
    // Pending actions and active automation go before the modulator links and the track they came
    // from.
    m_actions.Clear();
    ZkClipAutomation::DestroyList(m_activeAutomation);
    m_links.Release();
    m_track.Release();
}

void CZkMusicTrackContext::OnLastRelease()
{
    // Any stop actions the segment still holds for this context are dropped before the base
    // release.
    if (parent != nullptr)
        static_cast<CZkMusicSegmentContext*>(parent)->DropStopsOf(*this);
    CZkMusicContext::OnLastRelease();
}

CZkMusicSegmentContext& CZkMusicTrackContext::Segment() const
{
    return *static_cast<CZkMusicSegmentContext*>(parent);
}

CZkMusicPlayRecord* CZkMusicTrackContext::PlayRecord() const
{
    return parent != nullptr ? Segment().PlayRecord() : nullptr;
}

// Does nothing without a modulator manager or when the track registers no keys. Attached
// modulators are recorded in m_links, which the destructor releases.
void CZkMusicTrackContext::TriggerModulators(int32_t triggerKind)
{
    if (SoundEngine::g_pModulatorMgr == nullptr)
        return;
    SoundEngine::ZkModulatorKeyList keys;
    m_track.RegisterModulatorKeys(keys, false);
    if (keys.IsEmpty())
        return;
    SoundEngine::ZkModulatorTrigger trigger;
    if (const CZkMusicPlayRecord* record = PlayRecord(); record != nullptr)
    {
        trigger.gameObject = record->gameObject;
        trigger.playingID = record->PlayingID();
    }
    trigger.triggerKind = triggerKind;
    // A modulator that cannot be attached leaves the track unmodulated by it.
    SoundEngine::g_pModulatorMgr->ProcessForKeyList(keys, trigger, &m_links);
}

void CZkMusicTrackContext::ReleaseModulators()
{
    TriggerModulators(kTrackModulatorsRelease);
}

void CZkMusicTrackContext::OnPlay()
{
    CZkMusicContext::OnPlay();
    TriggerModulators(kTrackModulatorsPlay);
    // BuildClipActions sets kActionsBuilt first, so a later play does not build the actions again.
    if (!HasBuiltActions())
        BuildClipActions();
}

void CZkMusicTrackContext::OnStopped()
{
    // Keeps the context alive through these steps, since releasing the self reference below may
    // drop the last reference of another holder; the final Release balances this one.
    AddRef();
    ZkClipAutomation::DestroyList(m_activeAutomation);
    m_activeAutomation = nullptr;
    // Nothing scheduled or automated may fire after the stop.
    m_actions.Clear();
    CZkMusicContext::OnStopped();
    if (parent != nullptr)
        Segment().DropStopsOf(*this);
    ReleasePlayers();
    // The flag lets the self reference from Create be dropped only once, however often OnStopped
    // runs.
    if ((m_flags & kSelfReferenceDropped) == 0)
    {
        m_flags |= kSelfReferenceDropped;
        Release();
    }
    Release();
}

// Only clips of this sub-track are used. A clip that ends at or before m_trackStart gets no start
// action.
void CZkMusicTrackContext::BuildClipActions()
{
    m_flags |= kActionsBuilt;
    const auto& clips = m_track.Clips();
    for (uint32_t index = 0; index < clips.Length(); ++index)
    {
        const ZkMusicClip& clip = clips[index];
        if (clip.subTrack != m_subTrack)
            continue;
        const SoundEngine::ZkMediaRef* media = m_track.MediaOf(clip.sourceID);
        const int32_t lookAhead = m_track.ClipLookAhead(clip, m_trackStart);
        // Summed in 64 bits so that start plus length cannot overflow.
        const int64_t clipEnd = int64_t{clip.start} + clip.audibleLength;
        if (clipEnd > m_trackStart)
        {
            int32_t duration = clip.audibleLength;
            int32_t position = clip.startOffset;
            int32_t time = clip.start - lookAhead;
            // Example: start 1000, audibleLength 4000, startOffset 200, sourceDuration 3000,
            // m_trackStart 4500, lookAhead 100. Then duration is 4000 - 3500 = 500, position is
            // (4500 + 200 - 1000) % 3000 = 700, and time is 4400.
            if (clip.start < m_trackStart)
            {
                // Entered in its middle: where the source stands then, wrapping at its length.
                duration -= m_trackStart - clip.start;
                position = PositionInSource(int64_t{m_trackStart} + clip.startOffset - clip.start, clip.sourceDuration);
                time = m_trackStart - lookAhead;
            }
            auto* start = ZkMusicAction::Create<ZkClipStartAction>(time, clip, position, duration, lookAhead);
            if (start != nullptr)
            {
                // Automation is gathered for every clip that is not MIDI, including one whose
                // media is missing.
                if (media == nullptr || !IsMidiSource(*media))
                {
                    ZkClipAutomation** tail = &start->automation;
                    // The tail pointer appends in order: records are grouped by kind in ascending
                    // order and keep the curves' order within a kind. Curves without points, and
                    // records that fail to be created, are skipped.
                    for (uint32_t kind = 0; kind < kClipAutomationKinds; ++kind)
                    {
                        for (const ZkMusicClipCurve& curve : m_track.Curves())
                        {
                            if (curve.clipIndex != index || curve.kind != kind || curve.curve.PointCount() == 0)
                                continue;
                            if (ZkClipAutomation* record = ZkClipAutomation::Create(kind, curve.curve, clip.start))
                            {
                                *tail = record;
                                tail = &record->next;
                            }
                        }
                    }
                }
                m_actions.Insert(start);
            }
        }
        // The test is inclusive here, so a clip that ends exactly at m_trackStart still posts its
        // event but never starts.
        if (clip.eventID != 0 && clipEnd >= m_trackStart)
        {
            if (auto* event = ZkMusicAction::Create<ZkClipEventAction>(clip.start, clip.eventID))
                m_actions.Insert(event);
        }
    }
}

void CZkMusicTrackContext::ProcessTrack(int32_t trackTime, uint32_t length, float speed)
{
    // Running actions may release this context; the extra reference keeps it valid until the pass
    // ends.
    AddRef();
    if (PlayState() == kStopping)
        length = std::min(length, StopOffset());
    RunDueClipActions(trackTime, length, speed);
    const auto frameEnd = static_cast<int32_t>(static_cast<int64_t>(trackTime) + length);
    // Applied after the actions, so automation just bound by a clip start is included in this
    // frame.
    for (ZkClipAutomation* record = m_activeAutomation; record != nullptr; record = record->next)
        record->ApplyAt(frameEnd);
    Release();
}

void CZkMusicTrackContext::RunDueClipActions(int32_t trackTime, uint32_t length, float speed)
{
    const auto frameEnd = static_cast<int32_t>(static_cast<int64_t>(trackTime) + length);
    ZkMusicAction* action = nullptr;
    // offset is the action's time relative to the frame's start. Every popped action is destroyed
    // once it has run, so StartClip must move out anything it keeps.
    while (m_actions.PopDue(trackTime, length, action) == ZK_DataReady)
    {
        const int32_t offset = action->time - trackTime;
        switch (action->Kind())
        {
        case kKindClipStart:
            StartClip(*static_cast<ZkClipStartAction*>(action), offset, speed, frameEnd);
            break;
        case ZkMusicAction::kKindStop:
        {
            auto* stop = static_cast<ZkClipStopAction*>(action);
            // The automation is applied before the stop: the stop may end the instance.
            if (stop->hasAutomation)
                ApplyAndDropAutomation(stop->instance, frameEnd);
            stop->leaf->StopAt(NotBelowZero(offset));
            break;
        }
        case kKindClipEvent:
            PostClipEvent(static_cast<ZkClipEventAction*>(action)->eventID, offset);
            break;
        default:
            break;
        }
        ZkMusicAction::Destroy(action);
    }
}

// Returns quietly when there is no play record. A MIDI source goes to StartMidiPlayer; any other
// source becomes a source instance.
void CZkMusicTrackContext::StartClip(ZkClipStartAction& action, int32_t offset, float speed, int32_t frameEnd)
{
    const SoundEngine::ZkMediaRef* media = m_track.MediaOf(action.clip.sourceID);
    if (media == nullptr)
        return; // a clip whose source is missing (an event clip has none) is skipped silently
    CZkMusicPlayRecord* record = PlayRecord();
    if (record == nullptr)
        return;
    if (IsMidiSource(*media))
    {
        StartMidiPlayer(action, *media, offset);
        return;
    }
    ZkClipStartRequest request;
    request.trackContext = this;
    request.clip = &action.clip;
    request.media = media;
    request.gameObject = record->gameObject;
    request.playingID = record->PlayingID();
    request.externalSources = record->playInfo.externalSources;
    request.option = record->option;
    request.sourcePosition = NotBelowZero(action.sourcePosition);
    // The action ran lookAhead early, so the delay restores the clip's time. For example, offset
    // 100 plus lookAhead 256 gives a delay of 356 samples.
    request.frameOffset = NotBelowZero(offset + action.lookAhead);
    request.speed = speed;
    CZkMusicSourceInstance* instance = nullptr;
    const ZKRESULT started = m_track.StartClip(request, instance);
    if (started != ZK_Success || instance == nullptr)
    {
        if (instance != nullptr)
            instance->Leaf().StopAt(0);
        return; // the waiting automation goes with the action
    }
    // A stopping context stops the instance at the stop offset and applies its automation once.
    // The records stay on the action and are destroyed with it.
    if (PlayState() == kStopping)
    {
        instance->Leaf().StopAt(StopOffset());
        for (ZkClipAutomation* record = action.automation; record != nullptr; record = record->next)
        {
            record->leaf = instance;
            record->ApplyAt(frameEnd);
        }
        return;
    }
    const int32_t soundingFrom = std::max(action.clip.start, m_trackStart);
    // With the example in BuildClipActions, this is max(1000, 4500) + 500 = 5000, the clip's
    // audible end.
    auto* stop = ZkMusicAction::Create<ZkClipStopAction>(soundingFrom + action.duration, *instance, action.automation != nullptr);
    if (stop != nullptr)
        m_actions.Insert(stop);
    // The waiting automation moves to the active list, bound to the instance.
    while (ZkClipAutomation* record = action.automation)
    {
        action.automation = record->next;
        record->leaf = instance;
        if (record->kind == ZkClipAutomation_FadeIn)
            AlignToFrame(*instance, ZK::SoundEngine::ZkAudioSettings::FramesPerBuffer(), speed, action.lookAhead);
        else if (record->kind == ZkClipAutomation_FadeOut)
            instance->SetFadeOutFlag();
        // Records are pushed at the front, so the active list holds them in reverse of the
        // action's order.
        record->next = m_activeAutomation;
        m_activeAutomation = record;
    }
}

void CZkMusicTrackContext::StartMidiPlayer(const ZkClipStartAction& action, const SoundEngine::ZkMediaRef& media,
                                           int32_t offset)
{
    // No null check here: StartClip returned early when there was no play record.
    CZkMusicPlayRecord* record = PlayRecord();
    ZkMidiTrackPlayRequest request;
    request.mediaRef = &media;
    request.gameObject = record->gameObject;
    request.playingID = record->PlayingID();
    request.track = &m_track;
    request.trackContext = this;
    // The player reads its media from where the clip's source starts and begins inside this frame;
    // both are in music time, which its manager brings to the frame's samples at the play's speed.
    request.startOffset = NotBelowZero(action.sourcePosition);
    request.firstFrameOffset = NotBelowZero(offset);
    CZkMidiTrackPlayback* player = nullptr;
    // The player is created into the play record's track-player list.
    if (CZkMidiTrackPlayback::Create(record->TrackPlayers(), request, player) != ZK_Success)
        return; // no target node, unreadable media or no memory: the clip is silent
    if (PlayState() == kStopping)
    {
        player->StopAt(StopOffset());
        return;
    }
    const int32_t soundingFrom = std::max(action.clip.start, m_trackStart);
    if (auto* stop = ZkMusicAction::Create<ZkClipStopAction>(soundingFrom + action.duration, *player))
        m_actions.Insert(stop);
}

void CZkMusicTrackContext::ReleasePlayers()
{
    // Only the MIDI players among the children are handled; other children are left as they are.
    ForEachChild([](CZkMusicChild& child) {
        auto* player = dynamic_cast<CZkMidiTrackPlayback*>(&child);
        if (player == nullptr)
            return;
        // A player that has reached its stop time ends its notes on its own; one that has not (the
        // context stopped at once, or while paused) stops now, as the context did.
        if (!player->IsFinishedPlaying())
            player->Stop(ZkMidiTrackSchedule::kStopNow);
        player->LeaveContext();
    });
}

// Looks the event up with a reference and queues its actions on the play's game object, or on all
// game objects when there is none. The delay is the clamped offset, and the reference is released
// afterwards.
void CZkMusicTrackContext::PostClipEvent(ZkUniqueID eventID, int32_t offset)
{
    CZkMusicPlayRecord* record = PlayRecord();
    if (record == nullptr || SoundEngine::g_pObjectIndex == nullptr || SoundEngine::g_pEventMgr == nullptr)
        return;
    SoundEngine::CZkIndexedObject* event =
        SoundEngine::g_pObjectIndex->GetPtrAndAddRef(SoundEngine::ZkIndexKind::Events, eventID);
    if (event == nullptr)
        return;
    SoundEngine::ZkPlayRecord play;
    play.externalSources = record->playInfo.externalSources;
    CZkRegisteredObj* object = record->gameObject;
    SoundEngine::g_pEventMgr->EnqueueEventActions(event, object, object != nullptr ? object->ID() : ZK_ALL_GAME_OBJECTS,
                                                  record->PlayingID(), 0, play, NotBelowZero(offset), false);
    event->Release();
}

// Unlinks through a pointer to each link: every record bound to the instance is applied at
// trackTime (the frame's end, as RunDueClipActions passes it) and then destroyed.
void CZkMusicTrackContext::ApplyAndDropAutomation(const CZkMusicSourceInstance* leaf, int32_t trackTime)
{
    ZkClipAutomation** link = &m_activeAutomation;
    while (ZkClipAutomation* record = *link)
    {
        if (record->leaf != leaf)
        {
            link = &record->next;
            continue;
        }
        record->ApplyAt(trackTime);
        *link = record->next;
        ZkClipAutomation::Destroy(record);
    }
}

// Drops the leaf's pending stops and destroys, without applying them, the automation records whose
// instance has this leaf. Records with no instance stay.
void CZkMusicTrackContext::ForgetLeaf(const CZkMusicChild& leaf)
{
    m_actions.RemoveStopsOf(&leaf);
    ZkClipAutomation** link = &m_activeAutomation;
    while (ZkClipAutomation* record = *link)
    {
        if (record->leaf == nullptr || &record->leaf->Leaf() != &leaf)
        {
            link = &record->next;
            continue;
        }
        *link = record->next;
        ZkClipAutomation::Destroy(record);
    }
}

bool CZkMusicTrackContext::ComputeRestart(const CZkMusicSourceInstance& instance, int32_t& lookAhead, int32_t& position)
{
    // No restart while stopping, once detached, or, below, once the clip would already be over.
    if (PlayState() == kStopping || parent == nullptr)
        return false;
    const ZkMusicClip& clip = instance.Clip();
    const SoundEngine::ZkMediaRef* media = m_track.MediaOf(clip.sourceID);
    int32_t early = media != nullptr && m_track.IsStreamedMedia(*media) ? m_track.LookAhead() : 0;
    const auto frame = static_cast<int32_t>(ZK::SoundEngine::ZkAudioSettings::FramesPerBuffer());
    if (frame > 0)
        early = frame * ((early + frame - 1) / frame);
    // The start delay the restart gives the instance is counted down by the started list's passes,
    // one a frame in the render pass, and the music clock advances once a frame before it (at the
    // frame's beginning). Asked between the two (the frame's start pass), the clock already stands
    // one advance ahead of the delays: the clip is placed from where the clock stood at the last
    // pass. Asked before the advance (the tick) or after the pass (a voice's frame), the clock and
    // the delays stand together.
    const CZkMusicPlayRecord* record = PlayRecord();
    const bool aheadOfDelays =
        record != nullptr && record->countDownPassesAtAdvance == SoundEngine::ZkVoiceLists::CountDownPasses();
    // The pre-entry length puts the segment's now on the timeline that the clip times use.
    const int64_t now = int64_t{Segment().NowInSegment()} + Segment().Segment().PreEntryLength() -
                        (aheadOfDelays ? record->frameAdvance : 0);
    if (now + early >= int64_t{clip.start} + clip.audibleLength)
        return false;
    lookAhead = early;
    const int64_t sinceStart = int64_t{clip.startOffset} + early + now - clip.start;
    // With startOffset 200, early 1024, now 2500, start 1000 and sourceDuration 3000, sinceStart
    // is 2724, which stays 2724 after wrapping. A restart before the clip's start reads from 0.
    position = sinceStart > 0 ? PositionInSource(sinceStart, clip.sourceDuration) : 0;
    return true;
}
} // namespace ZK::MusicEngine
