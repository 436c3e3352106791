// The plays that share a note-scope modulator instance. A play with a record is stopped through its
// record (the voices the instance modulates), and the instance lets the record go once the play
// has ended.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Events/EventsFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
using namespace ZkEventsTest;
using ZK::SoundEngine::CZkNodeInstanceRecord;

constexpr ZkGameObjectID kObjectID = 7;
constexpr ZkPlayingID kPost = 3;
constexpr uint8_t kNote = 60;
constexpr int32_t kNoteScope = 1;
constexpr ZkUniqueID kTimeModulator = 1;
constexpr ZkUniqueID kSecondTimeModulator = 2;

// A node whose stops are recorded (object and playing id).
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
        return ZK_Success;
    }
    using CZkHierarchyNode::ExecuteAction;
    ZKRESULT Play(PlayLaunchParams&) override { return ZK_Success; }

    std::vector<std::pair<CZkGameObject*, ZkPlayingID>> stops;
};

class ModulatorSharedPlays : public EventsTest
{
protected:
    void SetUp() override
    {
        EventsTest::SetUp();
        m_object = Register(kObjectID);
        Load(R"({"type": "time_modulator", "id": 1, "props": {"scope": 1}},
                {"type": "time_modulator", "id": 2, "props": {"scope": 1}})");
    }
    void TearDown() override
    {
        for (CZkModulatorInstance* instance : m_instances)
            instance->Release();
        m_instances.clear();
        for (CZkNodeInstanceRecord* record : m_records)
            record->Release();
        m_records.clear();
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
} // namespace
