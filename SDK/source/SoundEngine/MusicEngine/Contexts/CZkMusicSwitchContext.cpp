/*
 * Plays a music switch container: subscribers follow each of the container's arguments, Decide
 * resolves their values through the container's tree to a destination node, and the switch keeps a
 * linked chain of entries, each holding a chain context (segment sequence, playlist, nested switch
 * or silence) placed at a time offset. A changed argument goes through OnArgumentChanged, which
 * defers the change while a switch above has a transition pending; otherwise it creates the new
 * destination and schedules it. Process walks the chain each frame: it starts and stops entries at
 * their times, processes the ones sounding and frees spent ones. Nested switches share one store
 * of saved child state held by the root switch, and the cursor methods descend one chain entry per
 * switch level.
 */
#include "MusicEngine/Contexts/CZkMusicSwitchContext.h"

#include "MusicEngine/CZkMusicPlaylistContainer.h"
#include "MusicEngine/CZkMusicSegment.h"
#include "MusicEngine/CZkMusicSwitchContainer.h"
#include "MusicEngine/Contexts/CZkMusicPlaylistContext.h"
#include "MusicEngine/Contexts/CZkMusicSegmentContext.h"
#include "MusicEngine/Contexts/CZkMusicSegmentSequenceContext.h"
#include "MusicEngine/Contexts/CZkMusicSilenceContext.h"
#include "MusicEngine/Contexts/MusicTimeUnits.h"
#include "MusicEngine/Contexts/ZkMusicCursor.h"
#include "MusicEngine/Contexts/ZkSwitchArgumentSubscriber.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCOverrideFilter.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <new>

namespace ZK::MusicEngine
{
namespace
{
constexpr ZkMemoryId kSwitchPool = ZkMemID_Default;
// When the child store is full it grows by four records: capacity 0, 4, 8, ...
constexpr uint32_t kChildStoreGrowth = 4;
// Callback bit tested in Process: when the play asked for it, a root switch reports each
// transition it reaches.
constexpr uint32_t kSwitchTransitionCallback = 0x4000;
} // namespace

CZkMusicSwitchContext* CZkMusicSwitchContext::Create(CZkMusicSwitchContext* parentSwitch, CZkMusicSwitchContainer& container,
                                                     CZkRegisteredObj* gameObject, const ZkMusicPlayInfo& playInfo,
                                                     uint8_t option)
{
    // The cursor crosses one level per switch context from the root: none deeper than it keeps.
    if (parentSwitch != nullptr && parentSwitch->SwitchDepth() >= ZkMusicCursor::kMaxLevels)
        return nullptr;
    return CreateStarted<CZkMusicSwitchContext>(gameObject, playInfo, option, parentSwitch, container);
}

CZkMusicSwitchContext::CZkMusicSwitchContext(CZkMusicSwitchContext* parentSwitch, CZkMusicSwitchContainer& container)
    : CZkMusicChainContext(parentSwitch), m_container(container), m_parentSwitch(parentSwitch)
{
    // Balanced by the Release in the destructor.
    m_container.AddRef();
    if (parentSwitch != nullptr)
        m_switchDepth = parentSwitch->SwitchDepth() + 1;
}

CZkMusicSwitchContext::~CZkMusicSwitchContext()
{
    DestroySubscribers();
    // Each remaining entry is freed, which drops its context, before the container reference goes.
    while (ZkSwitchChainEntry* entry = m_head)
    {
        m_head = entry->next;
        FreeEntry(entry);
    }
    FreeChildStore();
    m_container.Release();
}

CZkRegisteredObj* CZkMusicSwitchContext::GameObject() const
{
    return playRecord != nullptr ? playRecord->gameObject : nullptr;
}

CZkMusicNode* CZkMusicSwitchContext::GetNode() const
{
    return &m_container;
}

// --- Start and arguments ---

ZKRESULT CZkMusicSwitchContext::Start(CZkRegisteredObj* gameObject, const ZkMusicPlayInfo& playInfo, uint8_t option)
{
    const ZKRESULT attached = Attach(gameObject, playInfo, option);
    // Nothing has been allocated yet, so returning here leaves nothing to undo.
    if (attached != ZK_Success)
        return attached;
    const uint32_t count = m_container.ArgumentCount();
    if (count > 0)
    {
        // One block: the subscribers, then the path of their values that Decide hands the tree.
        const size_t subscribersSize = sizeof(ZkSwitchArgumentSubscriber) * count;
        // One allocation holds count subscribers followed by count uint32 path values;
        // DestroySubscribers frees it through m_subscribers, so m_decisionPath is never freed on
        // its own.
        void* memory = ZK::MemoryMgr::Malloc(kSwitchPool, subscribersSize + sizeof(uint32_t) * count);
        if (memory == nullptr)
            return ZK_InsufficientMemory;
        m_subscribers = static_cast<ZkSwitchArgumentSubscriber*>(memory);
        m_decisionPath = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + subscribersSize);
    }
    const ZkPlayingID playingID = playRecord != nullptr ? playRecord->PlayingID() : 0;
    for (uint32_t index = 0; index < count; ++index)
    {
        auto* subscriber = new (&m_subscribers[index]) ZkSwitchArgumentSubscriber(*this, index);
        // The count goes up right after each construction, so DestroySubscribers destroys exactly
        // the subscribers built, even when a later Register fails and Start returns early.
        ++m_subscriberCount;
        // Kind 1 marks a state argument; OnGroupValueChanged applies its game object and override
        // checks only to kind 0.
        subscriber->kind = m_container.ArgumentKind(index) == CZkMusicSwitchContainer::kArgumentState ? 1u : 0u;
        const ZKRESULT registered = subscriber->Register(m_container.ArgumentGroup(index), subscriber->kind);
        if (registered != ZK_Success)
            return registered;
        (void)playingID;
        // Seeded with the current group value so Decide has a full path before any change arrives.
        subscriber->currentValue =
            SoundEngine::CZkGroupSubscriber::GetGroupValue(GameObject(), m_container.ArgumentGroup(index), subscriber->kind);
    }
    // This reference is held while the subscribers live; OnStopped gives it back once, keyed by
    // the flag.
    AddRef();
    m_flags |= kFlagSubscribersHoldReference;
    // A nested switch starts directly on its decided destination; a root starts on silence (id 0)
    // and then follows its arguments, scheduling the move from the silence to the destination.
    if (parent != nullptr)
        return InitialChain(false);
    const ZKRESULT initial = InitialChain(true);
    if (initial == ZK_Success && IsBeforeStopping())
        FollowArguments(ZkSwitchRequest{});
    return initial;
}

void CZkMusicSwitchContext::DestroySubscribers()
{
    for (uint32_t index = 0; index < m_subscriberCount; ++index)
        m_subscribers[index].~ZkSwitchArgumentSubscriber();
    if (m_subscribers != nullptr)
        ZK::MemoryMgr::Free(kSwitchPool, m_subscribers);
    m_subscribers = nullptr;
    m_decisionPath = nullptr;
    m_subscriberCount = 0;
}

ZkUniqueID CZkMusicSwitchContext::Decide() const
{
    // Every subscriber has its place in the path, whatever the number of arguments.
    for (uint32_t index = 0; index < m_subscriberCount; ++index)
        m_decisionPath[m_subscribers[index].argumentIndex] = m_subscribers[index].currentValue;
    return m_container.Tree().ResolvePath(m_container.ID(), m_decisionPath, m_subscriberCount, 0, nullptr, nullptr);
}

void ZkSwitchArgumentSubscriber::OnGroupValueChanged(ZkUniqueID value, const ZkRTPCKey& key,
                                                     const SoundEngine::CZkRTPCOverrideFilter* filter)
{
    if (kind != 1)
    {
        // Changes aimed at another game object, or overridden for this play's key, are ignored; a
        // key without a game object passes.
        ZkRTPCKey playKey = ZkRTPCKey::ForObject(m_context.GameObject(),
                                                 m_context.playRecord != nullptr ? m_context.playRecord->PlayingID() : 0);
        if (key.gameObject != nullptr && key.gameObject != playKey.gameObject)
            return;
        if (filter != nullptr && filter->IsOverridden(playKey))
            return;
    }
    // A value equal to the current one is a duplicate and changes nothing.
    if (value == currentValue)
        return;
    currentValue = value;
    m_context.OnArgumentChanged();
}

void CZkMusicSwitchContext::OnArgumentChanged()
{
    // The extra reference keeps this switch alive while FollowArguments creates and drops
    // contexts.
    AddRef();
    // AnyAncestorPending on the parent covers the parent and every switch above it.
    if (m_parentSwitch != nullptr && m_parentSwitch->AnyAncestorPending())
    {
        // The switch above is moving: this change waits until its transition is reached.
        m_flags |= kFlagChangePending;
        Release();
        return;
    }
    m_flags &= static_cast<uint8_t>(~kFlagChangePending);
    if (IsBeforeStopping())
        FollowArguments(ZkSwitchRequest{});
    // Once this switch stands on its last entry and nothing above is moving, each entry's context
    // gets to apply the change it deferred, so deferred changes cascade down level by level.
    if (m_current != nullptr && m_current->next == nullptr && !AnyAncestorPending())
        for (ZkSwitchChainEntry* entry = m_head; entry != nullptr; entry = entry->next)
            entry->context->ProcessPendingSwitch();
    Release();
}

void CZkMusicSwitchContext::ProcessPendingSwitch()
{
    // Only a playing or just-created switch applies a deferred change.
    if (PlayState() != kPlaying && PlayState() != kCreated)
        return;
    AddRef();
    if ((m_flags & kFlagChangePending) != 0)
    {
        m_flags &= static_cast<uint8_t>(~kFlagChangePending);
        if (IsBeforeStopping())
            FollowArguments(ZkSwitchRequest{});
    }
    if (m_current != nullptr && m_current->next == nullptr && !AnyAncestorPending())
        for (ZkSwitchChainEntry* entry = m_head; entry != nullptr; entry = entry->next)
            entry->context->ProcessPendingSwitch();
    Release();
}

void CZkMusicSwitchContext::FollowArguments(const ZkSwitchRequest& request)
{
    const ZkUniqueID destinationID = Decide();
    CZkMusicChainContext* destination = CreateDestination(destinationID);
    if (destination == nullptr)
        return;
    ScheduleSwitch(destinationID, request, destination);
    DropContext(destination);
}

// A level is pending when its current entry is not the last in its chain: a later entry is
// scheduled but not yet reached. This switch itself is checked first.
bool CZkMusicSwitchContext::AnyAncestorPending() const
{
    for (const CZkMusicSwitchContext* level = this; level != nullptr; level = level->m_parentSwitch)
        if (level->m_current != nullptr && level->m_current->next != nullptr)
            return true;
    return false;
}

// --- Destinations ---

CZkMusicChainContext* CZkMusicSwitchContext::CreateDestination(ZkUniqueID id)
{
    CZkRegisteredObj* gameObject = GameObject();
    // Without a play record the destination gets default play info and option 0.
    const ZkMusicPlayInfo playInfo = playRecord != nullptr ? playRecord->playInfo : ZkMusicPlayInfo{};
    const uint8_t option = playRecord != nullptr ? playRecord->option : 0;
    CZkMusicChainContext* context = nullptr;
    SoundEngine::CZkHierarchyNode* node = nullptr;
    // Id 0, from silenceFirst or a tree that resolved nothing, skips the lookup and leads to
    // silence.
    if (id != 0 && SoundEngine::g_pObjectIndex != nullptr)
        node = static_cast<SoundEngine::CZkHierarchyNode*>(SoundEngine::g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (node != nullptr)
    {
        if (node->Category() == kCategoryMusicSegment)
        {
            CZkMusicSegmentSequenceContext* sequence = static_cast<CZkMusicSegment*>(node)->CreateSequenceContext(this);
            context = sequence;
            // A sequence that fails to start is dropped, which nulls context, so silence takes its
            // place below.
            if (sequence != nullptr && sequence->Start(gameObject, playInfo, option) != ZK_Success)
                DropContext(context);
        }
        else if (node->Category() == kCategoryMusicPlaylist)
        {
            context = CZkMusicPlaylistContext::Create(this, *static_cast<CZkMusicPlaylistContainer*>(node), gameObject, playInfo,
                                                      option);
        }
        else if (node->Category() == kCategoryMusicSwitch)
        {
            context = Create(this, *static_cast<CZkMusicSwitchContainer*>(node), gameObject, playInfo, option);
        }
        // Gives back the reference GetNodePtrAndAddRef took on the node.
        node->Release();
    }
    if (context != nullptr)
        return context;
    // A missing node, an unknown category or a failed creation all fall back to silence; null
    // comes back only if silence cannot be created either.
    return CZkMusicSilenceContext::Create(*this, gameObject, playInfo, option);
}

CZkMusicChainContext::PrepareResult CZkMusicSwitchContext::PrepareDestination(CZkMusicChainContext& context,
                                                                              const ZkMusicEnterSide& enter, int32_t seek,
                                                                              ZkUniqueID suppliedCue, int32_t& lookAhead,
                                                                              ZkUniqueID& cue)
{
    // Outputs are zeroed first, so for silence the caller sees no look-ahead and no cue.
    lookAhead = 0;
    cue = 0;
    if (context.GetNode() == nullptr)
        return PrepareResult::kPrepared; // silence: nothing to start ahead
    // A local copy, because PrepareWithEntry may move the position and the caller's seek must stay
    // as it was.
    int32_t position = seek;
    return context.PrepareWithEntry(enter, position, false, suppliedCue, lookAhead, cue);
}

CZkMusicChainContext::PrepareResult CZkMusicSwitchContext::PrepareWithEntry(const ZkMusicEnterSide& entry, int32_t& seekPosition,
                                                                            bool, ZkUniqueID suppliedCue, int32_t& lookAhead,
                                                                            ZkUniqueID& cueID)
{
    lookAhead = 0;
    cueID = 0;
    // An empty chain has nothing to prepare.
    if (m_head == nullptr)
        return PrepareResult::kNothingPrepared;
    // A switch prepared as a destination prepares its head entry in turn, so preparation descends
    // through nested switches.
    return PrepareDestination(*m_head->context, entry, seekPosition, suppliedCue, lookAhead, cueID);
}

ZkSwitchChainEntry* CZkMusicSwitchContext::NewEntry(CZkMusicChainContext* context)
{
    void* memory = ZK::MemoryMgr::Malloc(ZkSwitchChainEntry::kPool, sizeof(ZkSwitchChainEntry));
    if (memory == nullptr)
        return nullptr;
    auto* entry = new (memory) ZkSwitchChainEntry;
    entry->context = context;
    return entry;
}

void CZkMusicSwitchContext::DropContext(CZkMusicChainContext*& context)
{
    if (context == nullptr)
        return;
    // The caller's pointer is nulled first, so an entry freed through FreeEntry no longer refers
    // to the context.
    CZkMusicChainContext* dropped = context;
    context = nullptr;
    // A context already stopping (or stopped) keeps the stop it has: its clips render this frame up
    // to their stop offsets, and a stop at 0 now would silence the whole frame (an inner switch
    // left on an exit point lost the samples of that frame before the point).
    if (dropped->IsBeforeStopping())
        dropped->Stop(0);
    // Only the entry's reference is given back. The context stays linked under this switch: what
    // plays below it (a clip still ending holds its track, the track its segment, ...) may keep it
    // alive past this switch's last entry, and its link is what keeps this switch alive as long;
    // its own last release unlinks it. Unlinked here, it would release into a freed parent.
    dropped->Release();
}

void CZkMusicSwitchContext::FreeEntry(ZkSwitchChainEntry* entry)
{
    // The entry's context is dropped before the entry itself is destroyed and returned to its
    // pool.
    DropContext(entry->context);
    entry->~ZkSwitchChainEntry();
    ZK::MemoryMgr::Free(ZkSwitchChainEntry::kPool, entry);
}

// A new single-entry chain is built while the old chain is set aside; when the destination cannot
// be prepared the old chain is put back and ZK_Fail returned, and only on success are the old
// entries freed. The AddRef and Release around this keep the switch alive while contexts are
// dropped.
ZKRESULT CZkMusicSwitchContext::InitialChain(bool silenceFirst)
{
    AddRef();
    ZkSwitchChainEntry* setAside = m_head;
    m_head = m_tail = m_current = nullptr;
    m_flags &= static_cast<uint8_t>(~kFlagChangePending);
    CZkMusicChainContext* destination = CreateDestination(silenceFirst ? 0 : Decide());
    ZkSwitchChainEntry* entry = destination != nullptr ? NewEntry(destination) : nullptr;
    bool prepared = false;
    if (entry != nullptr)
    {
        int32_t lookAhead = 0;
        ZkUniqueID cue = 0;
        prepared = PrepareDestination(*destination, ZkMusicEnterSide{}, 0, 0, lookAhead, cue) == PrepareResult::kPrepared;
    }
    if (!prepared)
    {
        // With an entry, FreeEntry drops its context; without one, the destination (possibly null)
        // is dropped directly.
        if (entry != nullptr)
            FreeEntry(entry);
        else
            DropContext(destination);
        m_head = m_tail = setAside;
        m_current = setAside;
        Release();
        return ZK_Fail;
    }
    m_head = m_tail = m_current = entry;
    while (ZkSwitchChainEntry* old = setAside)
    {
        setAside = old->next;
        FreeEntry(old);
    }
    Release();
    return ZK_Success;
}

void CZkMusicSwitchContext::RemoveAfter(ZkSwitchChainEntry* entry, ZkSwitchChainEntry*& removed)
{
    // With a null entry the whole chain is detached; otherwise everything after entry. A to B to C
    // with RemoveAfter(A) leaves A as tail and puts B to C in front of the removed list.
    ZkSwitchChainEntry*& link = entry != nullptr ? entry->next : m_head;
    ZkSwitchChainEntry* first = link;
    if (first == nullptr)
        return;
    link = nullptr;
    m_tail = entry;
    for (ZkSwitchChainEntry* walk = first; walk != nullptr; walk = walk->next)
    {
        // m_current falls back to the kept entry when it was among those removed, and a removed
        // m_lastScheduled is cleared, so neither points outside the chain.
        if (walk == m_current)
            m_current = entry;
        if (walk == m_lastScheduled)
            m_lastScheduled = nullptr;
    }
    ZkSwitchChainEntry* last = first;
    while (last->next != nullptr)
        last = last->next;
    last->next = removed;
    removed = first;
}

ZkUniqueID CZkMusicSwitchContext::NodeIDOf(const ZkSwitchChainEntry& entry) const
{
    const CZkMusicNode* node = entry.context != nullptr ? entry.context->GetNode() : nullptr;
    // An entry without a context, or with silence, gives 0.
    return node != nullptr ? node->ID() : 0;
}

// --- Child store ---

CZkMusicSwitchContext& CZkMusicSwitchContext::StoreOwner()
{
    // The root switch owns the store, so a nested switch created again later finds what an earlier
    // one of the same id saved.
    CZkMusicSwitchContext* owner = this;
    while (owner->m_parentSwitch != nullptr)
        owner = owner->m_parentSwitch;
    return *owner;
}

CZkMusicSwitchContext::ChildRecord* CZkMusicSwitchContext::FindOrAddChild(ZkUniqueID id)
{
    // An existing record for the id is reused, so each id has at most one record.
    for (uint32_t index = 0; index < m_childCount; ++index)
        if (m_children[index].id == id)
            return &m_children[index];
    if (m_childCount == m_childCapacity)
    {
        // The records are copied into a larger block before the old one is freed; when the
        // allocation fails, null comes back and the store is unchanged.
        const uint32_t capacity = m_childCapacity + kChildStoreGrowth;
        void* memory = ZK::MemoryMgr::Malloc(kSwitchPool, sizeof(ChildRecord) * capacity);
        if (memory == nullptr)
            return nullptr;
        auto* grown = static_cast<ChildRecord*>(memory);
        for (uint32_t index = 0; index < m_childCount; ++index)
            new (&grown[index]) ChildRecord(m_children[index]);
        if (m_children != nullptr)
            ZK::MemoryMgr::Free(kSwitchPool, m_children);
        m_children = grown;
        m_childCapacity = capacity;
    }
    ChildRecord* record = new (&m_children[m_childCount++]) ChildRecord;
    record->id = id;
    return record;
}

void CZkMusicSwitchContext::FreeChildStore()
{
    // Saved states that hold a block give it back before the storage is freed.
    for (uint32_t index = 0; index < m_childCount; ++index)
        if (m_children[index].state.block != nullptr)
            m_children[index].state.Release();
    if (m_children != nullptr)
        ZK::MemoryMgr::Free(kSwitchPool, m_children);
    m_children = nullptr;
    m_childCount = m_childCapacity = 0;
}

bool CZkMusicSwitchContext::StoreChildState(ZkUniqueID id, const ZkPlaylistSavedState& state)
{
    CZkMusicSwitchContext& owner = StoreOwner();
    ChildRecord* record = owner.FindOrAddChild(id);
    if (record == nullptr)
        return false;
    // Replacing a saved state releases the previous block first.
    if (record->state.block != nullptr)
        record->state.Release();
    record->state = state;
    return true;
}

const ZkPlaylistSavedState* CZkMusicSwitchContext::FindChildState(ZkUniqueID id)
{
    CZkMusicSwitchContext& owner = StoreOwner();
    for (uint32_t index = 0; index < owner.m_childCount; ++index)
        if (owner.m_children[index].id == id)
            return owner.m_children[index].state.block != nullptr ? &owner.m_children[index].state : nullptr;
    return nullptr;
}

void CZkMusicSwitchContext::StoreChildValues(ZkUniqueID id, int32_t valueA, int32_t valueB)
{
    ChildRecord* record = StoreOwner().FindOrAddChild(id);
    // When the store cannot grow, the values are not stored.
    if (record == nullptr)
        return;
    record->valueA = valueA;
    record->valueB = valueB;
}

bool CZkMusicSwitchContext::FindChildValues(ZkUniqueID id, int32_t& valueA, int32_t& valueB)
{
    CZkMusicSwitchContext& owner = StoreOwner();
    for (uint32_t index = 0; index < owner.m_childCount; ++index)
        if (owner.m_children[index].id == id)
        {
            valueA = owner.m_children[index].valueA;
            valueB = owner.m_children[index].valueB;
            return true;
        }
    return false;
}

// --- Play and stop ---

void CZkMusicSwitchContext::OnPlay()
{
    // On the first play the head entry starts at offset 0 of this switch's time.
    if (PlayState() == kCreated && m_head != nullptr)
    {
        m_head->context->timeOffset = 0;
        m_head->context->PlayWithFade(ZkMusicFadeParams{0, 4, 0});
    }
    CZkMusicContext::OnPlay();
}

void CZkMusicSwitchContext::OnStopped()
{
    // The reference keeps this switch alive while the subscribers go, the chain is freed and the
    // subscribers' reference is given back.
    AddRef();
    DestroySubscribers();
    while (ZkSwitchChainEntry* entry = m_head)
    {
        m_head = entry->next;
        FreeEntry(entry);
    }
    m_tail = m_current = m_lastScheduled = nullptr;
    // The flag makes this Release happen at most once, and never when Start failed before taking
    // the reference.
    if ((m_flags & kFlagSubscribersHoldReference) != 0)
    {
        m_flags &= static_cast<uint8_t>(~kFlagSubscribersHoldReference);
        Release();
    }
    CZkMusicChainContext::OnStopped();
    Release();
}

void CZkMusicSwitchContext::Process(uint64_t time, uint32_t length, ZkMusicFrameInfo& frame)
{
    // Times are moved into this switch's timeline: time 10000 with timeOffset 4000 gives t 6000,
    // and with length 512 frameEnd is 6512.
    frame.cutTime -= timeOffset;
    AddRef();
    if (PlayState() == kStopping)
        length = std::min(length, StopOffset());
    m_lastScheduled = nullptr;
    const uint64_t t = time - timeOffset;
    const uint64_t frameEnd = t + length;
    ZkSwitchChainEntry* previous = nullptr;
    for (ZkSwitchChainEntry* entry = m_head; entry != nullptr;)
    {
        ZkSwitchChainEntry* next = entry->next;
        CZkMusicChainContext& context = *entry->context;
        // An entry whose offset falls in this frame becomes current: one at 6200 in the example
        // above.
        if (context.timeOffset >= t && context.timeOffset < frameEnd)
        {
            m_current = entry;
            if (parent == nullptr && (callbackFlags & kSwitchTransitionCallback) != 0 && playRecord != nullptr &&
                SoundEngine::g_pPlayingMgr != nullptr)
            {
                ZkSegmentInfo info;
                GetSegmentInfo(info);
                SoundEngine::g_pPlayingMgr->NotifyMusicSync(playRecord->PlayingID(), kSwitchTransitionCallback, info);
            }
            if (next == nullptr && !AnyAncestorPending())
                for (ZkSwitchChainEntry* each = m_head; each != nullptr; each = each->next)
                    each->context->ProcessPendingSwitch();
            // Read again because processing the pending switches above may append entries after
            // this one.
            next = entry->next;
        }
        // Entries with a pending play or stop, or still sounding, are kept; the rest are freed,
        // except the current entry, which stays so the cursor and AnyAncestorPending still find
        // it.
        if (entry->Has(ZkSwitchChainEntry::kStopPending) || context.IsSounding() || entry->Has(ZkSwitchChainEntry::kPlayPending))
        {
            // A time already passed (a scheduling between frames) counts as this frame's start.
            if (entry->Has(ZkSwitchChainEntry::kPlayPending) && entry->playTime < frameEnd)
            {
                entry->flags &= static_cast<uint8_t>(~ZkSwitchChainEntry::kPlayPending);
                context.PlayWithFade(entry->fadeIn);
            }
            if (entry->Has(ZkSwitchChainEntry::kStopPending) && entry->stopTime < frameEnd)
            {
                entry->flags &= static_cast<uint8_t>(~ZkSwitchChainEntry::kStopPending);
                // The stop lands inside the frame: stopTime 6300 with t 6000 stops 300 samples in;
                // a time already passed stops at 0.
                context.StopWithFade(entry->fadeOut, static_cast<uint32_t>(entry->stopTime > t ? entry->stopTime - t : 0));
            }
            if (context.IsSounding())
            {
                ZkMusicFrameInfo info = frame;
                // The entry's own cut time wins when it is earlier; it goes into a copy of the
                // frame, so other entries keep the frame's cut.
                if (entry->cutValid && (!info.cutValid || entry->cutTime < static_cast<int64_t>(info.cutTime)))
                {
                    info.cutTime = static_cast<uint64_t>(entry->cutTime);
                    info.cutValid = true;
                }
                context.Process(t, length, info);
            }
            previous = entry;
        }
        else if (entry != m_current)
        {
            (previous != nullptr ? previous->next : m_head) = next;
            if (m_tail == entry)
                m_tail = previous;
            FreeEntry(entry);
        }
        else
        {
            previous = entry;
        }
        entry = next;
    }
    FinishFrame(t, length);
}

// --- Cursor ---

void CZkMusicSwitchContext::EnterEntry(ZkMusicCursor& cursor, uint32_t level, ZkSwitchChainEntry& entry, bool lastOnly)
{
    // A push that fails (no level left) leaves the cursor with no current item; otherwise current
    // and owner are cleared so the entry's context fills them in.
    if (!cursor.PushLevel(level, &entry))
    {
        cursor.current = nullptr;
        return;
    }
    cursor.current = nullptr;
    cursor.owner = nullptr;
    entry.context->CursorStep(cursor, lastOnly);
}

void CZkMusicSwitchContext::FollowEntries(ZkMusicCursor& cursor, uint32_t level, ZkSwitchChainEntry* entry, bool lastOnly) const
{
    // above is the sum of the offsets of the levels above, which puts each next entry's offset
    // into the cursor's time.
    const auto above = static_cast<int64_t>(cursor.LevelOffsetsBefore(level));
    // The cursor moves on into each next entry whose start it has reached: with above 1000 and a
    // next entry at 5000, an item starting at 6000 or later enters it.
    while (entry->next != nullptr && cursor.CurrentItemStart() >= above + static_cast<int64_t>(entry->next->context->timeOffset))
    {
        entry = entry->next;
        EnterEntry(cursor, level, *entry, lastOnly);
    }
    if (entry->next != nullptr && cursor.current != nullptr)
    {
        // The distance is capped at the time left until the next entry starts, never below 0:
        // above 1000, next entry at 6000 and an item starting at 5800 give 1200.
        const int64_t until = above + static_cast<int64_t>(entry->next->context->timeOffset) - cursor.CurrentItemStart();
        if (cursor.endReached || static_cast<int64_t>(cursor.distance) > until)
            cursor.SetDistance(static_cast<uint64_t>(std::max<int64_t>(until, 0)), false);
    }
}

void CZkMusicSwitchContext::CursorStep(ZkMusicCursor& cursor, bool lastOnly)
{
    // The depth goes up for the descent and is set back at the end.
    const uint32_t level = cursor.depth++;
    ZkSwitchChainEntry* entry = level < cursor.levelCount ? cursor.levels[level] : nullptr;
    if (entry == nullptr)
    {
        // On the first step at this level the cursor starts from the current entry, or the head
        // when no entry is current yet.
        entry = m_current != nullptr ? m_current : m_head;
        if (entry == nullptr)
            cursor.current = nullptr;
        else
            EnterEntry(cursor, level, *entry, lastOnly);
    }
    else
    {
        entry->context->CursorStep(cursor, lastOnly);
    }
    if (entry != nullptr && cursor.levelCount > level)
        FollowEntries(cursor, level, cursor.levels[level], lastOnly);
    --cursor.depth;
}

void CZkMusicSwitchContext::UpdateDistance(ZkMusicCursor& cursor, uint64_t time, uint32_t length)
{
    const uint32_t level = cursor.depth;
    // Only levels already recorded by a step are updated.
    if (level >= cursor.levelCount)
        return;
    ++cursor.depth;
    ZkSwitchChainEntry* entry = cursor.levels[level];
    entry->context->UpdateDistance(cursor, time, length);
    FollowEntries(cursor, level, entry, true);
    --cursor.depth;
}

CZkMusicNode* CZkMusicSwitchContext::CurrentSegmentNode() const
{
    ZkMusicCursor cursor;
    cursor.Init(const_cast<CZkMusicSwitchContext&>(*this), false);
    if (cursor.current != nullptr && cursor.current->segmentContext != nullptr)
        return &cursor.current->segmentContext->Segment();
    // With no segment under the cursor, the container itself is the answer.
    return GetNode();
}

void CZkMusicSwitchContext::GetPlayWindow(uint64_t& firstPlay, uint64_t& firstStart) const
{
    firstPlay = 0;
    firstStart = 0;
    const ZkSwitchChainEntry* first = m_head;
    // A root's first entry is its initial silence.
    if (parent == nullptr && first != nullptr && first->next != nullptr)
        first = first->next;
    int64_t earliestPlay = INT64_MAX;
    int64_t earliestStart = INT64_MAX;
    for (const ZkSwitchChainEntry* entry = first; entry != nullptr; entry = entry->next)
    {
        uint64_t play = 0;
        uint64_t start = 0;
        entry->context->GetPlayWindow(play, start);
        const auto offset = static_cast<int64_t>(entry->context->timeOffset);
        earliestPlay = std::min(earliestPlay, offset + static_cast<int64_t>(play));
        earliestStart = std::min(earliestStart, offset + static_cast<int64_t>(start));
    }
    // An empty chain leaves both results at 0.
    if (earliestPlay == INT64_MAX)
        return;
    firstPlay = static_cast<uint64_t>(earliestPlay);
    firstStart = static_cast<uint64_t>(earliestStart);
}

bool CZkMusicSwitchContext::IsInterruptible() const
{
    if (PlayState() != kPlaying && PlayState() != kCreated)
        return false;
    // An empty chain counts as interruptible; otherwise the last entry decides.
    return m_tail == nullptr || m_tail->context->IsInterruptible();
}

void CZkMusicSwitchContext::FadeOutUntil(uint64_t time)
{
    AddRef();
    if (PlayState() == kCreated)
    {
        // A switch that has not played yet stops at once, without a fade.
        Stop(0);
    }
    else if (PlayState() == kPlaying)
    {
        const uint64_t clock = playRecord != nullptr ? playRecord->clock : 0;
        // Current time in the parent's timeline: clock 50000, AbsoluteOffset 12000 and timeOffset
        // 2000 give 40000; a target of 44800 leaves a 4800-sample fade, converted to milliseconds,
        // and a target already passed gives 0.
        const int64_t parentNow = static_cast<int64_t>(clock - (AbsoluteOffset() - timeOffset));
        const int64_t remaining = std::max<int64_t>(static_cast<int64_t>(time) - parentNow, 0);
        StopWithFade(ZkMusicFadeParams{SamplesToMs(remaining), 4, 0}, kNoStopOffset);
    }
    Release();
}

ZKRESULT CZkMusicSwitchContext::SeekByTime(int32_t& ms, bool)
{
    // Only a root switch that has not gone past playing can seek.
    if (parent != nullptr || PlayState() > kPlaying)
        return ZK_Fail;
    // A deferred change is dropped, since the seek decides the destination again.
    m_flags &= static_cast<uint8_t>(~kFlagChangePending);
    ZkSwitchRequest request;
    request.hasSeek = true;
    // Milliseconds to samples: 1500 ms at 48000 Hz gives 72000; the 64-bit product avoids
    // overflow, and negative times seek to 0.
    request.seekPosition = static_cast<int32_t>(
        std::max<int64_t>(int64_t{ms} * static_cast<int64_t>(SoundEngine::ZkAudioSettings::SampleRate()) / 1000, 0));
    AddRef();
    FollowArguments(request);
    Release();
    return ZK_Success;
}

ZKRESULT CZkMusicSwitchContext::SeekByPercent(float& fraction, bool)
{
    if (parent != nullptr || PlayState() > kPlaying)
        return ZK_Fail;
    m_flags &= static_cast<uint8_t>(~kFlagChangePending);
    ZkSwitchRequest request;
    request.hasSeek = true;
    request.seekIsFraction = true;
    // The fraction goes through unchanged; the destination reads it as a fraction because
    // seekIsFraction is set.
    request.seekFraction = fraction;
    AddRef();
    FollowArguments(request);
    Release();
    return ZK_Success;
}
} // namespace ZK::MusicEngine
