// Two sounds held for one place: a group that plays one sound at most ("virtual on limit") holds a
// sound X (priority 50) when a holder of higher priority comes, and holds X2 (priority 40, a 0.2
// tone) from its start. When the holder stops, the place is X's: X comes back, and X2, which ranks
// below it, is not heard meanwhile (in the frames X's voice takes to come back, the place is still
// X's). When X stays below the volume threshold as it is let go, it has no use for the place and
// X2 takes it.
//
// What is heard frame by frame: X and the holder are silent, so that the capture is X2's alone; X
// is heard when its voice is audible and no longer virtual.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkMixContext;
using ZK::SoundEngine::CZkVoice;

constexpr ZkUniqueID kVolumeParameter = 7100; // X's volume: -120 dB at 0, 0 dB at 100
constexpr ZkUniqueID kFirstNode = 230;
constexpr ZkUniqueID kSecondNode = 232;
constexpr uint32_t kHolderPosted = 5;
constexpr uint32_t kLowered = 9; // X lowered below the threshold while held
constexpr uint32_t kHolderStopped = 12;
constexpr uint32_t kWatched = 30;
constexpr uint32_t kGlideFrames = 2;
// X comes back within this many frames of the holder's stop; X2, when X stays below the
// threshold, within this many: the frame X is judged at its own level, and X2's own way back.
constexpr uint32_t kBackFrames = 2;
constexpr uint32_t kTakenFrames = 4;

enum class WhenLetGo
{
    Heard,
    BelowThreshold,
};

using HeldCase = std::tuple<Behaviour, WhenLetGo, bool>; // behaviour, X when let go, streamed

std::string HeldBank(Behaviour behaviour, bool streamed)
{
    const std::string keys = std::string(streamed ? R"("stream_type": 2, )" : "") + R"("limit_flags": 16, )" +
                             BehaviourKeys(behaviour);
    const std::string silent =
        R"({"id": 131, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.0}]}})";
    const std::string tone =
        R"({"id": 132, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 500, "amp": 0.2}]}})";
    const std::string holder =
        R"({"id": 133, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.0}]}})";
    return std::string(R"({"name": "HeldOnOnePlace.bnk", )") +
           (streamed ? R"("streamed": [)" + silent + ", " + tone + R"(], "media": [)" + holder + "]"
                     : R"("media": [)" + silent + ", " + tone + ", " + holder + "]") +
           R"(, "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 131, )" + keys + R"(, "rtpc": [{"parameter": )" +
           std::to_string(kVolumeParameter) + R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}]},
            {"type": "sound", "id": 232, "media": 132, )" + keys + R"(, "behaviour": 1, "props": {"priority": 40}},
            {"type": "sound", "id": 231, "media": 133, "behaviour": 1, "props": {"priority": 80}},
            {"type": "group", "id": 240, "bus": "Effects", "max_instances": 1, "limit_flags": 6,
             "children": [230, 231, 232]},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_First", "actions": [330]},
            {"type": "action", "id": 332, "action": "play", "target": 232},
            {"type": "event", "id": "Play_Second", "actions": [332]},
            {"type": "action", "id": 331, "action": "play", "target": 231},
            {"type": "event", "id": "Play_Holder", "actions": [331]}]}]})";
}

class HeldOnOnePlace : public FirstSound, public ::testing::WithParamInterface<HeldCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const auto& [behaviour, whenLetGo, streamed] = GetParam();
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams(1024 * 1024));
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("HeldOnOnePlace.bnk", HeldBank(behaviour, streamed)));
        ASSERT_NO_FATAL_FAILURE(Start("HeldOnOnePlace.bnk"));
        ASSERT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        undeliveredFramesAsSilence = true;
    }

    // Whether the node's voice is heard: audible, and not virtual.
    static bool Heard(ZkUniqueID node)
    {
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            const CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->GetNodeID() == node)
                return (voice->Flags() & CZkMixContext::kFlagAudible) != 0 &&
                       !voice->MainSource()->Instance()->IsCountedVirtual();
        }
        return false;
    }
};

TEST_P(HeldOnOnePlace, ThePlaceGoesToTheFirstSoundAndTheSecondIsNotHeardMeanwhile)
{
    const WhenLetGo whenLetGo = std::get<1>(GetParam());
    ASSERT_NE(PostEvent("Play_First", kEmitter), 0u);
    ASSERT_NE(PostEvent("Play_Second", kEmitter), 0u);
    ZkPlayingID holder = 0;
    std::vector<bool> firstHeard;
    std::vector<bool> secondHeard;
    for (uint32_t frame = 0; frame < kWatched; ++frame)
    {
        if (frame == kHolderPosted)
        {
            holder = PostEvent("Play_Holder", kEmitter);
            ASSERT_NE(holder, 0u);
        }
        if (frame == kLowered && whenLetGo == WhenLetGo::BelowThreshold)
        {
            ASSERT_EQ(SetRTPCValue(kVolumeParameter, 0.0f), ZK_Success);
        }
        if (frame == kHolderStopped)
            StopPlayingID(holder);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
        firstHeard.push_back(Heard(kFirstNode));
        secondHeard.push_back(Heard(kSecondNode));
    }
    const std::vector<float> left = Left();
    ASSERT_EQ(left.size(), size_t{kWatched} * kFrames);
    // Frame by frame: X's voice heard (X), X2's (x2), and X2's capture RMS.
    std::ostringstream frames;
    std::vector<bool> secondSounds;
    for (uint32_t frame = 0; frame < kWatched; ++frame)
    {
        const double rms = Rms(left, size_t{frame} * kFrames, kFrames);
        secondSounds.push_back(!Silent(left, size_t{frame} * kFrames, size_t{frame + 1} * kFrames));
        frames << frame << ":" << (firstHeard[frame] ? "X" : "-") << (secondHeard[frame] ? "x2" : "--") << "/" << rms
               << " ";
    }
    SCOPED_TRACE(frames.str());

    for (uint32_t frame = 0; frame < kWatched; ++frame)
        EXPECT_FALSE(firstHeard[frame] && secondHeard[frame]) << "both heard for one place in frame " << frame;
    for (uint32_t frame = 0; frame < kHolderStopped; ++frame)
        EXPECT_FALSE(secondSounds[frame]) << "the second sound was heard while held, frame " << frame;

    if (whenLetGo == WhenLetGo::Heard)
    {
        for (uint32_t frame = kHolderStopped; frame < kWatched; ++frame)
            EXPECT_FALSE(secondSounds[frame]) << "the second sound was heard while the first has the place, frame "
                                              << frame;
        for (uint32_t frame = kHolderStopped + kBackFrames; frame < kWatched; ++frame)
            EXPECT_TRUE(firstHeard[frame]) << "the first sound is not back, frame " << frame;
        return;
    }
    for (uint32_t frame = kLowered + kGlideFrames; frame < kWatched; ++frame)
        EXPECT_FALSE(firstHeard[frame]) << "the first sound, below the threshold, was heard in frame " << frame;
    for (uint32_t frame = kHolderStopped + kTakenFrames; frame < kWatched; ++frame)
        EXPECT_TRUE(secondSounds[frame]) << "the second sound did not take the place the first does not use, frame "
                                         << frame;
}

std::string HeldCaseName(const ::testing::TestParamInfo<HeldCase>& info)
{
    const auto& [behaviour, whenLetGo, streamed] = info.param;
    return std::string(BehaviourName(behaviour)) + (whenLetGo == WhenLetGo::Heard ? "Heard" : "BelowThreshold") +
           (streamed ? "Streamed" : "InMemory");
}

INSTANTIATE_TEST_SUITE_P(LetGo, HeldOnOnePlace,
                         ::testing::Combine(::testing::Values(Behaviour::VirtualFromStart,
                                                              Behaviour::VirtualFromElapsedTime,
                                                              Behaviour::VirtualResume),
                                            ::testing::Values(WhenLetGo::Heard, WhenLetGo::BelowThreshold),
                                            ::testing::Bool()),
                         HeldCaseName);
} // namespace
