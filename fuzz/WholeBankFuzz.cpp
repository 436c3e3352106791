// A bank of arbitrary bytes loaded into the running engine as the game starts it (memory, streams,
// the sound engine with every real item kind and its threads, the music engine), rendered, then
// unloaded: every load ends with a result, the engine renders after it, a bank that loaded
// unloads, and what the load and the unload made is all given back.
//
// The engine starts once per process (the first input), as in the game between its start-up and
// its shutdown, which comes at exit. Its memory manager hands out ordinary heap blocks (the system
// allocator's hooks): the leak checker sees and scans every block the engine holds, so that a leak
// check after each bank's unload finds only what the load or the unload lost.
#include "support/SoundMemory.h"

#include "Engine/TEAudio.h"
#include "MemoryMgr/SystemAllocationHooks.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

using kp::fuzz::Check;

// A full leak check now, the run going on after it: non-zero when it found a leak. Present only in
// a build with the leak checker (weak: null elsewhere).
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace
{
void UseHeapBlocks(TEAudio::StartupStep step, TEAudio::StartupSettings& settings)
{
    if (step == TEAudio::StartupStep::MemoryManager)
        ZK::MemoryMgr::UseSystemAllocator(settings.memory);
}

void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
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
            Check(ZK::SoundEngine::UnloadBank(bankID, nullptr) == ZK_Success);
    }
    // Whatever the load and the unload allocated and nothing holds any more is a leak of theirs.
    if (__lsan_do_recoverable_leak_check != nullptr)
        Check(__lsan_do_recoverable_leak_check() == 0);
    return 0;
}
