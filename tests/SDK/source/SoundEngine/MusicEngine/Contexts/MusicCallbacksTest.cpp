// The music callbacks of a play: the cursor reports, for the frame of the item it stands on, the
// user cues, the entry, the bars, beats and grid lines and the exit, in that order and only the
// types the playing id asked for; the root's end of frame reports them frame by frame, as
// music_model.py computes them from the segment's description. Also what the cursor says about the
// exit and the sync actions it hands back from a time on.
#include "MusicChainFixture.h"

#include "SDK/source/SoundEngine/MusicEngine/MusicModel.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"
#include "MusicEngine/Contexts/CZkMusicSegmentSequenceContext.h"
#include "MusicEngine/Hooks/MusicEngineHooks.h"
#include "MusicEngine/Contexts/ZkMusicSyncAction.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <sstream>
#include <utility>

namespace
{
using namespace ZkMusicChainTest;
using ZK::SoundEngine::g_pPlayingMgr;

// The one playing id each test registers. TearDown drops a reference to it, so a test that removes
// it by itself must register it again before it returns.
constexpr ZkPlayingID kPlayingID = 515;
// Used as the mask of every music callback type. Cases pass narrower masks to check that only the
// requested types are reported.
constexpr uint32_t kAllMusicTypes = 0x3F00;

// One reported callback: the value of g_frame when it came, its type, and a copy of the segment
// information it carried.
struct Heard
{
    int frame;
    uint32_t type;
    ZkSegmentInfo info;
};
// Shared by the recorder and the tests. SetUp clears it, and so does each case that compares its
// own reports.
std::vector<Heard> g_heard;
// Only the frame-by-frame play test advances this. Everywhere else it stays 0.
int g_frame = 0;
// Registered as the playing id's callback. Only types from MusicBeat to MusicUserCue are kept, and
// for those the info is read as a music point report to copy its segment information.
void RecordMusicCallback(ZkCallbackType type, ZkCallbackInfo* info)
{
    if (type >= ZkCallbackType_MusicBeat && type <= ZkCallbackType_MusicUserCue)
        g_heard.push_back({g_frame, type, static_cast<ZkMusicPointCallbackInfo*>(info)->segmentInfo});
}

// Keeps only the types, in report order, so a case compares order and kind and not positions.
std::vector<uint32_t> TypesOf(const std::vector<Heard>& heard)
{
    std::vector<uint32_t> types;
    for (const Heard& h : heard)
        types.push_back(h.type);
    return types;
}

class MusicCallbacksTest : public MusicChainTest
{
protected:
    // The frame time takes effect from the next render, so one render applies it here. Anything
    // that render reported is cleared before the test starts.
    void SetUp() override
    {
        MusicChainTest::SetUp();
        // One frame of 1024 samples per render, from the render after the one that applies it.
        ASSERT_EQ(ZK::SoundEngine::SetOfflineRenderingFrameTime(1024.0f / 48000.0f), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::RenderAudio(true), ZK_Success);
        g_heard.clear();
        g_frame = 0;
    }
    // Drops the playing id before the chain fixture tears the engine down.
    void TearDown() override
    {
        g_pPlayingMgr->RemovePlayingIDRef(kPlayingID);
        MusicChainTest::TearDown();
    }
    // The types mask is the filter the playing manager keeps for the id; it decides which
    // callbacks reach RecordMusicCallback.
    static void RegisterPlayingID(uint32_t types)
    {
        ASSERT_EQ(g_pPlayingMgr->AddPlayingIDNoMessage(kPlayingID, 0, &RecordMusicCallback, nullptr, types, 0x99), ZK_Success);
    }
};

// The chain has a segment at 0 and an end item at the exit. Each case hands the cursor one frame
// of segment times [from, from + length) and the mask to report.
TEST_F(MusicCallbacksTest, TheCursorReportsTheFramesMusicalPointsInOrder)
{
    RegisterPlayingID(kAllMusicTypes);
    Append(0, true);
    Append(kActive, false);
    ZkMusicCursor cursor;
    // Started from the start, so the cursor stands on the segment item.
    cursor.Init(*m_chain, true);
    constexpr uint32_t kEntry = ZkCallbackType_MusicSegmentEntry, kExit = ZkCallbackType_MusicSegmentExit;
    constexpr uint32_t kBarType = ZkCallbackType_MusicBar, kBeatType = ZkCallbackType_MusicBeat;
    constexpr uint32_t kGrid = ZkCallbackType_MusicGrid, kCue = ZkCallbackType_MusicUserCue;
    struct Case
    {
        const char* label;
        int64_t from; // segment time of the frame's first sample
        uint32_t length;
        uint32_t types;
        std::vector<uint32_t> heard;
    };
    // Example: "a beat that is not a bar" covers kBeat - 1 and kBeat, so only the beat and the
    // grid line at kBeat fall in it. The long frame covers -1 to 2 * kBeat - 1, holding the entry,
    // the bar at 0, beats at 0 and kBeat, and two grid lines. These come grouped by type, not by
    // time.
    const Case cases[] = {
        {"the frame before the entry", -1024, 1024, kAllMusicTypes, {}},
        {"the frame of the entry: a bar, beat and grid line at 0 too", -512, 1024, kAllMusicTypes,
         {kEntry, kBarType, kBeatType, kGrid}},
        {"inside a beat", 100, 1024, kAllMusicTypes, {}},
        {"a beat that is not a bar", kBeat - 1, 2, kAllMusicTypes, {kBeatType, kGrid}},
        {"the custom cue comes first", kBar - 10, 1024, kAllMusicTypes, {kCue, kBarType, kBeatType, kGrid}},
        {"a long frame counts every line, bars before beats before grid lines", -1, 2 * kBeat + 1, kAllMusicTypes,
         {kEntry, kBarType, kBeatType, kBeatType, kGrid, kGrid}},
        {"the exit: no line on it (clipped there)", kActive - 512, 1024, kAllMusicTypes, {kExit}},
        {"the frame from the exit on", kActive, 1024, kAllMusicTypes, {kExit}},
        {"the frame after the exit", kActive + 1024, 1024, kAllMusicTypes, {}},
        {"a frame of no length", 0, 0, kAllMusicTypes, {}},
        {"only the types asked for", -512, 1024, kBeatType | kExit, {kBeatType}},
    };
    for (const Case& c : cases)
    {
        g_heard.clear();
        // Negative segment times go through the uint64_t parameter as their two's-complement bit
        // pattern. The last argument is the playback speed, 1 here.
        cursor.NotifyCallbacks(static_cast<uint64_t>(c.from), c.length, c.types, kPlayingID, 1.0f);
        EXPECT_EQ(TypesOf(g_heard), c.heard) << c.label;
    }
}

// The frame at kBar - 10 holds the custom cue, bar, beat and grid line, as in the case above.
// Played at speed 2, so the durations are scaled.
TEST_F(MusicCallbacksTest, EachReportCarriesTheSegmentInformationAtTheFramesStart)
{
    RegisterPlayingID(kAllMusicTypes);
    Append(0, true);
    ZkMusicCursor cursor;
    cursor.Init(*m_chain, true);
    cursor.NotifyCallbacks(static_cast<uint64_t>(kBar - 10), 1024, kAllMusicTypes, kPlayingID, 2.0f);
    ASSERT_EQ(g_heard.size(), 4u);
    for (const Heard& heard : g_heard)
    {
        // 95990 samples at 48 kHz is 1999.8 ms, reported as 2000.
        EXPECT_EQ(heard.info.positionMs, 2000) << heard.type; // 95990 samples
        EXPECT_EQ(heard.info.preEntryDurationMs, 250);
        EXPECT_EQ(heard.info.activeDurationMs, 8000);
        EXPECT_EQ(heard.info.postExitDurationMs, 500);
        EXPECT_FLOAT_EQ(heard.info.beatDuration, 0.25f) << "a beat of 0.5 s at twice the speed";
        // The bar, 2 s at speed 1, is halved the same way as the beat.
        EXPECT_FLOAT_EQ(heard.info.barDuration, 1.0f);
    }
}

// Each mask is checked over a real play. The root renders frame by frame while g_frame tags every
// report, and the model's reports are filtered by the same mask. The id is removed after each case
// so the next one registers a fresh filter.
TEST_F(MusicCallbacksTest, APlayReportsTheCallbacksItsPlayingIdAskedForFrameByFrame)
{
    struct Case
    {
        const char* label;
        uint32_t types;
    };
    for (const Case& c : {Case{"every music type", kAllMusicTypes}, Case{"bars and the exit", 0x200 | 0x800},
                          Case{"none", 0}})
    {
        g_heard.clear();
        RegisterPlayingID(c.types);
        CZkMusicSegmentSequenceContext* root = PlayingRoot(kPlayingID);
        // 420 × 1024 = 430080 samples, past the play's 8750 ms (420000 samples) of pre-entry,
        // active part and post-exit.
        constexpr int kFrames = 420; // past the post-exit
        for (g_frame = 0; g_frame < kFrames; ++g_frame)
            ASSERT_EQ(ZK::SoundEngine::RenderAudio(true), ZK_Success);

        // A segment played by itself sounds its pre-entry (250 ms) from the play's first sample.
        std::vector<std::pair<int, uint32_t>> expected;
        // A start of -12000 is the 250 ms pre-entry at 48 kHz. Model frame 0 therefore lines up
        // with the first render after the play starts.
        const auto lines = ZkMusicTest::RunModel(
            R"({"rate": 48000, "segment": {"markers": [{"id": 1, "position_ms": 250}, {"id": 7, "position_ms": 2250},
                {"id": 9, "position_ms": 8250}], "grid": {"period_ms": 500, "tempo": 120, "beats_per_bar": 4, "beat_value": 4}},
                "callbacks": {"start": -12000, "frame": 1024, "frames": )" +
            std::to_string(kFrames) + "}}");
        for (const std::string& line : lines)
        {
            std::istringstream in(line);
            std::string tag;
            int frame = 0;
            uint32_t type = 0;
            in >> tag >> frame >> type;
            // Model lines other than "callback" are skipped. Types are bit flags, so a report is
            // expected only when its bit is in the mask.
            if (tag == "callback" && (type & c.types) != 0)
                expected.emplace_back(frame, type);
        }
        std::vector<std::pair<int, uint32_t>> heard;
        for (const Heard& h : g_heard)
            heard.emplace_back(h.frame, h.type);
        EXPECT_EQ(heard, expected) << c.label;
        // The play is stopped and released before the id goes, so the next case starts with no
        // root left over.
        root->Stop(0);
        root->Release();
        g_pPlayingMgr->RemovePlayingIDRef(kPlayingID);
    }
    RegisterPlayingID(0); // for TearDown
}

// IsAtExit is false before the exit cue and true from it on. It also holds true on the end item
// and once the cursor has left the chain, whatever the time.
TEST_F(MusicCallbacksTest, TheCursorIsAtTheExitFromTheExitCueOnOrWithoutASegment)
{
    Append(0, true);
    Append(kActive, false);
    ZkMusicCursor cursor;
    cursor.Init(*m_chain, true);
    struct Case
    {
        const char* label;
        uint64_t time;
        bool atExit;
    };
    for (const Case& c : {Case{"the entry", 0, false}, Case{"a sample before the exit", kActive - 1, false},
                          Case{"the exit cue", kActive, true}, Case{"the post-exit", kActive + 100, true}})
        EXPECT_EQ(cursor.IsAtExit(c.time), c.atExit) << c.label;
    // The first step moves onto the end item.
    m_chain->CursorStep(cursor, true);
    EXPECT_TRUE(cursor.IsAtExit(kActive)) << "the end item plays nothing";
    m_chain->CursorStep(cursor, true);
    EXPECT_TRUE(cursor.IsAtExit(0)) << "off the chain";
}

// Pushing at the head leaves the item's list in the order 3, 1, 2 beats. With the chain start at
// one beat, chain time kBeat is segment time two beats. Actions at two and three beats, the
// boundary included, move; the one at one beat stays.
TEST_F(MusicCallbacksTest, TheActionsFromATimeOnLeaveTheItemForTheList)
{
    ZkMusicChainItem* item = Append(0, true);
    // Actions at segment times 3 beats, 1 beat and 2 beats (newest first on the item).
    for (int64_t beats : {2, 1, 3})
    {
        // Allocated in the default pool, because the moved actions are freed back to it below.
        auto* action = new (ZK::MemoryMgr::Malloc(ZkMemID_Default, sizeof(ZkMusicSyncAction))) ZkMusicSyncAction;
        action->time = beats * kBeat;
        action->next = item->syncActions;
        item->syncActions = action;
    }
    m_chain->chainStartOffset = kBeat; // the chain time of segment time t is t - one beat
    ZkMusicCursor cursor;
    cursor.Init(*m_chain, true);
    ZkMusicSyncAction* moved = nullptr;
    cursor.MoveActionsAfter(moved, kBeat); // segment time two beats
    std::vector<int64_t> movedTimes;
    // Dividing by kBeat turns each time into a beat count for the comparison.
    for (ZkMusicSyncAction* action = moved; action != nullptr; action = action->next)
        movedTimes.push_back(action->time / kBeat);
    std::vector<int64_t> keptTimes;
    for (ZkMusicSyncAction* action = item->syncActions; action != nullptr; action = action->next)
        keptTimes.push_back(action->time / kBeat);
    EXPECT_EQ(movedTimes, (std::vector<int64_t>{2, 3}));
    EXPECT_EQ(keptTimes, (std::vector<int64_t>{1}));
    // Each node's next is read before the node is freed.
    while (ZkMusicSyncAction* action = moved)
    {
        moved = action->next;
        ZK::MemoryMgr::Free(ZkMemID_Default, action);
    }
    // The kept one goes with the chain.
}

// After the play's first frame, 100 direct calls of the begin-render frame callback must report
// callbacks and record segment positions without a single allocation from the default pool.
TEST_F(MusicCallbacksTest, FramesThatReportCallbacksAndPositionsAllocateNothing)
{
    namespace Fault = ZK::MemoryMgr::FaultInjection;
    RegisterPlayingID(kAllMusicTypes | ZkPostFlag_RecordSegmentInfo);
    CZkMusicSegmentSequenceContext* root = PlayingRoot(kPlayingID);
    ASSERT_EQ(ZK::SoundEngine::RenderAudio(true), ZK_Success); // the item's segment starts here
    g_heard.clear();
    // Counts allocations without failing any of them; Disarm ends the counting.
    Fault::CountOnly(ZkMemID_Default);
    for (int frame = 0; frame < 100; ++frame)
        ZkMusicFrameCallback(nullptr, ZK::ZkGlobalCallbackLocation_BeginRender, nullptr);
    const uint32_t allocations = Fault::CountedAllocations();
    Fault::Disarm();
    EXPECT_EQ(allocations, 0u);
    // At least eight reports show the calls really advanced the play and were not silent no-ops.
    EXPECT_GE(g_heard.size(), 8u) << "the frames reported the bars, beats and grid lines they crossed";
    root->Stop(0);
    root->Release();
}
} // namespace
