// The array with room at both ends: every edit keeps the order a plain array would give, whichever
// side moves; insertions at the front move the other items only now and then; a failed growth
// drops only the insertion.
#include "EngineMemoryFixture.h"

#include "ZkAudiolib/Common/Containers/ZkTwoEndedArray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using ZK::ZkTwoEndedArray;
using ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure;
using ZkEngineTest::EngineMemoryTest;

using ZkTwoEndedArrayTest = EngineMemoryTest;

namespace
{
std::vector<int> Items(const ZkTwoEndedArray<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}
} // namespace

TEST_F(ZkTwoEndedArrayTest, RandomEditsMatchAPlainArray)
{
    // Inserts and erases at the front, the back and anywhere between, through growths and
    // re-centrings, against std::vector.
    ZkTwoEndedArray<int> array;
    std::vector<int> expected;
    std::mt19937 generator(7);
    for (int step = 0; step < 5000; ++step)
    {
        const uint32_t length = static_cast<uint32_t>(expected.size());
        const uint32_t where = std::uniform_int_distribution<uint32_t>(0, 3)(generator);
        const uint32_t index = where == 0   ? 0
                               : where == 1 ? length
                                            : std::uniform_int_distribution<uint32_t>(0, length)(generator);
        const bool insert = expected.size() < 40 || std::uniform_int_distribution<int>(0, 2)(generator) != 0;
        if (insert)
        {
            int* item = array.Insert(index, step);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(*item, step);
            expected.insert(expected.begin() + index, step);
        }
        else if (index < length)
        {
            array.Erase(index);
            expected.erase(expected.begin() + index);
        }
        ASSERT_EQ(array.Length(), expected.size()) << step;
    }
    EXPECT_EQ(Items(array), expected);
    EXPECT_EQ(array.Data(), &array[0]);
}

TEST_F(ZkTwoEndedArrayTest, InsertionsAtTheFrontSeldomMoveTheOtherItems)
{
    // A plain array moves every item at every insertion at its front (1,999 moves of the first
    // item inserted here); this one only when it grows or centres its items again.
    ZkTwoEndedArray<int> array;
    ASSERT_NE(array.Insert(0, 0), nullptr);
    const int* first = &array[0];
    uint32_t moves = 0;
    for (int value = 1; value < 2000; ++value)
    {
        ASSERT_NE(array.Insert(0, value), nullptr);
        const int* now = &array[array.Length() - 1];
        moves += now != first ? 1u : 0u;
        first = now;
    }
    EXPECT_LT(moves, 40u);
    EXPECT_EQ(array[0], 1999);
    EXPECT_EQ(array[array.Length() - 1], 0);
}

TEST_F(ZkTwoEndedArrayTest, RefusesAnIndexPastTheEnd)
{
    ZkTwoEndedArray<int> array;
    EXPECT_EQ(array.Insert(1, 5), nullptr);
    ASSERT_NE(array.Insert(0, 5), nullptr);
    EXPECT_EQ(array.Insert(2, 6), nullptr);
    array.Erase(1); // out of range: nothing happens
    EXPECT_EQ(Items(array), std::vector<int>{5});
    array.Erase(0);
    EXPECT_TRUE(array.IsEmpty());
    ASSERT_NE(array.Insert(0, 7), nullptr) << "an emptied array takes items again";
    EXPECT_EQ(Items(array), std::vector<int>{7});
}

TEST_F(ZkTwoEndedArrayTest, FailedGrowthDropsTheInsertionAndKeepsTheItems)
{
    ZkTwoEndedArray<int> array;
    std::vector<int> expected;
    for (int value = 0; value < 5; ++value)
    {
        ASSERT_NE(array.Insert(array.Length(), value), nullptr);
        expected.push_back(value);
    }
    const uint32_t capacity = array.Capacity();
    {
        // Insertions at both ends take the room left (re-centring needs no memory) until the
        // block must grow: that one is dropped, the items stay.
        ScopedAllocationFailure failure(ZkMemID_Default, 1, ScopedAllocationFailure::Mode::FromNth);
        for (int value = 100;; ++value)
        {
            const bool front = value % 2 == 0;
            int* inserted = array.Insert(front ? 0 : array.Length(), value);
            if (inserted == nullptr)
                break;
            expected.insert(front ? expected.begin() : expected.end(), value);
            ASSERT_LT(value, 200) << "the block never filled";
        }
    }
    EXPECT_EQ(array.Capacity(), capacity);
    EXPECT_EQ(Items(array), expected);
    ASSERT_NE(array.Insert(0, -1), nullptr) << "grows once memory is there";
    expected.insert(expected.begin(), -1);
    EXPECT_EQ(Items(array), expected);
}
