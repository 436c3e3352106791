/*
 * Keeps one process-wide copy of the platform start-up settings, built from the defaults on first
 * use, and checks it when platform audio starts. The audio-format globals, the AVX permission and
 * the wake-up event are all set from that copy. InitAudioThreadCOM and TermAudioThreadCOM bracket
 * the engine thread's use of the system's component apartment and the shared endpoint notifier. A
 * thread-local flag pairs each apartment start with exactly one end on the same thread.
 */
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Output/CZkSinkOpener.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <Platform/PlatformCom.h>
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

#include <cstdint>
#include <limits>

namespace ZK::SoundEngine
{
namespace
{
constexpr int32_t kAboveNormalPriority = 1;
constexpr int32_t kNormalPriority = 0;

// Every default thread gets the same stack size and affinity mask 0; only the priority differs
// between them.
ZkThreadProperties DefaultThread(int32_t priority)
{
    ZkThreadProperties thread;
    thread.priority = priority;
    thread.affinityMask = 0;
    thread.stackSize = ZkPlatformInitSettings::kDefaultThreadStackBytes;
    return thread;
}

ZkPlatformInitSettings MakeDefaults()
{
    ZkPlatformInitSettings settings;
    FillDefaultPlatformInitSettings(settings);
    return settings;
}

ZkPlatformInitSettings& Stored()
{
    // A function-local static, so it is built on the first call from any of the functions below. A
    // read before StorePlatformInitSettings therefore sees the defaults, not an empty record.
    static ZkPlatformInitSettings settings = MakeDefaults();
    return settings;
}

// Whether this thread's apartment was started by InitAudioThreadCOM (and must be ended).
thread_local bool t_apartmentStarted = false;
} // namespace

ZKRESULT FillDefaultPlatformInitSettings(ZkPlatformInitSettings& settings)
{
    // Value-initialising first resets every field that the lines below do not write.
    settings = ZkPlatformInitSettings{};
    settings.windowHandle = nullptr; // Linux gives the engine no window of its own
    settings.engineThread = DefaultThread(kAboveNormalPriority);
    settings.outputThread = DefaultThread(kAboveNormalPriority);
    settings.bankThread = DefaultThread(kNormalPriority);
    settings.fourthThread = DefaultThread(kAboveNormalPriority);
    settings.numRefillBuffers = ZkPlatformInitSettings::kDefaultRefillBuffers;
    settings.sampleRate = ZkPlatformInitSettings::kDefaultSampleRateHz;
    settings.enableAvx = 1;
    settings.uMaxSystemAudioObjects = ZkPlatformInitSettings::kDefaultMaxSystemAudioObjects;
    return ZK_NotImplemented;
}

void StorePlatformInitSettings(ZkPlatformInitSettings* settings)
{
    ZkPlatformInitSettings& stored = Stored();
    if (settings == nullptr)
    {
        FillDefaultPlatformInitSettings(stored);
        return;
    }
    stored = *settings;
    // The check is applied to the stored copy before it is written back. For example, a caller
    // asking for 1 refill buffer finds kDefaultRefillBuffers in its own record afterwards, not
    // kMinRefillBuffers.
    if (stored.numRefillBuffers < ZkPlatformInitSettings::kMinRefillBuffers)
        stored.numRefillBuffers = ZkPlatformInitSettings::kDefaultRefillBuffers;
    *settings = stored;
}

const ZkPlatformInitSettings& GetPlatformInitSettings()
{
    return Stored();
}

ZK::Platform::ThreadProperties ThreadStartProperties(const ZkThreadProperties& settings, const char* name)
{
    ZK::Platform::ThreadProperties properties;
    properties.name = name;
    properties.stackSizeBytes = settings.stackSize;
    properties.priority = settings.priority;
    properties.affinityMask = settings.affinityMask;
    return properties;
}

ZKRESULT InitPlatformAudio()
{
    const uint32_t sampleRate = Stored().sampleRate;
    const uint32_t framesPerBuffer = GetEngineSettings().samplesPerFrame;
    // Frames per buffer must fit the 16 bits that SetAudioFormatGlobals takes, so 65535 passes and
    // 70000 is rejected. The check runs before any global is touched.
    if (sampleRate == 0 || framesPerBuffer == 0 || framesPerBuffer > std::numeric_limits<uint16_t>::max())
        return ZK_InvalidParameter;
    ZK::ZkRuntimeEnvironmentMgr::Instance()->ApplyAvxPermission(Stored().enableAvx);
    SetAudioFormatGlobals(sampleRate, static_cast<uint16_t>(framesPerBuffer));
    if (!EngineWakeEvent::Create())
        return ZK_Fail;
    return InitRenderer();
}

void InitAudioThreadCOM()
{
    // If the apartment cannot be started, the flag stays false. A later call on this thread then
    // tries again, and TermAudioThreadCOM does not end an apartment this thread never started.
    if (!t_apartmentStarted)
        t_apartmentStarted = ZK::Platform::InitializeApartment();
    CZkMMDeviceNotifier::AcquireShared();
}

void TermAudioThreadCOM()
{
    // An open in progress uses the shared notifier: it ends first, and the sinks waiting to be
    // closed close with it.
    CZkSinkOpener::Stop();
    CZkMMDeviceNotifier::ReleaseShared();
    CZkOutputDeviceMgr::TermDevices();
    if (t_apartmentStarted)
        ZK::Platform::UninitializeApartment();
    // Cleared so the same thread can go through InitAudioThreadCOM again.
    t_apartmentStarted = false;
}

namespace PlatformAudio
{
void DestroyDefaultObject()
{
    CZkMMDeviceNotifier::DestroyFactory();
    EngineWakeEvent::Destroy();
}
} // namespace PlatformAudio
} // namespace ZK::SoundEngine
