// A sample-accurate dynamic sequence of two streamed sounds with a virtual behaviour below the
// volume threshold: the first item (0.3 s) is heard to its end; the second item's file is held back
// until frame 24, so that the follow-up takes over the voice before its stream has read a byte; the
// sequence is lowered under the threshold at frame 18, while the follow-up still waits, and raised
// at frame 45. The follow-up is heard once raised, where its behaviour puts it: from its start when
// it comes back from its start or resumes (it never played), in step with the play never lowered
// when it comes back from the elapsed time; and the sequence ends once the second item has played
// out. A waiting source sent virtual stopped its stream before its first read and was never heard.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/DynamicSequence/HeldFollowUpFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace ZkHeldFollowUpTest;
using namespace ZkBelowThresholdTest;

constexpr FollowUpTimeline kTimeline{18, 45, 24, 110};
constexpr uint32_t kComparedFrames = 2;

class ThreadedLateFollowUpVirtual : public HeldFollowUpTest, public ::testing::WithParamInterface<Behaviour>
{
protected:
    void SetUp() override
    {
        HeldFollowUpTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSequenceEngine(GetParam()));
    }
};

TEST_P(ThreadedLateFollowUpVirtual, AFollowUpStillWaitingForItsFileWhenLoweredIsHeardOnceRaised)
{
    const std::vector<float> reference = PlaySequence(kTimeline, false, true);
    const long referenceEndFrame = endFrame;
    const std::vector<float> heard = PlaySequence(kTimeline, true, true);
    const long heardEndFrame = endFrame;
    ASSERT_EQ(reference.size(), size_t{kTimeline.playFrames} * kFrames);
    ASSERT_EQ(heard.size(), reference.size());
    ASSERT_NE(referenceEndFrame, kNoEnd) << "the play never lowered did not end";

    // The second item in the play never lowered: after the first item's end and the held file.
    const size_t firstEnd = StartOfSound(reference, 0) + kFirstItemSamples;
    const size_t secondStart = StartOfSound(reference, firstEnd + kFrames);
    ASSERT_LT(secondStart, reference.size()) << "the second item was never heard in the play never lowered";

    const size_t raised = size_t{kTimeline.raiseFrame} * kFrames;
    ASSERT_TRUE(Silent(heard, size_t{kTimeline.lowerFrame + kGlideFrames} * kFrames, raised)) << "heard while lowered";
    const size_t back = StartOfSound(heard, raised);
    ASSERT_LE(back, raised + size_t{kGlideFrames + kReadJitterFrames} * kFrames)
        << "the follow-up was never heard once raised";
    const size_t compared = back + kFrames;
    const long found = FoundAt(heard, reference, compared, size_t{kComparedFrames} * kFrames);
    ASSERT_NE(found, -1) << "what is heard once raised is not the second item";
    // From its start: the second item's first samples; from the elapsed time: in step with the play
    // never lowered, but for the reads.
    const bool fromItsStart = GetParam() != Behaviour::VirtualFromElapsedTime;
    const long expected =
        fromItsStart ? static_cast<long>(secondStart + (compared - back)) : static_cast<long>(compared);
    const long tolerance = static_cast<long>(fromItsStart ? kFrames : size_t{kReadJitterFrames} * kFrames);
    EXPECT_LE(std::labs(found - expected), tolerance)
        << "back at " << back << ", found at " << found << " of the play never lowered, expected " << expected;
    // Then played out, and the sequence ends with it.
    const size_t heardEnd = EndOfSound(heard);
    EXPECT_EQ(static_cast<long>(heardEnd - compared), static_cast<long>(EndOfSound(reference)) - found)
        << "the second item was not played to its end";
    ASSERT_NE(heardEndFrame, kNoEnd) << "the sequence never ended";
    EXPECT_LE(std::labs(heardEndFrame - static_cast<long>(heardEnd / kFrames)), static_cast<long>(kGlideFrames))
        << "the sequence did not end with its sound";
}

INSTANTIATE_TEST_SUITE_P(ThreadedBehaviours, ThreadedLateFollowUpVirtual,
                         ::testing::Values(Behaviour::VirtualFromStart, Behaviour::VirtualFromElapsedTime,
                                           Behaviour::VirtualResume),
                         [](const ::testing::TestParamInfo<Behaviour>& info) { return BehaviourName(info.param); });
} // namespace
