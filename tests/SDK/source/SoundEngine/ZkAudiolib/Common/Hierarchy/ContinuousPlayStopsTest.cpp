// Every form of play that goes on by itself ends with a stop of its playing id or of its game
// object, faded or not, whether its children still sound or have ended meanwhile: a continuous
// switch container and a continuous layered container (each keeps a context of the play, which
// holds its playing id, after its children ended), a music switch container, a continuous
// playlist looping for ever with a gap between its items, and an event that posts itself after a
// delay. The children are 0.1-second tones; a stop comes while they sound (frame 2) or once they
// have ended (frame 15, in the gap of the playlist and the self-posting event).
//
// The stops: StopPlayingID, at once or with a fade, StopAll of the object, and an event's stop of
// all the object plays but one other sound.
//
// After the stop, and its fade, nothing sounds, the play's event has ended once, no context and no
// voice are left; what would have started a child of a play still going (a switch or state
// change, the crossfade parameter moved out of a child's range and back) starts nothing.
#include "SDK/source/SoundEngine/MusicEngine/Heard/MusicHeardFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"

#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <string>
#include <tuple>

namespace
{
using namespace ZkFirstSoundTest;
using ZK::SoundEngine::CZkActiveInstances;
using ZK::SoundEngine::CZkAudioRenderer;
using ZkBelowThresholdTest::Silent;

constexpr ZkUniqueID kSwitchGroup = 800;
constexpr ZkUniqueID kSwitchA = 81;
constexpr ZkUniqueID kSwitchB = 82;
constexpr ZkUniqueID kStateGroup = 810;
constexpr ZkUniqueID kStateA = 91;
constexpr ZkUniqueID kStateB = 92;
constexpr ZkUniqueID kCrossfade = 7200;
constexpr float kInRange = 60.0f;
constexpr float kOutOfRange = 20.0f;
constexpr ZkTimeMs kFadeMs = 100;
constexpr uint32_t kFadeFrames = 5;      // ceil(100 ms / 21.3 ms)
constexpr uint32_t kWhileSounding = 2;   // the children's tones last 0.1 s: about five frames
constexpr uint32_t kChildrenEnded = 15;  // in the gap of the playlist and of the self-posting event
constexpr uint32_t kAfterStop = 30;
constexpr uint32_t kNudgeAfter = 10;     // frames after the stop when the nudges come

enum class Form
{
    Switch,
    Layered,
    MusicSwitch,
    Playlist,
    SelfPostingEvent,
};

enum class WayOut
{
    StopPlayingID,
    StopPlayingIDWithFade,
    StopAllOfObject,
    // An event's stop of everything the object plays but one other sound: the action goes down
    // the buses, as a stop of a playing id does.
    StopAllOfObjectButOne,
};

using StopCase = std::tuple<Form, WayOut, uint32_t>;

const char* EventOf(Form form)
{
    static const char* const events[] = {"Play_Switch", "Play_Layered", "Play_MusicSwitch", "Play_Playlist",
                                         "Play_SelfPost"};
    return events[static_cast<int>(form)];
}

// A 0.1-second tone of hz as media id.
std::string Tone(uint32_t id, uint32_t hz)
{
    return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "frames": 4800,
               "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}]}})";
}

// One bank of the five forms, each played by its event, every child a 0.1-second tone.
std::string ContinuousBank()
{
    std::string media = Tone(140, 500) + ", " + Tone(141, 700) + ", " + Tone(142, 900) + ", " + Tone(143, 1100) +
                        ", " + Tone(144, 1300) + ", " + Tone(145, 1500);
    return R"({"name": "ContinuousStops.bnk", "media": [)" + media + R"(],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 250, "media": 140},
            {"type": "sound", "id": 251, "media": 141},
            {"type": "switch", "id": 260, "group_type": "switch", "group": 800, "default": 81, "continuous": true,
             "children": [250, 251],
             "values": [{"value": 81, "children": [250]}, {"value": 82, "children": [251]}]},
            {"type": "sound", "id": 252, "media": 142},
            {"type": "layered", "id": 261, "children": [252], "continuous": true, "layers": [
              {"id": 4001, "crossfade": 7200, "associations": [
                {"child": 252, "points": [[0, 0, 9], [50, 1, 4], [100, 0, 9]]}]}]},
            {"type": "sound", "id": 254, "media": 144},
            {"type": "playlist", "id": 262, "children": [254], "continuous": true, "loop_count": 0,
             "transition_kind": 3, "transition_time": 500},
            {"type": "sound", "id": 255, "media": 145},
            {"type": "group", "id": 240, "bus": "Effects", "children": [260, 261, 262, 255]},
            {"type": "music_track", "id": 600, "bus": "Master Audio Bus", "sources": [{"source": 143}],
             "clips": [{"subtrack": 0, "source": 143, "position_ms": 0.0, "duration_ms": 100.0}]},
            {"type": "music_segment", "id": 500, "children": [600], "duration_ms": 300.0,
             "grid": {"tempo": 120.0, "own": 1},
             "markers": [{"id": 1, "position_ms": 0.0}, {"id": 3, "position_ms": 300.0}]},
            {"type": "music_track", "id": 601, "bus": "Master Audio Bus", "sources": [{"source": 141}],
             "clips": [{"subtrack": 0, "source": 141, "position_ms": 0.0, "duration_ms": 100.0}]},
            {"type": "music_segment", "id": 501, "children": [601], "duration_ms": 300.0,
             "grid": {"tempo": 120.0, "own": 1},
             "markers": [{"id": 4, "position_ms": 0.0}, {"id": 6, "position_ms": 300.0}]},
            {"type": "music_switch", "id": 510, "bus": "Master Audio Bus", "children": [500, 501], "continue": 1,
             "arguments": [[810, 1]], "rules": [{"source": {"sync": 0}, "destination": {"pre_entry": 0}}],
             "tree": {"children": {"0": 500, "91": 500, "92": 501}}},
            {"type": "action", "id": 360, "action": "play", "target": 260},
            {"type": "event", "id": "Play_Switch", "actions": [360]},
            {"type": "action", "id": 361, "action": "play", "target": 261},
            {"type": "event", "id": "Play_Layered", "actions": [361]},
            {"type": "action", "id": 362, "action": "play", "target": 510},
            {"type": "event", "id": "Play_MusicSwitch", "actions": [362]},
            {"type": "action", "id": 363, "action": "play", "target": 262},
            {"type": "event", "id": "Play_Playlist", "actions": [363]},
            {"type": "action", "id": 364, "action": "play", "target": 255},
            {"type": "action", "id": 365, "action": "post_event", "target": "Play_SelfPost", "props": {"delay": 500}},
            {"type": "event", "id": "Play_SelfPost", "actions": [364, 365]},
            {"type": "sound", "id": 256, "media": 140, "bus": "Effects"},
            {"type": "action", "id": 366, "action": "stop", "scope": 5, "exceptions": [256]},
            {"type": "event", "id": "Stop_AllButOne", "actions": [366]},
            {"type": "action", "id": 367, "action": "stop", "scope": 5, "exceptions": [260]},
            {"type": "event", "id": "Stop_AllButTheSwitch", "actions": [367]}]}]})";
}

class ContinuousPlays : public MusicHeard
{
protected:
    ContinuousPlays() : MusicHeard("ContinuousStops.bnk", &ContinuousBank) {}

    void SetUp() override
    {
        MusicHeard::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartMusic());
        ASSERT_EQ(ZK::SoundEngine::SetSwitch(kSwitchGroup, kSwitchA, kEmitter), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::SetState(kStateGroup, kStateA), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::SetRTPCValue(kCrossfade, kInRange), ZK_Success);
        undeliveredFramesAsSilence = true;
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
        captured.clear();
        frameOffsets.clear();
    }

    // What would start a child of the play if it were still going.
    void Nudge(Form form)
    {
        switch (form)
        {
        case Form::Switch: EXPECT_EQ(ZK::SoundEngine::SetSwitch(kSwitchGroup, kSwitchB, kEmitter), ZK_Success); break;
        case Form::Layered:
            EXPECT_EQ(ZK::SoundEngine::SetRTPCValue(kCrossfade, kOutOfRange), ZK_Success);
            EXPECT_NO_FATAL_FAILURE(RenderFrames(2));
            EXPECT_EQ(ZK::SoundEngine::SetRTPCValue(kCrossfade, kInRange), ZK_Success);
            break;
        case Form::MusicSwitch: EXPECT_EQ(ZK::SoundEngine::SetState(kStateGroup, kStateB), ZK_Success); break;
        case Form::Playlist:
        case Form::SelfPostingEvent: break; // their next children were due in the gap the stop ended
        }
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<ContinuousPlays*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent)
        {
            ++self.m_ends;
            self.m_endFrame = static_cast<long>(self.frameOffsets.size());
        }
    }

    uint32_t m_ends = 0;
    long m_endFrame = -1;
};

class ContinuousPlayStops : public ContinuousPlays, public ::testing::WithParamInterface<StopCase>
{
};

// A stop that excepts the container reaches none of its plays, as it reaches none of its children:
// the play whose children ended goes on.
TEST_F(ContinuousPlays, AStopThatExceptsTheContainerLeavesItsPlayGoing)
{
    const ZkPlayingID id = PostEvent("Play_Switch", kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this);
    ASSERT_NE(id, 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kChildrenEnded));
    ASSERT_NE(PostEvent("Stop_AllButTheSwitch", kEmitter), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(5));
    EXPECT_EQ(m_ends, 0u) << "the excepted play ended";
    EXPECT_EQ(CZkActiveInstances::PlayContextCount(), 1u);
    ZK::SoundEngine::StopPlayingID(id);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(2));
    EXPECT_EQ(m_ends, 1u);
    EXPECT_EQ(CZkActiveInstances::PlayContextCount(), 0u);
}

TEST_P(ContinuousPlayStops, AStopEndsThePlayWhateverItsChildrenAreDoing)
{
    const auto [form, out, stopFrame] = GetParam();
    const ZkPlayingID id = PostEvent(EventOf(form), kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this);
    ASSERT_NE(id, 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(stopFrame));
    ASSERT_FALSE(Silent(Left(), 0, Left().size())) << "the play was never heard";
    ASSERT_EQ(m_ends, 0u) << "the play ended before its stop: it does not go on by itself";
    if (stopFrame == kWhileSounding)
    {
        ASSERT_FALSE(Silent(Left(), Left().size() - kFrames, Left().size())) << "nothing sounds when the stop comes";
    }
    else
    {
        ASSERT_TRUE(Silent(Left(), Left().size() - 2 * kFrames, Left().size())) << "the children still sound";
    }

    const size_t stopped = Left().size();
    switch (out)
    {
    case WayOut::StopPlayingID: ZK::SoundEngine::StopPlayingID(id); break;
    case WayOut::StopPlayingIDWithFade: ZK::SoundEngine::StopPlayingID(id, kFadeMs); break;
    case WayOut::StopAllOfObject: ZK::SoundEngine::StopAll(kEmitter); break;
    case WayOut::StopAllOfObjectButOne: ASSERT_NE(PostEvent("Stop_AllButOne", kEmitter), 0u); break;
    }
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kNudgeAfter));
    Nudge(form);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kAfterStop - kNudgeAfter));

    const uint32_t fade = out == WayOut::StopPlayingIDWithFade ? kFadeFrames : 0;
    const std::vector<float> left = Left();
    EXPECT_TRUE(Silent(left, stopped + size_t{fade + 1} * kFrames, left.size())) << "heard after the stop";
    EXPECT_EQ(m_ends, 1u) << "the play's event did not end once";
    EXPECT_LE(m_endFrame, static_cast<long>(stopFrame + fade + 2)) << "the play's event ended late";
    EXPECT_EQ(CZkActiveInstances::PlayContextCount(), 0u) << "a context of the play is left";
    EXPECT_EQ(CZkAudioRenderer::VoiceCount(), 0u) << "a voice of the play is left";
}

std::string StopCaseName(const ::testing::TestParamInfo<StopCase>& info)
{
    static const char* const forms[] = {"Switch", "Layered", "MusicSwitch", "Playlist", "SelfPostingEvent"};
    static const char* const outs[] = {"StopPlayingID", "StopPlayingIDWithFade", "StopAllOfObject",
                                       "StopAllOfObjectButOne"};
    const auto [form, out, stopFrame] = info.param;
    return std::string(forms[static_cast<int>(form)]) + outs[static_cast<int>(out)] +
           (stopFrame == kWhileSounding ? "WhileChildrenSound" : "AfterChildrenEnded");
}

INSTANTIATE_TEST_SUITE_P(Forms, ContinuousPlayStops,
                         ::testing::Combine(::testing::Values(Form::Switch, Form::Layered, Form::MusicSwitch,
                                                              Form::Playlist, Form::SelfPostingEvent),
                                            ::testing::Values(WayOut::StopPlayingID, WayOut::StopPlayingIDWithFade,
                                                              WayOut::StopAllOfObject, WayOut::StopAllOfObjectButOne),
                                            ::testing::Values(kWhileSounding, kChildrenEnded)),
                         StopCaseName);
} // namespace
