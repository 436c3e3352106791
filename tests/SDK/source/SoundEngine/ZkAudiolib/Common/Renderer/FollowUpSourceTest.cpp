// The render pass's follow-up step for a voice whose main source ended while its follow-up source
// was not ready to continue the block: a streamed follow-up on a slow device (its stream has
// nothing in its first reads), plain or with a start delay that lies past the main source's end.
// The voice keeps the follow-up, which starts late: the frames between render nothing (or the
// delay's silence), then every sample of the follow-up plays once, and the voice ends after it.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Voice/VoiceTestSupport.h"

#include "ZkAudiolib/Common/Renderer/CZkAudioRendererFrame.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"

#include <algorithm>

namespace
{
using namespace ZkVoiceTest;
using ZkSoundFixtures::WriteMedia;

constexpr uint32_t kFollowUpFile = 5100;
// Reads of each new stream that find nothing ready before the data comes.
constexpr uint32_t kSlowReads = 4;

class FollowUpSource : public VoiceTest
{
protected:
    // The follow-up: the media streamed from the file, its instance with a start delay.
    CZkPlayingInstance* StreamedFollowUp(const Bytes& bytes, uint32_t startDelay)
    {
        streams.files[kFollowUpFile] = bytes;
        ZkMediaRef& followUpMedia = MoreMedia();
        Describe(followUpMedia, kMediaKindOwned, 0, kFollowUpFile, static_cast<int32_t>(kFollowUpFile), nullptr, 0);
        CZkPlayingInstance* followUp = MakeInstance(followUpMedia, startDelay);
        if (followUp != nullptr)
            followUp->AcquireMedia();
        return followUp;
    }

    // Frames as the render pass runs them, with its post-frame step for a finished source
    // (the follow-up, or the stop). Every rendered frame's samples, interleaved.
    std::vector<float> RunWithFollowUps(CZkVoice& voice, uint32_t& endFrames)
    {
        std::vector<float> played;
        for (uint32_t i = 0; i < 200 && voice.State() == CZkVoice::kStatePlaying; ++i)
        {
            const Frame frame = RenderFrame(voice);
            for (uint32_t f = 0; f < frame.frames; ++f)
                for (uint32_t c = 0; c < frame.channels; ++c)
                    played.push_back(frame.Sample(c, f));
            if (frame.rendered && frame.status == ZK_NoMoreData)
            {
                ++endFrames;
                ZK::SoundEngine::RendererFrame::FollowOrStop(voice);
            }
            else if (frame.rendered && frame.status != ZK_DataReady)
                voice.Stop();
        }
        return played;
    }
};

TEST_F(FollowUpSource, AFollowUpNotReadyWhenTheMainSourceEndsStartsLateAndPlaysWhole)
{
    const Bytes first = WriteMedia(ToneSpec(48000, 1, 1500));
    const Bytes second = WriteMedia(ToneSpec(48000, 1, 2500, "", 440));
    std::vector<float> firstSamples;
    for (const int16_t sample : SamplesOf(first))
        firstSamples.push_back(sample / 32768.0f);
    std::vector<float> secondSamples;
    for (const int16_t sample : SamplesOf(second))
        secondSamples.push_back(sample / 32768.0f);

    struct Case
    {
        const char* name;
        uint32_t startDelay; // frames of the follow-up's instance
    } cases[] = {{"still waiting for data", 0}, {"a start delay past the main source's end", 3000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        streams.chunks = {1u << 20};
        PlayFromMemory(first);
        VoicePtr voice = StartVoice();
        ASSERT_NE(voice, nullptr);
        // The follow-up's stream, and the one the voice makes anew for it, find nothing at first.
        streams.chunks = std::vector<uint32_t>(kSlowReads, 0u);
        streams.chunks.push_back(1u << 20);
        CZkPlayingInstance* followUp = StreamedFollowUp(second, c.startDelay);
        ASSERT_NE(followUp, nullptr);
        ASSERT_EQ(voice->AttachSource(followUp, false), ZK_NotReadyYet);
        ASSERT_NE(voice->SecondSource(), nullptr);

        uint32_t endFrames = 0;
        const std::vector<float> played = RunWithFollowUps(*voice, endFrames);
        EXPECT_EQ(voice->State(), CZkVoice::kStateStopped);
        EXPECT_EQ(endFrames, 2u) << "the main source's end, then the follow-up's";
        ASSERT_GE(played.size(), firstSamples.size() + secondSamples.size()) << "the follow-up played";
        EXPECT_TRUE(std::equal(firstSamples.begin(), firstSamples.end(), played.begin())) << "the main source whole";
        EXPECT_TRUE(std::equal(secondSamples.rbegin(), secondSamples.rend(), played.rbegin()))
            << "the follow-up whole, to its end";
        const auto gapBegin = played.begin() + static_cast<std::ptrdiff_t>(firstSamples.size());
        const auto gapEnd = played.end() - static_cast<std::ptrdiff_t>(secondSamples.size());
        EXPECT_TRUE(std::all_of(gapBegin, gapEnd, [](float x) { return x == 0.0f; })) << "silence between";
        voice.reset();
    }
}
} // namespace
