// The control surface of the virtual audio system: its endpoints, policies, captures, clock and
// notifications.
#include "Platform/Audio/VirtualAudioState.h"

#include "Platform/PlatformClock.h"

#include <algorithm>
#include <chrono>

namespace ZK::Platform
{
namespace
{
// Used to turn elapsed nanoseconds into whole frames and back.
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The cap on time played in one pass: with the default 10 ms period this is 4 × 10 × 1'000'000 =
// 40'000'000 ns, so a pass plays at most 40 ms of frames.
constexpr uint32_t kMostPeriodsAtOnce = 4;

// The clock thread keeps only a raw pointer to the state, so StopRealTimeClock must join it before
// that state may go away.
void ClockThreadMain(void* argument)
{
    auto& state = *static_cast<VirtualAudioSystem::State*>(argument);
    int64_t last = PerformanceCounter();
    for (;;)
    {
        // clockStop is a manual-reset event, so once set it stays set: a true answer ends the
        // thread, and a timeout means one period passed.
        const bool stopped = state.clockStop.Wait(state.clockPeriodMilliseconds);
        if (stopped)
            return;
        // A clock thread held back (a loaded machine) plays at most a few periods at once, as a
        // device whose client fell behind drops what it could not hand out: were all the time it
        // missed owed to the next update, a client slower than real time would get ever larger
        // updates and never catch up.
        const int64_t now = PerformanceCounter();
        const int64_t mostAtOnce = int64_t{kMostPeriodsAtOnce} * state.clockPeriodMilliseconds * 1'000'000;
        const int64_t elapsed = std::min(now - last, mostAtOnce);
        // last moves to now even when elapsed was capped, so the time over the cap is dropped, not
        // carried into later passes.
        last = now;
        // The lock is taken only after elapsed is measured, so time spent waiting for it counts in
        // the next pass.
        std::lock_guard guard(state.lock);
        for (const auto& endpoint : state.endpoints)
        {
            for (VirtualStream* stream : endpoint->streams)
            {
                if (!stream->started)
                    continue;
                // Whole frames of the time that passed; the remainder waits for the next period.
                stream->playedNanoseconds += elapsed;
                // Worked case: at 44100 Hz and 1 ms elapsed, 1'000'000 × 44100 / 1e9 gives 44
                // frames; the next line removes 44 × 1e9 / 44100 = 997'732 ns, leaving 2'268 ns in
                // playedNanoseconds for the next period.
                const int64_t frames = stream->playedNanoseconds * stream->format.samplesPerSecond / kNanosecondsPerSecond;
                stream->playedNanoseconds -= frames * kNanosecondsPerSecond / stream->format.samplesPerSecond;
                VirtualAudioSystem::State::AdvanceStream(*endpoint, *stream, static_cast<uint32_t>(frames));
            }
            // Spatial streams run at the first stream's rate: the engine's, which the sink checks.
            if (!endpoint->spatialStreams.empty())
            {
                endpoint->spatialPlayedNanoseconds += elapsed;
                // With no object formats set, spatial time is turned into frames at 48000 Hz.
                const uint32_t rate = endpoint->spatial.formats.empty() ? 48000 : endpoint->spatial.formats[0].samplesPerSecond;
                const int64_t frames = endpoint->spatialPlayedNanoseconds * rate / kNanosecondsPerSecond;
                endpoint->spatialPlayedNanoseconds -= frames * kNanosecondsPerSecond / rate;
                VirtualAudioSystem::State::AdvanceSpatialStreams(*endpoint, static_cast<uint32_t>(frames));
            }
        }
    }
}

// Points at the caller's stack; it stays valid only because RaiseNotificationsFromThread joins the
// thread before it returns.
struct RaiseArgument
{
    VirtualAudioSystem* system;
    const std::function<void(VirtualAudioSystem&)>* raise;
};

void RaiseThreadMain(void* argument)
{
    auto* raise = static_cast<RaiseArgument*>(argument);
    (*raise->raise)(*raise->system);
}
} // namespace

// mixFormatExtensible picks the extensible float format, which also takes the channel mask, or a
// plain float format of the same rate and channels.
WaveFormat VirtualEndpointRecord::MixFormat() const
{
    if (!settings.mixFormatExtensible)
        return MakePlainFloatFormat(settings.mixRate, settings.mixChannels);
    return MakeFloatFormat(settings.mixRate, settings.mixChannels, settings.mixChannelMask);
}

// A zero deviceFormatChannels falls back to the mix channel count.
uint16_t VirtualEndpointRecord::DeviceFormatChannels() const
{
    return settings.deviceFormatChannels != 0 ? settings.deviceFormatChannels : settings.mixChannels;
}

// A removed record is skipped, so control calls by id no longer reach it; with duplicate ids the
// first live one wins.
std::shared_ptr<VirtualEndpointRecord> VirtualAudioSystem::State::Find(const std::wstring& id) const
{
    for (const auto& endpoint : endpoints)
    {
        if (!endpoint->removed && endpoint->settings.id == id)
            return endpoint;
    }
    return nullptr;
}

// The count is raised before the comparison, so failAtCall 3 lets calls 1 and 2 pass, fails call 3
// only, and lets call 4 onwards pass again; 0 never fails.
bool VirtualEndpointRecord::SpatialCallFails(SpatialCall call)
{
    const uint32_t index = static_cast<uint32_t>(call);
    const uint32_t n = ++spatialCapture.calls[index];
    return spatialPolicy.failAtCall[index] != 0 && spatialPolicy.failAtCall[index] == n;
}

// Streams not started, or a zero frame count, are skipped, so their events are not set.
void VirtualAudioSystem::State::AdvanceSpatialStreams(VirtualEndpointRecord& endpoint, uint32_t frames)
{
    for (VirtualSpatialStreamState* stream : endpoint.spatialStreams)
    {
        if (!stream->started || frames == 0)
            continue;
        stream->owedFrames += frames;
        if (stream->event != nullptr)
            stream->event->Set();
    }
}

// Worked case: stereo, 480 frames asked and 300 queued: 600 samples move from queued to played,
// 180 frames of zeros (360 samples) follow, and underrunFrames grows by 180. With zero channels
// every frame counts as an underrun but no samples are added.
void VirtualAudioSystem::State::AdvanceStream(VirtualEndpointRecord& endpoint, VirtualStream& stream, uint32_t frames)
{
    const uint32_t channels = stream.format.channels;
    const uint64_t queuedFrames = channels != 0 ? stream.queued.size() / channels : 0;
    const uint64_t played = std::min<uint64_t>(frames, queuedFrames);
    std::vector<float>& out = endpoint.capture.played;
    out.insert(out.end(), stream.queued.begin(), stream.queued.begin() + static_cast<ptrdiff_t>(played * channels));
    stream.queued.erase(stream.queued.begin(), stream.queued.begin() + static_cast<ptrdiff_t>(played * channels));
    const uint64_t missing = frames - played;
    out.insert(out.end(), missing * channels, 0.0f);
    endpoint.capture.underrunFrames += missing;
    // The event is set even when nothing was queued, so the client is woken to refill after an
    // underrun.
    if (stream.event != nullptr)
        stream.event->Set();
}

// The state is shared so that objects handed out by the enumerator can keep it alive after the
// system ends.
VirtualAudioSystem::VirtualAudioSystem() : m_state(std::make_shared<State>()) {}

// Joins the clock thread before the system goes, as that thread holds a raw pointer to the state.
VirtualAudioSystem::~VirtualAudioSystem()
{
    StopRealTimeClock();
}

// Endpoints are appended with no check of the id; an inactive one never becomes a default.
void VirtualAudioSystem::AddEndpoint(const VirtualEndpointSettings& settings)
{
    std::lock_guard guard(m_state->lock);
    auto record = std::make_shared<VirtualEndpointRecord>();
    record->settings = settings;
    m_state->endpoints.push_back(record);
    if (settings.state != kDeviceStateActive)
        return;
    for (std::wstring& role : m_state->defaults)
    {
        if (role.empty())
            role = settings.id;
    }
}

// The record stays in the list, so streams still pointing at it see it invalidated, and Capture,
// TakeCapture and Fill, which do not use Find, still read it.
void VirtualAudioSystem::RemoveEndpoint(const std::wstring& id)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
    {
        record->removed = true;
        record->invalidated = true;
        record->settings.state = kDeviceStateNotPresent;
    }
}

void VirtualAudioSystem::InvalidateEndpoint(const std::wstring& id)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->invalidated = true;
}

// Only the stored state changes; clients hear of it only through NotifyStateChanged.
void VirtualAudioSystem::SetEndpointState(const std::wstring& id, uint32_t state)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->settings.state = state;
}

// The id is stored as given, without checking that such an endpoint exists.
void VirtualAudioSystem::SetDefaultEndpoint(DeviceRole role, const std::wstring& id)
{
    std::lock_guard guard(m_state->lock);
    m_state->defaults[static_cast<uint32_t>(role)] = id;
}

void VirtualAudioSystem::SetPolicy(const std::wstring& id, const VirtualEndpointPolicy& policy)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->policy = policy;
}

// Returns a full copy, frames included; an unknown id gives an empty capture.
VirtualEndpointCapture VirtualAudioSystem::Capture(const std::wstring& id) const
{
    std::lock_guard guard(m_state->lock);
    for (const auto& endpoint : m_state->endpoints)
    {
        if (endpoint->settings.id == id)
            return endpoint->capture;
    }
    return VirtualEndpointCapture{};
}

VirtualEndpointCapture VirtualAudioSystem::TakeCapture(const std::wstring& id)
{
    std::lock_guard guard(m_state->lock);
    for (const auto& endpoint : m_state->endpoints)
    {
        if (endpoint->settings.id != id)
            continue;
        // The frames move out (no copy of a long capture); the rest is copied and kept.
        std::vector<float> written;
        std::vector<VirtualRelease> releases;
        std::vector<float> played;
        // The vectors are swapped out before the copy below, so the copy takes only the small
        // fields and the endpoint is left with empty frame vectors.
        written.swap(endpoint->capture.written);
        releases.swap(endpoint->capture.releases);
        played.swap(endpoint->capture.played);
        VirtualEndpointCapture taken = endpoint->capture;
        taken.written = std::move(written);
        taken.releases = std::move(releases);
        taken.played = std::move(played);
        return taken;
    }
    return VirtualEndpointCapture{};
}

// Answers for the first started stream with a nonzero channel count; later streams of the endpoint
// are not looked at.
VirtualStreamFill VirtualAudioSystem::Fill(const std::wstring& id) const
{
    std::lock_guard guard(m_state->lock);
    for (const auto& endpoint : m_state->endpoints)
    {
        if (endpoint->settings.id != id)
            continue;
        for (const VirtualStream* stream : endpoint->streams)
        {
            const uint32_t channels = stream->format.channels;
            if (stream->started && channels != 0)
                return VirtualStreamFill{static_cast<uint32_t>(stream->queued.size() / channels), stream->bufferFrames,
                                         stream->releasedFrames};
        }
    }
    return VirtualStreamFill{};
}

// Unlike the real-time clock, every started stream gets the same frame count whatever its rate.
void VirtualAudioSystem::Advance(uint32_t frames)
{
    std::lock_guard guard(m_state->lock);
    for (const auto& endpoint : m_state->endpoints)
    {
        for (VirtualStream* stream : endpoint->streams)
        {
            if (stream->started)
                State::AdvanceStream(*endpoint, *stream, frames);
        }
        State::AdvanceSpatialStreams(*endpoint, frames);
    }
}

void VirtualAudioSystem::SetSpatial(const std::wstring& id, const VirtualSpatialSettings& settings)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->spatial = settings;
}

void VirtualAudioSystem::SetSpatialPolicy(const std::wstring& id, const VirtualSpatialPolicy& policy)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->spatialPolicy = policy;
}

VirtualSpatialCapture VirtualAudioSystem::SpatialCapture(const std::wstring& id) const
{
    std::lock_guard guard(m_state->lock);
    for (const auto& endpoint : m_state->endpoints)
    {
        if (endpoint->settings.id == id)
            return endpoint->spatialCapture;
    }
    return VirtualSpatialCapture{};
}

// Only sets the hold on the record; the Initialize calls read these fields under the lock.
void VirtualAudioSystem::HoldInitialize(const std::wstring& id, uint32_t limitMilliseconds)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
    {
        record->initializeHeld = true;
        record->initializeHoldLimitMilliseconds = limitMilliseconds;
    }
}

// Notifies even when the id is not found; waiters recheck their own conditions.
void VirtualAudioSystem::ReleaseInitialize(const std::wstring& id)
{
    std::lock_guard guard(m_state->lock);
    if (auto record = m_state->Find(id))
        record->initializeHeld = false;
    m_state->initializeHold.notify_all();
}

// The record is held by shared_ptr so the predicate can still read it if the endpoint is removed
// while this waits; wait_for answers the predicate's last value, so false means the deadline
// passed.
bool VirtualAudioSystem::WaitForHeldInitialize(const std::wstring& id, uint32_t deadlineMilliseconds) const
{
    std::unique_lock guard(m_state->lock);
    std::shared_ptr<VirtualEndpointRecord> record = m_state->Find(id);
    if (record == nullptr)
        return false;
    return m_state->initializeHold.wait_for(guard, std::chrono::milliseconds(deadlineMilliseconds),
                                            [&] { return record->initializesWaiting > 0; });
}

// The count is spatialUpdates, summed over all the endpoint's spatial streams, not per stream.
bool VirtualAudioSystem::WaitForSpatialUpdates(const std::wstring& id, uint32_t updates, uint32_t deadlineMilliseconds) const
{
    std::unique_lock guard(m_state->lock);
    std::shared_ptr<VirtualEndpointRecord> record = m_state->Find(id);
    if (record == nullptr)
        return false;
    return m_state->spatialUpdated.wait_for(guard, std::chrono::milliseconds(deadlineMilliseconds),
                                            [&] { return record->spatialUpdates >= updates; });
}

// A call while running is ignored, a zero period becomes 1 ms, and if the event or thread cannot
// be made the clock simply stays stopped.
void VirtualAudioSystem::StartRealTimeClock(uint32_t periodMilliseconds)
{
    State& state = *m_state;
    if (state.clockRunning)
        return;
    state.clockPeriodMilliseconds = std::max(1u, periodMilliseconds);
    if (!state.clockStop.Init(EventReset::Manual))
        return;
    ThreadProperties properties;
    properties.name = "ZK VirtualClock";
    if (StartThread(state.clockThread, &ClockThreadMain, &state, properties).status != ThreadStartStatus::Started)
    {
        state.clockStop.Term();
        return;
    }
    state.clockRunning = true;
}

// The event is terminated only after the join, so the thread never waits on a terminated event.
void VirtualAudioSystem::StopRealTimeClock()
{
    State& state = *m_state;
    if (!state.clockRunning)
        return;
    state.clockStop.Set();
    JoinThread(state.clockThread);
    state.clockStop.Term();
    state.clockRunning = false;
}

namespace
{
// The client list is copied under lock and the calls are made with it released, so a client may
// call back into the system; deliveryLock, held throughout, makes an unregistration wait until
// delivery ends.
template <typename Call>
void NotifyAll(VirtualAudioSystem::State& state, Call call)
{
    std::lock_guard delivering(state.deliveryLock);
    std::vector<IEndpointNotificationClient*> clients;
    {
        std::lock_guard guard(state.lock);
        clients = state.clients;
    }
    for (IEndpointNotificationClient* client : clients)
        call(*client);
}
} // namespace

void VirtualAudioSystem::NotifyStateChanged(const std::wstring& id, uint32_t state)
{
    NotifyAll(*m_state, [&](IEndpointNotificationClient& client) { client.OnDeviceStateChanged(id.c_str(), state); });
}

void VirtualAudioSystem::NotifyAdded(const std::wstring& id)
{
    NotifyAll(*m_state, [&](IEndpointNotificationClient& client) { client.OnDeviceAdded(id.c_str()); });
}

void VirtualAudioSystem::NotifyRemoved(const std::wstring& id)
{
    NotifyAll(*m_state, [&](IEndpointNotificationClient& client) { client.OnDeviceRemoved(id.c_str()); });
}

void VirtualAudioSystem::NotifyDefaultChanged(DataFlow flow, DeviceRole role, const std::wstring& id)
{
    NotifyAll(*m_state,
              [&](IEndpointNotificationClient& client) { client.OnDefaultDeviceChanged(flow, role, id.c_str()); });
}

void VirtualAudioSystem::NotifyPropertyChanged(const std::wstring& id, const PropertyKey& key)
{
    NotifyAll(*m_state, [&](IEndpointNotificationClient& client) { client.OnPropertyValueChanged(id.c_str(), key); });
}

// If the thread cannot be started, raise never runs and nothing is reported.
void VirtualAudioSystem::RaiseNotificationsFromThread(const std::function<void(VirtualAudioSystem&)>& raise)
{
    RaiseArgument argument{this, &raise};
    ZkThreadHandle thread;
    ThreadProperties properties;
    properties.name = "ZK VirtualNotify";
    if (StartThread(thread, &RaiseThreadMain, &argument, properties).status == ThreadStartStatus::Started)
        JoinThread(thread);
}

uint32_t VirtualAudioSystem::RegisteredNotificationClients() const
{
    std::lock_guard guard(m_state->lock);
    return static_cast<uint32_t>(m_state->clients.size());
}

// The enumerator shares the state, so it outlives the system if the engine keeps it.
AudioResult VirtualAudioSystem::CreateEnumerator(IEndpointEnumerator** enumerator)
{
    if (enumerator == nullptr)
        return kAudioInvalidArgument;
    *enumerator = MakeVirtualEnumerator(m_state);
    return *enumerator != nullptr ? kAudioOk : kAudioOutOfMemory;
}
} // namespace ZK::Platform
