// Shared by the game-sync, state-property and listener tests: the parameter fixture plus the object
// index, the state manager and the switch manager, created and destroyed in the engine's order; and
// the test doubles of their clients (an owner of state-driven properties, a subscriber, a trigger
// receiver).
#pragma once

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/ParametersFixture.h"

#include "ZkAudiolib/Common/EngineState/EngineHooks.h"
#include "ZkAudiolib/Common/GameSyncs/CZkGroupSubscriber.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/GameSyncs/IZkTriggerReceiver.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/StateProperties/CZkState.h"
#include "ZkAudiolib/Common/StateProperties/CZkStateGroupLink.h"
#include "ZkAudiolib/Common/StateProperties/CZkStateProperties.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace ZkGameSyncTest
{
using namespace ZK::SoundEngine;

// Each test gets fresh engine singletons. The parameter fixture's setup runs first, then the
// object index, then both game-sync managers. Teardown takes them down in reverse and leaves every
// global pointer null for the next test.
class GameSyncTest : public ZkParamTest::ParametersTest
{
protected:
    void SetUp() override
    {
        ZkParamTest::ParametersTest::SetUp();
        g_pObjectIndex = ZK::ZkNew<ObjectIndex>(ZkMemID_EngineSingletons);
        ASSERT_NE(g_pObjectIndex, nullptr);
        // The index's tables are built before either manager exists. A failed ASSERT here returns
        // from SetUp early, which is why TearDown checks each pointer before using it.
        ASSERT_TRUE(g_pObjectIndex->InitTables());
        g_pStateMgr = ZK::ZkNew<CZkStateMgr>(ZkMemID_EngineSingletons);
        g_pSwitchMgr = ZK::ZkNew<CZkSwitchMgr>(ZkMemID_EngineSingletons);
        // Both managers are allocated before either is initialised. If an Init fails the test
        // stops, but TearDown still terms and deletes both.
        ASSERT_EQ(g_pStateMgr->Init(), ZK_Success);
        ASSERT_EQ(g_pSwitchMgr->Init(), ZK_Success);
    }

    void TearDown() override
    {
        // Disarmed first, so that a failure a test armed cannot hit the allocations made while
        // tearing down.
        ZK::MemoryMgr::FaultInjection::Disarm();
        // The hook is global engine state. Clearing it keeps one test's handler from answering the
        // next test's state changes.
        EngineHooks::SetStateChangeHandler(nullptr);
        // Gives back the reference MakeState kept on each state object, before the managers and
        // the index are taken down.
        for (CZkState* state : m_states)
            state->Release();
        m_states.clear();
        if (g_pRegistryMgr != nullptr)
            g_pRegistryMgr->Term(); // objects go while the switch manager still exists
        // The switch manager is termed before the state manager, and both are termed before either
        // is deleted.
        if (g_pSwitchMgr != nullptr)
            g_pSwitchMgr->Term();
        if (g_pStateMgr != nullptr)
            g_pStateMgr->Term();
        ZK::ZkDelete(ZkMemID_EngineSingletons, g_pSwitchMgr);
        ZK::ZkDelete(ZkMemID_EngineSingletons, g_pStateMgr);
        // Nulled so that the checks in this method and the next test's SetUp see no stale pointer.
        g_pSwitchMgr = nullptr;
        g_pStateMgr = nullptr;
        // The index's tables are freed only after both managers are deleted.
        if (g_pObjectIndex != nullptr)
            g_pObjectIndex->FreeTables();
        ZK::ZkDelete(ZkMemID_EngineSingletons, g_pObjectIndex);
        g_pObjectIndex = nullptr;
        ZkParamTest::ParametersTest::TearDown();
    }

    // A state object with one bank reference kept by the fixture: {property id, value} pairs.
    CZkState* MakeState(ZkUniqueID id, std::vector<std::pair<uint16_t, float>> values)
    {
        // Bank body built here: a 4-byte id, a 2-byte count, then all the 2-byte property ids,
        // then all the 4-byte floats. For two values the body is 6 + 12 = 18 bytes, with ids at
        // offsets 6 and 8 and floats at 10 and 14.
        std::vector<uint8_t> body(6 + 6 * values.size());
        const auto count = static_cast<uint16_t>(values.size());
        std::memcpy(body.data(), &id, 4);
        std::memcpy(body.data() + 4, &count, 2);
        for (size_t i = 0; i < values.size(); ++i)
        {
            std::memcpy(body.data() + 6 + 2 * i, &values[i].first, 2);
            std::memcpy(body.data() + 6 + 2 * values.size() + 4 * i, &values[i].second, 4);
        }
        CZkState* state = CZkState::Create(id);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A null state is returned to the caller instead.
        EXPECT_NE(state, nullptr);
        if (state == nullptr)
            return nullptr;
        EXPECT_EQ(CZkState::ReadFromBank(state, body.data(), static_cast<uint32_t>(body.size())), ZK_Success);
        m_states.push_back(state);
        return state;
    }

    // States made by MakeState, each released in TearDown.
    std::vector<CZkState*> m_states;
};

// An owner of state-driven properties that records what it is told.
class TestStateOwner : public CZkStateProperties
{
public:
    // One record per OnStateValueChanged call, in call order. Tests read the whole sequence, while
    // lastValue keeps only the newest value per property.
    struct Change
    {
        uint16_t propertyID;
        uint8_t kind;
        ZkUniqueID groupID;
        float oldValue;
        float newValue;
        bool ended;
    };

    // Unlinks transitions and state groups here, while this object's overrides can still answer
    // any callbacks. Once the base destructor runs, virtual calls no longer reach them.
    ~TestStateOwner() override
    {
        ClearTransitions();
        RemoveAllStateGroups(false);
    }

    bool OnStateTransitionStarted(uint16_t) override
    {
        ++transitionsStarted;
        // False makes the owner refuse the transition; the state tests expect the value to jump
        // instead.
        return takesTransitions;
    }
    void OnStateTransitionEnded() override { ++transitionsEnded; }
    void OnStatesApplied() override { ++statesApplied; }
    void OnStateValueChanged(uint16_t propertyID, uint8_t kind, ZkUniqueID groupID, float oldValue, float newValue,
                             bool ended) override
    {
        changes.push_back({propertyID, kind, groupID, oldValue, newValue, ended});
        lastValue[propertyID] = newValue;
    }
    void OnStateUseChanged() override { ++stateUseChanges; }
    bool EnsureStateStorage() override
    {
        // refuseStorage lets a test make storage creation fail. StateStorage stays null until this
        // has succeeded once.
        if (refuseStorage)
            return false;
        hasStorage = true;
        return true;
    }
    // storage is mutable so this const getter can hand out a writable pointer, which tests use to
    // overwrite link values.
    ZkStateStorage* StateStorage() const override { return hasStorage ? &storage : nullptr; }

    // The link's tracked value of the property, or NaN.
    float LinkValue(ZkUniqueID groupID, uint16_t propertyID) const
    {
        // Gives NaN when the owner has no link for the group, or when the link tracks no such
        // property.
        const CZkStateGroupLink* link = FindLink(groupID);
        const CZkStateGroupLink::Value* entry = link != nullptr ? link->Values().Find(propertyID) : nullptr;
        return entry != nullptr ? entry->value : NAN;
    }

    bool takesTransitions = true;
    bool refuseStorage = false;
    bool hasStorage = false;
    mutable ZkStateStorage storage;
    int transitionsStarted = 0;
    int transitionsEnded = 0;
    int statesApplied = 0;
    int stateUseChanges = 0;
    std::vector<Change> changes;
    std::map<uint16_t, float> lastValue;
};

// A subscriber that records every value it is told.
class RecordingSubscriber : public CZkGroupSubscriber
{
public:
    struct Notice
    {
        ZkUniqueID value;
        CZkRegisteredObj* object;
    };
    // The notice is recorded before onNotice runs. A hook that unregisters, or registers again,
    // from inside the notification is therefore still counted as notified once.
    void OnGroupValueChanged(ZkUniqueID value, const ZkRTPCKey& key, const CZkRTPCOverrideFilter*) override
    {
        notices.push_back({value, key.gameObject});
        if (onNotice)
            onNotice(*this);
    }
    std::vector<Notice> notices;
    // A plain function pointer, so only capture-free lambdas can be set here.
    void (*onNotice)(RecordingSubscriber&) = nullptr;
};

class RecordingReceiver : public IZkTriggerReceiver
{
public:
    // Keeps every trigger id in arrival order.
    void OnTrigger(ZkUniqueID triggerID) override { triggers.push_back(triggerID); }
    std::vector<ZkUniqueID> triggers;
};
} // namespace ZkGameSyncTest
