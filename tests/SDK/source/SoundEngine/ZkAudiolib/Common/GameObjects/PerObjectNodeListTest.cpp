// A game object's per-object node list: made once (an Init that finds no memory leaves the slot
// empty for the next call), and telling its nodes to drop their data when the object goes.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/GameSyncs/GameSyncFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Hierarchy/HierarchyTestNodes.h"

#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"

#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using ZkGameSyncTest::GameSyncTest;
namespace Fault = ZK::MemoryMgr::FaultInjection;

constexpr ZkGameObjectID kEmitter = 1;

class PerObjectNodeListTest : public GameSyncTest
{
protected:
    void SetUp() override
    {
        GameSyncTest::SetUp();
        emitter = Register(kEmitter);
    }

    CZkRegisteredObj* emitter = nullptr;
};

class TestNode : public ZkHierarchyTest::TestNode
{
public:
    explicit TestNode(ZkUniqueID id) : ZkHierarchyTest::TestNode(id) {}
    ZKRESULT RemoveGameObjectData(CZkGameObject* object) override
    {
        dropped.push_back(object);
        return ZK_Success;
    }
    std::vector<CZkGameObject*> dropped;
};

TEST_F(PerObjectNodeListTest, IsMadeOnceAndTellsItsNodes)
{
    auto* node = ZK::ZkNew<TestNode>(ZkMemID_BankObjects, 321);
    ASSERT_EQ(g_pObjectIndex->GetNodeTable(false).Insert(node), ZK_Success);

    // Init refuses (its block finds no memory): the slot stays empty and the next call tries again.
    {
        Fault::ScopedAllocationFailure failure(ZkMemID_Default, 1);
        EXPECT_EQ(emitter->GetOrCreatePerObjectNodeList(), nullptr);
    }
    EXPECT_EQ(emitter->PerObjectNodeList(), nullptr);
    CZkPerObjectNodeList* list = emitter->GetOrCreatePerObjectNodeList();
    ASSERT_NE(list, nullptr);
    Fault::CountOnly(Fault::kAnyPool);
    EXPECT_EQ(emitter->GetOrCreatePerObjectNodeList(), list);
    EXPECT_EQ(Fault::CountedAllocations(), 0u);
    Fault::Disarm();

    EXPECT_EQ(list->AddNode(321, false), ZK_Success);
    EXPECT_EQ(list->AddNode(321, false), ZK_Success);
    EXPECT_EQ(list->AddNode(654, false), ZK_Success); // no longer in the index when the object goes
    EXPECT_EQ(list->Nodes().Length(), 2u);
    g_pRegistryMgr->UnregisterObject(kEmitter);
    ASSERT_EQ(node->dropped.size(), 1u);
    EXPECT_EQ(node->RefCount(), 1u);
    node->Release();
}
} // namespace
