// A streamed sound whose loose file comes a few frames late, played alone and as a child of a
// layered container beside children from the bank's memory or streamed from a file that comes in
// time, heard on a virtual speaker in real time (a source does not wait for its stream). The
// children of one play start together: the others wait for the late one, and start late with it.
// Only the late child's data was late, so its play hears of one starvation, however many children
// waited with it and whether they were asked before the late one or only after it (the children
// after a waiting one are not asked).
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/HeldFilesEngineFixture.h"

#include <ZK/SoundEngine/Common/ZkCallbackTypes.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkEventCalls.h>
#include <ZK/SoundEngine/Common/ZkGameObjectCalls.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkHeldFilesTest::HeldFilesEngineTest;

constexpr uint32_t kFrames = HeldFilesEngineTest::kFrameSamples;
constexpr ZkGameObjectID kEmitter = 7;
constexpr ZkUniqueID kMemoryMedia = 130;
// Frames a streamed file is held back: its data comes late, but well within its stream's deadline
// (380 ms, 18 frames), so that the play hears of the late start alone.
constexpr uint32_t kHeldFrames = 6;
constexpr uint32_t kPlayFrames = 20;

// One play and the children of its layered container, in their order (a container's children
// start in the order of their ids): 'L' the streamed sound whose file the test holds back, 'M' a
// sound from the bank's memory, 'S' a sound streamed from a file of its own that is not held
// back. A play of one child plays that sound alone, without a container.
struct Play
{
    const char* name;
    const char* children;
};
constexpr Play kPlays[] = {
    {"the streamed sound alone", "L"},
    {"with one child from memory after it", "LM"},
    {"with one child from memory before it", "ML"},
    {"with two children from memory, one on each side", "MLM"},
    {"with a streamed child after it whose file is not held back", "LS"},
};
constexpr size_t kPlayCount = std::size(kPlays);

// The ids of play p: its event, the file held back and the other streamed file, its i-th child.
constexpr ZkUniqueID EventOf(size_t p) { return 940 + static_cast<ZkUniqueID>(p); }
constexpr uint32_t HeldFileOf(size_t p) { return 140 + static_cast<uint32_t>(p); }
constexpr uint32_t OtherFileOf(size_t p) { return 150 + static_cast<uint32_t>(p); }
constexpr ZkUniqueID ChildOf(size_t p, size_t i) { return static_cast<ZkUniqueID>(200 + 10 * p + i); }

// The bank: the streamed files (ADPCM tones), one tone in memory, and for each play its sounds,
// its layered container (id 300 + p) when it has more than one child, and its play action and event.
std::string BankDescription()
{
    const std::string tone =
        R"("wave": {"rate": 48000, "channels": 1, "seconds": 1.0, "parts": [{"tone": 500, "amp": 0.3}]})";
    std::string streamed;
    std::string items;
    for (size_t p = 0; p < kPlayCount; ++p)
    {
        const std::string children = kPlays[p].children;
        std::string childList;
        for (size_t i = 0; i < children.size(); ++i)
        {
            const std::string id = std::to_string(ChildOf(p, i));
            childList += (i == 0 ? "" : ", ") + id;
            if (children[i] == 'M')
            {
                items += R"({"type": "sound", "id": )" + id + R"(, "media": )" +
                         std::to_string(kMemoryMedia) + R"(, "bus": "Effects"}, )";
                continue;
            }
            const std::string file = std::to_string(children[i] == 'L' ? HeldFileOf(p) : OtherFileOf(p));
            streamed += std::string(streamed.empty() ? "" : ", ") + R"({"id": )" + file +
                        R"(, "encoding": "adpcm", )" + tone + "}";
            items += R"({"type": "sound", "id": )" + id + R"(, "media": )" + file +
                     R"(, "codec": "adpcm", "stream_type": 2, "bus": "Effects"}, )";
        }
        ZkUniqueID target = ChildOf(p, 0);
        if (children.size() > 1)
        {
            target = 300 + static_cast<ZkUniqueID>(p);
            items += R"({"type": "layered", "id": )" + std::to_string(target) + R"(, "children": [)" +
                     childList + R"(], "bus": "Effects"}, )";
        }
        const std::string action = std::to_string(400 + p);
        items += R"({"type": "action", "id": )" + action + R"(, "action": "play", "target": )" +
                 std::to_string(target) + R"(}, {"type": "event", "id": )" + std::to_string(EventOf(p)) +
                 R"(, "actions": [)" + action + "]}, ";
    }
    items.resize(items.size() - 2);
    return R"({"name": "LateLayer.bnk", "streamed": [)" + streamed + R"(],
        "media": [{"id": )" + std::to_string(kMemoryMedia) + R"(, "wave": {"rate": 48000, "channels": 1,
                  "seconds": 1.0, "parts": [{"tone": 1000, "amp": 0.3}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           items + "]}]}";
}

// The starvation notices of one play.
struct Starvations
{
    uint32_t count = 0;
    static void Record(ZkCallbackType type, ZkCallbackInfo* info)
    {
        if (type == ZkCallbackType_Starvation)
            ++static_cast<Starvations*>(info->cookie)->count;
    }
};

class ThreadedLateLayer : public HeldFilesEngineTest
{
protected:
    void SetUp() override
    {
        HeldFilesEngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWithBank("LateLayer.bnk", BankDescription(), false));
        ASSERT_EQ(RegisterGameObj(kEmitter, "Emitter"), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(Frame());
    }
};

TEST_F(ThreadedLateLayer, OnlyTheChildWhoseDataCameLateReportsAStarvation)
{
    for (size_t p = 0; p < kPlayCount; ++p)
    {
        SCOPED_TRACE(kPlays[p].name);
        Starvations heard;
        m_hook.HoldFile(HeldFileOf(p), true);
        m_audio->TakeCapture(kSpeakers);
        const ZkPlayingID id =
            PostEvent(EventOf(p), kEmitter, ZkCallbackType_Starvation, &Starvations::Record, &heard);
        ASSERT_NE(id, 0u);
        for (uint32_t frame = 0; frame < kPlayFrames; ++frame)
        {
            if (frame == kHeldFrames)
                m_hook.HoldFile(HeldFileOf(p), false);
            ASSERT_NO_FATAL_FAILURE(Frame());
        }
        const std::vector<float> written = m_audio->TakeCapture(kSpeakers).written;
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](float x) { return x != 0.0f; }))
            << "the play was heard";
        EXPECT_EQ(heard.count, 1u) << "one notice per play: the streamed child's";
        StopAll();
        for (uint32_t frame = 0; frame < 4; ++frame)
            ASSERT_NO_FATAL_FAILURE(Frame());
    }
}
} // namespace
