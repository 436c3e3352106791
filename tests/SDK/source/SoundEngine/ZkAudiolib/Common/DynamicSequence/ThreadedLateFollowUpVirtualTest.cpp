// A sample-accurate dynamic sequence of two streamed sounds with a virtual behaviour below the
// volume threshold: the first item (0.3 s) is heard to its end; the second item's file is held back
// until frame 24, so that the follow-up takes over the voice before its stream has read a byte; the
// sequence is lowered under the threshold at frame 18, while the follow-up still waits, and raised
// at frame 45; or raised at frame 22 and its file let go at frame 26, so that it is heard again
// before its stream has read a byte. The follow-up is heard once raised (and read), where its
// behaviour puts it: from its start when it comes back from its start or resumes (it never played),
// in step with the play never lowered when it comes back from the elapsed time; it is counted
// heard in every frame it is heard; and the sequence ends once the second item has played out. A
// waiting source sent virtual stopped its stream before its first read and was never heard; one
// raised before its first read came was heard, counted virtual, for the rest of its play.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/DynamicSequence/HeldFollowUpFixture.h"

#include <cmath>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkHeldFollowUpTest;
using namespace ZkBelowThresholdTest;

constexpr FollowUpTimeline kReadWhileLowered{18, 45, 24, 110};
constexpr FollowUpTimeline kRaisedBeforeRead{18, 22, 26, 110};

// The behaviour, and whether the follow-up is raised before its first read.
using LateCase = std::tuple<Behaviour, bool>;
constexpr uint32_t kComparedFrames = 2;

class ThreadedLateFollowUpVirtual : public HeldFollowUpTest, public ::testing::WithParamInterface<LateCase>
{
protected:
    void SetUp() override
    {
        HeldFollowUpTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSequenceEngine(std::get<0>(GetParam())));
    }
};

TEST_P(ThreadedLateFollowUpVirtual, AFollowUpStillWaitingForItsFileWhenLoweredIsHeardOnceRaised)
{
    const FollowUpTimeline& timeline = std::get<1>(GetParam()) ? kRaisedBeforeRead : kReadWhileLowered;
    const std::vector<float> reference = PlaySequence(timeline, false, true);
    const long referenceEndFrame = endFrame;
    const std::vector<float> heard = PlaySequence(timeline, true, true);
    const long heardEndFrame = endFrame;
    EXPECT_EQ(heardCountedVirtualFrame, kNoEnd) << "heard while its play was counted virtual";
    ASSERT_EQ(reference.size(), size_t{timeline.playFrames} * kFrames);
    ASSERT_EQ(heard.size(), reference.size());
    ASSERT_NE(referenceEndFrame, kNoEnd) << "the play never lowered did not end";

    // The second item in the play never lowered: after the first item's end and the held file.
    const size_t firstEnd = StartOfSound(reference, 0) + kFirstItemSamples;
    const size_t secondStart = StartOfSound(reference, firstEnd + kFrames);
    ASSERT_LT(secondStart, reference.size()) << "the second item was never heard in the play never lowered";

    const size_t raised = size_t{timeline.raiseFrame} * kFrames;
    ASSERT_TRUE(Silent(heard, size_t{timeline.lowerFrame + kGlideFrames} * kFrames, raised)) << "heard while lowered";
    const size_t back = StartOfSound(heard, raised);
    const size_t read = size_t{std::max(timeline.raiseFrame, timeline.releaseFrame)} * kFrames;
    ASSERT_LE(back, read + size_t{kGlideFrames + kReadJitterFrames} * kFrames)
        << "the follow-up was never heard once raised";
    const size_t compared = back + kFrames;
    const long found = FoundAt(heard, reference, compared, size_t{kComparedFrames} * kFrames);
    ASSERT_NE(found, -1) << "what is heard once raised is not the second item";
    // From its start: the second item's first samples; from the elapsed time: in step with the play
    // never lowered, but for the reads.
    const bool fromItsStart = std::get<0>(GetParam()) != Behaviour::VirtualFromElapsedTime;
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
                         ::testing::Combine(::testing::Values(Behaviour::VirtualFromStart,
                                                              Behaviour::VirtualFromElapsedTime,
                                                              Behaviour::VirtualResume),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LateCase>& info)
                         {
                             return std::string(BehaviourName(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "RaisedBeforeItsFirstRead" : "ReadWhileLowered");
                         });
} // namespace
