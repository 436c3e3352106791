#include "Platform/Audio/AlsaStreamDevice.h"

#include "Platform/PlatformPipeSignal.h"

#include <new>

namespace ZK::Platform
{
namespace
{
bool IsFilePlugIn(snd_pcm_t* pcm)
{
    return snd_pcm_type(pcm) == SND_PCM_TYPE_FILE;
}
} // namespace

AlsaStreamDevice* AlsaStreamDevice::Adopt(snd_pcm_t* pcm)
{
    auto* device = new (std::nothrow) AlsaStreamDevice(pcm);
    if (device == nullptr)
    {
        ClosePcm(pcm);
        return nullptr;
    }
    if (IsFilePlugIn(pcm) &&
        (snd_pcm_hw_params_malloc(&device->m_hardware) < 0 || snd_pcm_sw_params_malloc(&device->m_software) < 0 ||
         snd_pcm_hw_params_current(pcm, device->m_hardware) < 0 ||
         snd_pcm_sw_params_current(pcm, device->m_software) < 0))
    {
        device->Release();
        return nullptr;
    }
    return device;
}

void AlsaStreamDevice::ClosePcm(snd_pcm_t* pcm)
{
    ZkScopedPipeSignalHold hold;
    // A file plug-in's close would drop, and write out what it holds back (see the header).
    if (IsFilePlugIn(pcm))
        snd_pcm_hw_free(pcm);
    snd_pcm_close(pcm);
}

AlsaStreamDevice::~AlsaStreamDevice()
{
    m_pump.Stop();
    ClosePcm(m_pcm);
    if (m_hardware != nullptr)
        snd_pcm_hw_params_free(m_hardware);
    if (m_software != nullptr)
        snd_pcm_sw_params_free(m_software);
}

bool AlsaStreamDevice::Start(const AlsaPump::Stream& stream)
{
    if (m_started)
        return true;
    // From now on the PCM starts with the first frame written to it (again after an underrun); the
    // frames released before the start wait in the ring for the pump.
    if (SetStartThreshold(1) < 0)
        return false;
    AlsaPump::Stream pumped = stream;
    pumped.pcm = m_pcm;
    pumped.ring = &m_ring;
    if (!m_pump.Start(pumped))
        return false;
    m_started = true;
    return true;
}

void AlsaStreamDevice::Stop()
{
    m_pump.Stop();
    // What the ring still holds is the front of the PCM's queue, which the drop below discards: a
    // stream started again must not play it before its new frames.
    m_ring.Clear();
    if (m_started)
    {
        DropQueue();
        SetStartThreshold(0);
    }
    m_started = false;
}

void AlsaStreamDevice::DropQueue()
{
    // A drop may write out what the PCM still holds (see ClosePcm).
    ZkScopedPipeSignalHold hold;
    if (m_hardware == nullptr)
    {
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        return;
    }
    // A file plug-in: its set-up goes with what it holds back, and is made again.
    snd_pcm_hw_free(m_pcm);
    if (snd_pcm_hw_params(m_pcm, m_hardware) >= 0)
        snd_pcm_sw_params(m_pcm, m_software);
}

int AlsaStreamDevice::SetStartThreshold(snd_pcm_uframes_t frames)
{
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    int result = snd_pcm_sw_params_current(m_pcm, software);
    if (result < 0)
        return result;
    if (frames == 0)
        snd_pcm_sw_params_get_boundary(software, &frames);
    result = snd_pcm_sw_params_set_start_threshold(m_pcm, software, frames);
    return result < 0 ? result : snd_pcm_sw_params(m_pcm, software);
}
} // namespace ZK::Platform
