// The sound engine started as the game starts it, for the benchmarks that run it: the memory
// manager, a stream manager, the virtual audio system's empty platform (no endpoint: the main
// device runs the base sink), Init without the engine and bank threads, and offline rendering, so
// that each RenderAudio runs one tick on the benchmark's thread and bank requests run on it too.
// Given a folder, the blocking low-level I/O reads banks from it, with the device's default
// granularity (its largest single transfer) or the one given. Term and the managers' end in the
// destructor.
#pragma once

#include "Support/BenchMemory.h"
#include "Support/CorePinning.h"

#include "StreamMgr/CZkFilePackageLowLevelIOBlocking.h"

#include <Platform/Audio/VirtualAudioSystem.h>
#include <ZK/SoundEngine/Common/ZkEngineInit.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include <filesystem>

class BenchEngine
{
public:
    BenchEngine() : BenchEngine(std::filesystem::path()) {}
    explicit BenchEngine(const std::filesystem::path& bankFolder, uint32_t granularity = 0)
    {
        // The engine's threads (I/O, output pacing) run beside the measuring core.
        PeerBench::Unpinned unpinned;
        EnsureMemoryMgr();
        ZK::MemoryMgr::InitForThread();
        m_streamMgr = ZK::StreamMgr::Create(ZkStreamMgrSettings{});
        if (m_streamMgr != nullptr && !bankFolder.empty())
        {
            ZkDeviceSettings device;
            ZK::StreamMgr::GetDefaultDeviceSettings(device);
            if (granularity != 0)
                device.granularity = granularity;
            m_ioStarted = m_io.Init(device) == ZK_Success;
            if (!m_ioStarted || m_io.AddBasePath(bankFolder.wstring().c_str()) != ZK_Success)
                return;
        }
        ZK::SoundEngine::ZkInitSettings settings;
        ZK::SoundEngine::GetDefaultInitSettings(settings);
        settings.engineThread = 0;
        settings.bankThread = 0;
        m_started = m_streamMgr != nullptr && ZK::SoundEngine::Init(&settings, nullptr) == ZK_Success;
        if (m_started)
            ZK::SoundEngine::SetOfflineRendering(true);
    }
    ~BenchEngine()
    {
        if (m_started)
            ZK::SoundEngine::Term();
        if (m_ioStarted)
            m_io.Term();
        if (m_streamMgr != nullptr)
            m_streamMgr->Destroy();
        ZK::MemoryMgr::TermForThread();
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

    bool Started() const { return m_started; }

private:
    ZK::Platform::ScopedVirtualAudioSystem m_audio;
    ZK::IZkStreamMgr* m_streamMgr = nullptr;
    ZK::StreamMgr::CZkFilePackageLowLevelIOBlocking m_io;
    bool m_ioStarted = false;
    bool m_started = false;
};
