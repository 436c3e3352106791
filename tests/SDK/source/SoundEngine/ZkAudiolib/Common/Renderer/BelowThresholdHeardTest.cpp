// A sound heard from its start that then falls below the volume threshold is taken by its
// below-threshold behaviour, whatever takes it down (a game parameter on its volume, a set-volume
// action, its emitter moving away) and wherever its media lies (in the bank, or streamed): a virtual
// voice stops running its pipeline and comes back when the sound is raised again, from the start,
// from the elapsed time or where it stopped; a killed voice ends; a voice that continues to play
// runs on silently and is heard in step once raised.
//
// Each case plays the sound twice: untouched (the reference) and lowered for a while. The media is
// a tone with noise, so that no two stretches are alike: where the second play's sound after the
// return lies in the reference tells from where in its media the voice came back.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;
using ZK::SoundEngine::CZkMixContext;

constexpr ZkGameObjectID kListener = 9;
constexpr ZkUniqueID kVolumeParameter = 7100;
constexpr uint32_t kLowerFrame = 10;   // the sound is lowered after this many frames
constexpr uint32_t kLoweredFrames = 20;
constexpr uint32_t kRaisedFrames = 16;
constexpr uint32_t kGlideFrames = 2;   // a gain change may glide over a frame
constexpr uint32_t kComparedFrames = 4;

enum class Storage
{
    InMemory,
    Streamed,
};

enum class Lowering
{
    GameParameter,
    SetVolumeAction,
    EmitterMovesAway,
};

using BelowThresholdCase = std::tuple<Behaviour, Storage, Lowering>;

// A 2-second tone with noise on the Effects bus, positioned in three dimensions (an attenuation of
// -120 dB at 1000) with its volume bound to a game parameter (-120 dB at 0, 0 dB at 100), and the
// events that play it and set and reset its volume.
std::string ThresholdBank(Behaviour behaviour, Storage storage)
{
    const std::string media = R"({"id": 130, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0,
        "parts": [{"tone": 700, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}})";
    const bool streamed = storage == Storage::Streamed;
    return std::string(R"({"name": "BelowThreshold.bnk", )") + (streamed ? R"("streamed": [)" : R"("media": [)") +
           media + R"(],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "attenuation", "id": 530, "map": {"0": 0},
             "curves": [{"scaling": 0, "points": [[0, 0], [1000, -120]]}]},
            {"type": "sound", "id": 230, "media": 130, )" +
           (streamed ? R"("stream_type": 2, )" : "") + R"("bus": "Effects",
             "props": {"attenuation": 530}, "positioning": 3, "positioning_3d": 1, "limit_flags": 16, )" +
           BehaviourKeys(behaviour) + R"(,
             "rtpc": [{"parameter": )" + std::to_string(kVolumeParameter) +
           R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}]},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_Sound", "actions": [330]},
            {"type": "action", "id": 331, "action": "set_property_0a", "target": 230, "value": -120.0},
            {"type": "event", "id": "Lower_Sound", "actions": [331]},
            {"type": "action", "id": 332, "action": "set_property_0b", "target": 230},
            {"type": "event", "id": "Raise_Sound", "actions": [332]}]}]})";
}

ZkTransform At(float z)
{
    ZkTransform transform = kZkDefaultTransform;
    transform.position = {0.0f, 0.0f, z};
    return transform;
}

class BelowThresholdHeard : public FirstSound, public ::testing::WithParamInterface<BelowThresholdCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams(1024 * 1024));
        const auto& [behaviour, storage, lowering] = GetParam();
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("BelowThreshold.bnk", ThresholdBank(behaviour, storage)));
        ASSERT_NO_FATAL_FAILURE(Start("BelowThreshold.bnk"));
        ASSERT_EQ(RegisterGameObj(kListener, "Listener"), ZK_Success);
        ASSERT_EQ(SetDefaultListeners(&kListener, 1), ZK_Success);
        ASSERT_EQ(SetPosition(kListener, kZkDefaultTransform), ZK_Success);
        ASSERT_EQ(SetPosition(kEmitter, At(1.0f)), ZK_Success);
        ASSERT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
    }

    void Lower(bool below)
    {
        switch (std::get<2>(GetParam()))
        {
        case Lowering::GameParameter:
            ASSERT_EQ(SetRTPCValue(kVolumeParameter, below ? 0.0f : 100.0f), ZK_Success);
            break;
        case Lowering::SetVolumeAction:
            ASSERT_NE(PostEvent(below ? "Lower_Sound" : "Raise_Sound", kEmitter), 0u);
            break;
        case Lowering::EmitterMovesAway:
            ASSERT_EQ(SetPosition(kEmitter, At(below ? 1000.0f : 1.0f)), ZK_Success);
            break;
        }
    }

    // Channel 0 of one play from its post on; lowered below the threshold for a while when lower.
    std::vector<float> Play(bool lower)
    {
        captured.clear();
        EXPECT_NE(PostEvent("Play_Sound", kEmitter), 0u);
        EXPECT_NO_FATAL_FAILURE(RenderFrames(kLowerFrame));
        if (lower)
        {
            EXPECT_NO_FATAL_FAILURE(Lower(true));
            EXPECT_NO_FATAL_FAILURE(RenderFrames(kLoweredFrames));
            EXPECT_NO_FATAL_FAILURE(ExpectTaken());
            EXPECT_NO_FATAL_FAILURE(Lower(false));
            EXPECT_NO_FATAL_FAILURE(RenderFrames(kRaisedFrames));
        }
        else
            EXPECT_NO_FATAL_FAILURE(RenderFrames(kLoweredFrames + kRaisedFrames));
        StopAll();
        EXPECT_NO_FATAL_FAILURE(RenderFrames(4));
        return Left();
    }

    // Below the threshold: a killed voice is gone; a virtual one waits, its pipeline not run; one
    // that continues to play still plays.
    void ExpectTaken() const
    {
        const Behaviour behaviour = std::get<0>(GetParam());
        if (behaviour == Behaviour::Kill)
        {
            EXPECT_EQ(CZkAudioRenderer::VoiceCount(), 0u) << "the voice was not killed";
            return;
        }
        ASSERT_EQ(CZkAudioRenderer::VoiceCount(), 1u);
        ZK::SoundEngine::CZkVoice* voice = CZkAudioRenderer::VoiceAt(0);
        ASSERT_EQ(voice->State(), ZK::SoundEngine::CZkVoice::kStatePlaying);
        ASSERT_NE(voice->MainSource(), nullptr);
        const ZK::SoundEngine::CZkPlayingInstance* instance = voice->MainSource()->Instance();
        ASSERT_NE(instance, nullptr);
        const bool audible = (voice->Flags() & CZkMixContext::kFlagAudible) != 0;
        if (IsVirtual(behaviour))
        {
            EXPECT_FALSE(audible) << "the voice is still heard below the threshold";
            EXPECT_TRUE(instance->IsCountedVirtual()) << "the voice did not go virtual";
            EXPECT_EQ(voice->Buffer().status, ZK_NotProcessedThisFrame) << "a virtual voice's pipeline ran";
        }
        else
            EXPECT_FALSE(instance->IsCountedVirtual()) << "a voice that continues to play went virtual";
    }
};

TEST_P(BelowThresholdHeard, AVoiceHeardFromItsStartIsTakenByItsBehaviourBelowTheThreshold)
{
    const std::vector<float> reference = Play(false);
    const std::vector<float> heard = Play(true);
    ASSERT_EQ(heard.size(), reference.size());
    const size_t lowered = size_t{kLowerFrame} * kFrames;
    const size_t raised = lowered + size_t{kLoweredFrames} * kFrames;
    const size_t end = raised + size_t{kRaisedFrames} * kFrames;
    ASSERT_FALSE(Silent(reference, 0, lowered)) << "the sound was not heard";
    for (size_t i = 0; i < lowered; ++i)
        ASSERT_NEAR(heard[i], reference[i], kSampleTolerance) << "before the lowering, at sample " << i;
    // The frame of the lowering glides to silence: a sound cut off at its level would click.
    EXPECT_FALSE(Silent(heard, lowered, lowered + kFrames / 2)) << "cut off without a glide";
    ASSERT_TRUE(Silent(heard, lowered + size_t{kGlideFrames} * kFrames, raised)) << "heard below the threshold";

    const Behaviour behaviour = std::get<0>(GetParam());
    if (behaviour == Behaviour::Kill)
    {
        EXPECT_TRUE(Silent(heard, raised, heard.size())) << "a killed voice sounds again";
        return;
    }
    // Back within a glide of the raise: the frame of its return is the first that sounds.
    size_t back = raised;
    while (back < end && Silent(heard, back, back + kFrames))
        back += kFrames;
    ASSERT_LE(back, raised + size_t{kGlideFrames} * kFrames) << "not heard again once raised";
    // Where it stopped sounding when it went virtual (the end of the last frame that sounded).
    size_t stopped = lowered + size_t{kGlideFrames} * kFrames;
    while (stopped > 0 && Silent(heard, stopped - kFrames, stopped))
        stopped -= kFrames;

    // A stretch after the return (its first frame may glide), and where in the media it lies.
    const size_t compared = back + kFrames;
    const size_t count = size_t{kComparedFrames} * kFrames;
    ASSERT_LE(compared + count, end);
    const long found = FoundAt(heard, reference, compared, count);
    const std::string where = "back at sample " + std::to_string(back) + ", stopped sounding at " +
                              std::to_string(stopped) + ", found at " + std::to_string(found) +
                              " of the reference (-1: nowhere)";
    switch (behaviour)
    {
    case Behaviour::VirtualFromStart:
        EXPECT_EQ(found, static_cast<long>(compared - back)) << where;
        break;
    case Behaviour::VirtualResume:
        EXPECT_EQ(found, static_cast<long>(compared - back + stopped)) << where;
        break;
    case Behaviour::VirtualFromElapsedTime:
        // In step with the time elapsed, give or take what the resampling stage held of the
        // source's last block when the voice went virtual: it goes with the voice's frame (the
        // source had handed it on already), so the voice comes back less than a block ahead. A
        // stream's blocks end where its buffers do, not on frames.
        EXPECT_GE(found, static_cast<long>(compared)) << where;
        EXPECT_LT(found, static_cast<long>(compared + kFrames)) << where;
        break;
    default:
        EXPECT_EQ(found, static_cast<long>(compared)) << "in step: " << where;
        break;
    }
}

std::string CaseName(const ::testing::TestParamInfo<BelowThresholdCase>& info)
{
    static const char* const storages[] = {"InMemory", "Streamed"};
    static const char* const lowerings[] = {"GameParameter", "SetVolumeAction", "EmitterMovesAway"};
    return std::string(BehaviourName(std::get<0>(info.param))) +
           storages[static_cast<int>(std::get<1>(info.param))] + lowerings[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    BehavioursStoragesAndLowerings, BelowThresholdHeard,
    ::testing::Combine(::testing::ValuesIn(kAllBehaviours),
                       ::testing::Values(Storage::InMemory, Storage::Streamed),
                       ::testing::Values(Lowering::GameParameter, Lowering::SetVolumeAction,
                                         Lowering::EmitterMovesAway)),
    CaseName);
} // namespace
