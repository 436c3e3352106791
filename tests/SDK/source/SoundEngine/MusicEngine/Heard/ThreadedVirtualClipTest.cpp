// A streamed music clip back from virtual whose data comes late: the segment of
// VirtualClipSegment.h (ADPCM, the game's music codec) heard on a virtual speaker in real time,
// over a stream device whose reads complete before each frame, but for B's file, which the hook
// holds back from B's return until past its look-ahead: B's source, which sought to the segment's
// position, has nothing to play when its start comes, starves, and takes up the segment's position
// again once the reads come. From then on it plays in step with A to the end, whether it skipped
// time or resumed while virtual.
#include "SDK/source/SoundEngine/MusicEngine/Heard/VirtualClipSegment.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"

#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkHeldFilesTest::HeldFilesEngineTest;
using namespace ZkVirtualClipTest;

constexpr ZkGameObjectID kEmitter = 7;
// Frames B's file is held back from B's return: past the longest look-ahead (200 ms, 10 frames).
constexpr uint32_t kHeldFrames = 12;
// The plays are compared after their first frames: a clip whose look-ahead is shorter than a frame
// needs its first read in the frame that created its stream, which the hook may not complete in
// time; the clip then starts late in one play and takes up the segment's position (its start is
// racy, what follows is not).
constexpr uint32_t kStartFrames = 10;

// look-ahead (ms), B's below-threshold behaviour
using LateCase = std::tuple<int, int>;

class ThreadedVirtualClip : public HeldFilesEngineTest, public ::testing::WithParamInterface<LateCase>
{
protected:
    void SetUp() override
    {
        HeldFilesEngineTest::SetUp();
        const auto [lookAheadMs, behaviour] = GetParam();
        const std::string bank = VirtualClipBank("adpcm", lookAheadMs, behaviour);
        ASSERT_NO_FATAL_FAILURE(StartWithBank("VirtualClip.bnk", bank, true));
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }

    // Channel 0 of what one play of the segment sounded on the speaker, from the frame of its post
    // on; B muted for a second when muteB, its file held back from its return for kHeldFrames.
    std::vector<float> Play(bool muteB)
    {
        TakeLeft();
        EXPECT_NE(PostEvent(kPlaySegment, kEmitter), 0u);
        const uint32_t back = kMuteFrame + kVirtualFrames;
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
            if (muteB && frame == kMuteFrame)
            {
                EXPECT_NE(PostEvent(kMuteB, kEmitter), 0u);
            }
            if (muteB && frame == back)
            {
                EXPECT_NO_FATAL_FAILURE(ExpectBVirtual());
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
        return TakeLeft();
    }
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
