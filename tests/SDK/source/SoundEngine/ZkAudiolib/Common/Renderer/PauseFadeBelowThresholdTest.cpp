// A sound heard from its start, paused with a fade and resumed with a fade, comes back where it
// paused, whatever its behaviour below the volume threshold and whatever the fades' curve. A pause
// is not a fall below the threshold, though a slow curve spends frames below it: a resume that rises
// along the cubic curve starts at about -100 dB (under the game's -80 dB threshold), and a pause
// along it ends with frames there. A voice that is killed, sent virtual or restarted from its start
// in those frames loses what the game only paused.
//
// Each behaviour plays the sound untouched once (the reference), then once per pair of fades: a
// pause and a resume over a second along each curve, and a 200 ms linear pause (its last frame ends
// at silence) resumed over a second along the cubic curve. The media is a tone with noise: where a
// stretch heard after the resume lies in the reference tells from where the voice went on.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkCurveTypes.h>

#include <string>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkVoice;

constexpr uint32_t kPauseFrame = 10;        // the pause is posted after this many frames
constexpr ZkTimeMs kSecondMs = 1000;
constexpr uint32_t kFadeFrames = 47;        // a second of 1024-sample frames, rounded up: the longest fade
constexpr uint32_t kPausedFrames = 5;       // frames the sound stays paused once its fade is done
constexpr uint32_t kComparedFrames = 4;
constexpr uint32_t kPlayFrames = kPauseFrame + kFadeFrames + kPausedFrames + kFadeFrames + 2 + kComparedFrames;
constexpr int kNoVoice = -1;

struct Fades
{
    ZkTimeMs pauseMs;
    ZkCurveInterpolation pauseCurve;
    ZkTimeMs resumeMs;
    ZkCurveInterpolation resumeCurve;
};

std::vector<Fades> FadesTable()
{
    std::vector<Fades> fades;
    for (uint32_t curve = 0; curve <= ZkCurveInterpolation_LastFadeCurve; ++curve)
    {
        const auto interpolation = static_cast<ZkCurveInterpolation>(curve);
        fades.push_back({kSecondMs, interpolation, kSecondMs, interpolation});
    }
    fades.push_back({200, ZkCurveInterpolation_Linear, kSecondMs, ZkCurveInterpolation_Exp3});
    return fades;
}

// A 3-second tone with noise, unpositioned on the Effects bus, played by "Play_Sound".
std::string PauseBank(Behaviour behaviour)
{
    return ToneSoundBank("PauseFade.bnk", "3.0", behaviour);
}

class PauseFadeBelowThreshold : public FirstSound, public ::testing::WithParamInterface<Behaviour>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("PauseFade.bnk", PauseBank(GetParam())));
        ASSERT_NO_FATAL_FAILURE(Start("PauseFade.bnk"));
        undeliveredFramesAsSilence = true;
    }

    static int VoiceState()
    {
        return CZkAudioRenderer::VoiceCount() == 0 ? kNoVoice : static_cast<int>(CZkAudioRenderer::VoiceAt(0)->State());
    }

    // One frame; true when the voice sat paused through it (its source did not move).
    bool FrameMissed()
    {
        const bool pausedBefore = VoiceState() == static_cast<int>(CZkVoice::kStatePaused);
        EXPECT_NO_FATAL_FAILURE(RenderFrames(1));
        return pausedBefore && VoiceState() == static_cast<int>(CZkVoice::kStatePaused);
    }

    void Finish()
    {
        StopAll();
        EXPECT_NO_FATAL_FAILURE(RenderFrames(4));
    }
};

TEST_P(PauseFadeBelowThreshold, ASoundPausedAndResumedWithAFadeGoesOnWhereItPaused)
{
    captured.clear();
    ASSERT_NE(PostEvent("Play_Sound", kEmitter), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kPlayFrames));
    const std::vector<float> reference = Left();
    Finish();
    ASSERT_FALSE(Silent(reference, 0, kFrames)) << "the sound was not heard";

    for (const Fades& fades : FadesTable())
    {
        SCOPED_TRACE("paused over " + std::to_string(fades.pauseMs) + " ms along curve " +
                     std::to_string(fades.pauseCurve) + ", resumed over " + std::to_string(fades.resumeMs) +
                     " ms along curve " + std::to_string(fades.resumeCurve));
        captured.clear();
        ASSERT_NE(PostEvent("Play_Sound", kEmitter), 0u);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(kPauseFrame));
        ASSERT_EQ(
            ExecuteActionOnEvent("Play_Sound", ZkActionOnEventType_Pause, kEmitter, fades.pauseMs, fades.pauseCurve),
            ZK_Success);
        uint32_t missed = 0;
        for (uint32_t frame = 0; frame < kFadeFrames + kPausedFrames; ++frame)
            missed += FrameMissed() ? 1 : 0;
        ASSERT_EQ(
            ExecuteActionOnEvent("Play_Sound", ZkActionOnEventType_Resume, kEmitter, fades.resumeMs, fades.resumeCurve),
            ZK_Success);
        for (uint32_t frame = 0; frame < kFadeFrames + 2 + kComparedFrames; ++frame)
            missed += FrameMissed() ? 1 : 0;
        const std::vector<float> heard = Left();
        Finish();

        EXPECT_GT(missed, 0u) << "the sound never sat paused";
        // A stretch once the resume's fade is done: the media where it paused, the paused frames
        // later.
        const size_t compared = heard.size() - size_t{kComparedFrames} * kFrames;
        const long found = FoundAt(heard, reference, compared, size_t{kComparedFrames} * kFrames);
        EXPECT_EQ(found, static_cast<long>(compared - size_t{missed} * kFrames))
            << "found at " << found << " of the reference (-1: nowhere), paused for " << missed << " frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Behaviours, PauseFadeBelowThreshold, ::testing::ValuesIn(kAllBehaviours),
                         [](const ::testing::TestParamInfo<Behaviour>& info) { return BehaviourName(info.param); });
} // namespace
