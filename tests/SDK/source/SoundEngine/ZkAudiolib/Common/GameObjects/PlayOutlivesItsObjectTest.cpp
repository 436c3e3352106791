// A play outlives the game object it was posted on: the game unregisters an object that goes (a
// menu's button, a dying airship) and lets its one-shots play on. Each play keeps the object's
// record while it sounds, and the record goes with the last of them: the one-shots play to their
// end as they would on a registered object, their events end, and nothing of the object is left.
//
// Two one-shots of different lengths share the object, so the record must survive the first end.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/GameObjects/CZkEmitter.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkEmitter;
using ZK::SoundEngine::g_pRegistryMgr;

constexpr ZkGameObjectID kGoingObject = 11;
constexpr uint32_t kShortSamples = 14400; // 0.3 s
constexpr uint32_t kLongSamples = 28800;  // 0.6 s
constexpr uint32_t kFramesBeforeUnregister = 2;
constexpr uint32_t kWatchedFrames = 40;   // past both ends
constexpr long kNoEnd = -1;

class PlayOutlivesItsObject : public FirstSound
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("Outlives.bnk", R"({"name": "Outlives.bnk",
            "media": [{"id": 140, "wave": {"rate": 48000, "channels": 1, "seconds": 0.3, "parts": [{"tone": 700, "amp": 0.3}]}},
                      {"id": 141, "wave": {"rate": 48000, "channels": 1, "seconds": 0.6, "parts": [{"tone": 500, "amp": 0.3}]}}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
              {"tag": "HIRC", "items": [
                {"type": "sound", "id": 240, "media": 140, "bus": "Effects"},
                {"type": "sound", "id": 241, "media": 141, "bus": "Effects"},
                {"type": "action", "id": 340, "action": "play", "target": 240},
                {"type": "action", "id": 341, "action": "play", "target": 241},
                {"type": "event", "id": "Play_Short", "actions": [340]},
                {"type": "event", "id": "Play_Long", "actions": [341]}]}]})"));
        ASSERT_NO_FATAL_FAILURE(Start("Outlives.bnk"));
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        if (type != ZkCallbackType_EndOfEvent)
            return;
        auto& self = *static_cast<PlayOutlivesItsObject*>(info->cookie);
        const long frame = static_cast<long>(self.frameOffsets.size());
        const ZkPlayingID ended = static_cast<ZkPlayingCallbackInfo*>(info)->playingID;
        (ended == self.m_short ? self.m_shortEnd : self.m_longEnd) = frame;
    }

    // The number of samples between the first and the last one heard on the left.
    size_t HeardSamples() const
    {
        const std::vector<float> left = Left();
        const std::vector<Burst> bursts = Bursts(left);
        return bursts.empty() ? 0 : bursts.back().last - bursts.front().first + 1;
    }

    ZkPlayingID m_short = 0;
    long m_shortEnd = kNoEnd;
    long m_longEnd = kNoEnd;
};

TEST_F(PlayOutlivesItsObject, TheOneShotsPlayToTheirEndAndTheObjectGoesWithTheLast)
{
    const uint32_t emittersBefore = CZkEmitter::Count();
    const uint32_t activeBefore = g_pRegistryMgr->ActiveEmitterCount();
    ASSERT_EQ(RegisterGameObj(kGoingObject, "Going"), ZK_Success);
    m_short = PostEvent("Play_Short", kGoingObject, ZkCallbackType_EndOfEvent, &OnEnd, this);
    const ZkPlayingID longPlay = PostEvent("Play_Long", kGoingObject, ZkCallbackType_EndOfEvent, &OnEnd, this);
    ASSERT_NE(m_short, 0u);
    ASSERT_NE(longPlay, 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kFramesBeforeUnregister));
    ASSERT_EQ(UnregisterGameObj(kGoingObject), ZK_Success);

    bool keptBetweenTheEnds = false;
    for (uint32_t frame = 0; frame < kWatchedFrames; ++frame)
    {
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
        if (m_shortEnd != kNoEnd && m_longEnd == kNoEnd)
            keptBetweenTheEnds = keptBetweenTheEnds || CZkEmitter::Count() == emittersBefore + 1;
    }

    ASSERT_NE(m_shortEnd, kNoEnd) << "the short one-shot's event never ended";
    ASSERT_NE(m_longEnd, kNoEnd) << "the long one-shot's event never ended";
    EXPECT_LT(m_shortEnd, m_longEnd);
    EXPECT_TRUE(keptBetweenTheEnds) << "the object's record went with the first play, while the second sounded";
    // Heard from the start to the long one's end: 0.6 s, as on a registered object.
    EXPECT_NEAR(static_cast<double>(HeardSamples()), kLongSamples, 64.0);
    EXPECT_GE(static_cast<size_t>(m_shortEnd) * kFrames, kShortSamples);

    EXPECT_EQ(CZkEmitter::Count(), emittersBefore) << "the object's emitter outlived its last play";
    EXPECT_EQ(g_pRegistryMgr->ActiveEmitterCount(), activeBefore);
    EXPECT_EQ(CZkAudioRenderer::VoiceCount(), 0u) << "a voice of the going object is left";
}
} // namespace
