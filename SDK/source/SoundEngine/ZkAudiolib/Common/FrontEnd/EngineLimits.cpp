/*
 * Keeps process-wide engine limits: a volume threshold in decibels with its linear amplitude, a
 * maximum voice count and a second voice limit. Each limit also records the priority of its last
 * accepted write. Every setter checks its input, takes the global engine lock and writes only if
 * Claim accepts its priority. Getters read the atomic values with relaxed order and without the
 * lock. ResetEngineLimits clears the priorities, writes the defaults at kInitPriority, and then
 * clears the priorities again.
 */
#include "ZkAudiolib/Common/EngineState/EngineLimits.h"

#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/Hierarchy/CZkInstanceLimiter.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace ZK::SoundEngine
{
namespace
{
// Amplitude decibels are 20·log10 of the linear gain, so the linear value is 10^(dB / 20).
constexpr double kDecibelsPerPow10 = 20.0;

// One limit: its value and the priority of its last write.
template <typename Value>
struct Limit
{
    // Atomic because the getters read it without the engine lock.
    std::atomic<Value> value;
    // Plain integer: it is only read and written under the engine lock.
    int32_t priority = kInitPriority;
};

struct Limits
{
    Limit<float> thresholdDB{kDefaultVolumeThresholdDB};
    // Cached so that readers get the linear value without a pow call. It is only rewritten
    // together with thresholdDB, inside the same locked setter.
    std::atomic<float> thresholdLinear{VolumeThresholdToLinear(kDefaultVolumeThresholdDB)};
    Limit<uint16_t> maxVoices{kDefaultMaxNumVoices};
    Limit<uint16_t> secondLimit{0};
};

// Function-local static: built on first use, and C++ makes its construction thread-safe.
Limits& State()
{
    static Limits limits;
    return limits;
}

// A writer of priority may write when the stored priority is not smaller; the stored priority then
// becomes the writer's. Under the global engine lock.
template <typename Value>
bool Claim(Limit<Value>& limit, int32_t priority)
{
    // A smaller or equal stored priority number refuses nothing below it. For example, with 5
    // stored, a writer of 3 or 5 is accepted and 3 or 5 becomes the stored priority, while a
    // writer of 7 is refused.
    if (limit.priority < priority)
        return false;
    limit.priority = priority;
    return true;
}
} // namespace

float VolumeThresholdToLinear(float thresholdDB)
{
    const float fast = ZkFastPow10(thresholdDB * kDecibelsToPow10);
    // 10^(dB / 20) in double, rounded up to a float: never below the exact value.
    const double exact = std::pow(10.0, static_cast<double>(thresholdDB) / kDecibelsPerPow10);
    float rounded = static_cast<float>(exact);
    if (static_cast<double>(rounded) < exact)
        rounded = std::nextafter(rounded, std::numeric_limits<float>::infinity());
    // Taking the larger of the fast approximation and the rounded-up exact value means the result
    // is never below 10^(dB / 20). At 0 dB the exact value is 1.0, so the result is at least 1.0f.
    return fast > rounded ? fast : rounded;
}

ZKRESULT SetVolumeThresholdWithPriority(float thresholdDB, int32_t priority)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is also rejected.
    if (!(thresholdDB >= kMinVolumeThresholdDB && thresholdDB <= kMaxVolumeThresholdDB))
        return ZK_InvalidParameter;
    Limits& limits = State();
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    if (!Claim(limits.thresholdDB, priority))
        return ZK_Success;
    limits.thresholdDB.value.store(thresholdDB, std::memory_order_relaxed);
    limits.thresholdLinear.store(VolumeThresholdToLinear(thresholdDB), std::memory_order_relaxed);
    return ZK_Success;
}

ZKRESULT SetMaxNumVoicesLimitWithPriority(uint16_t limit, int32_t priority)
{
    // Zero is rejected before the lock is taken, so the stored priority is left unchanged.
    if (limit == 0)
        return ZK_InvalidParameter;
    Limits& limits = State();
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    if (!Claim(limits.maxVoices, priority))
        return ZK_Success;
    limits.maxVoices.value.store(limit, std::memory_order_relaxed);
    // The limit the active instances enforce.
    CZkActiveInstances::GlobalLimiter().SetMaxCount(limit);
    return ZK_Success;
}

ZKRESULT SetSecondVoiceLimitWithPriority(uint16_t limit, int32_t priority)
{
    Limits& limits = State();
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    // This limit accepts any value, 0 included; only the priority decides.
    if (Claim(limits.secondLimit, priority))
        limits.secondLimit.value.store(limit, std::memory_order_relaxed);
    return ZK_Success;
}

float GetVolumeThresholdDB()
{
    return State().thresholdDB.value.load(std::memory_order_relaxed);
}

float GetVolumeThresholdLinear()
{
    return State().thresholdLinear.load(std::memory_order_relaxed);
}

uint16_t GetMaxNumVoicesLimit()
{
    return State().maxVoices.value.load(std::memory_order_relaxed);
}

uint16_t GetSecondVoiceLimit()
{
    return State().secondLimit.value.load(std::memory_order_relaxed);
}

void ResetSettingPriorities()
{
    Limits& limits = State();
    ZK::Platform::ZkScopedLock guard(g_EngineLock);
    limits.thresholdDB.priority = kInitPriority;
    limits.maxVoices.priority = kInitPriority;
    limits.secondLimit.priority = kInitPriority;
}

void ResetEngineLimits()
{
    // Clearing the priorities first lets the kInitPriority writes through, whatever priorities
    // earlier callers left behind.
    ResetSettingPriorities();
    SetVolumeThresholdWithPriority(kDefaultVolumeThresholdDB, kInitPriority);
    SetMaxNumVoicesLimitWithPriority(kDefaultMaxNumVoices, kInitPriority);
    SetSecondVoiceLimitWithPriority(0, kInitPriority);
    ResetSettingPriorities();
}
} // namespace ZK::SoundEngine
