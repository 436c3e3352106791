// The engine started the game's way (its threads, both banks, a cue of the game playing) on ALSA's
// file plug-in over the "null" PCM writing into a FIFO, as a listening program's pipe: a reader of
// the test's own comes and goes.
// - A reader that goes is a lost device: the process lives on (the test program keeps SIGPIPE's
//   default action, which would end it), the engine renders on, silently, and its device opens
//   again, waiting for a reader; when a reader comes the sound comes back.
// - The engine's end while that open waits for a reader leaves the open: the end returns while the
//   open still waits and keeps none of the engine's memory for it; a reader that comes later gets
//   the FIFO closed by the left open; an engine started again in the same process plays.
// - A reader that stops reading and stays (a listening program that was stopped) fills the FIFO,
//   and the output's writes wait on it. Neither the engine's end nor the game replacing the device
//   waits for them: the end returns, and the new device plays and the end returns after it, while
//   they still wait; what was left keeps none of the engine's memory, and closes the FIFO and ends
//   once the reader reads again; an engine started again in the same process plays.
// - A reader that stops reading for long, then reads again (a listening program stopped for a
//   while, then continued), while the game plays on: the device keeps one stream on the FIFO
//   throughout (none opened beside it, none left behind, no descriptor more), nothing the game
//   rendered during the stall reaches the reader late, and the reader, never left without a writer
//   (no end of file), hears the game go on.
// The process's disposition of SIGPIPE and the test thread's signal mask stay as they were.
#include "SDK/source/SoundEngine/Platform/Audio/FifoReader.h"
#include "SDK/source/SoundEngine/Platform/Eventually.h"
#include "SDK/source/SoundEngine/Platform/PipeSignalState.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/EngineWithBanksFixture.h"

#include <Platform/Audio/AlsaEndpoints.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>
#include <ZK/SoundEngine/Common/ZkOutputCalls.h>
#include <ZK/SoundEngine/Common/ZkPlatformDevices.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ZkEngineLifeTest;
using Clock = std::chrono::steady_clock;

// The dying airship's cue (one sound of 1.2 s), posted again and again while a test listens.
constexpr ZkUniqueID kAirshipDying = 914471075;
constexpr uint32_t kFramesBetweenCues = 30;
constexpr ZkGameObjectID kAirship = 0x41495253;
constexpr ZkGameObjectID kListener = 1;
constexpr uint32_t kPatienceMs = 20000;
// How long a wait that a stalled reader holds up may last before the test makes the reader read
// again (the fault shown), far beyond the bound the engine keeps.
constexpr uint32_t kStalledReaderPatienceMs = 10000;
constexpr const char* kOpenThread = "ZK stream open";
constexpr const char* kPumpThread = "ZK ALSA pump";
constexpr const char* kEndThread = "ZK stream end";
constexpr wchar_t kOtherPipe[] = L"other";

std::mutex g_eventsLock;
std::vector<ZkAudioDeviceEvent> g_events;

void RecordStatus(ZK::IZkGlobalPluginContext*, uint32_t, uint32_t, ZkAudioDeviceEvent event, ZKRESULT result)
{
    if (result != ZK_Success)
        return;
    std::lock_guard guard(g_eventsLock);
    g_events.push_back(event);
}

size_t CountOf(ZkAudioDeviceEvent event)
{
    std::lock_guard guard(g_eventsLock);
    return static_cast<size_t>(std::count(g_events.begin(), g_events.end(), event));
}

bool PipeSignalAsTheProcessHasIt()
{
    using namespace ZkSignalTest;
    return PipeSignalDispositionIsTheDefault() && !PipeSignalBlocked() && !PipeSignalPending();
}

size_t ThreadsNamed(const std::string& name)
{
    const std::vector<std::string> names = ZkProcessTest::ThreadNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& descriptor : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// An output stream's threads: its pump, or the end of a stop or close left to its device.
bool StreamThreadsRun()
{
    return ZkProcessTest::HasThreadNamed(kPumpThread) || ZkProcessTest::HasThreadNamed(kEndThread);
}

class ThreadedPipeOutput : public EngineWithBanks
{
protected:
    void SetUp() override
    {
        EngineWithBanks::SetUp();
        settings.engineThread = 1;
        m_provider.emplace(
            std::vector<ZK::Platform::AlsaEndpointInfo>{{L"default", L"Pipe", m_fifo.PcmName()},
                                                        {kOtherPipe, L"Other pipe", m_other.PcmName()}},
            ZK::Platform::AlsaLibPcmWriter());
        ZK::Platform::InstallEndpointProvider(&*m_provider);
    }
    void TearDown() override
    {
        EngineWithBanks::TearDown();
        m_fifo.Close();
        m_other.Close();
        ZK::Platform::InstallEndpointProvider(&*m_audio);
    }

    template <typename Condition>
    static bool FramesUntil(Condition condition)
    {
        return EngineWithBanks::FramesUntil(condition, kPatienceMs);
    }

    // The game's start with a reader at the FIFO, until the reader hears the game's cues.
    void StartAndHearTheGame()
    {
        {
            std::lock_guard guard(g_eventsLock);
            g_events.clear();
        }
        ASSERT_NO_FATAL_FAILURE(StartLikeTheGame());
        ASSERT_EQ(RegisterAudioDeviceStatusCallback(&RecordStatus), ZK_Success);
        ASSERT_EQ(RegisterGameObj(kListener, "Listener"), ZK_Success);
        ASSERT_EQ(SetDefaultListeners(&kListener, 1), ZK_Success);
        ASSERT_EQ(RegisterGameObj(kAirship, "Airship"), ZK_Success);
        ExpectSoundToCome("the reader hears the game");
    }

    // The game plays its cue now and then, until the reader hears a tenth of a second of sound.
    void ExpectSoundToCome(const char* what) { ExpectSoundToCome(m_fifo, what); }
    static void ExpectSoundToCome(const ZK::Platform::Testing::FifoReader& fifo, const char* what)
    {
        const uint64_t heard = fifo.SoundBytes();
        uint32_t frame = 0;
        EXPECT_TRUE(FramesUntil(
            [&]
            {
                if (frame++ % kFramesBetweenCues == 0)
                    PostEvent(kAirshipDying, kAirship);
                return fifo.SoundBytes() > heard + kSoundBytes;
            }))
            << what;
    }

    // The reader stops reading and stays: the game plays on while the output fills the FIFO.
    void StallTheReader()
    {
        m_fifo.Stall();
        ASSERT_TRUE(FramesUntil([&] { return m_fifo.Full(); })) << "the game plays on while the FIFO fills";
    }

    // Once what the output left waiting on the stalled reader has been checked: the reader reads
    // again, and what was left closes the FIFO and ends.
    void ExpectWhatWasLeftToCloseOnceTheReaderReads()
    {
        m_fifo.Resume();
        EXPECT_TRUE(ZkWaitTest::Eventually([&] { return m_fifo.WritersGone(); }, kPatienceMs))
            << "what was left closed the FIFO";
        EXPECT_TRUE(ZkWaitTest::Eventually([] { return !StreamThreadsRun(); }, kPatienceMs)) << "and ended";
        EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
    }

    // The reader goes: the device is lost, the engine renders on, and its open waits for a reader.
    void LoseTheReader()
    {
        const size_t lostBefore = CountOf(ZkAudioDeviceEvent_DeviceLost);
        m_fifo.Close();
        ASSERT_TRUE(FramesUntil([&] { return CountOf(ZkAudioDeviceEvent_DeviceLost) > lostBefore; }))
            << "a reader that goes is a lost device";
        const uint32_t buffer = GetBufferTick();
        EXPECT_TRUE(FramesUntil([&] { return GetBufferTick() > buffer; })) << "the engine renders on";
        EXPECT_TRUE(FramesUntil([] { return ZkProcessTest::HasThreadNamed(kOpenThread); }))
            << "the device opens again, waiting for a reader";
        EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
    }

    // A tenth of a second of sound, in bytes that are not zero.
    static constexpr uint64_t kSoundBytes = 48000 / 10;

    ZK::Platform::Testing::FifoReader m_fifo;
    ZK::Platform::Testing::FifoReader m_other; // the other endpoint's
    std::optional<ZK::Platform::AlsaProvider> m_provider;
};

TEST_F(ThreadedPipeOutput, AReaderThatGoesIsALostDeviceAndTheSoundComesBackWithTheNextReader)
{
    m_fifo.Open();
    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame());
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(LoseTheReader());
        const size_t opened = CountOf(ZkAudioDeviceEvent_Initialization);
        m_fifo.Open();
        EXPECT_TRUE(FramesUntil([&] { return CountOf(ZkAudioDeviceEvent_Initialization) > opened; }))
            << "the device opens once a reader comes";
        ExpectSoundToCome("the sound comes back");
    }
    Term();
    EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
}

TEST_F(ThreadedPipeOutput, TheEndLeavesAnOpenWaitingForAReaderWhichClosesTheFifoWhenOneComes)
{
    const int64_t engineBlocksBefore = EngineBlocks();
    m_fifo.Open();
    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame());
    ASSERT_NO_FATAL_FAILURE(LoseTheReader());

    const Clock::time_point start = Clock::now();
    Term();
    RecordProperty("TermSeconds", std::to_string(std::chrono::duration<double>(Clock::now() - start).count()));
    EXPECT_TRUE(ZkProcessTest::HasThreadNamed(kOpenThread)) << "the end did not wait for the open";
    EXPECT_EQ(EngineBlocks(), engineBlocksBefore) << "the open keeps none of the engine's memory";

    m_fifo.Open();
    EXPECT_TRUE(ZkWaitTest::Eventually([&] { return m_fifo.WritersGone(); }, kPatienceMs))
        << "the open, answered, closed the FIFO";
    EXPECT_TRUE(ZkWaitTest::Eventually([] { return !ZkProcessTest::HasThreadNamed(kOpenThread); }, kPatienceMs))
        << "its thread ended";

    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame()) << "an engine started again in this process";
    Term();
    EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
}

TEST_F(ThreadedPipeOutput, TheEndDoesNotWaitForAReaderThatStoppedReadingAndWhatItLeftClosesTheFifoOnceItReads)
{
    const int64_t engineBlocksBefore = EngineBlocks();
    m_fifo.Open();
    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame());
    ASSERT_NO_FATAL_FAILURE(StallTheReader());

    ZK::Platform::Testing::StalledReaderWatch watch(m_fifo, kStalledReaderPatienceMs);
    Term();
    const bool waited = watch.End();
    EXPECT_FALSE(waited) << "the end waited until the reader read again";
    if (!waited)
    {
        EXPECT_TRUE(ZkProcessTest::HasThreadNamed(kEndThread)) << "the end left the output's close to its reader";
    }
    EXPECT_EQ(EngineBlocks(), engineBlocksBefore) << "what was left keeps none of the engine's memory";
    ExpectWhatWasLeftToCloseOnceTheReaderReads();

    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame()) << "an engine started again in this process";
    Term();
}

TEST_F(ThreadedPipeOutput, TheGameReplacingADeviceWhoseReaderStoppedReadingHearsTheNewDeviceAndTheEndDoesNotWaitForTheOld)
{
    m_fifo.Open();
    m_other.Open();
    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame());
    ASSERT_NO_FATAL_FAILURE(StallTheReader());

    ZkOutputSettings other;
    other.idDevice = ZK::GetDeviceIDFromName(kOtherPipe);
    {
        // The old device's close goes to the sink opener, and the engine's end waits for what the
        // opener does.
        ZK::Platform::Testing::StalledReaderWatch watch(m_fifo, kStalledReaderPatienceMs);
        ASSERT_EQ(ReplaceOutput(other, 0), ZK_Success);
        ExpectSoundToCome(m_other, "the new device plays");
        Term();
        const bool waited = watch.End();
        EXPECT_FALSE(waited) << "the end waited until the old device's reader read again";
        if (!waited)
        {
            EXPECT_TRUE(ZkProcessTest::HasThreadNamed(kEndThread)) << "the old device's close was left to its reader";
        }
    }
    ExpectWhatWasLeftToCloseOnceTheReaderReads();
}

TEST_F(ThreadedPipeOutput, AReaderThatStopsForLongKeepsOneStreamGetsNothingOfTheStallLateAndHearsTheGameGoOn)
{
    constexpr auto kStall = std::chrono::seconds(5);
    constexpr auto kCueLength = std::chrono::milliseconds(1500); // the dying airship's, and its end
    constexpr uint32_t kHearingMs = 1000;
    m_fifo.Open();
    ASSERT_NO_FATAL_FAILURE(StartAndHearTheGame());
    // The cue ends: the FIFO fills with silence once the reader stops.
    EngineWithBanks::FramesUntil([] { return false; }, static_cast<uint32_t>(kCueLength.count()));
    const size_t descriptorsBefore = OpenDescriptors();
    ASSERT_NO_FATAL_FAILURE(StallTheReader());

    // The game plays on through the stall, and every sound of it stops before the reader reads
    // again: what the reader gets then is silence, unless it is what was rendered meanwhile.
    size_t pumps = 0;
    size_t ends = 0;
    size_t descriptors = 0;
    uint32_t frame = 0;
    const auto stallEnd = Clock::now() + kStall;
    FramesUntil(
        [&]
        {
            if (frame++ % kFramesBetweenCues == 0)
                PostEvent(kAirshipDying, kAirship);
            pumps = std::max(pumps, ThreadsNamed(kPumpThread));
            ends = std::max(ends, ThreadsNamed(kEndThread));
            descriptors = std::max(descriptors, OpenDescriptors());
            return Clock::now() >= stallEnd;
        });
    StopAll();
    EngineWithBanks::FramesUntil([] { return false; }, 300);
    RecordProperty("StreamPumpsDuringTheStall", std::to_string(pumps));
    RecordProperty("StreamEndsDuringTheStall", std::to_string(ends));
    RecordProperty("DescriptorsBeforeAndDuringTheStall",
                   std::to_string(descriptorsBefore) + " " + std::to_string(descriptors));
    EXPECT_EQ(pumps, 1u) << "one stream on the stalled device";
    EXPECT_EQ(ends, 0u) << "none left behind";
    EXPECT_LE(descriptors, descriptorsBefore + 1) << "no descriptor piles up";

    const uint64_t soundBefore = m_fifo.SoundBytes();
    const uint64_t bytesBefore = m_fifo.Bytes();
    m_fifo.Resume();
    EngineWithBanks::FramesUntil([] { return false; }, kHearingMs);
    const uint64_t late = m_fifo.SoundBytes() - soundBefore;
    RecordProperty("SoundBytesOfTheStallHeardLate", std::to_string(late));
    RecordProperty("BytesInTheFirstSecondAfterTheStall", std::to_string(m_fifo.Bytes() - bytesBefore));
    EXPECT_EQ(late, 0u) << "what was rendered during the stall reached the reader late";
    EXPECT_FALSE(m_fifo.WritersGone()) << "the reader was left without a writer";
    ExpectSoundToCome("the reader hears the game go on");
    EXPECT_FALSE(m_fifo.WritersGone());
    Term();
    EXPECT_TRUE(PipeSignalAsTheProcessHasIt());
}
} // namespace
