// The play clock of an ALSA stream: frames written play at the nominal rate from the first write;
// a PCM's own queue overrides the clock; a writer that fell behind starts afresh instead of owing
// the time it missed; and an hour of writes a period apart keeps it exact.
#include <Platform/Audio/AlsaPlayClock.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
using ZK::Platform::AlsaPlayClock;

constexpr uint32_t kRateHz = 48000;
constexpr int64_t kMs = 1'000'000; // nanoseconds

TEST(AlsaPlayClock, FramesWrittenPlayAtTheRateFromTheFirstWrite)
{
    AlsaPlayClock clock(kRateHz);
    EXPECT_EQ(clock.Ahead(0), 0u) << "nothing written";
    EXPECT_EQ(clock.TimeUntilAhead(0, 0), 0);
    const int64_t start = 5 * kMs;
    clock.Wrote(4800, start); // 100 ms
    struct Case
    {
        int64_t at;
        uint32_t ahead;
    };
    for (const Case& c : {Case{0, 4800}, Case{25 * kMs, 3600}, Case{50 * kMs, 2400}, Case{100 * kMs, 0},
                          Case{150 * kMs, 0}})
        EXPECT_EQ(clock.Ahead(start + c.at), c.ahead) << c.at / kMs << " ms after the write";
    EXPECT_EQ(clock.TimeUntilAhead(2400, start), 50 * kMs);
    EXPECT_EQ(clock.TimeUntilAhead(4800, start), 0);
    clock.Wrote(480, start + 20 * kMs);
    EXPECT_EQ(clock.Ahead(start + 20 * kMs), 4800u - 960u + 480u) << "a write adds to what is still to play";
}

TEST(AlsaPlayClock, AWriterThatFellBehindStartsAfresh)
{
    AlsaPlayClock clock(kRateHz);
    clock.Wrote(480, 0);
    clock.Wrote(480, 1000 * kMs); // long after the first write played
    EXPECT_EQ(clock.Ahead(1000 * kMs), 480u) << "the time missed is not owed";
    EXPECT_EQ(clock.Ahead(1005 * kMs), 240u);
}

TEST(AlsaPlayClock, APcmThatReportsItsQueueIsFollowed)
{
    AlsaPlayClock clock(kRateHz);
    clock.Wrote(4800, 0);
    clock.Follow(1000, 10 * kMs); // the card played faster than the system's clock says
    EXPECT_EQ(clock.Ahead(10 * kMs), 1000u);
    EXPECT_EQ(clock.Ahead(15 * kMs), 760u);
    clock.Wrote(480, 15 * kMs);
    EXPECT_EQ(clock.Ahead(15 * kMs), 1240u);
}

TEST(AlsaPlayClock, AnHourOfWritesAPeriodApartStaysExact)
{
    AlsaPlayClock clock(kRateHz);
    constexpr uint32_t kPeriodFrames = 480; // 10 ms
    constexpr int64_t kPeriods = 360'000;
    clock.Wrote(4 * kPeriodFrames, 0);
    for (int64_t period = 1; period <= kPeriods; ++period)
        clock.Wrote(kPeriodFrames, period * 10 * kMs);
    const int64_t end = kPeriods * 10 * kMs;
    EXPECT_EQ(clock.Ahead(end), 4u * kPeriodFrames);
    EXPECT_EQ(clock.TimeUntilAhead(0, end), 40 * kMs);
}
} // namespace
