/*
 * Reads the audio format from the DSP format record and keeps the buffer duration and
 * engine-thread time-out in atomics; SetAudioFormatGlobals updates the record and the buffer pool,
 * then derives both values.
 */
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include "ZkAudiolib/Common/Buffers/AudioBufferPool.h"

#include <Plugins/Effects/Common/ZkDspAudioFormat.h>

#include <atomic>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kMillisecondsPerSecond = 1000;
// 1024 frames at 48000 Hz is 21.33 ms, truncated to 21; a quarter of that is 5.
constexpr uint32_t kDefaultBufferDurationMs = 21;
constexpr uint32_t kDefaultTimeoutMs = 5;

std::atomic<uint32_t> g_bufferDurationMs{kDefaultBufferDurationMs};
std::atomic<uint32_t> g_engineThreadTimeoutMs{kDefaultTimeoutMs};
} // namespace

uint32_t ZkAudioSettings::SampleRate()
{
    return ZkDspAudioFormat::Get().sampleRateHz;
}

uint16_t ZkAudioSettings::FramesPerBuffer()
{
    return static_cast<uint16_t>(ZkDspAudioFormat::Get().framesPerBuffer);
}

uint32_t ZkAudioSettings::BufferDurationMs()
{
    return g_bufferDurationMs.load(std::memory_order_relaxed);
}

uint32_t ZkAudioSettings::EngineThreadTimeoutMs()
{
    return g_engineThreadTimeoutMs.load(std::memory_order_relaxed);
}

void ZkAudioSettings::SetEngineThreadTimeoutMs(uint32_t milliseconds)
{
    g_engineThreadTimeoutMs.store(milliseconds, std::memory_order_relaxed);
}

uint32_t ZkAudioSettings::BlockFrames()
{
    return ZkDspAudioFormat::Get().glideBlockFrames;
}

uint16_t ZkAudioSettings::BlocksPerBuffer()
{
    return ZkDspAudioFormat::Get().stepsPerBuffer;
}

void SetAudioFormatGlobals(uint32_t sampleRate, uint16_t framesPerBuffer)
{
    ZkDspAudioFormat::Set(sampleRate, framesPerBuffer);
    AudioBufferPool::SetFramesPerBuffer(framesPerBuffer);
    // The product is taken in 64 bits, and a zero rate gives 0 rather than a division by zero. For
    // 512 frames at 44100 Hz: 512000 / 44100 = 11 ms.
    const uint32_t duration =
        sampleRate == 0 ? 0 : static_cast<uint32_t>(uint64_t{framesPerBuffer} * kMillisecondsPerSecond / sampleRate);
    g_bufferDurationMs.store(duration, std::memory_order_relaxed);
    // This overwrites any time-out a sink set earlier; 11 ms gives 2 ms.
    g_engineThreadTimeoutMs.store(duration / 4, std::memory_order_relaxed);
}
} // namespace ZK::SoundEngine
