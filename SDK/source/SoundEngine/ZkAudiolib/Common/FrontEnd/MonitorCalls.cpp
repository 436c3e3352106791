// Profiling and monitoring: this engine keeps no capture and no log. The profiler calls share one
// body that answers 4, the resource-monitor registrations one that answers 2. Monitoring posts go to
// the game's local output, when it takes their level.
#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include "Platform/PlatformText.h"

#include <atomic>

namespace
{
// Set and read from any thread: a post racing a SetLocalOutput reaches the old output or the new.
std::atomic<uint32_t> g_localLevels{0};
std::atomic<ZkLocalOutputFunc> g_localOutput{nullptr};

// Longest text handed to the output from a wide post (UTF-8 bytes, terminator included).
constexpr size_t kWideTextCapacity = 1024;

ZKRESULT Deliver(ZKRESULT code, const char* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    const ZkLocalOutputFunc output = g_localOutput.load(std::memory_order_acquire);
    if (output == nullptr || (g_localLevels.load(std::memory_order_acquire) & level) == 0)
        return ZK_Fail;
    output(code, message, level, playingID, gameObject);
    return ZK_Success;
}

ZKRESULT NoMonitoring()
{
    return ZK_NotImplemented;
}

ZKRESULT NoResourceMonitor()
{
    return ZK_Fail;
}
} // namespace

namespace ZK::SoundEngine
{
ZKRESULT StartProfilerCapture(const wchar_t*)
{
    return NoMonitoring();
}

ZKRESULT StopProfilerCapture()
{
    return NoMonitoring();
}

ZKRESULT RegisterResourceMonitorCallback(ZkResourceMonitorCallbackFunc)
{
    return NoResourceMonitor();
}

ZKRESULT UnregisterResourceMonitorCallback(ZkResourceMonitorCallbackFunc)
{
    return NoResourceMonitor();
}
} // namespace ZK::SoundEngine

namespace ZK::Monitor
{
ZKRESULT PostCode(ZKRESULT code, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    return Deliver(code, nullptr, level, playingID, gameObject);
}

ZKRESULT PostString(const char* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    if (message == nullptr)
        return ZK_InvalidParameter;
    return Deliver(ZK_Success, message, level, playingID, gameObject);
}

ZKRESULT PostString(const wchar_t* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    if (message == nullptr)
        return ZK_InvalidParameter;
    char text[kWideTextCapacity];
    ZK::Platform::WideToUtf8(message, text, sizeof(text));
    return Deliver(ZK_Success, text, level, playingID, gameObject);
}

ZKRESULT SetLocalOutput(uint32_t levels, ZkLocalOutputFunc output)
{
    g_localOutput.store(nullptr, std::memory_order_release);
    g_localLevels.store(levels, std::memory_order_release);
    g_localOutput.store(output, std::memory_order_release);
    return ZK_Success;
}
} // namespace ZK::Monitor
