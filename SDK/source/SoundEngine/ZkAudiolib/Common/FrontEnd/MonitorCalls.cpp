// Profiling and monitoring: this engine keeps no capture and no log. The profiler calls share one
// body that answers 4, the resource-monitor registrations one that answers 2. Monitoring posts go to
// the game's local output, when it takes their level, by the way the engine's own fault reports
// take (ZkAudiolib/Common/Media/ZkFaultReport.h).
#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include "Platform/PlatformText.h"
#include "ZkAudiolib/Common/Media/ZkFaultReport.h"

namespace
{
// Longest text handed to the output from a wide post (UTF-8 bytes, terminator included).
constexpr size_t kWideTextCapacity = 1024;

ZKRESULT Deliver(ZKRESULT code, const char* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    return ZK::SoundEngine::FaultReport::Deliver(code, message, level, playingID, gameObject) ? ZK_Success : ZK_Fail;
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
    ZK::SoundEngine::FaultReport::SetOutput(levels, output);
    return ZK_Success;
}
} // namespace ZK::Monitor
