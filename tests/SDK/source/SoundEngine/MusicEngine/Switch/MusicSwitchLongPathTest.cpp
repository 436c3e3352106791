// Switch containers that decide on 65 state groups: when every group stands on the value of the
// one path through the tree, a played switch decides on its destination and moves to it, and the
// streamed media of the chosen child are collected as active, the other child's as inactive, with
// every group the decision depends on.
#include "SDK/source/SoundEngine/MusicEngine/Switch/MusicSwitchHeardFixture.h"

#include "MusicEngine/CZkMusicSwitchContainer.h"
#include "ZkAudiolib/Common/Hierarchy/ZkStreamedMediaRequest.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

#include <ZK/SoundEngine/Common/ZkGameSyncCalls.h>

#include <string>

namespace
{
using namespace ZkMusicSwitchHeardTest;

constexpr uint32_t kArguments = 65;
constexpr uint32_t kFirstGroup = 7000;
constexpr uint32_t kPathValue = 1;
constexpr int kPlayed = 930;   // segments A and B of the tones
constexpr int kStreamed = 931; // segments of one streamed source each, never played
constexpr int kStreamedA = 9311, kStreamedB = 9312;

// kArguments levels of the key "1" down to leaf.
std::string LongPathTree(int leaf)
{
    // Starts from the leaf id and wraps it kArguments times in a node whose only child sits under
    // the key "1", so the leaf is reached only when all 65 levels take that key. For leaf 5 and
    // two levels the result would be {"children": {"1": {"children": {"1": 5}}}}.
    std::string tree = std::to_string(leaf);
    for (uint32_t level = 0; level < kArguments; ++level)
        tree = R"({"children": {"1": )" + tree + "}}";
    return tree;
}

std::string Arguments()
{
    // Builds one "[group, 1]" pair per group from kFirstGroup up, with a comma before every pair
    // but the first: "[7000, 1], [7001, 1], …, [7064, 1]".
    std::string arguments;
    for (uint32_t index = 0; index < kArguments; ++index)
        arguments += (index ? ", [" : "[") + std::to_string(kFirstGroup + index) + ", 1]";
    return arguments;
}

std::string LongSwitch(int id, const std::string& children, int leaf)
{
    // Both switches in the bank share this shape: the same 65 arguments, a single rule leaving at
    // the exit cue, and a tree whose only complete path ends on the leaf given.
    return R"({"type": "music_switch", "id": )" + std::to_string(id) + R"(, "bus": "Master Audio Bus", "children": [)" +
           children + R"(], "arguments": [)" + Arguments() + R"(], "rules": [)" + Rule(kExitCue) + R"(], "tree": )" +
           LongPathTree(leaf) + "}";
}

std::string StreamedSegment(int id, int source)
{
    // Emits two items: a track whose id is the segment's plus 50000, holding one source with
    // stream_type 1, and a 1000 ms segment whose only child is that track.
    return R"({"type": "music_track", "id": )" + std::to_string(id + 50000) + R"(, "bus": "Master Audio Bus",
               "sources": [{"source": )" + std::to_string(source) + R"(, "stream_type": 1, "media_size": 64}]},
            {"type": "music_segment", "id": )" + std::to_string(id) + R"(, "children": [)" + std::to_string(id + 50000) +
           R"(], "duration_ms": 1000.0})";
}

std::string LongPathBank()
{
    // Declares all 65 groups in the STMG chunk, so SetState on each of them succeeds.
    std::string groups;
    for (uint32_t index = 0; index < kArguments; ++index)
        groups += (index ? ", " : "") + std::string(R"({"id": )") + std::to_string(kFirstGroup + index) + "}";
    const std::string played = std::to_string(SegmentA(kPlayed)) + ", " + std::to_string(SegmentB(kPlayed));
    // The played switch 930 holds the two tone segments and its tree leads to B. The streamed
    // switch 931 holds two streamed segments, and its tree leads to kStreamedB.
    return R"({"name": "LongPath.bnk", "media": [)" + Tone(kA, 440, 1600) + ", " + Tone(kB, 660, 1600) + R"(],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "STMG", "state_groups": [)" + groups + R"(]},
          {"tag": "HIRC", "items": [)" +
           Segment(SegmentA(kPlayed), kA, 1200, 200, false) + ", " + Segment(SegmentB(kPlayed), kB, 1200, 200, false) + ", " +
           LongSwitch(kPlayed, played, SegmentB(kPlayed)) + R"(,
            {"type": "action", "id": 5930, "action": "play", "target": 930},
            {"type": "event", "id": "Play_930", "actions": [5930]}, )" +
           StreamedSegment(kStreamedA, 1931) + ", " + StreamedSegment(kStreamedB, 1932) + ", " +
           LongSwitch(kStreamed, std::to_string(kStreamedA) + ", " + std::to_string(kStreamedB), kStreamedB) + "]}]}";
}

class MusicSwitchLongPath : public ZkFirstSoundTest::MusicHeard
{
protected:
    MusicSwitchLongPath() : MusicHeard("LongPath.bnk", &LongPathBank) {}

    // Every group on the path's value, applied by the next frame.
    void OnThePath()
    {
        // Sets every group, one by one, to the value the tree's key "1" stands for; the frame
        // rendered after the loop lets the changes be applied before anything plays or decides.
        for (uint32_t index = 0; index < kArguments; ++index)
            ASSERT_EQ(ZK::SoundEngine::SetState(kFirstGroup + index, kPathValue), ZK_Success);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
    }
};

TEST_F(MusicSwitchLongPath, APlayedSwitchDecidesOnAllItsArgumentsAndMovesToTheDestination)
{
    ASSERT_NO_FATAL_FAILURE(StartMusic());
    ASSERT_NO_FATAL_FAILURE(OnThePath());
    ASSERT_NE(PostEvent("Play_930", kEmitter), 0u);
    ASSERT_NO_FATAL_FAILURE(RenderFrames(2));
    // Reads the switch context straight off the music engine's first playing context.
    CZkMusicSwitchContext* root = static_cast<CZkMusicSwitchContext*>(MusicEngineState::Get().FirstPlaying());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Decide(), static_cast<ZkUniqueID>(SegmentB(kPlayed)));
    const ZK::MusicEngine::ZkSwitchChainEntry* last = root->FirstEntry();
    ASSERT_NE(last, nullptr);
    // Walks to the chain's last entry, the one the switch has most recently moved to.
    while (last->next != nullptr)
        last = last->next;
    ASSERT_NE(last->context->GetNode(), nullptr) << "the switch moved from its first silence";
    EXPECT_EQ(last->context->GetNode()->ID(), static_cast<ZkUniqueID>(SegmentB(kPlayed)));
    // Stops everything and renders a few frames so the stop is carried out before teardown.
    ZK::SoundEngine::StopAll();
    ASSERT_NO_FATAL_FAILURE(RenderFrames(4));
}

TEST_F(MusicSwitchLongPath, StreamedMediaOfTheChosenChildAreCollectedActive)
{
    ASSERT_NO_FATAL_FAILURE(StartMusic());
    ASSERT_NO_FATAL_FAILURE(OnThePath());
    // Looks switch 931 up by id in the node table; it is never played, so only its structure is
    // queried.
    const auto* container = static_cast<const ZK::MusicEngine::CZkMusicSwitchContainer*>(
        ZK::SoundEngine::g_pObjectIndex->Table(ZK::SoundEngine::ZkIndexKind::Nodes).Table().Find(kStreamed));
    ASSERT_NE(container, nullptr);
    ZK::ZkArray<const ZK::SoundEngine::ZkMediaRef*> active, inactive;
    ZK::ZkArray<uint64_t> groups;
    const ZK::SoundEngine::ZkStreamedMediaRequest request{active, inactive, groups, nullptr, 0, 0};
    // With all groups on the path, kStreamedB is the chosen child: its one streamed source should
    // land in active and kStreamedA's in inactive.
    container->CollectStreamedMedia(request, true);
    EXPECT_EQ(active.Length(), 1u) << "the streamed source of the chosen child";
    EXPECT_EQ(inactive.Length(), 1u) << "the other child's";
    // Collects one entry per argument, in declaration order, each encoding its group together with
    // the value 1.
    ASSERT_EQ(groups.Length(), kArguments);
    for (uint32_t index = 0; index < kArguments; ++index)
        EXPECT_EQ(groups[index], ZK::SoundEngine::ZkStreamedMediaRequest::GroupEntry(kFirstGroup + index, 1));
}
} // namespace
