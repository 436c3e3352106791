/*
 * Implements the sound node: creation into the object index, reading its bank body and playing it.
 * ReadFromBank and SetSourcePlugin both fill m_media and m_pluginID through
 * SourceMediaRef::ApplyTo, the first from the bank's source block, the second from a plug-in and
 * effect id alone. Play publishes the MIDI note parameters of a note-on before handing m_media to
 * ZkNodePlays::PlaySound.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkSoundNode.h"

#include "ZkAudiolib/Common/Media/SourceMediaRef.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"

#include <cmath>

namespace ZK::SoundEngine
{
namespace
{
constexpr float kConcertPitchHz = 440.0f;
constexpr int32_t kConcertPitchNote = 69;
// The only MIDI play mode in which a note-on goes on to play the media.
constexpr int32_t kMidiPlayModeNormal = 1;
} // namespace

CZkSoundNode::CZkSoundNode(ZkUniqueID id) : CZkSourceNode(id)
{
    m_media.Init();
    SetBusFlag(false);
}

CZkSoundNode::~CZkSoundNode() { m_media.Free(); }

CZkSoundNode* CZkSoundNode::Create(ZkUniqueID id)
{
    // Allocated and, on an index failure, deleted through the same pool kPool.
    auto* sound = ZK::ZkNew<CZkSoundNode>(kPool, id);
    if (sound == nullptr)
        return nullptr;
    if (sound->AddToIndex() != ZK_Success)
    {
        ZK::ZkDelete(kPool, sound);
        return nullptr;
    }
    return sound;
}

ZKRESULT CZkSoundNode::ReadFromBank(CZkHierarchyNode* node, const uint8_t* body, uint32_t size, bool partial)
{
    if (node->Category() != ZkNodeCategory_Sound)
        return ZK_AlreadyExists; // the id is another class's node: it stays as it is
    auto* sound = static_cast<CZkSoundNode*>(node);
    ZK::ZkByteCursor cursor(body, size);
    // The id is skipped: the node already carries it.
    if (!cursor.Skip(sizeof(ZkUniqueID)))
        return ZK_InvalidFile;
    ZkSourceMediaRecord source;
    const ZKRESULT read = SourceMediaRef::ReadFromBank(cursor, source);
    if (read != ZK_Success)
        return read;
    // Reached only once the source block has been read, so a failed read leaves the previous media
    // and plug-in in place.
    SourceMediaRef::ApplyTo(source, sound->m_media);
    sound->m_pluginID = source.pluginID;
    return sound->SetBaseFromBank(cursor, partial);
}

void CZkSoundNode::SetSourcePlugin(uint32_t pluginID, ZkUniqueID sourceID)
{
    ZkSourceMediaRecord source;
    source.pluginID = pluginID;
    source.sourceID = sourceID;
    SourceMediaRef::ApplyTo(source, m_media);
    m_pluginID = pluginID;
}

ZKRESULT CZkSoundNode::Play(PlayLaunchParams& params)
{
    const ZkMidiEvent& event = params.midiEvent;
    if (event.IsNoteOnWithVelocity())
    {
        if (g_pRTPCMgr != nullptr)
        {
            ZkRTPCKey key = ZkRTPCKey::ForObject(static_cast<CZkRegisteredObj*>(params.gameObject), params.playingID);
            key.midiChannel = event.channel;
            key.midiNote = event.note;
            // Equal temperament from A4: note 69 gives 440 Hz, note 81 gives 880 Hz, note 57 gives
            // 220 Hz.
            const float frequency =
                kConcertPitchHz * std::exp2(static_cast<float>(event.note - kConcertPitchNote) / 12.0f);
            g_pRTPCMgr->SetRTPCImmediate(kMidiNoteParam, static_cast<float>(event.note), key);
            g_pRTPCMgr->SetRTPCImmediate(kMidiFrequencyParam, frequency, key);
        }
        // The parameters above are set even when the note is then filtered.
        if (MidiPlayMode() != kMidiPlayModeNormal)
            return ZK_MidiEventFiltered;
    }
    return ZkNodePlays::PlaySound(this, m_media, params);
}

bool CZkSoundNode::IsInfiniteLoop(const CZkHierarchyNode* upTo) const
{
    // A loop count of 0 makes this sound loop forever; otherwise the base class decides for the
    // levels up to upTo.
    return GetIntProperty(ZkProp_LoopCount) == 0 || CZkSourceNode::IsInfiniteLoop(upTo);
}

void CZkSoundNode::CollectStreamedMedia(const ZkStreamedMediaRequest& request, bool active) const
{
    if (m_media.Kind() != kMediaKindOwned)
        return;
    (active ? request.active : request.inactive).AddLast(&m_media);
}
} // namespace ZK::SoundEngine
