// The record of a play: the instances that join it are listed (whatever order they leave in) and
// each holds it, so the record lives while the last of them or of its holders does; a link that
// joins another record leaves the first. The instances here are only names.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Hierarchy/HierarchyFixture.h"

#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"

#include <vector>

namespace
{
using namespace ZkHierarchyTest;
using ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure;
using ZK::SoundEngine::CZkNodeInstanceRecord;
using ZK::SoundEngine::CZkPlayingInstance;
using ZK::SoundEngine::ZkNodeInstanceLink;

using NodeInstanceRecord = HierarchyTest;

CZkPlayingInstance* Name(uintptr_t n) { return reinterpret_cast<CZkPlayingInstance*>(n * 16); }

std::vector<CZkPlayingInstance*> Listed(const CZkNodeInstanceRecord& record)
{
    std::vector<CZkPlayingInstance*> listed;
    record.ForEachInstance([&](CZkPlayingInstance* instance) { listed.push_back(instance); });
    return listed;
}

TEST_F(NodeInstanceRecord, NoMemoryForARecordGivesNull)
{
    ScopedAllocationFailure failure(ZkMemID_Default, 1);
    EXPECT_EQ(CZkNodeInstanceRecord::Create(), nullptr);
}

TEST_F(NodeInstanceRecord, InstancesJoinAndLeaveInAnyOrderAndHoldTheRecord)
{
    CZkNodeInstanceRecord* record = CZkNodeInstanceRecord::Create();
    ASSERT_NE(record, nullptr);
    ZkNodeInstanceLink links[3];
    for (uintptr_t n = 0; n < 3; ++n)
        record->Join(links[n], Name(n + 1));
    EXPECT_EQ(Listed(*record), (std::vector<CZkPlayingInstance*>{Name(3), Name(2), Name(1)}));
    EXPECT_EQ(record->RefCount(), 4);

    // The middle one, then the newest, leave.
    CZkNodeInstanceRecord::Leave(links[1]);
    EXPECT_EQ(Listed(*record), (std::vector<CZkPlayingInstance*>{Name(3), Name(1)}));
    CZkNodeInstanceRecord::Leave(links[2]);
    EXPECT_EQ(Listed(*record), (std::vector<CZkPlayingInstance*>{Name(1)}));
    EXPECT_EQ(links[2].record, nullptr);
    CZkNodeInstanceRecord::Leave(links[2]); // a link in no record: nothing
    EXPECT_EQ(record->InstanceCount(), 1u);

    // A link that joins another record leaves the first.
    CZkNodeInstanceRecord* other = CZkNodeInstanceRecord::Create();
    ASSERT_NE(other, nullptr);
    other->Join(links[0], Name(1));
    EXPECT_TRUE(Listed(*record).empty());
    EXPECT_EQ(Listed(*other), (std::vector<CZkPlayingInstance*>{Name(1)}));

    // The creator's reference goes first: the record lives on while its instance does.
    other->Release();
    EXPECT_EQ(other->RefCount(), 1);
    CZkNodeInstanceRecord::Leave(links[0]);
    EXPECT_EQ(record->RefCount(), 1);
    record->Release();
}
} // namespace
