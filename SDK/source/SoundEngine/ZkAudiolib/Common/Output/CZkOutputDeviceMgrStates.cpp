// The output device manager's per-tick decision: how many buffers the devices want, lost devices
// and their retries, the endpoint notifications, and the suspend and wake-up transitions.
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"
#include "ZkAudiolib/Common/Output/ZkOutputDeviceMgrState.h"
#include "ZkAudiolib/Common/Output/ZkPlatformAudio.h"
#include "ZkAudiolib/Common/Plugins/GlobalCallbacks.h"
#include "ZkAudiolib/Common/EngineState/MixGraphDirty.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <algorithm>
#include <limits>

namespace ZK::SoundEngine
{
using OutputDeviceMgrState::Devices;
using OutputDeviceMgrState::Rendering;

namespace
{
constexpr uint32_t kMillisecondsPerSecond = 1000;
// Marks "no driving device has capped the count yet": the minimum below starts from it, and it
// becomes 0 if no driving device stays running this tick.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// Without an event manager this gives 0, and 0 % buffersPerSecond is 0, so the retry window below
// opens on every tick whenever numRefillBuffers is above 0.
uint32_t FrameCounter()
{
    return EngineEvents::HasEventManager() ? EngineEvents::FrameCounter() : 0;
}

// Does nothing when there is no event manager.
void ResetTimingReference()
{
    if (EngineEvents::HasEventManager())
        EngineEvents::ResetTimingReference();
}
} // namespace

// A buffer-duration setting of 0 falls back to 21 ms. This keeps the divisions by the duration in
// UpdateDeviceStates from dividing by zero.
uint32_t CZkOutputDeviceMgr::BufferDurationMs()
{
    const uint32_t duration = ZkAudioSettings::BufferDurationMs();
    return duration < 1 ? kDefaultBufferDurationMs : duration;
}

uint32_t CZkOutputDeviceMgr::GetRenderState()
{
    return Rendering().state.load(std::memory_order_relaxed);
}

bool CZkOutputDeviceMgr::RendersWhileSuspended()
{
    return Rendering().renderWhileSuspended.load(std::memory_order_relaxed) != 0;
}

bool CZkOutputDeviceMgr::IsIdle()
{
    return Rendering().idle.load(std::memory_order_relaxed);
}

// This is false only when the state is Suspended and the engine does not render while suspended.
// In every other state the pacing thread still has a reason to wake the engine.
bool CZkOutputDeviceMgr::ShouldWakeEngine()
{
    return GetRenderState() != Render_Suspended || RendersWhileSuspended();
}

float CZkOutputDeviceMgr::CurrentOutputGain()
{
    return Rendering().currentGain;
}

float CZkOutputDeviceMgr::PreviousOutputGain()
{
    return Rendering().previousGain;
}

uint32_t CZkOutputDeviceMgr::CountdownMs()
{
    return Rendering().countdownMs;
}

// The increment is relaxed because UpdateDeviceStates compares only the counter's value with
// processedNotifications. Any number of raises between two ticks leads to one processing pass.
void CZkOutputDeviceMgr::RaiseNotificationCounter()
{
    Rendering().notificationCounter.fetch_add(1, std::memory_order_relaxed);
}

int32_t CZkOutputDeviceMgr::NotificationCounter()
{
    return Rendering().notificationCounter.load(std::memory_order_relaxed);
}

int32_t CZkOutputDeviceMgr::ProcessedNotificationCount()
{
    return Rendering().processedNotifications;
}

// Devices already in state 0 are skipped. Each other device is moved onto its base sink, and the
// first failed install is the result.
ZKRESULT CZkOutputDeviceMgr::InitPendingDevices(bool renderWhileSuspended)
{
    ZKRESULT result = ZK_Success;
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        if (device->GetState() == CZkOutputDevice::State_OnBaseSink)
            continue;
        const ZKRESULT installed = device->InstallBaseSink(CZkOutputDevice::State_OnBaseSink);
        if (installed != ZK_Success && result == ZK_Success)
            result = installed;
    }
    MixGraphDirty::Mark(0);
    OutputDeviceMgrState::Render& render = Rendering();
    render.renderWhileSuspended.store(renderWhileSuspended ? 1 : 0, std::memory_order_relaxed);
    // The engine counts as idle, so the pacing thread paces it, only when every device reached its
    // base sink.
    render.idle.store(result == ZK_Success, std::memory_order_relaxed);
    // Wakes the pacing thread so it starts pacing the engine now instead of at its next timeout.
    render.pacingEvent.Set();
    return result;
}

// Runs once the countdown has reached 0, from SetSuspended or from UpdateDeviceStates. Any state
// other than Suspending is completed as a wake-up.
ZKRESULT CZkOutputDeviceMgr::CompleteTransition(bool renderWhileSuspended)
{
    OutputDeviceMgrState::Render& render = Rendering();
    render.countdownMs = 0;
    if (render.state.load(std::memory_order_relaxed) == Render_Suspending)
    {
        render.renderWhileSuspended.store(renderWhileSuspended ? 1 : 0, std::memory_order_relaxed);
        // Every device waits on its base sink until the wake-up: an open in progress is no longer
        // wanted.
        for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
            device->CancelSinkOpen();
        // If a device fails to reach its base sink, the state stays Suspending with a countdown of
        // 0. The next UpdateDeviceStates then calls this again.
        const ZKRESULT result = InitPendingDevices(renderWhileSuspended);
        if (result == ZK_Success)
        {
            render.state.store(Render_Suspended, std::memory_order_relaxed);
            GlobalCallbacks::Dispatch(ZK::ZkGlobalCallbackLocation_Suspend);
        }
        return result;
    }
    // Waking up: the gain comes back at once and every device waiting on the base sink starts again.
    if (render.savedGain >= 0.0f)
        render.currentGain = render.savedGain;
    // -1 means no gain is saved. A second wake-up therefore leaves the current gain as it is.
    render.savedGain = -1.0f;
    render.renderWhileSuspended.store(1, std::memory_order_relaxed);
    render.state.store(Render_Running, std::memory_order_relaxed);
    for (CZkOutputDevice* device = Devices().head; device != nullptr; device = device->next)
    {
        // A device marked lost counts as a retry candidate. The forced update below then reopens
        // its sink at once.
        if (device->GetState() != CZkOutputDevice::State_Running)
            device->SetState(CZkOutputDevice::State_Lost);
    }
    EngineWakeEvent::Signal();
    // The state is already Running and the countdown is 0 here. So this nested update does not
    // call CompleteTransition again, even when it was reached from UpdateDeviceStates.
    UpdateDeviceStates(true);
    GlobalCallbacks::Dispatch(ZK::ZkGlobalCallbackLocation_WakeupFromSuspend);
    return ZK_Success;
}

// For example, with a 21 ms buffer and a delay of 0, suspending from Running sets a 42 ms
// countdown, which is at least one buffer, so the call returns 3. Waking from Suspended with no
// countdown left completes at once and returns 1.
ZKRESULT CZkOutputDeviceMgr::SetSuspended(bool suspend, bool renderWhileSuspended, uint32_t delayMs)
{
    OutputDeviceMgrState::Render& render = Rendering();
    const uint32_t target = suspend ? Render_Suspended : Render_Running;
    const uint32_t state = render.state.load(std::memory_order_relaxed);
    // Suspending and waking up are never targets, so a request made mid-transition always goes on
    // to the branches below.
    if (state == target)
    {
        render.renderWhileSuspended.store(suspend && !renderWhileSuspended ? 0 : 1, std::memory_order_relaxed);
        return ZK_PartialSuccess;
    }
    const uint32_t duration = BufferDurationMs();
    // Only a suspension that starts from Running saves the gain and mutes it. A reversed
    // transition keeps the saved gain and the countdown already running.
    if (suspend && state == Render_Running)
    {
        // The output fades out over at least two buffers before the devices leave their sinks.
        render.savedGain = render.currentGain;
        render.currentGain = 0.0f;
        render.state.store(Render_Suspending, std::memory_order_relaxed);
        render.countdownMs = std::max(delayMs, 2 * duration);
    }
    else
    {
        // Reversing a transition keeps the longer of the remaining countdown and the new delay.
        render.state.store(suspend ? Render_Suspending : Render_WakingUp, std::memory_order_relaxed);
        render.countdownMs = std::max(delayMs, render.countdownMs);
    }
    // A countdown of a buffer or more is worked off by UpdateDeviceStates. Anything shorter
    // completes now.
    if (render.countdownMs >= duration)
    {
        render.renderWhileSuspended.store(renderWhileSuspended ? 1 : 0, std::memory_order_relaxed);
        return ZK_PartialSuccess;
    }
    return CompleteTransition(renderWhileSuspended);
}

// The result is the smallest buffer count any running, engine-driving device asks for. When no
// device drives, the main device's base sink sets the count instead.
uint32_t CZkOutputDeviceMgr::UpdateDeviceStates(bool force)
{
    OutputDeviceMgrState::Render& render = Rendering();
    OutputDeviceMgrState::DeviceList& list = Devices();
    const uint32_t duration = BufferDurationMs();
    // Devices that wait for a new start are retried during the first buffers of every second. A
    // buffer longer than a second still counts one buffer per "second".
    const uint32_t buffersPerSecond = std::max(1u, kMillisecondsPerSecond / duration);
    // With a 21 ms buffer there are 1000 / 21 = 47 buffers per "second". Frames whose number mod
    // 47 is below numRefillBuffers force lost devices to be retried.
    if (FrameCounter() % buffersPerSecond < GetPlatformInitSettings().numRefillBuffers)
        force = true;

    const uint32_t state = render.state.load(std::memory_order_relaxed);
    // The countdown is reduced at the end of each update by the buffers rendered. A transition
    // whose countdown ran out completes here, before the devices are polled.
    if (render.countdownMs == 0 && (state == Render_Suspending || state == Render_WakingUp))
        CompleteTransition(RendersWhileSuspended());

    // Notifications are handled only while a device exists. On a tick that handles them, forced
    // retries are dropped.
    const int32_t notifications = render.notificationCounter.load(std::memory_order_relaxed);
    if (notifications != render.processedNotifications && list.count != 0)
    {
        render.processedNotifications = notifications;
        if (CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::Shared())
            notifier->ProcessNotifications();
        force = false;
    }

    const bool wasIdle = render.idle.load(std::memory_order_relaxed);
    const uint32_t renderState = render.state.load(std::memory_order_relaxed);
    uint32_t count = kNoLimit;
    bool anyDriving = false;
    bool reinitialised = false;
    // The next device is read first because AnswerCreation may destroy the current one.
    for (CZkOutputDevice* device = list.head, *next = nullptr; device != nullptr; device = next)
    {
        next = device->next; // a device whose creation fails goes
        int32_t action = CZkOutputDevice::State_Lost;
        uint32_t buffers = 0;
        // A device without a sink counts as lost, so it is a retry candidate.
        if (device->Sink() == nullptr)
        {
            action = CZkOutputDevice::State_Lost;
        }
        else if (renderState == Render_Running || renderState == Render_Suspending)
        {
            action = device->GetState() == CZkOutputDevice::State_Running ? CZkOutputDevice::State_Running
                                                                          : CZkOutputDevice::State_Lost;
            // A failed query marks the device lost, and it stays out of the count for this tick.
            if (device->Sink()->IsDataNeeded(buffers) == ZK_Fail)
            {
                device->SetDeviceLost();
                action = CZkOutputDevice::State_Lost;
            }
        }
        else
        {
            // Suspended or waking up: a device still on its own sink (a wake-up that reversed a
            // suspension before it completed) still tells how many buffers it takes.
            action = device->GetState();
            if (action == CZkOutputDevice::State_Running && device->Sink()->IsDataNeeded(buffers) == ZK_Fail)
            {
                device->SetDeviceLost();
                action = CZkOutputDevice::State_Lost;
            }
        }

        const bool drives = device->DrivesEngine();
        anyDriving = anyDriving || drives;
        // Only running devices that drive the engine cap the count. A running device that does not
        // drive is polled but does not limit it.
        if (action == CZkOutputDevice::State_Running)
        {
            // drives was taken before any restart below, so a device back from its base sink
            // drives only from the next update on.
            if (drives)
                count = std::min(count, buffers);
        }
        else if (action == CZkOutputDevice::State_Lost && (force || device->IsOpening()))
        {
            // Whether the device drives is judged from its state before this new start: a device
            // back from the base sink drives the engine from the next update on.
            if (IsOfflineRendering())
            {
                // Offline rendering never opens real sinks: any open is dropped, and the base sink
                // serves as the working sink.
                device->CancelSinkOpen();
                if (device->AwaitsCreation())
                    AnswerCreation(device, ZK_SinkAsksForBaseSink); // the base sink serves as its sink
                else
                    device->InstallBaseSink(CZkOutputDevice::State_Running);
                reinitialised = true;
            }
            else
            {
                // The sink opens off the engine's lock (CZkSinkOpener.h); the device waits on its
                // base sink until the open ends, at once without the opener's thread.
                ZKRESULT opened = ZK_Success;
                // A device whose open is in progress is polled on every tick, whether or not
                // retries are forced.
                if (!device->IsOpening())
                    opened = device->StartSinkOpen();
                // If the opener ends the open at once, the sink is taken on this same tick.
                if (opened == ZK_Success && device->SinkOpenEnded())
                    opened = device->TakeOpenedSink();
                if (device->AwaitsCreation())
                {
                    // A new device's sink answered: its creation ends with the creation's fallbacks.
                    if (!device->IsOpening())
                    {
                        AnswerCreation(device, opened);
                        reinitialised = true;
                    }
                }
                else if (opened != ZK_Success)
                {
                    // A failed reopen tears down the device's effects and leaves it waiting on its
                    // base sink, to be retried again later.
                    device->TermEffects();
                    device->InstallBaseSink(CZkOutputDevice::State_OnBaseSink);
                    reinitialised = true;
                }
                else if (!device->IsOpening())
                {
                    // A retried device whose sink is in place reports event 0 with 1, and the
                    // timing reference is reset.
                    ReportDeviceEvent(*device, ZkAudioDeviceEvent_Initialization, ZK_Success);
                    ResetTimingReference();
                    device->Sink()->IsDataNeeded(buffers);
                    reinitialised = true;
                }
            }
        }
    }

    // The pacing thread reads this flag to know whether it must wake the engine itself.
    render.idle.store(!anyDriving, std::memory_order_relaxed);
    if (list.head == nullptr)
        return 0;
    // With no driving device, the head device's sink paces the engine. The head device is the main
    // device.
    if (!anyDriving)
    {
        uint32_t buffers = 0;
        ZK::IZkSinkPlugin* sink = list.head->Sink();
        if (sink == nullptr || sink->IsDataNeeded(buffers) != ZK_Success)
        {
            --render.processedNotifications; // the queue is read again at the next tick
            return 0;
        }
        count = buffers;
        // This is the tick on which the engine becomes idle. Every device is moved onto its base
        // sink, and nothing is rendered this tick.
        if (!wasIdle)
        {
            InitPendingDevices(true);
            count = 0;
        }
    }
    else if (wasIdle && renderState == Render_Running)
    {
        // This is the first tick after a device drives again from Running. The count comes from
        // the head device alone.
        uint32_t buffers = 0;
        if (list.head->Sink() != nullptr)
            list.head->Sink()->IsDataNeeded(buffers);
        count = buffers;
    }
    if (reinitialised)
        MixGraphDirty::Mark(0);
    // No driving device capped the count, so nothing is rendered.
    if (count == kNoLimit)
        count = 0;

    if (count > 0)
    {
        // The product is taken in 64 bits so a large count times the duration cannot overflow.
        const uint64_t span = uint64_t{count} * duration;
        if (span < render.countdownMs)
        {
            render.countdownMs -= static_cast<uint32_t>(span);
        }
        else if (render.state.load(std::memory_order_relaxed) == Render_Suspending)
        {
            // For example, with a countdown of 42 ms, a 21 ms buffer and 3 buffers asked for, only
            // 42 / 21 = 2 fade buffers are rendered. The suspension then completes at the next
            // update.
            count = std::max(1u, render.countdownMs / duration);
            render.countdownMs = 0;
        }
        else if (render.state.load(std::memory_order_relaxed) == Render_WakingUp)
        {
            // A wake-up keeps its full buffer count and completes at the next update.
            render.countdownMs = 0;
        }
    }
    return count;
}
} // namespace ZK::SoundEngine
