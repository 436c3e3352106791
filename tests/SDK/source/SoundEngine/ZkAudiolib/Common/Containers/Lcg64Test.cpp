// The engine's random generator against a big-integer reference in Python, and its derived draws.
#include "EngineMemoryFixture.h"

#include "ZkAudiolib/Common/Containers/ZkLcg64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>

// Each seed's stream is compared draw by draw with the Python oracle's output, which is read as
// whitespace-separated decimal numbers; the seeds cover both ends of the 64-bit range.
TEST(ZkLcg64, DrawsEqualThePythonReference)
{
    constexpr int kDraws = 2000;
    for (uint64_t seed : {0ull, 1ull, 0x123456789ABCDEF0ull, 0xFFFFFFFFFFFFFFFFull})
    {
        const std::string reference = ZkEngineTest::RunPythonOracle(
            "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/lcg64_oracle.py",
            std::to_string(seed) + " " + std::to_string(kDraws));
        std::istringstream lines(reference);
        ZK::ZkLcg64 generator(seed);
        int compared = 0;
        uint64_t expected = 0;
        // Extraction stops at the end of the output or at the first token that is not a number. If
        // the oracle cannot run, RunCommand returns an empty string, nothing is compared, and the
        // count check below fails.
        while (lines >> expected)
        {
            // An assertion rather than an expectation: after one mismatch the states differ, so
            // every later draw would fail too.
            ASSERT_EQ(generator.Draw(), expected) << "seed " << seed << " draw " << compared;
            ++compared;
        }
        EXPECT_EQ(compared, kDraws) << "the oracle did not answer for seed " << seed;
    }
}

// Both generators start from the same seed. Each derived call must consume exactly one raw draw,
// so after each call `value` is the draw the derived result was built from.
TEST(ZkLcg64, DerivedDrawsFollowTheRawDraw)
{
    ZK::ZkLcg64 raw(42);
    ZK::ZkLcg64 derived(42);
    for (int i = 0; i < 1000; ++i)
    {
        const uint32_t value = raw.Draw();
        switch (i % 3)
        {
        case 0:
            // A draw of 100, for example, gives 100 % 7 = 2.
            EXPECT_EQ(derived.RandomIndex(7), value % 7);
            break;
        case 1:
            EXPECT_DOUBLE_EQ(derived.RandomFraction(), value / 2147483647.0);
            break;
        default:
            // The width 5 - (-3) = 8 is scaled and rounded by adding 0.5 before truncation. A
            // fraction of 0.5 gives 4.5, which truncates to 4, so the result is -3 + 4 = 1; a
            // fraction of 1 gives 8, so the result is 5.
            EXPECT_EQ(derived.RandomIntInRange(-3, 5), -3 + static_cast<int32_t>(value / 2147483647.0 * 8 + 0.5));
            break;
        }
    }
    // Equal states after 1000 calls show that no derived call drew more or less than once.
    EXPECT_EQ(derived.State(), raw.State());
}

TEST(ZkLcg64, EmptyRangesDoNotDraw)
{
    ZK::ZkLcg64 generator(9);
    EXPECT_EQ(generator.RandomFloatInRange(2.5f, 2.5f), 2.5f);
    EXPECT_EQ(generator.RandomIntInRange(4, 4), 4);
    // No draw has happened, so the state is still the seed the generator was built with.
    EXPECT_EQ(generator.State(), 9u);
    EXPECT_EQ(generator.RandomIndex(0), 0u) << "an empty index range answers 0";
    const float value = generator.RandomFloatInRange(-1.0f, 1.0f);
    EXPECT_GE(value, -1.0f);
    EXPECT_LE(value, 1.0f);
}

// Skip(n) must land on the state that n single draws reach, from zero steps up to 65537.
TEST(ZkLcg64, SkipLandsWhereDrawingOneAtATimeDoes)
{
    for (uint64_t steps : {0ull, 1ull, 2ull, 3ull, 1000ull, 65537ull})
    {
        ZK::ZkLcg64 stepped(0x5EED);
        for (uint64_t step = 0; step < steps; ++step)
            stepped.Draw();
        ZK::ZkLcg64 skipped(0x5EED);
        skipped.Skip(steps);
        EXPECT_EQ(skipped.State(), stepped.State()) << steps << " steps";
    }
    // Counts no loop could walk, in as few rounds as their bits.
    ZK::ZkLcg64 halves(7);
    // Two skips of 2^40 must compose to one skip of 2^41.
    halves.Skip(1ull << 40);
    halves.Skip(1ull << 40);
    ZK::ZkLcg64 whole(7);
    whole.Skip(1ull << 41);
    EXPECT_EQ(halves.State(), whole.State());
}

// The ends may come in either order. When low > high, the width is negative and values run
// downward from low.
TEST(ZkLcg64, IntegerRangesOfAnyWidthDrawBetweenTheirEnds)
{
    struct Case
    {
        int32_t low;
        int32_t high;
    } cases[] = {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, {-1, INT32_MAX}, {INT32_MIN, 1}, {-3, 5}};
    for (const Case& c : cases)
    {
        ZK::ZkLcg64 raw(0xC0FFEE);
        ZK::ZkLcg64 derived(0xC0FFEE);
        for (int draw = 0; draw < 2000; ++draw)
        {
            const double fraction = raw.Draw() / 2147483647.0;
            // The width is computed in double and the sum in int64, because INT32_MAX - INT32_MIN
            // = 4294967295 overflows int32. For {INT32_MIN, INT32_MAX} with a fraction of 1, the
            // result is -2147483648 + 4294967295 = 2147483647.
            const int64_t expected = int64_t{c.low} + static_cast<int64_t>(fraction * (static_cast<double>(c.high) - c.low) + 0.5);
            const int32_t value = derived.RandomIntInRange(c.low, c.high);
            ASSERT_EQ(value, expected) << "[" << c.low << ", " << c.high << "] draw " << draw;
            // These checks hold whichever end is the larger.
            ASSERT_GE(value, std::min(c.low, c.high));
            ASSERT_LE(value, std::max(c.low, c.high));
        }
    }
}
