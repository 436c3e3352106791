// A sample-accurate dynamic sequence of two streamed sounds that continue to play below the
// volume threshold, lowered under it by a game parameter while its first item plays and raised
// again while its second plays: the second item plays on below the threshold as it would have been
// heard, so that once raised it is heard where a play never lowered is, and ends with it. The
// second item's file comes in time, or is held back past the first item's end, so that the
// follow-up takes over the voice before its stream has read a byte and is prepared on the voice's
// next frames.
//
// Two plays may lie a few frames apart (HeldFollowUpFixture.h): what is heard once raised is found
// in the play never lowered as far before that play's end as it lies before its own end.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/DynamicSequence/HeldFollowUpFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace ZkHeldFollowUpTest;
using namespace ZkBelowThresholdTest;

constexpr FollowUpTimeline kTimeline{3, 50, 24, 80}; // a held file comes ten frames after the first item's end
constexpr uint32_t kComparedFrames = 2;

class ThreadedFollowUpBelowThreshold : public HeldFollowUpTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HeldFollowUpTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSequenceEngine(Behaviour::ContinueToPlay));
    }
};

TEST_P(ThreadedFollowUpBelowThreshold, AFollowUpItemPlaysOnBelowTheThresholdAndIsHeardInStepOnceRaised)
{
    const bool late = GetParam();
    const std::vector<float> reference = PlaySequence(kTimeline, false, late);
    const std::vector<float> heard = PlaySequence(kTimeline, true, late);
    ASSERT_EQ(reference.size(), size_t{kTimeline.playFrames} * kFrames);
    ASSERT_EQ(heard.size(), reference.size());
    const size_t from = size_t{kTimeline.raiseFrame + kGlideFrames} * kFrames;
    const size_t count = size_t{kComparedFrames} * kFrames;
    ASSERT_FALSE(Silent(reference, from, from + count)) << "the play never lowered does not sound after the raise";
    ASSERT_FALSE(Silent(heard, from, from + count)) << "nothing heard once raised";
    // The second item went on below the threshold, neither held back nor cut: once raised it is
    // as far from its end as the play never lowered, which ends when it does but for the reads.
    const size_t referenceEnd = EndOfSound(reference);
    const size_t heardEnd = EndOfSound(heard);
    const long found = FoundAt(heard, reference, from, count);
    const std::string where = "found at " + std::to_string(found) + " of the play never lowered (-1: nowhere), which ends at " +
                              std::to_string(referenceEnd) + "; heard from " + std::to_string(from) + ", ending at " +
                              std::to_string(heardEnd);
    EXPECT_EQ(found, static_cast<long>(from + referenceEnd) - static_cast<long>(heardEnd)) << where;
    EXPECT_LE(std::max(referenceEnd, heardEnd) - std::min(referenceEnd, heardEnd), size_t{kReadJitterFrames} * kFrames)
        << "the second item did not end when it would have: " << where;
}

INSTANTIATE_TEST_SUITE_P(ThreadedSecondFile, ThreadedFollowUpBelowThreshold, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Late" : "InTime"; });
} // namespace
