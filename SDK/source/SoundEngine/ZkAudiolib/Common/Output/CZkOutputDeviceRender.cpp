// The output device's frame: the suspend fade and the device volume on the ramp, the device effects,
// the capture consumers and the hand-over to the sink; the effect slots and the capture list.
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"

#include "ZkAudiolib/Common/Buffers/AudioBufferPool.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Output/CZkObjectProcessor.h"
#include "ZkAudiolib/Common/Output/ZkFumaConversion.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <ZK/SoundEngine/Common/ZkMixer.h>

#include <cstring>

using namespace ZK::SoundEngine;

namespace
{
// Pass-through mixes are stereo; room for up to 8 of their channels onto any device.
constexpr uint32_t kMaxMatrixFloats = 8 * 256;
// A gain of 1 at both ends of the frame, so MixThrough adds its input through the matrix with no
// fade.
constexpr ZkRamp kUnitRamp{1.0f, 1.0f};

// Rounds up to a multiple of 4 and serves as the row stride of the main mix in a matrix: 5
// channels give 8, 6 give 8, and 8 stays 8.
uint32_t PaddedChannels(uint32_t channels)
{
    return (channels + 3u) & ~3u;
}

// A scratch buffer of the audio buffer pool shaped like the mix; false when the pool has none.
bool TakeScratch(ZkAudioBuffer& scratch, const ZkAudioBuffer& like)
{
    // The mix's configuration and length are set before asking the pool, which sizes the block
    // from them.
    scratch = ZkAudioBuffer{};
    scratch.channelConfig = like.channelConfig;
    scratch.maxFrames = like.maxFrames;
    if (AudioBufferPool::GetCachedBuffer(scratch) != ZK_Success)
        return false;
    scratch.maxFrames = like.maxFrames; // the pool may give a longer block; the mix's stride is used
    scratch.validFrames = like.validFrames;
    return true;
}

// Returns a block only when data is set, so Render can release a scratch that CaptureSource never
// took.
void ReleaseScratch(ZkAudioBuffer& scratch)
{
    if (scratch.data != nullptr)
        AudioBufferPool::ReleaseCachedBuffer(scratch);
}

// MixNinNChannels adds into out rather than overwriting it, which is why every caller first copies
// into or zeroes out. The same matrix is given as both the start and end gains, with a per-frame
// step of 1/frames (1/512 for 512 frames).
void MixThrough(ZkAudioBuffer* in, ZkAudioBuffer* out, const float* matrix)
{
    ZkRamp ramp = kUnitRamp;
    const uint16_t frames = out->maxFrames;
    ZkMixer::MixNinNChannels(in, out, ramp, matrix, matrix, 1.0f / static_cast<float>(frames), frames);
}
} // namespace

// Returns the frames a 3D-audio sink reports as consumed, main's valid frames for any other sink,
// and 0 when there is no sink. The device effects run in place on main before capture, so capture
// consumers hear them.
uint32_t CZkOutputDevice::Render(ZkAudioBuffer* main, ZkAudioBuffer* passthrough, ZkAudioObjects* objects, ZkRamp ramp)
{
    // The start of the ramp uses last frame's gains and the end uses this frame's, so a volume
    // change fades over one frame. Example: previous gain 1 times m_previousVolume 0.5 and current
    // gain 1 times m_volume 1 give a ramp from 0.5 to 1.
    ramp.previous *= CZkOutputDeviceMgr::PreviousOutputGain() * m_previousVolume;
    ramp.next *= CZkOutputDeviceMgr::CurrentOutputGain() * m_volume;

    m_effects.Process(main);

    // All capture work is skipped while the capture list is empty.
    if (m_captureHead != nullptr)
    {
        ZkAudioBuffer scratch;
        ZkAudioBuffer* mix = CaptureSource(main, passthrough, objects, scratch);
        if (mix != nullptr)
            WriteCapture(mix, ramp);
        // Released after every consumer has written, whether or not the mix came from the scratch.
        ReleaseScratch(scratch);
    }

    if (m_sink == nullptr)
        return 0;
    // A 3D-audio sink receives the pass-through mix and the objects as well; any other sink gets
    // only main.
    if (m_sinkTakes3DAudio)
        return m_sink->Consume(main, passthrough, objects, ramp);
    m_sink->ConsumeBuffer(main, ramp);
    return main->validFrames;
}

// Returns main itself when there is nothing to add, or a copy in scratch with the pass-through mix
// and the objects added. Returns null when the pool has no scratch block, and Render then skips
// capture for that frame.
ZkAudioBuffer* CZkOutputDevice::CaptureSource(ZkAudioBuffer* main, ZkAudioBuffer* passthrough, ZkAudioObjects* objects,
                                              ZkAudioBuffer& scratch)
{
    // The pass-through mix counts only when the sink's capabilities say it takes one.
    const bool withPassthrough = passthrough != nullptr && m_capabilities.passthrough != 0;
    if (!withPassthrough && objects == nullptr)
        return main;
    // The consumers hear what the sink will render: the main mix with the pass-through mix and the
    // objects mixed into it.
    if (!TakeScratch(scratch, *main))
        return nullptr;
    // The whole block is copied at maxFrames, not just the valid frames, because TakeScratch gave
    // the scratch the same stride.
    std::memcpy(scratch.data, main->data, sizeof(float) * main->NumChannels() * main->maxFrames);
    if (withPassthrough)
    {
        // Input channels times the padded output channels: stereo onto 6 channels needs 2 * 8 = 16
        // floats. Anything above kMaxMatrixFloats leaves the pass-through mix out of the capture.
        const uint32_t floats = passthrough->NumChannels() * PaddedChannels(main->NumChannels());
        if (floats <= kMaxMatrixFloats)
        {
            float matrix[kMaxMatrixFloats];
            // Direct panning with all angles at zero yields the plain conversion from the
            // pass-through layout to the main layout. This device is passed so the panner can use
            // its layouts and caches.
            CZkSpeakerPan::ComputeSpeakerVolumes(0.0f, 0.0f, 0.0f, 0.0f, ZkSpeakerPanning_Direct,
                                                 passthrough->channelConfig, main->channelConfig, matrix, this);
            MixThrough(passthrough, &scratch, matrix);
        }
    }
    // A processor exists only when the sink was opened with an object configuration.
    if (objects != nullptr && m_objectProcessor != nullptr)
        m_objectProcessor->MixObjectsInto(objects, scratch);
    return &scratch;
}

// Hands an ambisonic mix to consumers reordered through the FuMa matrix when the channel count
// converts and the pool has a scratch block; otherwise they get the mix as it is. Nodes are
// written in list order with the same ramp.
void CZkOutputDevice::WriteCapture(ZkAudioBuffer* mix, ZkRamp ramp)
{
    ZkAudioBuffer fuma;
    const uint32_t channels = mix->NumChannels();
    if (mix->channelConfig.Type() == ZkChannelConfigType_Ambisonic && ZkFumaConversion::CanConvert(channels) &&
        TakeScratch(fuma, *mix))
    {
        float matrix[ZkFumaConversion::kMaxChannels * ZkFumaConversion::kMaxChannels];
        ZkFumaConversion::BuildMatrix(channels, matrix);
        // Zeroed because MixThrough adds into its output.
        std::memset(fuma.data, 0, sizeof(float) * channels * fuma.maxFrames);
        MixThrough(mix, &fuma, matrix);
        mix = &fuma;
    }
    for (ZkCaptureNode* node = m_captureHead; node != nullptr; node = node->next)
        node->Write(mix, ramp);
    // Does nothing when no conversion took a block.
    ReleaseScratch(fuma);
}

// Consumers finish their frame before the sink is told data is ready, and the object processor
// finishes last.
void CZkOutputDevice::EndFrame()
{
    for (ZkCaptureNode* node = m_captureHead; node != nullptr; node = node->next)
        node->EndFrame();
    if (m_sink != nullptr)
        m_sink->DataReady();
    // Latches the volume so next frame's ramp starts where this one ended. Example: m_volume
    // changed from 0.5 to 1 fades 0.5 to 1 once, then holds at 1 to 1.
    m_previousVolume = m_volume;
    if (m_objectProcessor != nullptr)
        m_objectProcessor->EndFrame();
}

// Uses the engine's sample rate and the main mix configuration, so effects match the buffer that
// m_effects.Process receives in Render.
ZK::ZkEffectFormat CZkOutputDevice::EffectFormat() const
{
    ZK::ZkEffectFormat format;
    format.sampleRate = ZkAudioSettings::SampleRate();
    format.channelConfig = MainMixConfig();
    return format;
}

// Out-of-range slots are refused; otherwise the slot is rebuilt from the current share-set object,
// which may be null.
ZKRESULT CZkOutputDevice::SetEffect(uint32_t slot)
{
    if (slot >= ZkDeviceEffects::kSlots)
        return ZK_InvalidParameter;
    return m_effects.Rebuild(slot, m_shareSetObject, EffectFormat(), &m_effectContext);
}

// Drops the reference held on the previous share-set object before taking a new, ref-counted one,
// then rebuilds every slot. The old bypass bits are kept in previousBypass next to the new ones.
void CZkOutputDevice::AttachShareSetObject()
{
    if (m_shareSetObject != nullptr)
        m_shareSetObject->Release();
    m_shareSetObject = g_pObjectIndex != nullptr ? static_cast<CZkEffectObject*>(g_pObjectIndex->GetPtrAndAddRef(
                                                       ZkIndexKind::AudioDevices, ShareSetID()))
                                                 : nullptr;
    m_effects.previousBypass = m_effects.bypass;
    m_effects.bypass = m_shareSetObject != nullptr ? m_shareSetObject->DeviceBypassBits() : 0;
    for (uint32_t slot = 0; slot < ZkDeviceEffects::kSlots; ++slot)
        SetEffect(slot); // a slot whose effect cannot start stays empty
}

// Changes only the bypass bits, keeping the previous ones in previousBypass; the effects are not
// rebuilt.
void CZkOutputDevice::SetShareSetBypass(uint8_t bypass)
{
    m_effects.previousBypass = m_effects.bypass;
    m_effects.bypass = bypass;
}

CaptureCallbackNode* CZkOutputDevice::CreateCaptureCallback(ZkCaptureCallback callback, void* cookie)
{
    return CaptureCallbackNode::Create(callback, cookie, m_outputID);
}

// Appends at the tail in constant time; next is cleared so the new tail ends the list.
ZKRESULT CZkOutputDevice::AddCaptureCallback(ZkCaptureNode* node)
{
    if (node == nullptr)
        return ZK_InvalidParameter;
    node->next = nullptr;
    if (m_captureTail != nullptr)
        m_captureTail->next = node;
    else
        m_captureHead = node;
    m_captureTail = node;
    return ZK_Success;
}

// Returns the first match in list order; the cast relies on only callback nodes matching a
// callback and cookie.
CaptureCallbackNode* CZkOutputDevice::FindCaptureCallback(ZkCaptureCallback callback, void* cookie)
{
    for (ZkCaptureNode* node = m_captureHead; node != nullptr; node = node->next)
    {
        if (node->MatchesCallback(callback, cookie))
            return static_cast<CaptureCallbackNode*>(node);
    }
    return nullptr;
}

bool CZkOutputDevice::MatchesCaptureCallback(ZkCaptureCallback callback, void* cookie)
{
    return FindCaptureCallback(callback, cookie) != nullptr;
}

// Unlinks the node, moves the tail back when the tail is removed, clears m_fileNode if it was the
// file node, then destroys the node. Returns false and leaves the node alone when it is not in the
// list.
bool CZkOutputDevice::RemoveCaptureNode(ZkCaptureNode* node)
{
    ZkCaptureNode* previous = nullptr;
    for (ZkCaptureNode* current = m_captureHead; current != nullptr; previous = current, current = current->next)
    {
        if (current != node)
            continue;
        if (previous != nullptr)
            previous->next = current->next;
        else
            m_captureHead = current->next;
        if (m_captureTail == current)
            m_captureTail = previous;
        if (m_fileNode == current)
            m_fileNode = nullptr;
        current->Destroy();
        return true;
    }
    return false;
}

// Stops any running file capture first, so there is at most one file node. The file gets 16-bit
// samples at the engine rate in the main mix configuration.
ZKRESULT CZkOutputDevice::StartCaptureFile(const wchar_t* fileName)
{
    StopCaptureFile();
    CaptureFileWriter* writer = CaptureFileWriter::Create(nullptr, fileName, ZkAudioSettings::SampleRate(),
                                                          ZkWaveHeader::kSampleFormatInt16, MainMixConfig());
    if (writer == nullptr)
        return ZK_Fail;
    CaptureWriterNode* node = CaptureWriterNode::Create(writer);
    if (node == nullptr)
        return ZK_Fail;
    AddCaptureCallback(node);
    m_fileNode = node;
    return ZK_Success;
}

// RemoveCaptureNode also clears m_fileNode.
void CZkOutputDevice::StopCaptureFile()
{
    if (m_fileNode != nullptr)
        RemoveCaptureNode(m_fileNode);
}

// Null when no file capture is running.
CaptureFileWriter* CZkOutputDevice::CaptureWriter() const
{
    return m_fileNode != nullptr ? m_fileNode->Writer() : nullptr;
}

// Counted by walking the list each call.
uint32_t CZkOutputDevice::CaptureNodeCount() const
{
    uint32_t count = 0;
    for (const ZkCaptureNode* node = m_captureHead; node != nullptr; node = node->next)
        ++count;
    return count;
}
