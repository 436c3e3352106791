// The engine side of the playback messages, from the interface call to what the engine does with
// it at its next read: a posted event's actions become pending actions in list order, each due at
// its frame, with the post's playing id, value and external sources, and the playing id ends
// after the last; the actions on playing ids and events, StopAll and seeks reach the pending
// actions and the nodes with the values posted; the settings messages reach the buses and nodes.
#include "PostedPlaybackFixture.h"

#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"

using namespace ZkPostedPlaybackTest;

namespace
{
// Adds only a per-playing-id filter over the recorded runs, so a test with several posts of one
// event can check each post's runs apart.
class PlaybackDispatch : public PlaybackTest
{
protected:
    // The actions of the runs that came with this playing id, in run order.
    std::vector<ZkUniqueID> RunsOf(ZkPlayingID playingID) const
    {
        std::vector<ZkUniqueID> ids;
        // Walks every run record in the order it was recorded, so the result keeps run order. A
        // playing id with no runs gives an empty vector, which the tests read as "paused" or
        // "nothing ran yet".
        for (const ZkRunRecord& run : m_runs)
        {
            if (run.playingID == playingID)
                ids.push_back(run.actionID);
        }
        return ids;
    }
};

// Top-level bus "Master" with the child bus "Music"; the playable node 500 routed to "Master" and
// counted as playing, so that what the top-level buses pass down reaches it.
class BusDispatch : public PlaybackDispatch
{
protected:
    void SetUp() override
    {
        PlaybackDispatch::SetUp();
        // Music names Master as its parent, so Master is the only top-level bus, and a setting on
        // Master is expected to pass down to Music.
        Load(Bus("Master") + ", " + Bus("Music", R"("parent": "Master")"));
        // The bank read queued the main output's replacement for its top-level bus: not these
        // tests' subject (it would open an output device).
        m_events.Term();
        ASSERT_EQ(m_events.Init(kRingBytes), ZK_Success);
        m_master = FindBus("Master");
        m_music = FindBus("Music");
        ASSERT_NE(m_master, nullptr);
        ASSERT_NE(m_music, nullptr);
        // Node 500 is made a child of Master and played, so actions and settings sent down from
        // the top-level buses reach it. The tests then inspect its recorded actions.
        m_node = AddPlayable(500);
        ASSERT_EQ(m_master->AddChild(m_node), ZK_Success);
        Play(m_node);
    }
    void TearDown() override
    {
        // The null check covers a SetUp that stopped at an assertion before AddPlayable. The
        // IsPlaying check skips nodes a test already stopped.
        if (m_node != nullptr && m_node->IsPlaying())
            Stop(m_node);
        PlaybackDispatch::TearDown();
    }

    // Queues a message body straight onto the ring, without the public calls, so the settings
    // messages (and ids that match no bus) can be posted. Nothing is applied until ReadMessages; a
    // refused post fails the test and returns.
    template <typename Body>
    void PostRaw(uint16_t type, const Body& body)
    {
        ASSERT_TRUE(m_events.Ring().Post(type, body));
    }

    // Looked up by name after the bank is read; SetUp stops the test if either is missing.
    CZkBus* m_master = nullptr;
    CZkBus* m_music = nullptr;
    TestPlayableNode* m_node = nullptr;
};
} // namespace

// SetUp sets the playing id counter to 0, so the first post gets 1.
TEST_F(PlaybackDispatch, SuccessivePostsReturnOneTwoThree)
{
    AddEvent(100, {});
    for (ZkPlayingID expected = 1; expected <= 3; ++expected)
        EXPECT_EQ(PostEvent(100u, kObject), expected);
    // Event 101 was never added, so the post fails before it takes an id, and the next good post
    // gets 4 rather than 5.
    EXPECT_EQ(PostEvent(101u, kObject), ZK_INVALID_PLAYING_ID) << "not loaded";
    EXPECT_EQ(PostEvent(100u, kObject), 4u) << "a post that found no event took no playing id";
}

TEST_F(PlaybackDispatch, APostedEventsActionsBecomePendingActionsInListOrderEachDueAtItsFrame)
{
    // Actions 1 and 3 have no delay, 4 and 5 are due one frame later, and 2 is due two frames plus
    // 10 samples later. Due order (1, 3, 4, 5, 2) therefore differs from list order (1 to 5).
    AddRecording(1);
    AddDelayed(2, 2, 10);
    AddRecording(3);
    AddDelayed(4, 1);
    AddDelayed(5, 1);
    AddEvent(100, {1, 2, 3, 4, 5});
    const ZkPlayingID playingID = PostLogged(100);
    ASSERT_EQ(playingID, 1u);
    EXPECT_TRUE(m_runs.empty()) << "nothing runs before the engine reads the message";
    EXPECT_TRUE(IsPlaying(playingID));

    ReadMessages();
    EXPECT_EQ(RunIDs(), (std::vector<ZkUniqueID>{1, 3})) << "the undelayed ones at once, in list order";
    // Pending: 2, 4 and 5.
    EXPECT_EQ(m_events.ActivePendingCount(), 3u);
    EXPECT_EQ(Ends(), 0u) << "the pending actions hold the playing id";
    Tick();
    EXPECT_EQ(RunIDs(), (std::vector<ZkUniqueID>{1, 3, 4, 5})) << "equal due frames keep list order";
    EXPECT_EQ(Ends(), 0u);
    Tick();
    ASSERT_EQ(m_runs.size(), 5u);
    EXPECT_EQ(m_runs[4].actionID, 2u);
    EXPECT_EQ(m_runs[4].frame, 2u);
    EXPECT_EQ(m_runs[4].sampleOffset, 10u) << "the samples past the frame go with the action";
    // Every run, delayed or not, carries the post's playing id.
    for (const ZkRunRecord& run : m_runs)
        EXPECT_EQ(run.playingID, playingID);
    EXPECT_EQ(Ends(), 1u) << "after the last action";
    EXPECT_FALSE(IsPlaying(playingID));
    // A count of 1 means neither the processed message nor the finished pending actions still hold
    // the event.
    EXPECT_EQ(FindEvent(100)->RefCount(), 1u) << "the message's event reference was given back";
}

TEST_F(PlaybackDispatch, ThePostsValueAndExternalSourcesReachItsActions)
{
    TestPlayableNode* played = AddPlayable(500);
    TestPlayableNode* stopped = AddPlayable(501);
    // Action 1 plays node 500 after 50 ms and action 2 stops node 501 at once.
    ASSERT_EQ(Parse(BankOfItems(R"({"type": "action", "id": 1, "action": "play", "target": 500, "props": {"delay": 50}},
                                   {"type": "action", "id": 2, "action": "stop", "target": 501})")),
              ZK_Success);
    AddDelayed(3, 10); // keeps the playing id, and so its external sources, while the test looks
    AddEvent(100, {1, 2, 3});
    // The name lives on the test's stack. Below, the launch must hold equal text at a different
    // address.
    const wchar_t name[] = L"line_017.oxm";
    ZkExternalSourceInfo sources[2];
    sources[0].cookie = 3;
    sources[0].fileName = name;
    // Only a cookie is set on the second source; its file name is expected to reach the launch as
    // null.
    sources[1].cookie = 4;
    // Arguments after the object: no callback flags, no callback, no cookie, 2 sources, the array,
    // and 44 as the playing-id filter.
    const ZkPlayingID playingID = PostEvent(100u, kObject, 0, nullptr, nullptr, 2, sources, 44);
    ASSERT_NE(playingID, ZK_INVALID_PLAYING_ID);
    ReadMessages();

    ASSERT_EQ(stopped->actions.size(), 1u);
    EXPECT_EQ(stopped->actions[0].code, ZkActionCode_Stop);
    EXPECT_EQ(stopped->actions[0].playingID, 44u) << "the post's last argument is the actions' playing-id filter";
    EXPECT_EQ(stopped->actions[0].gameObject, m_object);
    EXPECT_TRUE(played->launches.empty()) << "50 ms is two frames away";
    // Three ticks pass the play's 50 ms delay, while action 3's ten frames still hold the playing
    // id and its sources.
    Ticks(3);
    ASSERT_EQ(played->launches.size(), 1u);
    const PlayLaunchParams& launch = played->launches[0];
    EXPECT_EQ(launch.playingID, playingID);
    EXPECT_EQ(launch.gameObject, m_object);
    ASSERT_NE(launch.externalSources, nullptr);
    ASSERT_EQ(launch.externalSources->Count(), 2u);
    EXPECT_STREQ(launch.externalSources->Record(0).fileName, name);
    EXPECT_NE(launch.externalSources->Record(0).fileName, name) << "the post's own copy";
    EXPECT_EQ(launch.externalSources->Record(1).fileName, nullptr);
    EXPECT_EQ(launch.externalSources->Record(1).cookie, 4u);
    // Eleven ticks in all, past action 3's ten-frame delay, so the last action has run.
    Ticks(8);
    EXPECT_FALSE(IsPlaying(playingID)) << "the copy went with the playing id (the leak checker watches)";
}

TEST_F(PlaybackDispatch, ActionsForThePostingObjectNeedARegisteredObject)
{
    AddRecording(1);                  // acts for the posting object
    // The first action uses the default recording type. Only the second still runs for an
    // unregistered object. With nothing left pending, the playing id ends at the same read.
    AddRecording(2, 0x0104);          // acts for every object
    AddEvent(100, {1, 2});
    const ZkPlayingID playingID = PostLogged(100, kUnregistered);
    ASSERT_NE(playingID, ZK_INVALID_PLAYING_ID) << "the post itself does not look at the object";
    ReadMessages();
    EXPECT_EQ(RunIDs(), std::vector<ZkUniqueID>{2});
    EXPECT_EQ(Ends(), 1u);
}

TEST_F(PlaybackDispatch, StopAllRemovesThePendingActionsOfTheObjectOrOfEveryObject)
{
    // Five frames of delay, and no Tick follows, so every pending action here is removed and never
    // run; the empty m_runs below confirms it.
    AddDelayed(1, 5);
    AddEvent(100, {1});
    PostLogged(100, kObject);
    PostLogged(100, kOtherObject);
    ReadMessages();
    ASSERT_EQ(m_events.ActivePendingCount(), 2u);
    StopAll(kUnregistered);
    ReadMessages();
    EXPECT_EQ(m_events.ActivePendingCount(), 2u) << "an unregistered object is dropped";
    // Only the post for kObject goes. Its playing id has nothing left, so one end-of-event
    // callback fires.
    StopAll(kObject);
    ReadMessages();
    EXPECT_EQ(m_events.ActivePendingCount(), 1u);
    EXPECT_EQ(Ends(), 1u);
    StopAll();
    ReadMessages();
    EXPECT_EQ(m_events.ActivePendingCount(), 0u);
    EXPECT_EQ(Ends(), 2u);
    EXPECT_TRUE(m_runs.empty());
}

TEST_F(PlaybackDispatch, ActionsOnAPlayingIdTreatItsPendingActionsOnly)
{
    AddDelayed(1, 3);
    AddEvent(100, {1});
    const ZkPlayingID first = PostLogged(100);
    const ZkPlayingID second = PostLogged(100);
    ReadMessages();

    // Both posts wait on the three-frame delay. Pausing first moves only its pending action to the
    // paused list.
    ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, first);
    ReadMessages();
    EXPECT_EQ(m_events.PausedPendingCount(), 1u);
    // Five ticks pass the three-frame delay; only the second post's action is due and runs.
    Ticks(5);
    EXPECT_EQ(RunsOf(second), std::vector<ZkUniqueID>{1});
    EXPECT_TRUE(RunsOf(first).empty()) << "paused";
    // Pauses are counted. After this second pause and one resume, first still waits paused.
    ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, first);
    ExecuteActionOnPlayingID(ZkActionOnEventType_Resume, first);
    ReadMessages();
    EXPECT_EQ(m_events.PausedPendingCount(), 1u) << "two pauses need two resumes";
    ExecuteActionOnPlayingID(ZkActionOnEventType_Resume, first);
    ReadMessages();
    EXPECT_EQ(m_events.ActivePendingCount(), 1u);
    Ticks(2);
    EXPECT_TRUE(RunsOf(first).empty()) << "the remaining delay is kept: three frames in all";
    Tick();
    EXPECT_EQ(RunsOf(first), std::vector<ZkUniqueID>{1});

    // Both ways of ending a playing id are tried on a fresh post: a stop, and a release-envelope
    // action.
    for (const auto stop : {0, 1})
    {
        const ZkPlayingID playingID = PostLogged(100);
        ReadMessages();
        if (stop == 0)
            StopPlayingID(playingID);
        else
            ExecuteActionOnPlayingID(ZkActionOnEventType_ReleaseEnvelope, playingID);
        ReadMessages();
        EXPECT_EQ(m_events.ActivePendingCount(), 0u);
        EXPECT_FALSE(IsPlaying(playingID)) << "its pending actions were removed";
    }
    // Four ends: first and second after their runs, plus the two loop posts.
    EXPECT_EQ(Ends(), 4u);
}

TEST_F(BusDispatch, ActionsOnAPlayingIdReachTheNodesThroughTheTopLevelBuses)
{
    // Playing ids 12, 13 and 14 were never posted. The actions still pass through Master to node
    // 500, which records them in posting order.
    StopPlayingID(12, 300, ZkCurveInterpolation_SCurve);
    ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, 13, 40, ZkCurveInterpolation_Sine);
    // No transition time or curve is given for the break.
    ExecuteActionOnPlayingID(ZkActionOnEventType_Break, 14);
    ReadMessages();
    ASSERT_EQ(m_node->actions.size(), 3u);
    const ZkActionParams& stop = m_node->actions[0];
    EXPECT_EQ(stop.code, ZkActionCode_Stop);
    EXPECT_EQ(stop.playingID, 12u);
    EXPECT_EQ(stop.transitionTime, 300);
    EXPECT_EQ(stop.curve, uint32_t{ZkCurveInterpolation_SCurve});
    EXPECT_TRUE(stop.throughBuses);
    EXPECT_EQ(m_node->actions[1].code, ZkActionCode_Pause);
    EXPECT_EQ(m_node->actions[1].playingID, 13u);
    EXPECT_EQ(m_node->actions[1].transitionTime, 40);
    EXPECT_EQ(m_node->actions[2].code, ZkActionCode_Break) << "action 4 is code 5";
}

TEST_F(BusDispatch, ActionsOnAnEventReachItsTargetsAndTheirPendingActions)
{
    // The play of node 500 waits 100 ms as a pending action.
    ASSERT_EQ(Parse(BankOfItems(R"({"type": "action", "id": 1, "action": "play", "target": 500, "props": {"delay": 100}})")),
              ZK_Success);
    AddEvent(100, {1});
    const ZkPlayingID playingID = PostLogged(100);
    ReadMessages();
    ASSERT_EQ(m_events.ActivePendingCount(), 1u);

    // The call itself succeeds. The object is checked only when the engine reads the message, and
    // an unregistered one leaves both the node and the pending actions untouched.
    EXPECT_EQ(ExecuteActionOnEvent(100u, ZkActionOnEventType_Pause, kUnregistered), ZK_Success);
    ReadMessages();
    EXPECT_TRUE(m_node->actions.empty()) << "an unregistered object: the engine does nothing";
    EXPECT_EQ(m_events.PausedPendingCount(), 0u);

    // Pausing the event both pauses its pending play and sends a pause, with this transition,
    // curve and playing id, to the play's target.
    EXPECT_EQ(ExecuteActionOnEvent(100u, ZkActionOnEventType_Pause, kObject, 75, ZkCurveInterpolation_Log1, playingID),
              ZK_Success);
    ReadMessages();
    EXPECT_EQ(m_events.PausedPendingCount(), 1u) << "the play of the target waits paused";
    ASSERT_EQ(m_node->actions.size(), 1u);
    EXPECT_EQ(m_node->actions[0].code, ZkActionCode_Pause);
    EXPECT_EQ(m_node->actions[0].gameObject, m_object);
    EXPECT_EQ(m_node->actions[0].playingID, playingID);
    EXPECT_EQ(m_node->actions[0].transitionTime, 75);
    EXPECT_EQ(m_node->actions[0].curve, uint32_t{ZkCurveInterpolation_Log1});

    // The first seek goes to 1500 ms with snapping to the nearest marker, on this post's playing
    // id. The second seek goes to a fraction of 0.25 for all objects.
    EXPECT_EQ(SeekOnEvent(100u, kObject, 1500, true, playingID), ZK_Success);
    EXPECT_EQ(SeekOnEvent(100u, ZK_ALL_GAME_OBJECTS, 0.25f), ZK_Success);
    ReadMessages();
    ASSERT_EQ(m_node->actions.size(), 3u);
    const ZkActionParams& inMs = m_node->actions[1];
    EXPECT_EQ(inMs.code, ZkActionCode_Seek);
    EXPECT_EQ(inMs.seekMilliseconds, 1500);
    EXPECT_FALSE(inMs.seekIsRelative);
    EXPECT_TRUE(inMs.snapToNearestMarker);
    EXPECT_EQ(inMs.playingID, playingID);
    const ZkActionParams& fraction = m_node->actions[2];
    EXPECT_TRUE(fraction.seekIsRelative);
    EXPECT_EQ(fraction.seekValue, 0.25f);
    EXPECT_EQ(fraction.gameObject, nullptr) << "every object";

    // The stop removes the paused pending play before it ever launched. That ends the playing id
    // with one callback, and the node has no launch.
    EXPECT_EQ(ExecuteActionOnEvent(100u, ZkActionOnEventType_Stop, kObject), ZK_Success);
    ReadMessages();
    EXPECT_EQ(m_events.PausedPendingCount(), 0u);
    EXPECT_EQ(Ends(), 1u);
    EXPECT_TRUE(m_node->launches.empty());
    EXPECT_EQ(FindEvent(100)->RefCount(), 1u) << "every message gave its event reference back";
}

TEST_F(BusDispatch, BusSettingsReachTheBusOfTheirId)
{
    PostRaw(ZkMessage_SetBusDevice, ZkSetBusDeviceMessage{Id("Master"), 0x0DE7});
    // A device message for an id no loaded bus has; Master's device must still be the one set just
    // before.
    PostRaw(ZkMessage_SetBusDevice, ZkSetBusDeviceMessage{0xBADu, 0x0BAD});
    PostRaw(ZkMessage_SetBusConfig, ZkSetBusConfigMessage{Id("Music"), ZkChannelConfig::kStereoWord});
    PostRaw(ZkMessage_SetBusConfig, ZkSetBusConfigMessage{Id("Master"), ZkChannelConfig::kStereoWord});
    PostRaw(ZkMessage_SetMixer, ZkSetMixerMessage{Id("Music"), 0, 0x313u, 1});
    // The node is no bus, so this message has no effect that the test can see.
    PostRaw(ZkMessage_SetMixer, ZkSetMixerMessage{500, 0, 0x313u, 0}); // a node that is no bus
    // Read before the messages are applied, to show that setting Master's config leaves it
    // unchanged.
    const uint32_t masterConfig = m_master->ChannelConfig();
    ReadMessages();
    EXPECT_EQ(m_master->DeviceID(), 0x0DE7u);
    EXPECT_EQ(m_music->DeviceID(), 0x0DE7u) << "passed to the child buses";
    EXPECT_EQ(m_music->ChannelConfig(), ZkChannelConfig::kStereoWord);
    EXPECT_EQ(m_master->ChannelConfig(), masterConfig) << "a top-level bus keeps its device's";
    ASSERT_NE(m_music->MixerPlugin(), nullptr);
    EXPECT_EQ(m_music->MixerPlugin()->effectID, 0x313u);
    EXPECT_EQ(m_music->MixerPlugin()->isShareSet, 1u);
    // A later bank-side mixer setting on Music must not replace the one the game posted.
    ASSERT_EQ(m_music->SetMixerPlugin(0x414u, true, 0), ZK_Success);
    EXPECT_EQ(m_music->MixerPlugin()->effectID, 0x313u) << "a bank's setting does not undo the game's";

    // The muted flag is read through CZkBus's static accessor rather than a bus instance; it is
    // cleared again before the test ends.
    PostRaw(ZkMessage_MuteBackgroundMusic, ZkMuteBackgroundMusicMessage{1});
    ReadMessages();
    EXPECT_TRUE(CZkBus::IsBackgroundMusicMuted());
    PostRaw(ZkMessage_MuteBackgroundMusic, ZkMuteBackgroundMusicMessage{0});
    ReadMessages();
    EXPECT_FALSE(CZkBus::IsBackgroundMusicMuted());
}

TEST_F(BusDispatch, EffectSettingsReachTheSlotOfTheBusOrNode)
{
    PostRaw(ZkMessage_SetNodeEffect, ZkNodeEffectMessage{Id("Music"), 2, 0xE2u, 1});
    PostRaw(ZkMessage_SetNodeEffect, ZkNodeEffectMessage{500, 1, 0xE1u, 0});
    // Slot 4 does not exist on the node, so the message is dropped.
    PostRaw(ZkMessage_SetNodeEffect, ZkNodeEffectMessage{500, 4, 0xE4u, 0}); // no slot 4
    PostRaw(ZkMessage_SetNodeEffect, ZkNodeEffectMessage{500, 0, 0xE0u, 1}); // not in the bus table
    ReadMessages();
    EXPECT_EQ(m_music->EffectSlotID(2), 0xE2u);
    EXPECT_EQ(m_node->EffectSlotID(1), 0xE1u);
    // Slot 0 stays empty because the message for it was refused, and slot 3 was never set.
    EXPECT_EQ(m_node->EffectSlotID(0), 0u);
    EXPECT_EQ(m_node->EffectSlotID(3), 0u);
    // A bank-side value set after the game's must leave the game's effect in slot 1.
    ASSERT_EQ(m_node->Effects().SetSlotValue(1, 0xB1u, true, 0), ZK_Success);
    EXPECT_EQ(m_node->EffectSlotID(1), 0xE1u) << "a bank's setting does not undo the game's";
}
