/*
 * Builds a MIDI-track player from a play request and takes its media, either through an acquired
 * media reference or as the request's own bytes. The player gets two references: one for the
 * manager's list and its own, which DropOwnReference gives up once. Stop, Pause and Resume pass
 * through to the manager so that the player's notes end, pause or resume. MarkSounding keeps a
 * bitmap of the channel and note pairs that are on. The destructor leaves the track and releases
 * any media it acquired.
 */
#include "MusicEngine/Midi/CZkMidiTrackPlayback.h"

#include "MusicEngine/Midi/CZkMidiTrackPlayerMgr.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Media/ZkStreamRef.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

namespace ZK::MusicEngine
{
ZKRESULT CZkMidiTrackPlayback::Create(CZkMidiTrackPlayerMgr& manager, const ZkMidiTrackPlayRequest& request,
                                      CZkMidiTrackPlayback*& player)
{
    player = nullptr;
    // A request needs a node id or a track; when it names a track, WithTrackSettings takes the
    // node from it.
    if (request.nodeID == 0 && request.track == nullptr)
        return ZK_InvalidParameter;
    const ZkMidiTrackPlayRequest settled = WithTrackSettings(request);
    auto* made = ZK::ZkNew<CZkMidiTrackPlayback>(kPool, manager, settled);
    if (made == nullptr)
        return ZK_InsufficientMemory;
    uint32_t size = 0;
    // The order matters: Init runs first, then TakeMedia sets size, then the schedule reads that
    // size. Any failure releases the one reference held so far.
    if (made->Init() != ZK_Success || !made->TakeMedia(settled, size) ||
        made->m_schedule.Init(made->m_media, size, settled.tempo, settled.loop, settled.startOffset,
                              settled.firstFrameOffset, SoundEngine::ZkAudioSettings::SampleRate()) != ZK_Success)
    {
        made->Release();
        return ZK_Fail;
    }
    // The second reference is the player's own; the flag makes DropOwnReference give it up exactly
    // once.
    made->AddRef();
    made->m_holdsOwnReference = true;
    manager.Link(*made);
    if (settled.track != nullptr)
        made->JoinTrack(*settled.track, settled.trackContext);
    player = made;
    return ZK_Success;
}

bool CZkMidiTrackPlayback::TakeMedia(const ZkMidiTrackPlayRequest& request, uint32_t& size)
{
    if (request.mediaRef == nullptr)
    {
        // Without a reference, m_media is the request's pointer, already set by the constructor,
        // and its size is used as given.
        size = request.mediaSize;
        return m_media != nullptr && size != 0;
    }
    const uint8_t* data = nullptr;
    // Acquire also reports which bank holds the copy; it goes into m_mediaBank, which
    // StopPlayersOfBank and RelocateMedia compare against.
    if (SoundEngine::ZkStreamRef::Acquire(*request.mediaRef, data, size, m_mediaBank) != ZK_Success)
        return false;
    // m_mediaRef is set only after a successful Acquire, so the destructor releases only media
    // that was acquired.
    m_mediaRef = request.mediaRef;
    m_media = data;
    return data != nullptr && size != 0;
}

CZkMidiTrackPlayback::~CZkMidiTrackPlayback()
{
    LeaveTrack();
    if (m_mediaRef != nullptr)
        SoundEngine::ZkStreamRef::Release(*m_mediaRef, m_media, m_mediaBank);
}

void CZkMidiTrackPlayback::Free()
{
    ZK::ZkDelete(kPool, this);
}

SoundEngine::CZkMidiDispatcher* CZkMidiTrackPlayback::GetOwner() const
{
    // A stopped player reports no owner.
    return IsStopped() ? nullptr : m_manager;
}

void CZkMidiTrackPlayback::DropOwnReference()
{
    if (!m_holdsOwnReference)
        return;
    m_holdsOwnReference = false;
    Release();
}

void CZkMidiTrackPlayback::MarkSounding(uint8_t channel, uint8_t note, bool sounding)
{
    // An out-of-range channel or note is ignored, and IsSounding answers false for it.
    if (channel >= 16 || note >= 128)
        return;
    // Each channel has two 64-bit words. Example: channel 3, note 70 is word 3*2+70/64 = 7, bit
    // 70%64 = 6.
    uint64_t& word = m_sounding[channel * 2 + note / 64];
    const uint64_t bit = uint64_t{1} << (note % 64);
    word = sounding ? word | bit : word & ~bit;
}

bool CZkMidiTrackPlayback::IsSounding(uint8_t channel, uint8_t note) const
{
    return channel < 16 && note < 128 && (m_sounding[channel * 2 + note / 64] >> (note % 64) & 1u) != 0;
}

void CZkMidiTrackPlayback::Stop(uint32_t offset)
{
    // A second stop is ignored.
    if (m_schedule.IsStopped())
        return;
    m_schedule.Stop(offset);
    // The track's parameters may have changed their hierarchy since the start: the ending notes
    // follow the volume the track has now.
    m_volumeTarget.Refresh();
    // A stop at a later offset is only scheduled; the references change only for kStopNow.
    if (offset != ZkMidiTrackSchedule::kStopNow)
        return;
    AddRef(); // the own reference may be the last but the list's
    // StopTarget runs while this call's extra reference keeps the player alive. Then the own
    // reference goes, and the final Release may free the player.
    m_manager->StopTarget(*this);
    DropOwnReference();
    Release();
}

void CZkMidiTrackPlayback::Pause()
{
    if (m_paused)
        return;
    m_paused = true;
    // The m_paused flag means repeated pauses reach the manager only once.
    m_manager->PauseTarget(*this);
}

void CZkMidiTrackPlayback::Resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_manager->ResumeTarget(*this);
}

void CZkMidiTrackPlayback::ApplyVolumeProduct(float product)
{
    // Only a change between muted and audible does anything. Going to 0 releases the sounding
    // notes; leaving 0 restarts nothing, so only later notes are heard.
    const bool muted = product == 0.0f;
    if (muted == m_muted)
        return;
    m_muted = muted;
    if (muted)
        m_manager->ReleaseNotesOf(*this);
}
} // namespace ZK::MusicEngine
