// The game's end against the state its output device is in. Every way the game ends (the menus'
// Quit, the window's close, a game file that cannot be read: GameHeardEveryEndingTest) ends the
// sound through TEAudio::Term; here that end meets each state a device can be in, in real time, on
// ALSA's file plug-in writing into FIFOs whose readers the test drives as listening programs come,
// stop, read again and go (the README's FIFO route), while the game plays its field's music and a
// cue now and then. The states:
// - a device that plays (the control), and no device at all (its PCM cannot be opened);
// - the main output's first open, which the Init bank asks for, with no reader yet;
// - an added output's open and a replacing output's open, on a second FIFO with no reader;
// - a lost device's retry: its reader went, and its open waits for another;
// - a stalled write: the reader stopped reading and the FIFO is full;
// - the moment a stalled device used to be opened again (a second stream on the FIFO, or three
//   seconds into the stall), and a long stall.
// In each, the game's start (Init, both banks) and its calls are served without a reader, and the
// end, bank calls included, takes under a second. A watch makes every reader read after a patience
// far beyond that, so that a wait for a reader fails the row instead of holding the test. Whatever
// the end left waiting on a reader ends once the readers read.
#include "AssertionRecorder.h"
#include "Engine/TEAudio.h"
#include "Game/SoundEvents.h"

#include "SDK/source/SoundEngine/Platform/Audio/FifoReader.h"
#include "SDK/source/SoundEngine/Platform/Eventually.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Effects/EffectObjectTestSupport.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/ProcessThreads.h"

#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"

#include <Platform/Audio/AlsaEndpoints.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>
#include <ZK/SoundEngine/Common/ZkOutputCalls.h>
#include <ZK/SoundEngine/Common/ZkPlatformDevices.h>
#include <ZK/SoundEngine/Common/ZkSoundEngine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using ZK::Platform::Testing::FifoReader;
using ZK::Platform::Testing::StalledReaderWatch;

constexpr double kEndBoundSeconds = 1.0;
constexpr uint32_t kPatienceMs = 20000;
// Far beyond what any row takes when nothing waits for a reader.
constexpr uint32_t kWatchPatienceMs = 15000;
constexpr auto kGameFrame = std::chrono::milliseconds(16);
constexpr int kFramesBetweenCues = 30;
constexpr ZkGameObjectID kField = 0x4649454C;
constexpr ZkGameObjectID kAirship = 0x41495253;
constexpr wchar_t kOtherPipe[] = L"other";
// An audio-device share set of the test's own on the system sink, so that an added device may play
// beside the main one (a second device of the main one's share set would need listeners of its own).
constexpr uint32_t kSecondShareSet = 0x5EC0;
// When a stalled device was opened again before (its stall counted after a second of buffers the
// device took none of), and how long a long stall lasts here.
constexpr auto kReopenedWhileStalledAtLatest = std::chrono::seconds(3);
constexpr auto kLongStall = std::chrono::seconds(5);
// A tenth of a second of sound, in bytes that are not zero.
constexpr uint64_t kSoundBytes = 48000 / 10;
constexpr const char* kPumpThread = "ZK ALSA pump";
constexpr const char* kEndThread = "ZK stream end";
constexpr const char* kOpenThread = "ZK stream open";

enum class DeviceState
{
    Plays,
    NoDevice,
    MainOutputsFirstOpen,
    AddedOutputsOpen,
    ReplacingOutputsOpen,
    RetrysOpen,
    StalledWrite,
    JustReopenedWhileStalled,
    LongStall,
};

struct Row
{
    const char* name;
    DeviceState state;
};

size_t ThreadsNamed(const std::string& name)
{
    const std::vector<std::string> names = ZkProcessTest::ThreadNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

bool OutputThreadsRun()
{
    return ThreadsNamed(kPumpThread) + ThreadsNamed(kEndThread) + ThreadsNamed(kOpenThread) > 0;
}

// The game's frames, each closing its batch of requests, with a cue now and then.
class GameFrames
{
public:
    void Run(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            One();
    }
    template <typename Condition>
    bool Until(Condition condition, uint32_t patienceMs = kPatienceMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
        while (!condition())
        {
            if (Clock::now() > deadline)
                return false;
            One();
        }
        return true;
    }
    template <typename Duration>
    void For(Duration duration)
    {
        const auto end = Clock::now() + duration;
        Until([&] { return Clock::now() >= end; });
    }

private:
    void One()
    {
        if (m_frame++ % kFramesBetweenCues == 0)
            ZK::SoundEngine::PostEvent(SoundEvents::kAirshipDeath, kAirship);
        ZK::SoundEngine::RenderAudio();
        std::this_thread::sleep_for(kGameFrame);
    }
    int m_frame = 0;
};

class ThreadedGameEndAtEveryDeviceState : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_started)
            TEAudio::Term();
        ZK::Platform::InstallEndpointProvider(nullptr);
    }

    // The row's state, from the game's start on (its main output's reader there, unless the row
    // says otherwise), up to the moment of the end.
    void ReachTheState(const Row& row, FifoReader& main, StalledReaderWatch& watch)
    {
        if (row.state != DeviceState::MainOutputsFirstOpen && row.state != DeviceState::NoDevice)
        {
            const auto hold = watch.Hold();
            main.Open();
        }
        const Clock::time_point start = Clock::now();
        TEAudio::Init();
        TEAudio::LoadBanks();
        m_started = true;
        RecordProperty(std::string("StartSeconds, ") + row.name,
                       std::to_string(std::chrono::duration<double>(Clock::now() - start).count()));
        ASSERT_EQ(ZK::SoundEngine::RegisterGameObj(kField, "Play field background"), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::RegisterGameObj(kAirship, "Airship"), ZK_Success);
        ASSERT_NE(ZK::SoundEngine::PostEvent(SoundEvents::kGameMusic, kField), ZK_INVALID_PLAYING_ID);

        const uint32_t firstBuffer = ZK::SoundEngine::GetBufferTick();
        if (row.state == DeviceState::NoDevice || row.state == DeviceState::MainOutputsFirstOpen)
        {
            m_frames.Run(30);
            EXPECT_GT(ZK::SoundEngine::GetBufferTick(), firstBuffer) << "the engine renders without a device";
            return;
        }
        ASSERT_TRUE(m_frames.Until([&] { return main.SoundBytes() > kSoundBytes; })) << "the reader hears the game";

        ZK::SoundEngine::ZkOutputSettings otherPipe;
        otherPipe.idDevice = ZK::GetDeviceIDFromName(kOtherPipe);
        switch (row.state)
        {
        case DeviceState::Plays:
            m_frames.Run(30);
            break;
        case DeviceState::AddedOutputsOpen:
        {
            ZK::SoundEngine::CZkEffectObject* shareSet = ZkEffectTest::MakeEffect(
                ZK::SoundEngine::ZkIndexKind::AudioDevices, kSecondShareSet, CZkOutputDevice::kSystemSinkPluginID);
            otherPipe.audioDeviceShareSetID = kSecondShareSet;
            EXPECT_EQ(ZK::SoundEngine::AddOutput(otherPipe), ZK_Success);
            const uint64_t heard = main.SoundBytes();
            m_frames.Run(60);
            EXPECT_GT(main.SoundBytes(), heard + kSoundBytes) << "the main output plays on while another device opens";
            if (shareSet != nullptr)
                shareSet->Release();
            break;
        }
        case DeviceState::ReplacingOutputsOpen:
            EXPECT_EQ(ZK::SoundEngine::ReplaceOutput(otherPipe, 0), ZK_Success);
            m_frames.Run(30);
            break;
        case DeviceState::RetrysOpen:
        {
            {
                const auto hold = watch.Hold();
                main.Close();
            }
            EXPECT_TRUE(m_frames.Until([] { return ZkProcessTest::HasThreadNamed(kOpenThread); }))
                << "the lost device opens again, waiting for a reader";
            break;
        }
        case DeviceState::StalledWrite:
        case DeviceState::JustReopenedWhileStalled:
        case DeviceState::LongStall:
        {
            {
                const auto hold = watch.Hold();
                main.Stall();
            }
            ASSERT_TRUE(m_frames.Until([&] { return main.Full(); })) << "the game plays on while the FIFO fills";
            if (row.state == DeviceState::JustReopenedWhileStalled)
            {
                const auto latest = Clock::now() + kReopenedWhileStalledAtLatest;
                m_frames.Until([&] { return ThreadsNamed(kPumpThread) > 1 || Clock::now() >= latest; });
            }
            else if (row.state == DeviceState::LongStall)
            {
                m_frames.For(kLongStall);
            }
            RecordProperty(std::string("PumpsAtTheEnd, ") + row.name, std::to_string(ThreadsNamed(kPumpThread)));
            break;
        }
        default:
            break;
        }
    }

    GameFrames m_frames;
    kp::test::AssertionRecorder m_assertions;
    bool m_started = false;
};

TEST_F(ThreadedGameEndAtEveryDeviceState, TheGameEndsWithinASecondWhateverItsDeviceDoes)
{
    const Row rows[] = {
        {"a device that plays", DeviceState::Plays},
        {"no device", DeviceState::NoDevice},
        {"the main output's first open", DeviceState::MainOutputsFirstOpen},
        {"an added output's open", DeviceState::AddedOutputsOpen},
        {"a replacing output's open", DeviceState::ReplacingOutputsOpen},
        {"a lost device's retry", DeviceState::RetrysOpen},
        {"a stalled write", DeviceState::StalledWrite},
        {"just opened again while stalled", DeviceState::JustReopenedWhileStalled},
        {"a long stall", DeviceState::LongStall},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FifoReader main;
        FifoReader other;
        const std::string mainPcm = row.state == DeviceState::NoDevice ? "kp_no_such_pcm" : main.PcmName();
        ZK::Platform::AlsaProvider provider(
            std::vector<ZK::Platform::AlsaEndpointInfo>{{L"default", L"Pipe", mainPcm},
                                                        {kOtherPipe, L"Other pipe", other.PcmName()}},
            ZK::Platform::AlsaLibPcmWriter());
        ZK::Platform::InstallEndpointProvider(&provider);
        {
            StalledReaderWatch watch({&main, &other}, kWatchPatienceMs);
            ReachTheState(row, main, watch);
            const Clock::time_point start = Clock::now();
            TEAudio::Term();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            m_started = false;
            RecordProperty(std::string("EndSeconds, ") + row.name, std::to_string(seconds));
            EXPECT_LT(seconds, kEndBoundSeconds) << "the game's end took " << seconds << " s";
            EXPECT_FALSE(watch.End()) << "the game waited for a reader";
        }
        ZK::Platform::InstallEndpointProvider(nullptr);
        EXPECT_TRUE(m_assertions.All().empty()) << "the game's sound reported no fault";
        m_assertions.Clear();

        // What the end left waiting on a reader ends once the readers read.
        for (FifoReader* fifo : {&main, &other})
        {
            if (fifo->IsOpen())
                fifo->Resume();
            else
                fifo->Open();
        }
        EXPECT_TRUE(ZkWaitTest::Eventually([] { return !OutputThreadsRun(); }, kPatienceMs))
            << "what the end left ended once the readers read";
        if (HasFatalFailure())
            return;
    }
}
} // namespace
