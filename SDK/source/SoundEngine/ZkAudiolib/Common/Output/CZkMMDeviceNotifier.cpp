/*
 * Keeps a list of the system's render endpoints, each paired with the ID hashed from its ID
 * string, and turns system endpoint notifications into changes of that list and into lost marks on
 * the output devices that play there. System threads only push notifications onto a queue and wake
 * the engine; the engine thread drains the queue in ProcessNotifications under m_lock, so only
 * that thread changes the list. One notifier is shared process-wide: AcquireShared creates it on
 * first use, ReleaseShared drops the shared reference, and the factory hands that same notifier
 * out as endpoint access.
 */
#include "ZkAudiolib/Common/Output/CZkMMDeviceNotifier.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Output/ZkEngineWakeEvent.h"

#include <Platform/Audio/EndpointProvider.h>
#include <Platform/Audio/TaskMemory.h>
#include <ZK/SoundEngine/Common/ZkIdFromName.h>

namespace ZK::SoundEngine
{
using namespace ZK::Platform;

namespace
{
// The endpoint properties whose change may change what a stream on the endpoint can do: the device
// format, and three more that describe the endpoint's processing and its jack.
constexpr Guid kProcessingGroup{0xE4870E26, 0x3CC5, 0x4CD2, {0xBA, 0x46, 0xCA, 0x0A, 0x9A, 0x70, 0xED, 0x04}};
constexpr Guid kJackGroup{0x3D6E1656, 0x2E50, 0x4C4C, {0x8D, 0x85, 0xD0, 0xAC, 0xAE, 0x3C, 0x6C, 0x68}};
constexpr Guid kFormFactorGroup{0x624F56DE, 0xFD24, 0x473E, {0x81, 0x4A, 0xDE, 0x40, 0xAA, 0xCA, 0xED, 0x16}};
// A property change counts only when its key equals one of these entries exactly;
// OnPropertyValueChanged ignores every other change.
constexpr PropertyKey kWatchedProperties[] = {
    kPropertyDeviceFormat, {kProcessingGroup, 0}, {kProcessingGroup, 3}, {kJackGroup, 2}, {kJackGroup, 3},
    {kFormFactorGroup, 3},
};

class EndpointAccessFactory final : public IZkEndpointAccessFactory
{
public:
    // Each call goes through AcquireShared, so the first access creates the shared notifier; no
    // extra reference is added for the caller here.
    IZkEndpointAccess* GetEndpointAccess() override { return CZkMMDeviceNotifier::AcquireShared(); }
};

// Process-wide state guarded by lock: the one shared notifier and the one factory handed out.
struct SharedNotifier
{
    ZK::Platform::ZkCriticalSection lock;
    CZkMMDeviceNotifier* notifier = nullptr;
    EndpointAccessFactory* factory = nullptr;
};

SharedNotifier& SharedState()
{
    // A function-local static, built on first call, so the lock exists before any static method of
    // the notifier takes it.
    static SharedNotifier shared;
    return shared;
}

uint32_t PluginNumberOf(uint32_t pluginID)
{
    // The plugin number is the upper 16 bits of a plugin ID; for example 0x00020007 gives 2.
    return pluginID >> 16;
}

// Marks lost every output device that plays on the endpoint.
void MarkDevicesOnEndpointLost(uint32_t deviceID)
{
    // Walks the manager's whole device chain, so every device on the endpoint is marked, not just
    // the first.
    for (CZkOutputDevice* device = CZkOutputDeviceMgr::FirstDevice(); device != nullptr; device = device->next)
    {
        if (ZkOutputDeviceOf(device->OutputID()) == deviceID)
            device->SetDeviceLost();
    }
}

// Marks lost every device that follows the default endpoint and runs that sink, or is opening it
// (the open may have found the endpoint that was the default until now).
void MarkDefaultFollowersLost(uint32_t sinkNumber)
{
    for (CZkOutputDevice* device = CZkOutputDeviceMgr::FirstDevice(); device != nullptr; device = device->next)
    {
        const bool runs = PluginNumberOf(device->SinkPluginID()) == sinkNumber;
        const bool opens = device->IsOpening() && PluginNumberOf(device->OpeningPluginID()) == sinkNumber;
        // Only devices that follow the default endpoint are touched; a device bound to an explicit
        // endpoint keeps its state when the default moves.
        if (device->IsDeviceIDDefaulted() && (runs || opens))
            device->SetDeviceLost();
    }
}
} // namespace

// Gives kInvalidEndpointID for a null endpoint or a failed ID query; otherwise the ID string is
// hashed and then freed with the task allocator, since the system allocated it.
uint32_t EndpointDeviceID(IEndpoint* endpoint)
{
    if (endpoint == nullptr)
        return kInvalidEndpointID;
    wchar_t* id = nullptr;
    if (AudioFailed(endpoint->GetId(&id)) || id == nullptr)
        return kInvalidEndpointID;
    const uint32_t deviceID = GetIDFromString(id);
    FreeTaskMemory(id);
    return deviceID;
}

// --- The shared notifier and the factory ---

ZKRESULT CZkMMDeviceNotifier::CreateFactory()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    // Created once; later calls return success without making a second factory.
    if (shared.factory == nullptr)
        shared.factory = ZK::ZkNew<EndpointAccessFactory>(kFactoryPool);
    return shared.factory != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

void CZkMMDeviceNotifier::DestroyFactory()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    // The pointer is cleared under the same lock, so Factory never returns a deleted factory.
    ZK::ZkDelete(kFactoryPool, shared.factory);
    shared.factory = nullptr;
}

IZkEndpointAccessFactory* CZkMMDeviceNotifier::Factory()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    return shared.factory;
}

CZkMMDeviceNotifier* CZkMMDeviceNotifier::AcquireShared()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    // Create may return null; the shared slot then stays empty and the next call tries again.
    if (shared.notifier == nullptr)
        shared.notifier = Create();
    return shared.notifier;
}

CZkMMDeviceNotifier* CZkMMDeviceNotifier::Shared()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    return shared.notifier;
}

void CZkMMDeviceNotifier::ReleaseShared()
{
    SharedNotifier& shared = SharedState();
    ZkScopedLock guard(shared.lock);
    // Drops the shared reference; the notifier is deleted only when no other holder, such as one
    // that got a reference through QueryInterface, still has one.
    if (shared.notifier != nullptr)
        shared.notifier->Release();
    shared.notifier = nullptr;
}

// --- Life ---

CZkMMDeviceNotifier* CZkMMDeviceNotifier::Create()
{
    CZkMMDeviceNotifier* notifier = ZK::ZkNew<CZkMMDeviceNotifier>(kPool);
    if (notifier == nullptr)
        return nullptr;
    // Any failure after allocation releases the half-built notifier and returns null, so callers
    // never get one without an enumerator and a working queue.
    if (AudioFailed(CreateEndpointEnumerator(&notifier->m_enumerator)) || notifier->m_enumerator == nullptr ||
        notifier->m_queue.Init() != ZK_Success)
    {
        notifier->Release();
        return nullptr;
    }
    // The list is filled before registering for notifications, so later notifications patch a
    // complete list; an Added event for an endpoint already listed is tolerated by Apply.
    notifier->ListEndpoints();
    // A failed registration still returns a usable notifier with a list that no longer changes;
    // m_registered tells the destructor whether to unregister.
    notifier->m_registered = AudioSucceeded(notifier->m_enumerator->RegisterEndpointNotificationCallback(notifier));
    return notifier;
}

CZkMMDeviceNotifier::~CZkMMDeviceNotifier()
{
    // Unregistering first stops system threads from pushing onto a queue that is about to be
    // terminated.
    if (m_registered)
        m_enumerator->UnregisterEndpointNotificationCallback(this);
    {
        ZkScopedLock guard(m_lock);
        ReleaseEndpoints();
        m_queue.Term();
    }
    ReleaseAndClear(m_enumerator);
}

uint32_t CZkMMDeviceNotifier::AddRef()
{
    // Relaxed ordering is enough for an increment; only the decrement that may delete needs
    // acquire-release.
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CZkMMDeviceNotifier::Release()
{
    const uint32_t left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        ZK::ZkDelete(kPool, this);
    return left;
}

AudioResult CZkMMDeviceNotifier::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return kAudioInvalidArgument;
    *object = nullptr;
    // Only the base interface and the notification-client interface are served; each success adds
    // a reference the caller must release.
    if (id != InterfaceId::Unknown && id != InterfaceId::NotificationClient)
        return kAudioNoInterface;
    *object = static_cast<IEndpointNotificationClient*>(this);
    AddRef();
    return kAudioOk;
}

void CZkMMDeviceNotifier::ListEndpoints()
{
    IEndpointCollection* collection = nullptr;
    // kDeviceStateAll lists endpoints in every state, not only active ones, so IsDeviceActive can
    // still find disabled or unplugged endpoints. A failed enumeration leaves the list empty.
    if (AudioFailed(m_enumerator->EnumAudioEndpoints(DataFlow::Render, kDeviceStateAll, &collection)))
        return;
    uint32_t count = 0;
    collection->GetCount(&count);
    for (uint32_t index = 0; index < count; ++index)
    {
        IEndpoint* endpoint = nullptr;
        if (AudioFailed(collection->Item(index, &endpoint)))
            continue;
        // The list takes over the reference that Item returned.
        if (m_endpoints.AddLast(Entry{endpoint, EndpointDeviceID(endpoint)}) == nullptr)
            endpoint->Release(); // out of memory: the endpoint stays unlisted
    }
    collection->Release();
}

void CZkMMDeviceNotifier::ReleaseEndpoints()
{
    for (Entry& entry : m_endpoints)
        entry.endpoint->Release();
    m_endpoints.Term();
}

uint32_t CZkMMDeviceNotifier::IndexOf(uint32_t deviceID) const
{
    for (uint32_t index = 0; index < m_endpoints.Length(); ++index)
    {
        if (m_endpoints[index].deviceID == deviceID)
            return index;
    }
    // Returns Length() as the not-found value, so callers compare the result against the current
    // length.
    return m_endpoints.Length();
}

// --- Engine thread ---

ZKRESULT CZkMMDeviceNotifier::ProcessNotifications()
{
    ZkScopedLock guard(m_lock);
    // After an overflow, the queued events no longer describe every change, so the list is rebuilt
    // from the system and the leftover events are dropped.
    if (m_queue.Overflowed())
    {
        ReleaseEndpoints();
        m_queue.DropAll();
        ListEndpoints();
        m_queue.ClearOverflow();
    }
    ZkEndpointNotificationQueue::IdText id;
    ZkEndpointNotificationQueue::Kind kind = ZkEndpointNotificationQueue::Kind_Added;
    // Entries are applied in arrival order until the queue is empty, all under the lock, so
    // endpoint queries from other threads see the list either before or after each change.
    while (m_queue.Pop(id, kind))
        Apply(id, kind);
    return ZK_Success;
}

void CZkMMDeviceNotifier::Apply(const wchar_t* id, ZkEndpointNotificationQueue::Kind kind)
{
    // Hashed the same way as in EndpointDeviceID, so IDs from listing and from notifications
    // compare equal.
    const uint32_t deviceID = GetIDFromString(id);
    IEndpoint* endpoint = nullptr;
    // The lookup can fail, for a removed endpoint for instance; endpoint then stays null, and only
    // the Added case uses it.
    m_enumerator->GetDevice(id, &endpoint);
    switch (kind)
    {
    case ZkEndpointNotificationQueue::Kind_Added:
        // An endpoint listed already (the list was rebuilt after it came) is not listed twice.
        if (endpoint != nullptr && IndexOf(deviceID) == m_endpoints.Length() &&
            m_endpoints.AddLast(Entry{endpoint, deviceID}) != nullptr)
            endpoint = nullptr; // the list keeps the reference
        break;
    case ZkEndpointNotificationQueue::Kind_Removed:
        // EraseSwap moves the last entry into the gap, so list order is not kept and indexes used
        // with GetEndpoint can shift.
        if (const uint32_t index = IndexOf(deviceID); index < m_endpoints.Length())
        {
            m_endpoints[index].endpoint->Release();
            m_endpoints.EraseSwap(index);
        }
        // Devices are marked lost even when the endpoint was not in the list.
        MarkDevicesOnEndpointLost(deviceID);
        break;
    case ZkEndpointNotificationQueue::Kind_StateChanged:
        MarkDevicesOnEndpointLost(deviceID);
        break;
    case ZkEndpointNotificationQueue::Kind_DefaultCommunications:
        MarkDefaultFollowersLost(kCommunicationsSinkNumber);
        break;
    // Multimedia and console default changes both concern devices that follow the system sink.
    case ZkEndpointNotificationQueue::Kind_DefaultMultimedia:
    case ZkEndpointNotificationQueue::Kind_DefaultConsole:
        MarkDefaultFollowersLost(kSystemSinkNumber);
        break;
    }
    // Drops the lookup reference unless the list took it over.
    if (endpoint != nullptr)
        endpoint->Release();
}

// Active and unplugged both count as active. Unknown IDs, failed state queries and every other
// state give false, and ID 0 asks about the console default endpoint.
bool CZkMMDeviceNotifier::IsDeviceActive(uint32_t deviceID)
{
    uint32_t foundID = kInvalidEndpointID;
    IEndpoint* endpoint = FindEndpoint(deviceID, foundID);
    if (endpoint == nullptr)
        return false;
    uint32_t state = 0;
    const bool known = AudioSucceeded(endpoint->GetState(&state));
    endpoint->Release();
    return known && (state == kDeviceStateActive || state == kDeviceStateUnplugged);
}

IEndpoint* CZkMMDeviceNotifier::GetDefaultEndpoint(DeviceRole role, uint32_t& deviceID)
{
    deviceID = kInvalidEndpointID;
    IEndpoint* endpoint = nullptr;
    if (AudioFailed(m_enumerator->GetDefaultAudioEndpoint(DataFlow::Render, role, &endpoint)))
        return nullptr;
    deviceID = EndpointDeviceID(endpoint);
    return endpoint;
}

// --- IZkEndpointAccess ---

uint32_t CZkMMDeviceNotifier::GetEndpointCount()
{
    ZkScopedLock guard(m_lock);
    return m_endpoints.Length();
}

IEndpoint* CZkMMDeviceNotifier::GetEndpoint(uint32_t index, uint32_t& deviceID)
{
    ZkScopedLock guard(m_lock);
    deviceID = kInvalidEndpointID;
    if (index >= m_endpoints.Length())
        return nullptr;
    deviceID = m_endpoints[index].deviceID;
    m_endpoints[index].endpoint->AddRef();
    return m_endpoints[index].endpoint;
}

IEndpoint* CZkMMDeviceNotifier::FindEndpoint(uint32_t deviceID, uint32_t& foundID)
{
    ZkScopedLock guard(m_lock);
    // ID 0 means the console default endpoint: it comes straight from the system rather than the
    // list, and foundID reports its real ID.
    if (deviceID == 0)
        return GetDefaultEndpoint(DeviceRole::Console, foundID);
    foundID = kInvalidEndpointID;
    const uint32_t index = IndexOf(deviceID);
    if (index == m_endpoints.Length())
        return nullptr;
    foundID = deviceID;
    // The caller receives its own reference and must release it.
    m_endpoints[index].endpoint->AddRef();
    return m_endpoints[index].endpoint;
}

// --- Notifications (system threads) ---

void CZkMMDeviceNotifier::Queue(const wchar_t* id, ZkEndpointNotificationQueue::Kind kind)
{
    // A null ID is dropped without queueing anything or waking the engine.
    if (id == nullptr)
        return;
    m_queue.Push(id, kind);
    // The counter is raised and the engine woken only after the push, so a woken engine finds the
    // entry.
    CZkOutputDeviceMgr::RaiseNotificationCounter();
    EngineWakeEvent::Signal();
}

AudioResult CZkMMDeviceNotifier::OnDeviceStateChanged(const wchar_t* id, uint32_t)
{
    Queue(id, ZkEndpointNotificationQueue::Kind_StateChanged);
    return kAudioOk;
}

AudioResult CZkMMDeviceNotifier::OnDeviceAdded(const wchar_t* id)
{
    Queue(id, ZkEndpointNotificationQueue::Kind_Added);
    return kAudioOk;
}

AudioResult CZkMMDeviceNotifier::OnDeviceRemoved(const wchar_t* id)
{
    Queue(id, ZkEndpointNotificationQueue::Kind_Removed);
    return kAudioOk;
}

AudioResult CZkMMDeviceNotifier::OnDefaultDeviceChanged(DataFlow flow, DeviceRole role, const wchar_t* id)
{
    // Default changes of other data flows are ignored, since only render endpoints are listed.
    if (flow != DataFlow::Render)
        return kAudioOk;
    switch (role)
    {
    case DeviceRole::Console:
        Queue(id, ZkEndpointNotificationQueue::Kind_DefaultConsole);
        break;
    case DeviceRole::Multimedia:
        Queue(id, ZkEndpointNotificationQueue::Kind_DefaultMultimedia);
        break;
    case DeviceRole::Communications:
        Queue(id, ZkEndpointNotificationQueue::Kind_DefaultCommunications);
        break;
    }
    return kAudioOk;
}

AudioResult CZkMMDeviceNotifier::OnPropertyValueChanged(const wchar_t* id, const PropertyKey& key)
{
    for (const PropertyKey& watched : kWatchedProperties)
    {
        if (watched == key)
        {
            // A watched property change is queued as a state change, so the devices on that
            // endpoint are marked lost just as for a state change.
            Queue(id, ZkEndpointNotificationQueue::Kind_StateChanged);
            break;
        }
    }
    return kAudioOk;
}
} // namespace ZK::SoundEngine
