// The life of a playing id: registered by a post, kept by pending references and playing instances,
// ended once after the last of both with one end-of-event callback; what a post without callback
// keeps; the game object, external sources, scoped values and play positions that go with it; the
// table's growth; and the queries.
#include "PlayingMgrFixture.h"

#include "ZkAudiolib/Common/FrontEnd/EngineMessageBodies.h"
#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"

#include <algorithm>
#include <set>

using namespace ZkPlayingTest;
namespace Fault = ZK::MemoryMgr::FaultInjection;

namespace
{
// The playing id of these tests; kPlayingID + 1 and 8 serve as unknown ids.
constexpr ZkPlayingID kPlayingID = 7;

// A post event message of kPlayingID on kObjectID with one external source (its one reference is
// the test's).
ZkPostEventMessage PostWithOneSource()
{
    // fileID is set only to give the one-entry array a value.
    ZkExternalSourceInfo info;
    info.fileID = 3;
    ZkPostEventMessage message{};
    message.playingID = kPlayingID;
    message.gameObject = kObjectID;
    // The test owns this array's single reference and must release it itself.
    message.externalSources = ZkExternalSourceArray::Create(&info, 1);
    return message;
}

struct LifeStep
{
    char op;      // 'A' add reference, 'R' remove reference, '+' add instance, '-' remove instance
    int instance; // 0 or 1 for '+' and '-'
};

struct LifeCase
{
    const char* name;
    std::vector<LifeStep> steps; // the playing id ends at the last step, not before
};

class PlayingIdLife : public PlayingMgrTest, public testing::WithParamInterface<LifeCase>
{
};

TEST_P(PlayingIdLife, EndsOnceAfterTheLastReferenceAndTheLastInstance)
{
    // AddRecorded registers the post, which holds the first reference. Every case therefore
    // contains an 'R' that drops it.
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_EndOfEvent), ZK_Success);
    // Two slots, so steps can use two separate instances.
    int slots[2] = {};
    const std::vector<LifeStep>& steps = GetParam().steps;
    auto run = [&](const LifeStep& step) {
        // Output of AddInstanceToPlayingID, which is not checked here.
        uint32_t flags = 0;
        switch (step.op)
        {
        case 'A': Manager().AddPlayingIDRef(kPlayingID); break;
        case 'R': Manager().RemovePlayingIDRef(kPlayingID); break;
        case '+': Manager().AddInstanceToPlayingID(kPlayingID, Instance(slots[step.instance]), nullptr, flags); break;
        // The default branch handles '-'.
        default: Manager().RemoveInstanceFromPlayingID(kPlayingID, Instance(slots[step.instance])); break;
        }
    };
    // Every step but the last must leave the id registered with no callback made.
    for (size_t index = 0; index + 1 < steps.size(); ++index)
    {
        run(steps[index]);
        ASSERT_TRUE(log.calls.empty()) << "ended early, at step " << index;
        ASSERT_TRUE(IsRegistered(kPlayingID));
    }
    // The last step ends the id. It must produce one end-of-event callback carrying the post's ids
    // and game object, and leave the table empty.
    run(steps.back());
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].type, ZkCallbackType_EndOfEvent);
    EXPECT_EQ(log.calls[0].playingID, kPlayingID);
    EXPECT_EQ(log.calls[0].eventID, kEventID);
    EXPECT_EQ(log.calls[0].gameObject, kObjectID);
    EXPECT_FALSE(IsRegistered(kPlayingID));
    EXPECT_EQ(Manager().PlayingIDCount(), 0u);

    // Whatever still arrives for the ended playing id changes nothing.
    for (const LifeStep& step : steps)
        run(step);
    // Replayed adds do not bring the ended id back, so the callback count stays at one.
    EXPECT_EQ(log.calls.size(), 1u);
}

// Traces: TwoActionsThenThePost holds 1 + 2 = 3 references and ends at the third 'R'.
// InstanceOutlivesTheActions ends only when its instance goes.
// TheListEmptiesWhileAReferenceRemains shows that an empty list alone does not end the id. In
// AnExtraReleaseWhileAnInstancePlays, a second 'R' comes while the instance plays, and only the
// instance's removal ends the id.
INSTANTIATE_TEST_SUITE_P(
    Orders, PlayingIdLife,
    testing::Values(LifeCase{"PostWithNoAction", {{'R', 0}}},
                    LifeCase{"TwoActionsThenThePost", {{'A', 0}, {'A', 0}, {'R', 0}, {'R', 0}, {'R', 0}}},
                    LifeCase{"InstanceOutlivesTheActions", {{'+', 0}, {'R', 0}, {'-', 0}}},
                    LifeCase{"TwoInstancesEndInAnyOrder", {{'+', 0}, {'+', 1}, {'R', 0}, {'-', 1}, {'-', 0}}},
                    LifeCase{"AnActionOutlivesTheInstances", {{'A', 0}, {'+', 0}, {'R', 0}, {'-', 0}, {'R', 0}}},
                    LifeCase{"TheListEmptiesWhileAReferenceRemains", {{'+', 0}, {'-', 0}, {'R', 0}}},
                    LifeCase{"AnInstanceComesAgain", {{'+', 0}, {'-', 0}, {'+', 1}, {'R', 0}, {'-', 1}}},
                    LifeCase{"AnExtraReleaseWhileAnInstancePlays", {{'+', 0}, {'R', 0}, {'R', 0}, {'-', 0}}}),
    [](const testing::TestParamInfo<LifeCase>& info) { return std::string(info.param.name); });

// The flags given to the post, whether it has a callback, and the flags the record must keep.
struct FlagsCase
{
    uint32_t flags;
    bool withCallback;
    uint32_t kept;
};

TEST_F(PlayingMgrTest, APostWithoutCallbackKeepsMarkerAndMusicCueTypesAndTheEngineFlagsButCallsNothing)
{
    // Without a callback only part of the flags is kept; with one, all are. In row 3 only the
    // engine flag survives. In row 4 the marker bit is kept and the duration bit is dropped.
    const FlagsCase cases[] = {
        {0xFFFFFFFFu, false, 0xFFF02004u},
        {0xFFFFFFFFu, true, 0xFFFFFFFFu},
        {ZkCallbackType_EndOfEvent | ZkPostFlag_RecordPlayPositions, false, ZkPostFlag_RecordPlayPositions},
        {ZkCallbackType_Marker | ZkCallbackType_Duration, false, ZkCallbackType_Marker},
    };
    // Each row uses a new id, so no row meets an earlier row's record.
    ZkPlayingID playingID = 1;
    for (const FlagsCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << test.flags << (test.withCallback ? " with" : " without"));
        CallbackLog log;
        ASSERT_EQ(Manager().AddPlayingIDNoMessage(playingID, kObjectID, test.withCallback ? &RecordCallback : nullptr,
                                                  &log, test.flags, kEventID),
                  ZK_Success);
        EXPECT_EQ(FlagsOf(playingID), test.kept);
        // Even when the marker bit is kept, a post without callback makes NotifyMarker return
        // false.
        EXPECT_EQ(Manager().NotifyMarker({1, 2, nullptr, playingID}), test.withCallback);
        Manager().RemovePlayingIDRef(playingID);
        // With a callback there are two calls, the marker and the end of the event; without one
        // there are none.
        EXPECT_EQ(log.calls.size(), test.withCallback ? 2u : 0u) << "the marker and the end of the event";
        ++playingID;
    }
}

TEST_F(PlayingMgrTest, TheTableGrowsThroughThePrimesAndFindsEveryPlayingIdAfterwards)
{
    // Growth happens before an insertion that finds more than 0.9 records per bucket.
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 11}, {10, 11}, {11, 29}, {27, 29}, {28, 53}, {48, 53},
                                                   {49, 97}};
    // Records accumulate across rows; each pair is (records so far, buckets expected).
    uint32_t registered = 0;
    // Trace: the 11th insertion finds 10 / 11 = 0.909 records per bucket and grows to 29. The 27th
    // finds 26 / 29 = 0.897 and does not grow, but the 28th finds 27 / 29 = 0.931 and grows to 53.
    // The 49th finds 48 / 53 = 0.906 and grows to 97.
    for (const auto& [records, buckets] : cases)
    {
        // Ids 1000 + 7 * n, each with n as its game object, so every lookup can be checked.
        for (; registered < records; ++registered)
            ASSERT_EQ(Manager().AddPlayingIDNoMessage(1000 + 7 * registered, registered, nullptr, nullptr, 0, 9),
                      ZK_Success);
        EXPECT_EQ(Manager().BucketCount(), buckets) << records << " records";
        EXPECT_EQ(Manager().PlayingIDCount(), records);
    }
    // After every growth, each id is still found with its own game object.
    for (uint32_t index = 0; index < registered; ++index)
        EXPECT_EQ(Manager().GetGameObjectFromPlayingID(1000 + 7 * index), index);
}

TEST_F(PlayingMgrTest, QueriesAnswerForKnownPlayingIdsAndTheirNothingOtherwise)
{
    CallbackLog log;
    // A post asking for no callback types; the log serves only as user data.
    ASSERT_EQ(AddRecorded(kPlayingID, log, 0), ZK_Success);
    int slot = 0;
    uint32_t flags = 0;
    ASSERT_EQ(Manager().AddInstanceToPlayingID(kPlayingID, Instance(slot), nullptr, flags), ZK_Success);

    EXPECT_EQ(Manager().GetEventIDFromPlayingID(kPlayingID), kEventID);
    EXPECT_EQ(Manager().GetGameObjectFromPlayingID(kPlayingID), kObjectID);
    EXPECT_EQ(Manager().GetPlayingIDUserData(kPlayingID), &log);
    const ZkPlayingInstanceList* instances = Manager().FindPlayingID(kPlayingID);
    ASSERT_NE(instances, nullptr);
    ASSERT_EQ(instances->Length(), 1u);
    EXPECT_EQ((*instances)[0], Instance(slot));

    // 0 is never registered and 8 is not, so both get the empty answers: an invalid event id, the
    // all-game-objects value, null user data and no list.
    for (ZkPlayingID unknown : {ZkPlayingID{0}, ZkPlayingID{8}})
    {
        EXPECT_EQ(Manager().GetEventIDFromPlayingID(unknown), ZK_INVALID_UNIQUE_ID);
        EXPECT_EQ(Manager().GetGameObjectFromPlayingID(unknown), ZK_ALL_GAME_OBJECTS);
        EXPECT_EQ(Manager().GetPlayingIDUserData(unknown), nullptr);
        EXPECT_EQ(Manager().FindPlayingID(unknown), nullptr);
    }
    EXPECT_EQ(Query::GetEventIDFromPlayingID(kPlayingID), kEventID) << "the interface asks the manager";
    EXPECT_EQ(Query::GetGameObjectFromPlayingID(kPlayingID), kObjectID);
}

// One row: the object asked about, the count passed in, whether an array is given, the result, and
// the count after.
struct ListCase
{
    ZkGameObjectID object;
    uint32_t count;
    bool withArray;
    ZKRESULT result;
    uint32_t countAfter;
};

TEST_F(PlayingMgrTest, PlayingIdsOfAGameObjectAreCountedOrListedUpToTheRoomGiven)
{
    // Object 100 gets the five ids 31 to 155; object 200 gets 500 and 501.
    std::set<ZkPlayingID> ofObjectA;
    for (ZkPlayingID id = 1; id <= 5; ++id)
    {
        ASSERT_EQ(Manager().AddPlayingIDNoMessage(id * 31, 100, nullptr, nullptr, 0, 1), ZK_Success);
        ofObjectA.insert(id * 31);
    }
    ASSERT_EQ(Manager().AddPlayingIDNoMessage(500, 200, nullptr, nullptr, 0, 1), ZK_Success);
    ASSERT_EQ(Manager().AddPlayingIDNoMessage(501, 200, nullptr, nullptr, 0, 1), ZK_Success);

    // Rows: room 2 lists 2 of 5. Count 0 with no array counts all 5. Room 9 lists all 5. A nonzero
    // count with no array is refused and leaves the count at 3. Object 200 lists its 2, and the
    // unknown object 300 gives 0 with success.
    const ListCase cases[] = {
        {100, 2, true, ZK_Success, 2},  {100, 0, false, ZK_Success, 5}, {100, 9, true, ZK_Success, 5},
        {100, 3, false, ZK_InvalidParameter, 3}, {200, 8, true, ZK_Success, 2}, {300, 4, true, ZK_Success, 0},
    };
    for (const ListCase& test : cases)
    {
        SCOPED_TRACE(testing::Message() << "object " << test.object << ", count " << test.count);
        // Nine entries, so the largest room asked for, 9, fits.
        std::vector<ZkPlayingID> ids(9, 0);
        uint32_t count = test.count;
        EXPECT_EQ(Manager().GetPlayingIDsFromGameObject(test.object, count, test.withArray ? ids.data() : nullptr),
                  test.result);
        EXPECT_EQ(count, test.countAfter);
        // Which ids come back under a small room is not fixed, so only membership and the absence
        // of repeats are checked.
        if (test.object == 100 && test.withArray)
        {
            for (uint32_t index = 0; index < count; ++index)
                EXPECT_EQ(ofObjectA.count(ids[index]), 1u) << ids[index];
            EXPECT_EQ(std::set<ZkPlayingID>(ids.begin(), ids.begin() + count).size(), count) << "no repeats";
        }
    }
    uint32_t count = 0;
    EXPECT_EQ(Query::GetPlayingIDsFromGameObject(100, count, nullptr), ZK_Success);
    EXPECT_EQ(count, 5u) << "the interface asks the manager";
}

TEST_F(PlayingMgrTest, HasPlayingIdAddsAReferenceOnlyForTheSameGameObjectAndEvent)
{
    CallbackLog log;
    ASSERT_EQ(AddRecorded(kPlayingID, log, ZkCallbackType_EndOfEvent), ZK_Success);
    // A wrong object, event or id, or id 0, returns false and adds no reference.
    EXPECT_FALSE(Manager().HasPlayingID(kPlayingID, kObjectID + 1, kEventID));
    EXPECT_FALSE(Manager().HasPlayingID(kPlayingID, kObjectID, kEventID + 1));
    EXPECT_FALSE(Manager().HasPlayingID(kPlayingID + 1, kObjectID, kEventID));
    EXPECT_FALSE(Manager().HasPlayingID(0, kObjectID, kEventID));
    // A match returns true and adds a reference, so the post's removal below does not end the id.
    EXPECT_TRUE(Manager().HasPlayingID(kPlayingID, kObjectID, kEventID));
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_TRUE(log.calls.empty()) << "the attached post holds its own reference";
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_EQ(log.Count(ZkCallbackType_EndOfEvent), 1u);
}

TEST_F(PlayingMgrTest, InstancesKeepTheirOrderAndTheFirstOneLendsItsGameObjectForTheWholeLife)
{
    CZkRegisteredObj* object = Register(kObjectID);
    ASSERT_NE(object, nullptr);
    // The references the object holds through its registration, used as the baseline.
    const uint32_t registryOnly = object->RefCount();
    ASSERT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID, kObjectID, nullptr, nullptr,
                                              ZkPostFlag_RecordPlayPositions, kEventID),
              ZK_Success);
    int slots[3] = {};
    for (int& slot : slots)
    {
        uint32_t flags = 0;
        // Each added instance gets the record's flags back through flags.
        ASSERT_EQ(Manager().AddInstanceToPlayingID(kPlayingID, Instance(slot), object, flags), ZK_Success);
        EXPECT_EQ(flags, uint32_t{ZkPostFlag_RecordPlayPositions});
    }
    EXPECT_EQ(object->RefCount(), registryOnly + 1) << "one reference, not one per instance";
    // Removing the middle instance keeps the order of the other two.
    Manager().RemoveInstanceFromPlayingID(kPlayingID, Instance(slots[1]));
    const ZkPlayingInstanceList* instances = Manager().FindPlayingID(kPlayingID);
    ASSERT_EQ(instances->Length(), 2u);
    EXPECT_EQ((*instances)[0], Instance(slots[0]));
    EXPECT_EQ((*instances)[1], Instance(slots[2]));

    // Empties the list, while the id lives on through the post's reference.
    Manager().RemoveInstanceFromPlayingID(kPlayingID, Instance(slots[0]));
    Manager().RemoveInstanceFromPlayingID(kPlayingID, Instance(slots[2]));
    uint32_t flags = 0;
    ASSERT_EQ(Manager().AddInstanceToPlayingID(kPlayingID, Instance(slots[0]), object, flags), ZK_Success);
    EXPECT_EQ(object->RefCount(), registryOnly + 1) << "a list that filled again takes no second reference";
    Manager().RemoveInstanceFromPlayingID(kPlayingID, Instance(slots[0]));
    // With no instance and no reference left, the id ends and gives the object's reference back.
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_EQ(object->RefCount(), registryOnly) << "given back when the playing id ends";
}

TEST_F(PlayingMgrTest, AnInstanceIsRefusedWhenNullOrWhenTheListCannotGrowAndIgnoredForAnUnknownPlayingId)
{
    // 0x7000000u serves only as a flag value to be returned.
    ASSERT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID, kObjectID, nullptr, nullptr, 0x7000000u, kEventID),
              ZK_Success);
    int slot = 0;
    // A value the calls must overwrite or leave alone.
    uint32_t flags = 0xDEAD;
    // A null instance is refused.
    EXPECT_EQ(Manager().AddInstanceToPlayingID(kPlayingID, nullptr, nullptr, flags), ZK_Fail);
    flags = 0xDEAD;
    // An unknown id returns success with 0 in flags.
    EXPECT_EQ(Manager().AddInstanceToPlayingID(kPlayingID + 1, Instance(slot), nullptr, flags), ZK_Success);
    EXPECT_EQ(flags, 0u);
    // With the first allocation failing, the list cannot grow. The call fails and the list stays
    // empty, yet flags still gets the record's value.
    Fault::FailNth(ZkMemID_Default, 1);
    EXPECT_EQ(Manager().AddInstanceToPlayingID(kPlayingID, Instance(slot), nullptr, flags), ZK_Fail);
    Fault::Disarm();
    EXPECT_EQ(Manager().FindPlayingID(kPlayingID)->Length(), 0u);
    EXPECT_EQ(flags, 0x7000000u);
}

TEST_F(PlayingMgrTest, ARegistrationThatFindsNoMemoryIsRefusedWithNothingLeftBehind)
{
    // With the first allocation failing, the registration fails and leaves no record.
    Fault::FailNth(ZkMemID_Default, 1);
    EXPECT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID, kObjectID, nullptr, nullptr, 0, kEventID), ZK_Fail);
    Fault::Disarm();
    EXPECT_FALSE(IsRegistered(kPlayingID));
    EXPECT_EQ(Manager().AddPlayingIDNoMessage(0, kObjectID, nullptr, nullptr, 0, kEventID), ZK_InvalidParameter)
        << "playing id 0 is never registered";

    // A manager that has no buckets yet takes them with the first record, or refuses it.
    CZkPlayingMgr bare;
    const ZkPostEventMessage message = PostWithOneSource();
    ZkExternalSourceArray* sources = message.externalSources;
    ASSERT_NE(sources, nullptr);
    // This time the second allocation fails. The call must fail with no record, and the array's
    // count must return to the test's one reference.
    Fault::FailNth(ZkMemID_Default, 2);
    EXPECT_EQ(bare.AddPlayingID(message, nullptr, nullptr, 0, kEventID), ZK_Fail);
    Fault::Disarm();
    EXPECT_EQ(bare.PlayingIDCount(), 0u);
    EXPECT_EQ(sources->RefCount(), 1) << "the refused record gave its reference back";
    // With memory available the same message registers, and the bare manager then has 29 buckets.
    EXPECT_EQ(bare.AddPlayingID(message, nullptr, nullptr, 0, kEventID), ZK_Success);
    EXPECT_EQ(bare.BucketCount(), 29u);
    // Only the test's own reference is released here.
    sources->Release();
}

TEST_F(PlayingMgrTest, TheRecordHoldsThePostsExternalSourcesUntilThePlayingIdEnds)
{
    const ZkPostEventMessage message = PostWithOneSource();
    ZkExternalSourceArray* sources = message.externalSources;
    ASSERT_NE(sources, nullptr);
    // The record takes a second reference to the array.
    ASSERT_EQ(Manager().AddPlayingID(message, nullptr, nullptr, 0, kEventID), ZK_Success);
    EXPECT_EQ(sources->RefCount(), 2);
    EXPECT_EQ(Manager().GetGameObjectFromPlayingID(kPlayingID), kObjectID);
    // Ending the id gives that reference back, leaving only the test's.
    Manager().RemovePlayingIDRef(kPlayingID);
    EXPECT_EQ(sources->RefCount(), 1);
    sources->Release();
}

TEST_F(PlayingMgrTest, ValuesScopedToThePlayingIdAreClearedWhenItEnds)
{
    constexpr ZkUniqueID kParameter = 3300;
    // The default 1.0 differs from the 5.0 set below, so a fallback value cannot pass hasOwnValue.
    ASSERT_EQ(g_pRTPCMgr->SetDefaultValue(kParameter, 1.0f), ZK_Success);
    CZkRegisteredObj* object = Register(kObjectID);
    const ZkRTPCKey key = ZkRTPCKey::ForObject(object, kPlayingID);
    auto hasOwnValue = [&] {
        ZkRTPCKey scope = key;
        float value = 0.0f;
        // The lookup writes back the scope the value was found at. Only an exact match with key
        // and a value of 5.0 count as the playing id's own value.
        return g_pRTPCMgr->GetRTPCValue(kParameter, scope, value) && scope == key && value == 5.0f;
    };
    auto set = [&] {
        TransParamsBase immediate{0, 4, false};
        g_pRTPCMgr->SetRTPCInternal(kParameter, 5.0f, key, immediate, ZkValueMeaning_Absolute, false);
    };

    set();
    // Before registration the playing id is unknown: the value is refused, and registering a
    // scoped parameter returns ZK_NothingToReport.
    EXPECT_FALSE(hasOwnValue()) << "an unknown playing id refuses the value";
    EXPECT_EQ(Manager().RegisterScopedParameter(kPlayingID, kParameter), ZK_NothingToReport);

    ASSERT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID, kObjectID, nullptr, nullptr, 0, kEventID), ZK_Success);
    set();
    // After registration, the same set is stored at the playing id's scope.
    EXPECT_TRUE(hasOwnValue());
    // A modulator registers on the live playing id.
    EXPECT_EQ(Manager().RegisterScopedModulator(kPlayingID, 77), ZK_Success);
    Manager().RemovePlayingIDRef(kPlayingID);
    // Ending the id removes the value stored at its scope.
    EXPECT_FALSE(hasOwnValue()) << "the playing id's value went with it";
}

TEST_F(PlayingMgrTest, PlayPositionsAndBufferingRecordsGoWithThePlayingId)
{
    // Its address serves only as the source key in both repositories.
    const int source = 0;
    // Once without and once with the play positions flag; both must end with no records left.
    for (uint32_t flags : {0u, uint32_t{ZkPostFlag_RecordPlayPositions}})
    {
        SCOPED_TRACE(flags != 0 ? "positions asked for" : "no positions asked for");
        ASSERT_EQ(Manager().AddPlayingIDNoMessage(kPlayingID, kObjectID, nullptr, nullptr, flags, kEventID),
                  ZK_Success);
        // Position info is set only when the post asked for positions.
        if (flags != 0)
            g_pPlayPositionRepository->SetPositionInfo(kPlayingID, ZkPlayPositionInfo{10, 1.0f, 100, 48000}, &source);
        // A buffering record is set either way.
        StreamBufferingRepository::Set(kPlayingID, &source, 50, 1);
        Manager().RemovePlayingIDRef(kPlayingID);
        // Ending the id removed both the position records and the buffering record.
        EXPECT_EQ(g_pPlayPositionRepository->PositionRecordCount(), 0u);
        int32_t buffered = 0;
        int32_t status = 0;
        EXPECT_EQ(StreamBufferingRepository::Get(kPlayingID, buffered, status), ZK_Fail);
    }
}

TEST_F(PlayingMgrTest, APostedEventWithoutActionsEndsAtTheEnginesNextReadWithOneEndOfEventCallback)
{
    // Runs through the engine's message path rather than the manager alone.
    UseEngine();
    constexpr ZkUniqueID kEvent = 0xE7E7;
    // An event that has no actions.
    AddEvent(kEvent);
    CallbackLog log;
    const ZkPlayingID playingID = PostEvent(kEvent, ZkFrontEndTest::kEmitter, ZkCallbackType_EndOfEvent, &RecordCallback, &log);
    ASSERT_NE(playingID, ZK_INVALID_PLAYING_ID);
    EXPECT_EQ(Manager().GetEventIDFromPlayingID(playingID), kEvent) << "registered by the post";
    // The post registers the id, and nothing ends before the engine reads its messages.
    EXPECT_TRUE(log.calls.empty());
    // The first read ends the event, which has no actions. It makes one end-of-event callback with
    // the event id and the emitter.
    ReadMessages();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].type, ZkCallbackType_EndOfEvent);
    EXPECT_EQ(log.calls[0].playingID, playingID);
    EXPECT_EQ(log.calls[0].eventID, kEvent);
    EXPECT_EQ(log.calls[0].gameObject, ZkFrontEndTest::kEmitter);
    EXPECT_FALSE(IsRegistered(playingID));
    // A second read adds no callback.
    ReadMessages();
    EXPECT_EQ(log.calls.size(), 1u);
}
} // namespace
