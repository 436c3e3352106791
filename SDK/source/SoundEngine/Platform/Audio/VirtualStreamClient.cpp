// The virtual audio system's streams: a stream client per Activate, its render client, the
// format rules of the endpoint's policy, and the capture of every frame released.
#include "Platform/Audio/EndpointBuildingBlocks.h"
#include "Platform/Audio/StreamCallThread.h"
#include "Platform/Audio/VirtualAudioState.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace ZK::Platform
{
namespace
{
using StatePtr = std::shared_ptr<VirtualAudioSystem::State>;
using RecordPtr = std::shared_ptr<VirtualEndpointRecord>;

constexpr uint16_t kMaximumChannels = 8;

// Converts a duration in kDurationUnitsPerSecond units to frames at rate, rounding up, so any
// leftover part of a frame counts as one more frame.
uint32_t FramesOf(int64_t duration, uint32_t rate)
{
    return static_cast<uint32_t>((duration * rate + kDurationUnitsPerSecond - 1) / kDurationUnitsPerSecond);
}

// The counters passed in are incremented before this check, so callNumber includes the current
// call. Only the call whose count equals failingCall fails, and kNever turns the injected failure
// off.
bool CallFails(uint32_t callNumber, uint32_t failingCall)
{
    return failingCall != VirtualEndpointPolicy::kNever && callNumber == failingCall;
}

// Each stream client owns its VirtualStream and staging buffer and reads or writes the shared
// endpoint record only under m_state->lock. The stream is listed in the record only after a
// successful Initialize.
class VirtualStreamClient final
    : public AudioObject<IStreamClient2, InterfaceId::StreamClient, InterfaceId::StreamClient2>
{
public:
    // openStreams counts the object for its whole life, initialized or not; the destructor takes
    // the count back.
    VirtualStreamClient(StatePtr state, RecordPtr record) : m_state(std::move(state)), m_record(std::move(record))
    {
        std::lock_guard guard(m_state->lock);
        ++m_record->capture.openStreams;
    }


    // When the record holds Initialize, the call moves to a thread of its own and waits under the
    // lock until the hold is lifted or initializeHoldLimitMilliseconds pass; on timeout it
    // initializes anyway, because wait_for's result is ignored. Otherwise the call initializes
    // straight away.
    AudioResult Initialize(ShareMode mode, uint32_t flags, int64_t duration, int64_t periodicity, const WaveFormat* format,
                           const void*) override
    {
        if (format == nullptr)
            return kAudioInvalidArgument;
        {
            std::lock_guard guard(m_state->lock);
            if (m_openLeft)
                return kAudioAlreadyInitialized;
            if (!m_record->initializeHeld)
                return InitializeRecorded(mode, flags, duration, periodicity, *format);
        }
        // A slow open: as a device's open that may never answer, it waits on a thread of its own,
        // which an owner that ends stops waiting for (StreamCallThread.h).
        const WaveFormat wanted = *format;
        // The format is copied and captured by value because the waiting thread can run on after
        // this call has returned with answer.left, when the caller's pointer may no longer be
        // valid.
        const StreamCallAnswer answer = OpenOnItsOwnThread(*this, [this, mode, flags, duration, periodicity, wanted] {
            std::unique_lock guard(m_state->lock);
            // Raising initializesWaiting and notifying on the same condition variable lets code
            // waiting on initializeHold see that an open is now parked here.
            ++m_record->initializesWaiting;
            m_state->initializeHold.notify_all();
            m_state->initializeHold.wait_for(guard, std::chrono::milliseconds(m_record->initializeHoldLimitMilliseconds),
                                             [&] { return !m_record->initializeHeld; });
            --m_record->initializesWaiting;
            return InitializeRecorded(mode, flags, duration, periodicity, wanted);
        });
        // Once the owner stops waiting, m_openLeft makes Usable fail for good. This holds even if
        // the late InitializeRecorded on the other thread still sets m_initialized.
        if (answer.left)
        {
            std::lock_guard guard(m_state->lock);
            m_openLeft = true;
            return kAudioDeviceInvalidated;
        }
        return answer.result;
    }

    // bufferFrames is set by InitializeLocked, so this fails until an Initialize has succeeded.
    AudioResult GetBufferSize(uint32_t* frames) override
    {
        if (frames == nullptr)
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        *frames = m_stream.bufferFrames;
        return kAudioOk;
    }

    AudioResult GetCurrentPadding(uint32_t* frames) override
    {
        if (frames == nullptr)
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        // The counter rises before Usable is checked, so calls on an uninitialized or invalidated
        // stream are counted too and shift which call failPaddingAtCall hits.
        const uint32_t call = ++m_record->capture.paddingCalls;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if (CallFails(call, m_record->policy.failPaddingAtCall))
            return kAudioFail;
        *frames = QueuedFrames();
        return kAudioOk;
    }

    // Needs no Initialize. Only a shared-mode, supported format at exactly the mix rate answers
    // kAudioOk. Any other format may still get the policy's closest match with kAudioFalse, even
    // in exclusive mode.
    AudioResult IsFormatSupported(ShareMode mode, const WaveFormat* format, WaveFormat** closestMatch) override
    {
        // Cleared first, so every failing path leaves the caller's pointer null.
        if (closestMatch != nullptr)
            *closestMatch = nullptr;
        if (format == nullptr)
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        if (m_record->invalidated)
            return kAudioDeviceInvalidated;
        // Stricter than Initialize, which accepts another rate with auto-conversion: this query
        // demands mixRate.
        if (mode == ShareMode::Shared && Supports(*format) && format->samplesPerSecond == m_record->settings.mixRate)
            return kAudioOk;
        const VirtualEndpointPolicy& policy = m_record->policy;
        // Example: the policy refuses other channel counts, the mix has 2 channels and the closest
        // match has 6. A 4-channel query gets kAudioFalse plus a copy of the 6-channel format, or
        // kAudioUnsupportedFormat when closestMatch is null.
        if (policy.offerClosestMatch && !policy.refuseEveryFormat && closestMatch != nullptr)
        {
            *closestMatch = CopyFormatToTaskMemory(policy.closestMatch);
            return *closestMatch != nullptr ? kAudioFalse : kAudioOutOfMemory;
        }
        return kAudioUnsupportedFormat;
    }

    AudioResult GetMixFormat(WaveFormat** format) override
    {
        if (format == nullptr)
            return kAudioInvalidArgument;
        *format = nullptr;
        std::lock_guard guard(m_state->lock);
        if (m_record->invalidated)
            return kAudioDeviceInvalidated;
        if (m_record->policy.failGetMixFormat)
            return kAudioFail;
        *format = CopyFormatToTaskMemory(m_record->MixFormat());
        return *format != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override
    {
        std::lock_guard guard(m_state->lock);
        if (m_record->invalidated)
            return kAudioDeviceInvalidated;
        if (defaultPeriod != nullptr)
            *defaultPeriod = m_record->settings.defaultPeriod;
        if (minimumPeriod != nullptr)
            *minimumPeriod = m_record->settings.minimumPeriod;
        return kAudioOk;
    }

    AudioResult Start() override
    {
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        // A stream initialized with the event-callback flag cannot start before SetEventHandle.
        if ((m_flags & kStreamFlagEventCallback) != 0 && m_stream.event == nullptr)
            return kAudioEventHandleNotSet;
        if (m_record->policy.failStart)
            return kAudioFail;
        m_stream.started = true;
        // starts rises on every successful Start, even on a stream already started.
        ++m_record->capture.starts;
        return kAudioOk;
    }

    AudioResult Stop() override
    {
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        // Stopping a stopped stream succeeds but is not counted, so stops counts only
        // running-to-stopped changes.
        if (m_stream.started)
            ++m_record->capture.stops;
        m_stream.started = false;
        return kAudioOk;
    }

    AudioResult SetEventHandle(ZkEvent* event) override
    {
        if (event == nullptr)
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        // Only the pointer is kept, in m_stream, which the record lists once the stream is
        // initialized.
        m_stream.event = event;
        return kAudioOk;
    }

    AudioResult GetService(InterfaceId id, void** object) override;

    AudioResult IsOffloadCapable(uint32_t, bool* capable) override
    {
        if (capable == nullptr)
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        *capable = m_record->policy.offloadCapable;
        return kAudioOk;
    }

    AudioResult SetClientProperties(const StreamClientProperties* properties) override
    {
        // The size field must match exactly. The properties are stored on the record's capture, so
        // the last call from any stream of the endpoint wins.
        if (properties == nullptr || properties->size != sizeof(StreamClientProperties))
            return kAudioInvalidArgument;
        std::lock_guard guard(m_state->lock);
        if (m_initialized || m_openLeft)
            return kAudioAlreadyInitialized;
        m_record->capture.hasProperties = true;
        m_record->capture.properties = *properties;
        return kAudioOk;
    }

    // The render client's two calls.
    AudioResult GetBuffer(uint32_t frames, uint8_t** data)
    {
        // Hands out the staging buffer, sized to the whole buffer at Initialize, so any request
        // that fits the free space fits there. Only one buffer may be out at a time.
        if (data == nullptr)
            return kAudioInvalidArgument;
        *data = nullptr;
        std::lock_guard guard(m_state->lock);
        const uint32_t call = ++m_record->capture.getBufferCalls;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if (CallFails(call, m_record->policy.failGetBufferAtCall))
            return kAudioFail;
        if (m_bufferOut)
            return kAudioOutOfOrder;
        // Free space is bufferFrames minus queued frames. Example: with 480 frames and 300 queued,
        // up to 180 are allowed and 181 gets kAudioBufferTooLarge.
        if (frames > m_stream.bufferFrames - QueuedFrames())
            return kAudioBufferTooLarge;
        m_bufferOut = true;
        m_framesOut = frames;
        *data = reinterpret_cast<uint8_t*>(m_staging.data());
        return kAudioOk;
    }

    AudioResult ReleaseBuffer(uint32_t frames, uint32_t flags)
    {
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if (!m_bufferOut)
            return kAudioOutOfOrder;
        // Fewer frames than were asked for, even zero, may be released. More may not.
        if (frames > m_framesOut)
            return kAudioBufferSizeError;
        m_bufferOut = false;
        // Interleaved: 100 stereo frames are 200 floats.
        const size_t samples = static_cast<size_t>(frames) * m_stream.format.channels;
        // The silent flag zeroes the staging samples, so the capture and the queue get silence
        // whatever the caller wrote.
        if ((flags & kBufferFlagSilent) != 0)
            std::fill_n(m_staging.begin(), samples, 0.0f);
        VirtualEndpointCapture& capture = m_record->capture;
        // written gathers the samples of every stream of this endpoint, in release order.
        capture.written.insert(capture.written.end(), m_staging.begin(), m_staging.begin() + static_cast<ptrdiff_t>(samples));
        capture.releases.push_back({frames, flags});
        // This class only appends to queued. Padding falls only when other code holding the
        // record's stream list consumes it.
        m_stream.queued.insert(m_stream.queued.end(), m_staging.begin(), m_staging.begin() + static_cast<ptrdiff_t>(samples));
        m_stream.releasedFrames += frames;
        return kAudioOk;
    }

private:
    // Removes the stream's pointer from the record before m_stream is destroyed. For a stream
    // never initialized, the remove finds nothing.
    ~VirtualStreamClient() override
    {
        std::lock_guard guard(m_state->lock);
        auto& streams = m_record->streams;
        streams.erase(std::remove(streams.begin(), streams.end(), &m_stream), streams.end());
        --m_record->capture.openStreams;
    }

    // Under the lock.
    AudioResult Usable() const
    {
        // Invalidation or a left open is reported before a missing Initialize.
        if (m_record->invalidated || m_openLeft)
            return kAudioDeviceInvalidated;
        return m_initialized ? kAudioOk : kAudioNotInitialized;
    }

    uint32_t QueuedFrames() const
    {
        // Before Initialize the channel count is zero, and this answers 0 instead of dividing by
        // it.
        return m_stream.format.channels != 0 ? static_cast<uint32_t>(m_stream.queued.size() / m_stream.format.channels) : 0;
    }

    bool Supports(const WaveFormat& format) const
    {
        const VirtualEndpointPolicy& policy = m_record->policy;
        // Only 32-bit float with 1 to 8 channels passes. After that, a policy refusing other
        // counts still takes the mix channel count and an offered closest match's count.
        if (policy.refuseEveryFormat || !IsFloat32(format) || format.channels == 0 || format.channels > kMaximumChannels)
            return false;
        // The closest match an endpoint offers is a format it takes.
        return !policy.refuseOtherChannelCounts || format.channels == m_record->settings.mixChannels ||
               (policy.offerClosestMatch && format.channels == policy.closestMatch.channels);
    }

    // Under the lock: the Initialize, recorded in the capture.
    AudioResult InitializeRecorded(ShareMode mode, uint32_t flags, int64_t duration, int64_t periodicity,
                                   const WaveFormat& format)
    {
        // Every call is recorded with its format and result, failures included.
        VirtualInitializeCall call{flags, duration, periodicity, format, kAudioOk};
        call.result = InitializeLocked(mode, flags, duration, format);
        m_record->capture.initializeCalls.push_back(call);
        return call.result;
    }

    AudioResult InitializeLocked(ShareMode mode, uint32_t flags, int64_t duration, const WaveFormat& format)
    {
        if (m_record->invalidated)
            return kAudioDeviceInvalidated;
        if (m_initialized)
            return kAudioAlreadyInitialized;
        if (m_record->policy.failInitialize)
            return kAudioFail;
        if (mode != ShareMode::Shared || !Supports(format) || format.samplesPerSecond == 0)
            return kAudioUnsupportedFormat;
        // A rate other than mixRate needs the auto-convert flag and a policy allowing conversion.
        // For example, 44100 against a 48000 mix fails without the flag.
        if (format.samplesPerSecond != m_record->settings.mixRate &&
            ((flags & kStreamFlagAutoConvertPcm) == 0 || m_record->policy.refuseAutoConversion))
            return kAudioUnsupportedFormat;
        const uint32_t rate = format.samplesPerSecond;
        m_stream.format = format;
        // The buffer is whichever is longer in frames, the requested duration or the minimum
        // period.
        m_stream.bufferFrames =
            std::max(FramesOf(duration, rate), FramesOf(m_record->settings.minimumPeriod, rate));
        m_staging.assign(static_cast<size_t>(m_stream.bufferFrames) * format.channels, 0.0f);
        m_flags = flags;
        m_initialized = true;
        // Listed only on success; the destructor removes the pointer.
        m_record->streams.push_back(&m_stream);
        VirtualEndpointCapture& capture = m_record->capture;
        // The capture keeps the format of the latest successful Initialize on this endpoint,
        // overwriting earlier ones.
        capture.channels = format.channels;
        capture.sampleRate = rate;
        capture.bufferFrames = m_stream.bufferFrames;
        return kAudioOk;
    }

    StatePtr m_state;
    RecordPtr m_record;
    VirtualStream m_stream;
    std::vector<float> m_staging;
    uint32_t m_flags = 0;
    uint32_t m_framesOut = 0;
    bool m_initialized = false;
    bool m_bufferOut = false;
    bool m_openLeft = false; // its owner stopped waiting for a held open: the stream stays unusable
};

AudioResult VirtualStreamClient::GetService(InterfaceId id, void** object)
{
    if (object == nullptr)
        return kAudioInvalidArgument;
    *object = nullptr;
    {
        std::lock_guard guard(m_state->lock);
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
    }
    // The render client is the only service offered, and only on a usable stream; the lock is
    // released before allocating it.
    if (id != InterfaceId::RenderClient)
        return kAudioNoInterface;
    auto* render = new (std::nothrow) StreamRenderClient<VirtualStreamClient>(*this);
    *object = static_cast<IStreamRenderClient*>(render);
    // nothrow new yields null on allocation failure, leaving *object null with kAudioOutOfMemory.
    return render != nullptr ? kAudioOk : kAudioOutOfMemory;
}
} // namespace

IStreamClient2* MakeVirtualStreamClient(StatePtr state, RecordPtr record)
{
    // Returns null when allocation fails; the constructor does not run, so openStreams is
    // unchanged.
    return new (std::nothrow) VirtualStreamClient(std::move(state), std::move(record));
}
} // namespace ZK::Platform
