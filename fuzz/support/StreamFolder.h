// What the fuzz entries that read files through the stream manager share: a folder of their own
// for the run's files, the stream manager, and the settings of the game's kind of device
// (blocking, small I/O memory, the thread's priority left as it is).
#pragma once

#include "support/SoundMemory.h"

#include "Platform/PlatformThread.h"
#include "StreamMgr/CZkDefaultIOHookBlocking.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace kp::fuzz
{
class StreamFolder
{
public:
    // The memory manager, a new folder under the system's temporary folder named from prefix and
    // the process, and the stream manager.
    explicit StreamFolder(const char* prefix)
    {
        StartSoundMemory();
        folder = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        manager = ZK::StreamMgr::Create(ZkStreamMgrSettings{});
        Check(manager != nullptr);
    }
    // The stream manager goes (its devices with it), then the folder and its files.
    ~StreamFolder()
    {
        manager->Destroy();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    StreamFolder(const StreamFolder&) = delete;
    StreamFolder& operator=(const StreamFolder&) = delete;

    // The game's kind of device over the hook, which serves the folder's loose files as the
    // stream manager's file-location resolver.
    static void ServeLooseFiles(ZK::StreamMgr::CZkDefaultIOHookBlocking& hook, const std::filesystem::path& folder)
    {
        const uint32_t deviceId = ZK::StreamMgr::CreateDevice(DeviceSettings(), &hook);
        Check(deviceId != ZK_InvalidDeviceID);
        hook.SetDeviceId(deviceId);
        Check(hook.AddBasePath((folder.wstring() + L"/").c_str()) == ZK_Success);
        ZK::StreamMgr::SetFileLocationResolver(&hook);
    }
    static ZkDeviceSettings DeviceSettings()
    {
        ZkDeviceSettings settings;
        ZK::StreamMgr::GetDefaultDeviceSettings(settings);
        settings.threadPriority = ZK::Platform::kThreadPriorityUnchanged;
        settings.schedulerKind = ZK_SchedulerBlocking;
        settings.granularity = 4096;
        settings.ioMemoryBytes = 64 * 1024;
        return settings;
    }
    // The folder as a base path of a low-level I/O hook.
    std::wstring BasePath() const { return folder.wstring() + L"/"; }
    // Writes the bytes as the folder's file of that name.
    void Write(const char* name, const uint8_t* data, size_t size) const
    {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::filesystem::path folder;
    ZK::IZkStreamMgr* manager = nullptr;
};
} // namespace kp::fuzz
