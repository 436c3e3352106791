// The modulator manager: instances attached through it and stepped in batches of one kind give what
// stepping each alone gives (1, 16, 17 and 40 per kind, control and audio rate); allocation
// failures while packing and for sample buffers leave the rest of the frame computed and the rest
// at their last values; values pushed to a node's parameter targets (not on the bits links serve,
// with the instance tree's override filter); instances stopped by their owner's end; subscriptions
// and target entries; the gain line of link entries.
#include "ModulatorFixture.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/Parameters/RecordingTarget.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <cmath>
#include <memory>

namespace
{
using namespace ZkModulatorTest;
using ZkParamTest::RecordingTarget;
namespace Fault = ZK::MemoryMgr::FaultInjection;

// Mask with one bit set for a parameter bit; for example Bit(2) is 4, and Bit(0) | Bit(2) is 5.
constexpr uint64_t Bit(uint32_t bit) { return 1ull << bit; }

// Each test gets a freshly initialised manager that is also published through g_pModulatorMgr, so
// code reaching the manager through that global finds this one.
class ModulatorManager : public ModulatorTest
{
protected:
    void SetUp() override
    {
        ModulatorTest::SetUp();
        ASSERT_EQ(m_manager.Init(), ZK_Success);
        // Published only after Init has succeeded, so the global never points at a manager that
        // failed to start.
        g_pModulatorMgr = &m_manager;
    }

    void TearDown() override
    {
        // Disarming first means no injected allocation failure is still pending while the manager
        // and the fixture tear down.
        Fault::Disarm();
        // The subscriptions are owned by m_audioRateSubscribers, so they are taken off their
        // modulators here, before the modulators are torn down and before the vector frees them.
        for (auto& [modulator, subscription] : m_audioRateSubscribers)
            modulator->RemoveSubscriber(subscription.get());
        // Instances are ended before Term so the manager has none left when it shuts down.
        m_manager.TermInstances();
        m_manager.Term();
        ModulatorTest::TearDown();
        g_pModulatorMgr = nullptr;
    }

    // Makes the modulator's instances run at audio rate (a subscriber on the volume bit).
    void GiveAudioRateSubscriber(CZkModulator* modulator)
    {
        // A target-list subscription on bit 0 is what gives a modulator an audio-rate subscriber.
        // Its own address serves as the target, so no other object is needed to keep it alive.
        auto subscription = std::make_unique<ZkRTPCSubscription>();
        subscription->target = subscription.get();
        subscription->bit = 0;
        subscription->kind = ZkRTPCSubscriberKind_TargetList;
        ASSERT_EQ(modulator->AddSubscriber(subscription.get()), ZK_Success);
        // Kept until TearDown, which removes it from the modulator.
        m_audioRateSubscribers.emplace_back(modulator, std::move(subscription));
    }

    // The manager's instance for the trigger and a twin of it stepped alone by the test.
    struct Pair
    {
        // The instance the manager attached and steps in its batches.
        CZkModulatorInstance* managed;
        // Steps twinInstance on its own, one frame per Step call, to give the reference results.
        std::unique_ptr<InstanceStepper> twin;
        // Raw view of the twin, kept so the test can check its state once the managed one is
        // purged.
        CZkModulatorInstance* twinInstance;
    };
    // Attaches through the manager with an empty target key and no links. It then builds a second
    // instance from the same trigger and scope, so both start from identical state.
    Pair AttachWithTwin(CZkModulator* modulator, const ZkModulatorTrigger& trigger)
    {
        EXPECT_EQ(modulator->Attach(ZkModulatorTargetKey{}, trigger, m_manager, nullptr), ZK_Success);
        // The instance table is searched with the trigger key narrowed to the modulator's scope.
        CZkModulatorInstance* managed =
            modulator->Instances().FindInstance(ReduceKeyToScope(trigger.Key(), modulator->Scope()));
        CZkModulatorInstance* twin = NewInstance(modulator, trigger, modulator->Scope());
        // Kept by the test too: a purged instance is then ended, not freed.
        managed->AddRef();
        m_kept.push_back(managed);
        return Pair{managed, std::make_unique<InstanceStepper>(*twin), twin};
    }

    CZkModulatorMgr m_manager;
    // Each modulator paired with the subscription it was given, in the order they were added.
    std::vector<std::pair<CZkModulator*, std::unique_ptr<ZkRTPCSubscription>>> m_audioRateSubscribers;
};

// Two LFOs, two envelopes and one time modulator, all in scope 2. The tests give LFO 101 (20 Hz)
// and envelope 201 audio-rate subscribers.
constexpr const char* kKinds = R"(
    {"type": "lfo", "id": 100, "props": {"scope": 2, "lfo_frequency": 2.0, "lfo_depth": 1.0}},
    {"type": "lfo", "id": 101, "props": {"scope": 2, "lfo_frequency": 20.0, "lfo_depth": 0.8, "lfo_waveform": 1}},
    {"type": "envelope", "id": 200, "props": {"scope": 2, "env_attack_time": 0.05, "env_decay_time": 0.1,
        "env_sustain_level": 50, "env_sustain_time": 0.3, "env_release_time": 0.2}},
    {"type": "envelope", "id": 201, "props": {"scope": 2, "env_attack_time": 0.01, "env_decay_time": 0.01,
        "env_sustain_level": 30, "env_sustain_time": 0.1, "env_release_time": 0.01}},
    {"type": "time_modulator", "id": 300, "props": {"scope": 2, "time_duration": 0.25, "time_loops": 2}})";

TEST_F(ModulatorManager, BatchesOfEveryKindGiveWhatEachInstanceGivesAlone)
{
    LoadItems(kKinds);
    GiveAudioRateSubscriber(Modulator(101));
    GiveAudioRateSubscriber(Modulator(201));
    const ZkUniqueID kinds[] = {100, 101, 200, 201, 300};
    // Object ids keep rising across the counts, so every trigger gets a fresh registered object
    // and therefore its own instance.
    ZkGameObjectID nextObject = 1;
    // The counts cover one instance, exactly one batch of 16, one past a batch, and several
    // batches with a partial one.
    for (const uint32_t count : {1u, 16u, 17u, 40u})
    {
        SCOPED_TRACE(testing::Message() << count << " instances of each");
        std::vector<Pair> pairs;
        for (const ZkUniqueID id : kinds)
        {
            for (uint32_t index = 0; index < count; ++index)
                pairs.push_back(AttachWithTwin(Modulator(id), PlayTrigger(Register(nextObject++))));
        }
        // pairs holds count instances of each of the five kinds, in the order of kinds.
        ASSERT_EQ(m_manager.InstanceCount(), pairs.size());
        // The pairs are grouped by kind, so index count is the first instance of LFO 101.
        EXPECT_NE(pairs[count].managed->Header().audioRateFrames, 0u) << "the 20 Hz LFO runs at audio rate";
        // 40 frames are enough to carry every time modulator and envelope past its end while the
        // LFOs keep running.
        for (int frame = 0; frame < 40; ++frame)
        {
            m_manager.Update();
            ASSERT_EQ(m_manager.LastStepResult(), ZK_Success);
            for (size_t index = 0; index < pairs.size(); ++index)
            {
                const FrameResult alone = pairs[index].twin->Step();
                CZkModulatorInstance* managed = pairs[index].managed;
                // A null modulator marks an instance the manager has purged; its twin must then
                // have stopped on the same frame.
                if (managed->Modulator() == nullptr)
                {
                    ASSERT_EQ(pairs[index].twinInstance->State(), ZkModulatorState_Stopped)
                        << "purged only once finished: " << index;
                    continue;
                }
                ASSERT_EQ(managed->Value(), alone.value) << "instance " << index << " frame " << frame;
                ASSERT_EQ(managed->PendingOutput()->peak, alone.peak) << "instance " << index << " frame " << frame;
                // Samples are compared only when the twin produced them, that is, for instances
                // running at audio rate.
                if (!alone.samples.empty())
                {
                    ASSERT_NE(managed->PendingOutput()->samples, nullptr);
                    for (uint32_t k = 0; k < kFrames; ++k)
                        ASSERT_EQ(managed->PendingOutput()->samples[k], alone.samples[k])
                            << "instance " << index << " frame " << frame << " sample " << k;
                }
            }
        }
        // The two LFOs share one list of 2 * count instances, cut into batches of 16 rounded up.
        // For example, count 17 gives (34 + 15) / 16 = 3 and count 40 gives 95 / 16 = 5.
        EXPECT_EQ(m_manager.BatchCount(ZkModulatorKind_Lfo), (2 * count + 15) / 16) << "both LFOs in one list";
        // The time modulators (2 x 0.25 s) and the envelopes (at most 0.65 s) end; the LFOs run on.
        EXPECT_EQ(m_manager.InstanceCount(), 2 * count);
        // Ending every instance and re-initialising gives the next count an empty manager.
        m_manager.TermInstances();
        ASSERT_EQ(m_manager.Init(), ZK_Success);
    }
}

// Arms one failing allocation in the manager's pool during a single Update. It checks that batches
// packed before the failure are computed while the rest keep their values.
TEST_F(ModulatorManager, OutOfMemoryWhilePackingComputesThePackedAndHoldsTheRest)
{
    LoadItems(kKinds);
    GiveAudioRateSubscriber(Modulator(101));
    struct Case
    {
        const char* what;
        ZkUniqueID modulator;
        uint32_t failingAllocation; // of pool 0, counted from the frame's start
        ZKRESULT result;
        uint32_t computed; // the first ones of the list
    };
    // With 40 instances and batches of 16, computed is 0 or 16: the instances in the batches
    // completed before the failing allocation. A failure while packing reports
    // ZK_InsufficientMemory, while a failure on a sample buffer of the audio-rate LFO reports
    // ZK_Fail.
    const Case cases[] = {
        {"the second batch", 100, 2, ZK_InsufficientMemory, 16},
        {"the first batch", 100, 1, ZK_InsufficientMemory, 0},
        {"the first sample buffer", 101, 4, ZK_Fail, 0},
        {"the second sample buffer", 101, 5, ZK_Fail, 16},
    };
    ZkGameObjectID nextObject = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Pair> pairs;
        for (uint32_t index = 0; index < 40; ++index)
            pairs.push_back(AttachWithTwin(Modulator(c.modulator), PlayTrigger(Register(nextObject++))));
        // Values before the failing frame, to check that the instances left out keep them.
        std::vector<float> before;
        for (const Pair& pair : pairs)
            before.push_back(pair.managed->Value());

        // The failure is armed just around this one Update, so the test's own allocations and the
        // next frame are unaffected.
        Fault::FailNth(CZkModulatorMgr::kEnginePool, c.failingAllocation);
        m_manager.Update();
        Fault::Disarm();
        EXPECT_EQ(m_manager.LastStepResult(), c.result);
        for (uint32_t index = 0; index < pairs.size(); ++index)
        {
            // Every twin steps once, matching the single managed frame, but only the computed
            // instances are compared with it.
            const FrameResult alone = pairs[index].twin->Step();
            if (index < c.computed)
                ASSERT_EQ(pairs[index].managed->Value(), alone.value) << "packed and computed: " << index;
            else
                ASSERT_EQ(pairs[index].managed->Value(), before[index]) << "keeps its last value: " << index;
        }
        // The frame after the failure is not checked against the twins, only that it completes
        // without error.
        m_manager.Update();
        EXPECT_EQ(m_manager.LastStepResult(), ZK_Success) << "the next frame packs and computes everything";
        m_manager.TermInstances();
        ASSERT_EQ(m_manager.Init(), ZK_Success);
    }
}

// A sound whose pitch (bit 2) and volume (bit 0) follow LFO 100 through curves.
constexpr const char* kModulatedSound = R"(
    {"type": "lfo", "id": 100, "props": {"scope": 2, "lfo_frequency": 2.0, "lfo_depth": 1.0}},
    {"type": "sound", "id": 500, "media_size": 4, "rtpc": [
        {"parameter": 100, "parameter_type": 2, "target": 2, "curve": 1, "points": [[-1, -100], [1, 100]]},
        {"parameter": 100, "parameter_type": 2, "target": 0, "curve": 2, "points": [[0, -96], [1, 0]]}]})";

// The sound's curves on bits 2 and 0 attach LFO 100 to its target list. Values reach the target
// only on bit 2, because bit 0 is a bit links serve.
TEST_F(ModulatorManager, ValuesReachTheNodesTargetsExceptOnTheBitsLinksServe)
{
    LoadItems(kModulatedSound);
    auto* sound = static_cast<CZkHierarchyNode*>(m_index.Table(ZkIndexKind::Nodes).Table().Find(500));
    ASSERT_NE(sound, nullptr);
    // The manager keeps one entry per parameter target list, holding the modulators named by it.
    const ZkModulatorTargetEntry* entry = m_manager.FindEntry(&sound->ParamTargets());
    ASSERT_NE(entry, nullptr) << "the node's entries of type 2 attach the LFO to its target list";
    ASSERT_EQ(entry->modulators.Length(), 1u);
    // The volume curve makes the LFO audio rate without any subscriber added by the test.
    EXPECT_TRUE(Modulator(100)->HasAudioRateSubscriber()) << "the volume bit is linkable";

    CZkRegisteredObj* object = Register(7);
    // The recording target takes bits 0 and 2 (mask 5) for object 7 and logs each change pushed to
    // it.
    RecordingTarget target(ZkRTPCKey::ForObject(object), Bit(0) | Bit(2));
    ASSERT_EQ(sound->ParamTargets().SetTarget(&target, Bit(0) | Bit(2)), ZK_Success);
    // Key of the node's target list, holding the list, the node, the subscriber kind and bit 0.
    const ZkModulatorTargetKey key{&sound->ParamTargets(), sound, ZkRTPCSubscriberKind_TargetList, 0};
    ASSERT_EQ(m_manager.ProcessForKey(key, PlayTrigger(object), nullptr), ZK_Success);
    CZkModulatorInstance* instance = Modulator(100)->Instances().FindInstance(ZkRTPCKey::ForObject(object));
    ASSERT_NE(instance, nullptr);

    for (int frame = 0; frame < 10; ++frame)
    {
        m_manager.Update();
        // One change per frame: bit 2 is pushed each frame, while bit 0 is left to the links.
        ASSERT_EQ(target.changes.size(), size_t(frame + 1)) << "bit 2 every frame, bit 0 never";
        EXPECT_EQ(target.changes.back().bit, 2u);
        // The pitch curve runs from (-1, -100) to (1, 100), so a value v becomes 100 * v; for
        // example, 0.25 gives 25.
        EXPECT_NEAR(target.changes.back().value, 100.0f * instance->Value(), 1e-3f);
    }
    // A mask of 0 takes the target off the list.
    ASSERT_EQ(sound->ParamTargets().SetTarget(&target, 0), ZK_Success);
    m_manager.Update();
    EXPECT_EQ(target.changes.size(), 10u) << "a target list without targets is not told";
}

// Two objects share the node's target list: one has its own instance, and the other is served by
// the global instance.
TEST_F(ModulatorManager, AGlobalInstanceSkipsTargetsWhoseObjectHasAnInstanceOfItsOwn)
{
    LoadItems(kModulatedSound);
    auto* sound = static_cast<CZkHierarchyNode*>(m_index.Table(ZkIndexKind::Nodes).Table().Find(500));
    ASSERT_NE(sound, nullptr);
    CZkRegisteredObj* own = Register(7);
    CZkRegisteredObj* other = Register(8);
    // Both targets listen only on bit 2, the pitch bit, which is pushed each frame.
    RecordingTarget ownTarget(ZkRTPCKey::ForObject(own), Bit(2));
    RecordingTarget otherTarget(ZkRTPCKey::ForObject(other), Bit(2));
    ASSERT_EQ(sound->ParamTargets().SetTarget(&ownTarget, Bit(2)), ZK_Success);
    ASSERT_EQ(sound->ParamTargets().SetTarget(&otherTarget, Bit(2)), ZK_Success);
    const ZkModulatorTargetKey key{&sound->ParamTargets(), sound, ZkRTPCSubscriberKind_TargetList, 0};

    // A play without a game object starts the global instance; three frames later the object's own.
    ASSERT_EQ(m_manager.ProcessForKey(key, PlayTrigger(nullptr), nullptr), ZK_Success);
    for (int frame = 0; frame < 3; ++frame)
        m_manager.Update();
    ASSERT_EQ(m_manager.ProcessForKey(key, PlayTrigger(own), nullptr), ZK_Success);
    CZkModulatorInstance* global = Modulator(100)->Instances().FindInstance(ZkRTPCKey::Global());
    CZkModulatorInstance* owned = Modulator(100)->Instances().FindInstance(ZkRTPCKey::ForObject(own));
    ASSERT_NE(global, nullptr);
    ASSERT_NE(owned, nullptr);
    // Changes logged before both instances exist are dropped, so each frame adds exactly one
    // entry.
    ownTarget.changes.clear();
    otherTarget.changes.clear();
    for (int frame = 0; frame < 5; ++frame)
    {
        m_manager.Update();
        // The object with its own instance gets one change per frame, from that instance and not
        // from the global one.
        ASSERT_EQ(ownTarget.changes.size(), size_t(frame + 1)) << "only its own instance's value";
        EXPECT_NEAR(ownTarget.changes.back().value, 100.0f * owned->Value(), 1e-3f);
        ASSERT_EQ(otherTarget.changes.size(), size_t(frame + 1));
        EXPECT_NEAR(otherTarget.changes.back().value, 100.0f * global->Value(), 1e-3f);
    }
    // The global instance started three frames earlier, so the two values differ and the checks
    // above tell them apart.
    EXPECT_NE(owned->Value(), global->Value());
    // The targets are stack locals, so they are taken off the list before they go out of scope.
    ASSERT_EQ(sound->ParamTargets().SetTarget(&ownTarget, 0), ZK_Success);
    ASSERT_EQ(sound->ParamTargets().SetTarget(&otherTarget, 0), ZK_Success);
}

TEST_F(ModulatorManager, InstancesStopWhenTheOwnerOfTheirScopeGoes)
{
    // LFO 101 is triggered with a playing id and ends with it; LFO 100 ends when its game object
    // is unregistered.
    LoadItems(R"({"type": "lfo", "id": 100, "props": {"scope": 2, "lfo_frequency": 2.0}},
                 {"type": "lfo", "id": 101, "props": {"scope": 1, "lfo_frequency": 2.0}})");
    // A playing manager is installed globally so the scope of a playing id can be looked up and
    // cleared.
    CZkPlayingMgr playing;
    ASSERT_EQ(playing.CreateCallbackEvent(), ZK_Success);
    g_pPlayingMgr = &playing;
    CZkRegisteredObj* object = Register(7);
    constexpr ZkPlayingID kPlayingID = 77;
    // Playing id 77 is registered on object 7, the object the triggers use.
    ASSERT_EQ(playing.AddPlayingIDNoMessage(kPlayingID, 7, nullptr, nullptr, 0, 0), ZK_Success);

    // Both attaches record their instance in these links, which keep references to them.
    ZkModulatorLinksHandle links;
    links.Init();
    ASSERT_EQ(Modulator(100)->Attach(ZkModulatorTargetKey{}, PlayTrigger(object), m_manager, &links), ZK_Success);
    ASSERT_EQ(Modulator(101)->Attach(ZkModulatorTargetKey{}, PlayTrigger(object, kPlayingID), m_manager, &links),
              ZK_Success);
    m_manager.Update();
    ASSERT_EQ(m_manager.InstanceCount(), 2u);
    ASSERT_EQ(links.links->LinkCount(), 2u);

    // Clearing the scope removes the instance from its modulator's table at once, but the manager
    // drops it only on its next Update.
    playing.RemovePlayingIDRef(kPlayingID); // the playing id ends: its scope is cleared
    EXPECT_TRUE(Modulator(101)->Instances().IsEmpty());
    m_manager.Update();
    EXPECT_EQ(m_manager.InstanceCount(), 1u) << "the stopped instance is purged at the next frame";

    ASSERT_EQ(m_registry.UnregisterObject(7), ZK_Success); // the game object goes
    EXPECT_TRUE(Modulator(100)->Instances().IsEmpty());
    m_manager.Update();
    EXPECT_EQ(m_manager.InstanceCount(), 0u);
    // With the instances already purged from the manager, releasing the links frees them and
    // leaves the handle null.
    links.Release(); // the links held the last references
    EXPECT_EQ(links.links, nullptr);

    // An owner that is already gone refuses the scope: the new instance is not kept.
    ASSERT_EQ(Modulator(101)->Attach(ZkModulatorTargetKey{}, PlayTrigger(Register(8), 999), m_manager, nullptr),
              ZK_Success);
    // Playing id 999 was never added, so Attach still reports success but keeps no instance.
    EXPECT_EQ(m_manager.InstanceCount(), 0u);
    EXPECT_TRUE(Modulator(101)->Instances().IsEmpty());
    // The global is cleared before the playing manager is terminated, so nothing reaches it
    // afterwards.
    g_pPlayingMgr = nullptr;
    playing.TermPlayingIDs();
    playing.Term();
}

TEST_F(ModulatorManager, SubscriptionsMakeAndUnmakeTargetEntries)
{
    LoadItems(R"({"type": "lfo", "id": 100}, {"type": "envelope", "id": 200}, {"type": "time_modulator", "id": 300})");
    CZkParamTargetList targetA(0, nullptr);
    const ZkCurvePoint line[] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
    // Subscribes a target list to a modulator with a two-point line, for one bit and curve id, in
    // the global scope.
    auto subscribe = [&](void* target, ZkUniqueID id, uint32_t bit, uint32_t curve) {
        return g_pRTPCMgr->SubscribeRTPC(target, id, kRTPCParamTypeModulator, 0, bit, curve, 0, line, 2,
                                         ZkRTPCKey::Global(), ZkRTPCSubscriberKind_TargetList, true);
    };
    // A failed subscription must not create a target entry.
    EXPECT_EQ(subscribe(&targetA, 999, 3, 1), ZK_Fail) << "an unknown modulator";
    EXPECT_EQ(m_manager.TargetCount(), 0u);
    // Three subscriptions: LFO 100 on bit 3 with curve 1, envelope 200 on bit 3 with curve 2, and
    // LFO 100 on bit 4 with curve 3.
    ASSERT_EQ(subscribe(&targetA, 100, 3, 1), ZK_Success);
    ASSERT_EQ(subscribe(&targetA, 200, 3, 2), ZK_Success);
    ASSERT_EQ(subscribe(&targetA, 100, 4, 3), ZK_Success);
    const ZkModulatorTargetEntry* entry = m_manager.FindEntry(&targetA);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->modulators.Length(), 2u) << "one modulator once per target";
    // The modulator keeps one subscription per bit, so LFO 100 has two while the target entry
    // lists it once.
    EXPECT_EQ(Modulator(100)->Subscribers().Length(), 2u);

    // Bit 3 loses its LFO curve: the LFO stays (bit 4 uses it); then bit 4 goes with its LFO.
    bool still = false;
    g_pRTPCMgr->UnsubscribeRTPCCurve(&targetA, 3, 1, still);
    EXPECT_TRUE(still);
    EXPECT_EQ(m_manager.FindEntry(&targetA)->modulators.Length(), 2u);
    g_pRTPCMgr->UnsubscribeRTPC(&targetA, 4);
    EXPECT_EQ(m_manager.FindEntry(&targetA)->modulators.Length(), 1u);
    EXPECT_EQ(Modulator(100)->Subscribers().Length(), 0u)
        << "a subscription removed with its curves leaves its modulator (it was kept, dangling)";
    // Removing the last subscription (curves still naming the envelope) frees the entry.
    g_pRTPCMgr->UnsubscribeRTPC(&targetA, 3);
    EXPECT_EQ(m_manager.FindEntry(&targetA), nullptr);
    EXPECT_EQ(Modulator(200)->Subscribers().Length(), 0u);
}

// Starting a modulator also starts the modulators that drive its parameters. Starting a pair that
// drives each other gives each one instance and returns.
TEST_F(ModulatorManager, ModulatorsDrivingAModulatorStartWithIt)
{
    // LFO 101 drives LFO 100's frequency (parameter 4); the node's target list names only LFO 100.
    LoadItems(R"({"type": "lfo", "id": 101, "props": {"scope": 2}},
                 {"type": "lfo", "id": 100, "props": {"scope": 2}, "rtpc": [
                    {"parameter": 101, "parameter_type": 2, "target": 4, "points": [[-1, 1], [1, 3]]}]},
                 {"type": "lfo", "id": 102, "props": {"scope": 2}},
                 {"type": "lfo", "id": 103, "props": {"scope": 2}, "rtpc": [
                    {"parameter": 102, "parameter_type": 2, "target": 4, "points": [[-1, 1], [1, 3]]}]})");
    // A target list naming only LFO 100, on bit 3.
    CZkParamTargetList target(0, nullptr);
    const ZkCurvePoint line[] = {{0.0f, 0.0f, 4}, {1.0f, 1.0f, 4}};
    ASSERT_EQ(g_pRTPCMgr->SubscribeRTPC(&target, 100, kRTPCParamTypeModulator, 0, 3, 1, 0, line, 2,
                                        ZkRTPCKey::Global(), ZkRTPCSubscriberKind_TargetList, true),
              ZK_Success);
    // 102 drives 103 and 103 drives 102.
    ASSERT_EQ(g_pRTPCMgr->SubscribeRTPC(Modulator(102), 103, kRTPCParamTypeModulator, 0, 4, 1, 0, line, 2,
                                        ZkRTPCKey::Global(), ZkRTPCSubscriberKind_Modulator, false),
              ZK_Success);
    CZkRegisteredObj* object = Register(7);
    // Processing the list for object 7 starts LFO 100 and, through its curve on parameter 4, LFO
    // 101.
    ASSERT_EQ(m_manager.ProcessForKey(ZkModulatorTargetKey{&target, nullptr, 0, 0}, PlayTrigger(object), nullptr),
              ZK_Success);
    EXPECT_NE(Modulator(100)->Instances().FindInstance(ZkRTPCKey::ForObject(object)), nullptr);
    EXPECT_NE(Modulator(101)->Instances().FindInstance(ZkRTPCKey::ForObject(object)), nullptr);
    // Two instances: the LFO named by the list and the LFO driving it.
    EXPECT_EQ(m_manager.InstanceCount(), 2u);

    // Two modulators driving each other start once each, and the start ends.
    CZkParamTargetList cyclic(0, nullptr);
    ASSERT_EQ(g_pRTPCMgr->SubscribeRTPC(&cyclic, 102, kRTPCParamTypeModulator, 0, 3, 1, 0, line, 2,
                                        ZkRTPCKey::Global(), ZkRTPCSubscriberKind_TargetList, true),
              ZK_Success);
    ASSERT_EQ(m_manager.ProcessForKey(ZkModulatorTargetKey{&cyclic, nullptr, 0, 0}, PlayTrigger(object), nullptr),
              ZK_Success);
    // The cyclic pair adds one instance each, for four in all.
    EXPECT_EQ(m_manager.InstanceCount(), 4u);
    // All three subscriptions are removed so no target entries remain at the end of the test.
    g_pRTPCMgr->UnsubscribeRTPC(&target, 3);
    g_pRTPCMgr->UnsubscribeRTPC(&cyclic, 3);
    g_pRTPCMgr->UnsubscribeRTPC(Modulator(102), 4);
}

// A link entry gives gain as offset + scale * x, the line through the curve's first two points
// with their dB values turned into gains.
TEST_F(ModulatorManager, LinkEntriesAreTheLineThroughTheCurvesFirstTwoPoints)
{
    LoadItems(R"({"type": "lfo", "id": 100}, {"type": "time_modulator", "id": 300})");
    struct Case
    {
        const char* what;
        ZkUniqueID modulator;
        uint32_t bit;
        uint32_t kind;
        std::vector<ZkCurvePoint> points;
        bool found;
        float offset;
        float scale;
    };
    // Gain of -96 dB, 10^(-96 / 20), about 1.6e-5.
    const float low = std::pow(10.0f, -4.8f);
    // From (0, -96 dB) to (1, 0 dB), the gains are low and 1, so the offset is low and the scale
    // is 1 - low. The step at -6 dB gives an offset of 10^(-0.3), about 0.501, and a scale of 0.
    const Case cases[] = {
        {"-96 dB to 0 dB", 100, 0, ZkRTPCSubscriberKind_TargetList, {{0, -96, 4}, {1, 0, 4}}, true, low, 1 - low},
        {"bit 7 too", 100, 7, ZkRTPCSubscriberKind_TargetList, {{0, -96, 4}, {1, 0, 4}}, true, low, 1 - low},
        // Points sharing an x: the gain is the first point's, without a slope (it was infinite).
        {"a step", 100, 0, ZkRTPCSubscriberKind_TargetList, {{0.5f, -6, 4}, {0.5f, 0, 4}}, true,
         std::pow(10.0f, -0.3f), 0.0f},
        {"not a linked bit", 100, 2, ZkRTPCSubscriberKind_TargetList, {{0, -96, 4}, {1, 0, 4}}, false, 0, 0},
        {"a time modulator does not link", 300, 0, ZkRTPCSubscriberKind_TargetList, {{0, -96, 4}, {1, 0, 4}},
         false, 0, 0},
        {"one point only", 100, 0, ZkRTPCSubscriberKind_TargetList, {{0, -6, 4}}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CZkParamTargetList target(0, nullptr);
        ASSERT_EQ(g_pRTPCMgr->SubscribeRTPC(&target, c.modulator, kRTPCParamTypeModulator, 0, c.bit, 1, 0,
                                            c.points.data(), static_cast<uint32_t>(c.points.size()),
                                            ZkRTPCKey::Global(), c.kind, true),
                  ZK_Success);
        // Filled with values no case expects, so a found entry whose fields were not written fails
        // the checks.
        ZkModulatorLinkEntry entry{-1.0f, -1.0f, 99};
        ASSERT_EQ(m_manager.GetLinkEntry(&target, c.bit, c.modulator, entry), c.found);
        if (c.found)
        {
            // The tolerance is relative to the offset, which can be as small as 1.6e-5.
            EXPECT_NEAR(entry.offset, c.offset, c.offset * 0.005f);
            EXPECT_NEAR(entry.scale, c.scale, 0.005f);
            // Mainly for the step case, whose two points share an x.
            EXPECT_TRUE(std::isfinite(entry.offset) && std::isfinite(entry.scale));
            EXPECT_EQ(entry.bit, c.bit);
        }
        // Each case removes its subscription, so the next one starts with an empty target list.
        g_pRTPCMgr->UnsubscribeRTPC(&target, c.bit);
    }
}
} // namespace

namespace
{
// A sound naming LFO 100 is read before the LFO itself. The read fails and leaves no target entry
// behind.
TEST_F(ModulatorManager, ANodeNamingAModulatorNotReadYetFailsItsRead)
{
    // Written in this order on purpose (the writer otherwise puts modulators first).
    const Bytes bank = ZkBankTest::WriteBank(ZkBankTest::Bank(
        R"({"tag": "BKHD"}, {"tag": "HIRC", "order": "as_written", "items": [
            {"type": "sound", "id": 500, "media_size": 4, "rtpc": [
                {"parameter": 100, "parameter_type": 2, "target": 2, "points": [[0, -100], [1, 100]]}]},
            {"type": "lfo", "id": 100}]})"));
    EXPECT_EQ(ParseMemory(bank, 9), ZK_Fail);
    EXPECT_EQ(m_manager.TargetCount(), 0u);
}

// An instance with a user is computed each frame; once all its users are paused, it holds its
// value and is left out of the batches.
TEST_F(ModulatorManager, AnInstanceWhoseUsersAreAllPausedIsNotComputed)
{
    LoadItems(kKinds);
    CZkRegisteredObj* object = Register(1);
    Pair pair = AttachWithTwin(Modulator(100), PlayTrigger(object));
    // A user is added first so the instance has one that can then be paused.
    pair.managed->AddUser();
    m_manager.Update();
    const float held = pair.managed->Value();
    // The only user is now paused.
    pair.managed->AddPausedUser();
    for (int frame = 0; frame < 3; ++frame)
    {
        m_manager.Update();
        EXPECT_EQ(pair.managed->Value(), held);
        // While held, the instance has no pending output record.
        EXPECT_EQ(pair.managed->PendingOutput(), nullptr) << "its output record went to other instances";
    }
    // The only LFO instance is held, so no LFO batch is built.
    EXPECT_EQ(m_manager.BatchCount(ZkModulatorKind_Lfo), 0u);
    // With the pause lifted, the next frame computes the instance again.
    pair.managed->RemovePausedUser();
    m_manager.Update();
    EXPECT_NE(pair.managed->Value(), held) << "it runs on";
    // Removing the user keeps its count balanced before teardown.
    pair.managed->RemoveUser();
}
} // namespace
