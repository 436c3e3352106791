/*
 * Holds interleaved float frames in a circular buffer. The writer copies frames in, or zero-fills
 * them, at its own position. The reader takes one contiguous run from its position and then
 * consumes it. The atomic fill count is all the two sides share.
 */
#include "Platform/Audio/AlsaFrameRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZK::Platform
{
bool AlsaFrameRing::Allocate(uint32_t frames, uint16_t channels)
{
    m_samples.reset(new (std::nothrow) float[size_t{frames} * channels]);
    // On allocation failure the capacity is 0, so Readable reports no frames.
    m_capacity = m_samples != nullptr ? frames : 0;
    m_channels = channels;
    Clear();
    return m_samples != nullptr;
}

void AlsaFrameRing::Write(const float* interleaved, uint32_t frames)
{
    // In two parts across the end of the ring.
    uint32_t done = 0;
    while (done < frames)
    {
        // With capacity 8, write position 6 and 5 frames, this copies 2 frames, wraps to 0, then
        // copies 3.
        const uint32_t part = std::min(frames - done, m_capacity - m_writeFrame);
        float* target = m_samples.get() + size_t{m_writeFrame} * m_channels;
        const size_t samples = size_t{part} * m_channels;
        if (interleaved != nullptr)
            std::memcpy(target, interleaved + size_t{done} * m_channels, sizeof(float) * samples);
        else
            std::fill_n(target, samples, 0.0f);
        done += part;
        m_writeFrame = m_writeFrame + part == m_capacity ? 0 : m_writeFrame + part;
    }
    // The fill is raised only after every frame is in place, so the reader never sees uncopied
    // samples.
    m_fill.fetch_add(frames, std::memory_order_acq_rel);
}

const float* AlsaFrameRing::Readable(uint32_t most, uint32_t& frames) const
{
    // The run stops at the ring's end: a fill that wraps takes two Readable and Consume rounds.
    frames = std::min({Fill(), m_capacity - m_readFrame, most});
    return m_samples.get() + size_t{m_readFrame} * m_channels;
}

void AlsaFrameRing::Consume(uint32_t frames)
{
    m_readFrame = (m_readFrame + frames) % m_capacity;
    m_fill.fetch_sub(frames, std::memory_order_acq_rel);
}

void AlsaFrameRing::Clear()
{
    m_readFrame = 0;
    m_writeFrame = 0;
    m_fill.store(0, std::memory_order_release);
}
} // namespace ZK::Platform
