// A streamed voice launched ahead of its start time whose stream finds nothing in its first reads.
// The time it may wait for its first data is counted from its start time, however far ahead it
// was launched: past the stream's deadline its play hears that it starves, and a few deadlines on
// it gives up ("no data"). The voice waits either in the renderer's pending list (its source asked
// once a frame, as a launched voice is) or in state 1, its frames not rendering until the data
// comes. The streams are the tests' own: a read finds nothing ready (46) as often as a test says,
// with no thread involved.
#include "VoiceTestSupport.h"

#include "ZkAudiolib/Common/Media/ZkFaultReport.h"

#include <ZK/SoundEngine/Common/ZkStreamMgrTypes.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace ZkVoiceTest;
using ZkSoundFixtures::WriteMedia;

constexpr uint32_t kFileID = 5200;
// The start delay a restarting play gives its source at each starvation, in frames.
constexpr uint32_t kRestartFrames = 2;

// What the fault output was told.
std::vector<std::string> g_told;
void Tell(ZKRESULT, const char* message, uint32_t, ZkPlayingID, ZkGameObjectID)
{
    g_told.emplace_back(message);
}

// A play that answers each starvation by restarting its source from its beginning after a start
// delay of its own, as a music clip takes up its place in its segment again.
class RestartingInstance final : public CZkPlayingInstance
{
public:
    RestartingInstance(const PlayLaunchParams& params, const ZkMediaRef* media)
        : CZkPlayingInstance(params, nullptr, media, ZkPriorityRecord{}, 0u)
    {
    }
    uint32_t HandleVirtual(uint32_t) override
    {
        ++restarts;
        SetRestartPoint(0, static_cast<int32_t>(kRestartFrames * ZkAudioSettings::FramesPerBuffer()));
        return kResumeRestart;
    }
    uint32_t restarts = 0;
};

// How far ahead of its start a voice is launched, in its stream's deadlines.
struct Ahead
{
    double deadlines;
    bool pending; // the renderer's pending list asks it; else a started voice's frames do
};

std::string Name(const Ahead& ahead)
{
    char name[64];
    std::snprintf(name, sizeof name, "%.1f deadlines ahead, %s", ahead.deadlines,
                  ahead.pending ? "pending" : "started");
    return name;
}

class FirstDataDeadline : public VoiceTest
{
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        g_told.clear();
        FaultReport::SetOutput(ZkMonitorLevel_Error, &Tell);
        // The stream's deadline: the time a stream is meant to buffer ahead, in whole frames.
        const double frameMs = 1000.0 * ZkAudioSettings::FramesPerBuffer() / ZkAudioSettings::SampleRate();
        m_deadline = static_cast<uint32_t>(std::ceil(ZK_DefaultTargetBufferMs / frameMs));
        ASSERT_GT(m_deadline, 1u);
    }
    void TearDown() override
    {
        FaultReport::SetOutput(0, nullptr);
        VoiceTest::TearDown();
    }

    // The launch: a play of the media streamed from the file, starting `aheadFrames` frames from
    // now, whose stream finds nothing in its first `emptyReads` reads (all of them: no data ever);
    // its voice with the source attached (waiting for its first data), and started unless it waits
    // in the pending list.
    // A play given (a RestartingInstance) takes the place of a plain one.
    VoicePtr Launch(const Bytes& bytes, uint32_t aheadFrames, bool pending, uint32_t emptyReads,
                    RestartingInstance** restarting = nullptr)
    {
        m_pending = pending;
        streams.chunks = std::vector<uint32_t>(emptyReads != 0 ? emptyReads : 1u, 0u);
        if (emptyReads != 0)
            streams.chunks.push_back(1u << 20);
        streams.files[kFileID] = bytes;
        ZkMediaRef& streamed = MoreMedia();
        Describe(streamed, kMediaKindOwned, 0, kFileID, static_cast<int32_t>(kFileID), nullptr, 0);
        const uint32_t startDelay = aheadFrames * ZkAudioSettings::FramesPerBuffer();
        if (restarting != nullptr)
        {
            PlayLaunchParams params;
            params.playingID = kPlayingID;
            params.startDelaySamples = startDelay;
            *restarting = ZK::ZkNew<RestartingInstance>(CZkPlayingInstance::kPool, params, &streamed);
            instance = *restarting;
            if (instance == nullptr)
                return nullptr;
            m_instances.push_back(instance);
            EXPECT_EQ(ZkVoiceLists::AddPlaying(instance), ZK_Success);
        }
        else
            instance = MakeInstance(streamed, startDelay);
        if (instance == nullptr)
            return nullptr;
        instance->AcquireMedia();
        VoicePtr voice(CZkVoice::Create());
        if (voice == nullptr)
            return nullptr;
        EXPECT_EQ(voice->AttachSource(instance, true), ZK_NotReadyYet);
        if (!pending)
            voice->Start();
        return voice;
    }
    // The reads a launch makes before its first frame: the attach's, and a started voice's start.
    static uint32_t ReadsAtLaunch(bool pending) { return pending ? 1u : 2u; }

    // One frame of the waiting voice: 1 once it is ready to start (pending: the renderer then
    // starts it) or renders; 63 while it waits; 2 when it has ended.
    ZKRESULT WaitingFrame(CZkVoice& voice)
    {
        if (!m_pending)
        {
            const Frame frame = RunFrame(voice);
            if (voice.State() != CZkVoice::kStatePlaying)
                return ZK_Fail;
            return frame.rendered ? ZK_Success : ZK_NotReadyYet;
        }
        ZkVoiceLists::UpdatePlaying(ZkAudioSettings::FramesPerBuffer());
        const ZKRESULT ready = voice.CheckSourceReady(instance);
        return ready == ZK_NotReadyYet || ready == ZK_Success ? ready : ZK_Fail;
    }

    uint32_t m_deadline = 0; // frames
    bool m_pending = false;
};

TEST_F(FirstDataDeadline, AVoiceLaunchedAheadWhoseDataComesAFrameAfterItsStartPlays)
{
    const Bytes bytes = WriteMedia(ToneSpec(48000, 1, 48000));
    const Ahead table[] = {{1.0, true},  {2.8, true},  {3.2, true},  {10.0, true},
                           {1.0, false}, {2.8, false}, {3.2, false}, {10.0, false}};
    for (const Ahead& ahead : table)
    {
        SCOPED_TRACE(Name(ahead));
        heard = Heard{};
        g_told.clear();
        const auto aheadFrames = static_cast<uint32_t>(std::lround(ahead.deadlines * m_deadline));
        // Every read up to the frame of its start finds nothing; the next one finds the file.
        const uint32_t emptyReads = ReadsAtLaunch(ahead.pending) + aheadFrames;
        VoicePtr voice = Launch(bytes, aheadFrames, ahead.pending, emptyReads);
        ASSERT_NE(voice, nullptr);

        for (uint32_t frame = 1; frame <= aheadFrames; ++frame)
            ASSERT_EQ(WaitingFrame(*voice), ZK_NotReadyYet) << "frame " << frame;
        ASSERT_EQ(instance->StartDelay(), 0) << "the last frame waited is the start's";
        EXPECT_EQ(heard.starvations, 0u) << "its start time has just come: no deadline has passed";

        ASSERT_EQ(WaitingFrame(*voice), ZK_Success) << "the data came a frame after its start";
        if (ahead.pending)
        {
            EXPECT_EQ(heard.starvations, 1u) << "its data came late: its play hears of it once";
            voice->Start();
        }
        const Frame first = RunFrame(*voice);
        EXPECT_TRUE(first.rendered);
        EXPECT_EQ(first.status, ZK_DataReady);
        EXPECT_EQ(first.frames, ZkAudioSettings::FramesPerBuffer());
        EXPECT_EQ(voice->State(), CZkVoice::kStatePlaying);
        EXPECT_TRUE(g_told.empty()) << g_told.front();
        voice.reset();
    }
}

TEST_F(FirstDataDeadline, AVoiceWhoseDataNeverComesGivesUpThreeDeadlinesAfterItsStart)
{
    const Bytes bytes = WriteMedia(ToneSpec(48000, 1, 48000));
    const Ahead table[] = {{0.0, true},  {1.0, true},  {3.2, true},  {10.0, true},
                           {0.0, false}, {1.0, false}, {3.2, false}, {10.0, false}};
    const uint32_t lastDeadline = CZkVoiceSource::kFirstDataDeadlines * m_deadline;
    for (const Ahead& ahead : table)
    {
        SCOPED_TRACE(Name(ahead));
        heard = Heard{};
        g_told.clear();
        const auto aheadFrames = static_cast<uint32_t>(std::lround(ahead.deadlines * m_deadline));
        VoicePtr voice = Launch(bytes, aheadFrames, ahead.pending, 0);
        ASSERT_NE(voice, nullptr);

        // The frames before its start (its start delay still above 0), then the stream's deadline
        // from the frame of its start on: the source only waits.
        for (uint32_t frame = 1; frame < aheadFrames; ++frame)
            ASSERT_EQ(WaitingFrame(*voice), ZK_NotReadyYet) << "frame " << frame << " before its start";
        for (uint32_t frame = 0; frame < m_deadline; ++frame)
            ASSERT_EQ(WaitingFrame(*voice), ZK_NotReadyYet) << "frame " << frame << " from its start";
        EXPECT_EQ(heard.starvations, 0u) << "within the deadline from its start the source only waits";

        // Past the deadline its play hears that it starves, in each frame, and waits on (a plain
        // play's answer) until the last deadline has passed.
        for (uint32_t frame = m_deadline; frame < lastDeadline; ++frame)
            ASSERT_EQ(WaitingFrame(*voice), ZK_NotReadyYet) << "frame " << frame << " from its start";
        EXPECT_EQ(heard.starvations, lastDeadline - m_deadline);
        EXPECT_TRUE(g_told.empty()) << g_told.front();

        EXPECT_EQ(WaitingFrame(*voice), ZK_Fail) << "three deadlines after its start the voice gives up";
        EXPECT_EQ(voice->State(), CZkVoice::kStateStopped) << "its source stopped: the play ends";
        EXPECT_EQ(g_told, std::vector<std::string>{"5200.oxm (sound 0): no data (result 2)"});
        voice.reset();
    }
}

// A play that restarts its source at each starvation, with a start delay each time, gets no
// deadlines back: its voice gives up three deadlines after the play's first start time, give or
// take the restart's delay (the pending list asks the play only once its delay has run out).
TEST_F(FirstDataDeadline, AVoiceWhosePlayRestartsItsSourceGivesUpThreeDeadlinesAfterItsFirstStart)
{
    const Bytes bytes = WriteMedia(ToneSpec(48000, 1, 48000));
    const Ahead table[] = {{0.0, true}, {1.0, true}, {3.2, true}, {0.0, false}, {1.0, false}, {3.2, false}};
    const uint32_t lastDeadline = CZkVoiceSource::kFirstDataDeadlines * m_deadline;
    for (const Ahead& ahead : table)
    {
        SCOPED_TRACE(Name(ahead));
        heard = Heard{};
        g_told.clear();
        const auto aheadFrames = static_cast<uint32_t>(std::lround(ahead.deadlines * m_deadline));
        RestartingInstance* play = nullptr;
        VoicePtr voice = Launch(bytes, aheadFrames, ahead.pending, 0, &play);
        ASSERT_NE(voice, nullptr);

        for (uint32_t frame = 1; frame < aheadFrames; ++frame)
            ASSERT_EQ(WaitingFrame(*voice), ZK_NotReadyYet) << "frame " << frame << " before its start";
        uint32_t waited = 0; // frames from its start
        while (waited < lastDeadline + 10 * kRestartFrames && WaitingFrame(*voice) == ZK_NotReadyYet)
            ++waited;
        EXPECT_GE(waited, lastDeadline) << "given up before its last deadline";
        EXPECT_LE(waited, lastDeadline + kRestartFrames) << "its play's restarts put its deadlines off";
        EXPECT_GT(play->restarts, 1u) << "the play restarted its source at its starvations";
        EXPECT_EQ(voice->State(), CZkVoice::kStateStopped);
        EXPECT_EQ(g_told, std::vector<std::string>{"5200.oxm (sound 0): no data (result 2)"});
        voice.reset();
    }
}
} // namespace
