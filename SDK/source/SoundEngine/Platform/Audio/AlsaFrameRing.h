// AlsaFrameRing: the frames an ALSA stream holds between its owner and its PCM: interleaved 32-bit
// float frames, written by the stream's driving thread (each buffer it releases) and read by the
// stream's pump, which writes them on to the PCM. Each side owns its own position; the fill is the
// only word they share: the writer raises it once the frames are in place, the reader lowers it
// once it wrote them on, so neither side ever waits on the other.
//
// Threading: Write on the writer's thread; Readable and Consume on the reader's; Fill from either.
// Allocate and Clear while neither side runs. Ownership: the ring owns its samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZK::Platform
{
class AlsaFrameRing
{
public:
    // Room for frames frames of channels samples, empty; false when out of memory.
    bool Allocate(uint32_t frames, uint16_t channels);
    uint32_t Capacity() const { return m_capacity; }
    // Frames written and not yet consumed.
    uint32_t Fill() const { return m_fill.load(std::memory_order_acquire); }

    // Writer: frames frames (at most Capacity() - Fill()); null writes silence.
    void Write(const float* interleaved, uint32_t frames);
    // Reader: the frames from the read position on, up to the end of the fill or of the ring and at
    // most `most`; `frames` receives how many (0: none to read).
    const float* Readable(uint32_t most, uint32_t& frames) const;
    // Reader: frees the first frames frames read.
    void Consume(uint32_t frames);
    void Clear();

private:
    std::unique_ptr<float[]> m_samples;
    uint16_t m_channels = 0;
    uint32_t m_capacity = 0;   // frames
    uint32_t m_readFrame = 0;  // the reader's
    uint32_t m_writeFrame = 0; // the writer's
    std::atomic<uint32_t> m_fill{0};
};
} // namespace ZK::Platform
