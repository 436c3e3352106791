// A streamed music clip back from virtual whose data comes late: the segment of
// VirtualClipSegment.h (ADPCM, the game's music codec) heard on a virtual speaker, the engine
// without its thread rendering in real time (a source does not wait for its stream). The stream
// device is deferred, over a test hook whose reads complete before each frame, but for B's file,
// which the hook holds back from B's return until past its look-ahead: B's source, which sought
// to the segment's position, has nothing to play when its start comes, starves, and takes up the
// segment's position again once the reads come. From then on it plays in step with A to the end,
// whether it skipped time or resumed while virtual.
#include "SDK/source/SoundEngine/MusicEngine/Heard/VirtualClipSegment.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/EngineLifeFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"
#include "SDK/source/SoundEngine/StreamMgr/StreamTestSupport.h"
#include "SDK/source/SoundEngine/StreamMgr/TestDeferredHook.h"

#include "StreamMgr/CZkStreamDevice.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>
#include <ZK/SoundEngine/Common/ZkMusicEngine.h>
#include <ZK/SoundEngine/Common/ZkOutputCalls.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkEngineLifeTest;
using namespace ZkVirtualClipTest;

constexpr ZkGameObjectID kEmitter = 7;
const std::wstring kSpeakers = L"{virtual}.speakers";
// Frames B's file is held back from B's return: past the longest look-ahead (200 ms, 10 frames).
constexpr uint32_t kHeldFrames = 12;
constexpr auto kPatience = std::chrono::seconds(20);
// The plays are compared after their first frames: a clip whose look-ahead is shorter than a frame
// needs its first read in the frame that created its stream, which the hook may not complete in
// time; the clip then starts late in one play and takes up the segment's position (its start is
// racy, what follows is not).
constexpr uint32_t kStartFrames = 10;

std::vector<char> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// look-ahead (ms), B's below-threshold behaviour
using LateCase = std::tuple<int, int>;

class ThreadedVirtualClip : public EngineLifeTest, public ::testing::WithParamInterface<LateCase>
{
protected:
    void SetUp() override
    {
        EngineLifeTest::SetUp();
        ZK::Platform::VirtualEndpointSettings speakers;
        speakers.id = kSpeakers;
        speakers.friendlyName = L"Speakers";
        speakers.mixRate = kSampleRate;
        speakers.mixChannels = 2;
        m_audio->AddEndpoint(speakers);
        settings.engineThread = 0;

        ZkDeviceSettings device = ZkStreamTest::DefaultDeviceSettings();
        device.schedulerKind = ZK_SchedulerDeferred;
        device.ioMemoryBytes = 1024 * 1024;
        device.maxTransfersInFlight = 64; // the held file's reads never keep the other's waiting
        const uint32_t id = ZK::StreamMgr::CreateDevice(device, &m_hook);
        ASSERT_NE(id, ZK_InvalidDeviceID);
        m_hook.SetDeviceId(id);
        ZK::StreamMgr::SetFileLocationResolver(&m_hook);
        m_hook.SetAutomatic(true);
        ASSERT_NO_FATAL_FAILURE(AddFiles());

        ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
        ASSERT_EQ(ZK::MusicEngine::Init(nullptr), ZK_Success);
        ZkBankID bank = 0;
        ASSERT_EQ(LoadBank("Init.bnk", bank), ZK_Success);
        ASSERT_EQ(LoadBank("VirtualClip.bnk", bank), ZK_Success);
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }
    void TearDown() override
    {
        // The engine first: the streams its clips held are destroyed with their voices, then the
        // stream manager's end takes the device (the hook outlives both).
        ZK::MusicEngine::Term();
        Term();
        EngineLifeTest::TearDown();
    }

    // The game's Init.bnk and the test's bank by name, the bank's loose files by id.
    void AddFiles()
    {
        const std::filesystem::path init =
            std::filesystem::path(KP_SOURCE_DIR) / "Trindle_Ostrel" / "Banks" / "Init.bnk";
        m_hook.AddFile(1, ReadFile(init), L"Init.bnk");
        const auto [lookAheadMs, behaviour] = GetParam();
        const std::filesystem::path json = m_folder.Path() / "VirtualClip.json";
        std::ofstream(json) << VirtualClipBank("adpcm", lookAheadMs, behaviour);
        const std::filesystem::path bank = m_folder.Path() / "VirtualClip.bnk";
        const std::string command = "/usr/bin/python3 \"" + std::string(KP_SOURCE_DIR) + "/tools/bank_writer.py\" \"" +
                                    json.string() + "\" -o \"" + bank.string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        m_hook.AddFile(2, ReadFile(bank), L"VirtualClip.bnk");
        for (uint32_t file : {kMediaA, kMediaB})
        {
            const std::vector<char> bytes = ReadFile(m_folder.Path() / (std::to_string(file) + ".oxm"));
            ASSERT_FALSE(bytes.empty()) << file;
            m_hook.AddFile(file, bytes);
        }
    }

    // One audio frame: first the reads the device asked for are done (B's held ones aside), then
    // the speaker's clock makes room for one buffer, which the engine renders.
    void Frame()
    {
        ZK::StreamMgr::CZkStreamDevice* device = ZK::StreamMgr::GetDevice(0);
        ASSERT_NE(device, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        const auto done = [&]
        {
            return m_hook.HeldTransferCount() == 0
                       ? device->IsIdle()
                       : m_hook.QueueEmpty() && device->TransfersInFlight() <= m_hook.HeldTransferCount();
        };
        while (!done())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device's reads did not complete";
            std::this_thread::yield();
        }
        m_audio->Advance(kFrameSamples);
        ASSERT_EQ(RenderAudio(true), ZK_Success);
    }

    // Channel 0 of what one play of the segment sounded on the speaker, from the frame of its post
    // on; B muted for a second when muteB, its file held back from its return for kHeldFrames.
    std::vector<float> Play(bool muteB)
    {
        m_audio->TakeCapture(kSpeakers);
        EXPECT_NE(PostEvent(kPlaySegment, kEmitter), 0u);
        const uint32_t back = kMuteFrame + kVirtualFrames;
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
            if (muteB && frame == kMuteFrame)
            {
                EXPECT_NO_FATAL_FAILURE(LetTheThresholdTakeB());
                EXPECT_NE(PostEvent(kMuteB, kEmitter), 0u);
            }
            if (muteB && frame == back)
            {
                EXPECT_NE(PostEvent(kUnmuteB, kEmitter), 0u);
                m_hook.HoldFile(kMediaB, true);
            }
            if (muteB && frame == back + kHeldFrames)
                m_hook.HoldFile(kMediaB, false);
            Frame();
        }
        StopAll();
        for (uint32_t frame = 0; frame < 4; ++frame)
            Frame();
        const ZK::Platform::VirtualEndpointCapture capture = m_audio->TakeCapture(kSpeakers);
        const size_t channels = std::max<size_t>(1, capture.channels);
        std::vector<float> left;
        for (size_t i = 0; i < capture.written.size(); i += channels)
            left.push_back(capture.written[i]);
        return left;
    }

    ZkStreamTest::TestDeferredHook m_hook;
    ZkSoundFixtures::ScratchFolder m_folder;
};

TEST_P(ThreadedVirtualClip, AClipWhoseDataComesLateAfterItsReturnPlaysInStepOnceItComes)
{
    const std::vector<float> reference = Play(false);
    const std::vector<float> heard = Play(true);
    // B starves at each start until its reads come, and takes up the segment's position once more
    // after each: it is heard at the latest one look-ahead after the frame that follows them.
    const size_t released = size_t{kMuteFrame + kVirtualFrames + kHeldFrames} * kFrameSamples;
    ExpectBackInStep(reference, heard, released + LookAheadSamples(std::get<0>(GetParam())) + 2 * kFrameSamples,
                     size_t{kStartFrames} * kFrameSamples);
}

INSTANTIATE_TEST_SUITE_P(ThreadedLateData, ThreadedVirtualClip,
                         ::testing::Combine(::testing::Values(20, 60, 200), ::testing::Values(kSkipTime, kResume)),
                         [](const ::testing::TestParamInfo<LateCase>& info)
                         {
                             return std::to_string(std::get<0>(info.param)) + "ms" +
                                    (std::get<1>(info.param) == kSkipTime ? "SkipTime" : "Resume");
                         });
} // namespace
