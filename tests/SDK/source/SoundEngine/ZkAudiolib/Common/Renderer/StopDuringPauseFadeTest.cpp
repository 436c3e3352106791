// A sound stopped while its pause fade runs ends without a step, as one stopped without a pause
// does: the stop ends it at once (a pausing sound has nothing to fade out from), but its last frame
// glides to silence instead of ending at the level the pause fade had reached.
//
// The sound is a plain tone, so that a step shows as the level of the last samples before silence.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include <ZK/SoundEngine/Common/ZkCurveTypes.h>

#include <string>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;

constexpr uint32_t kHeardFrames = 10;
constexpr uint32_t kPausingFrames = 5;   // the stop comes this far into a 1-second pause fade
constexpr uint32_t kWatchedFrames = 20;
constexpr size_t kEdge = 128;             // samples measured at each end of the last frame

struct StopCase
{
    const char* name;
    bool pausing;
    ZkCurveInterpolation pauseCurve;
    ZkTimeMs stopMs;
};

constexpr StopCase kStops[] = {
    {"AtOnceDuringALinearPauseFade", true, ZkCurveInterpolation_Linear, 0},
    {"FadedDuringALinearPauseFade", true, ZkCurveInterpolation_Linear, 200},
    {"AtOnceDuringAnExp1PauseFade", true, ZkCurveInterpolation_Exp1, 0},
    {"AtOnceWithoutAPause", false, ZkCurveInterpolation_Linear, 0},
    {"FadedWithoutAPause", false, ZkCurveInterpolation_Linear, 200},
};

class StopDuringPauseFade : public FirstSound, public ::testing::WithParamInterface<StopCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("StopPausing.bnk", R"({"name": "StopPausing.bnk",
            "media": [{"id": 130, "wave": {"rate": 48000, "channels": 1, "seconds": 3.0, "parts": [{"tone": 700, "amp": 0.3}]}}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
              {"tag": "HIRC", "items": [
                {"type": "sound", "id": 230, "media": 130, "bus": "Effects"},
                {"type": "action", "id": 330, "action": "play", "target": 230},
                {"type": "event", "id": "Play_Sound", "actions": [330]}]}]})"));
        ASSERT_NO_FATAL_FAILURE(Start("StopPausing.bnk"));
        undeliveredFramesAsSilence = true;
    }
};

TEST_P(StopDuringPauseFade, TheLastFrameGlidesToSilence)
{
    const StopCase& c = GetParam();
    const ZkPlayingID playing = PostEvent("Play_Sound", kEmitter);
    ASSERT_NE(playing, 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kHeardFrames));
    if (c.pausing)
    {
        ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, playing, 1000, c.pauseCurve);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(kPausingFrames));
    }
    StopPlayingID(playing, c.stopMs);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kWatchedFrames));
    const std::vector<float> left = Left();

    size_t end = left.size();
    while (end > 0 && std::fabs(left[end - 1]) <= kSampleTolerance)
        --end;
    ASSERT_GT(end, kFrames) << "nothing heard";
    ASSERT_LT(end, left.size()) << "still heard after the stop";
    // The last frame that sounds: its start at the level the sound had, its end near silence.
    const size_t last = (end - 1) / kFrames * kFrames;
    const double start = Rms(left, last, kEdge);
    const double tail = Rms(left, last + kFrames - kEdge, kEdge);
    ASSERT_GT(start, 0.0) << "the last frame starts silent";
    EXPECT_LT(tail, 0.25 * start) << "a step at the end: RMS " << tail << " in the last " << kEdge
                                  << " samples, " << start << " at the frame's start";
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringPauseFade, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });
} // namespace
