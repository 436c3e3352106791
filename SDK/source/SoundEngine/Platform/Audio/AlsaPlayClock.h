// AlsaPlayClock: how many of the frames written to a PCM are still to play, by the clock: the PCM
// is taken to play at its nominal rate from its first write on. A PCM that keeps a queue of its
// own (a sound card) reports its queue, and the clock follows it (a card's clock drifts from the
// system's); one that claims its whole buffer free at every moment (alsa-lib's null PCM, a file
// output) reports nothing, and the clock alone says how far ahead of real time the writes are.
// Once every frame written has played (the writer fell behind), the clock starts again from the
// next write instead of owing the time it missed.
//
// Times are PerformanceCounter nanoseconds. Threading: one thread (the stream's pump).
// Ownership: plain value.
#pragma once

#include <cstdint>

namespace ZK::Platform
{
class AlsaPlayClock
{
public:
    explicit AlsaPlayClock(uint32_t rateHz) : m_rateHz(rateHz) {}

    // frames more were written at now.
    void Wrote(uint32_t frames, int64_t now);
    // The PCM reports queuedFrames still to play at now.
    void Follow(uint32_t queuedFrames, int64_t now);
    // Frames written and not yet played at now.
    uint32_t Ahead(int64_t now) const;
    // Nanoseconds from now until no more than frames are ahead (0 when that is already so).
    int64_t TimeUntilAhead(uint32_t frames, int64_t now) const;

private:
    // When every frame written has played (rounded up to the nanosecond).
    int64_t PlayEnd() const;

    uint32_t m_rateHz;
    bool m_running = false;
    int64_t m_anchor = 0;       // a time at which m_framesSince frames were still to play
    uint64_t m_framesSince = 0; // kept below a second of frames by moving the anchor on
};
} // namespace ZK::Platform
