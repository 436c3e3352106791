/*
 * Starts and stops the renderer, and forwards the renderer's graph-dirty accessors to
 * MixGraphDirty. InitRenderer runs its steps in a fixed order and returns the first failing
 * result, so the output pacing thread starts only after every earlier step succeeded. Term
 * releases the panning tables, buses, voice lists, plug-ins and default platform object, then
 * resets the dirty value, job callback and starvation mark.
 */
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRendererFrame.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/EngineState/MixGraphDirty.h"
#include "ZkAudiolib/Common/Mixing/ZkKernelTables.h"
#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Plugins/CZkPluginCustomData.h"
#include "ZkAudiolib/Common/Playback/ZkVoiceLists.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>
#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <atomic>

namespace ZK::SoundEngine
{
// The renderer's graph levels must equal MixGraphDirty's, because SetGraphDirty and GraphDirty
// pass values through unchanged.
static_assert(CZkAudioRenderer::kGraphClean == MixGraphDirty::kClean &&
              CZkAudioRenderer::kGraphRefresh == MixGraphDirty::kRefresh &&
              CZkAudioRenderer::kGraphRebuildAll == MixGraphDirty::kRebuildAll);

void CZkAudioRenderer::SetGraphDirty(uint32_t level)
{
    MixGraphDirty::Mark(level);
}

void CZkAudioRenderer::SetGraphRebuildAll()
{
    MixGraphDirty::MarkRebuildAll();
}

int32_t CZkAudioRenderer::GraphDirty()
{
    return MixGraphDirty::Get();
}

void CZkAudioRenderer::ClearGraphDirty()
{
    MixGraphDirty::Clear();
}

ZKRESULT InitRenderer()
{
    ZkKernelTables::InitResamplerKernels();
    ZkKernelTables::InitMixerKernels();
    // The kernels are chosen before this check, so they are set even when InitRenderer fails here.
    if (!ZK::MemoryMgr::IsInitialized() || ZK::IZkStreamMgr::m_pStreamMgr == nullptr)
        return ZK_Fail;
    ZKRESULT result = CZkMMDeviceNotifier::CreateFactory();
    // A failing step returns at once; the steps before it are left as they are.
    if (result != ZK_Success)
        return result;
    result = PluginRegistry::Init(GetEngineSettings().pluginFolder);
    if (result != ZK_Success)
        return result;
    result = ZkVoiceLists::Init();
    if (result != ZK_Success)
        return result;
    CZkSpeakerPan::InitTables();
    CZkAudioRenderer::SetJobCallback(GetEngineSettings().jobCallback);
    // The pacing thread's start result is InitRenderer's result.
    return CZkOutputDeviceMgr::StartPacingThread();
}

void CZkAudioRenderer::Term()
{
    CZkSpeakerPan::TermTables();
    DestroyAllBuses();
    ZkVoiceLists::Term();
    PluginRegistry::Term();
    CZkPluginCustomData::Clear();
    PlatformAudio::DestroyDefaultObject();
    // Clearing the dirty value and the job callback means a later InitRenderer starts with a clean
    // graph and runs inline until the callback is set again.
    ClearGraphDirty();
    SetJobCallback(nullptr);
    RendererFrame::ResetStarvationMark();
}
} // namespace ZK::SoundEngine
