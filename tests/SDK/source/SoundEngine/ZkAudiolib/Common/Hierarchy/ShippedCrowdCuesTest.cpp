// The game's cues that many objects post at once, from the shipped banks, through the running engine
// (offline rendering): each posted on eight game objects in one frame, as the airships at the city,
// at a tower or in the air post them, starts no more voices than its playback limits allow
// (SoundProject/README.md, "The mix"). Plays started in one frame start on the same sample, so one
// media played twice there adds up in phase; the limits keep the count down whatever the posters.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

namespace
{
using namespace ZkFirstSoundTest;
using ZK::SoundEngine::CZkAudioRenderer;

constexpr ZkGameObjectID kFirstPoster = 100;
constexpr uint32_t kPosters = 8;

struct CrowdCue
{
    const char* name;
    ZkUniqueID event;
    uint32_t voices; // started by the eight posts together
};

class ShippedCrowdCues : public FirstSound, public ::testing::WithParamInterface<CrowdCue>
{
};

TEST_P(ShippedCrowdCues, EightPostsInOneFrameStartNoMoreVoicesThanTheLimitsAllow)
{
    ASSERT_NO_FATAL_FAILURE(Start("Main.bnk"));
    for (ZkGameObjectID poster = kFirstPoster; poster < kFirstPoster + kPosters; ++poster)
        ASSERT_EQ(RegisterGameObj(poster, "Poster"), ZK_Success);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
    ASSERT_EQ(CZkAudioRenderer::VoiceCount(), 0u);
    for (ZkGameObjectID poster = kFirstPoster; poster < kFirstPoster + kPosters; ++poster)
        ASSERT_NE(PostEvent(GetParam().event, poster), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(2));
    EXPECT_EQ(CZkAudioRenderer::VoiceCount(), GetParam().voices);
}

INSTANTIATE_TEST_SUITE_P(
    Cues, ShippedCrowdCues,
    ::testing::Values(CrowdCue{"AirshipEngineThreeAtATime", 3826206711u, 3}, CrowdCue{"Type1ShotsThreeAtATime", 2152679746u, 3},
                      CrowdCue{"Type2ShotsThreeAtATime", 97727228u, 3}, CrowdCue{"Type3ShotsThreeAtATime", 2383607268u, 3},
                      CrowdCue{"WoodenTowerHitOneAtATime", 300927168u, 1},
                      CrowdCue{"StoneTowerHitOneAtATime", 2842146700u, 1},
                      // Two impacts (two different media: the shuffle never repeats one) and one
                      // crumble; a hit the crumble refuses still plays its impact.
                      CrowdCue{"CityHitTwoImpactsAndOneCrumble", 844605027u, 3}),
    [](const ::testing::TestParamInfo<CrowdCue>& info) { return std::string(info.param.name); });
} // namespace
