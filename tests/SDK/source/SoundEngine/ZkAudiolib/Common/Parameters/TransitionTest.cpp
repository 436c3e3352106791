// Transitions: frame counts, curve values per frame, mirroring, decibel mode, filter mode,
// retargets, pause and resume, user removal and termination.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/ParametersFixture.h"

#include "ZkAudiolib/Common/Parameters/ZkCurveShapes.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"

#include <cmath>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkParamTest::ParametersTest;

// Records every TransUpdateValue call in order, so a test can check the kind, value and done flag
// the manager delivered at each frame.
struct RecordingUser : ZkTransitionUser
{
    struct Value
    {
        uint32_t kind;
        float value;
        bool done;
    };
    // Appends every call, so values.size() is the number of calls this user received.
    void TransUpdateValue(uint32_t kind, float value, bool done) override { values.push_back({kind, value, done}); }
    std::vector<Value> values;
};

class TransitionTest : public ParametersTest
{
protected:
    // Builds a transition whose first user is m_user and adds it to the given list. The default
    // kind 0x100 is what the tests compare delivered kinds against. The result is whatever
    // AddTransition answers, which can be null.
    CZkTransition* Add(float start, float target, ZkTimeMs ms, uint32_t curve, bool dB = false, bool mirror = false,
                       uint32_t list = CZkTransitionMgr::kDefaultList, uint32_t kind = 0x100)
    {
        ZkTransitionParams params;
        params.firstUser = &m_user;
        params.kind = kind;
        params.startValue = start;
        params.targetValue = target;
        params.timeMs = ms;
        params.curve = curve;
        params.dBMode = dB;
        params.mirrorWhenFalling = mirror;
        return g_pTransitionMgr->AddTransition(params, list);
    }
    RecordingUser m_user;
};

TEST_F(TransitionTest, ZeroMillisecondsDeliverTheTargetAtTheFirstFrame)
{
    // A time of 0 ms: the first processed frame must deliver the target with done set, and list 0
    // must then be empty.
    ASSERT_NE(Add(1.0f, 5.0f, 0, 4), nullptr);
    g_pTransitionMgr->ProcessTransitions(1);
    ASSERT_EQ(m_user.values.size(), 1u);
    EXPECT_EQ(m_user.values[0].value, 5.0f);
    EXPECT_TRUE(m_user.values[0].done);
    EXPECT_EQ(m_user.values[0].kind, 0x100u);
    EXPECT_EQ(g_pTransitionMgr->Count(0), 0u);
}

TEST_F(TransitionTest, HundredMillisecondsLastFiveFramesAndFollowTheCurve)
{
    // Each curve runs 100 ms, which the test expects to be 5 frames. Frames 1 to 4 must match
    // CurveShapeValue at the fraction frame / 5 scaled by the segment factor, and frame 5 must
    // deliver exactly 10 with done set.
    for (uint32_t curve : {0u, 1u, 4u, 8u})
    {
        m_user.values.clear();
        // Resetting the current frame makes every pass start at frame 0, so RunFrames(1, 5) covers
        // the whole transition each time.
        g_pTransitionMgr->SetCurrentFrame(0);
        CZkTransition* transition = Add(0.0f, 10.0f, 100, curve);
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->TimeInFrames(), 5u);
        RunFrames(1, 5);
        ASSERT_EQ(m_user.values.size(), 5u);
        for (uint32_t frame = 1; frame <= 4; ++frame)
        {
            const ZkCurveSegmentTerms terms = CurveSegmentTerms(curve, 1.0f, 10.0f);
            EXPECT_FLOAT_EQ(m_user.values[frame - 1].value, CurveShapeValue(curve, frame / 5.0f * terms.factor, 0.0f, terms.delta, 10.0f))
                << "curve " << curve << " frame " << frame;
            EXPECT_FALSE(m_user.values[frame - 1].done);
        }
        EXPECT_EQ(m_user.values[4].value, 10.0f);
        EXPECT_TRUE(m_user.values[4].done);
    }
}

TEST_F(TransitionTest, FallingMirroredCurves)
{
    struct Case
    {
        uint32_t curve;
        bool mirror;
        float start;
        float target;
        uint32_t expected;
    };
    // Expected curve per case: a falling, mirrored curve 1 runs as 7, while rising or unmirrored
    // keeps 1. Curves 3, 5 and 4 are kept when falling and mirrored. Equal start and target gives
    // 8, even from curve 0, and curve 9 gives 0xFFFFFFFF.
    const Case cases[] = {{1, true, 1.0f, 0.0f, 7}, {1, true, 0.0f, 1.0f, 1}, {1, false, 1.0f, 0.0f, 1},
                          {3, true, 1.0f, 0.0f, 3}, {5, true, 1.0f, 0.0f, 5}, {4, true, 1.0f, 0.0f, 4},
                          {0, true, 1.0f, 1.0f, 8}, {9, true, 1.0f, 0.0f, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        CZkTransition* transition = Add(c.start, c.target, 100, c.curve, false, c.mirror);
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->Curve(), c.expected) << c.curve;
    }
    // A falling retarget with curve 1 runs with curve 7 too.
    CZkTransition* transition = Add(0.0f, 1.0f, 100, 1);
    // The transition was added with mirrorWhenFalling off and curve 1, yet the test expects curve
    // 7 once a retarget to -1 makes it fall.
    g_pTransitionMgr->ChangeParameter(transition, 0x100, -1.0f, 100, 1, ZkValueMeaning_Absolute);
    EXPECT_EQ(transition->Curve(), 7u);
}

TEST_F(TransitionTest, CurvesOutsideTheFadeRangeGiveZeroUntilTheEnd)
{
    // 63 ms is 3 frames. Curve 9 (whose Curve() is 0xFFFFFFFF above) delivers 0 at frames 1 and 2
    // instead of a value between 2 and 0. Frame 3 delivers the target 0 with done set.
    ASSERT_NE(Add(2.0f, 0.0f, 63, 9, false, true), nullptr);
    RunFrames(1, 3);
    ASSERT_EQ(m_user.values.size(), 3u);
    EXPECT_EQ(m_user.values[0].value, 0.0f);
    EXPECT_EQ(m_user.values[1].value, 0.0f);
    EXPECT_EQ(m_user.values[2].value, 0.0f);
    EXPECT_TRUE(m_user.values[2].done);
}

TEST_F(TransitionTest, DecibelModeInterpolatesLinearGain)
{
    // With curve 4, frame 5 of 10 is expected at about -6.02 dB, which is 20·log10(0.5): halfway
    // in linear gain, because the gain of -96 dB is negligible beside 1.
    ASSERT_NE(Add(-96.0f, 0.0f, 210, 4, true), nullptr); // 10 frames
    RunFrames(1, 5);
    EXPECT_NEAR(m_user.values[4].value, -6.02f, 0.05f);
    // Frames 6 to 10 finish the transition, and the last value is exactly 0 dB rather than a
    // converted gain.
    RunFrames(6, 10);
    EXPECT_EQ(m_user.values.back().value, 0.0f);
    EXPECT_TRUE(m_user.values.back().done);
}

TEST_F(TransitionTest, OffsetRetargetInDecibels)
{
    CZkTransition* transition = Add(-20.0f, 0.0f, 210, 4, true);
    RunFrames(1, 2);
    // Retarget after frame 2. The offset meaning adds 6 dB to the 0 dB target, and the new 210 ms
    // is again 10 frames, so the transition ends by frame 12.
    g_pTransitionMgr->ChangeParameter(transition, 0x100, 6.0f, 210, 4, ZkValueMeaning_Offset);
    // The fast conversions are each within 0.25 % of the exact gain.
    EXPECT_NEAR(transition->TargetValue(), 6.02f, 0.1f);
    // The interpolation runs on linear gain. 10^(6/20) ≈ 1.995 is within 0.02 of 2.
    EXPECT_NEAR(transition->InterpolationTarget(), 2.0f, 0.02f);
    RunFrames(3, 12);
    EXPECT_NEAR(m_user.values.back().value, 6.02f, 0.1f);
    EXPECT_TRUE(m_user.values.back().done);
}

TEST_F(TransitionTest, FadeRetargetIsNeverLengthened)
{
    // A 10-frame fade of kTransitionKindFadeA from 1 to 0 on list 0.
    CZkTransition* transition = Add(1.0f, 0.0f, 210, 4, false, false, 0, kTransitionKindFadeA);
    RunFrames(1, 4);
    // After 4 of 10 frames, ChangeParameter still answers 48, the frames of the requested 1000 ms.
    // The fade kind keeps the 6 frames it had left, restarted from frame 4.
    EXPECT_EQ(g_pTransitionMgr->ChangeParameter(transition, kTransitionKindFadeA, 0.5f, 1000, 4, ZkValueMeaning_Absolute),
              48u);
    EXPECT_EQ(transition->TimeInFrames(), 6u);
    EXPECT_EQ(transition->StartFrame(), 4u);
    // Another kind: the new time holds.
    g_pTransitionMgr->ChangeParameter(transition, 0x100, 0.5f, 1000, 4, ZkValueMeaning_Absolute);
    EXPECT_EQ(transition->TimeInFrames(), 48u);
}

TEST_F(TransitionTest, FilterModeApproachesTheTarget)
{
    ZkTransitionParams params;
    params.firstUser = &m_user;
    params.startValue = 0.0f;
    params.targetValue = 1.0f;
    params.timeMs = 100;
    // In filter mode, each frame the value moves a fixed share of the remaining distance towards
    // the target. The coefficient is the share left, so from 0 to 1 the value after n frames is 1
    // - c^n.
    params.filterMode = true;
    CZkTransition* transition = g_pTransitionMgr->AddTransition(params);
    ASSERT_NE(transition, nullptr);
    // timeMs is in the denominator of the exponent, so a longer time gives a coefficient nearer 1
    // and a slower approach.
    const float coefficient = std::exp(-(0.104166664f / 100.0f) * 1024.0f);
    EXPECT_FLOAT_EQ(transition->FilterCoefficient(), coefficient);
    RunFrames(1, 2);
    EXPECT_FLOAT_EQ(m_user.values[0].value, 1.0f - coefficient);
    EXPECT_FLOAT_EQ(m_user.values[1].value, 1.0f - coefficient * coefficient);
}

// In dB mode the filter moves the linear gain towards the target's, and the value comes back in
// decibels, as the curves' values do: -40 dB to 0 dB over 500 ms.
TEST_F(TransitionTest, FilterModeInDecibelsFiltersTheLinearGain)
{
    ZkTransitionParams params;
    params.firstUser = &m_user;
    params.startValue = -40.0f;
    params.targetValue = 0.0f;
    params.timeMs = 500;
    params.filterMode = true;
    params.dBMode = true;
    ASSERT_NE(g_pTransitionMgr->AddTransition(params), nullptr);
    // The same coefficient formula at 500 ms, in double for the reference model.
    const double coefficient = std::exp(-(0.104166664 / 500.0) * 1024.0);
    RunFrames(1, 23);
    ASSERT_EQ(m_user.values.size(), 23u);
    for (size_t frame = 0; frame < m_user.values.size(); ++frame)
    {
        // Each step starts from the value delivered before, as the transition does.
        const double previous = frame == 0 ? -40.0 : m_user.values[frame - 1].value;
        // The target gain of 0 dB is 1, so each step shrinks the remaining gain distance (g - 1)
        // by the coefficient.
        const double gain = (std::pow(10.0, previous / 20.0) - 1.0) * coefficient + 1.0;
        // The fast conversions are each within 0.25 % of the exact gain (about 0.03 dB).
        EXPECT_NEAR(m_user.values[frame].value, 20.0 * std::log10(gain), 0.05) << "frame " << frame + 1;
    }
    EXPECT_GT(m_user.values[0].value, -15.0f) << "a first step of a fifth of the way in gain is -14 dB";
    // Frame 24 ends the 500 ms. The value must then be exactly 0 dB with done set, which the
    // exponential approach alone never reaches.
    RunFrames(24, 24);
    EXPECT_EQ(m_user.values.back().value, 0.0f);
    EXPECT_TRUE(m_user.values.back().done);
}

// A paused fade that is retargeted keeps what it had left when it paused: the frames spent paused
// are not counted as run, and it ends as late as the pause shifts it.
TEST_F(TransitionTest, ARetargetedPausedFadeKeepsWhatWasLeftAtItsPause)
{
    g_pTransitionMgr->SetCurrentFrame(0);
    // 10 frames; the pause comes after frame 4.
    CZkTransition* transition = Add(1.0f, 0.0f, 210, 4, false, false, 0, kTransitionKindFadeA); // 10 frames
    RunFrames(1, 4);
    // Pause only requests the pause. Processing the later frames turns the request into Paused,
    // which the next assertion checks.
    g_pTransitionMgr->Pause(transition);
    RunFrames(5, 40);
    ASSERT_EQ(transition->m_pauseState, ZkTransitionPause::Paused);
    // A fade-kind retarget asks for 48 frames but may not run longer than what the fade had left.
    g_pTransitionMgr->ChangeParameter(transition, kTransitionKindFadeA, 0.5f, 1000, 4, ZkValueMeaning_Absolute);
    EXPECT_EQ(transition->TimeInFrames(), 5u) << "frames 5 to 10 were left at the pause";
    // Resume answers the state the transition was in before it, here Paused.
    EXPECT_EQ(g_pTransitionMgr->Resume(transition), ZkTransitionPause::Paused);
    // After the retarget, frames 41 to 45 still run, and frame 46 ends on the new target 0.5.
    RunFrames(41, 45);
    EXPECT_FALSE(m_user.values.back().done);
    RunFrames(46, 46);
    EXPECT_TRUE(m_user.values.back().done);
    EXPECT_EQ(m_user.values.back().value, 0.5f);
}

TEST_F(TransitionTest, PauseAndResumeShiftTheEnd)
{
    g_pTransitionMgr->SetCurrentFrame(0);
    // 4200 ms, 200 frames, on the state list, to show that PauseAll reaches that list too.
    CZkTransition* transition = Add(0.0f, 1.0f, 21 * 200, 4, false, false, CZkTransitionMgr::kStateList);
    RunFrames(1, 99);
    // PauseAll only requests; the next processed frame makes the transition Paused.
    g_pTransitionMgr->PauseAll();
    EXPECT_EQ(transition->m_pauseState, ZkTransitionPause::PauseRequested);
    RunFrames(100, 159);
    EXPECT_EQ(transition->m_pauseState, ZkTransitionPause::Paused);
    EXPECT_EQ(m_user.values.size(), 99u) << "a paused transition is not stepped";
    EXPECT_EQ(g_pTransitionMgr->Resume(transition), ZkTransitionPause::Paused);
    // Frames 1 to 99 gave 99 values and frames 100 to 159 gave none. The other 101 values come
    // from frames 160 to 260, so the end moves from frame 200 to 260, 60 paused frames later.
    RunFrames(160, 259);
    EXPECT_FALSE(m_user.values.back().done);
    RunFrames(260, 260);
    EXPECT_TRUE(m_user.values.back().done);
    EXPECT_EQ(m_user.values.size(), 200u);
}

TEST_F(TransitionTest, PauseStateMachine)
{
    // 1000 ms keeps the transition alive through the whole test.
    CZkTransition* transition = Add(0.0f, 1.0f, 1000, 4);
    g_pTransitionMgr->Pause(transition);
    // A Resume before any frame cancels the request. It answers PauseRequested, and the state goes
    // back to Running without a frame spent paused.
    EXPECT_EQ(g_pTransitionMgr->Resume(transition), ZkTransitionPause::PauseRequested);
    EXPECT_EQ(transition->m_pauseState, ZkTransitionPause::Running);
    g_pTransitionMgr->Pause(transition);
    // Processing frame 1 turns the pending request into Paused.
    RunFrames(1, 1);
    g_pTransitionMgr->Resume(transition);
    // The test expects a Pause straight after a Resume of a paused transition to leave it Paused
    // without another frame.
    g_pTransitionMgr->Pause(transition);
    EXPECT_EQ(transition->m_pauseState, ZkTransitionPause::Paused);
}

TEST_F(TransitionTest, UsersComeAndGo)
{
    CZkTransition* transition = Add(0.0f, 1.0f, 1000, 4);
    RecordingUser second;
    // Adding the same user a second time fails, so each user is called once per frame.
    EXPECT_EQ(g_pTransitionMgr->AddTransitionUser(transition, &second), ZK_Success);
    EXPECT_EQ(g_pTransitionMgr->AddTransitionUser(transition, &second), ZK_Fail);
    RunFrames(1, 1);
    EXPECT_EQ(second.values.size(), 1u);
    // Removing a user that is no longer attached fails.
    EXPECT_EQ(g_pTransitionMgr->RemoveTransitionUser(transition, &m_user), ZK_Success);
    EXPECT_EQ(g_pTransitionMgr->RemoveTransitionUser(transition, &m_user), ZK_Fail);
    EXPECT_EQ(g_pTransitionMgr->RemoveTransitionUser(transition, &second), ZK_Success);
    // With no users left, this frame removes the transition without calling anyone. Both counts
    // stay at 1, and list 0 ends up empty.
    RunFrames(2, 2);
    EXPECT_EQ(m_user.values.size(), 1u);
    EXPECT_EQ(second.values.size(), 1u) << "a transition without users goes without calling anyone";
    EXPECT_EQ(g_pTransitionMgr->Count(0), 0u);
}

TEST_F(TransitionTest, TermDeliversTheFinalValue)
{
    // One transition on the default list and one on the state list. Term must deliver each one's
    // target with done set, in this order, without a frame being processed.
    Add(0.0f, 3.0f, 1000, 4);
    Add(0.0f, 4.0f, 1000, 4, false, false, CZkTransitionMgr::kStateList);
    g_pTransitionMgr->Term();
    ASSERT_EQ(m_user.values.size(), 2u);
    EXPECT_EQ(m_user.values[0].value, 3.0f);
    EXPECT_EQ(m_user.values[1].value, 4.0f);
    EXPECT_TRUE(m_user.values[0].done && m_user.values[1].done);
}

TEST_F(TransitionTest, AllocationFailuresLeaveNothingBehind)
{
    // Fails the 1st, 2nd and then 3rd default-pool allocation while adding. A failed add must
    // leave no transition counted on list 0.
    for (uint32_t nth = 1; nth <= 3; ++nth)
    {
        ZK::MemoryMgr::FaultInjection::FailNth(ZkMemID_Default, nth);
        CZkTransition* transition = Add(0.0f, 1.0f, 100, 4);
        ZK::MemoryMgr::FaultInjection::Disarm();
        // A null result must leave nothing behind. Otherwise the transition loses its only user,
        // so the next frame removes it.
        if (transition == nullptr)
            EXPECT_EQ(g_pTransitionMgr->Count(0), 0u);
        else
            g_pTransitionMgr->RemoveTransitionUser(transition, &m_user);
        // One frame per pass, with rising frame numbers, clears any transition left without users
        // before the next pass.
        RunFrames(nth, nth);
    }
    EXPECT_EQ(g_pTransitionMgr->Count(0), 0u);
}
} // namespace
