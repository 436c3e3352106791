// A sample-accurate dynamic sequence of two streamed sounds with a virtual behaviour below the
// volume threshold: the first item (0.3 s) is heard to its end; the second item's file is held back
// until frame 24, so that the follow-up takes over the voice before its stream has read a byte; the
// sequence is lowered under the threshold at frame 18, while the follow-up still waits, and raised
// at frame 45. The follow-up is heard once raised, where its behaviour puts it: from its start when
// it comes back from its start or resumes (it never played), in step with the play never lowered
// when it comes back from the elapsed time; and the sequence ends once the second item has played
// out. A waiting source sent virtual stopped its stream before its first read and was never heard.
//
// Heard on a virtual speaker in real time over a stream device whose reads complete before each
// frame but for the held file's (HeldFilesEngineFixture.h): a stream's first read comes in the frame
// that asks for it or up to two frames later, so two plays may lie a few frames apart.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"

#include <ZK/SoundEngine/Common/ZkDynamicSequence.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>
#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkHeldFilesTest::HeldFilesEngineTest;
using namespace ZkBelowThresholdTest;
namespace Sequence = ZK::SoundEngine::DynamicSequence;

constexpr uint32_t kFrames = HeldFilesEngineTest::kFrameSamples;
constexpr ZkGameObjectID kEmitter = 7;
constexpr ZkUniqueID kVolumeParameter = 7100;
constexpr ZkUniqueID kFirstItem = 220;   // 0.3 s: it ends in frame 14
constexpr ZkUniqueID kSecondItem = 221;  // 1 s
constexpr uint32_t kSecondFile = 141;
constexpr uint32_t kReleaseFrame = 24;
constexpr uint32_t kLowerFrame = 18;
constexpr uint32_t kRaiseFrame = 45;
constexpr uint32_t kGlideFrames = 2;      // a gain change may glide over a frame
constexpr uint32_t kReadJitterFrames = 3; // how far apart two plays' streams may start
constexpr uint32_t kComparedFrames = 2;
constexpr uint32_t kPlayFrames = 110;

// The two items, streamed tones with noise, bound to the volume parameter (-120 dB at 0, 0 dB at
// 100), with the behaviour.
std::string LateFollowUpBank(Behaviour behaviour)
{
    const auto file = [](uint32_t id, const char* seconds, int hz) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "seconds": )" + seconds +
               R"(, "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}})";
    };
    const auto sound = [behaviour](ZkUniqueID id, uint32_t media) {
        return R"({"type": "sound", "id": )" + std::to_string(id) + R"(, "media": )" + std::to_string(media) +
               R"(, "stream_type": 2, "bus": "Effects", "limit_flags": 16, )" + BehaviourKeys(behaviour) +
               R"(, "rtpc": [{"parameter": )" + std::to_string(kVolumeParameter) +
               R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}]})";
    };
    return R"({"name": "LateFollowUp.bnk", "streamed": [)" + file(140, "0.3", 500) + ", " +
           file(kSecondFile, "1.0", 700) +
           R"(], "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           sound(kFirstItem, 140) + ", " + sound(kSecondItem, kSecondFile) + "]}]}";
}

class ThreadedLateFollowUpVirtual : public HeldFilesEngineTest, public ::testing::WithParamInterface<Behaviour>
{
protected:
    void SetUp() override
    {
        HeldFilesEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithBank("LateFollowUp.bnk", LateFollowUpBank(GetParam()), false));
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<ThreadedLateFollowUpVirtual*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent && self.m_endFrame < 0)
            self.m_endFrame = self.m_frame;
    }

    // Channel 0 of one play of the sequence from its start, the second item's file held back until
    // kReleaseFrame; lowered from kLowerFrame to kRaiseFrame when lower.
    std::vector<float> Play(bool lower)
    {
        TakeLeft();
        m_endFrame = -1;
        m_hook.HoldFile(kSecondFile, true);
        const ZkPlayingID id = Sequence::Open(kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this,
                                              Sequence::DynamicSequenceType_SampleAccurate);
        EXPECT_NE(id, 0u);
        Sequence::Playlist* playlist = Sequence::LockPlaylist(id);
        EXPECT_NE(playlist, nullptr);
        if (playlist != nullptr)
        {
            EXPECT_EQ(playlist->Enqueue(kFirstItem), ZK_Success);
            EXPECT_EQ(playlist->Enqueue(kSecondItem), ZK_Success);
        }
        EXPECT_EQ(Sequence::UnlockPlaylist(id), ZK_Success);
        EXPECT_EQ(Sequence::Play(id), ZK_Success);
        EXPECT_EQ(Sequence::Close(id), ZK_Success);
        for (m_frame = 0; m_frame < static_cast<long>(kPlayFrames); ++m_frame)
        {
            const auto frame = static_cast<uint32_t>(m_frame);
            if (lower && (frame == kLowerFrame || frame == kRaiseFrame))
            {
                EXPECT_EQ(SetRTPCValue(kVolumeParameter, frame == kLowerFrame ? 0.0f : 100.0f), ZK_Success);
            }
            if (frame == kReleaseFrame)
                m_hook.HoldFile(kSecondFile, false);
            EXPECT_NO_FATAL_FAILURE(Frame());
        }
        std::vector<float> left = TakeLeft();
        StopAll();
        for (uint32_t frame = 0; frame < 4; ++frame)
            EXPECT_NO_FATAL_FAILURE(Frame());
        return left;
    }

    long m_frame = 0;
    long m_endFrame = -1;
};

// The first sample at or after from that sounds (size: none).
size_t StartOfSound(const std::vector<float>& left, size_t from)
{
    while (from < left.size() && std::fabs(left[from]) <= kSampleTolerance)
        ++from;
    return from;
}

size_t EndOfSound(const std::vector<float>& left)
{
    size_t end = left.size();
    while (end > 0 && std::fabs(left[end - 1]) <= kSampleTolerance)
        --end;
    return end;
}

TEST_P(ThreadedLateFollowUpVirtual, AFollowUpStillWaitingForItsFileWhenLoweredIsHeardOnceRaised)
{
    const std::vector<float> reference = Play(false);
    const long referenceEndFrame = m_endFrame;
    const std::vector<float> heard = Play(true);
    const long heardEndFrame = m_endFrame;
    ASSERT_EQ(reference.size(), size_t{kPlayFrames} * kFrames);
    ASSERT_EQ(heard.size(), reference.size());
    ASSERT_NE(referenceEndFrame, -1) << "the play never lowered did not end";

    // The second item in the play never lowered: after the first item's end and the held file.
    const size_t firstEnd = StartOfSound(reference, 0) + 14400;
    const size_t secondStart = StartOfSound(reference, firstEnd + kFrames);
    ASSERT_LT(secondStart, reference.size()) << "the second item was never heard in the play never lowered";

    const size_t raised = size_t{kRaiseFrame} * kFrames;
    ASSERT_TRUE(Silent(heard, size_t{kLowerFrame + kGlideFrames} * kFrames, raised)) << "heard while lowered";
    const size_t back = StartOfSound(heard, raised);
    ASSERT_LE(back, raised + size_t{kGlideFrames + kReadJitterFrames} * kFrames) << "the follow-up was never heard once raised";
    const size_t compared = back + kFrames;
    const size_t count = size_t{kComparedFrames} * kFrames;
    const long found = FoundAt(heard, reference, compared, count);
    ASSERT_NE(found, -1) << "what is heard once raised is not the second item";
    const bool fromItsStart = GetParam() != Behaviour::VirtualFromElapsedTime;
    // From its start: the second item's first samples; from the elapsed time: in step with the play
    // never lowered, but for the reads.
    const long expected =
        fromItsStart ? static_cast<long>(secondStart + (compared - back)) : static_cast<long>(compared);
    const long tolerance = static_cast<long>(fromItsStart ? kFrames : size_t{kReadJitterFrames} * kFrames);
    EXPECT_LE(std::labs(found - expected), tolerance)
        << "back at " << back << ", found at " << found << " of the play never lowered, expected " << expected;
    // Then played out, and the sequence ends with it.
    const size_t heardEnd = EndOfSound(heard);
    EXPECT_EQ(static_cast<long>(heardEnd - compared), static_cast<long>(EndOfSound(reference)) - found)
        << "the second item was not played to its end";
    ASSERT_NE(heardEndFrame, -1) << "the sequence never ended";
    EXPECT_LE(std::labs(heardEndFrame - static_cast<long>(heardEnd / kFrames)), static_cast<long>(kGlideFrames))
        << "the sequence did not end with its sound";
}

INSTANTIATE_TEST_SUITE_P(ThreadedBehaviours, ThreadedLateFollowUpVirtual,
                         ::testing::Values(Behaviour::VirtualFromStart, Behaviour::VirtualFromElapsedTime,
                                           Behaviour::VirtualResume),
                         [](const ::testing::TestParamInfo<Behaviour>& info) { return BehaviourName(info.param); });
} // namespace
