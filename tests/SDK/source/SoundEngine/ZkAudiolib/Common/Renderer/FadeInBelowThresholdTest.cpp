// A sound played with a fade-in is heard from its start, whatever its behaviour below the volume
// threshold and whatever the fade's curve: its play was accepted at full level, and a fade-in is not
// a fall below the threshold, though a slow curve starts far under it (the cubic curve over a
// second is about -100 dB in its first frame, under the game's -80 dB threshold). A voice killed,
// or sent virtual, in those frames loses the sound or starts it late.
//
// Each case plays the sound untouched (the reference) and with the fade-in. Once the fade is done
// the sound with it is the untouched one, sample for sample, in step: started with its play.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <ZK/SoundEngine/Common/ZkCurveTypes.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;

constexpr uint32_t kPlayFrames = 60;   // the longest fade takes 47 frames
constexpr uint32_t kComparedFrames = 4;

struct FadeIn
{
    uint32_t ms;
    ZkCurveInterpolation curve;
};

constexpr FadeIn kFadeIns[] = {{1000, ZkCurveInterpolation_Exp3}, {200, ZkCurveInterpolation_Exp3},
                               {1000, ZkCurveInterpolation_Linear}, {1000, ZkCurveInterpolation_Log3}};

using FadeInCase = std::tuple<Behaviour, FadeIn>;

// A 2-second tone with noise on the Effects bus, played by "Play_Sound" and by "Play_FadingIn"
// with the fade-in.
std::string FadeInBank(Behaviour behaviour, const FadeIn& fade)
{
    return ToneSoundBank("FadeIn.bnk", "2.0", behaviour,
                         R"(, {"type": "action", "id": 331, "action": "play", "target": 230, "curve": )" +
                             std::to_string(fade.curve) + R"(, "props": {"fade_time": )" + std::to_string(fade.ms) +
                             R"(}}, {"type": "event", "id": "Play_FadingIn", "actions": [331]})");
}

class FadeInBelowThreshold : public FirstSound, public ::testing::WithParamInterface<FadeInCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const auto& [behaviour, fade] = GetParam();
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("FadeIn.bnk", FadeInBank(behaviour, fade)));
        ASSERT_NO_FATAL_FAILURE(Start("FadeIn.bnk"));
        undeliveredFramesAsSilence = true;
    }

    // Channel 0 of one play from its post, and the first frame after which no voice was left
    // (kPlayFrames: a voice all along).
    std::vector<float> Play(const char* event, uint32_t& voiceGoneAt)
    {
        captured.clear();
        voiceGoneAt = kPlayFrames;
        EXPECT_NE(PostEvent(event, kEmitter), 0u);
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
            EXPECT_NO_FATAL_FAILURE(RenderFrames(1));
            if (CZkAudioRenderer::VoiceCount() == 0 && voiceGoneAt == kPlayFrames)
                voiceGoneAt = frame;
        }
        std::vector<float> left = Left();
        StopAll();
        EXPECT_NO_FATAL_FAILURE(RenderFrames(4));
        return left;
    }
};

TEST_P(FadeInBelowThreshold, ASoundFadingInIsHeardFromItsStart)
{
    uint32_t referenceGone = 0;
    uint32_t gone = 0;
    const std::vector<float> reference = Play("Play_Sound", referenceGone);
    const std::vector<float> heard = Play("Play_FadingIn", gone);
    ASSERT_EQ(heard.size(), reference.size());
    ASSERT_FALSE(Silent(reference, 0, kFrames)) << "the untouched sound was not heard";
    EXPECT_EQ(gone, kPlayFrames) << "no voice after frame " << gone;
    const size_t compared = heard.size() - size_t{kComparedFrames} * kFrames;
    const long found = FoundAt(heard, reference, compared, size_t{kComparedFrames} * kFrames);
    EXPECT_EQ(found, static_cast<long>(compared))
        << "once the fade is done, found at " << found << " of the untouched play (-1: nowhere)";
}

std::string CaseName(const ::testing::TestParamInfo<FadeInCase>& info)
{
    const FadeIn& fade = std::get<1>(info.param);
    return std::string(BehaviourName(std::get<0>(info.param))) + "Curve" + std::to_string(fade.curve) + "Over" +
           std::to_string(fade.ms) + "ms";
}

INSTANTIATE_TEST_SUITE_P(BehavioursAndFades, FadeInBelowThreshold,
                         ::testing::Combine(::testing::ValuesIn(kAllBehaviours), ::testing::ValuesIn(kFadeIns)),
                         CaseName);
} // namespace
