// What each message carries that someone must give back: the references posters took (events,
// dynamic sequences, external sources, a bank, the playing id's pending reference) and the copies
// they made (names, marker texts, volume offsets, speaker angles, plug-in data).
#include "ZkAudiolib/Common/Banks/LoadedBank.h"
#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/FrontEnd/EngineMessageHandlers.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/ObjectIndex/CZkIndexedObject.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

namespace ZK::SoundEngine
{
namespace
{
// Copies must go back to the pool they were allocated from. Plug-in custom data lives in a
// different pool from the other copies.
constexpr ZkMemoryId kCopiesPool = ZkMemID_Default;
constexpr ZkMemoryId kPluginDataPool = ZkMemID_Processing;

// Null references are allowed and skipped.
void Release(CZkIndexedObject* object)
{
    if (object != nullptr)
        object->Release();
}

// During shutdown the playing manager may already be gone; then there is no reference to drop.
void DropPendingReference(ZkPlayingID playingID)
{
    if (g_pPlayingMgr != nullptr)
        g_pPlayingMgr->RemovePlayingIDRef(playingID);
}

// A null copy means the poster attached nothing, so there is nothing to free.
void FreeCopy(ZkMemoryId pool, void* copy)
{
    if (copy != nullptr)
        ZK::MemoryMgr::Free(pool, copy);
}
} // namespace

void ReleaseMessageHoldings(const uint8_t* message)
{
    // The header type decides what the message carries. Types without a case hold nothing and fall
    // to default.
    switch (ReadMessageHeader(message).type)
    {
    case ZkMessage_PostEvent:
    {
        const auto body = ReadMessageBody<ZkPostEventMessage>(message);
        // A posted event holds up to three things: the playing id's pending reference, the event
        // reference and, if present, the external-source array's reference.
        DropPendingReference(body.playingID);
        Release(body.event);
        if (body.externalSources != nullptr)
            body.externalSources->Release();
        break;
    }
    case ZkMessage_SetListenerSpatialization:
        FreeCopy(kCopiesPool, ReadMessageBody<ZkListenerSpatializationMessage>(message).volumeOffsets);
        break;
    case ZkMessage_OpenDynamicSequence:
        Release(ReadMessageBody<ZkOpenDynamicSequenceMessage>(message).sequence);
        break;
    case ZkMessage_DynamicSequenceCommand:
        Release(ReadMessageBody<ZkDynamicSequenceCommandMessage>(message).sequence);
        break;
    case ZkMessage_SeekDynamicSequence:
        Release(ReadMessageBody<ZkSeekDynamicSequenceMessage>(message).sequence);
        break;
    case ZkMessage_UnloadBank:
        // The bank is handed back through LoadedBank rather than through a plain reference
        // release.
        LoadedBank::ReleaseByEngine(ReadMessageBody<ZkUnloadBankMessage>(message).bank);
        break;
    case ZkMessage_ExecuteActionOnEvent:
        Release(ReadMessageBody<ZkActionOnEventMessage>(message).event);
        break;
    case ZkMessage_PostMIDIOnEvent:
    {
        const auto body = ReadMessageBody<ZkPostMIDIMessage>(message);
        Release(body.event);
        // A MIDI post, like an event post, also holds the playing id's pending reference.
        DropPendingReference(body.playingID);
        break;
    }
    case ZkMessage_StopMIDIOnEvent:
        Release(ReadMessageBody<ZkStopMIDIMessage>(message).event);
        break;
    case ZkMessage_PinEventInStreamCache:
        Release(ReadMessageBody<ZkPinEventMessage>(message).event);
        break;
    case ZkMessage_SeekOnEvent:
        Release(ReadMessageBody<ZkSeekOnEventMessage>(message).event);
        break;
    case ZkMessage_OutputCapture:
        FreeCopy(kCopiesPool, ReadMessageBody<ZkOutputCaptureMessage>(message).fileName);
        break;
    case ZkMessage_OutputCaptureMarker:
        FreeCopy(kCopiesPool, ReadMessageBody<ZkCaptureMarkerMessage>(message).text);
        break;
    case ZkMessage_SetSpeakerAngles:
        FreeCopy(kCopiesPool, ReadMessageBody<ZkSpeakerAnglesMessage>(message).angles);
        break;
    case ZkMessage_PluginCustomGameData:
        // The plug-in data is freed to the processing pool, unlike the other copies.
        FreeCopy(kPluginDataPool, ReadMessageBody<ZkPluginCustomDataMessage>(message).data);
        break;
    default:
        break;
    }
}
} // namespace ZK::SoundEngine
