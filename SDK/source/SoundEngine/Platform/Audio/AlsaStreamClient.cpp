#include "Platform/Audio/AlsaStreamClient.h"

#include "Platform/Audio/AlsaPlayClock.h"
#include "Platform/Audio/AlsaStreamDevice.h"
#include "Platform/Audio/EndpointBuildingBlocks.h"
#include "Platform/Audio/StreamCallThread.h"
#include "Platform/PlatformClock.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace ZK::Platform
{
namespace
{
constexpr uint16_t kMaximumChannels = 8;

snd_pcm_uframes_t FramesOf(int64_t duration, uint32_t rate)
{
    return static_cast<snd_pcm_uframes_t>((duration * rate + kDurationUnitsPerSecond - 1) / kDurationUnitsPerSecond);
}

class AlsaStreamClient final
    : public AudioObject<IStreamClient2, InterfaceId::StreamClient, InterfaceId::StreamClient2>
{
public:
    AlsaStreamClient(std::string pcmName, AlsaPcmWriter writer) : m_pcmName(std::move(pcmName)), m_writer(writer) {}


    AudioResult Initialize(ShareMode mode, uint32_t flags, int64_t duration, int64_t, const WaveFormat* format,
                           const void*) override
    {
        if (format == nullptr || duration <= 0)
            return kAudioInvalidArgument;
        if (m_openLeft.load(std::memory_order_acquire) || m_endLeft || m_device != nullptr)
            return kAudioAlreadyInitialized;
        if (mode != ShareMode::Shared || !IsFloat32(*format) || format->channels == 0 ||
            format->channels > kMaximumChannels || format->samplesPerSecond == 0)
            return kAudioUnsupportedFormat;
        // The PCM's open may wait for ever (the file plug-in opens a FIFO only once a reader has
        // it): it runs on a thread of its own, which an owner that ends stops waiting for.
        const WaveFormat wanted = *format;
        const StreamCallAnswer answer =
            OpenOnItsOwnThread(*this, [this, flags, duration, wanted] { return OpenPcm(flags, duration, wanted); });
        if (answer.left)
        {
            m_openLeft.store(true, std::memory_order_release);
            return kAudioDeviceInvalidated;
        }
        return answer.result;
    }

    AudioResult GetBufferSize(uint32_t* frames) override
    {
        if (frames == nullptr)
            return kAudioInvalidArgument;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        *frames = m_bufferFrames;
        return kAudioOk;
    }

    AudioResult GetCurrentPadding(uint32_t* frames) override
    {
        if (frames == nullptr)
            return kAudioInvalidArgument;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        // The frames not played yet, counted where both figures are known: what was released (here)
        // less what has played (the pump, which counts it once those frames have left the ring).
        // Both only grow, so the padding rises only with a release, and the room it shows stays
        // free until the next buffer request. While the PCM stalls, what is released is dropped
        // and plays by the clock alone.
        const int64_t now = PerformanceCounter();
        const uint64_t ahead = Dropping(now) ? m_dropClock.Ahead(now) : QueuedFrames();
        *frames = static_cast<uint32_t>(std::min<uint64_t>(m_bufferFrames, ahead));
        return kAudioOk;
    }

    AudioResult IsFormatSupported(ShareMode mode, const WaveFormat* format, WaveFormat** closestMatch) override
    {
        if (closestMatch != nullptr)
            *closestMatch = nullptr;
        if (format == nullptr)
            return kAudioInvalidArgument;
        const bool supported = mode == ShareMode::Shared && IsFloat32(*format) && format->channels != 0 &&
                               format->channels <= kMaximumChannels && format->samplesPerSecond == kAlsaMixRateHz;
        return supported ? kAudioOk : kAudioUnsupportedFormat;
    }

    AudioResult GetMixFormat(WaveFormat** format) override
    {
        if (format == nullptr)
            return kAudioInvalidArgument;
        *format = CopyFormatToTaskMemory(AlsaStreamMixFormat());
        return *format != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) override
    {
        if (defaultPeriod != nullptr)
            *defaultPeriod = kAlsaDefaultPeriod;
        if (minimumPeriod != nullptr)
            *minimumPeriod = kAlsaMinimumPeriod;
        return kAudioOk;
    }

    AudioResult Start() override
    {
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if ((m_flags & kStreamFlagEventCallback) != 0 && m_event == nullptr)
            return kAudioEventHandleNotSet;
        AlsaPump::Stream stream;
        stream.writer = m_writer;
        stream.event = m_event;
        stream.rateHz = m_format.samplesPerSecond;
        stream.channels = m_format.channels;
        stream.bufferFrames = m_bufferFrames;
        stream.periodFrames = m_periodFrames;
        return m_device->Start(stream) ? kAudioOk : kAudioFail;
    }

    AudioResult Stop() override
    {
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        // The stop may wait on the device for ever (a FIFO whose reader stopped reading): it is
        // left to its own thread after a moment, and the stream is then as a lost device's.
        m_device->DetachEvent();
        AlsaStreamDevice* device = m_device;
        const StreamCallAnswer answer = EndOnItsOwnThread(*device, [device] {
            device->Stop();
            return kAudioOk;
        });
        m_releasedFrames = 0; // nothing is left to play
        m_dropping = false;
        if (answer.left)
        {
            m_endLeft = true;
            return kAudioDeviceInvalidated;
        }
        return kAudioOk;
    }

    AudioResult SetEventHandle(ZkEvent* event) override
    {
        if (event == nullptr)
            return kAudioInvalidArgument;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        m_event = event;
        return kAudioOk;
    }

    AudioResult GetService(InterfaceId id, void** object) override
    {
        if (object == nullptr)
            return kAudioInvalidArgument;
        *object = nullptr;
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if (id != InterfaceId::RenderClient)
            return kAudioNoInterface;
        auto* render = new (std::nothrow) StreamRenderClient<AlsaStreamClient>(*this);
        *object = static_cast<IStreamRenderClient*>(render);
        return render != nullptr ? kAudioOk : kAudioOutOfMemory;
    }

    AudioResult IsOffloadCapable(uint32_t, bool* capable) override
    {
        if (capable == nullptr)
            return kAudioInvalidArgument;
        *capable = false;
        return kAudioOk;
    }

    AudioResult SetClientProperties(const StreamClientProperties* properties) override
    {
        if (properties == nullptr || properties->size != sizeof(StreamClientProperties))
            return kAudioInvalidArgument;
        if (m_openLeft.load(std::memory_order_acquire) || m_endLeft)
            return kAudioAlreadyInitialized;
        return m_device == nullptr ? kAudioOk : kAudioAlreadyInitialized;
    }

    AudioResult GetBuffer(uint32_t frames, uint8_t** data)
    {
        if (data == nullptr)
            return kAudioInvalidArgument;
        *data = nullptr;
        uint32_t padding = 0;
        if (const AudioResult known = GetCurrentPadding(&padding); AudioFailed(known))
            return known;
        if (m_bufferOut)
            return kAudioOutOfOrder;
        if (frames > m_bufferFrames - padding)
            return kAudioBufferTooLarge;
        m_bufferOut = true;
        m_framesOut = frames;
        *data = reinterpret_cast<uint8_t*>(m_staging.data());
        return kAudioOk;
    }

    AudioResult ReleaseBuffer(uint32_t frames, uint32_t flags)
    {
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        if (!m_bufferOut)
            return kAudioOutOfOrder;
        if (frames > m_framesOut)
            return kAudioBufferSizeError;
        m_bufferOut = false;
        const int64_t now = PerformanceCounter();
        if (Dropping(now))
        {
            // Rendered while the PCM takes nothing: never delivered, played by the clock.
            m_dropClock.Wrote(frames, now);
            return kAudioOk;
        }
        // GetBuffer let out no more than the room: the ring has it. The pump writes it on.
        m_device->Ring().Write((flags & kBufferFlagSilent) != 0 ? nullptr : m_staging.data(), frames);
        m_releasedFrames += frames;
        m_device->WakePump();
        return kAudioOk;
    }

private:
    ~AlsaStreamClient() override
    {
        if (m_device == nullptr)
            return;
        // The device closes with its last reference, which its own thread drops, so that a close
        // that waits on the device for ever (or a stop left before) is left to it after a moment.
        // A stop that was left detached the event already, and still works on the device.
        if (!m_endLeft)
            m_device->DetachEvent();
        AlsaStreamDevice* device = m_device;
        m_device = nullptr;
        EndOnItsOwnThread(*device, [device] {
            device->Release();
            return kAudioOk;
        });
    }

    // On the stream's open thread; the caller reads nothing it sets unless it waited for its
    // answer.
    AudioResult OpenPcm(uint32_t flags, int64_t duration, const WaveFormat& format)
    {
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, m_pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return kAudioDeviceInvalidated;
        const AudioResult configured = Configure(pcm, flags, duration, format);
        if (AudioFailed(configured))
        {
            AlsaStreamDevice::ClosePcm(pcm);
            return configured;
        }
        AlsaStreamDevice* device = AlsaStreamDevice::Adopt(pcm);
        if (device == nullptr)
            return kAudioOutOfMemory;
        if (!device->Ring().Allocate(m_bufferFrames, format.channels))
        {
            device->Release(); // nothing was written: the close does not wait
            return kAudioOutOfMemory;
        }
        m_device = device;
        m_format = format;
        m_flags = flags;
        m_staging.assign(static_cast<size_t>(m_bufferFrames) * format.channels, 0.0f);
        return kAudioOk;
    }

    // Released and not yet played, by the pump's count.
    uint64_t QueuedFrames() const { return m_releasedFrames - m_device->Pump().PlayedFrames(); }

    // Whether what is released now is dropped: from the moment the pump's write stalls (the PCM
    // took nothing for its whole buffer's time) until it returns, and on until what the stream
    // holds again is no more than what the drop's clock still counts ahead, so that the padding
    // never rises at the change and the room shown is always granted.
    bool Dropping(int64_t now)
    {
        const bool stalled = m_device->Pump().Stalled(now);
        if (stalled && !m_dropping)
        {
            m_dropping = true;
            m_dropClock = AlsaPlayClock(m_format.samplesPerSecond);
        }
        else if (!stalled && m_dropping && QueuedFrames() <= m_dropClock.Ahead(now))
        {
            m_dropping = false;
        }
        return m_dropping;
    }

    AudioResult Usable() const
    {
        // An open that was left may still be writing the stream's fields: none is read.
        if (m_openLeft.load(std::memory_order_acquire))
            return kAudioDeviceInvalidated;
        // An end that was left still works on the device: nothing of it is read.
        if (m_endLeft)
            return kAudioDeviceInvalidated;
        if (m_device == nullptr)
            return kAudioNotInitialized;
        const AudioResult failure = m_device->Pump().Failure();
        return AudioFailed(failure) ? failure : kAudioOk;
    }

    AudioResult Configure(snd_pcm_t* pcm, uint32_t flags, int64_t duration, const WaveFormat& format)
    {
        snd_pcm_hw_params_t* hardware = nullptr;
        snd_pcm_hw_params_alloca(&hardware);
        if (snd_pcm_hw_params_any(pcm, hardware) < 0)
            return kAudioFail;
        // alsa-lib's plug layer converts the rate only when the stream asks for conversion.
        const unsigned resample = (flags & kStreamFlagAutoConvertPcm) != 0 ? 1 : 0;
        if (snd_pcm_hw_params_set_rate_resample(pcm, hardware, resample) < 0 ||
            snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_FLOAT_LE) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, hardware, format.channels) < 0 ||
            snd_pcm_hw_params_set_rate(pcm, hardware, format.samplesPerSecond, 0) < 0)
            return kAudioUnsupportedFormat;
        snd_pcm_uframes_t bufferFrames = FramesOf(duration, format.samplesPerSecond);
        snd_pcm_uframes_t periodFrames = FramesOf(kAlsaDefaultPeriod, format.samplesPerSecond);
        if (snd_pcm_hw_params_set_buffer_size_near(pcm, hardware, &bufferFrames) < 0 ||
            snd_pcm_hw_params_set_period_size_near(pcm, hardware, &periodFrames, nullptr) < 0 ||
            snd_pcm_hw_params(pcm, hardware) < 0)
            return kAudioFail;
        snd_pcm_hw_params_get_buffer_size(hardware, &bufferFrames);
        snd_pcm_hw_params_get_period_size(hardware, &periodFrames, nullptr);
        m_bufferFrames = static_cast<uint32_t>(bufferFrames);
        m_periodFrames = static_cast<uint32_t>(periodFrames);

        snd_pcm_sw_params_t* software = nullptr;
        snd_pcm_sw_params_alloca(&software);
        snd_pcm_uframes_t boundary = 0;
        // Data queued before Start waits for it: the start threshold lies beyond any fill.
        if (snd_pcm_sw_params_current(pcm, software) < 0 || snd_pcm_sw_params_get_boundary(software, &boundary) < 0 ||
            snd_pcm_sw_params_set_avail_min(pcm, software, periodFrames) < 0 ||
            snd_pcm_sw_params_set_start_threshold(pcm, software, boundary) < 0 || snd_pcm_sw_params(pcm, software) < 0)
            return kAudioFail;
        return kAudioOk;
    }

    std::string m_pcmName;
    AlsaPcmWriter m_writer;
    AlsaStreamDevice* m_device = nullptr; // one reference, once the PCM is open
    WaveFormat m_format;
    uint32_t m_flags = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_periodFrames = 0;
    std::vector<float> m_staging; // the buffer GetBuffer hands out
    uint64_t m_releasedFrames = 0; // since the last stop: what the ring and the pump took
    bool m_dropping = false;       // the PCM stalls: what is released is dropped (Dropping)
    AlsaPlayClock m_dropClock{kAlsaMixRateHz}; // what was dropped, played at the pace of real time
    ZkEvent* m_event = nullptr;
    uint32_t m_framesOut = 0;
    bool m_bufferOut = false;
    std::atomic<bool> m_openLeft{false}; // the owner stopped waiting for the open (StreamCallThread.h)
    bool m_endLeft = false;              // the owner stopped waiting for a stop: the device is its end's
};

} // namespace

WaveFormat AlsaStreamMixFormat()
{
    return MakeFloatFormat(kAlsaMixRateHz, kAlsaMixChannels);
}

IStreamClient2* MakeAlsaStreamClient(std::string pcmName, AlsaPcmWriter writer)
{
    return new (std::nothrow) AlsaStreamClient(std::move(pcmName), writer);
}
} // namespace ZK::Platform
