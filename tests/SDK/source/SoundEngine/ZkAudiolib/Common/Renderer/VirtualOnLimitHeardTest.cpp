// A heard sound that a playback limit makes virtual (a node limit of one with "virtual on limit", or
// the engine's voice limit) glides out over one frame, as one that falls below the volume threshold
// does, and is virtual from the next: cut off at its level it would click (a step of about
// -14 dBFS for the tone here). The newcomer that takes its place is silent, so that the capture is
// the old sound alone.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkVoice;

constexpr uint32_t kHeardFrames = 10;  // the old sound plays alone for this many frames
constexpr uint32_t kLimitFrames = 8;   // then beside the newcomer
constexpr size_t kEdge = 128;          // samples measured at each end of a frame

enum class Limit
{
    NodeLimit,
    VoiceLimit,
};

using LimitCase = std::tuple<Limit, Behaviour>;

// A group of two sounds on the Effects bus: "Play_Old" a 700 Hz tone at 0.3 with the behaviour
// below the threshold, "Play_New" a silent sound of higher priority. With a node limit the group
// holds one play at most, and makes the others virtual.
std::string LimitBank(Limit limit, Behaviour behaviour)
{
    const std::string groupLimit = limit == Limit::NodeLimit ? R"("max_instances": 1, "limit_flags": 6, )" : "";
    return R"({"name": "VirtualOnLimit.bnk",
        "media": [{"id": 130, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.3}]}},
                  {"id": 131, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.0}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 130, "limit_flags": 16, )" +
           BehaviourKeys(behaviour) + R"(},
            {"type": "sound", "id": 231, "media": 131, "behaviour": 1, "props": {"priority": 80}},
            {"type": "group", "id": 240, "bus": "Effects", )" +
           groupLimit + R"("children": [230, 231]},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_Old", "actions": [330]},
            {"type": "action", "id": 331, "action": "play", "target": 231},
            {"type": "event", "id": "Play_New", "actions": [331]}]}]})";
}

class VirtualOnLimitHeard : public FirstSound, public ::testing::WithParamInterface<LimitCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const auto& [limit, behaviour] = GetParam();
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("VirtualOnLimit.bnk", LimitBank(limit, behaviour)));
        ASSERT_NO_FATAL_FAILURE(Start("VirtualOnLimit.bnk"));
        if (limit == Limit::VoiceLimit)
        {
            ASSERT_EQ(SetMaxNumVoicesLimit(1), ZK_Success);
        }
        undeliveredFramesAsSilence = true;
    }

    // The old sound's voice (the one whose node is 230), or null.
    static CZkVoice* OldVoice()
    {
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->GetNodeID() == 230)
                return voice;
        }
        return nullptr;
    }
};

TEST_P(VirtualOnLimitHeard, AHeardSoundALimitMakesVirtualGlidesOutOverAFrame)
{
    ASSERT_NE(PostEvent("Play_Old", kEmitter), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kHeardFrames));
    ASSERT_NE(PostEvent("Play_New", kEmitter), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kLimitFrames));
    const std::vector<float> heard = Left();
    ASSERT_EQ(heard.size(), size_t{kHeardFrames + kLimitFrames} * kFrames);
    const double level = Rms(heard, size_t{kHeardFrames - 1} * kFrames, kFrames);
    ASSERT_GT(level, 0.1) << "the old sound was not heard";

    // The first frame that ends quiet: it starts at the sound's level and ramps down.
    size_t quiet = kHeardFrames;
    while (quiet < kHeardFrames + kLimitFrames && Rms(heard, (quiet + 1) * kFrames - kEdge, kEdge) > 0.1 * level)
        ++quiet;
    ASSERT_LT(quiet, kHeardFrames + kLimitFrames - 1) << "the old sound was not taken by the limit";
    const double start = Rms(heard, quiet * kFrames, kEdge);
    EXPECT_GT(start, 0.8 * level) << "cut off at its level at frame " << quiet << " (RMS " << start << " after "
                                  << Rms(heard, quiet * kFrames - kEdge, kEdge) << ")";
    EXPECT_TRUE(Silent(heard, (quiet + 1) * kFrames, heard.size())) << "heard after the frame that glided out";

    CZkVoice* voice = OldVoice();
    ASSERT_NE(voice, nullptr) << "the old sound's voice is gone";
    EXPECT_TRUE(voice->MainSource()->Instance()->IsCountedVirtual()) << "the old sound did not go virtual";
    EXPECT_EQ(voice->Buffer().status, ZK_NotProcessedThisFrame) << "a virtual voice's pipeline ran";
    StopAll();
    ASSERT_NO_FATAL_FAILURE(RenderFrames(4));
}

std::string CaseName(const ::testing::TestParamInfo<LimitCase>& info)
{
    static const char* const limits[] = {"NodeLimit", "VoiceLimit"};
    return std::string(limits[static_cast<int>(std::get<0>(info.param))]) + BehaviourName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(LimitsAndBehaviours, VirtualOnLimitHeard,
                         ::testing::Combine(::testing::Values(Limit::NodeLimit, Limit::VoiceLimit),
                                            ::testing::Values(Behaviour::VirtualFromStart,
                                                              Behaviour::VirtualFromElapsedTime,
                                                              Behaviour::VirtualResume)),
                         CaseName);
} // namespace
