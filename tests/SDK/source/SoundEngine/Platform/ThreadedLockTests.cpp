// The critical sections are recursive: the owner re-enters one, and another thread stays out until
// every Enter has been matched by a Leave. The fair one also lets its waiters in in the order they
// came: a thread that leaves it and enters it again at once queues behind a thread already
// waiting, where an ordinary one may take it straight back.
#include "Platform/PlatformEvent.h"
#include "Platform/PlatformFairLock.h"
#include "Platform/PlatformLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace ZK::Platform;

template <class Lock>
class ThreadedCriticalSection : public ::testing::Test
{
};
using Locks = ::testing::Types<ZkCriticalSection, ZkFairCriticalSection>;
TYPED_TEST_SUITE(ThreadedCriticalSection, Locks);

TYPED_TEST(ThreadedCriticalSection, ReenteredByOwnerExcludesAnotherThread)
{
    TypeParam lock;
    ZkEvent tryNow;
    ZkEvent tried;
    ASSERT_TRUE(tryNow.Init(EventReset::Auto));
    ASSERT_TRUE(tried.Init(EventReset::Auto));
    bool entered = false;
    bool stop = false;

    std::thread other(
        [&]
        {
            for (;;)
            {
                tryNow.Wait();
                if (stop)
                {
                    return;
                }
                entered = lock.TryEnter();
                if (entered)
                {
                    lock.Leave();
                }
                tried.Set();
            }
        });
    auto otherThreadCanEnter = [&]
    {
        tryNow.Set();
        tried.Wait();
        return entered;
    };

    lock.Enter();
    ASSERT_TRUE(lock.TryEnter()) << "the owner re-enters";
    {
        ZkScopedLock third(lock);
        EXPECT_FALSE(otherThreadCanEnter()) << "held three times";
    }
    EXPECT_FALSE(otherThreadCanEnter()) << "held twice";
    lock.Leave();
    EXPECT_FALSE(otherThreadCanEnter()) << "still held once";
    lock.Leave();
    EXPECT_TRUE(otherThreadCanEnter()) << "released by every Leave";

    stop = true;
    tryNow.Set();
    other.join();
}

// Waits until the lock has that many threads waiting for it.
bool WaitForWaiters(const ZkFairCriticalSection& lock, uint32_t waiters)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lock.WaitingThreads() != waiters)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ThreadedFairCriticalSection, AHolderThatEntersAgainQueuesBehindTheThreadsAlreadyWaiting)
{
    ZkFairCriticalSection lock;
    std::vector<int> order; // who held the lock, in turn; written under the lock
    lock.Enter();
    lock.Enter(); // held twice: the waiters come in only after both Leaves
    constexpr int kWaiters = 3;
    std::vector<std::thread> waiters;
    for (int waiter = 1; waiter <= kWaiters; ++waiter)
    {
        waiters.emplace_back(
            [&lock, &order, waiter]
            {
                ZkScopedLock held(lock);
                order.push_back(waiter);
            });
        // One at a time, so that the order they wait in is known.
        EXPECT_TRUE(WaitForWaiters(lock, static_cast<uint32_t>(waiter)));
    }
    lock.Leave();
    EXPECT_EQ(lock.WaitingThreads(), static_cast<uint32_t>(kWaiters)) << "still held once";
    lock.Leave();
    // The former holder at once again, as the engine thread's next tick does.
    lock.Enter();
    order.push_back(0);
    lock.Leave();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(lock.WaitingThreads(), 0u);
    EXPECT_TRUE(lock.TryEnter()) << "free again";
    lock.Leave();
}
} // namespace
