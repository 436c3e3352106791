// A music segment of two tracks whose clips stream the same media from two loose files, heard on a
// virtual speaker in real time over a stream device whose reads complete at once, but for a file
// the test holds back. Played once with nothing held, the two
// clips sound together, each sample twice; played again with the second file held back past its
// clip's deadline, both clips wait (they start as one launch), and once the reads come each clip
// takes up its place in the segment: from then on every sample is the reference's or half of it
// (one clip sounding), sample for sample. A clip that went on from where its source stood would
// sound late by the time it was held.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"

#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkHeldFilesTest::HeldFilesEngineTest;

constexpr uint32_t kFrames = HeldFilesEngineTest::kFrameSamples;
constexpr ZkGameObjectID kEmitter = 7;
constexpr ZkUniqueID kPlaySegment = 930;
constexpr uint32_t kFirstFile = 121;  // the first track's loose file
constexpr uint32_t kSecondFile = 122; // the second track's, held back in the second play
// Frames the second file is held back: past its stream's deadline (380 ms, 18 frames), short of
// the point where its voice would give up on it.
constexpr uint32_t kHeldFrames = 28;
constexpr uint32_t kPlayFrames = 90; // of a 2.5 s segment

// Both tracks stream a tone with noise (no two stretches alike) from files of their own with the
// same bytes; the segment plays them together from its start, with a look-ahead of 200 ms.
std::string BankDescription()
{
    const std::string wave = R"("encoding": "adpcm", "wave": {"rate": 48000, "channels": 1, "seconds": 2.5,
                                 "parts": [{"tone": 700, "amp": 0.3}, {"noise": 0.1, "seed": 5}]})";
    auto track = [](int id, uint32_t file)
    {
        return R"({"type": "music_track", "id": )" + std::to_string(id) +
               R"(, "bus": "Master Audio Bus", "look_ahead_ms": 200,
                   "sources": [{"source": )" + std::to_string(file) + R"(, "codec": "adpcm", "stream_type": 2}],
                   "clips": [{"subtrack": 0, "source": )" + std::to_string(file) +
               R"(, "position_ms": 0.0, "duration_ms": 2500.0}]})";
    };
    return R"({"name": "StarvedClip.bnk",
        "streamed": [{"id": )" + std::to_string(kFirstFile) + ", " + wave + R"(}, {"id": )" +
           std::to_string(kSecondFile) + ", " + wave + R"(}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           track(531, kFirstFile) + ", " + track(532, kSecondFile) + R"(,
            {"type": "music_segment", "id": 530, "bus": "Master Audio Bus", "children": [531, 532],
             "duration_ms": 2500.0, "grid": {"tempo": 120.0, "own": 1},
             "markers": [{"id": 5301, "position_ms": 0.0}, {"id": 5302, "position_ms": 2500.0}]},
            {"type": "action", "id": 630, "action": "play", "target": 530},
            {"type": "event", "id": )" + std::to_string(kPlaySegment) + R"(, "actions": [630]}]}]})";
}

class ThreadedStarvedClip : public HeldFilesEngineTest
{
protected:
    void SetUp() override
    {
        HeldFilesEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithBank("StarvedClip.bnk", BankDescription(), true));
        ASSERT_EQ(m_hook.FileBytes(kFirstFile), m_hook.FileBytes(kSecondFile));
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }

    // Channel 0 of what the segment's play sounded on the speaker, from the frame of its post on.
    std::vector<float> Play(uint32_t heldFrames)
    {
        TakeLeft();
        if (heldFrames > 0)
            m_hook.HoldFile(kSecondFile, true);
        EXPECT_NE(PostEvent(kPlaySegment, kEmitter), 0u);
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
            if (frame == heldFrames && heldFrames > 0)
                m_hook.HoldFile(kSecondFile, false);
            Frame();
        }
        StopAll();
        for (uint32_t frame = 0; frame < 4; ++frame)
            Frame();
        return TakeLeft();
    }
};

TEST_F(ThreadedStarvedClip, ALateClipPlaysAtItsSegmentsPositionInStepWithTheOtherTrack)
{
    const std::vector<float> together = Play(0);
    const std::vector<float> late = Play(kHeldFrames);
    const size_t length = std::min(together.size(), late.size());
    ASSERT_GT(length, size_t{kPlayFrames - 4} * kFrames);

    // The same frames from the post on: the segment stands at the same place in both plays. The
    // two clips start as one launch: the held file holds both, and nothing sounds while it is held.
    constexpr float kTolerance = 1e-6f;
    const auto heard = [&](size_t i) { return late[i] != 0.0f; };
    size_t firstHeard = 0;
    while (firstHeard < length && !heard(firstHeard))
        ++firstHeard;
    EXPECT_GE(firstHeard, size_t{kHeldFrames} * kFrames) << "a clip sounded while the file was held";

    // Once they come, each clip plays at the segment's position: every sample is the reference's
    // (both clips) or half of it (one clip, the samples being the same on both tracks), but in the
    // buffer in which a clip starts (a start may ramp within it).
    const auto one = [&](size_t i) { return std::fabs(late[i] - 0.5f * together[i]) <= kTolerance; };
    const auto both = [&](size_t i) { return std::fabs(late[i] - together[i]) <= kTolerance; };
    size_t bothFrom = firstHeard;
    while (bothFrom < length && !(both(bothFrom) && !one(bothFrom)))
        ++bothFrom;
    EXPECT_LT(bothFrom, size_t{kPlayFrames - 20} * kFrames) << "the clips never sounded together";
    const size_t bothBuffer = bothFrom / kFrames * kFrames;
    size_t differing = 0;
    size_t firstDiffering = 0;
    for (size_t i = (firstHeard / kFrames + 1) * kFrames; i < length; ++i)
    {
        if (i >= bothBuffer - kFrames && i < bothBuffer + kFrames)
            continue;
        if (!(i < bothFrom ? one(i) : both(i)) && differing++ == 0)
            firstDiffering = i;
    }
    EXPECT_EQ(differing, 0u) << "out of step from sample " << firstDiffering << " (the clips came at "
                             << firstHeard << " and " << bothFrom << ")";
}
} // namespace
