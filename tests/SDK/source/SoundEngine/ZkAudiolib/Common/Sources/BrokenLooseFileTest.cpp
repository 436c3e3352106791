// A streamed ADPCM cue whose loose "<id>.oxm" file is broken in a copy the test makes (missing,
// cut short, its header damaged, a bank in its place), played through the running engine (offline
// rendering, where each source waits for its stream's buffers): the engine's local output names the
// file, the sound and the fault once, the cue ends, and a cue from the bank plays on after it.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

namespace
{
using namespace ZkFirstSoundTest;
namespace fs = std::filesystem;

constexpr uint32_t kStreamedFrames = 64 * 400; // about half a second of 48 kHz mono ADPCM

// What the engine's local output was told.
struct Told
{
    static void Output(ZKRESULT, const char* message, uint32_t level, ZkPlayingID, ZkGameObjectID)
    {
        std::lock_guard<std::mutex> guard(lock);
        lines.push_back(std::to_string(level) + " " + message);
    }
    static std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    static inline std::mutex lock;
    static inline std::vector<std::string> lines;
};

// One broken copy of a loose file: which cue plays it and what the output must say.
struct BrokenFileCase
{
    const char* name;
    ZkUniqueID event;
    const char* file;
    std::function<void(const fs::path& file, const fs::path& folder)> breakFile;
    std::string told;
};

void Resize(const fs::path& file, double part)
{
    fs::resize_file(file, static_cast<uintmax_t>(static_cast<double>(fs::file_size(file)) * part));
}

class BrokenLooseFile : public FirstSound, public ::testing::WithParamInterface<BrokenFileCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams());
        const std::string tone = R"("encoding": "adpcm", "wave": {"rate": 48000, "channels": 1, "frames": )" +
                                 std::to_string(kStreamedFrames) + R"(, "parts": [{"tone": 1000, "amp": 0.5}]})";
        // 111 streams from its file alone; 112 starts from a copy of its first bytes in the bank.
        const std::string bank = R"({"name": "BrokenLoose.bnk", "media": [{"id": 110, )" + tone + R"(}],
            "streamed": [{"id": 111, )" + tone + R"(}, {"id": 112, "prefetch": 430, )" + tone + R"(}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [
                {"type": "sound", "id": 210, "media": 110, "codec": "adpcm", "bus": "Effects"},
                {"type": "sound", "id": 211, "media": 111, "codec": "adpcm", "stream_type": 2, "bus": "Effects"},
                {"type": "sound", "id": 212, "media": 112, "codec": "adpcm", "stream_type": 1, "bus": "Effects"},
                {"type": "action", "id": 310, "action": "play", "target": 210},
                {"type": "action", "id": 311, "action": "play", "target": 211},
                {"type": "action", "id": 312, "action": "play", "target": 212},
                {"type": "event", "id": 910, "actions": [310]},
                {"type": "event", "id": 911, "actions": [311]},
                {"type": "event", "id": 912, "actions": [312]}]}]})";
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("BrokenLoose.bnk", bank));
        Told::lines.clear();
        ASSERT_EQ(ZK::Monitor::SetLocalOutput(ZkMonitorLevel_Error, &Told::Output), ZK_Success);
    }
    void TearDown() override
    {
        ZK::Monitor::SetLocalOutput(0, nullptr);
        FirstSound::TearDown();
    }

    // Whether the capture holds sound from `from` on.
    bool HeardFrom(size_t from) const
    {
        return std::any_of(captured.begin() + static_cast<std::ptrdiff_t>(std::min(from, captured.size())),
                           captured.end(), [](float sample) { return std::fabs(sample) > 0.01f; });
    }
};

TEST_P(BrokenLooseFile, TheOutputNamesTheFileAndItsFaultOnceAndTheEngineGoesOn)
{
    const BrokenFileCase& broken = GetParam();
    broken.breakFile(m_folder.Path() / broken.file, m_folder.Path());
    ASSERT_NO_FATAL_FAILURE(Start());
    ZkBankID bank = 0;
    ASSERT_EQ(LoadBank("BrokenLoose.bnk", bank), ZK_Success);
    ASSERT_TRUE(Told::Lines().empty()) << Told::Lines().front();

    ASSERT_NE(PostEvent(broken.event, kEmitter), 0u);
    RenderFrames(kStreamedFrames / kFrames + 8); // long enough for the whole cue had it been whole
    const std::vector<std::string> told = Told::Lines();
    const std::string expected = std::to_string(ZkMonitorLevel_Error) + " " + broken.told;
    EXPECT_EQ(told, std::vector<std::string>{expected});

    // The engine plays on: the cue from the bank is heard.
    const size_t before = captured.size();
    ASSERT_NE(PostEvent(910, kEmitter), 0u);
    RenderFrames(8);
    EXPECT_TRUE(HeardFrom(before));
    EXPECT_EQ(Told::Lines().size(), told.size());
}

void Remove(const fs::path& file, const fs::path&)
{
    fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenLooseFile,
    ::testing::Values(
        // A missing file fails its open with 2, as any file that does not open; the message says why.
        BrokenFileCase{"Missing", 911, "111.oxm", &Remove, "111.oxm (sound 211): file not found (result 2)"},
        BrokenFileCase{"MissingAfterItsPrefetch", 912, "112.oxm", &Remove,
                       "112.oxm (sound 212): file not found (result 2)"},
        BrokenFileCase{"CutShort", 911, "111.oxm", [](const fs::path& file, const fs::path&) { Resize(file, 0.5); },
                       "111.oxm (sound 211): truncated (the file ends before its data) (result 17)"},
        BrokenFileCase{"CutShortAfterItsPrefetch", 912, "112.oxm",
                       [](const fs::path& file, const fs::path&) { Resize(file, 0.5); },
                       "112.oxm (sound 212): truncated (the file ends before its data) (result 17)"},
        BrokenFileCase{"HeaderDamaged", 911, "111.oxm",
                       [](const fs::path& file, const fs::path&)
                       {
                           std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
                           bytes.write("RIFX", 4);
                       },
                       "111.oxm (sound 211): malformed (result 7)"},
        BrokenFileCase{"ABankInItsPlace", 911, "111.oxm",
                       [](const fs::path& file, const fs::path& folder)
                       { fs::copy_file(folder / "BrokenLoose.bnk", file, fs::copy_options::overwrite_existing); },
                       "111.oxm (sound 211): malformed (result 7)"}),
    [](const ::testing::TestParamInfo<BrokenFileCase>& info) { return std::string(info.param.name); });
} // namespace
