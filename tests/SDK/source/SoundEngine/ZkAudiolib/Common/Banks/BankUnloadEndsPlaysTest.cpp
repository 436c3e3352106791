// A bank unloaded while several plays of its sounds sound ends every one of them, whenever each was
// posted: the sound posted again, a second sound, the second item of a continuous sequence, a
// streamed sound that plays from the bank's prefetch copy. Each play after the first is posted once
// a voice has made the Effects bus's instance (a copy of every media under the bus, made for that
// instance, once hid the bank from these plays: they played on after the unload and their events
// never ended). The unload's call returns once the bank is let go, so a reference a play kept would
// hold it up for good.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/BelowThresholdBehaviours.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"

#include <string>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using namespace ZkBelowThresholdTest;
using ZK::SoundEngine::CZkAudioRenderer;

constexpr uint32_t kFirstFrames = 5;   // the first play sounds alone
constexpr uint32_t kBothFrames = 5;    // then with the later one
constexpr uint32_t kAfterFrames = 18;  // watched after the unload

enum class Later
{
    SameSoundAgain,
    SecondSound,
    SequenceSecondItem,
    PrefetchedStreamAgain,
};

// Two 2-second tones on the Effects bus, a continuous sequence of a 0.3-second and a 1-second item,
// and a streamed tone that plays its first 4 kB from the bank's copy.
std::string UnloadedBank()
{
    const auto tone = [](uint32_t id, const char* seconds, int hz) {
        return R"({"id": )" + std::to_string(id) + R"(, "wave": {"rate": 48000, "channels": 1, "seconds": )" + seconds +
               R"(, "parts": [{"tone": )" + std::to_string(hz) + R"(, "amp": 0.3}]}})";
    };
    return R"({"name": "Unloaded.bnk", "media": [)" + tone(130, "2.0", 700) + ", " + tone(131, "2.0", 500) + ", " +
           tone(132, "0.3", 600) + ", " + tone(133, "1.0", 900) + R"(],
        "streamed": [{"id": 134, "prefetch": 4096, "wave": {"rate": 48000, "channels": 1, "seconds": 2.0,
                      "parts": [{"tone": 800, "amp": 0.3}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 130, "bus": "Effects"},
            {"type": "sound", "id": 231, "media": 131, "bus": "Effects"},
            {"type": "sound", "id": 232, "media": 132},
            {"type": "sound", "id": 233, "media": 133},
            {"type": "playlist", "id": 234, "bus": "Effects", "children": [232, 233], "continuous": true,
             "transition_kind": 0},
            {"type": "sound", "id": 235, "media": 134, "stream_type": 1, "bus": "Effects"},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_A", "actions": [330]},
            {"type": "action", "id": 331, "action": "play", "target": 231},
            {"type": "event", "id": "Play_B", "actions": [331]},
            {"type": "action", "id": 332, "action": "play", "target": 234},
            {"type": "event", "id": "Play_Sequence", "actions": [332]},
            {"type": "action", "id": 333, "action": "play", "target": 235},
            {"type": "event", "id": "Play_Streamed", "actions": [333]}]}]})";
}

class BankUnloadEndsPlays : public FirstSound, public ::testing::WithParamInterface<Later>
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDeviceForStreams());
        ASSERT_NO_FATAL_FAILURE(WriteBankWithLooseFiles("Unloaded.bnk", UnloadedBank()));
        ASSERT_NO_FATAL_FAILURE(Start("Unloaded.bnk"));
        undeliveredFramesAsSilence = true;
    }

    void Post(const char* event)
    {
        ASSERT_NE(PostEvent(event, kEmitter, ZkCallbackType_EndOfEvent, &OnEnd, &m_ended), 0u) << event;
        ++m_posted;
    }

    static void OnEnd(ZkCallbackType type, ZkCallbackInfo* info)
    {
        if (type == ZkCallbackType_EndOfEvent)
            ++*static_cast<int*>(info->cookie);
    }

    int m_posted = 0;
    int m_ended = 0;
};

TEST_P(BankUnloadEndsPlays, EveryPlayOfTheBankEndsWithItsUnload)
{
    const Later later = GetParam();
    // The first play: its voice makes the Effects bus's instance.
    const char* first = later == Later::SequenceSecondItem      ? "Play_Sequence"
                        : later == Later::PrefetchedStreamAgain ? "Play_Streamed"
                                                                : "Play_A";
    ASSERT_NO_FATAL_FAILURE(Post(first));
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kFirstFrames));
    ASSERT_GE(CZkAudioRenderer::VoiceCount(), 1u);
    switch (later)
    {
    case Later::SameSoundAgain: ASSERT_NO_FATAL_FAILURE(Post("Play_A")); break;
    case Later::SecondSound: ASSERT_NO_FATAL_FAILURE(Post("Play_B")); break;
    case Later::PrefetchedStreamAgain: ASSERT_NO_FATAL_FAILURE(Post("Play_Streamed")); break;
    case Later::SequenceSecondItem:
        // The second item's play starts while the first item sounds, and takes over at frame 14.
        ASSERT_NO_FATAL_FAILURE(RenderFrames(12));
        break;
    }
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kBothFrames));
    const uint32_t playing = CZkAudioRenderer::VoiceCount();
    ASSERT_EQ(playing, later == Later::SequenceSecondItem ? 1u : 2u);
    ASSERT_FALSE(Silent(Left(), Left().size() - kFrames, Left().size())) << "nothing heard before the unload";

    ASSERT_EQ(ZK::SoundEngine::UnloadBank("Unloaded.bnk", nullptr), ZK_Success);
    const size_t unloaded = Left().size();
    ASSERT_NO_FATAL_FAILURE(RenderFrames(kAfterFrames));

    EXPECT_EQ(CZkAudioRenderer::VoiceCount(), 0u) << "voices left " << kAfterFrames << " frames after the unload";
    EXPECT_EQ(m_ended, m_posted) << "events ended of " << m_posted;
    const std::vector<float> left = Left();
    EXPECT_TRUE(Silent(left, unloaded, left.size())) << "heard after the unload";
}

std::string LaterName(const ::testing::TestParamInfo<Later>& info)
{
    static const char* const names[] = {"SameSoundAgain", "SecondSound", "SequenceSecondItem", "PrefetchedStreamAgain"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(LaterPlays, BankUnloadEndsPlays,
                         ::testing::Values(Later::SameSoundAgain, Later::SecondSound, Later::SequenceSecondItem,
                                           Later::PrefetchedStreamAgain),
                         LaterName);
} // namespace
