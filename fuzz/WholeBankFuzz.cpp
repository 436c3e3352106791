// A bank of arbitrary bytes loaded into the running engine as the game starts it (memory, streams,
// the sound engine with every real item kind and its threads, the music engine), rendered, then
// unloaded: every load ends with a result, the engine renders after it, and a bank that loaded
// unloads.
#include "support/SoundMemory.h"

#include "Engine/TEAudio.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

using kp::fuzz::Check;

namespace
{
// The engine runs for the whole run, as in the game between its start-up and its shutdown, which
// comes at exit (before the leak check: its threads hold what they made).
void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    TEAudio::Init();
    std::atexit([] { TEAudio::Term(); });
    // The engine thread's first frames make what it keeps (the output device's endpoints): made
    // before the first input, they are not taken for that input's leaks.
    for (int frame = 0; frame < 4; ++frame)
    {
        ZK::SoundEngine::RenderAudio();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

// The running engine keeps its objects in the blocks its memory manager maps itself, which the
// leak checker does not scan: everything they point at would show as leaked while the engine runs.
// This entry looks for crashes and reads out of bounds; the tests that stop the engine look for
// leaks.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartEngine();
    // A copy of exactly the input's bytes, so that a read past it is seen.
    const std::vector<uint8_t> bank(data, data + size);
    ZkBankID bankID = 0;
    const ZKRESULT loaded = ZK::SoundEngine::LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(size), bankID);
    for (int frame = 0; frame < 2; ++frame)
        ZK::SoundEngine::RenderAudio();
    if (loaded == ZK_Success)
        Check(ZK::SoundEngine::UnloadBank(bankID, nullptr) == ZK_Success);
    return 0;
}
