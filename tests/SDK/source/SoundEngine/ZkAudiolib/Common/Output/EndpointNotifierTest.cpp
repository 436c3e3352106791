// The endpoint notifier over a virtual audio system: the endpoint list with its ids, the queue and
// its overflow, the output devices marked lost by each kind of notification, the exported device
// functions and the device lists, notifications from another thread.
#include "OutputTestSupport.h"

#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"

#include <Platform/Audio/TaskMemory.h>
#include <Platform/PlatformCom.h>
#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkPlatformDevices.h>

#include <cwchar>
#include <thread>

using namespace ZkOutputTest;
using namespace ZK::Platform;
using ZK::GetDeviceID;
using ZK::GetDeviceIDFromName;
using ZK::GetWindowsDevice;
using ZK::GetWindowsDeviceCount;
using ZK::GetWindowsDeviceName;

namespace
{
// The endpoint id strings the virtual audio system lists; tests compare the notifier's ids against
// Id() of these strings, never against the strings themselves.
constexpr wchar_t kSpeakers[] = L"{0.0.0.00000000}.{speakers-usb}";
constexpr wchar_t kOldSpeakers[] = L"{0.0.0.00000000}.{speakers-onboard}";
constexpr wchar_t kHeadset[] = L"{0.0.0.00000000}.{headset}";
constexpr wchar_t kHdmi[] = L"{0.0.0.00000000}.{hdmi}";
constexpr uint32_t kHeadsetShareSet = 0x4EAD;

// Each test starts with four endpoints in the virtual system: two active (speakers, headset), one
// disabled, and one unplugged without a name. The tests expect the USB speakers as the console
// default.
class EndpointNotifier : public OutputTest
{
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        // Taken before any endpoint or notifier work, so TearDown can require every task-memory
        // block the notifier and the device functions allocated to be freed again.
        m_taskBlocks = TaskMemoryBlocksInUse();
        Add(kSpeakers, L"Speakers (USB Audio)", kDeviceStateActive);
        Add(kOldSpeakers, L"Speakers (Onboard)", kDeviceStateDisabled);
        Add(kHeadset, L"Headset", kDeviceStateActive);
        // Its empty name leaves it out of GetDeviceList, and GetWindowsDeviceName returns null for
        // it, although its id is still reported.
        Add(kHdmi, L"", kDeviceStateUnplugged); // no name
        // Only the communications role's default is moved to the headset, so the sink-176 list
        // flags the headset while the system list flags the speakers.
        m_audioSystem->SetDefaultEndpoint(DeviceRole::Communications, kHeadset);
    }
    void TearDown() override
    {
        // Devices are ended before the shared notifier is released. After both, the task-memory
        // count must match the one taken in SetUp.
        CZkOutputDeviceMgr::TermDevices();
        CZkMMDeviceNotifier::ReleaseShared();
        EXPECT_EQ(TaskMemoryBlocksInUse(), m_taskBlocks);
        OutputTest::TearDown();
    }
    void Add(const wchar_t* id, const wchar_t* name, uint32_t state)
    {
        VirtualEndpointSettings endpoint;
        endpoint.id = id;
        endpoint.friendlyName = name;
        endpoint.state = state;
        m_audioSystem->AddEndpoint(endpoint);
    }
    // The same hash the notifier stores for each endpoint's id string, so a listed id can be
    // matched to the string it came from.
    static uint32_t Id(const wchar_t* endpoint) { return GetIDFromString(endpoint); }
    // Walks the indices in list order and collects each id. The endpoint GetEndpoint hands back is
    // released at once, because only the id is needed.
    static std::vector<uint32_t> ListedIds(CZkMMDeviceNotifier& notifier)
    {
        std::vector<uint32_t> ids;
        for (uint32_t index = 0; index < notifier.GetEndpointCount(); ++index)
        {
            uint32_t id = 0;
            IEndpoint* endpoint = notifier.GetEndpoint(index, id);
            EXPECT_NE(endpoint, nullptr);
            if (endpoint != nullptr)
                endpoint->Release();
            ids.push_back(id);
        }
        return ids;
    }
    // One engine tick of device states: it applies the notifier's queued notifications, or
    // rebuilds the endpoint list when the queue overflowed.
    static uint32_t Update() { return CZkOutputDeviceMgr::UpdateDeviceStates(false); }
    // Counts only DeviceLost events. Tests clear g_statusEvents right before the notification they
    // check, so earlier events do not count.
    uint32_t LostEvents() const
    {
        uint32_t lost = 0;
        for (const StatusEvent& event : g_statusEvents)
            lost += event.event == ZkAudioDeviceEvent_DeviceLost ? 1 : 0;
        return lost;
    }

    int64_t m_taskBlocks = 0;
};

TEST_F(EndpointNotifier, ListsEveryRenderEndpointInAnyStateWithTheFnvIdOfItsIdString)
{
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    ASSERT_NE(notifier, nullptr);
    EXPECT_EQ(CZkMMDeviceNotifier::AcquireShared(), notifier) << "one per process";
    EXPECT_EQ(m_audioSystem->RegisteredNotificationClients(), 1u);
    EXPECT_EQ(ListedIds(*notifier), (std::vector<uint32_t>{Id(kSpeakers), Id(kOldSpeakers), Id(kHeadset), Id(kHdmi)}));
    uint32_t id = 0;
    // Index 4 is one past the four listed endpoints: the call returns null and sets the id to
    // kInvalidEndpointID.
    EXPECT_EQ(notifier->GetEndpoint(4, id), nullptr);
    EXPECT_EQ(id, kInvalidEndpointID);

    // Id 0 asks for the default console endpoint. The found endpoint carries a reference, released
    // below.
    IEndpoint* found = notifier->FindEndpoint(0, id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(id, Id(kSpeakers)) << "0: the default console endpoint";
    EXPECT_EQ(GetDeviceID(found), Id(kSpeakers));
    found->Release();
    EXPECT_EQ(notifier->FindEndpoint(0xBAD, id), nullptr);
    EXPECT_EQ(GetDeviceID(nullptr), kInvalidEndpointID);

    struct Case
    {
        uint32_t id;
        bool active;
    };
    // Id 0 resolves to the default and counts as active. The unplugged HDMI endpoint also counts
    // as active here. The disabled onboard one and an unknown id do not.
    for (const Case& row : {Case{0, true}, Case{Id(kSpeakers), true}, Case{Id(kHdmi), true},
                            Case{Id(kOldSpeakers), false}, Case{0xBAD, false}})
        EXPECT_EQ(notifier->IsDeviceActive(row.id), row.active) << row.id;

    CZkMMDeviceNotifier::ReleaseShared();
    EXPECT_EQ(CZkMMDeviceNotifier::Shared(), nullptr);
    EXPECT_EQ(m_audioSystem->RegisteredNotificationClients(), 0u) << "unregistered when it goes";
}

// 32 notifications fit; the 33rd overflows the queue, and the next tick lists the endpoints again
// instead of reading it (an endpoint that came meanwhile is then listed).
TEST_F(EndpointNotifier, ThirtyThreeNotificationsBeforeATickRebuildTheEndpointList)
{
    StartMainOutput();
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    ASSERT_NE(notifier, nullptr);
    // Added to the system after the notifier built its list: it appears only once the list is
    // rebuilt, taking the count from 4 to 5.
    Add(L"late", L"Late", kDeviceStateActive);
    // A friendly-name change is not watched: none of these 32 is queued, and the counter check
    // below shows they are not counted either.
    for (uint32_t count = 0; count < 32; ++count)
        m_audioSystem->NotifyPropertyChanged(L"nowhere", kPropertyFriendlyName); // not watched: not queued
    EXPECT_EQ(notifier->QueuedNotifications(), 0u);
    // These 32 state changes fill the queue exactly, so overflow is still false after them. The
    // 33rd, two lines down, sets it.
    for (uint32_t count = 0; count < 32; ++count)
        m_audioSystem->NotifyStateChanged(L"nowhere", kDeviceStateActive);
    EXPECT_EQ(notifier->QueuedNotifications(), 32u);
    EXPECT_FALSE(notifier->QueueOverflowed());
    m_audioSystem->NotifyStateChanged(L"nowhere", kDeviceStateActive);
    EXPECT_TRUE(notifier->QueueOverflowed());
    EXPECT_EQ(CZkOutputDeviceMgr::NotificationCounter(), 33) << "every notification is counted";
    EXPECT_EQ(notifier->GetEndpointCount(), 4u);

    Update();
    EXPECT_FALSE(notifier->QueueOverflowed());
    EXPECT_EQ(notifier->QueuedNotifications(), 0u);
    EXPECT_EQ(notifier->GetEndpointCount(), 5u) << "rebuilt";
    // The rebuild accounts for all 33 counted notifications, although it read none of the queued
    // entries.
    EXPECT_EQ(CZkOutputDeviceMgr::ProcessedNotificationCount(), 33);
    EXPECT_EQ(LostEvents(), 0u) << "the queued entries were dropped";
}

// A notification whose id does not fit a queue entry (260 characters or more) cannot be queued:
// it overflows the queue as a 33rd would, and the next tick lists the endpoints again (an endpoint
// of such an id that went is no longer listed).
TEST_F(EndpointNotifier, ANotificationWithAnIdTooLongToQueueRebuildsTheEndpointList)
{
    // The id string is 17 + 300 = 317 characters, past the 260 a queue entry can hold.
    const std::wstring longId = L"{0.0.0.00000000}." + std::wstring(300, L'x');
    Add(longId.c_str(), L"Long", kDeviceStateActive);
    // Added before the notifier is acquired, so its first list holds it: 5 endpoints.
    StartMainOutput();
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    ASSERT_NE(notifier, nullptr);
    ASSERT_EQ(notifier->GetEndpointCount(), 5u);
    // Gone from the system before the notification, so the rebuild that the overflow forces no
    // longer finds it.
    m_audioSystem->RemoveEndpoint(longId);
    m_audioSystem->NotifyRemoved(longId);
    EXPECT_EQ(notifier->QueuedNotifications(), 0u);
    EXPECT_TRUE(notifier->QueueOverflowed()) << "not dropped in silence";

    Update();
    EXPECT_FALSE(notifier->QueueOverflowed());
    EXPECT_EQ(notifier->GetEndpointCount(), 4u) << "rebuilt without the endpoint that went";
    uint32_t id = 0;
    EXPECT_EQ(notifier->FindEndpoint(Id(longId.c_str()), id), nullptr);
}

// A change of the default console endpoint marks lost only the system devices that follow the
// default (device id 0); a device opened by id, or on another sink, stays.
TEST_F(EndpointNotifier, AChangedDefaultMarksLostOnlyTheDevicesThatFollowTheDefault)
{
    CZkOutputDevice* main = StartMainOutput();
    // Two more share sets: one on sink 174, whose device is opened by the headset's id, and one on
    // another company's sink, whose device follows the default (device id 0).
    CZkEffectObject* headsetSet = CreateEffectObject(ZkIndexKind::AudioDevices, kHeadsetShareSet, SinkKey(174));
    CZkEffectObject* otherSet = CreateEffectObject(ZkIndexKind::AudioDevices, 0x07E8, SinkKey(kOtherSinkNumber, kTestCompany));
    const ZkGameObjectID one = 1;
    const ZkGameObjectID two = 2;
    ASSERT_EQ(CZkOutputDeviceMgr::AddOutput(Settings(kHeadsetShareSet, Id(kHeadset)), &one, 1), ZK_Success);
    ASSERT_EQ(CZkOutputDeviceMgr::AddOutput(Settings(0x07E8), &two, 1), ZK_Success);
    CZkOutputDevice* byId = CZkOutputDeviceMgr::FindDevice(kHeadsetShareSet, Id(kHeadset));
    CZkOutputDevice* otherSink = CZkOutputDeviceMgr::FindDevice(0x07E8, 0);
    ASSERT_NE(byId, nullptr);
    ASSERT_NE(otherSink, nullptr);
    // The main device follows the default, so its output id resolves to the speakers through the
    // device list.
    ASSERT_TRUE(main->IsDeviceIDDefaulted());
    EXPECT_EQ(ZkOutputDeviceOf(main->OutputID()), Id(kSpeakers)) << "the default endpoint's id, from the device list";
    ASSERT_NE(CZkMMDeviceNotifier::AcquireShared(), nullptr);

    g_statusEvents.clear();
    // A capture default change is dropped before it reaches the queue.
    m_audioSystem->NotifyDefaultChanged(DataFlow::Capture, DeviceRole::Console, kHeadset);
    EXPECT_EQ(CZkMMDeviceNotifier::Shared()->QueuedNotifications(), 0u) << "capture endpoints do not matter";
    // Queued and applied, but it only matters to sink 176, and no device here runs that sink.
    m_audioSystem->NotifyDefaultChanged(DataFlow::Render, DeviceRole::Communications, kHeadset);
    Update();
    EXPECT_EQ(LostEvents(), 0u) << "no device runs the communications sink (176)";
    // The console default moves to the headset: only the main device, in the system share set with
    // device 0, is reported lost. The device opened by the headset's id and the other-sink device
    // are not.
    m_audioSystem->NotifyDefaultChanged(DataFlow::Render, DeviceRole::Console, kHeadset);
    Update();
    ASSERT_EQ(LostEvents(), 1u);
    EXPECT_EQ(g_statusEvents[0].shareSet, CZkOutputDeviceMgr::kSystemShareSetID);
    EXPECT_EQ(g_statusEvents[0].device, 0u);
    EXPECT_FALSE(main->RunsRealSink());
    // Without the main device nothing drives the engine, so every device waits on the base sink
    // (the device update's rule), but only the main one was reported lost.

    // The endpoint a device was opened on goes away: the device is lost and the endpoint unlisted.
    g_statusEvents.clear();
    // The device opened on the headset's id is lost, and the list drops from 4 endpoints to 3.
    m_audioSystem->NotifyRemoved(kHeadset);
    Update();
    ASSERT_EQ(LostEvents(), 1u);
    EXPECT_EQ(g_statusEvents[0].device, Id(kHeadset));
    EXPECT_EQ(CZkMMDeviceNotifier::Shared()->GetEndpointCount(), 3u);
    headsetSet->Release();
    otherSet->Release();
}

TEST_F(EndpointNotifier, StateAndWatchedPropertyChangesMarkTheDevicesOnTheEndpointLost)
{
    const ZkGameObjectID one = 1;
    CZkEffectObject* set = CreateEffectObject(ZkIndexKind::AudioDevices, kHeadsetShareSet, SinkKey(174));
    StartMainOutput();
    ASSERT_EQ(CZkOutputDeviceMgr::AddOutput(Settings(kHeadsetShareSet, Id(kHeadset)), &one, 1), ZK_Success);
    CZkOutputDevice* device = CZkOutputDeviceMgr::FindDevice(kHeadsetShareSet, Id(kHeadset));
    ASSERT_NE(CZkMMDeviceNotifier::AcquireShared(), nullptr);
    // Each row raises one notification on the headset (or on HDMI) and gives the number of lost
    // events one Update must report.
    struct Case
    {
        const char* name;
        void (*raise)(VirtualAudioSystem&);
        uint32_t lost;
    };
    const Case cases[] = {
        {"state", [](VirtualAudioSystem& system) { system.NotifyStateChanged(kHeadset, kDeviceStateUnplugged); }, 1},
        {"device format", [](VirtualAudioSystem& system) { system.NotifyPropertyChanged(kHeadset, kPropertyDeviceFormat); }, 1},
        {"name (not watched)", [](VirtualAudioSystem& system) { system.NotifyPropertyChanged(kHeadset, kPropertyFriendlyName); }, 0},
        {"another endpoint", [](VirtualAudioSystem& system) { system.NotifyStateChanged(kHdmi, kDeviceStateActive); }, 0},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        g_statusEvents.clear();
        // A row that lost the device leaves it without a real sink, so the sink is opened again
        // before the next row's notification.
        if (!device->RunsRealSink())
        {
            // Without the opener's thread the open runs at once.
            ASSERT_EQ(device->StartSinkOpen(), ZK_Success);
            ASSERT_TRUE(device->SinkOpenEnded());
            ASSERT_EQ(device->TakeOpenedSink(), ZK_Success);
        }
        // Cleared a second time so that events the reopen recorded do not count toward the row.
        g_statusEvents.clear();
        row.raise(*m_audioSystem);
        Update();
        EXPECT_EQ(LostEvents(), row.lost);
    }
    set->Release();
}

TEST_F(EndpointNotifier, AnEndpointThatComesIsListedOnce)
{
    StartMainOutput();
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    Add(L"new", L"New", kDeviceStateActive);
    // The same endpoint is announced twice but listed once. An id the system does not know adds
    // nothing, so the count goes from 4 to only 5.
    m_audioSystem->NotifyAdded(L"new");
    m_audioSystem->NotifyAdded(L"new");
    m_audioSystem->NotifyAdded(L"never made"); // the system does not know it: nothing listed
    Update();
    EXPECT_EQ(notifier->GetEndpointCount(), 5u);
    uint32_t id = 0;
    IEndpoint* endpoint = notifier->FindEndpoint(Id(L"new"), id);
    ASSERT_NE(endpoint, nullptr);
    endpoint->Release();
}

// Names: part of a name or of an id string finds the endpoint; an active one before a disabled one.
TEST_F(EndpointNotifier, APartOfANameFindsAnEndpointActiveOnesFirst)
{
    struct Case
    {
        const wchar_t* text;
        uint32_t id;
    };
    const Case cases[] = {
        {L"Speakers", Id(kSpeakers)},    // both match: the active one
        {L"Onboard", Id(kOldSpeakers)},  // only the disabled one matches
        {L"headset}", Id(kHeadset)},     // part of the id string
        {L"Microphone", kInvalidEndpointID},
        {nullptr, kInvalidEndpointID},
    };
    // A null text gives kInvalidEndpointID, like text that matches nothing.
    for (const Case& row : cases)
        EXPECT_EQ(GetDeviceIDFromName(row.text), row.id) << (row.text != nullptr ? row.text : L"(none)");
    // Each lookup opens and ends its own apartment, so none stays open after the calls.
    EXPECT_EQ(ApartmentInitCount(), 0u) << "the apartment is ended after each call";
}

TEST_F(EndpointNotifier, TheDeviceFunctionsListCountAndNameEndpoints)
{
    // No mask counts all four. Active counts the speakers and the headset. Disabled or unplugged
    // counts the onboard speakers and HDMI.
    EXPECT_EQ(GetWindowsDeviceCount(), 4u);
    EXPECT_EQ(GetWindowsDeviceCount(ZkDeviceState_Active), 2u);
    EXPECT_EQ(GetWindowsDeviceCount(ZkDeviceState_Disabled | ZkDeviceState_Unplugged), 2u);

    uint32_t id = 0;
    IEndpoint* endpoint = nullptr;
    // Index -1 gives the default endpoint (the speakers), together with a reference the caller
    // releases.
    EXPECT_TRUE(GetWindowsDevice(-1, id, &endpoint));
    EXPECT_EQ(id, Id(kSpeakers));
    ASSERT_NE(endpoint, nullptr);
    endpoint->Release();
    // Index 1 among active endpoints is the headset, the second active one in list order. A null
    // endpoint pointer is allowed when only the id is wanted.
    EXPECT_TRUE(GetWindowsDevice(1, id, nullptr, ZkDeviceState_Active));
    EXPECT_EQ(id, Id(kHeadset));
    // Past the two active endpoints the call fails and sets the endpoint out-pointer to null.
    EXPECT_FALSE(GetWindowsDevice(2, id, &endpoint, ZkDeviceState_Active));
    EXPECT_EQ(endpoint, nullptr);

    const wchar_t* name = GetWindowsDeviceName(-1, id);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"Speakers (USB Audio)");
    // Only one endpoint is disabled, so index 1 is past the end.
    name = GetWindowsDeviceName(1, id, ZkDeviceState_Disabled);
    EXPECT_EQ(name, nullptr) << "past the end";
    // The unplugged endpoint is found, but it has no name: the call returns null yet still sets
    // its id.
    name = GetWindowsDeviceName(0, id, ZkDeviceState_Unplugged);
    EXPECT_EQ(name, nullptr) << "the unplugged endpoint has no name";
    EXPECT_EQ(id, Id(kHdmi));
    EXPECT_EQ(ApartmentInitCount(), 0u);
}

// The device lists: the system sinks list every named endpoint with the default of their role
// flagged, while the room lasts; other plug-ins answer by the Part's rules.
TEST_F(EndpointNotifier, TheDeviceListsNameEveryNamedEndpointAndFlagTheDefault)
{
    ZkDeviceDescription records[8];
    uint32_t count = 8;
    // The system share set lists the three named endpoints in list order, with the console default
    // (the speakers) flagged.
    ASSERT_EQ(GetDeviceList(CZkOutputDeviceMgr::kSystemShareSetID, count, records), ZK_Success);
    ASSERT_EQ(count, 3u) << "the endpoint without a name is left out";
    EXPECT_EQ(records[0].idDevice, Id(kSpeakers));
    EXPECT_STREQ(records[0].deviceName, L"Speakers (USB Audio)");
    EXPECT_EQ(records[0].deviceStateMask, uint32_t{ZkDeviceState_Active});
    EXPECT_EQ(records[0].isDefaultDevice, 1u);
    EXPECT_EQ(records[1].deviceStateMask, uint32_t{ZkDeviceState_Disabled});
    EXPECT_EQ(records[1].isDefaultDevice, 0u);
    EXPECT_EQ(records[2].isDefaultDevice, 0u);

    count = 8;
    // Company 0, plugin 176 lists the same endpoints, with the communications default (the
    // headset) flagged.
    ASSERT_EQ(GetDeviceList(0, 176, count, records), ZK_Success);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(records[2].idDevice, Id(kHeadset));
    EXPECT_EQ(records[2].isDefaultDevice, 1u) << "the communications role's default";

    // With room for 2 of the 3, two records are written and the count is cut to 2. With no records
    // at all, the count alone comes back as 3.
    count = 2;
    EXPECT_EQ(GetDeviceList(0, 174, count, records), ZK_Success);
    EXPECT_EQ(count, 2u) << "as many as there is room for";
    count = 0;
    EXPECT_EQ(GetDeviceList(0, 174, count, nullptr), ZK_Success);
    EXPECT_EQ(count, 3u) << "no records: counted";

    struct Case
    {
        uint32_t company;
        uint32_t plugin;
        ZKRESULT result;
    };
    const Case cases[] = {
        {0, 175, ZK_NotImplemented}, {0, 180, ZK_NotImplemented}, {0, 181, ZK_NothingToReport},
        {kTestCompany, kOtherSinkNumber, ZK_NothingToReport}, {kTestCompany, 999, ZK_PluginNotRegistered},
    };
    // Whatever the result, each of these leaves the count at 0.
    for (const Case& row : cases)
    {
        count = 8;
        EXPECT_EQ(GetDeviceList(row.company, row.plugin, count, records), row.result) << row.plugin;
        EXPECT_EQ(count, 0u);
    }
    count = 8;
    // Share set 0 is rejected as invalid, while an id that no bank defines gives ZK_InvalidID.
    // Both zero the count.
    EXPECT_EQ(GetDeviceList(0, count, records), ZK_InvalidShareSetID);
    EXPECT_EQ(count, 0u);
    count = 8;
    EXPECT_EQ(GetDeviceList(0xABCDEF, count, records), ZK_InvalidID) << "no bank defines it";
    EXPECT_EQ(count, 0u);
}

// Notifications arrive on a thread of the system while the engine thread applies them; every one
// is counted, none is applied twice, and the apartments of both threads stay paired.
using ThreadedEndpointNotifier = EndpointNotifier;

TEST_F(ThreadedEndpointNotifier, NotificationsFromAnotherThreadAreQueuedAndApplied)
{
    CZkOutputDevice* main = StartMainOutput();
    CZkMMDeviceNotifier* notifier = CZkMMDeviceNotifier::AcquireShared();
    ASSERT_NE(notifier, nullptr);
    constexpr int32_t kNotifications = 500;
    // The system side raises 500 HDMI state changes from its own thread, then does a name lookup
    // whose apartment must be ended on that thread too.
    std::thread system([this] {
        for (int32_t count = 0; count < kNotifications; ++count)
            m_audioSystem->NotifyStateChanged(kHdmi, kDeviceStateUnplugged);
        GetDeviceIDFromName(L"Headset");
        EXPECT_EQ(ApartmentInitCount(), 0u);
    });
    // Updates run until all 500 notifications are processed. The extra exit covers the moment when
    // all 500 are counted and the queue is empty without overflow: one more Update then settles
    // them.
    while (CZkOutputDeviceMgr::ProcessedNotificationCount() < kNotifications)
    {
        Update();
        std::this_thread::yield();
        if (CZkOutputDeviceMgr::NotificationCounter() == kNotifications && notifier->QueuedNotifications() == 0 &&
            !notifier->QueueOverflowed())
        {
            Update();
            break;
        }
    }
    system.join();
    // After the join, no notification can arrive any more, and this last Update applies whatever
    // is still queued.
    Update();
    EXPECT_EQ(CZkOutputDeviceMgr::NotificationCounter(), kNotifications);
    EXPECT_EQ(notifier->QueuedNotifications(), 0u);
    // Only HDMI changed, and the main device plays on the speakers, so it never lost its sink.
    EXPECT_TRUE(main->RunsRealSink()) << "no device plays on the endpoint that changed";
    // Still the four endpoints from SetUp: whether entries were applied from the queue or the list
    // was rebuilt, no endpoint was added or removed.
    EXPECT_EQ(notifier->GetEndpointCount(), 4u);
    EXPECT_EQ(ApartmentInitCount(), 0u);
}
} // namespace
