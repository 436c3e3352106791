// A streamed music clip that was virtual for a while comes back in step with its segment (the
// segment and the comparison: VirtualClipSegment.h), whichever its codec, look-ahead and virtual
// behaviour. The engine renders offline, so each stream's data is there when its source asks for
// it: B, back from virtual, sounds one look-ahead of silence (its restart point's start delay),
// then its media at the segment's position, sample for sample with A.
#include "SDK/source/SoundEngine/MusicEngine/Heard/VirtualClipSegment.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include <ZK/SoundEngine/Common/ZkMusicEngine.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkVirtualClipTest;

// codec, look-ahead (ms), B's below-threshold behaviour
using VirtualCase = std::tuple<std::string, int, int>;

class MusicVirtualClipHeard : public FirstSound, public ::testing::WithParamInterface<VirtualCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams(1024 * 1024));
        const auto& [codec, lookAheadMs, behaviour] = GetParam();
        ASSERT_NO_FATAL_FAILURE(
            WriteBankWithLooseFiles("VirtualClip.bnk", VirtualClipBank(codec, lookAheadMs, behaviour)));
        ASSERT_NO_FATAL_FAILURE(Start("VirtualClip.bnk"));
    }
    void TearDown() override
    {
        ZK::MusicEngine::Term();
        FirstSound::TearDown();
    }
    void BeforeBanksLoad() override { ASSERT_EQ(ZK::MusicEngine::Init(nullptr), ZK_Success); }

    // Channel 0 of one play of the segment from its post on; B muted for a second when muteB.
    std::vector<float> Play(bool muteB)
    {
        captured.clear();
        EXPECT_NE(PostEvent(kPlaySegment, kEmitter), 0u);
        RenderFrames(kMuteFrame);
        if (muteB)
        {
            EXPECT_NE(PostEvent(kMuteB, kEmitter), 0u);
            RenderFrames(kVirtualFrames);
            EXPECT_NO_FATAL_FAILURE(ExpectBVirtual());
            EXPECT_NE(PostEvent(kUnmuteB, kEmitter), 0u);
            RenderFrames(kPlayFrames - kMuteFrame - kVirtualFrames);
        }
        else
            RenderFrames(kPlayFrames - kMuteFrame);
        StopAll();
        RenderFrames(4);
        return Left();
    }
};

TEST_P(MusicVirtualClipHeard, AClipBackFromVirtualPlaysInStepWithTheOtherTrack)
{
    const std::vector<float> reference = Play(false);
    const std::vector<float> heard = Play(true);
    // Back in the frame of the unmute, B is heard from the frame its look-ahead ends in.
    const size_t back = size_t{kMuteFrame + kVirtualFrames} * kFrames;
    ExpectBackInStep(reference, heard, back + LookAheadSamples(std::get<1>(GetParam())) + kFrames);
}

INSTANTIATE_TEST_SUITE_P(CodecsLookAheadsAndBehaviours, MusicVirtualClipHeard,
                         ::testing::Combine(::testing::Values("pcm", "adpcm"), ::testing::Values(20, 60, 200),
                                            ::testing::Values(kSkipTime, kResume)),
                         [](const ::testing::TestParamInfo<VirtualCase>& info)
                         {
                             return std::get<0>(info.param) + std::to_string(std::get<1>(info.param)) + "ms" +
                                    (std::get<2>(info.param) == kSkipTime ? "SkipTime" : "Resume");
                         });
} // namespace
