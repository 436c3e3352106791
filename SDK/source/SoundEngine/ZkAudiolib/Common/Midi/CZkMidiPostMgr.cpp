/*
 * Turns posted MIDI events into timed playback through one global manager driven by the
 * begin-render callback. Posts are queued on a target keyed by node, game object and playing ID.
 * Each frame, unpaused targets hand over their due events into a dispatch list. Targets left idle
 * are then ended and unlinked. The dispatch list is then processed in order, followed by the
 * notes. Targets form a singly linked list through pNextTarget, and each dispatch entry holds a
 * reference to its target until its event has been processed.
 */
#include "ZkAudiolib/Common/Midi/CZkMidiPostMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Midi/ZkMidiDispatchOrder.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Midi/CZkMidiPostTarget.h"
#include "ZkAudiolib/Common/Plugins/GlobalCallbacks.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <cstring>

namespace ZK::SoundEngine
{
// Set only by Create and cleared only by Destroy, so at most one manager is registered with the
// callback at a time.
CZkMidiPostMgr* g_pMidiPostMgr = nullptr;

namespace
{
bool IsDispatchedType(uint8_t type)
{
    // Channel-voice types below 0xF0 and the engine's command type pass; system messages at 0xF0
    // and above never reach dispatch.
    return (type >= ZkMidiEventType_NoteOff && type < 0xF0) || type == ZkMidiEventType_Command;
}
} // namespace

CZkMidiPostMgr* CZkMidiPostMgr::Create()
{
    if (g_pMidiPostMgr != nullptr)
        return g_pMidiPostMgr;
    CZkMidiPostMgr* manager = ZK::ZkNew<CZkMidiPostMgr>(kPool);
    if (manager == nullptr)
        return nullptr;
    // The manager is its own callback cookie; if registration fails, it is deleted rather than
    // left unregistered.
    if (GlobalCallbacks::Register(&OnFrame, ZK::ZkGlobalCallbackLocation_BeginRender, manager, 0) != ZK_Success)
    {
        ZK::ZkDelete(kPool, manager);
        return nullptr;
    }
    g_pMidiPostMgr = manager;
    return manager;
}

void CZkMidiPostMgr::Destroy()
{
    CZkMidiPostMgr* manager = g_pMidiPostMgr;
    if (manager == nullptr)
        return;
    // Unregistering before the delete keeps OnFrame from being called with a freed cookie.
    GlobalCallbacks::Unregister(&OnFrame, ZK::ZkGlobalCallbackLocation_BeginRender);
    g_pMidiPostMgr = nullptr;
    ZK::ZkDelete(kPool, manager);
}

CZkMidiPostMgr::~CZkMidiPostMgr()
{
    EndTargets([](const CZkMidiPostTarget&) { return true; });
    m_dispatch.Term();
    Term();
}

void CZkMidiPostMgr::OnFrame(ZK::IZkGlobalPluginContext*, ZK::ZkGlobalCallbackLocation, void* cookie)
{
    auto* manager = static_cast<CZkMidiPostMgr*>(cookie);
    // Sample time of the frame about to render: the event manager's counter plus one, times the
    // frame size. For example, a counter of 9 and 512 frames give 5120; with no event manager the
    // frame counts as 1.
    const uint64_t frame = EngineEvents::HasEventManager() ? uint64_t{EngineEvents::FrameCounter()} + 1 : 1;
    const uint32_t frames = ZkAudioSettings::FramesPerBuffer();
    manager->m_frameSampleTime = frame * frames;
    manager->AdvanceFrame(frames);
}

uint32_t CZkMidiPostMgr::TargetCount() const
{
    uint32_t count = 0;
    for (const CZkMidiPostTarget* target = m_targets; target != nullptr;
         target = static_cast<const CZkMidiPostTarget*>(target->pNextTarget))
        ++count;
    return count;
}

CZkMidiPostTarget* CZkMidiPostMgr::FindTarget(ZkUniqueID nodeID, ZkPlayingID playingID,
                                              const CZkRegisteredObj* object) const
{
    for (CZkMidiPostTarget* target = m_targets; target != nullptr;
         target = static_cast<CZkMidiPostTarget*>(target->pNextTarget))
    {
        // A playing ID of 0 accepts any playing ID, so the first match in the list is returned;
        // new targets are pushed at the head, so this is the most recently added.
        if (target->NodeID() == nodeID && target->GameObject() == object &&
            (playingID == 0 || target->PlayingID() == playingID))
            return target;
    }
    return nullptr;
}

void CZkMidiPostMgr::PostMidiEvents(ZkUniqueID nodeID, ZkGameObjectID gameObject, ZkPlayingID playingID,
                                    const ZkMIDIPost* posts, uint32_t count, bool absolute)
{
    // Posts for node 0, for all game objects, without a registry or without data are ignored.
    if (nodeID == 0 || gameObject == ZK_ALL_GAME_OBJECTS || g_pRegistryMgr == nullptr || posts == nullptr)
        return;
    CZkRegisteredObj* object = g_pRegistryMgr->GetObj(gameObject);
    if (object == nullptr)
        return;
    CZkMidiPostTarget* target = FindTarget(nodeID, playingID, object);
    if (target == nullptr)
    {
        // Without a playing ID, a post can only reach an existing target.
        if (playingID == 0)
            return;
        target = CZkMidiPostTarget::Create(*this, object, nodeID, playingID);
        if (target == nullptr)
            return;
        // A target that fails Init is released and never linked, so these posts are dropped.
        if (target->Init() != ZK_Success)
        {
            target->Release();
            return;
        }
        target->pNextTarget = m_targets;
        m_targets = target;
    }
    if (target->IsStopped())
        return;
    // Absolute offsets further ahead than this many samples are treated as already due.
    const uint64_t longestWait = uint64_t{ZkAudioSettings::SampleRate()} * kLongestWaitSeconds;
    for (uint32_t i = 0; i < count; ++i)
    {
        ZkMIDIPost post;
        // Copied byte by byte, so the posts array needs no particular alignment.
        std::memcpy(&post, reinterpret_cast<const uint8_t*>(posts) + i * sizeof(ZkMIDIPost), sizeof(post));
        // A relative offset keeps only its low 32 bits.
        uint64_t offset = post.offset & UINT32_MAX;
        if (absolute)
        {
            // For example, a post at 5000 with a frame time of 5120 becomes 2^64 - 120, which
            // exceeds the longest wait and is clamped to 0, so it plays at the start of the frame.
            offset = post.offset - m_frameSampleTime; // an offset already past wraps far ahead
            if (offset > longestWait)
                offset = 0;
        }
        (void)target->Enqueue(post.event, static_cast<uint32_t>(offset)); // out of memory: this post is dropped
    }
}

void CZkMidiPostMgr::AddToDispatch(CZkMidiPostTarget& target, const ZkMIDIEvent& event, uint32_t offset, uint32_t order)
{
    const uint32_t at = ZkMidiDispatchOrder::Position(m_dispatch, offset, order);
    // Each queued entry holds one reference to its target, so the target outlives its own end
    // until AdvanceFrame processes and releases the entry.
    if (m_dispatch.Insert(at, DispatchEntry{&target, event, offset, order}) != nullptr)
        target.AddRef(); // else the event is dropped: the list cannot grow
}

void CZkMidiPostMgr::AdvanceFrame(uint32_t frames)
{
    for (CZkMidiPostTarget* target = m_targets; target != nullptr;
         target = static_cast<CZkMidiPostTarget*>(target->pNextTarget))
    {
        if (target->IsPaused())
            continue;
        // Phase one: each unpaused target gives up the events due within these frames, and only
        // dispatched types from targets not yet stopped are queued.
        target->TakeFrame(frames, [&](const ZkMIDIEvent& event, uint32_t offset) {
            if (IsDispatchedType(event.type) && !target->IsStopped())
                AddToDispatch(*target, event, offset, 0);
        });
    }

    CZkMidiPostTarget* before = nullptr;
    for (CZkMidiPostTarget* target = m_targets; target != nullptr;)
    {
        // The next link is read first because EndTarget clears it and may free the target.
        auto* next = static_cast<CZkMidiPostTarget*>(target->pNextTarget);
        // Phase two: a target ends when it is not kept alive, its list link is its only reference
        // and its queue is empty; a target with pending dispatch entries holds extra references
        // and survives this pass.
        const bool finished = (target->TargetFlags() & CZkMidiPostTarget::kKeepAlive) == 0 &&
                              target->RefCount() == 1 && !target->HasQueuedEvents();
        if (finished)
            EndTarget(target, before);
        else
            before = target;
        target = next;
    }

    for (uint32_t i = 0; i < m_dispatch.Length(); ++i)
    {
        DispatchEntry& entry = m_dispatch[i];
        // Phase three: events play in dispatch-list order and each entry's reference is dropped
        // afterward; RemoveAll waits until the loop ends.
        ProcessEvent(*entry.target, entry.event, entry.offset, false);
        entry.target->Release();
    }
    m_dispatch.RemoveAll();
    ProcessNotes(frames);
}

void CZkMidiPostMgr::EndTarget(CZkMidiPostTarget* target, CZkMidiPostTarget* before)
{
    // The target is stopped while still linked; the list's reference is released last, because
    // that release may free the target.
    StopTarget(*target);
    if (before != nullptr)
        before->pNextTarget = target->pNextTarget;
    else
        m_targets = static_cast<CZkMidiPostTarget*>(target->pNextTarget);
    target->pNextTarget = nullptr;
    target->MarkStopped();
    target->ClearQueue();
    ForgetRecordOf(*target);
    target->Release();
}

template <typename Match>
void CZkMidiPostMgr::EndTargets(Match match)
{
    CZkMidiPostTarget* before = nullptr;
    for (CZkMidiPostTarget* target = m_targets; target != nullptr;)
    {
        auto* next = static_cast<CZkMidiPostTarget*>(target->pNextTarget);
        if (match(*target))
            EndTarget(target, before);
        else
            before = target;
        target = next;
    }
}

bool CZkMidiPostMgr::HasOtherTargetFor(const ZkMidiChannelState& record, const CZkMidiTarget& except) const
{
    for (const CZkMidiPostTarget* target = m_targets; target != nullptr;
         target = static_cast<const CZkMidiPostTarget*>(target->pNextTarget))
    {
        // The excluded target is skipped by address, so only another target for the same record
        // counts.
        if (target != &except && record.IsFor(target->Node(), target->GameObject(), target->PlayingID()))
            return true;
    }
    return false;
}

ZKRESULT CZkMidiPostMgr::StopMidiOnEvent(ZkUniqueID nodeID, ZkGameObjectID gameObject, ZkPlayingID playingID)
{
    EndTargets([&](const CZkMidiPostTarget& target) {
        // Node 0, ZK_ALL_GAME_OBJECTS and playing ID 0 each match anything. For example, (0,
        // ZK_ALL_GAME_OBJECTS, 7) ends every target with playing ID 7.
        return (nodeID == 0 || target.NodeID() == nodeID) &&
               (gameObject == ZK_ALL_GAME_OBJECTS ||
                (target.GameObject() != nullptr && target.GameObject()->ID() == gameObject)) &&
               (playingID == 0 || target.PlayingID() == playingID);
    });
    return ZK_Success;
}

ZKRESULT CZkMidiPostMgr::ExecuteActionOnPlayingID(uint32_t action, ZkPlayingID playingID)
{
    if (action == kActionStop)
        return StopMidiOnEvent(0, ZK_ALL_GAME_OBJECTS, playingID);
    // Actions other than stop, pause and resume succeed without doing anything.
    if (action != kActionPause && action != kActionResume)
        return ZK_Success;
    for (CZkMidiPostTarget* target = m_targets; target != nullptr;
         target = static_cast<CZkMidiPostTarget*>(target->pNextTarget))
    {
        if (playingID != 0 && target->PlayingID() != playingID)
            continue;
        // A paused target is skipped in phase one of AdvanceFrame, so its queued events wait
        // instead of playing.
        target->SetPaused(action == kActionPause);
        if (action == kActionPause)
            PauseTarget(*target);
        else
            ResumeTarget(*target);
    }
    return ZK_Success;
}
} // namespace ZK::SoundEngine
