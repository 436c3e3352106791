// Event posting: the event look-up and its reference, playing ids from the global counter, the
// copy of external sources, and a post whose playing id cannot be registered (no playing manager, or
// no memory for its record): the post returns 0 and leaves a type-61 message. The actions on events
// and playing ids, and their null cases.
#include "FrontEndFixture.h"

#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"

#include <cwchar>

using namespace ZkFrontEndTest;

namespace
{
// Event id used throughout; it resolves to an object only after AddEvent registers one.
constexpr ZkUniqueID kEvent = 0xE0E0E0E0u;

// Every test routes read messages to the recorder, so what a call posted can be inspected.
class EventPosting : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        UseRecorder();
    }
};
} // namespace

TEST_F(EventPosting, AnEventThatIsNotLoadedReturns0AndPostsNothing)
{
    // An unknown id, a null name that hashes to 0 and a missing wide name all return
    // ZK_INVALID_PLAYING_ID and leave the ring empty.
    EXPECT_EQ(PostEvent(kEvent, 1), ZK_INVALID_PLAYING_ID);
    EXPECT_EQ(PostEvent(static_cast<const char*>(nullptr), 1), ZK_INVALID_PLAYING_ID) << "a null name is id 0";
    EXPECT_EQ(PostEvent(L"Missing", 1), ZK_INVALID_PLAYING_ID);
    EXPECT_TRUE(m_events.Ring().IsEmpty());
    // The event is looked up before any playing id is taken, so a miss leaves the counter at 0.
    EXPECT_EQ(g_PlayingID.load(), 0u) << "no playing id is taken for an unknown event";
    EXPECT_EQ(ExecuteActionOnEvent(kEvent, ZkActionOnEventType_Stop, 1), ZK_Fail);
    EXPECT_EQ(ExecuteActionOnEvent(static_cast<const wchar_t*>(nullptr), ZkActionOnEventType_Stop, 1), ZK_Fail);
    EXPECT_EQ(SeekOnEvent("Missing", 1, 10), ZK_Fail);
    EXPECT_EQ(SeekOnEvent(kEvent, 1, 0.5f), ZK_Fail);
    EXPECT_TRUE(m_events.Ring().IsEmpty());
}

TEST_F(EventPosting, ARefusedRegistrationReturns0ReleasesTheEventAndLeavesADroppedMessage)
{
    CZkEventObject* event = AddEvent(kEvent);
    CZkPlayingMgr playingMgr;
    ASSERT_EQ(playingMgr.CreateCallbackEvent(), ZK_Success);
    // Two passes: first with no playing manager, then with a real one whose first default-pool
    // allocation fails.
    for (CZkPlayingMgr* manager : {static_cast<CZkPlayingMgr*>(nullptr), &playingMgr})
    {
        SCOPED_TRACE(manager == nullptr ? "no playing manager" : "no memory for the playing id's record");
        g_pPlayingMgr = manager;
        const uint32_t before = g_PlayingID.load();
        ZK::MemoryMgr::FaultInjection::FailNth(ZkMemID_Default, 1);
        EXPECT_EQ(PostEvent(kEvent, 1), ZK_INVALID_PLAYING_ID);
        ZK::MemoryMgr::FaultInjection::Disarm();
        // The playing id is taken before registration is tried, so a failed post still advances
        // the counter by one.
        EXPECT_EQ(g_PlayingID.load(), before + 1) << "the failed post consumed a playing id";
        EXPECT_EQ(event->RefCount(), 1u) << "the event's reference is given back";
        // The message was already written to the ring before registration failed; it stays there
        // as a dropped message rather than being removed.
        EXPECT_EQ(m_events.Ring().UsedBytes(), 52u) << "the 52-byte message keeps its place";
        ReadMessages();
        EXPECT_TRUE(recorder.messages.empty()) << "and the reader skips it";
    }
}

TEST_F(EventPosting, PlayingIdsComeFromTheGlobalCounterOneByOne)
{
    AddEvent(kEvent);
    // The counter starts at 0 in each test, and each post takes the next value: 1, 2, then 3.
    for (uint32_t expected = 1; expected <= 3; ++expected)
    {
        PostEvent(kEvent, 1);
        EXPECT_EQ(g_PlayingID.load(), expected);
    }
}

TEST_F(EventPosting, ExternalSourcesAreCopiedWithTheirNamesAndEveryCopyIsFreed)
{
    const wchar_t name[] = L"voice_042.oxm";
    ZkExternalSourceInfo sources[2];
    sources[0].cookie = 11;
    sources[0].fileName = name;
    sources[1].cookie = 12;
    sources[1].fileID = 77;

    // Allocations are only counted here, not failed.
    ZK::MemoryMgr::FaultInjection::CountOnly(ZkMemID_Default);
    ZkExternalSourceArray* copy = ZkExternalSourceArray::Create(sources, 2);
    // The second source has a file id and no name, so only the block and one name copy are
    // allocated.
    EXPECT_EQ(ZK::MemoryMgr::FaultInjection::CountedAllocations(), 2u) << "the block and the first name only";
    ZK::MemoryMgr::FaultInjection::Disarm();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count(), 2u);
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_NE(copy->Record(0).fileName, name) << "the name is duplicated";
    EXPECT_STREQ(copy->Record(0).fileName, name);
    EXPECT_EQ(copy->Record(1).fileName, nullptr);
    EXPECT_EQ(copy->Record(1).fileID, 77u);
    // The AddRef/Release pair leaves the count at 1; the next Release is the last one.
    copy->AddRef();
    copy->Release();
    copy->Release(); // the last one frees the names and the block (the leak checker watches)

    // Failing the second allocation, the name copy, makes Create return null.
    ZK::MemoryMgr::FaultInjection::FailNth(ZkMemID_Default, 2);
    EXPECT_EQ(ZkExternalSourceArray::Create(sources, 2), nullptr) << "a name that cannot be copied";
    ZK::MemoryMgr::FaultInjection::Disarm();

    AddEvent(kEvent);
    // With the first default-pool allocation failing, the source copy cannot be made, so the post
    // stops before writing anything.
    ZK::MemoryMgr::FaultInjection::FailNth(ZkMemID_Default, 1);
    EXPECT_EQ(PostEvent(kEvent, 1, 0, nullptr, nullptr, 2, sources), ZK_INVALID_PLAYING_ID);
    ZK::MemoryMgr::FaultInjection::Disarm();
    EXPECT_TRUE(m_events.Ring().IsEmpty()) << "no copy: nothing is posted";
    // Without a fault the copy is made, but no playing manager is set, so registration is refused
    // and the copy is freed.
    EXPECT_EQ(PostEvent(kEvent, 1, 0, nullptr, nullptr, 2, sources), ZK_INVALID_PLAYING_ID)
        << "refused registration: the copy is freed";
    EXPECT_EQ(PostEvent(kEvent, 1, 0, nullptr, nullptr, 2, nullptr), ZK_INVALID_PLAYING_ID);
}

TEST_F(EventPosting, PlayingIdZeroPostsNothing)
{
    // A playing id of 0 posts nothing for either call; a nonzero id such as 8 posts one
    // StopPlayingID message.
    StopPlayingID(0);
    ExecuteActionOnPlayingID(ZkActionOnEventType_Pause, 0);
    EXPECT_TRUE(m_events.Ring().IsEmpty());
    StopPlayingID(8);
    EXPECT_EQ(TypeOf(ReadOne()), ZkMessage_StopPlayingID);
}

TEST_F(EventPosting, NamesOfEventsAreLenientAndFindTheEventById)
{
    // The event is registered under the hash of "Play_Cannon", yet the lowercase name finds it, so
    // name look-up ignores case.
    CZkEventObject* event = AddEvent(GetIDFromString("Play_Cannon"));
    EXPECT_EQ(ExecuteActionOnEvent("play_cannon", ZkActionOnEventType_Stop, 1), ZK_Success);
    EXPECT_EQ(SeekOnEvent(L"Play_Cannon", 1, 0.5f), ZK_Success);
    // AddEvent holds one reference and each of the two messages adds one, giving 3.
    EXPECT_EQ(event->RefCount(), 3u) << "one reference per message";
    ReadMessages();
    ASSERT_EQ(recorder.messages.size(), 2u);
    for (const Bytes& message : recorder.messages)
    {
        // Each message carries the event pointer at offset 12 and its id at offset 20.
        EXPECT_EQ(ReadAt<CZkIndexedObject*>(message, 12), event);
        EXPECT_EQ(ReadAt<uint32_t>(message, 20), GetIDFromString("Play_Cannon"));
        event->Release(); // what the engine does once it has handled the message
    }
}

TEST_F(EventPosting, SourcePluginsArePlayedAndStoppedByMessage40)
{
    // Playing a source plugin takes the next id from the counter; the stop instead carries
    // ZK_ALL_GAME_OBJECTS and the caller's id 77.
    const ZkPlayingID playing = PlaySourcePlugin(101, 3, 0x1234567890ull);
    EXPECT_EQ(playing, 1u) << "a new playing id from the global counter";
    EXPECT_EQ(StopSourcePlugin(101, 3, 77), ZK_Success);
    ReadMessages();
    ASSERT_EQ(recorder.messages.size(), 2u);
    struct Expected
    {
        ZkGameObjectID object;
        ZkPlayingID playingID;
        uint32_t command;
    };
    const Expected expected[] = {{0x1234567890ull, playing, 0}, {ZK_ALL_GAME_OBJECTS, 77, 1}};
    for (size_t i = 0; i < 2; ++i)
    {
        const Bytes& message = recorder.messages[i];
        EXPECT_EQ(TypeOf(message), 40u);
        EXPECT_EQ(SizeOf(message), 52u);
        EXPECT_EQ(ReadAt<ZkGameObjectID>(message, 4), expected[i].object);
        EXPECT_EQ(ReadAt<ZkPlayingID>(message, 12), expected[i].playingID);
        // Bytes 16 to 39 are zero. The call's first two arguments sit at offsets 40 and 44, and
        // the command at 48 is 0 for play and 1 for stop.
        for (size_t at = 16; at < 40; ++at)
            EXPECT_EQ(message[at], 0u) << "byte " << at;
        EXPECT_EQ(ReadAt<uint32_t>(message, 40), 101u);
        EXPECT_EQ(ReadAt<uint32_t>(message, 44), 3u);
        EXPECT_EQ(ReadAt<uint32_t>(message, 48), expected[i].command);
    }
    EXPECT_EQ(g_PlayingID.load(), 1u) << "the stop takes no playing id";
}

TEST_F(EventPosting, CancelCallsAndMidiWithoutPostsPostNothing)
{
    AddEvent(kEvent);
    // A MIDI post with a null array and a count of 0 returns ZK_INVALID_PLAYING_ID and takes no
    // id. None of the three cancel calls posts anything.
    EXPECT_EQ(PostMIDIOnEvent(kEvent, 1, nullptr, 0), ZK_INVALID_PLAYING_ID);
    CancelEventCallback(3);
    CancelEventCallbackCookie(this);
    CancelEventCallbackGameObject(1);
    EXPECT_TRUE(m_events.Ring().IsEmpty());
    EXPECT_EQ(g_PlayingID.load(), 0u);
}
