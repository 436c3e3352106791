// Playing instances over time: fade-in, the stop fade and the kill at its end, stops without a
// fade, pause fades and pause levels, resumes, starts that are paused or stopped at once, fades
// without a transition, seeks and the actions that reach an instance.
#include "PlaybackFixture.h"
#include "ZkAudiolib/Common/Parameters/CZkTransitionMgr.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"

#include <bit>
#include <cmath>

namespace
{
using namespace ZkPlaybackTest;

// Fixture with two helpers over PlaybackTest. Playing gives an instance whose source has already
// started. Count reads how many voice commands of one kind the recording render side has seen.
class PlayingInstanceFades : public PlaybackTest
{
protected:
    // A started instance whose voice runs (one frame later).
    CZkPlayingInstance* Playing(ZkTimeMs fadeInMs = 0)
    {
        // Make builds the instance for sound node 200, and Activate puts it in play with the given
        // fade-in length. With the default of 0, the fade volume is already 1.0, as the stop-fade
        // test relies on.
        CZkPlayingInstance* instance = Make(LoadSound(200));
        Activate(instance, fadeInMs);
        // The source only starts on the frame after activation. Checking kSourceStarted here makes
        // every test that needs a running voice fail at this point rather than later.
        Frame();
        EXPECT_EQ(instance->SourceState(), CZkPlayingInstance::kSourceStarted);
        return instance;
    }
    // The commands applied to voices since the start, by kind.
    size_t Count(const std::string& what) const { return m_render.Of(what).size(); }
};

TEST_F(PlayingInstanceFades, AFiveHundredMillisecondStopFadeLastsTwentyFourFramesThenKills)
{
    CZkPlayingInstance* instance = Playing();
    EXPECT_EQ(instance->FadeVolume(), 1.0f);
    // A linear 500 ms stop fade with the kill flag set marks the instance as stopping at once. It
    // stays alive until the last frame of the fade.
    instance->StopWithFade(500, ZkCurveInterpolation_Linear, true);
    EXPECT_TRUE((instance->Status() & CZkPlayingInstance::kStatusStopping) != 0);
    // Integer ceiling of the fade length in frames: (500 + 20) / 21 = 520 / 21 = 24.
    const uint32_t frames = (500 + 20) / 21; // ceil(500 / 21)
    ASSERT_EQ(frames, 24u);
    float previous = instance->FadeVolume();
    // Frames 1 to 23 each lower the volume by 1/24; for example, it is 0.5 after frame 12. The
    // instance is not yet killed on any of them.
    for (uint32_t frame = 1; frame < frames; ++frame)
    {
        Frame();
        EXPECT_LT(instance->FadeVolume(), previous) << "frame " << frame;
        EXPECT_NEAR(instance->FadeVolume(), 1.0f - static_cast<float>(frame) / frames, 1e-5f);
        EXPECT_FALSE(instance->IsKilled()) << "frame " << frame;
        previous = instance->FadeVolume();
    }
    // Frame 24 ends the fade. The volume is exactly 0, the kill takes effect and the fade
    // transition is released.
    Frame();
    EXPECT_EQ(instance->FadeVolume(), 0.0f);
    EXPECT_TRUE(instance->IsKilled());
    EXPECT_TRUE(instance->IsDead()) << "its voice ends it";
    EXPECT_EQ(instance->FadeTransition(), nullptr);
    // The fade only marks the gain dirty, and RecomputeGain folds the zero fade volume into the
    // linear gain.
    EXPECT_TRUE(instance->GainDirty());
    instance->RecomputeGain();
    EXPECT_EQ(instance->LinearGain(), 0.0f);

    // Ending the voice queues a command instead of removing the instance. It stays in the active
    // list until FlushCommands applies the queue.
    RecordingRenderSide::EndVoice(instance);
    EXPECT_TRUE(IsActive(instance)) << "destroyed at the next flush";
    CZkActiveInstances::FlushCommands();
    EXPECT_EQ(CZkActiveInstances::ActiveCount(), 0u);
}

TEST_F(PlayingInstanceFades, AFadeInRisesToFullVolume)
{
    // A 100 ms fade-in starts at volume 0 and sets kLimitFadingIn in the limit byte while it runs.
    CZkPlayingInstance* instance = Make(LoadSound(200));
    Activate(instance, 100);
    EXPECT_EQ(instance->FadeVolume(), 0.0f);
    EXPECT_TRUE((instance->LimitByte() & CZkPlayingInstance::kLimitFadingIn) != 0);
    // Four frames reach only 84 ms, so a fifth is needed. After it the volume is 1.0 and the
    // fading-in bit is cleared.
    Frames(5); // ceil(100 / 21)
    EXPECT_EQ(instance->FadeVolume(), 1.0f);
    EXPECT_TRUE((instance->LimitByte() & CZkPlayingInstance::kLimitFadingIn) == 0);
}

TEST_F(PlayingInstanceFades, AStopWithoutFade)
{
    // No source yet: killed at once, even without the flag.
    CZkPlayingInstance* waiting = Make(LoadSound(200));
    Activate(waiting);
    // The kill flag is false, yet the instance is dead: with no source started there is no voice
    // that could stop it later.
    waiting->StopWithFade(0, ZkCurveInterpolation_Linear, false);
    EXPECT_TRUE(waiting->IsDead());

    // Its source started while a fade-in runs: the fade becomes a 0 ms stop fade, the kill comes at
    // its end.
    CZkPlayingInstance* fading = Playing(1000);
    // A running fade-in is not cut off. It is turned into a 0 ms kFadeStop transition, so the kill
    // comes one frame later, when that transition ends.
    fading->StopWithFade(0, ZkCurveInterpolation_Linear, true);
    EXPECT_FALSE(fading->IsKilled());
    ASSERT_NE(fading->FadeTransition(), nullptr);
    EXPECT_EQ(fading->FadeTransition()->Kind(), CZkPlayingInstance::kFadeStop);
    Frame();
    EXPECT_TRUE(fading->IsDead());
    EXPECT_EQ(fading->FadeVolume(), 0.0f);

    // Its source started and nothing fades: with the flag, silenced and killed with a plain stop.
    CZkPlayingInstance* plain = Playing();
    // No fade is running and the kill flag is set, so the stop is immediate: volume 0 and dead on
    // return.
    plain->StopWithFade(0, ZkCurveInterpolation_Linear, true);
    EXPECT_TRUE(plain->IsDead());
    EXPECT_EQ(plain->FadeVolume(), 0.0f);
    // The mask keeps the request bit and the end-reason bits. The expected value is the request
    // bit alone, that is, reason 0.
    EXPECT_EQ(plain->StopByte() & (CZkPlayingInstance::kStopRequested | CZkPlayingInstance::kStopReasonMask),
              CZkPlayingInstance::kStopRequested)
        << "stop requested with end reason 0";

    // Without the flag its voice stops it (at its stop point).
    CZkPlayingInstance* kept = Playing();
    // Without the kill flag, a running instance only enters the stopping status and is left for
    // its voice to end.
    kept->StopWithFade(0, ZkCurveInterpolation_Linear, false);
    EXPECT_FALSE(kept->IsKilled());
    EXPECT_TRUE((kept->Status() & CZkPlayingInstance::kStatusStopping) != 0);

    // A paused instance stops at once, fade or not.
    CZkPlayingInstance* paused = Playing();
    // A 0 ms pause takes effect at once. The 2000 ms stop fade that follows is not run, because a
    // paused instance stops immediately.
    paused->Pause(0, ZkCurveInterpolation_Linear);
    paused->StopWithFade(2000, ZkCurveInterpolation_Linear, false);
    EXPECT_TRUE(paused->IsDead());
}

TEST_F(PlayingInstanceFades, APauseFadeThatCompletesPausesWithoutASecondVoiceCommand)
{
    CZkPlayingInstance* instance = Playing();
    // The pause count rises at once, but IsPaused only turns true at the end of the 100 ms fade.
    instance->Pause(100, ZkCurveInterpolation_Linear);
    EXPECT_FALSE(instance->IsPaused()) << "paused at the end of the fade";
    EXPECT_EQ(instance->PauseCount(), 1u);
    // Four frames (84 ms) leave some pause volume. The fifth frame completes the fade, sets the
    // paused state and frees the pause transition.
    Frames(4);
    EXPECT_GT(instance->PauseVolume(), 0.0f);
    Frame();
    EXPECT_TRUE(instance->IsPaused());
    EXPECT_EQ(instance->PauseVolume(), 0.0f);
    EXPECT_EQ(instance->PauseTransition(), nullptr);
    Frames(2);
    EXPECT_EQ(Count("pause"), 0u) << "the voice follows the instance's pause; no command is queued";
    EXPECT_EQ(ZkVoiceLists::QueuedCount(), 0u);

    // Resume clears the paused state at once. The resume command reaches the voice on the next
    // frame, and the pause volume climbs back to 1.0 over the 5 frames of a 100 ms fade.
    instance->Resume(100, ZkCurveInterpolation_Linear, false);
    EXPECT_FALSE(instance->IsPaused());
    Frame();
    EXPECT_EQ(Count("resume"), 1u);
    Frames(5);
    EXPECT_EQ(instance->PauseVolume(), 1.0f);
}

TEST_F(PlayingInstanceFades, TwoPausesNeedTwoResumesUnlessTheResumeAsksForAllLevels)
{
    CZkPlayingInstance* instance = Make(LoadSound(200));
    // With voices not ready, the voice is still pending after the frame. Pauses and resumes are
    // then recorded as commands to apply once it is ready.
    m_render.voicesReady = false;
    Activate(instance);
    Frame(); // a voice is pending: the pauses are commands
    instance->Pause(0, ZkCurveInterpolation_Linear);
    instance->Pause(0, ZkCurveInterpolation_Linear);
    EXPECT_EQ(instance->PauseCount(), 2u);
    EXPECT_TRUE(instance->IsPaused());
    // A plain resume removes one level only. The instance stays paused until the count is back at
    // 0.
    instance->Resume(0, ZkCurveInterpolation_Linear, false);
    EXPECT_TRUE(instance->IsPaused()) << "one level left";
    EXPECT_EQ(instance->PauseCount(), 1u);
    instance->Resume(0, ZkCurveInterpolation_Linear, false);
    EXPECT_FALSE(instance->IsPaused());
    EXPECT_EQ(instance->PauseVolume(), 1.0f);

    instance->Pause(0, ZkCurveInterpolation_Linear);
    instance->Pause(0, ZkCurveInterpolation_Linear);
    instance->Pause(0, ZkCurveInterpolation_Linear);
    // Passing true for the last argument clears all three levels at once.
    instance->Resume(0, ZkCurveInterpolation_Linear, true);
    EXPECT_FALSE(instance->IsPaused()) << "every level at once";
    EXPECT_EQ(instance->PauseCount(), 0u);

    // Making the voice ready lets the next frame start it and apply the recorded commands. Only
    // changes between playing and paused count: each sequence gives one pause (0 to 1) and one
    // resume (back to 0), so there are 2 of each.
    m_render.VoiceOf(instance).ready = true;
    Frame();
    EXPECT_EQ(m_render.Of("start").size(), 1u);
    EXPECT_EQ(Count("pause"), 2u) << "one pause command per pause that took effect";
    EXPECT_EQ(Count("resume"), 2u);
}

TEST_F(PlayingInstanceFades, PlaysThatStartPausedOrStopAtOnce)
{
    CZkSoundNode* sound = LoadSound(200);
    CZkPlayingInstance* paused = Make(sound);
    // A 200 ms fade-in with start-paused set gives pause count 1. The fade-in transition is held
    // in PauseRequested, so the fade volume stays 0.
    Activate(paused, 200, true);
    EXPECT_TRUE(paused->IsPaused());
    EXPECT_EQ(paused->PauseCount(), 1u);
    ASSERT_NE(paused->FadeTransition(), nullptr);
    EXPECT_EQ(paused->FadeTransition()->m_pauseState, ZkTransitionPause::PauseRequested)
        << "its fade-in waits";
    Frame();
    // The first frame starts the voice and then pauses it, with exactly one command each, both for
    // this instance.
    EXPECT_EQ(m_render.Of("start"), std::vector<CZkPlayingInstance*>{paused});
    EXPECT_EQ(m_render.Of("pause"), std::vector<CZkPlayingInstance*>{paused})
        << "play paused: start, then pause";
    EXPECT_EQ(paused->FadeVolume(), 0.0f);

    CZkPlayingInstance* stopped = Make(sound);
    // With kStartAndStop the stop follows right after the start, so the instance is already dead
    // when Activate returns.
    stopped->SetRequestedStartState(CZkPlayingInstance::kStartAndStop);
    Activate(stopped);
    EXPECT_TRUE(stopped->IsDead()) << "stopped right after its start";
}

TEST_F(PlayingInstanceFades, AFadeWithoutATransitionTakesItsEndValueAtOnce)
{
    CZkPlayingInstance* instance = Playing();
    {
        // Every allocation from the first onward fails, so no fade transition can be made. The
        // stop then applies its end value of 0 at once and, even without the kill flag, leaves the
        // instance dead.
        ScopedAllocationFailure noTransition(ZkMemID_Default, 1, ScopedAllocationFailure::Mode::FromNth);
        instance->StopWithFade(500, ZkCurveInterpolation_Linear, false);
    }
    EXPECT_EQ(instance->FadeVolume(), 0.0f);
    EXPECT_TRUE(instance->IsDead());
}

TEST_F(PlayingInstanceFades, SeeksAndLoopingStops)
{
    CZkPlayingInstance* instance = Playing();
    // 500 ms is half a second of samples at the engine rate, e.g. 24000 at 48000 Hz. The seek is
    // stored by samples, and the true argument sets kLimitSeekOption.
    instance->SeekToTime(500.0f, true);
    EXPECT_EQ(instance->SeekPosition(), ZkAudioSettings::SampleRate() / 2);
    EXPECT_EQ(instance->StopByte() & CZkPlayingInstance::kSeekMask, CZkPlayingInstance::kSeekBySamples);
    EXPECT_TRUE((instance->LimitByte() & CZkPlayingInstance::kLimitSeekOption) != 0);
    // SeekToSamples takes no option argument and clears that bit again.
    instance->SeekToSamples(1234);
    EXPECT_EQ(instance->SeekPosition(), 1234u);
    EXPECT_TRUE((instance->LimitByte() & CZkPlayingInstance::kLimitSeekOption) == 0);
    // A percent seek stores the float's bits in the same position field, which is why the test
    // reads it back with bit_cast.
    instance->SeekToPercent(0.25f, true);
    EXPECT_EQ(std::bit_cast<float>(instance->SeekPosition()), 0.25f);
    EXPECT_EQ(instance->StopByte() & CZkPlayingInstance::kSeekMask, CZkPlayingInstance::kSeekByPercent);
    instance->StopLooping();
    EXPECT_EQ(instance->LoopCount(), 1u);
    // Three seeks were made, and the frame delivers three reevaluate commands. StopLooping, which
    // set the loop count to 1, shows up as one stop-source command.
    Frame();
    EXPECT_EQ(Count("reevaluate"), 3u);
    EXPECT_EQ(Count("stop source"), 1u);
}

TEST_F(PlayingInstanceFades, ActionsReachTheInstancesTheyName)
{
    CZkPlayingInstance* instance = Playing();
    // A second game object, id 99, gives an action a target other than this instance's object.
    CZkRegisteredObj* other = Register(99);
    ZkActionParams params;
    params.code = ZkActionCode_Pause;
    params.gameObject = other;
    // An action aimed at another game object still returns ZK_Success, but leaves this instance
    // unpaused.
    EXPECT_EQ(instance->ExecuteAction(params), ZK_Success);
    EXPECT_FALSE(instance->IsPaused()) << "another game object";
    params.gameObject = nullptr;
    // Playing id 2 does not match this instance's, so the pause again does not reach it.
    params.playingID = 2;
    instance->ExecuteAction(params);
    EXPECT_FALSE(instance->IsPaused()) << "another playing id";
    params.playingID = 0;
    // With no game object and playing id 0, the action matches this instance. Broadcasting it
    // twice gives two pause levels.
    CZkActiveInstances::BroadcastAction(params);
    CZkActiveInstances::BroadcastAction(params);
    EXPECT_TRUE(instance->IsPaused());
    EXPECT_EQ(instance->PauseCount(), 2u);
    params.code = ZkActionCode_Resume;
    // resumeAllPauses clears both levels with a single resume.
    params.resumeAllPauses = true;
    instance->ExecuteAction(params);
    EXPECT_FALSE(instance->IsPaused());
    // After the notification, two voice commands are queued: the resume, then a stop of the source
    // as looping ends.
    params.code = ZkActionCode_TargetNotification;
    instance->ExecuteAction(params);
    EXPECT_EQ(ZkVoiceLists::QueuedCount(), 2u) << "resume, then stop the source (looping ends)";
    params.code = ZkActionCode_Stop;
    // A stop that names the instance's own game object reaches it and leaves it dead.
    params.gameObject = m_object;
    instance->ExecuteAction(params);
    EXPECT_TRUE(instance->IsDead());
}
} // namespace
