// A sound that comes back from its start once heard, posted while its volume is below the
// threshold, is heard from its start when it is raised: its source is prepared, and its pipeline
// built, only then. Every way such a voice is made: the sound posted below; posted below and sought
// meanwhile (it comes back from where the seek puts it); the second item of a sample-accurate
// sequence that takes over the voice below the threshold once its first item ends there (it plays
// on below the threshold; the second item has two channels, so it takes the voice over at the frame
// after); the sound posted below past a limit whose holder is stopped as it is raised. In memory and streamed, with the
// render pass inline and through the game's job callback (run here on the calling thread).
//
// Each case plays untouched once (the reference), then lowered until its raise: nothing is heard
// before, and after it the sound is back within two frames, from the point of the reference the
// case puts it at, played to its end, and its event ends with it.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkDynamicSequence.h>
#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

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

constexpr ZkUniqueID kVolumeParameter = 7100;
constexpr ZkUniqueID kHolderNode = 231;
constexpr uint32_t kSeekFrame = 6;
constexpr int32_t kSeekMs = 200;
constexpr long kSeekSamples = 9600;
constexpr uint32_t kWatchedFrames = 90;
constexpr uint32_t kGlideFrames = 2;
constexpr uint32_t kComparedFrames = 2;
constexpr long kNoEnd = -1;

enum class Way
{
    Posted,
    PostedAndSought,
    FollowUp,
    PastLimit,
};

enum class Storage
{
    InMemory,
    Streamed,
};

enum class Path
{
    Inline,
    Jobs,
};

using StartCase = std::tuple<Way, Storage, Path>;

// The game's job callback, run on the calling thread: every item of the range, in order.
void RunHere(void* data, uint32_t first, uint32_t end, uint32_t, ZK::SoundEngine::ZkJobFunction job, uint32_t,
             const char*)
{
    job(data, first, end);
}

uint32_t RaiseFrame(Way way)
{
    // The sequence's second item takes over the voice at frame 15.
    return way == Way::FollowUp ? 30 : 12;
}

// "Play_Sound": a 1-second tone with noise that comes back from its start, its volume on a game
// parameter (-120 dB at 0, 0 dB at 100); the sequence's items, a 0.3-second sound that plays on
// below the threshold and a 1-second one in two channels that comes back from its start;
// "Play_Holder": a silent sound of higher priority. All in a group that holds one play for the
// limit's case.
std::string StartBank(Way way, Storage storage)
{
    const auto media = [](uint32_t id, const char* seconds, int hz, int seed, int channels = 1) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": )" +
               std::to_string(channels) + R"(, "seconds": )" + seconds + R"(, "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}, {"noise": 0.1, "seed": )" +
               std::to_string(seed) + "}]}}";
    };
    const bool streamed = storage == Storage::Streamed;
    const std::string played = media(130, "1.0", 700, 5) + ", " + media(132, "0.3", 500, 7) + ", " +
                               media(133, "1.0", 900, 9, 2);
    const std::string holder =
        R"({"id": 131, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0, "parts": [{"tone": 700, "amp": 0.0}]}})";
    const std::string volume = std::string(streamed ? R"("stream_type": 2, )" : "") + R"("rtpc": [{"parameter": )" +
                               std::to_string(kVolumeParameter) +
                               R"(, "target": 0, "curve": 1, "points": [[0, -120], [100, 0]]}])";
    const std::string fromStart = std::string(R"("limit_flags": 16, )") + BehaviourKeys(Behaviour::VirtualFromStart) +
                                  ", " + volume;
    const std::string playsOn = BehaviourKeys(Behaviour::ContinueToPlay) + ", " + volume;
    const std::string groupLimit = way == Way::PastLimit ? R"("max_instances": 1, "limit_flags": 6, )" : "";
    return std::string(R"({"name": "StartBelow.bnk", )") +
           (streamed ? R"("streamed": [)" + played + R"(], "media": [)" + holder + "]"
                     : R"("media": [)" + played + ", " + holder + "]") +
           R"(, "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 130, )" + fromStart + R"(},
            {"type": "sound", "id": 232, "media": 132, )" + playsOn + R"(},
            {"type": "sound", "id": 233, "media": 133, )" + fromStart + R"(},
            {"type": "sound", "id": 231, "media": 131, "behaviour": 1, "props": {"priority": 80}},
            {"type": "group", "id": 240, "bus": "Effects", )" +
           groupLimit + R"("children": [230, 231, 232, 233]},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_Sound", "actions": [330]},
            {"type": "action", "id": 331, "action": "play", "target": 231},
            {"type": "event", "id": "Play_Holder", "actions": [331]}]}]})";
}

struct StartRecord
{
    std::vector<float> left;
    long endFrame = kNoEnd;
    // How its voice stood in the frame before the raise.
    bool heldVoice = false;
    bool heldAudible = false;
    bool heldCountedVirtual = false;
};

class StartBelowThresholdHeard : public FirstSound, public ::testing::WithParamInterface<StartCase>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const auto& [way, storage, path] = GetParam();
        settings.jobCallback = path == Path::Jobs ? &RunHere : nullptr;
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams(1024 * 1024));
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("StartBelow.bnk", StartBank(way, storage)));
        ASSERT_NO_FATAL_FAILURE(Start("StartBelow.bnk"));
        ASSERT_EQ(CZkAudioRenderer::HasJobCallback(), path == Path::Jobs);
        undeliveredFramesAsSilence = true;
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        auto& self = *static_cast<StartBelowThresholdHeard*>(info->cookie);
        if (type == ZkCallbackType_EndOfEvent && self.m_endFrame == kNoEnd)
            self.m_endFrame = self.m_frame;
    }

    StartRecord Play(bool untouched)
    {
        const Way way = std::get<Way>(GetParam());
        captured.clear();
        m_endFrame = kNoEnd;
        ZkPlayingID holder = 0;
        if (!untouched && way == Way::PastLimit)
        {
            holder = PostEvent("Play_Holder", kEmitter);
            EXPECT_NE(holder, 0u);
        }
        EXPECT_EQ(SetRTPCValue(kVolumeParameter, untouched ? 100.0f : 0.0f), ZK_Success);
        if (way == Way::FollowUp)
            EXPECT_NO_FATAL_FAILURE(PlaySequence());
        else
            EXPECT_NE(PostEvent("Play_Sound", kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this), 0u);
        for (m_frame = 0; m_frame < static_cast<long>(kWatchedFrames); ++m_frame)
        {
            if (!untouched && m_frame == kSeekFrame && way == Way::PostedAndSought)
            {
                EXPECT_EQ(SeekOnEvent("Play_Sound", kEmitter, kSeekMs), ZK_Success);
            }
            if (!untouched && m_frame == static_cast<long>(RaiseFrame(way)))
            {
                const CZkVoice* voice = PlayedVoice();
                m_held = {{}, kNoEnd, voice != nullptr, voice != nullptr && (voice->Flags() & CZkMixContext::kFlagAudible) != 0,
                          voice != nullptr && voice->MainSource()->Instance()->IsCountedVirtual()};
                if (holder != 0)
                    StopPlayingID(holder);
                EXPECT_EQ(SetRTPCValue(kVolumeParameter, 100.0f), ZK_Success);
            }
            EXPECT_NO_FATAL_FAILURE(RenderFrames(1));
        }
        StartRecord record = m_held;
        record.left = Left();
        record.endFrame = m_endFrame;
        StopAll();
        EXPECT_NO_FATAL_FAILURE(RenderFrames(4));
        return record;
    }

    // The two items, sample-accurate; the sequence ends once they have played.
    void PlaySequence()
    {
        namespace Sequence = ZK::SoundEngine::DynamicSequence;
        const ZkPlayingID id =
            Sequence::Open(kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, this, Sequence::DynamicSequenceType_SampleAccurate);
        ASSERT_NE(id, 0u);
        Sequence::Playlist* playlist = Sequence::LockPlaylist(id);
        ASSERT_NE(playlist, nullptr);
        EXPECT_EQ(playlist->Enqueue(232), ZK_Success);
        EXPECT_EQ(playlist->Enqueue(233), ZK_Success);
        ASSERT_EQ(Sequence::UnlockPlaylist(id), ZK_Success);
        ASSERT_EQ(Sequence::Play(id), ZK_Success);
        ASSERT_EQ(Sequence::Close(id), ZK_Success);
    }

    // The voice of what is played (not the holder's), or null.
    static CZkVoice* PlayedVoice()
    {
        for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount(); ++i)
        {
            CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
            if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
                voice->MainSource()->Instance()->GetNodeID() != kHolderNode)
                return voice;
        }
        return nullptr;
    }

    long m_frame = 0;
    long m_endFrame = kNoEnd;
    StartRecord m_held;
};

TEST_P(StartBelowThresholdHeard, ASoundPostedBelowTheThresholdIsHeardFromItsStartWhenRaised)
{
    const Way way = std::get<Way>(GetParam());
    const StartRecord reference = Play(true);
    const StartRecord heard = Play(false);
    ASSERT_EQ(heard.left.size(), reference.left.size());
    ASSERT_FALSE(Silent(reference.left, 0, kFrames)) << "the untouched sound was not heard";

    const size_t raised = size_t{RaiseFrame(way)} * kFrames;
    EXPECT_TRUE(Silent(heard.left, 0, raised)) << "heard while below the threshold";
    EXPECT_TRUE(heard.heldVoice) << "no voice while below the threshold";
    EXPECT_FALSE(heard.heldAudible) << "the voice below the threshold counts as heard";
    EXPECT_TRUE(heard.heldCountedVirtual) << "the voice below the threshold is not counted as virtual";
    size_t back = raised;
    while (back < heard.left.size() && Silent(heard.left, back, back + kFrames))
        back += kFrames;
    ASSERT_LE(back, raised + size_t{kGlideFrames} * kFrames)
        << "not heard once raised (its event ended in frame " << heard.endFrame << ")";

    const size_t compared = back + kFrames;
    // The second item's start in the untouched play: where its burst begins, after the first's.
    const std::vector<Burst> bursts = Bursts(reference.left);
    ASSERT_GE(bursts.size(), way == Way::FollowUp ? 2u : 1u);
    const long start = way == Way::FollowUp          ? static_cast<long>(bursts[1].first)
                       : way == Way::PostedAndSought ? kSeekSamples
                                                     : 0;
    const long expected = start + static_cast<long>(compared - back);
    const long found = FoundAt(heard.left, reference.left, compared, size_t{kComparedFrames} * kFrames);
    EXPECT_EQ(found, expected) << "back at sample " << back << " (-1: nowhere in the untouched play)";

    const size_t heardEnd = EndOfSound(heard.left);
    if (found != -1)
    {
        EXPECT_EQ(static_cast<long>(heardEnd - compared), static_cast<long>(EndOfSound(reference.left)) - found)
            << "not played to its end";
    }
    ASSERT_NE(heard.endFrame, kNoEnd) << "its event never ended";
    EXPECT_GE(heard.endFrame, static_cast<long>(heardEnd / kFrames)) << "its event ended before its sound";
    EXPECT_LE(heard.endFrame, static_cast<long>(heardEnd / kFrames + kGlideFrames)) << "its event ended late";
}

std::string CaseName(const ::testing::TestParamInfo<StartCase>& info)
{
    static const char* const ways[] = {"Posted", "PostedAndSought", "FollowUp", "PastLimit"};
    static const char* const storages[] = {"InMemory", "Streamed"};
    static const char* const paths[] = {"Inline", "Jobs"};
    const auto& [way, storage, path] = info.param;
    return std::string(ways[static_cast<int>(way)]) + storages[static_cast<int>(storage)] +
           paths[static_cast<int>(path)];
}

INSTANTIATE_TEST_SUITE_P(WaysToAVoice, StartBelowThresholdHeard,
                         ::testing::Combine(::testing::Values(Way::Posted, Way::PostedAndSought, Way::FollowUp,
                                                             Way::PastLimit),
                                            ::testing::Values(Storage::InMemory, Storage::Streamed),
                                            ::testing::Values(Path::Inline, Path::Jobs)),
                         CaseName);
} // namespace
