// The bus tree: adding and removing children with their checks, the sorted child arrays and the
// tree walk; device ids set, propagated and re-pointed; channel configurations through message
// 46; the mixer plug-in record; whether a bus needs a mix stage of its own; and what a bus passes
// on to its children.
#include "BusFixture.h"
#include "HierarchyTestInstances.h"

namespace
{
using namespace ZkHierarchyTest;

using BusTree = BusTest;

// The rows below depend on each other, so later checks on sorting, moving, routing, the tree walk
// and removal all start from what earlier steps left.
TEST_F(BusTree, AddingAChildChecksWhereItRoutesAndKeepsTheArraysSorted)
{
    // Master and Other are top-level buses and Music is Master's child bus, which lets the table
    // try a move between top-level buses and a cycle through a child bus.
    Load(Bus("Master") + ", " + Bus("Music", R"("parent": "Master")") + ", " + Bus("Other"));
    CZkBus* master = FindBus("Master");
    CZkBus* music = FindBus("Music");
    CZkBus* other = FindBus("Other");
    // Ids 300, 100 and 200 are created out of order, so the id-sorted order of the child array is
    // a real result and not insertion order.
    TestNode* a = AddNode(300);
    TestNode* b = AddNode(100);
    TestNode* c = AddNode(200);
    TestNode* routed = AddNode(400, ZkNodeCategory_Bus, true); // a test bus that does not let children go

    struct Case
    {
        // The case name is streamed into the failure message, so a failing row can be told apart
        // inside the loop.
        const char* name;
        CZkBus* bus;
        CZkHierarchyNode* child;
        ZKRESULT expected;
    };
    // Rows run in order and lean on each other: "the same child again" needs b already on master,
    // and the move row needs c on master first, so reordering changes the expected results.
    const std::vector<Case> cases = {
        {"a sound", master, a, ZK_Success},
        {"another", master, b, ZK_Success},
        {"the same child again", master, b, ZK_AlreadyAChild},
        {"a third", master, c, ZK_Success},
        {"a child of another bus moves", other, c, ZK_Success},
        {"a bus cannot be its own child", master, master, ZK_BusWouldBeOwnChild},
        {"nor the child of its own child", music, master, ZK_BusWouldBeOwnChild},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.bus->AddChild(test.child), test.expected) << test.name;
    // After the move row, c belongs only to Other, and master keeps a (300) and b (100), which
    // should read back as 100 then 300.
    EXPECT_EQ(c->OutputBus(), other);
    EXPECT_EQ(other->FindChild(200), c);
    EXPECT_EQ(master->FindChild(200), nullptr) << "it left the bus it moved from";
    // ASSERT rather than EXPECT, so ChildAt(0) and ChildAt(1) are never read when the count is
    // wrong.
    ASSERT_EQ(master->ChildCount(), 2u);
    EXPECT_EQ(master->ChildAt(0), b) << "sorted by id";
    EXPECT_EQ(master->ChildAt(1), a);

    // A child whose old bus does not let it go stays routed there: 21.
    other->SetParent(routed);
    // Other's parent is the test bus that refuses to release it, so master must neither take Other
    // nor list it as a child bus.
    EXPECT_EQ(master->AddChild(other), ZK_ChildRoutedElsewhere);
    EXPECT_EQ(master->FindChildBus(other->ID()), nullptr);
    // Clearing the parent puts Other back as a top-level bus before the rest of the test runs.
    other->SetParent(nullptr);

    // The tree below the master bus, depth first.
    ZkBusTreeEntry entries[8] = {};
    // Master's tree is b (100), a (300) and then the child bus Music, which is reported with
    // master as its parent at depth 1, so three of the eight slots are filled.
    ASSERT_EQ(master->EnumerateTree(entries, 8), 3u);
    EXPECT_EQ(entries[0].id, 100u);
    EXPECT_EQ(entries[1].id, 300u);
    EXPECT_EQ(entries[2].id, music->ID());
    EXPECT_EQ(entries[2].parentID, master->ID());
    EXPECT_EQ(entries[2].depth, 1u);
    EXPECT_EQ(master->EnumerateTree(entries, 2), 2u) << "until the array is full";

    // A child released for good leaves the array; removal drops its reference on the bus.
    const uint32_t busReferences = master->RefCount();
    master->RemoveChild(a);
    EXPECT_EQ(a->OutputBus(), nullptr);
    EXPECT_EQ(master->RefCount(), busReferences - 1);
    EXPECT_EQ(master->ChildCount(), 1u);
    // Unlike a, which RemoveChild unrouted itself, b and c have their output bus cleared by hand
    // before they are removed from their buses.
    b->SetOutputBus(nullptr);
    c->SetOutputBus(nullptr);
    master->RemoveChild(b);
    other->RemoveChild(c);
}

// Master starts on device 5 and Other on device 6, while Music and Voices set none, so device ids
// can be checked as they pass down one chain and leave the other bus alone.
TEST_F(BusTree, DeviceIdsPassDownAndMoveBetweenShareSets)
{
    Load(Bus("Master", R"("device": 5)") + ", " + Bus("Music", R"("parent": "Master")") + ", " +
         Bus("Voices", R"("parent": "Music")") + ", " + Bus("Other", R"("device": 6)"));
    CZkBus* master = FindBus("Master");
    CZkBus* music = FindBus("Music");
    CZkBus* voices = FindBus("Voices");
    CZkBus* other = FindBus("Other");

    // Clears any dirty flag left by the load, so the next check sees only what SetBusDevice did.
    CZkAudioRenderer::ClearGraphDirty();
    // Music is a child bus, so its new device reaches Voices below it, leaves Master on 5 and does
    // not mark the graph.
    CZkBus::SetBusDevice(music->ID(), 9);
    EXPECT_EQ(music->DeviceID(), 9u);
    EXPECT_EQ(voices->DeviceID(), 9u) << "child buses take it";
    EXPECT_EQ(master->DeviceID(), 5u);
    EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphClean) << "only a top-level bus marks the graph";
    // On a top-level bus the change marks the graph for refresh and reaches Voices two levels
    // down, replacing the 9 set before.
    CZkBus::SetBusDevice(master->ID(), 7);
    EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphRefresh);
    EXPECT_EQ(voices->DeviceID(), 7u);
    CZkBus::SetBusDevice(12345, 3); // an unknown bus is ignored

    // A device moves to another share set: the buses on it follow, the others stay.
    EXPECT_EQ(CZkBus::ResolveDeviceIDs(7, 8), ZK_Success);
    EXPECT_EQ(master->DeviceID(), 8u);
    EXPECT_EQ(voices->DeviceID(), 8u);
    EXPECT_EQ(other->DeviceID(), 6u);
    // A bus that inherits finds its device at the nearest ancestor that names one, and keeps it.
    voices->SetDeviceID(CZkBus::kInheritDevice);
    // Voices inherits and its nearest ancestor with a device is on 8, so the call returns 8 and
    // DeviceID then reads 8 as well.
    EXPECT_EQ(voices->ResolveOutputShareSet(), 8u);
    EXPECT_EQ(voices->DeviceID(), 8u);
    // Voices is reset to inherit, Music gets device 4 of its own, and Voices is reset to inherit
    // again, so it now resolves to Music's 4 rather than Master's 8.
    voices->SetDeviceID(CZkBus::kInheritDevice);
    music->SetDeviceID(4);
    voices->SetDeviceID(CZkBus::kInheritDevice);
    // Moving device 4 to 11 changes Music and also Voices, which inherits from Music, while Master
    // stays on 8.
    EXPECT_EQ(CZkBus::ResolveDeviceIDs(4, 11), ZK_Success);
    EXPECT_EQ(music->DeviceID(), 11u);
    EXPECT_EQ(voices->DeviceID(), 11u) << "an inherited id counts as the ancestor's";
    EXPECT_EQ(master->DeviceID(), 8u);
}

TEST_F(BusTree, Message46ChangesChildBusesOnly)
{
    // Master is given channel configuration 6 at load, which the loop checks is never changed by
    // SetBusConfig.
    Load(Bus("Master", R"("channel_config": 6)") + ", " + Bus("Music", R"("parent": "Master")"));
    CZkBus* master = FindBus("Master");
    CZkBus* music = FindBus("Music");
    struct Case
    {
        const char* name;
        uint32_t word;
        uint32_t expected;
    };
    // Worked numbers: in the second row the upper field 0xFFFFF is masked to 0x3FF3F, which has 16
    // bits set (10 in 0x3FF and 6 in 0x3F), so the count 20 becomes 16; in the third row 0x3F has
    // 6 bits, so the count 2 becomes 6.
    const std::vector<Case> cases = {
        {"standard: stereo", (0x3u << 12) | 0x100u | 2u, (0x3u << 12) | 0x100u | 2u},
        {"standard: bits outside 0x3FF3F dropped, count recomputed", (0xFFFFFu << 12) | 0x100u | 20u,
         (0x3FF3Fu << 12) | 0x100u | 16u},
        {"standard: a wrong count is recomputed", (0x3Fu << 12) | 0x100u | 2u, (0x3Fu << 12) | 0x100u | 6u},
        {"ambisonic: kept as it is", (0x0u << 12) | 0x300u | 9u, 0x309u},
        {"anonymous: kept as it is", 0xFFFFF004u & ~0xF00u, 0xFFFFF004u & ~0xF00u},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The flag is cleared before each call so that kGraphRebuildAll can only come from this
        // row's change.
        CZkAudioRenderer::ClearGraphDirty();
        CZkBus::SetBusConfig(music->ID(), test.word);
        EXPECT_EQ(music->ChannelConfig(), test.expected);
        EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphRebuildAll);
        CZkAudioRenderer::ClearGraphDirty();
        // Sending the word Music already holds must leave the graph clean.
        CZkBus::SetBusConfig(music->ID(), test.word);
        EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphClean) << "the same configuration changes nothing";
        // Master is top-level, so it keeps 6 whatever word each row sends.
        CZkBus::SetBusConfig(master->ID(), test.word);
        EXPECT_EQ(master->ChannelConfig(), 6u) << "a top-level bus keeps its configuration";
    }
}

TEST_F(BusTree, AMixerChangeStopsWhatPlaysThroughTheBus)
{
    Load(Bus("Master"));
    CZkBus* master = FindBus("Master");
    TestNode* sound = AddNode(300, ZkNodeCategory_Sound);
    // The sound is routed to master and counted as playing, so the mixer change has something to
    // stop.
    ASSERT_EQ(master->AddChild(sound), ZK_Success);
    Play(sound);

    // The first mixer on the bus counts as a change: exactly one Stop action goes out to the
    // playing sound, with no game object and no transition time.
    EXPECT_EQ(master->SetMixerPlugin(9, true, 5), ZK_Success);
    ASSERT_EQ(sound->actions.size(), 1u) << "a new mixer stops the bus's sounds";
    EXPECT_EQ(sound->actions[0].code, ZkActionCode_Stop);
    EXPECT_EQ(sound->actions[0].gameObject, nullptr);
    EXPECT_EQ(sound->actions[0].transitionTime, 0);
    EXPECT_EQ(sound->actions[0].options, 4u);
    // Priority 4 is below the stored 5, so the call still returns success but the record keeps
    // effect 9.
    EXPECT_EQ(master->SetMixerPlugin(10, false, 4), ZK_Success);
    EXPECT_EQ(master->MixerPlugin()->effectID, 9u) << "a lower priority is ignored";
    // Same effect 9 at a higher priority: only the stored priority changes and no second stop is
    // sent.
    EXPECT_EQ(master->SetMixerPlugin(9, true, 6), ZK_Success);
    EXPECT_EQ(master->MixerPlugin()->priority, 6u);
    EXPECT_EQ(sound->actions.size(), 1u) << "the same mixer stops nothing";
    EXPECT_EQ(master->MixerEffect(), nullptr) << "effect objects are not loaded";
    // Id 0 frees the record, and this counts as a change, so a second stop reaches the sound.
    EXPECT_EQ(master->SetMixerPlugin(0, false, 7), ZK_Success);
    EXPECT_EQ(master->MixerPlugin(), nullptr) << "id 0 frees the record";
    EXPECT_EQ(sound->actions.size(), 2u);
    {
        // The allocation in CZkBus::kPool is made to fail, so SetMixerPlugin returns ZK_Fail and
        // no record is left behind, as the check after the scope shows.
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(CZkBus::kPool, 1);
        EXPECT_EQ(master->SetMixerPlugin(3, false, 0), ZK_Fail);
    }
    EXPECT_EQ(master->MixerPlugin(), nullptr);
    // The play count is undone before the sound is unrouted, the reverse of how it was set up.
    Stop(sound);
    sound->SetOutputBus(nullptr);
}

TEST_F(BusTree, ABusNeedsAMixStageForItsEffectsConfigurationMixerAndPositioning)
{
    Load(Bus("Master") + ", " + Bus("Music", R"("parent": "Master")"));
    CZkBus* master = FindBus("Master");
    CZkBus* music = FindBus("Music");
    // With nothing set, only the lack of a parent makes a bus need a mix stage.
    EXPECT_TRUE(master->NeedsProcessing()) << "a bus without parent";
    EXPECT_FALSE(music->NeedsProcessing());
    // Each row sets one feature on Music and then undoes it, and after the undo Music must need no
    // stage again, so no row leaks into the next.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    // A two-point curve shared by every SubscribeRTPC call in this test.
    const ZkCurvePoint line[] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
    // The game-parameter rows subscribe to properties 5 and 44; each undo unsubscribes by the same
    // property and second argument used to subscribe.
    const std::vector<Case> cases = {
        {"an effect", [&] { music->Effects().SetSlotValue(2, 44, false, 1); }, [&] { music->Effects().SetSlotValue(2, 0, false, 2); }},
        {"a standard configuration with channels", [&] { music->SetChannelConfig(0x3102); }, [&] { music->SetChannelConfig(0); }},
        {"an ambisonic configuration", [&] { music->SetChannelConfig(0x304); }, [&] { music->SetChannelConfig(0); }},
        {"a configuration of type 14", [&] { music->SetChannelConfig(0xE00); }, [&] { music->SetChannelConfig(0); }},
        {"a mixer", [&] { music->SetMixerPlugin(8, false, 0); }, [&] { music->SetMixerPlugin(0, false, 0); }},
        {"a bus-volume game parameter", [&] { music->SubscribeRTPC(600, 0, 0, 5, 1, 0, line, 2); }, [&] { music->UnsubscribeRTPC(5, 1); }},
        {"a window game parameter", [&] { music->SubscribeRTPC(601, 0, 0, 44, 2, 0, line, 2); }, [&] { music->UnsubscribeRTPC(44, 2); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        test.change();
        EXPECT_TRUE(music->NeedsProcessing());
        test.undo();
        EXPECT_FALSE(music->NeedsProcessing());
    }
    // A playing bus whose answer changes marks the graph.
    TestNode* sound = AddNode(300, ZkNodeCategory_Sound);
    ASSERT_EQ(music->AddChild(sound), ZK_Success);
    // A playing sound under Music makes Music active, which is when a change to its answer has to
    // reach the graph.
    Play(sound);
    CZkAudioRenderer::ClearGraphDirty();
    // The bus-volume subscription turns Music's answer from false to true while it plays, so the
    // graph is marked for refresh.
    music->SubscribeRTPC(600, 0, 0, 5, 1, 0, line, 2);
    EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphRefresh);
    CZkAudioRenderer::ClearGraphDirty();
    // Music already needs a stage from the previous subscription, and this one on property 2
    // leaves the graph clean.
    music->SubscribeRTPC(602, 0, 0, 2, 3, 0, line, 2);
    EXPECT_EQ(CZkAudioRenderer::GraphDirty(), CZkAudioRenderer::kGraphClean) << "a parameter of the voices changes nothing";
    music->UnsubscribeRTPC(5, 1);
    music->UnsubscribeRTPC(2, 3);
    Stop(sound);
    sound->SetOutputBus(nullptr);
}

TEST_F(BusTree, ABusPassesChangesToTheChildrenThatPlay)
{
    // Idle is a child bus with nothing routed to it and nothing playing.
    Load(Bus("Master") + ", " + Bus("Music", R"("parent": "Master")") + ", " + Bus("Idle", R"("parent": "Master")"));
    CZkBus* master = FindBus("Master");
    CZkBus* music = FindBus("Music");
    TestNode* playing = AddNode(300, ZkNodeCategory_Sound);
    TestNode* quiet = AddNode(301, ZkNodeCategory_Sound);
    TestNode* positioned = AddNode(302, ZkNodeCategory_Sound);
    TestNode* underMusic = AddNode(303, ZkNodeCategory_Sound);
    for (TestNode* node : {playing, quiet, positioned})
        ASSERT_EQ(master->AddChild(node), ZK_Success);
    ASSERT_EQ(music->AddChild(underMusic), ZK_Success);
    // Overriding positioning makes this child skip the bus's positioning refresh, even though it
    // plays.
    positioned->SetOverrides(kOverridePositioning);
    Play(playing);
    Play(positioned);
    Play(underMusic);

    // Only children that play get a contribution; underMusic gets one through Music, since a play
    // is counted at a node's buses too.
    master->UpdateContribution(nullptr);
    EXPECT_EQ(playing->contributions.size(), 1u);
    EXPECT_EQ(quiet->contributions.size(), 0u) << "a child that does not play";
    EXPECT_EQ(underMusic->contributions.size(), 1u) << "through the child bus that plays";
    // The refresh reaches only the playing child that does not override positioning.
    master->RefreshPositioningParam(18, 2.0f);
    EXPECT_EQ(playing->positionings.size(), 1u);
    EXPECT_EQ(positioned->positionings.size(), 0u) << "a child that overrides positioning keeps its own";
    // The refresh count is read first so that exactly one more refresh, passed on through Music,
    // can be checked.
    const uint32_t refreshes = underMusic->refreshes;
    master->Refresh();
    EXPECT_EQ(underMusic->refreshes, refreshes + 1);

    // Properties 0 to 5 of a bus without a mix stage of its own reach the voices as deltas.
    EXPECT_EQ(music->SetFloatProperty(0, -6.0f), ZK_Success);
    // The new value reaches the playing voice under Music as one delta for property 0.
    EXPECT_EQ(underMusic->deltas, (std::vector<std::pair<uint32_t, float>>{{0, -6.0f}}));
    // Setting the stored value again pushes no delta, so the list stays at one entry.
    EXPECT_EQ(music->SetFloatProperty(0, -6.0f), ZK_Success);
    EXPECT_EQ(underMusic->deltas.size(), 1u) << "the stored value: nothing to push";
    // The master bus has a mix stage: its bus volume (property 5) is its own, its voice volume not.
    EXPECT_EQ(master->SetFloatProperty(5, -3.0f), ZK_Success);
    EXPECT_EQ(master->GetFloatProperty(5), -3.0f);
    // Master's bus volume stays on master's own mix stage, so no delta reaches the voice.
    EXPECT_TRUE(playing->deltas.empty());
    EXPECT_EQ(master->SetFloatProperty(0, -1.0f), ZK_Success);
    EXPECT_EQ(playing->deltas.size(), 1u);

    // A bus prepares no media: what plays through it was prepared by its play or its event. (A
    // bus that prepared its children's media handed out copies no bank held.)
    EXPECT_EQ(master->PrepareMedia(), ZK_Success);
    master->UnprepareMedia();
    // The counters stay at zero for every node, including quiet, which never played.
    for (TestNode* node : {playing, quiet, positioned, underMusic})
        EXPECT_EQ(node->prepares, 0u) << "node " << node->ID();

    // Only the three nodes that played are stopped; quiet was never counted.
    for (TestNode* node : {playing, positioned, underMusic})
        Stop(node);
    for (TestNode* node : {playing, quiet, positioned, underMusic})
        node->SetOutputBus(nullptr);
}

// A test node that writes its id into a shared log when an action reaches it.
class LoggingNode final : public TestNode
{
public:
    LoggingNode(ZkUniqueID id, std::vector<ZkUniqueID>& log) : TestNode(id, ZkNodeCategory_Sound), m_log(log) {}
    ZKRESULT ExecuteAction(const ZkActionParams& params) override
    {
        // The id is logged before the action is forwarded, so the log shows the order in which
        // actions arrive, whatever they return.
        m_log.push_back(ID());
        return TestNode::ExecuteAction(params);
    }

private:
    // A reference, so the log vector must outlive every LoggingNode that writes to it.
    std::vector<ZkUniqueID>& m_log;
};

TEST_F(BusTree, ActionsOnAPlayingIdGoFromEveryTopLevelBusToItsChildrenLastFirst)
{
    // Master, Other and Quiet are top-level buses and Music is Master's child bus.
    Load(Bus("Master") + ", " + Bus("Music", R"("parent": "Master")") + ", " + Bus("Other") + ", " + Bus("Quiet"));
    CZkBus* master = FindBus("Master");
    std::vector<ZkUniqueID> log;
    std::vector<LoggingNode*> nodes;
    const std::pair<ZkUniqueID, const char*> placement[] = {{100, "Master"}, {200, "Master"}, {300, "Music"}, {400, "Other"}, {500, "Quiet"}};
    for (const auto& [id, busName] : placement)
    {
        // These nodes are made here with ZkNew and put in the index by hand, so the test releases
        // them itself at the end.
        auto* node = ZK::ZkNew<LoggingNode>(CZkHierarchyNode::kPool, id, log);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(node->AddToIndex(), ZK_Success);
        ASSERT_EQ(FindBus(busName)->AddChild(node), ZK_Success);
        nodes.push_back(node);
    }
    // Only the first four nodes play; the node on Quiet never does, so Quiet has no activity.
    for (size_t index = 0; index < 4; ++index)
        Play(nodes[index]);
    const uint32_t masterReferences = master->RefCount();

    // Pause for playing id 77, with 300 and 4 going out to each node as its transition time and
    // curve, as the checks below read back.
    EXPECT_EQ(CZkBus::ExecuteActionOnPlayingID(ZkActionCode_Pause, 77, 300, 4), ZK_Success);
    EXPECT_EQ(log, (std::vector<ZkUniqueID>{200, 100, 300, 400}))
        << "per top-level bus: its sounds last to first, then its child buses; a bus without activity passes nothing";
    // Each of the four playing nodes got exactly one action, carrying the caller's values and
    // marked as having come through the buses.
    for (size_t index = 0; index < 4; ++index)
    {
        ASSERT_EQ(nodes[index]->actions.size(), 1u);
        const ZkActionParams& action = nodes[index]->actions[0];
        EXPECT_EQ(action.code, ZkActionCode_Pause);
        EXPECT_EQ(action.playingID, 77u);
        EXPECT_EQ(action.transitionTime, 300);
        EXPECT_EQ(action.curve, 4u);
        EXPECT_TRUE(action.throughBuses);
    }
    EXPECT_EQ(master->RefCount(), masterReferences) << "the walk's references went again";

    // The cleanup order is: undo each play count, then unroute each node, then release it.
    for (size_t index = 0; index < 4; ++index)
        Stop(nodes[index]);
    for (LoggingNode* node : nodes)
    {
        node->SetOutputBus(nullptr);
        node->Release();
    }
}
} // namespace
