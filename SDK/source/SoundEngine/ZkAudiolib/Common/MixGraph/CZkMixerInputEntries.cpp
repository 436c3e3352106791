// CZkMixerInputContext: the entry array (one entry per listener ray of the connection).
#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"

#include "ZkAudiolib/Common/MixGraph/CZkMixContext.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"
#include "ZkAudiolib/Common/GameObjects/ZkRay.h"

#include <Plugins/Effects/Common/ZkPluginMemAlloc.h>

#include <atomic>
#include <new>

namespace ZK::SoundEngine
{
namespace
{
// Shared by every connection. Relaxed ordering is enough because only distinct values are needed,
// not ordering with other memory.
std::atomic<uint64_t> s_entrySerial{0};

// An entry's configuration word names channels to mix: a speaker, ambisonic or object
// configuration with a channel count, or objects.
bool NamesChannels(uint32_t word)
{
    const ZkChannelConfig config(word);
    // Relies on the configuration types being numbered so that the object type is the highest one
    // checked. Any type up to it counts when it has channels, and the object type counts even with
    // none.
    return config.Type() == ZkChannelConfigType_Objects ||
           (config.Type() <= ZkChannelConfigType_Objects && config.NumChannels() != 0);
}

void DestroyEntry(ZkMixInputEntry& entry)
{
    // Releases everything the entry owns, including the ray list, through the same plug-in
    // allocator that RefreshEntry grows it with. The list is then emptied so a later reset or move
    // sees no freed pointer.
    entry.matrices.Free();
    entry.filter.Term();
    entry.hold.Release();
    if (entry.rays.items != nullptr)
        CZkPluginMemAlloc::ForInstances().Free(entry.rays.items);
    entry.rays = ZkEntryRayList{};
}
} // namespace

uint64_t NextMixEntrySerial()
{
    // fetch_add returns the old value, so the first serial is 1. The mask keeps the value within
    // kSerialMask and wraps it after that.
    return (s_entrySerial.fetch_add(1, std::memory_order_relaxed) + 1) & ZkMixInputEntry::kSerialMask;
}

ZkMixInputEntry& CZkMixerInputContext::ResetState(ZkMixInputEntry& entry)
{
    // The value assignment drops whatever the slot held without freeing it, so it suits only slots
    // that own nothing: fresh, destroyed or moved from.
    entry = ZkMixInputEntry{};
    entry.hold.allocator = &CZkPluginMemAlloc::ForInstances();
    entry.filter.Init();
    return entry;
}

void CZkMixerInputContext::MoveEntry(ZkMixInputEntry& to, ZkMixInputEntry& from)
{
    ResetState(to);
    // The filter goes through a local one because the plain assignment below would copy its state;
    // to's copy is then re-initialised and takes the moved memory back.
    CZkSrcLpHpFilter filter;
    filter.Init();
    filter.MoveFrom(from.filter);
    to = from;
    to.filter.Init();
    to.filter.MoveFrom(filter);
    // from now owns nothing: its filter memory moved out, the rest is forgotten.
    from.matrices = ZkVolumeMatrixPair{};
    from.rays = ZkEntryRayList{};
    from.hold.data = nullptr;
    from.hold.secondData = nullptr;
    from.hold.secondOwned = 0;
    from.ownedObject = nullptr;
    from.buffer = nullptr;
}

bool CZkMixerInputContext::GrowEntries()
{
    // The capacity grows by the old size plus half of it, so 1 gives 2, 2 gives 5 and 5 gives 12.
    const uint32_t capacity = m_capacity + (m_capacity != 0 ? m_capacity + m_capacity / 2 : 1);
    // On failure nothing changes, so the existing entries and count stay valid and AddEntry
    // returns null.
    auto* block = static_cast<ZkMixInputEntry*>(ZK::MemoryMgr::Malloc(kEntryPool, sizeof(ZkMixInputEntry) * capacity));
    if (block == nullptr)
        return false;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        new (&block[i]) ZkMixInputEntry();
        ResetState(block[i]);
    }
    // When there was no block yet, Entry(0) is the inline entry, so the first growth moves it into
    // the block; from then on the inline slot is not read.
    for (uint32_t i = 0; i < m_count; ++i)
    {
        ZkMixInputEntry& old = Entry(i);
        MoveEntry(block[i], old);
        old.hold.Release();
    }
    if (m_block != nullptr)
        ZK::MemoryMgr::Free(kEntryPool, m_block);
    m_block = block;
    m_capacity = capacity;
    return true;
}

ZkMixInputEntry* CZkMixerInputContext::AddEntry(uint64_t key, uint32_t rayID)
{
    if (m_count == m_capacity && !GrowEntries())
        return nullptr;
    // The slot is reset before filling so that nothing from its earlier use carries into the new
    // entry.
    ZkMixInputEntry& entry = ResetState(Entry(m_count));
    ++m_count;
    // Each new entry gets a fresh serial, even when it reuses the key and ray id of a removed one.
    entry.serial = NextMixEntrySerial();
    entry.key = key;
    entry.rayID = rayID;
    entry.destinationConfig = m_destination->GetChannelConfig();
    return &entry;
}

ZkMixInputEntry* CZkMixerInputContext::FindEntry(uint64_t key, uint32_t rayID)
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (Entry(i).key == key && Entry(i).rayID == rayID)
            return &Entry(i);
    return nullptr;
}

void CZkMixerInputContext::RemoveEntry(uint32_t index)
{
    ZkMixInputEntry& entry = Entry(index);
    DestroyEntry(entry);
    const uint32_t last = m_count - 1;
    // This is a swap-remove, so entry order changes. With entries A, B and C, removing index 0
    // destroys A, moves C into slot 0 and resets slot 2, leaving C, B.
    if (index != last)
        MoveEntry(entry, Entry(last));
    ResetState(Entry(last));
    --m_count;
}

void CZkMixerInputContext::PruneEntries(ZkChannelConfig config)
{
    // Walking backwards means the entry that RemoveEntry moves into slot i comes from a later
    // index, which has already been examined.
    for (uint32_t i = m_count; i-- > 0;)
    {
        ZkMixInputEntry& entry = Entry(i);
        if (NamesChannels(entry.configWord))
            continue;
        // With keep byte 0, the entry stays but takes this frame's configuration and is marked
        // stale; a nonzero keep byte gets it removed.
        if (entry.keep == 0)
        {
            entry.configWord = config.word;
            entry.stale = 1;
            continue;
        }
        RemoveEntry(i);
    }
}

void CZkMixerInputContext::RefreshEntry(ZkMixInputEntry& entry, ZkChannelConfig config, const ZkRay* rays,
                                        uint32_t rayCount, ZkGameObjectID listener, uint32_t heard)
{
    entry.configWord = config.word;
    // Gains restart at unity on each refresh.
    entry.previousGain = entry.nextGain = 1.0f;
    entry.previousFactor = entry.nextFactor = 1.0f;
    entry.stale = 1;
    ZkEntryRayList& list = entry.rays;
    if (heard > list.capacity)
    {
        // The list grows by what it lacks; when it cannot, the old list stays and nothing is copied.
        const uint32_t capacity = list.capacity + (heard - list.count);
        void* grown = CZkPluginMemAlloc::ForInstances().Realloc(list.items, sizeof(const ZkRay*) * capacity, __FILE__,
                                                               __LINE__);
        if (grown == nullptr)
            return;
        list.items = static_cast<const ZkRay**>(grown);
        list.capacity = capacity;
    }
    uint32_t count = 0;
    // Stopping at heard means the list never outgrows its capacity, and the rays stay in the
    // instance's order.
    for (uint32_t i = 0; i < rayCount && count < heard; ++i)
        if (ZkMixInstanceView::Hears(rays[i].listenerID, listener))
            list.items[count++] = &rays[i];
    list.count = count;
}

void CZkMixerInputContext::RefreshFromInput(ZkChannelConfig config, bool perObjectMixing)
{
    const ZkMixInstanceView& view = m_input->View();
    // An object send into an object configuration without per-object mixing is not refreshed: its
    // existing entries are only pruned, and no new one is made.
    if (connectionType == kConnectionObjectSend && config.Type() == ZkChannelConfigType_Objects && !perObjectMixing)
    {
        PruneEntries(config);
        return;
    }
    // The rays of this connection's listener, in the instance's order: every one of them, however
    // many positions the emitter has.
    const ZkGameObjectID listener = view.RayListener(listenerID);
    uint32_t heard = 0;
    for (uint32_t i = 0; i < view.rayCount; ++i)
        if (ZkMixInstanceView::Hears(view.rays[i].listenerID, listener))
            ++heard;
    // There is one entry per heard ray only when the input tracks rays and more than one is heard;
    // otherwise a single entry lists them all.
    if (view.tracksRays && heard > 1)
    {
        uint32_t rayID = 0;
        for (uint32_t i = 0; i < view.rayCount; ++i)
        {
            if (!ZkMixInstanceView::Hears(view.rays[i].listenerID, listener))
                continue;
            ZkMixInputEntry* entry = FindEntry(0, rayID);
            if (entry == nullptr)
                entry = AddEntry(0, rayID);
            if (entry != nullptr)
                RefreshEntry(*entry, config, view.rays + i, 1, listener, 1);
            // The ray id counts heard rays and advances even when AddEntry fails, so each later
            // ray keeps the same id it has in frames where every add succeeds.
            ++rayID;
        }
    }
    else
    {
        // Key 0 with ray 0 is the single entry, the same one the per-ray branch uses for its first
        // heard ray.
        ZkMixInputEntry* entry = FindEntry(0, 0);
        if (entry == nullptr)
            entry = AddEntry(0, 0);
        if (entry != nullptr)
            RefreshEntry(*entry, config, view.rays, view.rayCount, listener, heard);
    }
    // Pruning runs after refreshing, so the entries just refreshed carry this frame's
    // configuration when they are checked.
    PruneEntries(config);
}
} // namespace ZK::SoundEngine
