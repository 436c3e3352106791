// The plays that share a note-scope modulator instance, and what its end stops of them. A play
// with a record is stopped through its record (the voices the instance modulates), and the
// instance lets the record go once the play has ended; a play without one (a layer's or an
// effect's context passes none) is stopped by its own node for its own playing id, so the other
// plays of the instance's nodes (another note's) play on. A play that a stop starts while the
// instance ends takes nothing from it.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Events/EventsFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace ZkEventsTest;
using ZK::SoundEngine::CZkNodeInstanceRecord;
using ZK::SoundEngine::CZkPlayingMgr;
using ZK::SoundEngine::g_pPlayingMgr;

constexpr ZkGameObjectID kObjectID = 7;
constexpr ZkPlayingID kPost = 3;
constexpr ZkPlayingID kOtherPost = 4;
constexpr uint8_t kNote = 60;
constexpr int32_t kNoteScope = 1;
constexpr ZkUniqueID kTimeModulator = 1;
constexpr ZkUniqueID kSecondTimeModulator = 2;
constexpr ZkUniqueID kEnvelope = 3;

// A node whose stops are recorded (object and playing id), and which can start something when it
// is stopped, as a real node's stop can.
class StoppedNode final : public CZkPlayableNode
{
public:
    explicit StoppedNode(ZkUniqueID id) : CZkPlayableNode(id) {}

    ZkNodeCategory Category() const override { return ZkNodeCategory_Sound; }
    ZKRESULT ExecuteAction(const ZkActionParams& params) override
    {
        if (params.code != ZkActionCode_Stop)
            return ZK_Success;
        stops.emplace_back(params.gameObject, params.playingID);
        if (onStop)
            std::exchange(onStop, nullptr)();
        return ZK_Success;
    }
    using CZkHierarchyNode::ExecuteAction;
    ZKRESULT Play(PlayLaunchParams&) override { return ZK_Success; }

    std::vector<std::pair<CZkGameObject*, ZkPlayingID>> stops;
    std::function<void()> onStop; // once
};

class ModulatorSharedPlays : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        m_object = Register(kObjectID);
        Load(R"({"type": "time_modulator", "id": 1, "props": {"scope": 1}},
                {"type": "time_modulator", "id": 2, "props": {"scope": 1}},
                {"type": "envelope", "id": 3, "props": {"scope": 1, "stop_playback": 1, "env_sustain_time": -1}})");
        // The posts' playing ids are alive while a test runs, unless it ends one.
        g_pPlayingMgr = ZK::ZkNew<CZkPlayingMgr>(CZkPlayingMgr::kPool);
        ASSERT_NE(g_pPlayingMgr, nullptr);
        ASSERT_EQ(g_pPlayingMgr->CreateCallbackEvent(), ZK_Success);
        for (ZkPlayingID post : {kPost, kOtherPost})
            ASSERT_EQ(g_pPlayingMgr->AddPlayingIDNoMessage(post, kObjectID, nullptr, nullptr, 0, 0), ZK_Success);
    }
    void TearDown() override
    {
        for (CZkModulatorInstance* instance : m_instances)
            instance->Release();
        m_instances.clear();
        for (CZkNodeInstanceRecord* record : m_records)
            record->Release();
        m_records.clear();
        if (g_pPlayingMgr != nullptr)
        {
            g_pPlayingMgr->TermPlayingIDs();
            g_pPlayingMgr->Term();
            ZK::ZkDelete(CZkPlayingMgr::kPool, g_pPlayingMgr);
            g_pPlayingMgr = nullptr;
        }
        EventsTest::TearDown();
    }

    StoppedNode* AddStoppedNode(ZkUniqueID id)
    {
        auto* node = ZK::ZkNew<StoppedNode>(StoppedNode::kPool, id);
        EXPECT_NE(node, nullptr);
        if (node == nullptr)
            return nullptr;
        EXPECT_EQ(node->AddToIndex(), ZK_Success);
        m_owned.push_back(node);
        return node;
    }

    // A play's record, held by the test as a launch or a listed voice would hold it (the play can
    // still sound) until EndPlay.
    CZkNodeInstanceRecord* NewRecord()
    {
        CZkNodeInstanceRecord* record = CZkNodeInstanceRecord::Create();
        EXPECT_NE(record, nullptr);
        m_records.push_back(record);
        return record;
    }
    void EndPlay(CZkNodeInstanceRecord* record)
    {
        std::erase(m_records, record);
        record->Release();
    }

    // What a play of note 60 on the object hands over: with its record, or without one (a layer's
    // context).
    ZkModulatorTrigger Trigger(ZkPlayingID playingID, CZkNodeInstanceRecord* record, int32_t kind = 0) const
    {
        ZkModulatorTrigger trigger;
        trigger.gameObject = m_object;
        trigger.midi.status = kMidiStatusNoteOn;
        trigger.midi.channel = 0;
        trigger.midi.note = kNote;
        trigger.midi.velocity = 100;
        trigger.playingID = playingID;
        trigger.ownerRecord = record;
        trigger.triggerKind = kind;
        return trigger;
    }

    static CZkModulator* Modulator(ZkUniqueID id)
    {
        return static_cast<CZkModulator*>(g_pObjectIndex->Table(ZkIndexKind::Modulators).Table().Find(id));
    }

    // The note instance of the modulator, started by the play (the test keeps a reference).
    CZkModulatorInstance* Start(ZkUniqueID modulator, const ZkModulatorTrigger& trigger, CZkHierarchyNode* target)
    {
        bool created = false;
        CZkModulatorInstance* instance = Modulator(modulator)->CreateInstance(nullptr, trigger, target, kNoteScope, created);
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return nullptr;
        EXPECT_TRUE(created);
        instance->AddRef();
        m_instances.push_back(instance);
        return instance;
    }
    // Another play of the key uses the running instance, as the modulator's attach does.
    static CZkModulatorInstance* Share(CZkModulatorInstance* instance, const ZkModulatorTrigger& trigger,
                                      CZkHierarchyNode* target, bool& created)
    {
        return instance->Modulator()->CreateInstance(instance, trigger, target, kNoteScope, created);
    }

    CZkRegisteredObj* m_object = nullptr;
    std::vector<CZkModulatorInstance*> m_instances;
    std::vector<CZkNodeInstanceRecord*> m_records;
};

using Stops = std::vector<std::pair<CZkGameObject*, ZkPlayingID>>;

TEST_F(ModulatorSharedPlays, APlayWithoutRecordStopsOnlyItsOwnNodeForItsOwnPlayingID)
{
    // The instance starts with a play of node 500 with a record (post 3, note 60); plays without
    // a record join it. Its end stops each of those by its node and playing id, and never node
    // 500 by node: another note of post 3 on node 500 (an instance of its own) plays on.
    struct Joining
    {
        bool onNode501; // the node of a layered container's context; else none (an effect's)
        ZkPlayingID playingID;
    };
    struct Case
    {
        const char* what;
        std::vector<Joining> joins;
        bool endOtherPost; // post 4 ends before the last join
        std::vector<ZkPlayingID> stoppedOn501;
    };
    const Case cases[] = {
        {"a layer's context of another post", {{true, kOtherPost}}, false, {kOtherPost}},
        {"a layer's context of the same post", {{true, kPost}}, false, {kPost}},
        {"layers' contexts of both posts", {{true, kPost}, {true, kOtherPost}, {true, kPost}}, false,
         {kPost, kOtherPost}},
        {"a layer's context of a post that has ended", {{true, kOtherPost}, {true, kPost}}, true, {kPost}},
        {"an effect's context", {{false, kPost}}, false, {}},
    };
    StoppedNode* played = AddStoppedNode(500);
    StoppedNode* layered = AddStoppedNode(501);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        played->stops.clear();
        layered->stops.clear();
        CZkModulatorInstance* instance = Start(kTimeModulator, Trigger(kPost, NewRecord(), 1), played);
        ASSERT_NE(instance, nullptr);
        for (size_t index = 0; index < c.joins.size(); ++index)
        {
            if (c.endOtherPost && index + 1 == c.joins.size())
                g_pPlayingMgr->RemovePlayingIDRef(kOtherPost);
            const Joining& join = c.joins[index];
            bool created = true;
            EXPECT_EQ(Share(instance, Trigger(join.playingID, nullptr), join.onNode501 ? layered : nullptr, created),
                      instance);
            EXPECT_FALSE(created);
        }
        instance->Term();

        EXPECT_EQ(played->stops, Stops{}) << "the play with a record is stopped through it, not by its node";
        Stops expected;
        for (ZkPlayingID playingID : c.stoppedOn501)
            expected.emplace_back(m_object, playingID);
        std::sort(layered->stops.begin(), layered->stops.end());
        EXPECT_EQ(layered->stops, expected);
        if (c.endOtherPost)
        {
            ASSERT_EQ(g_pPlayingMgr->AddPlayingIDNoMessage(kOtherPost, kObjectID, nullptr, nullptr, 0, 0), ZK_Success);
        }
    }
}

TEST_F(ModulatorSharedPlays, ARecordIsLetGoOnceItsPlayHasEnded)
{
    // Plays of post 3 strike note 60 one after the other; each new play joins the instances of
    // the note (one or two modulators). A record that only the instances hold (its play ended:
    // no voice listed, no launch or queued play carries it) is let go when the next play joins;
    // the record of a play that can still sound stays, so that the instance's end stops it.
    struct Case
    {
        const char* what;
        std::vector<ZkUniqueID> modulators;
        bool firstPlayEnds;
    };
    const Case cases[] = {
        {"one instance, the first play ended", {kTimeModulator}, true},
        {"two instances of the play, the first play ended", {kTimeModulator, kSecondTimeModulator}, true},
        {"one instance, the first play still sounds", {kTimeModulator}, false},
    };
    StoppedNode* played = AddStoppedNode(500);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CZkNodeInstanceRecord* first = NewRecord();
        std::vector<CZkModulatorInstance*> instances;
        for (ZkUniqueID modulator : c.modulators)
            instances.push_back(Start(modulator, Trigger(kPost, first, 1), played));
        ASSERT_EQ(first->RefCount(), static_cast<int32_t>(1 + c.modulators.size()));
        if (c.firstPlayEnds)
            EndPlay(first);

        CZkNodeInstanceRecord* second = NewRecord();
        for (CZkModulatorInstance* instance : instances)
        {
            bool created = true;
            ASSERT_EQ(Share(instance, Trigger(kPost, second), played, created), instance);
        }
        for (CZkModulatorInstance* instance : instances)
        {
            std::vector<const CZkNodeInstanceRecord*> held(instance->OwnerRecords().begin(),
                                                           instance->OwnerRecords().end());
            std::vector<const CZkNodeInstanceRecord*> expected{second};
            if (!c.firstPlayEnds)
                expected.insert(expected.begin(), first);
            std::sort(held.begin(), held.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(held, expected);
        }
        EXPECT_EQ(second->RefCount(), static_cast<int32_t>(1 + c.modulators.size()));
        if (!c.firstPlayEnds)
        {
            EXPECT_EQ(first->RefCount(), static_cast<int32_t>(1 + c.modulators.size()));
        }
        for (CZkModulatorInstance* instance : instances)
            instance->Term();
        EXPECT_EQ(second->RefCount(), 1) << "the instance's end lets every record go";
    }
}

TEST_F(ModulatorSharedPlays, APlayStartedWhileTheInstanceStopsItsPlaysTakesNothingFromIt)
{
    // The instance's end stops node 500 for a play without a record, and that stop starts a play
    // of the same note on node 502 (with a record): the instance is ending, so it neither takes
    // that play (it could not stop it any more) nor starts again for it; the lists its end walks
    // stay as they are. Node 501, stopped after 500, is stopped once.
    struct Case
    {
        const char* what;
        ZkUniqueID modulator;
        int32_t kind; // the new play's trigger kind: an envelope starts again for kind 1
    };
    const Case cases[] = {
        {"a time modulator, joined", kTimeModulator, 1},
        {"an envelope, joined", kEnvelope, 0},
        {"an envelope, started again", kEnvelope, 1},
    };
    StoppedNode* stopping = AddStoppedNode(500);
    StoppedNode* after = AddStoppedNode(501);
    StoppedNode* started = AddStoppedNode(502);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        after->stops.clear();
        CZkModulatorInstance* instance = Start(c.modulator, Trigger(kPost, nullptr, 1), stopping);
        ASSERT_NE(instance, nullptr);
        bool created = true;
        ASSERT_EQ(Share(instance, Trigger(kPost, nullptr), after, created), instance);

        CZkNodeInstanceRecord* record = NewRecord();
        bool ran = false;
        stopping->onStop = [&] {
            ran = true;
            bool createdDuringStop = true;
            EXPECT_EQ(Share(instance, Trigger(kPost, record, c.kind), started, createdDuringStop), nullptr)
                << "the play runs without the ending instance";
            EXPECT_FALSE(createdDuringStop);
            EXPECT_EQ(record->RefCount(), 1) << "its record was not taken";
            EXPECT_EQ(started->RefCount(), 1u) << "its node was not taken";
        };
        instance->Term();
        EXPECT_TRUE(ran);
        EXPECT_EQ(after->stops, (Stops{{m_object, kPost}}));
        EXPECT_EQ(instance->Modulator(), nullptr) << "the instance ended";
        EXPECT_EQ(started->RefCount(), 1u);
    }
}
} // namespace
