// For threaded tests: waits until a condition that another thread brings about holds, looking
// again every few milliseconds; false once the patience ran out (the test then fails on it).
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace ZkWaitTest
{
template <typename Condition>
bool Eventually(Condition condition, uint32_t patienceMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace ZkWaitTest
