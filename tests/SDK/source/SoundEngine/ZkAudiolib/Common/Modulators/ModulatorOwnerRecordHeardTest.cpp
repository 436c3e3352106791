// A modulator instance of the note or playing-id scope that ends stops what it modulates: exactly
// the voices of the play that started it, found through that play's record, and no other play of
// the same container on the same object. Through the running engine with offline rendering: a time
// source of 0.3 s (StopPlayback) drives a playlist container of one sound; two plays of the
// container on one object, 0.1 s apart, each start an instance of their own (two notes of one MIDI
// post, or two posts of the container's event). When the first instance ends (0.3 s) its play
// stops and the second plays on, until its own instance ends (0.4 s). Plays of one post that share
// one instance (two play actions of an event) all stop when it ends.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Renderer/FirstSoundFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Playback/CZkActiveInstances.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkMidiTypes.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace ZkFirstSoundTest;
using ZK::SoundEngine::CZkActiveInstances;
using ZK::SoundEngine::CZkPlayingInstance;

constexpr uint32_t kSecondPlayFrames = 5;   // the second play starts 5120 samples (0.107 s) in
constexpr uint32_t kFirstEndedFrames = 17;  // 0.36 s: the first instance (0.3 s) has ended
constexpr uint32_t kSecondEndedFrames = 23; // 0.49 s: the second (0.3 s from 0.107 s) too
constexpr uint8_t kFirstNote = 69;
constexpr uint8_t kSecondNote = 76;

// A play: its playing id and its note (0 for a play that no note started).
using Play = std::pair<ZkPlayingID, uint8_t>;

class ModulatorOwnerRecordHeard : public FirstSound
{
protected:
    void SetUp() override
    {
        FirstSound::SetUp();
        const std::string midi = R"("midi": {"play_mode": 1, "key_tracking": true, "root_note": 69})";
        // The time source drives the node's volume by nothing: it is there to end the plays.
        const std::string timed = R"([{"parameter": 430, "parameter_type": 2, "target": 2, "points": [[0, 0], [1, 0]]}])";
        ASSERT_NO_FATAL_FAILURE(WriteBankFile("OwnerRecord.bnk", R"({"name": "OwnerRecord.bnk",
            "media": [{"id": 130, "wave": {"rate": 48000, "channels": 1, "frames": 48000,
                                           "parts": [{"tone": 440, "amp": 0.3}]}}],
            "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
              {"tag": "HIRC", "items": [
                {"type": "time_modulator", "id": 430, "props": {"scope": 1, "stop_playback": 1,
                                                               "time_duration": 0.3, "time_loops": 1}},
                {"type": "sound", "id": 231, "media": 130, )" + midi + R"(},
                {"type": "playlist", "id": 230, "children": [231], "bus": "Effects", )" + midi + R"(,
                 "rtpc": )" + timed + R"(},
                {"type": "action", "id": 330, "action": "play", "target": 230},
                {"type": "event", "id": "Play_Timed", "actions": [330]},
                {"type": "sound", "id": 261, "media": 130},
                {"type": "playlist", "id": 260, "children": [261], "bus": "Effects", "play_mode": "random",
                 "rtpc": )" + timed + R"(},
                {"type": "action", "id": 361, "action": "play", "target": 260},
                {"type": "action", "id": 362, "action": "play", "target": 260},
                {"type": "event", "id": "Play_Container_Twice", "actions": [361, 362]},
                {"type": "sound", "id": 241, "media": 130},
                {"type": "sound", "id": 242, "media": 130},
                {"type": "group", "id": 240, "children": [241, 242], "bus": "Effects", "rtpc": )" + timed + R"(},
                {"type": "action", "id": 341, "action": "play", "target": 241},
                {"type": "action", "id": 342, "action": "play", "target": 242},
                {"type": "event", "id": "Play_Both_Sounds", "actions": [341, 342]},
                {"type": "sound", "id": 251, "media": 130},
                {"type": "playlist", "id": 250, "children": [251], "bus": "Effects", "continuous": true,
                 "loop_count": 0, "rtpc": )" + timed + R"(},
                {"type": "action", "id": 351, "action": "play", "target": 250},
                {"type": "action", "id": 352, "action": "play", "target": 250},
                {"type": "event", "id": "Play_Looping_Twice", "actions": [351, 352]}]}]})"));
    }

    static ZkMIDIPost NoteOn(uint8_t note, uint64_t offset)
    {
        ZkMIDIPost post;
        post.event.type = ZkMidiEventType_NoteOn;
        post.event.channel = 0;
        post.event.data[0] = note;
        post.event.data[1] = 100;
        post.offset = offset;
        return post;
    }

    // The playing instances alive (not stopped), by the playing id and note they play for.
    static std::vector<Play> Alive()
    {
        std::vector<Play> alive;
        for (CZkPlayingInstance* at = CZkActiveInstances::First(); at != nullptr; at = at->pNextActive)
        {
            if (!at->IsDead() && !at->IsKilled())
                alive.emplace_back(at->PlayingID(), at->MidiEvent().note);
        }
        std::sort(alive.begin(), alive.end());
        return alive;
    }
};

TEST_F(ModulatorOwnerRecordHeard, AnInstanceThatEndsStopsOnlyThePlayThatStartedIt)
{
    struct Case
    {
        const char* what;
        bool notes; // two notes of one MIDI post; else two posts of the event
    };
    for (const Case& c : {Case{"two notes of one post", true}, Case{"two posts", false}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start("OwnerRecord.bnk"));
        const ZkUniqueID event = ZK::SoundEngine::GetIDFromString("Play_Timed");
        Play first{};
        Play second{};
        if (c.notes)
        {
            ZkMIDIPost posts[] = {NoteOn(kFirstNote, 0), NoteOn(kSecondNote, uint64_t{kSecondPlayFrames} * kFrames)};
            const ZkPlayingID playingID = ZK::SoundEngine::PostMIDIOnEvent(event, kEmitter, posts, 2, false, 0, nullptr,
                                                                           nullptr, 0);
            ASSERT_NE(playingID, 0u);
            first = {playingID, kFirstNote};
            second = {playingID, kSecondNote};
            ASSERT_NO_FATAL_FAILURE(RenderFrames(kSecondPlayFrames + 1));
        }
        else
        {
            first = {PostEvent("Play_Timed", kEmitter), 0};
            ASSERT_NO_FATAL_FAILURE(RenderFrames(kSecondPlayFrames));
            second = {PostEvent("Play_Timed", kEmitter), 0};
            ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
        }
        std::vector<Play> both{first, second};
        std::sort(both.begin(), both.end());
        ASSERT_EQ(Alive(), both) << "both plays sound";

        // Each play's voice holds an instance of its own, and its play's record.
        std::vector<const ZK::SoundEngine::CZkModulatorInstance*> instances;
        for (CZkPlayingInstance* at = CZkActiveInstances::First(); at != nullptr; at = at->pNextActive)
        {
            ASSERT_NE(at->OwnerRecord(), nullptr);
            const ZK::SoundEngine::CZkModulatorLinks* links = at->ModulatorLinks().links;
            ASSERT_NE(links, nullptr);
            ASSERT_EQ(links->LinkCount(), 1u);
            instances.push_back(links->Head()->instance);
            EXPECT_EQ(links->Head()->instance->Scope(), ZK::SoundEngine::ZkModulatorScope_Note);
        }
        ASSERT_EQ(instances.size(), 2u);
        EXPECT_NE(instances[0], instances[1]);

        ASSERT_NO_FATAL_FAILURE(RenderFrames(kFirstEndedFrames - kSecondPlayFrames - 1));
        EXPECT_EQ(Alive(), std::vector<Play>{second}) << "only the first play stopped";
        ASSERT_NO_FATAL_FAILURE(RenderFrames(kSecondEndedFrames - kFirstEndedFrames));
        EXPECT_TRUE(Alive().empty()) << "the second play stopped with its own instance";
        Term();
    }
}

TEST_F(ModulatorOwnerRecordHeard, PlaysOfOnePostThatShareAnInstanceAllStopWithIt)
{
    // Two play actions of one event: two launches, each the start of a play of its own, in one
    // playing id on one object, so one instance of the playing-id scope serves both. When it ends
    // (0.3 s) both plays stop, though the media last 1 s and the looping container never ends.
    for (const char* event : {"Play_Container_Twice", "Play_Both_Sounds", "Play_Looping_Twice"})
    {
        SCOPED_TRACE(event);
        ASSERT_NO_FATAL_FAILURE(Start("OwnerRecord.bnk"));
        const ZkPlayingID playingID = PostEvent(event, kEmitter);
        ASSERT_NE(playingID, 0u);
        ASSERT_NO_FATAL_FAILURE(RenderFrames(1));
        ASSERT_EQ(Alive(), (std::vector<Play>{{playingID, 0}, {playingID, 0}})) << "both plays sound";

        // One instance, in the links of both plays' voices, each voice listed in a record of its own.
        std::vector<const ZK::SoundEngine::CZkModulatorInstance*> instances;
        std::vector<const ZK::SoundEngine::CZkNodeInstanceRecord*> records;
        for (CZkPlayingInstance* at = CZkActiveInstances::First(); at != nullptr; at = at->pNextActive)
        {
            const ZK::SoundEngine::CZkModulatorLinks* links = at->ModulatorLinks().links;
            ASSERT_NE(links, nullptr);
            ASSERT_EQ(links->LinkCount(), 1u);
            instances.push_back(links->Head()->instance);
            records.push_back(at->OwnerRecord());
        }
        ASSERT_EQ(instances.size(), 2u);
        EXPECT_EQ(instances[0], instances[1]);
        EXPECT_NE(records[0], records[1]);

        ASSERT_NO_FATAL_FAILURE(RenderFrames(kFirstEndedFrames - 1));
        EXPECT_TRUE(Alive().empty()) << "every play that shares the instance stopped with it";
        Term();
    }
}
} // namespace
