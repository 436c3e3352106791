// The playlist containers' history blob through the game's calls: a saved blob replays the
// selections that followed it (global and per game object), its bytes in their layout, cuts inside
// and between records, and histories that do not fit their list refused with every history kept.
#include "HierarchyFixture.h"
#include "PlaylistSelections.h"

#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"

#include <ZK/SoundEngine/Common/ZkBytes.h>
#include <ZK/SoundEngine/Common/ZkContainerHistory.h>

namespace
{
using namespace ZkHierarchyTest;

class PlaylistHistoryBlob : public HierarchyTest
{
protected:
    // Parses a bank with sounds 10, 11 and 12 and playlist 1 over them, with the caller's JSON
    // keys placed before the closing brace. It then returns node 1 from the node table. A failed
    // parse is only recorded as a test failure and does not stop the caller.
    CZkPlaylistContainerNode* Load(const std::string& keys)
    {
        EXPECT_EQ(Parse(BankOfItems(Sound("", 10) + "," + Sound("", 11) + "," + Sound("", 12) + "," +
                                    R"({"type": "playlist", "id": 1, "children": [10, 11, 12], )" + keys + "}")),
                  ZK_Success);
        return static_cast<CZkPlaylistContainerNode*>(g_pObjectIndex->Table(ZkIndexKind::Nodes).Table().Find(1));
    }
    static std::vector<int> Select(CZkPlaylistContainerNode& playlist, uint32_t count, CZkGameObject* object = nullptr)
    {
        return SelectPicks(playlist, count, object);
    }
    // Writes every container's history into a memory stream in the default pool, then copies out
    // the bytes so that blobs can be compared byte for byte.
    static Bytes Save()
    {
        ZK::WriteBytesMem written;
        written.SetMemPool(ZkMemID_Default);
        EXPECT_EQ(GetContainerHistory(&written), ZK_Success);
        return Bytes(written.Bytes(), written.Bytes() + written.Count());
    }
    // Reads the bytes back through a memory reader. The result is what SetContainerHistory reports
    // for the whole stream.
    static ZKRESULT Restore(const Bytes& bytes)
    {
        ZK::ReadBytesMem stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        return SetContainerHistory(&stream);
    }
};

TEST_F(PlaylistHistoryBlob, ASavedBlobReplaysTheSelectionsThatFollow)
{
    CZkRegisteredObj* first = Register(7);
    CZkRegisteredObj* second = Register(8);
    struct Case
    {
        const char* what;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {"random, global", R"("play_mode": "random", "random_type": 1, "avoid_repeat": 1)"},
        {"random weighted, per object", R"("play_mode": "random", "avoid_repeat": 1, "global_scope": false,
                                           "entries": [[10, 20000], [11, 50000], [12, 90000]])"},
        {"sequence, per object", R"("reverse_at_end": true, "global_scope": false)"},
    };
    // Each case starts from a fresh load, because the banks are released at the end of the loop
    // body and id 1 is parsed again with the next keys.
    for (const Case& c : cases)
    {
        CZkPlaylistContainerNode* playlist = Load(c.keys);
        // Seeding before the picks makes the saved history the same on every run.
        ZK::ZkLcg64::Engine().Seed(99);
        Select(*playlist, 5, first);
        Select(*playlist, 2, second);
        const Bytes blob = Save();
        // The generator state at save time is kept and put back at 73, so the history and the
        // draws restart from the same point. Without that reseed the picks would differ even after
        // a correct restore.
        const uint64_t state = ZK::ZkLcg64::Engine().State();
        // These picks move both histories past the saved point. The restore has to bring them back
        // for the same picks to follow.
        const std::vector<int> after = Select(*playlist, 12, first);
        const std::vector<int> afterSecond = Select(*playlist, 4, second);

        ASSERT_EQ(Restore(blob), ZK_Success) << c.what;
        ZK::ZkLcg64::Engine().Seed(state);
        EXPECT_EQ(Select(*playlist, 12, first), after) << c.what;
        EXPECT_EQ(Select(*playlist, 4, second), afterSecond) << c.what;
        ReleaseBanks();
    }
}

TEST_F(PlaylistHistoryBlob, BytesInTheirLayout)
{
    CZkRegisteredObj* object = Register(0x1122334455);
    CZkPlaylistContainerNode* playlist = Load(R"("play_mode": "random", "avoid_repeat": 2, "global_scope": false)");
    ZK::ZkLcg64::Engine().Seed(5);
    const std::vector<int> picks = Select(*playlist, 2, object);
    const Bytes blob = Save();
    // Reads a value of the type passed, from the given byte offset, with memcpy, so that unaligned
    // offsets such as 13 and 21 can be read too.
    auto at = [&blob](size_t offset, auto value) {
        std::memcpy(&value, blob.data() + offset, sizeof(value));
        return value;
    };
    // The 43 bytes are: an 8-byte header, 1 mode byte, a 4-byte record count, an 8-byte object id,
    // 16 bytes from n through k, two one-byte bit arrays and two 2-byte recent entries.
    ASSERT_EQ(blob.size(), 8u + 1 + 4 + 8 + 16 + 2 + 2 * 2) << "bit arrays of one byte each";
    EXPECT_EQ(at(0, uint32_t{}), 1u) << "container id";
    // The body length counts everything after the header: 43 - 8 = 35.
    EXPECT_EQ(at(4, uint32_t{}), blob.size() - 8) << "body length";
    EXPECT_EQ(blob[8], 0) << "random play mode";
    EXPECT_EQ(at(9, uint32_t{}), 1u) << "one record";
    // The object id registered at 82 needs more than 32 bits, so this checks that all 8 bytes are
    // stored.
    EXPECT_EQ(at(13, uint64_t{}), 0x1122334455u);
    EXPECT_EQ(at(21, uint16_t{}), 3u) << "n";
    EXPECT_EQ(at(23, int32_t{}), 150000);
    EXPECT_EQ(at(27, int32_t{}), 50000) << "two entries in the window";
    EXPECT_EQ(at(31, uint16_t{}), 1u) << "selectable";
    EXPECT_EQ(at(35, uint16_t{}), 2u) << "k";
    // Each pick sets bit i of the first bit array, where i is the child index picked.
    EXPECT_EQ(blob[37], (1 << picks[0]) | (1 << picks[1])) << "played";
    // Recent entries are stored oldest first, so the first pick is at 39 and the second at 41.
    EXPECT_EQ(at(39, uint16_t{}), picks[0]) << "oldest first";
    EXPECT_EQ(at(41, uint16_t{}), picks[1]);
}

TEST_F(PlaylistHistoryBlob, CutsAndRefusedHistories)
{
    CZkPlaylistContainerNode* playlist = Load(R"("play_mode": "random", "avoid_repeat": 1)");
    ZK::ZkLcg64::Engine().Seed(5);
    Select(*playlist, 2);
    const Bytes blob = Save();
    // Kept to compare against the blob saved after each refused restore.
    const Bytes before = blob;

    Bytes twice = blob;
    // Two copies back to back both read as records, so a stream that ends exactly at a record
    // boundary is a normal end.
    twice.insert(twice.end(), blob.begin(), blob.end());
    EXPECT_EQ(Restore(twice), ZK_Success) << "a cut at a record boundary ends the read";
    // A cut at 6 falls inside the header's length field, 10 inside the record count, and size - 1
    // inside the last recent entry. Each has to fail rather than read short.
    for (size_t cut : {size_t{6}, size_t{10}, blob.size() - 1})
    {
        const Bytes part(blob.begin(), blob.begin() + static_cast<long>(cut));
        EXPECT_EQ(Restore(part), ZK_Fail) << "cut at " << cut;
    }

    struct Case
    {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Each case overwrites bytes at an offset from the layout above. For example, {4, 0} at 35
    // makes k 4 while n is 3.
    const std::vector<Case> cases = {
        {"k = n + 1 (the entries follow the body)", 35, {4, 0}},
        {"a recent entry at n", 39, {3, 0}},
        {"counts above n", 31, {9, 0}},
        {"another play mode", 8, {1}},
        {"n differs from the list", 21, {4, 0}},
        {"played bits the window does not hold", 37, {7}},
        {"a remaining weight the window does not account for", 27, {0x10, 0x27, 0, 0}},
        {"a selectable count the window does not account for", 31, {1, 0}},
    };
    for (const Case& c : cases)
    {
        Bytes bad = blob;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        EXPECT_EQ(Restore(bad), ZK_Fail) << c.what;
        // A refused blob changes no history: what is saved afterwards equals what was saved
        // before.
        EXPECT_EQ(Save(), before) << c.what << ": every history as it was";
    }

    // A record for a container that is not loaded is skipped by its length.
    Bytes other = blob;
    // Container 77 is not loaded, so its record is skipped by its body length, and the copy for
    // container 1 after it is still applied.
    other[0] = 77;
    other.insert(other.end(), blob.begin(), blob.end());
    EXPECT_EQ(Restore(other), ZK_Success);
    // A skipped body cut short: the stream ends before the record does.
    EXPECT_EQ(Restore(Bytes(other.begin(), other.begin() + 12)), ZK_Fail);
    EXPECT_EQ(Restore(Bytes{}), ZK_Success) << "no record at all";
}

TEST_F(PlaylistHistoryBlob, WhatTheEngineWritesAfterAHistoryItTookReadsBack)
{
    CZkPlaylistContainerNode* playlist = Load(R"("play_mode": "random", "avoid_repeat": 2)");
    // A global record of 3 entries whose remaining weight is not the total less its (empty) window:
    // taken, the draws after it drove the remaining weight below 0, and the blob written then was
    // refused.
    const Bytes found = {0x01, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff,
                         0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x03, 0x00, 0xf0, 0x49, 0x02, 0x00, 0xf0,
                         0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x09, 0x00};
    // This blob is refused. The rounds below check that blobs the engine writes after further
    // draws are accepted back.
    EXPECT_EQ(Restore(found), ZK_Fail);
    ZK::ZkLcg64::Engine().Seed(3);
    // Each round takes five more picks, saves, records the generator state, and takes seven more.
    // It then restores and reseeds, and expects the same seven picks.
    for (int round = 0; round < 4; ++round)
    {
        Select(*playlist, 5);
        const Bytes blob = Save();
        const uint64_t state = ZK::ZkLcg64::Engine().State();
        const std::vector<int> after = Select(*playlist, 7);
        ASSERT_EQ(Restore(blob), ZK_Success) << "round " << round;
        ZK::ZkLcg64::Engine().Seed(state);
        EXPECT_EQ(Select(*playlist, 7), after) << "round " << round;
    }
}

TEST_F(PlaylistHistoryBlob, ASequenceLastIndexOutsideTheListIsRefused)
{
    // With restart_each_play false the sequence keeps its position between plays.
    CZkPlaylistContainerNode* playlist = Load(R"("restart_each_play": false)");
    Select(*playlist, 1);
    Bytes blob = Save();
    // The layout is an 8-byte header, the mode byte, the record count, an 8-byte object id, then 3
    // bytes of sequence record.
    ASSERT_EQ(blob.size(), 8u + 1 + 4 + 8 + 3);
    blob[22] = 7; // lastIndex 7 for 3 entries
    EXPECT_EQ(Restore(blob), ZK_Fail);
    // The refused blob leaves the earlier pick in place, so the next pick is index 1.
    EXPECT_EQ(Select(*playlist, 1), std::vector<int>{1}) << "the history kept";
}
} // namespace
