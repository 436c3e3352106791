#include "Platform/Audio/AlsaPlayClock.h"

#include "Platform/PlatformClock.h"

#include <algorithm>

namespace ZK::Platform
{
namespace
{
// Whole units of a/b, rounded down (b > 0; a of either sign).
int64_t FloorDivide(int64_t a, int64_t b)
{
    const int64_t quotient = a / b;
    return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

// The time frames take to play (of either sign), rounded up.
int64_t PlayTime(int64_t frames, uint32_t rateHz)
{
    return -FloorDivide(-frames * kPerformanceFrequencyHz, rateHz);
}
} // namespace

int64_t AlsaPlayClock::PlayEnd() const
{
    return m_anchor + PlayTime(static_cast<int64_t>(m_framesSince), m_rateHz);
}

void AlsaPlayClock::Wrote(uint32_t frames, int64_t now)
{
    if (!m_running || PlayEnd() <= now)
    {
        m_running = true;
        m_anchor = now;
        m_framesSince = 0;
    }
    m_framesSince += frames;
    // A whole second of frames is a whole second of time: the anchor takes it, exactly, so that the
    // products below stay small however long the stream plays.
    const uint64_t seconds = m_framesSince / m_rateHz;
    m_anchor += static_cast<int64_t>(seconds) * kPerformanceFrequencyHz;
    m_framesSince -= seconds * m_rateHz;
}

void AlsaPlayClock::Follow(uint32_t queuedFrames, int64_t now)
{
    m_running = true;
    m_anchor = now;
    m_framesSince = queuedFrames;
}

uint32_t AlsaPlayClock::Ahead(int64_t now) const
{
    if (!m_running || PlayEnd() <= now)
        return 0;
    // Less than the time of what is ahead lies between the anchor and now, either way.
    const int64_t played = FloorDivide((now - m_anchor) * m_rateHz, kPerformanceFrequencyHz);
    return static_cast<uint32_t>(static_cast<int64_t>(m_framesSince) - played);
}

int64_t AlsaPlayClock::TimeUntilAhead(uint32_t frames, int64_t now) const
{
    if (!m_running)
        return 0;
    const int64_t toPlay = static_cast<int64_t>(m_framesSince) - frames;
    return std::max<int64_t>(0, m_anchor + PlayTime(toPlay, m_rateHz) - now);
}
} // namespace ZK::Platform
