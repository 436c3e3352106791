// CZkPlayingInstance: creation, start and destruction, the limiters, and what the render side asks
// and reports. The playback operations and fades are in CZkPlayingInstancePlayback.cpp, the
// evaluation of the node's parameters in CZkPlayingInstanceParams.cpp.
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayableNode.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Media/ZkStreamRef.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkContextPlayingInstance.h"
#include "ZkAudiolib/Common/Playback/ZkInstanceOwners.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"
#include "ZkAudiolib/Common/Playback/IZkRenderSide.h"
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
// The built-in game parameter that a note-on's velocity sets for its instance.
constexpr ZkUniqueID kVelocityParam = 129;
// Turns pitch in cents into a ratio in GetPitchRatio: 1200 cents gives exp2(1) = 2, and -1200
// gives 0.5.
constexpr float kCentsPerOctave = 1200.0f;
} // namespace

// Picks the instance type. The dynamic-sequence case is checked first, so it wins when a play
// chain is also set. The plain case passes 0 as the creation argument, so that instance does no
// sample seek.
CZkPlayingInstance* CZkPlayingInstance::Create(const PlayLaunchParams& params, CZkHierarchyNode* node,
                                               const ZkMediaRef* media, const ZkPriorityRecord& priority)
{
    // A dynamic sequence's play gets the sequence's play context, which asks it for the next item.
    if (params.playTargetKind == PlayLaunchParams::kPlayTargetDynamicSequence && params.playTarget != nullptr)
        return ZkInstanceOwners::CreateSequencePlay(params.playTarget, params, node, media, priority);
    // A play that goes on along a chain of containers gets an instance that continues it.
    if (params.playChain != nullptr)
        return ZK::ZkNew<CZkContextPlayingInstance>(kPool, params, node, media, priority);
    return ZK::ZkNew<CZkPlayingInstance>(kPool, params, node, media, priority, 0u);
}

// Null is ignored. Destroy runs before the memory goes back to kPool, so every registration is
// undone while the object is still whole.
void CZkPlayingInstance::Free(CZkPlayingInstance* instance)
{
    if (instance == nullptr)
        return;
    instance->Destroy();
    ZK::ZkDelete(kPool, instance);
}

// A nonzero creation argument is both the seek position and the reason kSeekBySamples joins
// kStopAtCreation in the stop byte.
CZkPlayingInstance::CZkPlayingInstance(const PlayLaunchParams& params, CZkHierarchyNode* node,
                                       const ZkMediaRef* media, const ZkPriorityRecord& record,
                                       uint32_t creationArgument)
    : CZkNodeInstanceBase(params.gameObject, node,
                          (params.launchFlags & PlayLaunchParams::kFlagRunTimeAction) != 0),
      m_playingID(params.playingID), m_media(media), m_seekPosition(creationArgument),
      m_stopByte(creationArgument != 0 ? static_cast<uint8_t>(kStopAtCreation | kSeekBySamples)
                                       : kStopAtCreation),
      m_startDelay(static_cast<int32_t>(params.startDelaySamples)), m_midiEvent(params.midiEvent)
{
    priority = record;
    // A nonzero sequence number replaces the record's sequence, makes the instance exempt from
    // limits, and becomes its voice group.
    if (params.sequenceNumber != 0)
    {
        priority.sequence = params.sequenceNumber;
        m_limitByte |= kLimitExempt;
        m_voiceGroup = params.sequenceNumber;
    }
    else
    {
        priority.sequence = Sequence();
    }
    // Stores the ranked priority's excess over the base priority, kept separate from the base
    // priority.
    m_distancePart = RankedPriority(record.priority) - record.basePriority;
    if ((params.launchFlags & PlayLaunchParams::kFlagFadingIn) != 0)
        m_limitByte |= kLimitFadingIn;
    m_rateTimed = (params.launchFlags & PlayLaunchParams::kFlagRateTimed) != 0;

    OfferPathPlayer(params.handedPathPlayer, params.handedPathID);
    // The key is filled before the velocity is set and before the MIDI note is joined, because
    // SetRTPCImmediate scopes the value to this key.
    m_key.playingID = m_playingID;
    m_key.midiChannel = m_midiEvent.channel;
    // Events without a note are keyed with kAnyNote.
    m_key.midiNote = m_midiEvent.HasNote() ? m_midiEvent.note : ZkMidiEvent::kAnyNote;
    m_key.instance = this;
    if (m_midiEvent.IsNoteOnWithVelocity() && g_pRTPCMgr != nullptr)
        g_pRTPCMgr->SetRTPCImmediate(kVelocityParam, static_cast<float>(m_midiEvent.velocity), m_key);
    JoinMidiNote(params.midiNote);
    // Owner records are joined last, once the instance's fields are set.
    if (params.ownerRecord != nullptr)
        params.ownerRecord->Join(m_recordLink, this);
}

CZkPlayingInstance::~CZkPlayingInstance()
{
    // Destroy also leaves the note. LeaveMidiNote clears the pointer first, so the second call
    // finds nothing to leave.
    LeaveMidiNote();
    CZkNodeInstanceRecord::Leave(m_recordLink);
}

void CZkPlayingInstance::JoinMidiNote(CZkMidiNote* note)
{
    // The note's note-off reaches the instance: kind 2 when the node hands note-offs to its voices
    // (derived MIDI mode 2), else kind 3 (stopped at the note-off). Without a list node the
    // instance plays on without the note.
    if (note == nullptr || Node() == nullptr)
        return;
    // The pointer is kept only when the join succeeds, so LeaveMidiNote only ever leaves a note
    // that was joined.
    if (ZkInstanceOwners::JoinMidiNote(note, this, Node()->GetMidiSettings().DerivedMode()))
        m_midiNote = note;
}

void CZkPlayingInstance::LeaveMidiNote()
{
    CZkMidiNote* note = m_midiNote;
    // The member is cleared before the owner call, so a repeated or nested leave sees no note.
    m_midiNote = nullptr;
    if (note != nullptr)
        ZkInstanceOwners::LeaveMidiNote(note, this);
}

// Each step records what it joined (m_inNodeList, m_inPlayingID, the limiter list), so Destroy
// undoes only those when a later step fails. A zero playing ID fails only after the limiters were
// joined.
ZKRESULT CZkPlayingInstance::Start()
{
    if (Node() == nullptr)
        return ZK_Fail;
    if (Node()->AddLiveInstance(this) != ZK_Success)
        return ZK_InsufficientMemory;
    m_inNodeList = true;
    JoinLayers();
    ZKRESULT result = CZkNodeInstanceBase::Start();
    if (result != ZK_Success)
        return result;
    if (!IsDetached())
    {
        result = JoinLimiters();
        if (result != ZK_Success)
            return result;
    }
    if (m_playingID == 0)
        return ZK_Fail;
    result = JoinPlayingID();
    if (result != ZK_Success)
        return result;
    // Media that cannot be acquired leaves the media fields empty, yet Start still succeeds.
    AcquireMedia();
    return ZK_Success;
}

void CZkPlayingInstance::AcquireMedia()
{
    // Media already held is released first, so calling this again never holds two references.
    if (m_media != nullptr && m_mediaData != nullptr)
        ZkStreamRef::Release(*m_media, m_mediaData, m_mediaBank);
    if (m_media == nullptr || ZkStreamRef::Acquire(*m_media, m_mediaData, m_mediaSize, m_mediaBank) != ZK_Success)
    {
        m_mediaData = nullptr;
        m_mediaSize = 0;
        m_mediaBank = nullptr;
    }
}

ZKRESULT CZkPlayingInstance::JoinPlayingID()
{
    // Joins at most once; later calls succeed without adding the instance again.
    if (m_inPlayingID)
        return ZK_Success;
    if (g_pPlayingMgr == nullptr)
        return ZK_Fail;
    const ZKRESULT result = g_pPlayingMgr->AddInstanceToPlayingID(
        m_playingID, this, static_cast<CZkRegisteredObj*>(GameObjectOf()), m_callbackFlags);
    // Only a successful add is recorded, which is what Destroy checks before removing.
    m_inPlayingID = result == ZK_Success;
    return result;
}

void CZkPlayingInstance::RefreshCallbackFlags()
{
    m_callbackFlags = g_pPlayingMgr != nullptr ? g_pPlayingMgr->GetPlayingIDFlags(m_playingID) : 0;
}

ZKRESULT CZkPlayingInstance::JoinLimiters()
{
    // The global limiter is appended to whatever the list already holds. For every limiter, the
    // instance is inserted and, if counted virtual, one virtual is added. The loop stops at the
    // first failing limiter, so limiters after it are not joined.
    if (m_limiters.AddLast(&CZkActiveInstances::GlobalLimiter()) == nullptr)
        return ZK_InsufficientMemory;
    for (CZkInstanceLimiter* limiter : m_limiters)
    {
        if (limiter->Insert(this) != ZK_Success)
            return ZK_InsufficientMemory;
        if (IsCountedVirtual())
            limiter->AddVirtual(1);
    }
    return ZK_Success;
}

void CZkPlayingInstance::RegisterInLimiters()
{
    if (IsDetached())
        return; // a detached instance is never limited
    if (Node() != nullptr)
    {
        // The count record points at m_limiters with limit checks and play counting both off,
        // before JoinLimiters inserts into every limiter in that list.
        ZkPlayCount collect;
        collect.gameObject = GameObjectOf();
        collect.priority = priority.priority;
        collect.limiters = &m_limiters;
        collect.checkLimits = false;
        collect.countPlay = false;
        Node()->PlayCountUp(collect);
    }
    JoinLimiters(); // an instance left out of a limiter it cannot join is simply not limited by it
}

void CZkPlayingInstance::LeaveLimiters()
{
    // The virtual count is undone before the guard, so it is undone even on a second call.
    if (IsCountedVirtual())
    {
        m_limitByte &= static_cast<uint8_t>(~kLimitCountedVirtual);
        for (CZkInstanceLimiter* limiter : m_limiters)
            limiter->AddVirtual(-1);
        CZkActiveInstances::AddExcluded(-1);
    }
    // The guard makes removal run once. Term empties the list, so later virtual changes touch no
    // limiter.
    if (m_limitersLeft)
        return;
    m_limitersLeft = true;
    for (CZkInstanceLimiter* limiter : m_limiters)
        limiter->Remove(this);
    m_limiters.Term();
    if (m_playCounted && Node() != nullptr)
        Node()->PlayCountDown(GameObjectOf(), true);
}

void CZkPlayingInstance::EnterVirtual()
{
    // The guard keeps an instance from being counted virtual twice. Each limiter and the global
    // excluded count go up by one, which LeaveVirtual and LeaveLimiters mirror.
    if (IsCountedVirtual())
        return;
    m_limitByte |= kLimitCountedVirtual;
    for (CZkInstanceLimiter* limiter : m_limiters)
        limiter->AddVirtual(1);
    CZkActiveInstances::AddExcluded(1);
}

void CZkPlayingInstance::LeaveVirtual()
{
    // A limiter that sent it virtual, or let it go, sees it play again.
    SetSecondFlag(kFlagMadeVirtual | kFlagComingBack, false);
    // The flags above are cleared even for an instance that was never counted virtual.
    if (!IsCountedVirtual())
        return;
    m_limitByte &= static_cast<uint8_t>(~kLimitCountedVirtual);
    for (CZkInstanceLimiter* limiter : m_limiters)
        limiter->AddVirtual(-1);
    CZkActiveInstances::AddExcluded(-1);
}

void CZkPlayingInstance::JoinHandedTransitions(CZkTransition* fade, CZkTransition* pause, uint32_t pauseCount)
{
    JoinTransition(fade, true);
    JoinTransition(pause, false);
    if (pauseCount > 0)
    {
        // Play starts it paused, as deep as the item before.
        m_pauseCount = pauseCount;
        SetRequestedStartState(kStartPaused);
    }
}

void CZkPlayingInstance::JoinTransition(CZkTransition* transition, bool fadeSlot)
{
    // A reference to the chosen slot, so one body fills either m_fade or m_pause.
    CZkTransition*& slot = fadeSlot ? m_fade : m_pause;
    // Nothing is joined when the transition is null, the slot is already taken, there is no
    // transition manager, or the manager refuses the user.
    if (transition == nullptr || slot != nullptr || g_pTransitionMgr == nullptr ||
        g_pTransitionMgr->AddTransitionUser(transition, this) != ZK_Success)
        return;
    slot = transition;
    if (fadeSlot)
    {
        // The instance starts from the transition's current value rather than its start, so
        // joining mid-fade causes no jump.
        m_fadeVolume = transition->CurrentValue();
        if (transition->Kind() == kFadeIn)
            m_limitByte |= kLimitFadingIn;
    }
    else
    {
        m_pauseVolume = transition->CurrentValue();
    }
    // The gain is recomputed from the new fade or pause volume.
    m_flags |= kFlagGainDirty;
}

void CZkPlayingInstance::LeaveTransitions()
{
    // Both slots end up null even when there is no transition manager.
    for (CZkTransition** slot : {&m_fade, &m_pause})
    {
        if (*slot != nullptr && g_pTransitionMgr != nullptr)
            g_pTransitionMgr->RemoveTransitionUser(*slot, this); // freed at the next frame without users
        *slot = nullptr;
    }
}

void CZkPlayingInstance::Destroy()
{
    // Teardown runs in a set order: the note, record and limiters are left first, then
    // transitions, voice lists and the playing ID, then the node lists and media, and finally
    // scoped values and Term.
    OnTeardown();
    LeaveMidiNote();
    CZkNodeInstanceRecord::Leave(m_recordLink);
    LeaveLimiters();
    LeaveTransitions();
    m_status &= static_cast<uint8_t>(~kStatusEndNotice);
    ZkVoiceLists::RemoveInstance(this);
    if (m_inPlayingID && g_pPlayingMgr != nullptr)
        g_pPlayingMgr->RemoveInstanceFromPlayingID(m_playingID, this);
    m_inPlayingID = false;
    m_contributions.Term();
    if (m_inNodeList && Node() != nullptr)
    {
        // Layers are left while the instance is still in the node's live list, and only when Start
        // added it there.
        LeaveLayers();
        Node()->RemoveLiveInstance(this);
    }
    m_inNodeList = false;
    if (m_media != nullptr && m_mediaData != nullptr)
        ZkStreamRef::Release(*m_media, m_mediaData, m_mediaBank);
    m_mediaData = nullptr;
    m_mediaBank = nullptr;
    // Only a reference flagged as instance-owned is freed, and only after its media data was
    // released above.
    if (m_media != nullptr && (m_media->flags & kMediaFlagInstanceOwned) != 0)
    {
        // The play made this reference for the instance (a copy in pool 0) and handed it over.
        auto* owned = const_cast<ZkMediaRef*>(m_media);
        owned->Free();
        ZK::ZkDelete(ZkMediaRef::kPool, owned);
    }
    m_media = nullptr;
    // The values scoped to the instance go while its key still names a live game object.
    m_scope.Clear(m_key);
    Term();
}

void CZkPlayingInstance::Kill(uint32_t reason)
{
    // Only the first kill counts. Every reason marks the instance killed, but only stop and limit
    // kills leave transitions and the path and mark it dead.
    if (IsKilled())
        return;
    m_status |= kStatusKilled;
    if (reason != kKillStop && reason != kKillLimit)
        return;
    LeaveTransitions();
    LeavePath();
    // A paused instance with no pending stop offset gets -1.
    if (IsPaused() && m_pendingStopOffset == 0)
        m_pendingStopOffset = -1;
    m_status &= static_cast<uint8_t>(~kStatusEndNotice);
    m_status |= kStatusDead;
    // Without a voice and without a start command to give it one, nothing else would end it.
    if (m_played && m_voice == nullptr && !m_startQueued)
        PostEndNotification(1);
}

ZkLimitStanding CZkPlayingInstance::LimitStanding() const
{
    // The checks run in order, so the first match wins. A stopping instance is Stopping even when
    // exempt, and an exempt one reports Virtual before any held-by-limit flag is looked at.
    if ((m_stopByte & kStopRequested) != 0 || (m_status & (kStatusKilled | kStatusStopping)) != 0)
        return ZkLimitStanding::Stopping;
    if ((m_limitByte & kLimitExempt) != 0)
        return ZkLimitStanding::Virtual;
    if ((SecondFlags() & (kFlagMadeVirtual | kFlagHeldByLimit | kFlagComingBack)) != 0)
        return ZkLimitStanding::HeldByLimit;
    if ((m_limitByte & kLimitCountedVirtual) != 0)
        return ZkLimitStanding::Virtual;
    if (StartsVirtual())
        return ZkLimitStanding::Transitional;
    return ZkLimitStanding::HoldsPlace;
}

void CZkPlayingInstance::BeginLimitFrame()
{
    // Starts-virtual is cleared each frame, before anything else.
    SetSecondFlag(kFlagStartsVirtual, false);
    // A stopping instance is left as it stands: one held virtual ends without coming back.
    if (LimitStanding() == ZkLimitStanding::Stopping)
        return;
    // For example, an instance made virtual last frame has held = true: this frame it is
    // HeldByLimit and not ComingBack. If it was held but not made virtual this time, and is still
    // counted virtual, it becomes ComingBack.
    const bool held = (SecondFlags() & kFlagMadeVirtual) != 0;
    // Let go by the last frame's pass (or still on its way back), its voice still virtual. One
    // whose voice never went virtual (it was gliding out when the limit let it go) plays on.
    const bool wayBack = (SecondFlags() & (kFlagHeldByLimit | kFlagComingBack)) != 0;
    SetSecondFlag(kFlagMadeVirtual, false);
    SetSecondFlag(kFlagHeldByLimit, held);
    SetSecondFlag(kFlagComingBack, !held && wayBack && IsCountedVirtual());
}

void CZkPlayingInstance::OnOverLimit(bool toVirtual, uint8_t reason)
{
    // Dispatches an over-limit decision: either send the instance virtual or stop it, with the
    // limiter's reason.
    if (toVirtual)
        HandleVirtualLimit(reason);
    else
        StopForLimit(reason);
}

// --- The render side ---

void CZkPlayingInstance::PostEndNotification(int32_t value)
{
    // The voice is dropped on every call, but the command is posted once.
    m_voice = nullptr;
    if (m_endPosted)
        return; // the render side and the voice queue may both report a voice that never was
    m_endPosted = true;
    CZkActiveInstances::PostCommand(this, kCommandVoiceEnded, value, 0.0f);
}

void CZkPlayingInstance::OnSourceDuration(float timeMs)
{
    // The duration state is set before the command that carries the time in milliseconds is
    // queued.
    SetSourceState(kSourceDurationKnown);
    CZkActiveInstances::PostCommand(this, kCommandEndNotice, 0, timeMs);
}

void CZkPlayingInstance::ApplyDeferredCommand(uint32_t type, int32_t value, float floatValue)
{
    // An end notice sets the status bit and passes the time on. A voice-ended command marks the
    // instance ended only with value 1, the value Kill posts. Other values change nothing.
    if (type == kCommandEndNotice)
    {
        m_status |= kStatusEndNotice;
        OnEndNotice(floatValue);
    }
    else if (type == kCommandVoiceEnded && value == 1)
    {
        m_status &= static_cast<uint8_t>(~kStatusEndNotice);
        m_status |= kStatusEnded;
    }
}

void CZkPlayingInstance::MarkSourceStarted()
{
    // A start report never replaces a known duration.
    if (SourceState() != kSourceDurationKnown)
        SetSourceState(kSourceStarted);
}

void CZkPlayingInstance::MarkPrepared()
{
    // Prepares once. The loop count is read only when the node is a CZkPlayableNode.
    if ((m_status & kStatusPrepared) != 0)
        return;
    m_status |= kStatusPrepared;
    if (const auto* playable = dynamic_cast<const CZkPlayableNode*>(Node()))
        m_loopCount = playable->LoopCount();
}

float CZkPlayingInstance::GetPitchRatio() const
{
    // The cents slot becomes a ratio: 0 gives 1.0, 1200 gives 2.0, -600 about 0.707.
    return std::exp2(ValueSlot(kSlotPitch) / kCentsPerOctave);
}

uint8_t CZkPlayingInstance::GetNodePlayMode(uint8_t& kind)
{
    return GetVirtualBehaviour(kind);
}

bool CZkPlayingInstance::HasDefaultPlayMode()
{
    uint8_t kind = 0;
    // A default play mode is a virtual behaviour of 0. The kind output is ignored.
    return GetNodePlayMode(kind) == 0;
}

bool CZkPlayingInstance::ForwardSlot54(uint32_t slot, ZkEffectDescription& description) const
{
    // Detached instances and instances without a node forward nothing and return false.
    if (IsDetached() || Node() == nullptr)
        return false;
    description.effectID = Node()->ResolvedEffectSlotID(slot);
    description.bypassed = Node()->IsEffectBypassed(slot, GameObjectOf());
    return true;
}

ZkMixerInputId CZkPlayingInstance::GetMixerInputId() const
{
    ZkMixerInputId id;
    // The mixer input's channel is the clamped integer priority.
    id.channel = IntegerPriority();
    return id;
}

uint8_t CZkPlayingInstance::IntegerPriority() const
{
    // The ranked priority is clamped first, so the cast to 8 bits keeps the clamped value.
    return static_cast<uint8_t>(ClampPriority(RankedPriority(priority.priority)));
}

uint32_t CZkPlayingInstance::CodecKey() const
{
    // Without media, or with a source type of zero or below, the key is 0.
    return m_media != nullptr && m_media->sourceType > 0 ? static_cast<uint32_t>(m_media->sourceType) : 0u;
}

void CZkPlayingInstance::FinishSeek(uint32_t startOffset)
{
    // Clears the seek bits and records where play actually started.
    m_stopByte &= static_cast<uint8_t>(~kSeekMask);
    m_seekPosition = startOffset;
}

int32_t CZkPlayingInstance::TakePendingStopOffset()
{
    // Hands out the pending offset once; later calls get -1 until a new one is set.
    const int32_t offset = m_pendingStopOffset;
    m_pendingStopOffset = -1;
    return offset;
}

void CZkPlayingInstance::CountDownStartDelay(uint32_t frames)
{
    // Paused instances do not count down, and counting stops once the delay is below zero.
    if (IsPaused() || m_startDelay < 0)
        return;
    // Frames are scaled by pitch: 512 frames at +1200 cents subtract lround(512 × 2) = 1024.
    m_startDelay -= static_cast<int32_t>(std::lround(static_cast<float>(frames) * GetPitchRatio()));
}

// Acquires fresh data for the same media and moves the voice onto it only when the size is
// unchanged and the render side accepts the move. Returns true only after that swap.
bool CZkPlayingInstance::RefreshStream()
{
    if (m_voice == nullptr || m_media == nullptr || m_mediaData == nullptr)
        return false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    LoadedBank* bank = nullptr;
    if (ZkStreamRef::Acquire(*m_media, data, size, bank) != ZK_Success)
        return false;
    // On a swap the old data and bank are released and the new ones kept.
    if (size == m_mediaSize && g_pRenderSide->MoveSourceMedia(m_voice, data, size))
    {
        ZkStreamRef::Release(*m_media, m_mediaData, m_mediaBank);
        m_mediaData = data;
        m_mediaBank = bank;
        return true;
    }
    // When the move is refused, the data just acquired is released and the old data stays in use.
    ZkStreamRef::Release(*m_media, data, bank);
    return false;
}

bool CZkPlayingInstance::UsesMedia(const void* media) const
{
    return (m_mediaData != nullptr && m_mediaData == media) ||
           (m_voice != nullptr && g_pRenderSide->UsesObject(m_voice, media));
}

bool CZkPlayingInstance::UsesBank(const LoadedBank* bank)
{
    // When the media comes from this bank, the stream is first moved to freshly acquired data.
    // Only if that fails does the instance still count as using the bank.
    if (m_mediaBank != nullptr && m_mediaBank == bank && !RefreshStream())
        return true;
    return m_voice != nullptr && g_pRenderSide->UsesShareSet(m_voice, bank);
}

void CZkPlayingInstance::SetEffectBypass(uint8_t bits, uint8_t mask)
{
    // This bit is stored on the instance; only the other bits reach the voice, and only when there
    // is one.
    constexpr uint8_t kOwnBypassBit = 0x10;
    if ((mask & kOwnBypassBit) != 0)
        m_ownBypass = (bits & kOwnBypassBit) != 0;
    const auto voiceMask = static_cast<uint8_t>(mask & ~kOwnBypassBit);
    if (voiceMask != 0 && m_voice != nullptr)
        g_pRenderSide->SetEffectBypass(m_voice, bits, voiceMask);
}

void CZkPlayingInstance::RebuildEffect(uint32_t slot)
{
    // Instances without a voice have no effect to rebuild.
    if (m_voice != nullptr)
        g_pRenderSide->RebuildEffect(m_voice, slot);
}

void CZkPlayingInstance::RefreshPositioning()
{
    // The base refresh runs first, then the instance is marked so its next Update resets and
    // collects again.
    CZkNodeInstanceBase::RefreshPositioning();
    MarkPositioningDirty();
}
} // namespace ZK::SoundEngine
