/*
 * Keeps the engine-wide voice command queue and the started-instance list in one file-local
 * global, with no lock. PostCommand appends commands tagged with the current launch number.
 * ProcessActive gives start commands their voices when a start was posted, then RunReadyGroups
 * walks the queue one launch group at a time: CheckStarts makes sure each start has a ready voice,
 * and RunGroup applies the ready commands through the render side and unlinks them. Every command
 * removal goes through Unlink, which tells a start command's instance that its start is gone.
 * UpdatePlaying walks the separate started list, where a dead instance leaves together with all
 * its commands.
 */
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"

#include "ZkAudiolib/Common/Containers/ZkFixedNodeStore.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/IZkRenderSide.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// Every queue node and every started-list entry comes from this pool, and each is given back to
// it.
constexpr ZkMemoryId kPool = ZkMemID_Processing;

struct PlayingEntry
{
    PlayingEntry* next;
    CZkPlayingInstance* instance;
};

// Invariants: tail is the last linked command, or null when head is null; queued counts the linked
// commands; playingTail and playingCount do the same for the started list.
struct VoiceQueue
{
    ZK::ZkFixedNodeStore<ZkVoiceCommand, kPool> nodes;
    ZkVoiceCommand* head = nullptr;
    ZkVoiceCommand* tail = nullptr;
    uint32_t queued = 0;
    uint32_t launchCounter = 0;
    uint32_t countDownPasses = 0;
    bool startPending = false;
    PlayingEntry* playingHead = nullptr;
    PlayingEntry* playingTail = nullptr;
    uint32_t playingCount = 0;
};

// One file-local instance serves the whole engine, so callers must already be serialized.
VoiceQueue g_queue;

// Unlinks node (whose predecessor is previous, null at the head) and gives it back.
void Unlink(ZkVoiceCommand* previous, ZkVoiceCommand* node)
{
    // Whichever path removes a start command, its instance hears that the command is gone before
    // the node is freed.
    if (node->IsStart() && node->instance != nullptr)
        node->instance->OnStartCommandGone();
    (previous != nullptr ? previous->next : g_queue.head) = node->next;
    // When the removed node was the last one, tail moves back to its predecessor, which is null if
    // it was the only node.
    if (g_queue.tail == node)
        g_queue.tail = previous;
    --g_queue.queued;
    g_queue.nodes.Destroy(node);
}

void RemoveCommandsOf(const CZkPlayingInstance* instance)
{
    ZkVoiceCommand* previous = nullptr;
    for (ZkVoiceCommand* node = g_queue.head; node != nullptr;)
    {
        // The next pointer is read first because Unlink destroys node.
        ZkVoiceCommand* next = node->next;
        if (node->instance == instance)
            Unlink(previous, node);
        else
            previous = node;
        node = next;
    }
}

void Execute(const ZkVoiceCommand& command, CZkVoice* voice)
{
    // The render side must be set before the queue runs any command.
    IZkRenderSide& render = *g_pRenderSide;
    switch (command.Code())
    {
    case ZkVoiceCommand_Play:
        render.Start(voice);
        break;
    // A paused play is a start followed at once by a pause, so the voice exists but stays silent
    // until a Resume.
    case ZkVoiceCommand_PlayPaused:
        render.Start(voice);
        render.Pause(voice);
        break;
    case ZkVoiceCommand_Pause:
        render.Pause(voice);
        break;
    case ZkVoiceCommand_Resume:
        render.Resume(voice);
        break;
    case ZkVoiceCommand_StopSource:
        // Stopping a source needs the command's instance to tell the render side which source of
        // the voice to stop.
        render.StopSourceOfContext(voice, *command.instance);
        break;
    case ZkVoiceCommand_ReevaluateSource:
        render.ReevaluateSource(voice);
        break;
    // Any other code runs nothing; the caller still unlinks the node.
    default:
        break;
    }
}

// The start commands whose instance has no voice yet ask for one. A dead instance that never had a
// voice ends here: nothing else would end it.
void GiveVoices()
{
    ZkVoiceCommand* previous = nullptr;
    for (ZkVoiceCommand* node = g_queue.head; node != nullptr;)
    {
        ZkVoiceCommand* next = node->next;
        // Every queued command is expected to carry an instance, because it is dereferenced
        // without a check.
        CZkPlayingInstance& instance = *node->instance;
        bool keep = true;
        // Only start commands whose instance has no voice are handled; all other nodes are kept as
        // they are.
        if (instance.Voice() == nullptr && node->IsStart())
        {
            if (instance.IsDead())
            {
                keep = false;
                Unlink(previous, node);
                // The node is unlinked before the end is posted, so the queue is consistent when
                // the instance ends.
                instance.PostEndNotification(1);
            }
            else if (g_pRenderSide->CreateVoice(instance) != ZK_Success)
            {
                // A failed voice creation drops only the start command; the instance is left as it
                // is.
                keep = false;
                Unlink(previous, node);
            }
        }
        if (keep)
            previous = node;
        node = next;
    }
}

enum class GroupCheck
{
    Ready,   // every start of the group has a ready voice
    Waiting, // a voice is not ready yet: the group waits for the next frame
    Changed, // a node was removed: the pass starts again from the head
};

// Step 1 of a group: its start commands must all have ready voices.
GroupCheck CheckStarts(ZkVoiceCommand* groupPrevious, ZkVoiceCommand* first, uint32_t launch)
{
    ZkVoiceCommand* previous = groupPrevious;
    // A group is the run of consecutive nodes sharing first's launch number; it ends at the first
    // node with a different number, or at the end of the queue.
    for (ZkVoiceCommand* node = first; node != nullptr && node->launch == launch; node = node->next)
    {
        if (node->IsStart() && !node->IsReady())
        {
            // Asked once a frame: a pass that starts over finds the group still waiting. Asked
            // again, a voice that waits for its first data would count the frame twice and hear
            // of its deadline early.
            if (node->IsWaiting())
                return GroupCheck::Waiting;
            CZkPlayingInstance& instance = *node->instance;
            CZkVoice* voice = instance.Voice();
            if (instance.IsDead())
            {
                // Stopped before its voice started: a voice ends the instance itself; without one
                // the end is posted here.
                Unlink(previous, node);
                if (voice == nullptr)
                    instance.PostEndNotification(1);
                // A removal can change where the group starts and ends, so the caller restarts the
                // whole pass from the head.
                return GroupCheck::Changed;
            }
            if (voice == nullptr)
            {
                Unlink(previous, node);
                return GroupCheck::Changed;
            }
            // There are three outcomes: ZK_Fail drops the command, ZK_NotReadyYet marks it waiting
            // for this frame, and any other result makes it ready.
            const ZKRESULT pending = g_pRenderSide->RemovePendingVoice(instance, voice);
            if (pending == ZK_Fail)
            {
                Unlink(previous, node);
                return GroupCheck::Changed;
            }
            if (pending == ZK_NotReadyYet)
            {
                node->SetWaiting(true);
                return GroupCheck::Waiting;
            }
            // The ready flag stays set across frames, so this voice is not asked again by later
            // passes.
            node->SetReady();
        }
        previous = node;
    }
    return GroupCheck::Ready;
}

// Step 2 of a group: ready commands run and leave; the others wait. Returns the last node kept.
ZkVoiceCommand* RunGroup(ZkVoiceCommand* groupPrevious, uint32_t launch)
{
    ZkVoiceCommand* previous = groupPrevious;
    ZkVoiceCommand* node = previous != nullptr ? previous->next : g_queue.head;
    while (node != nullptr && node->launch == launch)
    {
        ZkVoiceCommand* next = node->next;
        // Starts and ready commands act on the instance's own voice. Any other command looks up
        // the voice that plays its source. For example, a Pause posted before its instance got a
        // voice finds none and is dropped.
        CZkVoice* voice = node->IsStart() || node->IsReady() ? node->instance->Voice()
                                                             : g_pRenderSide->FindVoiceForSource(*node);
        if (!node->IsStart() && voice == nullptr)
        {
            Unlink(previous, node); // nothing to act on
        }
        else if (node->IsReady())
        {
            Execute(*node, voice);
            Unlink(previous, node);
        }
        else
        {
            // A kept node becomes the predecessor for the next unlink.
            previous = node;
        }
        node = next;
    }
    // If every node of the group left, this is still groupPrevious, so the caller continues from
    // the node that followed the group.
    return previous;
}

void RunReadyGroups()
{
    // Waiting flags are cleared once per frame, so each voice is asked at most once per frame even
    // when the pass restarts.
    for (ZkVoiceCommand* node = g_queue.head; node != nullptr; node = node->next)
        node->SetWaiting(false);
    ZkVoiceCommand* groupPrevious = nullptr;
    ZkVoiceCommand* first = g_queue.head;
    while (first != nullptr)
    {
        const uint32_t launch = first->launch;
        const GroupCheck check = CheckStarts(groupPrevious, first, launch);
        if (check == GroupCheck::Changed)
        {
            // Groups that already ran have left the queue, and waiting groups return Waiting at
            // once through their flag, so the restart only redoes cheap checks.
            groupPrevious = nullptr;
            first = g_queue.head;
            continue;
        }
        if (check == GroupCheck::Ready)
        {
            groupPrevious = RunGroup(groupPrevious, launch);
        }
        else
        {
            // A waiting group is stepped over as a whole, so later groups can still run in this
            // frame ahead of it.
            for (ZkVoiceCommand* node = first; node != nullptr && node->launch == launch; node = node->next)
                groupPrevious = node;
        }
        first = groupPrevious != nullptr ? groupPrevious->next : g_queue.head;
    }
}

void UnlinkPlaying(PlayingEntry* previous, PlayingEntry* entry)
{
    (previous != nullptr ? previous->next : g_queue.playingHead) = entry->next;
    if (g_queue.playingTail == entry)
        g_queue.playingTail = previous;
    --g_queue.playingCount;
    // Entries come from MemoryMgr::Malloc in AddPlaying, so they go back through Free and not
    // through the node store.
    ZK::MemoryMgr::Free(kPool, entry);
}
} // namespace

ZKRESULT ZkVoiceLists::Init()
{
    // Term runs first, so a second Init starts from an empty queue instead of leaking the old
    // nodes.
    Term();
    return g_queue.nodes.Init(kBlockNodes);
}

void ZkVoiceLists::Term()
{
    FreePlayingList();
    // Each node goes through Unlink, so the instance of every pending start command is told before
    // the store is freed.
    while (g_queue.head != nullptr)
        Unlink(nullptr, g_queue.head);
    g_queue.nodes.Term();
    // countDownPasses is not reset and keeps counting across Init and Term.
    g_queue.launchCounter = 0;
    g_queue.startPending = false;
}

ZKRESULT ZkVoiceLists::PostCommand(ZkVoiceCommandCode code, CZkPlayingInstance* instance)
{
    ZkVoiceCommand* node = g_queue.nodes.Create();
    if (node == nullptr)
        return ZK_Fail;
    node->instance = instance;
    // Commands posted between two raises of the counter share a group. For example, with the
    // counter at 3, a Play and a Pause both get launch 3, and a Play posted after
    // IncrementLaunchCounter gets 4.
    node->launch = g_queue.launchCounter;
    node->word = code;
    (g_queue.tail != nullptr ? g_queue.tail->next : g_queue.head) = node;
    g_queue.tail = node;
    ++g_queue.queued;
    // Codes below Pause are Play and PlayPaused, the starts; they make the next ProcessActive hand
    // out voices.
    if (code < ZkVoiceCommand_Pause)
        g_queue.startPending = true;
    return ZK_Success;
}

void ZkVoiceLists::RemoveInstance(CZkPlayingInstance* instance)
{
    // Commands go first, with their start notifications. Then the first matching entry is removed
    // and the walk stops, so a second entry for the same instance would stay.
    RemoveCommandsOf(instance);
    PlayingEntry* before = nullptr;
    for (PlayingEntry* entry = g_queue.playingHead; entry != nullptr; before = entry, entry = entry->next)
    {
        if (entry->instance == instance)
        {
            UnlinkPlaying(before, entry);
            break;
        }
    }
}

void ZkVoiceLists::ProcessActive()
{
    // Voices are handed out only when a start was posted since the last hand-out; groups run every
    // frame either way.
    if (g_queue.startPending)
        ProcessActiveNodes();
    RunReadyGroups();
}

void ZkVoiceLists::ProcessActiveNodes()
{
    GiveVoices();
    g_queue.startPending = false;
}

ZKRESULT ZkVoiceLists::AddPlaying(CZkPlayingInstance* instance)
{
    // The memory is raw and is filled by the aggregate assignment below.
    auto* entry = static_cast<PlayingEntry*>(ZK::MemoryMgr::Malloc(kPool, sizeof(PlayingEntry)));
    if (entry == nullptr)
        return ZK_InsufficientMemory;
    *entry = PlayingEntry{nullptr, instance};
    (g_queue.playingTail != nullptr ? g_queue.playingTail->next : g_queue.playingHead) = entry;
    g_queue.playingTail = entry;
    ++g_queue.playingCount;
    return ZK_Success;
}

void ZkVoiceLists::UpdatePlaying(uint32_t frames)
{
    // The pass is counted before the walk, even when the list is empty.
    ++g_queue.countDownPasses;
    PlayingEntry* previous = nullptr;
    for (PlayingEntry* entry = g_queue.playingHead; entry != nullptr;)
    {
        PlayingEntry* next = entry->next;
        CZkPlayingInstance& instance = *entry->instance;
        if (instance.IsDead())
        {
            // This flag is read before RemoveCommandsOf drops the instance's start command.
            const bool startWaited = instance.StartQueued();
            RemoveCommandsOf(&instance);
            if (startWaited && instance.Voice() == nullptr)
                instance.PostEndNotification(1); // killed before its voice: its end comes from here
            UnlinkPlaying(previous, entry);
        }
        else
        {
            // Only live instances count down; the amount derived from frames is worked out by the
            // instance.
            instance.CountDownStartDelay(frames);
            previous = entry;
        }
        entry = next;
    }
}

void ZkVoiceLists::FreePlayingList()
{
    // Removing the head each time leaves counts and tail consistent at every step.
    while (g_queue.playingHead != nullptr)
        UnlinkPlaying(nullptr, g_queue.playingHead);
}

void ZkVoiceLists::IncrementLaunchCounter()
{
    ++g_queue.launchCounter;
}
uint32_t ZkVoiceLists::LaunchCounter()
{
    return g_queue.launchCounter;
}
uint32_t ZkVoiceLists::CountDownPasses()
{
    return g_queue.countDownPasses;
}
uint32_t ZkVoiceLists::QueuedCount()
{
    return g_queue.queued;
}
bool ZkVoiceLists::StartPending()
{
    return g_queue.startPending;
}
// This is null when the queue is empty; the list is walked through next.
const ZkVoiceCommand* ZkVoiceLists::FirstCommand()
{
    return g_queue.head;
}
uint32_t ZkVoiceLists::PlayingCount()
{
    return g_queue.playingCount;
}
} // namespace ZK::SoundEngine
