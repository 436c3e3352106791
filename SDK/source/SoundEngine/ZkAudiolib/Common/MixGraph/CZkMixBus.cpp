// CZkMixBus: making and initialising a bus, its place in the graph, its volume and the services its
// plug-ins ask for.
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"

#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"
#include "ZkAudiolib/Common/Hierarchy/CZkBus.h"
#include "ZkAudiolib/Common/MixGraph/CZkBusNodeInstance.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"
#include "ZkAudiolib/Common/Mixing/ZkFastMath.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingMgr.h"

#include <ZK/SoundEngine/Common/ZkMeteringCallbacks.h>

#include <algorithm>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
// Override bits of a bus node that enable its window.
constexpr uint64_t kWindowOverrideBits = 0xE0000ull;
// The effect slot the node answers for "every effect".
constexpr uint32_t kAllEffectsSlot = 4;

// The objects type is always accepted; any other type at or below it needs at least one channel,
// so an empty configuration fails.
bool IsValidDestination(ZkChannelConfig config)
{
    return config.Type() == ZkChannelConfigType_Objects ||
           (config.Type() <= ZkChannelConfigType_Objects && config.NumChannels() != 0);
}
} // namespace

CZkMixBus::CZkMixBus()
{
    // Removing a bus's connection changes the graph.
    SetFlags(kFlagGraphOnRemove, true);
}

CZkMixBus::~CZkMixBus()
{
    // The connections go first: a mixer plug-in hears of every input that leaves.
    while (FirstOutput() != nullptr)
        RemoveConnection(FirstOutput());
    // Each RemoveConnection through the input's own context must unlink it from this bus, or this
    // loop would never end.
    while (FirstInput() != nullptr)
        FirstInput()->GetInputContext().RemoveConnection(FirstInput());
    // Each slot's effects are cleared before its instance array is released.
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot)
    {
        ClearSlot(slot);
        m_slots[slot].instances.Term();
    }
    DestroyMixerRecord();
    CZkBusNodeInstance::Destroy(m_nodeInstance);
    instance = nullptr;
    // A bus without a node is a master mix; the device's pointer is cleared only when it still
    // points at this bus.
    if (m_key.Node() == nullptr)
    {
        // A master mix: its device forgets it.
        CZkOutputDevice* device = CZkOutputDeviceMgr::GetDevice(m_key.DeviceID());
        if (device != nullptr && device->MasterMix() == this)
            device->ClearMasterMix();
    }
}

CZkMixBus* CZkMixBus::Create(const ZkMixBusKey& key)
{
    const CZkHierarchyNode* node = key.Node();
    // The window variant is chosen from the node's override mask; a master mix (no node) never
    // gets one.
    const bool window = node != nullptr && (node->OverrideMask() & kWindowOverrideBits) != 0;
    void* memory = ZK::MemoryMgr::Malloc(kPool, window ? sizeof(CZkMixBusWithWindow) : sizeof(CZkMixBus));
    if (memory == nullptr)
        return nullptr;
    // Placement new into pool memory, which is why Destroy calls the destructor by hand and frees
    // to the same pool.
    if (!window)
        return new (memory) CZkMixBus();
    auto* bus = new (memory) CZkMixBusWithWindow();
    // The window starts from the node's settings only after construction has pointed m_window at
    // its own fields.
    bus->InitWindow(*node);
    return bus;
}

void CZkMixBus::Destroy(CZkMixBus* bus)
{
    if (bus == nullptr)
        return;
    // The destructor is virtual, so a window bus is torn down as its full type before its memory
    // goes back to kPool.
    bus->~CZkMixBus();
    ZK::MemoryMgr::Free(kPool, bus);
}

ZKRESULT CZkMixBus::Init(ZkChannelConfig config, ZkMixBusKey&& key)
{
    m_key = std::move(key);
    CZkHierarchyNode* node = m_key.Node();
    View().nodeID = m_key.NodeID();
    View().gameObjectID = m_key.GameObjectID();
    // The setup flag is set only for a master mix. For a node bus it is cleared, so its first
    // PrepareFrame rebuilds all slots (mask 0xF).
    m_busFlags = static_cast<uint8_t>((m_busFlags & ~kFlagEffectsSetUp) | (node == nullptr ? kFlagEffectsSetUp : 0));
    if (node != nullptr)
    {
        // A node bus needs its game object; failing here returns before the configuration or
        // activity are set.
        if (m_key.GameObject() == nullptr)
            return ZK_Fail;
        const ZKRESULT made = CZkBusNodeInstance::Create(*this, node, m_key.GameObject(), m_nodeInstance);
        if (made != ZK_Success)
            return made;
        instance = m_nodeInstance;
        // Without a playing manager, the volume callback and metering flags keep their earlier
        // values.
        if (g_pPlayingMgr != nullptr)
        {
            m_volumeCallback = g_pPlayingMgr->HasBusVolumeCallback(node->ID());
            m_meteringFlags = g_pPlayingMgr->GetBusMeteringFlags(node->ID()) & ZkMeteringFlag_All;
        }
        m_nodeInstance->RefreshFromNode();
    }
    m_config = config;
    m_activity = kIdle;
    // A mixer record is made only for a bus node with a mixer plug-in whose configuration is not
    // object-based.
    if (m_key.Bus() != nullptr && config.Type() != ZkChannelConfigType_Objects && m_key.Bus()->MixerPlugin() != nullptr)
    {
        const ZKRESULT made = CreateMixerRecord();
        if (made != ZK_Success)
            return made;
    }
    ReadBypassAll();
    return ZK_Success;
}

void CZkMixBus::ReadBypassAll()
{
    const CZkHierarchyNode* node = m_key.Node();
    const uint16_t value =
        node != nullptr && node->IsEffectBypassed(kAllEffectsSlot, m_key.GameObject()) ? uint16_t{1} : uint16_t{0};
    // Only a switch between zero and non-zero counts. For example, 0 becoming 1 marks effects
    // pending and unsets the node instance's send value, while a repeated 1 does nothing.
    if ((value == 0) != (m_bypassAll == 0))
    {
        m_busFlags |= kFlagEffectChangePending;
        if (m_nodeInstance != nullptr)
            m_nodeInstance->SetSendValue(CZkNodeInstanceBase::kUnsetSendValue);
    }
    m_bypassAll = value;
}

CZkHierarchyNode* CZkMixBus::ParentNode() const
{
    const CZkHierarchyNode* node = m_key.Node();
    return node != nullptr ? node->Parent() : nullptr;
}

CZkOutputDevice* CZkMixBus::GetOutputDevice() const
{
    // The root of the first dry path up the graph.
    const CZkMixBus* bus = this;
    // Follows the first direct connection of each bus to its parent, for at most 64 steps; the bus
    // reached last decides the device.
    for (uint32_t depth = 0; depth < 64; ++depth)
    {
        const CZkMixerInputContext* dry = nullptr;
        for (const CZkMixerInputContext* c = bus->FirstOutput(); c != nullptr; c = c->nextOutput)
            if (c->connectionType == kConnectionDirect)
            {
                dry = c;
                break;
            }
        if (dry == nullptr)
            break;
        bus = dry->GetOutputBus();
    }
    // A master mix names its device by id; a node bus is matched through its bus node, game object
    // and device id.
    if (bus->m_key.Node() == nullptr)
        return CZkOutputDeviceMgr::GetDevice(bus->m_key.DeviceID());
    CZkBus* busNode = bus->m_key.Bus();
    if (busNode == nullptr)
        return nullptr;
    return CZkOutputDeviceMgr::FindDeviceForBus(busNode, bus->m_key.GameObjectID(), bus->m_key.DeviceID());
}

void CZkMixBus::PrepareFrame(bool thresholdTest, float thresholdDb)
{
    // Without prior setup all four slots are rebuilt (0xF); a mere pending change passes mask 0.
    if ((m_busFlags & kFlagEffectsSetUp) == 0 || (m_busFlags & kFlagEffectChangePending) != 0)
        ApplyPendingEffectChanges((m_busFlags & kFlagEffectsSetUp) == 0 ? 0xFu : 0u);
    View().notifiesVolumeMatrix = m_volumeCallback;
    View().bypassAllEffects = static_cast<uint8_t>(m_bypassAll != 0);
    if (m_nodeInstance == nullptr)
    {
        m_linearVolume = 1.0f;
        // A master mix has unit gain, so its dB value is whatever 1.0 converts to.
        m_volumeDb = ZkFastLinToDB(m_linearVolume);
    }
    else
    {
        // The bus volume alone: the voice volume of the bus's node reaches the voices routed through
        // it (their gathering), so counted here too it would be applied twice.
        m_volumeDb = m_nodeInstance->VolumeDb();
        // Example: -6 dB gives about 0.501, and a node gain of 0.5 brings the linear volume to
        // about 0.25.
        m_linearVolume = ZkDecibelsToLinear(m_volumeDb) * m_nodeInstance->LinearGain();
        View().outputLevel = m_linearVolume;
        RefreshRays();
        // Send connections are updated only when the bus has at least one output connection.
        if (FirstOutput() != nullptr)
            UpdateSendConnections(thresholdTest, thresholdDb);
    }
    // The matrices the parents mix this bus's blocks with.
    if (FirstOutput() != nullptr)
        ComputeConnectionVolumes(1.0f);
}

void CZkMixBus::RefreshRays()
{
    ZkMixInstanceView& view = View();
    // A bus that is not positioned in 3D publishes no rays or attenuation, so stale pointers from
    // an earlier frame are not read.
    view.tracksRays = view.positioning.Is3D();
    if (!view.tracksRays)
    {
        view.rays = nullptr;
        view.rayCount = 0;
        view.attenuation = nullptr;
        return;
    }
    // A bus positioned in three dimensions is heard along the rays of its game object, attenuated
    // like a voice's.
    m_nodeInstance->Update();
    m_nodeInstance->RefreshRayAttenuation();
    view.rays = m_nodeInstance->Rays();
    view.rayCount = m_nodeInstance->RayCount();
    view.attenuation = m_nodeInstance->Attenuation();
}

void CZkMixBus::CollectSends(ZK::ZkArray<ZkSendRecord>& sends)
{
    if (m_nodeInstance != nullptr)
        m_nodeInstance->CollectSends(sends);
}

ZkChannelConfig CZkMixBus::GetOutputConfig() const
{
    if (m_bypassAll != 0)
        return m_config;
    // Walks slots from 3 down to 0, so the last active slot's output decides. Any count other than
    // one object reports an object-based configuration.
    for (uint32_t slot = kEffectSlots; slot-- > 0;)
    {
        if (!IsSlotActive(slot))
            continue;
        const ZkBusObjectList& output = m_slots[slot].output;
        if (output.Count() != 1)
            return ZkChannelConfig(ZkChannelConfigType_Objects << 8);
        return output[0].config;
    }
    return m_config;
}

void CZkMixBus::SetMeteringFlags(uint32_t flags)
{
    // Only bits within ZkMeteringFlag_All are kept; each output object is then refreshed with the
    // combined flags.
    m_meteringFlags = flags & ZkMeteringFlag_All;
    RefreshObjectMetering();
}

void CZkMixBus::SetPluginMeteringFlags(uint32_t flags)
{
    m_pluginMeteringFlags = flags & ZkMeteringFlag_All;
    RefreshObjectMetering();
}

// The game's flags and the plug-ins' flags are joined, so either side can ask for a measurement
// without clearing the other's.
uint32_t CZkMixBus::ObjectMeteringFlags() const { return m_meteringFlags | m_pluginMeteringFlags; }

void CZkMixBus::RefreshObjectMetering()
{
    for (ZkBusObject& object : OutputList())
        object.meteringFlags = ObjectMeteringFlags();
}

ZKRESULT CZkMixBus::GetDestinationConfig(ZkChannelConfig& config) const
{
    config = ZkChannelConfig();
    // Only the first direct connection is examined; later direct connections are never consulted.
    for (const CZkMixerInputContext* c = FirstOutput(); c != nullptr; c = c->nextOutput)
    {
        if (c->connectionType != kConnectionDirect)
            continue;
        config = c->GetOutputConfig();
        return IsValidDestination(config) ? ZK_Success : ZK_Fail;
    }
    // No direct connection at all leaves the default configuration and fails.
    return ZK_Fail;
}

namespace
{
// Adds delta to a 16-bit value; true when it switched between zero and non-zero.
bool AddLevel(int16_t& level, float delta)
{
    const bool wasZero = level == 0;
    // The sum is clamped to the int16 range, and the cast then truncates toward zero. For example,
    // 3 + (-3.4) = -0.4 becomes 0, which counts as a switch, while 0 + 0.6 stays 0 and does not.
    const float sum = std::clamp(static_cast<float>(level) + delta, -32768.0f, 32767.0f);
    level = static_cast<int16_t>(sum);
    return wasZero != (level == 0);
}
} // namespace

bool CZkMixBus::AddSendLevel(uint32_t send, float delta)
{
    const bool changed = AddLevel(m_sendLevels[send], delta);
    // The changed mark is sticky: it stays set across calls until ClearSendsChanged.
    m_sendsChanged = m_sendsChanged || changed;
    return changed;
}

bool CZkMixBus::AddProperty33(float delta)
{
    const bool changed = AddLevel(m_property33, delta);
    m_sendsChanged = m_sendsChanged || changed;
    return changed;
}
} // namespace ZK::SoundEngine
