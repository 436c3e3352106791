#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"

#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatedPlays.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorProperties.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

namespace ZK::SoundEngine
{
ZkRTPCKey ReduceKeyToScope(const ZkRTPCKey& key, int32_t scope)
{
    ZkRTPCKey reduced = key;
    switch (scope)
    {
    case ZkModulatorScope_Voice: break;
    case ZkModulatorScope_Note:
        reduced.instance = nullptr;
        if (reduced.midiNote != kZkMidiAny)
            reduced.playingID = 0;
        break;
    case ZkModulatorScope_GameObject: reduced = ZkRTPCKey::ForObject(key.gameObject); break;
    default: reduced = ZkRTPCKey::Global(); break;
    }
    return reduced;
}

CZkModulatorInstance::~CZkModulatorInstance()
{
    Term();
    m_voices.Term();
    m_targets.Term();
    m_ownerRecords.Term();
    m_unrecordedPlays.Term();
}

uint32_t CZkModulatorInstance::Release()
{
    const int32_t count = --m_refCount;
    if (count <= 0)
    {
        Term();
        // The most-derived object came from pool 0: its virtual destructor runs first.
        this->~CZkModulatorInstance();
        ZK::MemoryMgr::Free(kPool, this);
        return 0;
    }
    return static_cast<uint32_t>(count);
}

ZkRTPCKey CZkModulatorInstance::Key() const
{
    ZkRTPCKey key;
    key.gameObject = m_gameObject;
    key.playingID = m_playingID;
    key.midiTargetID = m_midiTargetID;
    key.midiChannel = m_channel;
    key.midiNote = m_note;
    key.instance = m_voice;
    return ReduceKeyToScope(key, m_scope);
}

float CZkModulatorInstance::Value() const
{
    if (m_pendingOutput != nullptr)
        return m_pendingOutput->lastValue;
    return m_hasValue ? m_header.currentValue : 0.0f;
}

uint32_t CZkModulatorInstance::BufferFrames() const { return ZkAudioSettings::FramesPerBuffer(); }

bool CZkModulatorInstance::ModulatorRunsAtAudioRate() const
{
    return m_modulator != nullptr && m_modulator->HasAudioRateSubscriber();
}

int32_t CZkModulatorInstance::Samples(float seconds) const
{
    return ZkModulatorUnits::SecondsToSamples(seconds, ZkAudioSettings::SampleRate());
}

bool CZkModulatorInstance::AddTarget(CZkHierarchyNode* target)
{
    if (target == nullptr)
        return false;
    if (m_targets.Find(target) != m_targets.Length())
        return true;
    if (m_targets.AddLast(target) == nullptr)
        return false;
    ZkModulatedPlays::AddNodeRef(target);
    return true;
}

void CZkModulatorInstance::ReleaseTargets()
{
    for (CZkHierarchyNode* target : m_targets)
        ZkModulatedPlays::ReleaseNode(target);
    m_targets.RemoveAll();
}

void CZkModulatorInstance::AddPlay(const ZkModulatorTrigger& context, CZkHierarchyNode* target)
{
    ForgetEndedPlays();
    const bool targetHeld = AddTarget(target);
    if (context.ownerRecord != nullptr && AddOwnerRecord(context.ownerRecord))
        return;
    // Without a record (a layer's context passes none, or there was no room to keep it) the play
    // is known by its node and playing id, and its end stops that node for them: not the nodes of
    // the other plays, nor the node for another playing id. A trigger without a node (an effect's
    // context) is no play of a node: there is nothing to stop. Out of memory, the play goes on to
    // its own end.
    if (!targetHeld)
        return;
    const ZkUnrecordedPlay play{target, context.playingID};
    if (m_unrecordedPlays.Find(play) == m_unrecordedPlays.Length())
        (void)m_unrecordedPlays.AddLast(play);
}

bool CZkModulatorInstance::AddOwnerRecord(CZkNodeInstanceRecord* record)
{
    if (m_ownerRecords.Find(record) != m_ownerRecords.Length())
        return true;
    if (m_ownerRecords.AddLast(record) == nullptr)
        return false;
    ZkModulatedPlays::AddOwnerRef(record);
    return true;
}

void CZkModulatorInstance::ForgetEndedPlays()
{
    // A play that has ended has nothing left to stop. Without this, an instance that plays on (an
    // LFO never ends by itself) would keep a record for every note struck or item played under it
    // for as long as one of its plays sounds. Backwards, so that each swapped-in item was seen.
    for (uint32_t index = m_ownerRecords.Length(); index-- > 0;)
    {
        CZkNodeInstanceRecord* record = m_ownerRecords[index];
        if (!ZkModulatedPlays::HasPlayEnded(record))
            continue;
        m_ownerRecords.EraseSwap(index);
        ZkModulatedPlays::ReleaseOwner(record); // may free it (pool 0)
    }
    for (uint32_t index = m_unrecordedPlays.Length(); index-- > 0;)
    {
        if (ZkModulatedPlays::HasPlayingIDEnded(m_unrecordedPlays[index].playingID))
            m_unrecordedPlays.EraseSwap(index);
    }
}

void CZkModulatorInstance::ReleasePlays()
{
    for (CZkNodeInstanceRecord* record : m_ownerRecords)
        ZkModulatedPlays::ReleaseOwner(record);
    m_ownerRecords.RemoveAll();
    m_unrecordedPlays.RemoveAll();
}

void CZkModulatorInstance::JoinPlay(const ZkModulatorTrigger& context, CZkHierarchyNode* target)
{
    // While Term stops the plays (a stop can start a play that comes here), the lists it walks
    // stay as they are.
    if (m_ending || m_modulator == nullptr ||
        (m_scope != ZkModulatorScope_Voice && m_scope != ZkModulatorScope_Note))
        return;
    AddPlay(context, target);
}

ZKRESULT CZkModulatorInstance::Init(CZkModulator* modulator, const ZkModulatorTrigger& context,
                                    CZkHierarchyNode* target, int32_t scope)
{
    // A voice or note instance belongs to the plays of one post (its playing id): another post's
    // trigger ends it first. Plays of the same post (two play actions of one event, a sequence's
    // next item, a note struck again) share it: their records join it, and its end stops them
    // all. A game-object or global instance keeps neither records nor the playing id, so a
    // retrigger from any play would end it (and stop every voice that joined it): it only starts
    // again.
    const bool ownedByPlay = m_scope == ZkModulatorScope_Voice || m_scope == ZkModulatorScope_Note;
    if (m_modulator != nullptr && ownedByPlay && context.playingID != m_playingID)
        Term();
    if (m_modulator == nullptr)
    {
        m_modulator = modulator;
        modulator->AddRef();
        modulator->AddActiveUse();
    }
    m_header.elapsedFrames = 0;
    m_header.state = ZkModulatorState_Playing;
    m_header.startOffset = context.startOffset;
    m_midiTargetID = context.midiTargetID;
    m_channel = context.midi.channel;
    m_note = kZkMidiAny;
    m_scope = scope;

    if (scope != ZkModulatorScope_Global)
    {
        m_gameObject = context.gameObject;
        if (scope == ZkModulatorScope_GameObject)
        {
            if (context.voice != nullptr && m_voices.Find(context.voice) == m_voices.Length())
                m_voices.AddLast(context.voice);
        }
        else
        {
            if (scope == ZkModulatorScope_Voice)
                m_voice = context.voice;
            m_note = context.midi.NamesNote() ? context.midi.note : kZkMidiAny;
            AddPlay(context, target);
            m_playingID = context.playingID;
            if (m_channel == kZkMidiAny && m_note == kZkMidiAny && m_playingID == 0 && m_voice == nullptr)
            {
                m_scope = ZkModulatorScope_GameObject;
                if (context.voice != nullptr && m_voices.Find(context.voice) == m_voices.Length())
                    m_voices.AddLast(context.voice);
            }
        }
        if (m_gameObject == nullptr)
        {
            m_scope = ZkModulatorScope_Global;
            m_voices.RemoveAll();
        }
    }

    modulator->ComputeParams(GetParamBlock(), *this);
    UpdateAudioRate();
    m_header.releaseFrame = *static_cast<const int64_t*>(GetParamBlock()); // every block opens with its end frame
    PostInit();
    return ZK_Success;
}

void CZkModulatorInstance::StopModulatedPlayback()
{
    switch (m_scope)
    {
    case ZkModulatorScope_Voice:
        if (m_voice != nullptr)
            ZkModulatedPlays::StopVoice(m_voice);
        break;
    case ZkModulatorScope_GameObject:
        for (CZkPlayingInstance* voice : m_voices)
            ZkModulatedPlays::StopVoice(voice);
        break;
    case ZkModulatorScope_Note:
        // The run-time plays queued to carry the instance on (a container's next item) would
        // start it again: they go with it.
        ZkModulatedPlays::StopPendingPlaysCarrying(this);
        // Each play that shares the instance stops the voices the instance modulates, and only
        // those: another play of the same nodes on the object (another note) plays on. A play
        // without a record stops its node for the object and its playing id.
        for (CZkNodeInstanceRecord* record : m_ownerRecords)
            ZkModulatedPlays::StopOwnedVoices(record, this);
        for (const ZkUnrecordedPlay& play : m_unrecordedPlays)
            ZkModulatedPlays::StopNodeTarget(play.target, m_gameObject, play.playingID);
        break;
    default: break;
    }
}

void CZkModulatorInstance::Term()
{
    m_header.state = ZkModulatorState_Stopped;
    m_ending = true;
    if (m_modulator != nullptr)
    {
        CZkModulator* modulator = m_modulator;
        modulator->RemoveActiveUse();
        if (modulator->StopsPlayback())
            StopModulatedPlayback();
        m_modulator = nullptr;
        modulator->Release();
    }
    m_voice = nullptr;
    m_voices.RemoveAll();
    ReleasePlays();
    m_gameObject = nullptr;
    m_pendingOutput = nullptr;
    ReleaseTargets();
    m_note = kZkMidiAny;
    m_channel = kZkMidiAny;
    m_midiTargetID = 0;
    m_playingID = 0;
    m_ending = false;
}

void CZkModulatorInstance::ForgetVoices()
{
    m_voice = nullptr;
    m_voices.RemoveAll();
}

void CZkModulatorInstance::ScheduleRelease(int64_t frames)
{
    if (m_header.releaseFrame != kNeverFrame)
        return;
    m_header.releaseFrame = FrameAfter(m_header.elapsedFrames, frames);
    if (m_header.state != ZkModulatorState_Stopped)
        m_header.state = ZkModulatorState_Releasing;
}

bool CZkModulatorInstance::IsFinished() const
{
    return m_modulator == nullptr || m_header.state == ZkModulatorState_Stopped ||
           ((m_scope == ZkModulatorScope_Voice || m_scope == ZkModulatorScope_Note) && m_users <= 0);
}

bool CZkModulatorInstance::HeldByPausedUsers() const
{
    // An instance whose every user is paused holds still (a global one serves more than links).
    // One without users is not held: game-object instances serve value pushes without links.
    return m_scope != ZkModulatorScope_Global && m_users > 0 && m_pausedUsers >= m_users;
}

void CZkModulatorInstance::HoldPendingValue()
{
    if (m_pendingOutput == nullptr)
        return;
    m_header.currentValue = m_pendingOutput->lastValue;
    m_hasValue = 1;
    m_pendingOutput = nullptr;
}

bool CZkModulatorInstance::AdvanceBy(int64_t advance)
{
    if (HeldByPausedUsers())
        return false;
    if (m_pendingOutput != nullptr)
    {
        if (m_pendingOutput->newState != ZkModulatorState_None)
            m_header.state = m_pendingOutput->newState;
        m_header.currentValue = m_pendingOutput->lastValue;
        m_hasValue = 1;
    }
    m_header.elapsedFrames = FrameAfter(m_header.elapsedFrames, advance);
    return true;
}
} // namespace ZK::SoundEngine
