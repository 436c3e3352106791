#include "Platform/Audio/AlsaStreamClient.h"

#include "Platform/Audio/AlsaFrameRing.h"
#include "Platform/Audio/AlsaPump.h"
#include "Platform/Audio/EndpointBuildingBlocks.h"
#include "Platform/Audio/StreamOpenThread.h"
#include "Platform/PlatformPipeSignal.h"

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
        if (m_openLeft.load(std::memory_order_acquire) || m_pcm != nullptr)
            return kAudioAlreadyInitialized;
        if (mode != ShareMode::Shared || !IsFloat32(*format) || format->channels == 0 ||
            format->channels > kMaximumChannels || format->samplesPerSecond == 0)
            return kAudioUnsupportedFormat;
        // The PCM's open may wait for ever (the file plug-in opens a FIFO only once a reader has
        // it): it runs on a thread of its own, which an owner that ends stops waiting for.
        const WaveFormat wanted = *format;
        const StreamOpenAnswer answer =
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
        // free until the next buffer request.
        *frames = static_cast<uint32_t>(std::min<uint64_t>(m_bufferFrames, m_releasedFrames - m_pump.PlayedFrames()));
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
        if (m_started)
            return kAudioOk;
        // From now on the PCM starts with the first frame written to it (again after an underrun);
        // the frames released before the start wait in the ring for the pump.
        if (SetStartThreshold(1) < 0)
            return kAudioFail;
        AlsaPump::Stream stream;
        stream.pcm = m_pcm;
        stream.writer = m_writer;
        stream.ring = &m_ring;
        stream.event = m_event;
        stream.rateHz = m_format.samplesPerSecond;
        stream.channels = m_format.channels;
        stream.bufferFrames = m_bufferFrames;
        stream.periodFrames = m_periodFrames;
        if (!m_pump.Start(stream))
            return kAudioFail;
        m_started = true;
        return kAudioOk;
    }

    AudioResult Stop() override
    {
        if (const AudioResult usable = Usable(); AudioFailed(usable))
            return usable;
        m_pump.Stop();
        // What the ring still holds is the front of the PCM's queue, which the drop below discards:
        // a stream started again must not play it before its new frames. Nothing is left to play.
        m_ring.Clear();
        m_releasedFrames = 0;
        if (m_started)
        {
            // The drop writes out what the PCM still holds (see ClosePcm).
            ZkScopedPipeSignalHold hold;
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            SetStartThreshold(0);
        }
        m_started = false;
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
        if (m_openLeft.load(std::memory_order_acquire))
            return kAudioAlreadyInitialized;
        return m_pcm == nullptr ? kAudioOk : kAudioAlreadyInitialized;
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
        // GetBuffer let out no more than the room: the ring has it. The pump writes it on.
        m_ring.Write((flags & kBufferFlagSilent) != 0 ? nullptr : m_staging.data(), frames);
        m_releasedFrames += frames;
        m_pump.Wake();
        return kAudioOk;
    }

private:
    ~AlsaStreamClient() override
    {
        m_pump.Stop();
        if (m_pcm != nullptr)
            ClosePcm(m_pcm);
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
            ClosePcm(pcm);
            return configured;
        }
        if (!m_ring.Allocate(m_bufferFrames, format.channels))
        {
            ClosePcm(pcm);
            return kAudioOutOfMemory;
        }
        m_pcm = pcm;
        m_format = format;
        m_flags = flags;
        m_staging.assign(static_cast<size_t>(m_bufferFrames) * format.channels, 0.0f);
        return kAudioOk;
    }

    // A close writes out what the PCM still holds: into a pipe whose reader went, that raises
    // SIGPIPE, held for the close.
    static void ClosePcm(snd_pcm_t* pcm)
    {
        ZkScopedPipeSignalHold hold;
        snd_pcm_close(pcm);
    }

    AudioResult Usable() const
    {
        // An open that was left may still be writing the stream's fields: none is read.
        if (m_openLeft.load(std::memory_order_acquire))
            return kAudioDeviceInvalidated;
        if (const AudioResult failure = m_pump.Failure(); AudioFailed(failure))
            return failure;
        return m_pcm != nullptr ? kAudioOk : kAudioNotInitialized;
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

    // 0: the threshold beyond any fill (no start by itself).
    int SetStartThreshold(snd_pcm_uframes_t frames)
    {
        snd_pcm_sw_params_t* software = nullptr;
        snd_pcm_sw_params_alloca(&software);
        int result = snd_pcm_sw_params_current(m_pcm, software);
        if (result < 0)
            return result;
        if (frames == 0)
            snd_pcm_sw_params_get_boundary(software, &frames);
        result = snd_pcm_sw_params_set_start_threshold(m_pcm, software, frames);
        return result < 0 ? result : snd_pcm_sw_params(m_pcm, software);
    }

    std::string m_pcmName;
    AlsaPcmWriter m_writer;
    snd_pcm_t* m_pcm = nullptr;
    WaveFormat m_format;
    uint32_t m_flags = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_periodFrames = 0;
    std::vector<float> m_staging; // the buffer GetBuffer hands out
    AlsaFrameRing m_ring;         // released and not yet written to the PCM
    uint64_t m_releasedFrames = 0; // since the last stop: what the ring and the pump took
    ZkEvent* m_event = nullptr;
    AlsaPump m_pump;
    uint32_t m_framesOut = 0;
    bool m_bufferOut = false;
    bool m_started = false;
    std::atomic<bool> m_openLeft{false}; // the owner stopped waiting for the open (StreamOpenThread.h)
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
