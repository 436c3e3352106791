// A bank of arbitrary bytes loaded into the running engine as the game starts it (memory, streams,
// the sound engine with every real item kind and its threads, the music engine), rendered, then
// unloaded: every load ends with a result, the engine renders after it, a bank that loaded
// unloads, and what the load and the unload made is all given back.
//
// The engine starts once per process (the first input), as in the game between its start-up and
// its shutdown, which comes at exit. Its memory manager hands out ordinary heap blocks (the system
// allocator's hooks): the leak checker sees and scans every block the engine holds, so that a leak
// check between banks finds only what the loads or the unloads lost.
//
// A full leak check scans the whole heap and every thread's stack, about ten times the cost of an
// input: it runs after every kInputsPerLeakCheck-th input and once more at the end of the run,
// before the engine stops. A leak it finds was made by one of the inputs since the check before;
// KP_WHOLE_BANK_INPUTS_PER_LEAK_CHECK=1 checks after every input, to name the one.
//
// KP_WHOLE_BANK_LEAK_ON_UNLOAD=1 (for the test that the check still finds a leak of the unload):
// every block freed while a bank unloads is kept instead, lost.
#include "support/SoundMemory.h"

#include "Engine/TEAudio.h"
#include "MemoryMgr/SystemAllocationHooks.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using kp::fuzz::Check;

// A full leak check now, the run going on after it: non-zero when it found a leak. Present only in
// a build with the leak checker (weak: null elsewhere).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace
{
constexpr uint32_t kInputsPerLeakCheck = 32;

uint32_t g_inputsPerLeakCheck = kInputsPerLeakCheck;
uint32_t g_inputsSinceLeakCheck = 0;
uint64_t g_inputs = 0;
std::atomic<bool> g_unloading{false};

// The free hook of KP_WHOLE_BANK_LEAK_ON_UNLOAD: a block freed while a bank unloads stays allocated.
void FreeUnlessUnloading(ZkMemoryId pool, void* block)
{
    if (!g_unloading.load(std::memory_order_acquire))
        ZK::MemoryMgr::SystemFree(pool, block);
}

bool Switched(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

void UseHeapBlocks(TEAudio::StartupStep step, TEAudio::StartupSettings& settings)
{
    if (step != TEAudio::StartupStep::MemoryManager)
        return;
    ZK::MemoryMgr::UseSystemAllocator(settings.memory);
    if (Switched("KP_WHOLE_BANK_LEAK_ON_UNLOAD"))
        settings.memory.freeHook = &FreeUnlessUnloading;
}

// What the inputs since the last check allocated and nothing holds any more is a leak of their
// loads or unloads: the run stops there, with the leak checker's report.
void CheckForLeaks()
{
    g_inputsSinceLeakCheck = 0;
    if (__lsan_do_recoverable_leak_check == nullptr || __lsan_do_recoverable_leak_check() == 0)
        return;
    std::fprintf(stderr, "WholeBankFuzz: blocks lost by the inputs up to input %llu (since the check before)\n",
                 static_cast<unsigned long long>(g_inputs));
    std::abort();
}

void ReadLeakCheckInterval()
{
    const char* value = std::getenv("KP_WHOLE_BANK_INPUTS_PER_LEAK_CHECK");
    const long interval = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    if (interval > 0)
        g_inputsPerLeakCheck = static_cast<uint32_t>(interval);
}

void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    ReadLeakCheckInterval();
    // What the engine keeps for the whole run is made with the leak checker looking away: the free
    // cells of its lock-free lists link to each other through tagged words, which the checker cannot
    // read as pointers.
    kp::fuzz::MakeForTheWholeRun(
        []
        {
            TEAudio::SetStartupHook(&UseHeapBlocks);
            TEAudio::Init();
            TEAudio::SetStartupHook(nullptr);
        });
    std::atexit([] { TEAudio::Term(); });
    // Registered after the engine's end, so run before it: the last inputs are checked too.
    std::atexit([] {
        if (g_inputsSinceLeakCheck != 0)
            CheckForLeaks();
    });
    // The engine thread's first frames make what it keeps (the output device's endpoints), before
    // the first bank.
    for (int frame = 0; frame < 4; ++frame)
    {
        ZK::SoundEngine::RenderAudio();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngine();
    {
        // A copy of exactly the input's bytes, so that a read past it is seen.
        const std::vector<uint8_t> bank(data, data + size);
        ZkBankID bankID = 0;
        const ZKRESULT loaded =
            ZK::SoundEngine::LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(size), bankID);
        for (int frame = 0; frame < 2; ++frame)
            ZK::SoundEngine::RenderAudio();
        if (loaded == ZK_Success)
        {
            g_unloading.store(true, std::memory_order_release);
            const ZKRESULT unloaded = ZK::SoundEngine::UnloadBank(bankID, nullptr);
            g_unloading.store(false, std::memory_order_release);
            Check(unloaded == ZK_Success);
        }
    }
    ++g_inputs;
    if (++g_inputsSinceLeakCheck >= g_inputsPerLeakCheck)
        CheckForLeaks();
    return 0;
}
