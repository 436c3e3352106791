// A sample-accurate dynamic sequence of two streamed sounds that continue to play below the
// volume threshold, lowered under it by a game parameter while its first item plays and raised
// again while its second plays: the second item plays on below the threshold as it would have been
// heard, so that once raised it is heard where a play never lowered is, and ends with it. The
// second item's file comes in time, or is held back past the first item's end, so that the
// follow-up takes over the voice before its stream has read a byte and is prepared on the voice's
// next frames.
//
// Heard on a virtual speaker in real time over a stream device whose reads complete before each
// frame but for the held file's. A stream's first read comes in the frame that asks for it or up to
// two frames later (the first item's, and the late second item's once its file is let go), so two
// plays may lie a few frames apart: what is heard once raised is found in the play never lowered
// as far before that play's end as it lies before its own end.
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
constexpr uint32_t kLowerFrame = 3;
constexpr uint32_t kReleaseFrame = 24;   // a held file comes ten frames after the first item's end
constexpr uint32_t kRaiseFrame = 50;
constexpr uint32_t kGlideFrames = 2;     // a gain change may glide over a frame
constexpr uint32_t kComparedFrames = 2;
constexpr uint32_t kReadJitterFrames = 3;  // how far apart two plays' streams may start
constexpr uint32_t kPlayFrames = 80;

// The two items, streamed tones with noise, bound to the volume parameter (-120 dB at 0, 0 dB at
// 100) and continuing to play below the threshold.
std::string FollowUpBank()
{
    const auto file = [](uint32_t id, const char* seconds, int hz) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "seconds": )" + seconds +
               R"(, "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}})";
    };
    const auto sound = [](ZkUniqueID id, uint32_t media) {
        return R"({"type": "sound", "id": )" + std::to_string(id) + R"(, "media": )" + std::to_string(media) +
               R"(, "stream_type": 2, "bus": "Effects", "below_threshold": 0,
                  "rtpc": [{"parameter": )" + std::to_string(kVolumeParameter) +
               R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}]})";
    };
    return R"({"name": "FollowUp.bnk", "streamed": [)" + file(140, "0.3", 500) + ", " + file(kSecondFile, "1.0", 700) +
           R"(], "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           sound(kFirstItem, 140) + ", " + sound(kSecondItem, kSecondFile) + "]}]}";
}

class ThreadedFollowUpBelowThreshold : public HeldFilesEngineTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HeldFilesEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithBank("FollowUp.bnk", FollowUpBank(), false));
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }

    // Channel 0 of one play of the sequence from its start; lowered from kLowerFrame to kRaiseFrame
    // when lower; the second item's file held back until kReleaseFrame when the case says so.
    std::vector<float> Play(bool lower)
    {
        const bool late = GetParam();
        TakeLeft();
        m_hook.HoldFile(kSecondFile, late);
        const ZkPlayingID id = Sequence::Open(kEmitter, 0, nullptr, nullptr, Sequence::DynamicSequenceType_SampleAccurate);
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
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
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
};

// Where the sound of a play ends: the sample after its last one that is not silent.
size_t EndOfSound(const std::vector<float>& left)
{
    size_t end = left.size();
    while (end > 0 && std::fabs(left[end - 1]) <= kSampleTolerance)
        --end;
    return end;
}

TEST_P(ThreadedFollowUpBelowThreshold, AFollowUpItemPlaysOnBelowTheThresholdAndIsHeardInStepOnceRaised)
{
    const std::vector<float> reference = Play(false);
    const std::vector<float> heard = Play(true);
    ASSERT_EQ(reference.size(), size_t{kPlayFrames} * kFrames);
    ASSERT_EQ(heard.size(), reference.size());
    const size_t from = size_t{kRaiseFrame + kGlideFrames} * kFrames;
    const size_t count = size_t{kComparedFrames} * kFrames;
    ASSERT_FALSE(Silent(reference, from, from + count)) << "the play never lowered does not sound after the raise";
    ASSERT_FALSE(Silent(heard, from, from + count)) << "nothing heard once raised";
    // The second item went on below the threshold, neither held back nor cut: once raised it is
    // as far from its end as the play never lowered, which ends when it does but for the reads.
    const size_t referenceEnd = EndOfSound(reference);
    const size_t heardEnd = EndOfSound(heard);
    const long found = FoundAt(heard, reference, from, count);
    const std::string where = "found at " + std::to_string(found) + " of the play never lowered (-1: nowhere), which ends at " +
                              std::to_string(referenceEnd) + "; heard from " + std::to_string(from) + ", ending at " +
                              std::to_string(heardEnd);
    EXPECT_EQ(found, static_cast<long>(from + referenceEnd) - static_cast<long>(heardEnd)) << where;
    EXPECT_LE(std::max(referenceEnd, heardEnd) - std::min(referenceEnd, heardEnd), size_t{kReadJitterFrames} * kFrames)
        << "the second item did not end when it would have: " << where;
}

INSTANTIATE_TEST_SUITE_P(ThreadedSecondFile, ThreadedFollowUpBelowThreshold, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Late" : "InTime"; });
} // namespace
