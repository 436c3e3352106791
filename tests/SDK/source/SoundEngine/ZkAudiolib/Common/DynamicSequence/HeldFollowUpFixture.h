// Shared by the tests that hear a sample-accurate dynamic sequence of two streamed sounds lowered
// under the volume threshold and raised again: the first item a 0.3-second tone with noise (it ends
// in frame 14), the second a 1-second one whose file the test may hold back, both bound to a volume
// parameter (-120 dB at 0, 0 dB at 100) and taken below the threshold by the behaviour of the case.
//
// Heard on a virtual speaker in real time over a stream device whose reads complete before each
// frame but for the held file's (HeldFilesEngineFixture.h). A stream's first read comes in the frame
// that asks for it or up to two frames later, so two plays may lie a few frames apart.
#pragma once

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkDynamicSequence.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>
#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <string>
#include <vector>

namespace ZkHeldFollowUpTest
{
using ZkBelowThresholdTest::Behaviour;
using ZkHeldFilesTest::HeldFilesEngineTest;

constexpr uint32_t kFrames = HeldFilesEngineTest::kFrameSamples;
constexpr ZkGameObjectID kEmitter = 7;
constexpr ZkUniqueID kVolumeParameter = 7100;
constexpr ZkUniqueID kFirstItem = 220;   // 0.3 s: it ends in frame 14
constexpr ZkUniqueID kSecondItem = 221;  // 1 s
constexpr uint32_t kFirstItemSamples = 14400;
constexpr uint32_t kSecondFile = 141;
constexpr uint32_t kGlideFrames = 2;      // a gain change may glide over a frame
constexpr uint32_t kReadJitterFrames = 3; // how far apart two plays' streams may start
constexpr long kNoEnd = -1;

// When a play is lowered and raised, and when the second item's file is let go (a file held back
// past the first item's end lets the follow-up take over the voice before its stream read a byte).
struct FollowUpTimeline
{
    uint32_t lowerFrame;
    uint32_t raiseFrame;
    uint32_t releaseFrame;
    uint32_t playFrames;
};

// The two streamed items with the behaviour below the threshold.
inline std::string FollowUpBank(Behaviour behaviour)
{
    const auto file = [](uint32_t id, const char* seconds, int hz) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "seconds": )" + seconds +
               R"(, "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}})";
    };
    const auto sound = [behaviour](ZkUniqueID id, uint32_t media) {
        return R"({"type": "sound", "id": )" + std::to_string(id) + R"(, "media": )" + std::to_string(media) +
               R"(, "stream_type": 2, "bus": "Effects", "limit_flags": 16, )" +
               ZkBelowThresholdTest::BehaviourKeys(behaviour) + R"(, "rtpc": [{"parameter": )" +
               std::to_string(kVolumeParameter) + R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}]})";
    };
    return R"({"name": "FollowUp.bnk", "streamed": [)" + file(140, "0.3", 500) + ", " + file(kSecondFile, "1.0", 700) +
           R"(], "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           sound(kFirstItem, 140) + ", " + sound(kSecondItem, kSecondFile) + "]}]}";
}

class HeldFollowUpTest : public HeldFilesEngineTest
{
protected:
    void StartSequenceEngine(Behaviour behaviour)
    {
        ASSERT_NO_FATAL_FAILURE(StartWithBank("FollowUp.bnk", FollowUpBank(behaviour), false));
        ASSERT_EQ(ZK::SoundEngine::RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }

    // Channel 0 of one play of the sequence from its start, lowered and raised as the timeline says
    // when lower, the second item's file held back until its release frame when late. The frame in
    // which the sequence's event ended is left in endFrame (kNoEnd: not within the play's frames),
    // the first frame in which it was heard while its play was counted virtual in
    // heardCountedVirtualFrame (kNoEnd: none).
    std::vector<float> PlaySequence(const FollowUpTimeline& timeline, bool lower, bool late)
    {
        namespace Sequence = ZK::SoundEngine::DynamicSequence;
        TakeLeft();
        endFrame = kNoEnd;
        heardCountedVirtualFrame = kNoEnd;
        std::vector<float> left;
        m_hook.HoldFile(kSecondFile, late);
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
        for (m_frame = 0; m_frame < static_cast<long>(timeline.playFrames); ++m_frame)
        {
            const auto frame = static_cast<uint32_t>(m_frame);
            if (lower && (frame == timeline.lowerFrame || frame == timeline.raiseFrame))
            {
                EXPECT_EQ(ZK::SoundEngine::SetRTPCValue(kVolumeParameter, frame == timeline.lowerFrame ? 0.0f : 100.0f),
                          ZK_Success);
            }
            if (frame == timeline.releaseFrame)
                m_hook.HoldFile(kSecondFile, false);
            EXPECT_NO_FATAL_FAILURE(Frame());
            const std::vector<float> frameLeft = TakeLeft();
            left.insert(left.end(), frameLeft.begin(), frameLeft.end());
            if (heardCountedVirtualFrame == kNoEnd && !ZkBelowThresholdTest::Silent(frameLeft, 0, frameLeft.size()) &&
                AVoiceCountedVirtual())
                heardCountedVirtualFrame = m_frame;
        }
        ZK::SoundEngine::StopAll();
        for (uint32_t frame = 0; frame < 4; ++frame)
            EXPECT_NO_FATAL_FAILURE(Frame());
        return left;
    }

    long endFrame = kNoEnd;
    long heardCountedVirtualFrame = kNoEnd;

private:
    static bool AVoiceCountedVirtual()
    {
        using ZK::SoundEngine::CZkAudioRenderer;
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            const ZK::SoundEngine::CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->IsCountedVirtual())
                return true;
        }
        return false;
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<HeldFollowUpTest*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent && self.endFrame == kNoEnd)
            self.endFrame = self.m_frame;
    }

    long m_frame = 0;
};
} // namespace ZkHeldFollowUpTest
