// The interface calls of output capture (to a file, to a marker, to a callback) and the callbacks
// registered on outputs and buses: the capture file and markers travel as messages with a copy of
// their text; the registrations act at once under the global engine lock.
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"
#include "ZkAudiolib/Common/FrontEnd/MainOutputGate.h"
#include "ZkAudiolib/Common/FrontEnd/MessagePosting.h"
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkOutputCalls.h>

#include <cstring>
#include <cwchar>

namespace ZK::SoundEngine
{
using namespace MessagePosting;

namespace
{
// Pool handed to PostWithCopy for the copies of the capture file name and the marker text.
constexpr ZkMemoryId kCopiesPool = ZkMemID_Default;

// Runs change(device) under the global engine lock on the device of the id: 92 before the engine's
// initialisation, 2 for no such device.
template <typename Change>
ZKRESULT WithCaptureDevice(ZkCaptureCallback callback, ZkOutputDeviceID outputID, Change change)
{
    // The null-callback check comes before the initialisation check, so a null callback gives
    // ZK_InvalidParameter even before the engine is initialised.
    if (callback == nullptr)
        return ZK_InvalidParameter;
    if (!IsInitialized())
        return ZK_MainOutputNotReady;
    // The lock is taken only after both checks pass and is held until the return, so the device
    // look-up and the change run under the same lock.
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    CZkOutputDevice* device = CZkOutputDeviceMgr::GetDevice(outputID);
    // An unknown id gives ZK_Fail, and change is never called.
    return device != nullptr ? change(*device) : ZK_Fail;
}
} // namespace

ZKRESULT StartOutputCapture(const wchar_t* fileName)
{
    // An empty name is refused here, because the null name in StopOutputCapture is what asks the
    // engine to stop.
    if (fileName == nullptr || fileName[0] == L'\0')
        return ZK_InvalidParameter;
    // The count includes the terminator: "a.wav" is 5 characters plus 1, so 12 bytes with a 2-byte
    // wchar_t and 24 bytes with a 4-byte one.
    const size_t bytes = (std::wcslen(fileName) + 1) * sizeof(wchar_t);
    return PostWithCopy(ZkMessage_OutputCapture, ZkOutputCaptureMessage{nullptr}, &ZkOutputCaptureMessage::fileName,
                        fileName, bytes, kCopiesPool);
}

ZKRESULT StopOutputCapture()
{
    // This uses the same message id as StartOutputCapture; only the null fileName tells stop apart
    // from start.
    return PostFixed(ZkMessage_OutputCapture, ZkOutputCaptureMessage{nullptr});
}

ZKRESULT AddOutputCaptureMarker(const char* text)
{
    // The event manager is checked before the text, so before initialisation even a null text
    // returns ZK_Fail.
    if (g_pEventMgr == nullptr)
        return ZK_Fail;
    if (text == nullptr || text[0] == '\0')
        return ZK_InvalidParameter;
    // strlen plus 1 copies the terminator too: "go" sends 3 bytes.
    return PostWithCopy(ZkMessage_OutputCaptureMarker, ZkCaptureMarkerMessage{nullptr},
                        &ZkCaptureMarkerMessage::text, text, std::strlen(text) + 1, kCopiesPool);
}

ZKRESULT RegisterCaptureCallback(ZkCaptureCallback callback, ZkOutputDeviceID outputID, void* cookie)
{
    return WithCaptureDevice(callback, outputID, [&](CZkOutputDevice& device) {
        // Registering the same callback and cookie pair again returns success and adds no second
        // node.
        if (device.MatchesCaptureCallback(callback, cookie))
            return ZK_Success;
        CaptureCallbackNode* node = device.CreateCaptureCallback(callback, cookie);
        // A failed node creation gives ZK_InsufficientMemory; otherwise the result of
        // AddCaptureCallback is returned.
        return node != nullptr ? device.AddCaptureCallback(node) : ZK_InsufficientMemory;
    });
}

ZKRESULT UnregisterCaptureCallback(ZkCaptureCallback callback, ZkOutputDeviceID outputID, void* cookie)
{
    return WithCaptureDevice(callback, outputID, [&](CZkOutputDevice& device) {
        // Removing a pair that was never registered is still ZK_Success.
        if (CaptureCallbackNode* node = device.FindCaptureCallback(callback, cookie))
            device.RemoveCaptureNode(node);
        return ZK_Success;
    });
}

ZKRESULT RegisterOutputDeviceMeteringCallback(ZkOutputDeviceID outputID, ZkOutputDeviceMeteringCallbackFunc callback,
                                              ZkMeteringFlags flags, void* cookie)
{
    // Every failure of the wait is reported as ZK_Fail, whatever its reason, and no lock is taken
    // yet.
    if (WaitForMainOutput() != ZK_Success)
        return ZK_Fail;
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    // An id of 0 stands for the main device and is resolved under the lock. Without a main device
    // it stays 0 and the call ends as a success below.
    if (outputID == 0)
    {
        const CZkOutputDevice* main = CZkOutputDeviceMgr::GetMainDevice();
        outputID = main != nullptr ? main->OutputID() : 0;
    }
    // Without a playing manager or a main device there is nothing to store the callback for.
    if (g_pPlayingMgr == nullptr || outputID == 0)
        return ZK_Success;
    // The result of the playing manager is passed back unchanged.
    return g_pPlayingMgr->SetOutputDeviceMeteringCallback(outputID, callback, flags, cookie);
}

ZKRESULT RegisterBusMeteringCallback(ZkUniqueID busID, ZkBusMeteringCallbackFunc callback, ZkMeteringFlags flags,
                                     void* cookie)
{
    // Unlike the device metering call, there is no wait for the main output here. The only failure
    // this function adds is a missing playing manager.
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    if (g_pPlayingMgr == nullptr)
        return ZK_Fail;
    return g_pPlayingMgr->SetBusMeteringCallback(busID, callback, flags, cookie);
}

ZKRESULT RegisterBusVolumeCallback(ZkUniqueID busID, ZkBusVolumeCallbackFunc callback, void* cookie)
{
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    if (g_pPlayingMgr == nullptr)
        return ZK_Fail;
    return g_pPlayingMgr->SetBusVolumeCallback(busID, callback, cookie);
}

ZKRESULT RegisterAudioDeviceStatusCallback(ZkAudioDeviceStatusCallback callback)
{
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    // A null callback is stored as is, and UnregisterAudioDeviceStatusCallback relies on that to
    // clear it.
    CZkOutputDeviceMgr::SetAudioDeviceStatusCallback(callback);
    return ZK_Success;
}

ZKRESULT UnregisterAudioDeviceStatusCallback()
{
    // This shares the lock and the always-successful result of RegisterAudioDeviceStatusCallback.
    return RegisterAudioDeviceStatusCallback(nullptr);
}
} // namespace ZK::SoundEngine
