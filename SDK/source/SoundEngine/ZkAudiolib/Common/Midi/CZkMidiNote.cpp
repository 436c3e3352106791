/*
 * Keeps one MIDI note alive while playing instances and event actions are attached to it. Each
 * successful add of a voice or an action takes a reference and each successful remove gives one
 * back, so the note is deleted from its pool when its last holder lets go. Playing instances reach
 * it through the ZkInstanceOwners join and leave calls.
 */
#include "ZkAudiolib/Common/Midi/CZkMidiNote.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Playback/ZkInstanceOwners.h"

namespace ZK::SoundEngine
{
CZkMidiNote* CZkMidiNote::Create(const ZkMIDIEvent& event, CZkGameObject* gameObject)
{
    CZkMidiNote* note = ZK::ZkNew<CZkMidiNote>(kPool, event, gameObject);
    if (note == nullptr)
        return nullptr;
    // Both lists must initialize; if either fails, the half-built note is deleted and the caller
    // gets null.
    if (note->m_voices.Init() != ZK_Success || note->m_actions.Init() != ZK_Success)
    {
        ZK::ZkDelete(kPool, note);
        return nullptr;
    }
    return note;
}

uint32_t CZkMidiNote::Release()
{
    // At zero the note deletes itself, so a caller must not touch it after a zero return.
    const uint32_t count = --m_refCount;
    if (count == 0)
        ZK::ZkDelete(kPool, this); // the lists free their nodes and blocks
    return count;
}

bool CZkMidiNote::AddVoice(CZkPlayingInstance* instance, uint8_t kind)
{
    if (!m_voices.Add(Voice{kind, instance}))
        return false;
    AddRef();
    return true;
}

void CZkMidiNote::RemoveVoice(const CZkPlayingInstance* instance)
{
    // Only an entry that was actually removed gives back a reference, so removing an instance that
    // never joined leaves the count unchanged.
    if (m_voices.Remove([instance](const Voice& voice) { return voice.instance == instance; }))
        Release();
}

bool CZkMidiNote::AddAction(CZkEventAction* action)
{
    if (!m_actions.Add(Action{action}))
        return false;
    AddRef();
    return true;
}

void CZkMidiNote::RemoveAction(const CZkEventAction* action)
{
    if (m_actions.Remove([action](const Action& entry) { return entry.action == action; }))
        Release();
}

void CZkMidiNote::SetVoiceKind(const CZkPlayingInstance* instance, uint8_t kind)
{
    m_voices.ForEach([&](Voice& voice) {
        // Every entry of the instance is updated, not only the first.
        if (voice.instance == instance)
            voice.kind = kind;
    });
}

// A playing instance's side of its note (Playback/ZkInstanceOwners.h).
bool ZkInstanceOwners::JoinMidiNote(CZkMidiNote* note, CZkPlayingInstance* instance, uint32_t derivedMidiMode)
{
    return note->AddVoice(instance, CZkMidiNote::VoiceKindForMode(derivedMidiMode));
}

void ZkInstanceOwners::LeaveMidiNote(CZkMidiNote* note, const CZkPlayingInstance* instance)
{
    note->RemoveVoice(instance);
}
} // namespace ZK::SoundEngine
