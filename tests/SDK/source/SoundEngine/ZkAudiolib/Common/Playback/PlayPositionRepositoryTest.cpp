// The play-position and stream-buffering records and the getters that read them: sources without
// a format are not listed, extrapolation never passes the duration, the smallest buffering of
// several streams is kept, and everything of a playing id goes when it ends.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Sources/SilentSource.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"
#include "ZkAudiolib/Common/Sources/PlayPositionSourceIDs.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSoundNode.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"

#include "Platform/PlatformThread.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ZK::SoundEngine;

namespace
{
// A source that plays nothing for an instance of a sound (not in any bank) and its media: the
// records are keyed by it and the ids are read from it.
class IdSource final : public ZkSourceTest::SilentSource
{
public:
    // Builds the key the records are filed under. A media reference carries mediaID, and a sound
    // node is created with nodeID. One playing instance is made from both, and the audio node and
    // media ids read back in the listings come from that instance.
    IdSource(ZkUniqueID nodeID, ZkUniqueID mediaID) : SilentSource(nullptr)
    {
        m_media.Init();
        m_media.mediaID = mediaID;
        m_sound = ZK::ZkNew<CZkSoundNode>(CZkSoundNode::kPool, nodeID);
        m_instance = CZkPlayingInstance::Create(PlayLaunchParams{}, m_sound, &m_media, ZkPriorityRecord{});
    }
    // The instance is freed before the sound node it was created from is released.
    ~IdSource() override
    {
        CZkPlayingInstance::Free(m_instance);
        if (m_sound != nullptr)
            m_sound->Release();
    }
    // SetUp asserts this, so no test runs with a source whose node or instance could not be made.
    bool Made() const { return m_sound != nullptr && m_instance != nullptr; }

private:
    ZkMediaRef m_media;
    CZkSoundNode* m_sound = nullptr;
};

// Each test gets a fresh global repository and two sources with different ids (100/1000 and
// 200/2000), so a listing shows which source each entry came from.
class PlayPositions : public ZkEngineTest::EngineMemoryTest
{
protected:
    void SetUp() override
    {
        EngineMemoryTest::SetUp();
        // The free getters the tests call read this global, so it must be set before any record is
        // made.
        g_pPlayPositionRepository = ZK::ZkNew<PlayPositionRepository>(PlayPositionRepository::kPool);
        ASSERT_EQ(g_pPlayPositionRepository->Init(PlayPositionSourceIDs()), ZK_Success);
        m_sourceA = std::make_unique<IdSource>(100, 1000);
        m_sourceB = std::make_unique<IdSource>(200, 2000);
        ASSERT_TRUE(m_sourceA->Made() && m_sourceB->Made());
        sourceA = m_sourceA.get();
        sourceB = m_sourceB.get();
    }
    void TearDown() override
    {
        // The sources and the repository are freed before the engine memory fixture tears down, so
        // nothing taken from its pools outlives it.
        m_sourceA.reset();
        m_sourceB.reset();
        ZK::ZkDelete(PlayPositionRepository::kPool, g_pPlayPositionRepository);
        // Cleared so no later call reaches the deleted repository through the global.
        g_pPlayPositionRepository = nullptr;
        EngineMemoryTest::TearDown();
    }
    PlayPositionRepository& Repository() { return *g_pPlayPositionRepository; }

    std::unique_ptr<IdSource> m_sourceA;
    std::unique_ptr<IdSource> m_sourceB;
    // Raw views passed to the repository calls, which take the source as a const pointer; the
    // unique_ptrs above keep ownership.
    const IdSource* sourceA = nullptr;
    const IdSource* sourceB = nullptr;
};
} // namespace

TEST_F(PlayPositions, ASourceWithoutItsFormatIsNotListed)
{
    // A source added with no position info gives no position: the call fails and leaves the output
    // at -1.
    Repository().AddSource(7, sourceA);
    int32_t position = -1;
    EXPECT_EQ(GetSourcePlayPosition(7, &position, false), ZK_Fail);
    EXPECT_EQ(position, -1);
    // 24000 samples at 48000 Hz are 24000 / 48000 * 1000 = 500 ms.
    Repository().SetPositionInfo(7, ZkPlayPositionInfo{24000, 1.0f, 96000, 48000}, sourceA);
    EXPECT_EQ(GetSourcePlayPosition(7, &position, false), ZK_Success);
    EXPECT_EQ(position, 500);
    EXPECT_EQ(GetSourcePlayPosition(7, nullptr, false), ZK_InvalidParameter);
    EXPECT_EQ(GetSourcePlayPosition(8, &position, false), ZK_Fail) << "another playing id";
}

TEST_F(PlayPositions, SeveralSourcesAreCountedAndListedInReportOrder)
{
    // Setting info on a source that was not added first still makes a record. Ids 7 and 9 then
    // hold three records: (7, A), (7, B) and (9, B).
    Repository().SetPositionInfo(7, ZkPlayPositionInfo{4800, 1.0f, 48000, 48000}, sourceA);
    Repository().AddSource(7, sourceB);
    Repository().SetPositionInfo(7, ZkPlayPositionInfo{22050, 1.0f, 44100, 44100}, sourceB);
    Repository().SetPositionInfo(9, ZkPlayPositionInfo{1, 1.0f, 2, 48000}, sourceB);
    EXPECT_EQ(Repository().PositionRecordCount(), 3u);
    uint32_t count = 0;
    // A null array with count 0 only counts the records of playing id 7.
    EXPECT_EQ(GetSourcePlayPositions(7, nullptr, &count, false), ZK_Success);
    EXPECT_EQ(count, 2u) << "count 0 only counts";
    ZkSourcePlayPosition positions[2] = {};
    // With room for one entry of two, one is written and count reports that one.
    count = 1;
    EXPECT_EQ(GetSourcePlayPositions(7, positions, &count, false), ZK_Success);
    EXPECT_EQ(count, 1u);
    count = 2;
    EXPECT_EQ(GetSourcePlayPositions(7, positions, &count, false), ZK_Success);
    // Entries come in report order. A's 4800 samples at 48000 Hz are 100 ms, then B's 22050
    // samples at 44100 Hz are 500 ms.
    EXPECT_EQ(positions[0].positionMs, 100);
    EXPECT_EQ(positions[1].positionMs, 500);
    EXPECT_EQ(positions[1].positionSamples, 22050u);
    EXPECT_EQ(positions[0].audioNodeID, 100u) << "the ids of the sound that plays";
    EXPECT_EQ(positions[0].mediaID, 1000u);
    EXPECT_EQ(positions[1].audioNodeID, 200u);
    EXPECT_EQ(positions[1].mediaID, 2000u);
    EXPECT_EQ(GetSourcePlayPositions(7, nullptr, nullptr, false), ZK_InvalidParameter);
    // count still holds 2 from the listing above, so asking for room without an array is refused.
    EXPECT_EQ(GetSourcePlayPositions(7, nullptr, &count, false), ZK_InvalidParameter) << "room without an array";

    // Removing one source leaves the other's record. Removing the playing id drops all records of
    // id 7 but not id 9's.
    Repository().RemoveSource(7, sourceA);
    count = 0;
    GetSourcePlayPositions(7, nullptr, &count, false);
    EXPECT_EQ(count, 1u);
    Repository().RemovePlayingID(7);
    EXPECT_EQ(Repository().PositionRecordCount(), 1u) << "playing id 9 stays";
}

TEST_F(PlayPositions, ExtrapolatedPositionsNeverPassTheDuration)
{
    // 47000 samples of a 48000-sample duration at 48000 Hz are 979 ms, 21 ms short of the 1000 ms
    // end.
    Repository().SetPositionInfo(7, ZkPlayPositionInfo{47000, 1.0f, 48000, 48000}, sourceA);
    ZK::Platform::SleepMilliseconds(30); // the report ages past the duration's end
    int32_t position = 0;
    // With extrapolation, the at least 30 ms slept are added: 979 + 30 = 1009, which is capped at
    // 1000.
    ASSERT_EQ(GetSourcePlayPosition(7, &position, true), ZK_Success);
    EXPECT_EQ(position, 1000) << "979 ms reported, more than 21 ms since: the duration caps it";
    ASSERT_EQ(GetSourcePlayPosition(7, &position, false), ZK_Success);
    EXPECT_EQ(position, 979);
    // Rate 0 keeps the extrapolated value equal to the reported one.
    Repository().UpdatePosition(7, sourceA, 0.0f);
    ASSERT_EQ(GetSourcePlayPosition(7, &position, true), ZK_Success);
    EXPECT_EQ(position, 979) << "a paused source (rate 0) does not move";
}

TEST_F(PlayPositions, SeveralStreamsKeepTheSmallestBuffering)
{
    int32_t buffering = -1;
    bool hasData = true;
    // With no record the call fails, but it still writes 0 and false to its outputs.
    EXPECT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Fail);
    EXPECT_EQ(buffering, 0);
    EXPECT_FALSE(hasData);
    // As the expectations below show, each playing id holds one amount and one status. The first
    // source's Set replaces both. Another source's Set only lowers the amount, and it changes
    // nothing when its status is kBufferingIgnored.
    StreamBufferingRepository::Set(7, sourceA, 400, 0);
    // B's 250 is below A's 400, so it is kept, and B's status 1 replaces the stored 0; hasData
    // reflects status 1.
    StreamBufferingRepository::Set(7, sourceB, 250, 1);
    ASSERT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Success);
    EXPECT_EQ(buffering, 250);
    EXPECT_TRUE(hasData) << "the status follows the other source while the stored one is not 1";
    StreamBufferingRepository::Set(7, sourceB, 100, PlayPositionRepository::kBufferingIgnored);
    ASSERT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Success);
    EXPECT_EQ(buffering, 250) << "a source of status 2 does not lower it";
    StreamBufferingRepository::Set(7, sourceB, 500, 0);
    ASSERT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Success);
    EXPECT_EQ(buffering, 250) << "a larger amount does not raise it";
    EXPECT_TRUE(hasData) << "a stored status 1 stays";
    // A's own Set replaces both amount and status, 800 and 0, although 800 is larger.
    StreamBufferingRepository::Set(7, sourceA, 800, 0);
    ASSERT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Success);
    EXPECT_EQ(buffering, 800) << "the first source overwrites its own record";
    EXPECT_FALSE(hasData);
    StreamBufferingRepository::Remove(7);
    EXPECT_EQ(GetSourceStreamBuffering(7, buffering, hasData), ZK_Fail);
    // Removing a playing id through the position repository also drops its buffering record.
    StreamBufferingRepository::Set(8, sourceA, 1, 1);
    Repository().RemovePlayingID(8);
    int32_t status = 0;
    EXPECT_EQ(StreamBufferingRepository::Get(8, buffering, status), ZK_Fail) << "the playing id ended";
}
