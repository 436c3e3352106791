// Notifications to a playing id's callback: each type with its record, only when the post asked for
// it; what the callback may change (the volume matrix, the playlist choice); and the cancels by
// playing id, cookie and game object, including one made from inside a callback.
#include "PlayingMgrFixture.h"

#include "ZkAudiolib/Common/MixGraph/NotifyVolumeMatrixCallback.h"

#include <cstring>

using namespace ZkPlayingTest;

namespace
{
// The playing id registered by the notification tests; kPlayingID + 1 holds a second record and
// kPlayingID + 2 is unknown.
constexpr ZkPlayingID kPlayingID = 31;

// One row per callback type. type is the single bit the post asks for. notify sends the
// notification and returns whether a callback ran. check is null when only the common fields are
// compared.
struct NotificationCase
{
    const char* name;
    uint32_t type;
    std::function<bool(CZkPlayingMgr&, ZkPlayingID)> notify;
    // Checks the record inside the callback.
    std::function<void(ZkCallbackInfo*)> check;
};

// The music cases check that positionMs and barDuration reach the callback record unchanged.
ZkSegmentInfo Segment()
{
    ZkSegmentInfo segment;
    segment.positionMs = 1234;
    segment.barDuration = 2.0f;
    return segment;
}

// Both are compared inside callbacks, by text and by address, so they must outlive every case.
const char kLabel[] = "drop";
int g_customInfo = 0;

std::vector<NotificationCase> NotificationCases()
{
    return {
        {"SequenceItemEnd", ZkCallbackType_SequenceItemEnd,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyDynamicSequenceItemEnd(id, 606, &g_customInfo); },
         [](ZkCallbackInfo* info) {
             // 606 and the address of g_customInfo, passed by notify, must come back unchanged in
             // the sequence item record.
             auto* item = static_cast<ZkSequenceItemCallbackInfo*>(info);
             EXPECT_EQ(item->audioNodeID, 606u);
             EXPECT_EQ(item->customInfo, &g_customInfo);
         }},
        {"Marker", ZkCallbackType_Marker,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyMarker({12, 4800, kLabel, id}); },
         [](ZkCallbackInfo* info) {
             // The marker notice is {identifier, position, label, playing id}, so 12, 4800 and
             // kLabel are expected in the cue record.
             auto* cue = static_cast<ZkCueCallbackInfo*>(info);
             EXPECT_EQ(cue->identifier, 12u);
             EXPECT_EQ(cue->position, 4800u);
             EXPECT_STREQ(cue->label, kLabel);
         }},
        {"Duration", ZkCallbackType_Duration,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyDuration(id, 1000.0f, 500.0f, 88, 99, true); },
         [](ZkCallbackInfo* info) {
             // The length record carries both durations, the node and media ids and the streaming
             // flag given to NotifyDuration.
             auto* length = static_cast<ZkLengthCallbackInfo*>(info);
             EXPECT_EQ(length->durationMs, 1000.0f);
             EXPECT_EQ(length->estimatedDurationMs, 500.0f);
             EXPECT_EQ(length->audioNodeID, 88u);
             EXPECT_EQ(length->mediaID, 99u);
             EXPECT_TRUE(length->isStreaming);
         }},
        {"Starvation", ZkCallbackType_Starvation,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyStarvation(id); }, nullptr},
        {"MusicPlaybackEvent", ZkCallbackType_MusicPlaybackEvent,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyMusicPlaybackEvent(id); }, nullptr},
        {"MusicBar", ZkCallbackType_MusicBar,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyMusicSync(id, ZkCallbackType_MusicBar, Segment()); },
         [](ZkCallbackInfo* info) {
             // A bar goes through the general sync call, so the record's type is the one passed
             // in, and no cue name is set.
             auto* point = static_cast<ZkMusicPointCallbackInfo*>(info);
             EXPECT_EQ(point->musicType, uint32_t{ZkCallbackType_MusicBar});
             EXPECT_EQ(point->segmentInfo.positionMs, 1234);
             EXPECT_EQ(point->segmentInfo.barDuration, 2.0f);
             EXPECT_EQ(point->cueName, nullptr);
         }},
        {"MusicUserCue", ZkCallbackType_MusicUserCue,
         [](CZkPlayingMgr& m, ZkPlayingID id) { return m.NotifyMusicCallback(id, Segment(), kLabel); },
         [](ZkCallbackInfo* info) {
             // A user cue sets its type itself and carries the label as its cue name.
             auto* point = static_cast<ZkMusicPointCallbackInfo*>(info);
             EXPECT_EQ(point->musicType, uint32_t{ZkCallbackType_MusicUserCue});
             EXPECT_STREQ(point->cueName, kLabel);
         }},
        {"MidiEvent", ZkCallbackType_MidiEvent,
         [](CZkPlayingMgr& m, ZkPlayingID id) {
             // Arbitrary field values that are compared one by one in the record.
             ZkMIDIEvent event;
             event.type = 0x90;
             event.channel = 3;
             event.data[0] = 60;
             event.data[1] = 100;
             return m.NotifyMidiEvent(id, event);
         },
         [](ZkCallbackInfo* info) {
             const ZkMIDIEvent& event = static_cast<ZkMidiCallbackInfo*>(info)->midiEvent;
             EXPECT_EQ(event.type, 0x90);
             EXPECT_EQ(event.channel, 3);
             EXPECT_EQ(event.data[0], 60);
             EXPECT_EQ(event.data[1], 100);
         }},
    };
}

// Each parameter runs on a fresh manager from PlayingMgrTest.
class Notification : public PlayingMgrTest, public testing::WithParamInterface<NotificationCase>
{
};

TEST_P(Notification, ReachesTheCallbackWithItsRecordOnlyWhenThePostAskedForIt)
{
    const NotificationCase& test = GetParam();
    CallbackLog asked;
    CallbackLog notAsked;
    // asked wants only this type. notAsked, on the next playing id, wants every other type, so
    // this notification must never reach it.
    ASSERT_EQ(AddRecorded(kPlayingID, asked, test.type), ZK_Success);
    ASSERT_EQ(AddRecorded(kPlayingID + 1, notAsked, ZkCallbackType_AllTypes & ~test.type), ZK_Success);
    // Installed after registration, and it runs inside the callback before notify returns.
    asked.during = [&](ZkCallbackType, ZkCallbackInfo* info) {
        if (test.check)
            test.check(info);
    };

    EXPECT_TRUE(test.notify(Manager(), kPlayingID));
    ASSERT_EQ(asked.calls.size(), 1u);
    EXPECT_EQ(asked.calls[0].type, test.type);
    // AddRecorded passes the log itself as the cookie.
    EXPECT_EQ(asked.calls[0].cookie, &asked);
    EXPECT_EQ(asked.calls[0].gameObject, kObjectID);
    EXPECT_EQ(asked.calls[0].playingID, kPlayingID);
    // Only some records carry an event id, and it is compared only then.
    if (asked.calls[0].recordHadEventID)
    {
        EXPECT_EQ(asked.calls[0].eventID, kEventID);
    }

    // This playing id exists, but its post did not ask for this type, so notify returns false.
    EXPECT_FALSE(test.notify(Manager(), kPlayingID + 1));
    EXPECT_FALSE(test.notify(Manager(), kPlayingID + 2)) << "an unknown playing id";
    // Playing id 0 is never registered.
    EXPECT_FALSE(test.notify(Manager(), 0));
    EXPECT_TRUE(notAsked.calls.empty());
    EXPECT_EQ(asked.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryType, Notification, testing::ValuesIn(NotificationCases()),
                         [](const testing::TestParamInfo<NotificationCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PlayingMgrTest, MarkersAreHandedToTheCallbacksOfTheirOwnPlayingIds)
{
    CallbackLog first;
    CallbackLog second;
    ASSERT_EQ(AddRecorded(1, first, ZkCallbackType_Marker), ZK_Success);
    ASSERT_EQ(AddRecorded(2, second, ZkCallbackType_Marker), ZK_Success);
    // Each notice ends with its playing id. Notices 1 and 3 go to id 1 and notice 2 goes to id 2.
    // Notice 4 names id 9, which has no record, so it is dropped.
    const ZkMarkerNotice markers[] = {{1, 10, nullptr, 1}, {2, 20, nullptr, 2}, {3, 30, nullptr, 1}, {4, 40, nullptr, 9}};
    std::vector<uint32_t> positions;
    first.during = [&](ZkCallbackType, ZkCallbackInfo* info) {
        positions.push_back(static_cast<ZkCueCallbackInfo*>(info)->position);
    };
    Manager().NotifyMarkers(markers, 4);
    // first receives its two markers in array order.
    EXPECT_EQ(positions, (std::vector<uint32_t>{10, 30}));
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(PlayingMgrTest, MusicSyncPointsReachOnlyTheBitsThePostAskedFor)
{
    CallbackLog log;
    // The music sync types are separate bits, and only those asked for reach the callback.
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_MusicBeat | ZkCallbackType_MusicBar), ZK_Success);
    EXPECT_TRUE(Manager().NotifyMusicSync(kPlayingID, ZkCallbackType_MusicBeat, Segment()));
    EXPECT_TRUE(Manager().NotifyMusicSync(kPlayingID, ZkCallbackType_MusicBar, Segment()));
    // Grid was not asked for, and 0 names no bit, so neither calls anything.
    EXPECT_FALSE(Manager().NotifyMusicSync(kPlayingID, ZkCallbackType_MusicGrid, Segment()));
    EXPECT_FALSE(Manager().NotifyMusicSync(kPlayingID, 0, Segment()));
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].type, ZkCallbackType_MusicBeat);
    EXPECT_EQ(log.calls[1].type, ZkCallbackType_MusicBar);
}

TEST_F(PlayingMgrTest, APlaylistChoiceIsOfferedAndTheCallbacksChoiceAndDoneFlagComeBack)
{
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_MusicPlaylistSelect), ZK_Success);
    // Keeps the selection offered to the callback before the callback writes its own.
    uint32_t offered = 0;
    log.during = [&](ZkCallbackType, ZkCallbackInfo* info) {
        auto* pick = static_cast<ZkPlaylistPickCallbackInfo*>(info);
        offered = pick->selection;
        EXPECT_EQ(pick->playlistID, 70u);
        EXPECT_EQ(pick->itemCount, 4u);
        // The callback writes its choice and the done flag into the record, and the choice comes
        // back through selection.
        pick->selection = 3;
        pick->done = 1;
    };
    uint32_t selection = 1;
    // selection goes in as the offer, 1, and comes out as the callback's 3.
    EXPECT_TRUE(Manager().NotifyPlaylistSelect(kPlayingID, 70, 4, selection));
    EXPECT_EQ(offered, 1u);
    EXPECT_EQ(selection, 3u);

    selection = 2;
    // When no callback is called, selection keeps the caller's value.
    EXPECT_FALSE(Manager().NotifyPlaylistSelect(kPlayingID + 1, 70, 4, selection)) << "nobody called";
    EXPECT_EQ(selection, 2u);
}

TEST_F(PlayingMgrTest, AVoicesMatrixReachesItsPlayingIdsCallbackWhichMayChangeIt)
{
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_SpeakerVolumeMatrix), ZK_Success);
    // Eight floats with the first two set. A mono input to a stereo output uses those two.
    float matrix[8] = {0.5f, 0.5f, 0.0f, 0.0f};
    log.during = [&](ZkCallbackType, ZkCallbackInfo* info) {
        auto* volumes = static_cast<ZkSpeakerVolumeMatrixCallbackInfo*>(info);
        EXPECT_EQ(volumes->inputConfig.word, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO).word);
        EXPECT_EQ(volumes->outputConfig.word, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO).word);
        // The record points at the caller's matrix, so the edit below lands in matrix itself.
        EXPECT_EQ(volumes->volumes, matrix);
        volumes->volumes[1] = 0.0f; // all to the left
    };
    // Bus 0 with kPlayingID. The call looks the playing id up, and its record supplies the event
    // id and game object to the callback.
    EXPECT_TRUE(NotifyVolumeMatrixCallback(kPlayingID, 0, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO),
                                           ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO), matrix, kObjectID));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].playingID, kPlayingID);
    EXPECT_EQ(log.calls[0].eventID, kEventID);
    EXPECT_EQ(log.calls[0].gameObject, kObjectID);
    EXPECT_EQ(matrix[0], 0.5f);
    EXPECT_EQ(matrix[1], 0.0f);
    // Playing id 0 with bus 5 reaches no callback, so the call returns false.
    EXPECT_FALSE(NotifyVolumeMatrixCallback(0, 5, ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_MONO),
                                            ZkChannelConfig::FromMask(ZK_SPEAKER_SETUP_STEREO), matrix, kObjectID))
        << "a voice without playing id goes to its bus's volume callback; bus 5 has none";
}

// One row of the cancel table. cancel runs after three records are registered, and stillCalled
// says for each record whether its callback still runs.
struct CancelCase
{
    const char* name;
    std::function<void(CZkPlayingMgr&)> cancel;
    std::vector<bool> stillCalled; // per record: 1 (cookie A, object 1), 2 (cookie A, object 2), 3 (cookie B, object 1)
};

TEST_F(PlayingMgrTest, CancelsSilenceTheMatchingPlayingIdsButKeepTheirEngineFlags)
{
    // All callback types plus the engine flag. The cancels must silence the former and keep the
    // latter.
    const uint32_t flags = ZkCallbackType_AllTypes | ZkPostFlag_RecordPlayPositions;
    const CancelCase cases[] = {
        {"by playing id", [](CZkPlayingMgr& m) { m.CancelCallbacksByPlayingID(2); }, {true, false, true}},
        {"by cookie", [](CZkPlayingMgr& m) { m.CancelCallbacksByCookie(nullptr); }, {true, true, true}},
        {"by game object", [](CZkPlayingMgr& m) { m.CancelCallbacksByGameObject(1); }, {false, true, false}},
        {"by an unknown game object", [](CZkPlayingMgr& m) { m.CancelCallbacksByGameObject(3); }, {true, true, true}},
    };
    // Each row starts from the same three records and ends all three ids, so the next row can
    // register ids 1 to 3 again.
    for (const CancelCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Fresh logs for each row. Ids 1 and 2 share cookieA and id 3 has cookieB; the last
        // argument is the game object.
        CallbackLog cookieA;
        CallbackLog cookieB;
        ASSERT_EQ(AddRecorded(1, cookieA, flags, 1), ZK_Success);
        ASSERT_EQ(AddRecorded(2, cookieA, flags, 2), ZK_Success);
        ASSERT_EQ(AddRecorded(3, cookieB, flags, 1), ZK_Success);
        test.cancel(Manager());
        for (ZkPlayingID id = 1; id <= 3; ++id)
        {
            // NotifyStarvation returns whether the callback ran, which is what stillCalled
            // predicts for that id.
            EXPECT_EQ(Manager().NotifyStarvation(id), test.stillCalled[id - 1]) << "playing id " << id;
            // Whatever a cancel silenced, the play positions flag stays.
            EXPECT_EQ(FlagsOf(id) & ZkPostFlag_RecordPlayPositions, ZkPostFlag_RecordPlayPositions);
            // Ends the id so the next row can register it again.
            Manager().RemovePlayingIDRef(id);
        }
    }
    CallbackLog cookieA;
    ASSERT_EQ(AddRecorded(1, cookieA, flags), ZK_Success);
    // Cancelling by the cookie actually registered silences id 1.
    Manager().CancelCallbacksByCookie(&cookieA);
    EXPECT_FALSE(Manager().NotifyStarvation(1));
    // After that, only the engine flag is left of the flags.
    EXPECT_EQ(FlagsOf(1), ZkPostFlag_RecordPlayPositions) << "the callback types are cleared";
    Manager().RemovePlayingIDRef(1);
    EXPECT_TRUE(cookieA.calls.empty()) << "no end-of-event callback either";
}

TEST_F(PlayingMgrTest, ACancelMadeInsideACallbackReturnsAtOnceAndSilencesWhatFollows)
{
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_AllTypes), ZK_Success);
    // The callback cancels its own cookie while it runs.
    log.during = [&](ZkCallbackType, ZkCallbackInfo* info) { Manager().CancelCallbacksByCookie(info->cookie); };
    // The first notification still reports a call; the cancel affects only what follows.
    EXPECT_TRUE(Manager().NotifyStarvation(kPlayingID));
    EXPECT_FALSE(Manager().NotifyStarvation(kPlayingID));
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_EQ(log.calls.size(), 1u);

    // The same from inside the end-of-event callback, which runs as the record goes.
    CallbackLog ending;
    ASSERT_EQ(AddRecorded(kPlayingID, ending, ZkCallbackType_EndOfEvent), ZK_Success);
    // Cancels of both kinds, made inside the end-of-event callback while the record is being
    // removed.
    ending.during = [&](ZkCallbackType, ZkCallbackInfo* info) {
        Manager().CancelCallbacksByCookie(info->cookie);
        Manager().CancelCallbacksByPlayingID(kPlayingID);
    };
    Manager().RemovePlayingIDRef(kPlayingID);
    // The end-of-event callback ran once, and the nested cancels did not keep the record alive.
    EXPECT_EQ(ending.Count(ZkCallbackType_EndOfEvent), 1u);
    EXPECT_FALSE(IsRegistered(kPlayingID));
}

TEST_F(PlayingMgrTest, ACallbackMayPostQueryAndRegisterWhileItRuns)
{
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_EndOfEvent), ZK_Success);
    // Runs inside the end-of-event callback, when the ended record can no longer be found.
    log.during = [&](ZkCallbackType, ZkCallbackInfo*) {
        EXPECT_EQ(Manager().GetEventIDFromPlayingID(kPlayingID), ZK_INVALID_UNIQUE_ID) << "already gone";
        // A registration made inside the callback succeeds and stays after the callback returns.
        EXPECT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID + 1, kObjectID, nullptr, nullptr, 0, kEventID),
                  ZK_Success);
    };
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(IsRegistered(kPlayingID + 1));
}
} // namespace
