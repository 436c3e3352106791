// The output device manager's device list: look-ups, creation with the sink fallbacks, removal,
// replacement, the listener sets and the status reports.
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/GameObjects/CZkListener.h"
#include "ZkAudiolib/Common/Hierarchy/CZkBus.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/ZkOutputDeviceMgrState.h"
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"
#include "ZkAudiolib/Common/EngineState/MixGraphDirty.h"

#include <ZK/SoundEngine/Common/IZkGlobalPluginContext.h>
#include <ZK/SoundEngine/Common/ZkPlatformDevices.h>

namespace ZK::SoundEngine
{
namespace OutputDeviceMgrState
{
// Function-local static, so the list is built on first use and every manager function shares it:
// head, tail and count of the devices, the main output's status, the listener union, the status
// callback, the capture name and the main output's settings.
DeviceList& Devices()
{
    static DeviceList list;
    return list;
}

// The manager's render state, kept the same way as the device list.
Render& Rendering()
{
    static Render render;
    return render;
}
} // namespace OutputDeviceMgrState

using OutputDeviceMgrState::Devices;

namespace
{
// The three answers that mean the share set's sink cannot serve the device at all;
// FollowSinkAnswer sends such a device to "System" instead of putting it on a base sink of its own
// share set.
bool IsBaseSinkFallback(ZKRESULT result)
{
    return result == ZK_NotImplemented || result == ZK_InvalidID || result == ZK_PluginNotRegistered;
}

// The first device of the share set other than `except`.
CZkOutputDevice* FirstOfShareSet(uint32_t shareSetID, const CZkOutputDevice* except)
{
    // List order decides: the main device sits at the head (Link), so it wins over the other
    // devices of its share set.
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->ShareSetID() == shareSetID && device != except)
            return device;
    }
    return nullptr;
}

// An exact match on the 64-bit id: no default share set or device id is resolved here.
CZkOutputDevice* WithOutputID(ZkOutputDeviceID outputID)
{
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->OutputID() == outputID)
            return device;
    }
    return nullptr;
}

// Two devices of one share set split its listeners: each must have listeners of its own, and no
// listener may be heard twice.
bool ListenersConflict(CZkOutputDevice& existing, const ZkListenerSet& listeners)
{
    // An unsplit device with no listeners hears every listener, so any second device of the share
    // set would hear them twice; an empty new set would likewise take every listener. Example:
    // existing {1, 2} and new {2, 3} conflict on 2; new {3} does not.
    return (!existing.IsSplit() && existing.Listeners().IsEmpty()) || listeners.IsEmpty() ||
           existing.Listeners().SharesAnyWith(listeners);
}

// Only the main device's failure touches the status; the failure of any other device leaves it as
// it was.
void SetMainOutputFailed(bool isMain)
{
    if (isMain)
        Devices().mainOutputStatus = CZkOutputDeviceMgr::MainOutput_Failed;
}
} // namespace

CZkOutputDevice* CZkOutputDeviceMgr::FirstDevice()
{
    return Devices().head;
}

uint32_t CZkOutputDeviceMgr::DeviceCount()
{
    return Devices().count;
}

int32_t CZkOutputDeviceMgr::GetMainOutputStatus()
{
    return Devices().mainOutputStatus;
}

// Rebuilt from every listed device after each link and unlink (RebuildListenerUnion);
// FindDeviceForBus reads it to tell whether some device has claimed a listener.
const ZkListenerSet& CZkOutputDeviceMgr::ListenerUnion()
{
    return Devices().listenerUnion;
}

// pluginKey starts at the built-in system sink, so share set 0, and a "System" share set the banks
// do not define, both answer with it. The look-up adds a reference, which is released once
// pluginID has been read. Any other unknown id gives ZK_InvalidID, and pluginKey keeps the system
// value.
ZKRESULT CZkOutputDeviceMgr::GetShareSetSinkPlugin(uint32_t shareSetID, uint32_t& pluginKey)
{
    pluginKey = CZkOutputDevice::kSystemSinkPluginID;
    if (shareSetID == 0)
        return ZK_Success;
    CZkEffectObject* shareSet =
        g_pObjectIndex != nullptr
            ? static_cast<CZkEffectObject*>(g_pObjectIndex->GetPtrAndAddRef(ZkIndexKind::AudioDevices, shareSetID))
            : nullptr;
    if (shareSet == nullptr)
        return shareSetID == kSystemShareSetID ? ZK_Success : ZK_InvalidID;
    pluginKey = shareSet->pluginID;
    shareSet->Release();
    return ZK_Success;
}

// Share set 0 becomes "System"; a non-zero device id is kept. Otherwise the platform's list
// decides: the first record's id, unless some record is flagged as the default. Example: ids [A, B
// flagged] give B; no flag gives A. A failed or empty list leaves deviceID at 0.
void CZkOutputDeviceMgr::ResolveDefaultOutput(uint32_t& shareSetID, uint32_t& deviceID)
{
    if (shareSetID == 0)
        shareSetID = kSystemShareSetID;
    if (deviceID != 0)
        return;
    ZkDeviceDescription records[kMaxDefaultDeviceRecords];
    uint32_t count = kMaxDefaultDeviceRecords;
    if (GetDeviceList(shareSetID, count, records) != ZK_Success || count == 0)
        return;
    deviceID = records[0].idDevice;
    // Bounded by the array as well, so a count larger than the records given cannot read past it.
    for (uint32_t index = 0; index < count && index < kMaxDefaultDeviceRecords; ++index)
    {
        if (records[index].isDefaultDevice != 0)
        {
            deviceID = records[index].idDevice;
            break;
        }
    }
}

CZkOutputDevice* CZkOutputDeviceMgr::GetMainDevice()
{
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->IsMain())
            return device;
    }
    return nullptr;
}

// Id 0 means the main device. Defaults are resolved only when either half of the id is 0.
CZkOutputDevice* CZkOutputDeviceMgr::GetDevice(ZkOutputDeviceID outputID)
{
    if (outputID == 0)
        return GetMainDevice();
    // A device listed under exactly this id needs no default resolved: the render pass asks for
    // its devices every frame, and a resolution walks the platform's device list.
    if (CZkOutputDevice* listed = WithOutputID(outputID))
        return listed;
    uint32_t shareSetID = ZkOutputShareSetOf(outputID);
    uint32_t deviceID = ZkOutputDeviceOf(outputID);
    if (shareSetID == 0 || deviceID == 0)
        ResolveDefaultOutput(shareSetID, deviceID);
    return WithOutputID(ZkMakeOutputID(shareSetID, deviceID));
}

// Unlike ResolveDefaultOutput, share set 0 here means the main device, not "System".
CZkOutputDevice* CZkOutputDeviceMgr::FindDevice(uint32_t shareSetID, uint32_t deviceID)
{
    if (shareSetID == 0)
        return GetMainDevice();
    if (deviceID == 0)
        ResolveDefaultOutput(shareSetID, deviceID);
    return WithOutputID(ZkMakeOutputID(shareSetID, deviceID));
}

// Without a bus: the device of outputID, else the main device. With a bus: the first device of the
// bus's share set that either lists the listener or, being unsplit with no listeners, serves every
// listener that no device has claimed. Null when no device of that share set matches.
CZkOutputDevice* CZkOutputDeviceMgr::FindDeviceForBus(CZkBus* bus, ZkGameObjectID listener, ZkOutputDeviceID outputID)
{
    if (bus == nullptr)
    {
        CZkOutputDevice* device = WithOutputID(outputID);
        return device != nullptr ? device : GetMainDevice();
    }
    const uint32_t shareSetID = bus->ResolveOutputShareSet();
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->ShareSetID() != shareSetID)
            continue;
        if (device->Listeners().Contains(listener))
            return device;
        if (device->Listeners().IsEmpty() && !device->IsSplit() && !Devices().listenerUnion.Contains(listener))
            return device;
    }
    return nullptr;
}

void CZkOutputDeviceMgr::SetAudioDeviceStatusCallback(ZkAudioDeviceStatusCallback callback)
{
    Devices().statusCallback = callback;
}

// GetOutputIDs reports device id 0 for a defaulted device, so the callback sees the ids the
// application gave.
void CZkOutputDeviceMgr::ReportDeviceEvent(const CZkOutputDevice& device, ZkAudioDeviceEvent event, ZKRESULT result)
{
    const ZkAudioDeviceStatusCallback callback = Devices().statusCallback;
    if (callback == nullptr)
        return;
    uint32_t shareSetID = 0;
    uint32_t deviceID = 0;
    device.GetOutputIDs(shareSetID, deviceID);
    callback(GetGlobalPluginContext(), shareSetID, deviceID, event, result);
}

// The main device goes to the head and every other device to the tail, which keeps the head-first
// searches finding the main device first. Tail is set too when the list was empty.
void CZkOutputDeviceMgr::Link(CZkOutputDevice* device)
{
    OutputDeviceMgrState::DeviceList& list = Devices();
    if (device->IsMain())
    {
        device->next = list.head;
        list.head = device;
        if (list.tail == nullptr)
            list.tail = device;
    }
    else
    {
        device->next = nullptr;
        if (list.tail != nullptr)
            list.tail->next = device;
        else
            list.head = device;
        list.tail = device;
    }
    ++list.count;
}

// Walks with the previous node so the link can be closed around the device. Removing the last node
// moves tail back to previous. A device that is not listed leaves the list and its count
// unchanged.
void CZkOutputDeviceMgr::Unlink(CZkOutputDevice* device)
{
    OutputDeviceMgrState::DeviceList& list = Devices();
    CZkOutputDevice* previous = nullptr;
    for (CZkOutputDevice* current = list.head; current != nullptr; previous = current, current = current->next)
    {
        if (current != device)
            continue;
        if (previous != nullptr)
            previous->next = current->next;
        else
            list.head = current->next;
        if (list.tail == current)
            list.tail = previous;
        current->next = nullptr;
        --list.count;
        return;
    }
}

// Freed in pool 0, the pool CreateDevice made it in.
void CZkOutputDeviceMgr::DestroyDevice(CZkOutputDevice* device)
{
    ZK::ZkDelete(CZkOutputDevice::kPool, device);
}

// Cleared and rebuilt from scratch, so a removed device's listeners drop out of the union.
void CZkOutputDeviceMgr::RebuildListenerUnion()
{
    ZkListenerSet& listeners = Devices().listenerUnion;
    listeners.RemoveAll();
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
        listeners.Union(device->Listeners());
}

// Turns a sink answer into the next step. Success runs. A fallback answer joins an existing
// "System" device (owner becomes that device, which takes the listener set), puts a "System"
// device on state 0, or retargets the device to "System" to open again. Out of memory only sets
// result; ZK_SinkAsksForBaseSink puts the device on a base sink in state 1; any other failure puts
// it there in state 0.
CZkOutputDeviceMgr::AfterAnswer CZkOutputDeviceMgr::FollowSinkAnswer(CZkOutputDevice* device, ZKRESULT started,
                                                                    CZkOutputDevice*& owner, ZKRESULT& result)
{
    result = ZK_Success;
    if (started == ZK_Success)
        return AfterAnswer::Runs;
    if (IsBaseSinkFallback(started))
    {
        // The share set's sink cannot serve the device: "System" does.
        if (CZkOutputDevice* system = FirstOfShareSet(kSystemShareSetID, device))
        {
            owner = system;
            if (!system->Listeners().Assign(device->Listeners()))
                result = ZK_InsufficientMemory;
            return AfterAnswer::Joined;
        }
        if (device->ShareSetID() == kSystemShareSetID)
        {
            result = device->InstallBaseSink(CZkOutputDevice::State_OnBaseSink);
            return AfterAnswer::Runs;
        }
        // The buses pointing at the old share set are resolved to "System" before the device moves
        // there.
        CZkBus::ResolveDeviceIDs(device->ShareSetID(), kSystemShareSetID);
        uint32_t shareSetID = kSystemShareSetID;
        uint32_t deviceID = 0;
        ResolveDefaultOutput(shareSetID, deviceID);
        device->Retarget(shareSetID, deviceID, true);
        return AfterAnswer::OpensAgain;
    }
    if (started == ZK_InsufficientMemory)
    {
        result = started;
        return AfterAnswer::Runs;
    }
    result = device->InstallBaseSink(started == ZK_SinkAsksForBaseSink ? CZkOutputDevice::State_Running
                                                                        : CZkOutputDevice::State_OnBaseSink);
    return AfterAnswer::Runs;
}

// Loops only on OpensAgain. After a retarget the device belongs to "System", so a second fallback
// answer either joins another "System" device or falls into the device-is-"System" branch; the
// loop runs at most twice.
CZkOutputDeviceMgr::AfterAnswer CZkOutputDeviceMgr::OpenDeviceSink(CZkOutputDevice* device, CZkOutputDevice*& owner,
                                                                  ZKRESULT& result)
{
    for (;;)
    {
        ZKRESULT started = device->StartSinkOpen();
        // The open runs on the opener's thread: the device waits on a base sink in state 0, and
        // the answer reaches AnswerCreation later. A failure to install the base sink comes back
        // in result.
        if (started == ZK_Success && !device->SinkOpenEnded())
        {
            // The device waits on its base sink until the open answers.
            result = device->InstallBaseSink(CZkOutputDevice::State_OnBaseSink);
            return AfterAnswer::Waits;
        }
        if (started == ZK_Success)
            started = device->TakeOpenedSink(); // no opener's thread: the open ran at once
        const AfterAnswer next = FollowSinkAnswer(device, started, owner, result);
        if (next != AfterAnswer::OpensAgain)
            return next;
    }
}

// Set once, while still unknown, and only by the main device, which is the head. Example: asked
// share set X but fallen back to "System" gives Failed; asked "System" gives Ready.
void CZkOutputDeviceMgr::SetMainOutputStatus(const CZkOutputDevice& device, uint32_t askedShareSetID)
{
    if (device.IsMain() && Devices().mainOutputStatus == MainOutput_Unknown)
        Devices().mainOutputStatus =
            Devices().head->ShareSetID() == askedShareSetID ? MainOutput_Ready : MainOutput_Failed;
}

ZKRESULT CZkOutputDeviceMgr::CreateDevice(ZkOutputDeviceID outputID, const ZkOutputSettings& settings,
                                          ZkListenerSet& listeners, uint32_t carriedValue, bool isMain,
                                          bool /*isReplacement*/, bool deviceIDDefaulted)
{
    // Share set 0 counts as a request for "System", so that a main device landing on "System"
    // reports Ready.
    const uint32_t askedShareSetID =
        settings.audioDeviceShareSetID != 0 ? settings.audioDeviceShareSetID : kSystemShareSetID;
    CZkOutputDevice* device =
        ZK::ZkNew<CZkOutputDevice>(CZkOutputDevice::kPool, outputID, settings, isMain, deviceIDDefaulted);
    if (device == nullptr || !device->Listeners().Assign(listeners))
    {
        DestroyDevice(device);
        SetMainOutputFailed(isMain);
        return ZK_InsufficientMemory;
    }
    device->SetCarriedValue(carriedValue);

    // A device refused for its listeners never opens its sink.
    for (CZkOutputDevice* other = Devices().head; other != nullptr; other = other->next)
    {
        if (other->ShareSetID() == device->ShareSetID() && ListenersConflict(*other, device->Listeners()))
        {
            ReportDeviceEvent(*device, ZkAudioDeviceEvent_Initialization, ZK_ListenerSetConflict);
            DestroyDevice(device);
            SetMainOutputFailed(isMain);
            return ZK_ListenerSetConflict;
        }
    }

    // The device that takes the listener set: the new one, or the "System" device it falls back to.
    // The sink opens off the engine's lock (CZkSinkOpener.h): the device waits on its base sink
    // until the open answers, and its creation ends then (AnswerCreation). Without the opener's
    // thread the answer is here at once.
    CZkOutputDevice* owner = device;
    ZKRESULT result = ZK_Success;
    AfterAnswer next = AfterAnswer::Runs;
    // Offline rendering uses no hardware: a base sink in the running state.
    if (IsOfflineRendering())
        result = device->InstallBaseSink(CZkOutputDevice::State_Running);
    else
        next = OpenDeviceSink(device, owner, result);

    // Joined: the new device is discarded, and the "System" device now holds its listeners. On a
    // memory failure the function returns without any report.
    if (next == AfterAnswer::Joined)
    {
        DestroyDevice(device);
        device = nullptr;
        if (result != ZK_Success)
            return result;
    }
    else
    {
        // The default angles are valid: only their table can fail to be allocated.
        if (result == ZK_Success && device->SetDefaultSpeakerAngles() != ZK_Success)
        {
            result = ZK_InsufficientMemory;
            ReportDeviceEvent(*device, ZkAudioDeviceEvent_Initialization, result);
        }
        if (result != ZK_Success)
        {
            DestroyDevice(device);
            SetMainOutputFailed(isMain);
            return result;
        }
        // Runs before Link, so the new device is not in the list yet. It and every existing device
        // of its share set are marked split, which ends the "empty set hears every listener"
        // reading for all of them.
        for (CZkOutputDevice* other = Devices().head; other != nullptr; other = other->next)
        {
            if (other->ShareSetID() == device->ShareSetID())
            {
                other->SetSplit();
                device->SetSplit();
            }
        }
        Link(device);
        // A capture name is held only while capture runs: the new device gets its own numbered
        // file.
        if (Devices().captureName != nullptr)
            OpenNumberedCaptureFile(*device);
        // A waiting device ends its creation in AnswerCreation; any other device settles the main
        // status now.
        if (next == AfterAnswer::Waits)
            device->AwaitCreation(askedShareSetID);
        else
            SetMainOutputStatus(*device, askedShareSetID);
    }

    // On success the caller's set is released here; Assign has already copied its contents to the
    // device that keeps them.
    listeners.Term();
    // With a join, owner is the "System" device, so the carried value follows the listeners there.
    owner->SetCarriedValue(carriedValue);
    RebuildListenerUnion();
    MixGraphDirty::Mark(0);
    // A waiting device reports its initialisation only when its open answers.
    if (next != AfterAnswer::Waits)
        ReportDeviceEvent(*owner, ZkAudioDeviceEvent_Initialization, ZK_Success);
    return ZK_Success;
}

// Runs for a device created while its open was pending, once that open answers. The answer may
// retarget the device and start a second open.
void CZkOutputDeviceMgr::AnswerCreation(CZkOutputDevice* device, ZKRESULT started)
{
    CZkOutputDevice* owner = device;
    ZKRESULT result = ZK_Success;
    AfterAnswer next = FollowSinkAnswer(device, started, owner, result);
    if (next == AfterAnswer::OpensAgain)
        next = OpenDeviceSink(device, owner, result);
    // The device still awaits creation, so the "System" open's answer comes back here.
    if (next == AfterAnswer::Waits && result == ZK_Success)
        return; // retargeted to "System", whose open now runs
    // Joined: the carried value moves to the "System" device, and the discarded device is removed
    // without a removal event.
    if (next == AfterAnswer::Joined)
    {
        owner->SetCarriedValue(device->CarriedValue());
        RemoveDevice(device, false);
        if (result == ZK_Success)
            ReportDeviceEvent(*owner, ZkAudioDeviceEvent_Initialization, ZK_Success);
        return;
    }
    if (result != ZK_Success)
    {
        SetMainOutputFailed(device->IsMain());
        RemoveDevice(device, false);
        return;
    }
    // Clearing the flag means later opens of this device no longer end a creation.
    device->EndCreation();
    SetMainOutputStatus(*device, device->AskedShareSetID());
    MixGraphDirty::Mark(0);
    ReportDeviceEvent(*device, ZkAudioDeviceEvent_Initialization, ZK_Success);
}

// Whether the device id was defaulted is recorded before resolution, so the application later sees
// id 0. An id already listed is a no-op success. Null listeners with a non-zero count give an
// empty set.
ZKRESULT CZkOutputDeviceMgr::AddOutput(const ZkOutputSettings& settings, const ZkGameObjectID* listeners,
                                       uint32_t count)
{
    ZkOutputSettings resolved = settings;
    const bool deviceIDDefaulted = settings.idDevice == 0;
    if (resolved.audioDeviceShareSetID == 0 || resolved.idDevice == 0)
        ResolveDefaultOutput(resolved.audioDeviceShareSetID, resolved.idDevice);
    const ZkOutputDeviceID outputID = ZkMakeOutputID(resolved.audioDeviceShareSetID, resolved.idDevice);
    if (WithOutputID(outputID) != nullptr)
        return ZK_Success;
    ZkListenerSet set;
    for (uint32_t index = 0; index < count && listeners != nullptr; ++index)
    {
        if (set.Add(listeners[index]) != ZK_Success)
        {
            set.Term();
            return ZK_InsufficientMemory;
        }
    }
    return CreateDevice(outputID, resolved, set, 0, false, false, deviceIDDefaulted);
}

// Exact id, no defaults resolved; ZK_Fail when no device is listed under it.
ZKRESULT CZkOutputDeviceMgr::RemoveOutput(ZkOutputDeviceID outputID, bool notify)
{
    CZkOutputDevice* device = WithOutputID(outputID);
    if (device == nullptr)
        return ZK_Fail;
    RemoveDevice(device, notify);
    return ZK_Success;
}

// Unlinked before the union is rebuilt, so the union drops this device's listeners. Only a device
// on a real sink reports its removal. The capture name is freed once the last device is gone.
void CZkOutputDeviceMgr::RemoveDevice(CZkOutputDevice* device, bool notify)
{
    Unlink(device);
    RebuildListenerUnion();
    if (notify && device->RunsRealSink())
        ReportDeviceEvent(*device, ZkAudioDeviceEvent_Removal, ZK_Success);
    DestroyDevice(device);
    MixGraphDirty::Mark(0);
    OutputDeviceMgrState::DeviceList& list = Devices();
    if (list.head == nullptr && list.captureName != nullptr)
    {
        ZK::MemoryMgr::Free(CZkOutputDevice::kPool, list.captureName);
        list.captureName = nullptr;
    }
}

// GetDevice resolves defaults when finding the old device. Its listeners are copied first, because
// RemoveDevice destroys them. Share set 0 keeps the old share set; a new one has the buses
// resolved from the old one. The old device is gone even if the creation fails.
ZKRESULT CZkOutputDeviceMgr::ReplaceOutput(const ZkOutputSettings& settings, ZkOutputDeviceID oldOutputID)
{
    CZkOutputDevice* old = GetDevice(oldOutputID);
    if (old == nullptr)
        return ZK_Fail;
    ZkOutputSettings next = settings;
    ZkListenerSet listeners;
    if (!listeners.Assign(old->Listeners()))
        return ZK_InsufficientMemory;
    const bool isMain = old->IsMain();
    const uint32_t carriedValue = old->CarriedValue();
    if (next.audioDeviceShareSetID == 0)
        next.audioDeviceShareSetID = old->ShareSetID();
    else
        CZkBus::ResolveDeviceIDs(old->ShareSetID(), next.audioDeviceShareSetID);
    RemoveDevice(old, true);
    // The settings are stored as given, before any default is resolved.
    if (isMain)
        Devices().mainOutputSettings = settings;
    const bool deviceIDDefaulted = next.idDevice == 0;
    ResolveDefaultOutput(next.audioDeviceShareSetID, next.idDevice);
    return CreateDevice(ZkMakeOutputID(next.audioDeviceShareSetID, next.idDevice), next, listeners, carriedValue,
                        isMain, true, deviceIDDefaulted);
}

// The main device stays only when it already has the wanted id and either runs a real sink off the
// base sink or still awaits its open. Otherwise it is removed, with a removal event only when the
// id changes, and a new main device is made with an empty listener set.
ZKRESULT CZkOutputDeviceMgr::ReplaceMainOutput(const ZkOutputSettings& settings)
{
    // The main device a bank's main bus asks for carries the value 1: its bus is assigned.
    constexpr uint32_t kMainBusAssigned = 1;
    ZkOutputSettings next = settings;
    const bool deviceIDDefaulted = next.idDevice == 0;
    ResolveDefaultOutput(next.audioDeviceShareSetID, next.idDevice);
    const ZkOutputDeviceID outputID = ZkMakeOutputID(next.audioDeviceShareSetID, next.idDevice);
    if (CZkOutputDevice* main = GetMainDevice())
    {
        // Running on its sink, or still opening it: the main device is what was asked for.
        if (main->OutputID() == outputID &&
            ((main->GetState() != CZkOutputDevice::State_OnBaseSink && main->RunsRealSink()) || main->AwaitsCreation()))
            return ZK_Success;
        RemoveDevice(main, main->OutputID() != outputID);
    }
    ZkListenerSet listeners;
    return CreateDevice(outputID, next, listeners, kMainBusAssigned, true, true, deviceIDDefaulted);
}

// Found with defaults resolved. Every listener is refreshed after the rule changes.
ZKRESULT CZkOutputDeviceMgr::SetPanningRule(ZkOutputDeviceID outputID, uint32_t rule)
{
    CZkOutputDevice* device = GetDevice(outputID);
    if (device == nullptr)
        return ZK_Fail;
    device->panningRule = rule;
    CZkListener::RefreshAll();
    return ZK_Success;
}

// Both ids must match exactly; a defaulted device is matched by its resolved id.
void CZkOutputDeviceMgr::RefreshDeviceEffects(uint32_t shareSetID, uint32_t deviceID, uint32_t slot)
{
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->ShareSetID() == shareSetID && device->DeviceID() == deviceID)
            device->SetEffect(slot);
    }
}

// kAnyDeviceID matches every device of the share set.
void CZkOutputDeviceMgr::SetDeviceShareSetValue(uint32_t shareSetID, uint32_t deviceID, uint8_t value)
{
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->ShareSetID() == shareSetID && (deviceID == kAnyDeviceID || device->DeviceID() == deviceID))
            device->SetShareSetBypass(value);
    }
}
} // namespace ZK::SoundEngine
