// What the fuzz entries that read files through the stream manager share: a folder of their own
// for the run's files, the stream manager, and the settings of the game's kind of device
// (blocking, small I/O memory, the thread's priority left as it is).
#pragma once

#include "support/SoundMemory.h"

#include "Platform/PlatformThread.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include <filesystem>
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

    std::filesystem::path folder;
    ZK::IZkStreamMgr* manager = nullptr;
};
} // namespace kp::fuzz
