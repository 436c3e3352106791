// CZkNodeInstanceRecord: the record of one play: the playing instances (node instances) that one
// launch of a node made, and those of everything that continues that launch: the children a layered
// or switch container plays for it and the next items of a container, which carry the record in
// their launch records (a queued run-time play holds it while it waits). A launch that carries none
// makes one (an event's play action, a MIDI note, a dynamic sequence's item, a source plug-in).
//
// The modulator instances a play starts keep its record as their owner: an instance of the note
// or playing id scope that ends and stops what it modulates stops exactly the instances of this
// record that it modulates, not every play of its node on the object (see CZkModulatorInstance).
// Their references are counted apart as well: once only modulator instances hold the record, its
// play has ended (no instance of it is listed, no launch or queued play carries it) and can never
// sound again, so they let it go without waiting for their own end.
//
// Each playing instance of the play is listed through a link embedded in it (Join when it is made,
// Leave when it goes): listing never allocates, so it cannot fail.
//
// Threading: engine thread, under the global engine lock.
// Ownership: memory pool 0; counted by every launch record that carries it, every listed playing
// instance and every modulator instance that keeps it. The list names its instances without holding
// them.
#pragma once

#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkNodeInstanceRecord;
class CZkPlayingInstance;

// A playing instance's place in its play's record.
struct ZkNodeInstanceLink
{
    CZkNodeInstanceRecord* record = nullptr;
    CZkPlayingInstance* instance = nullptr;
    ZkNodeInstanceLink* previous = nullptr;
    ZkNodeInstanceLink* next = nullptr;
};

class CZkNodeInstanceRecord
{
public:
    static constexpr ZkMemoryId kPool = ZkMemID_Default;

    // A record of no instance holding one reference; null when pool 0 is exhausted (the play then
    // goes on without a record).
    static CZkNodeInstanceRecord* Create();

    void AddRef() { ++m_refCount; }
    // At zero the record is freed (no instance is listed any more: each holds a reference).
    void Release();
    // A modulator instance's reference: counted as any other, and apart.
    void AddModulatorRef()
    {
        AddRef();
        ++m_modulatorRefCount;
    }
    void ReleaseModulatorRef()
    {
        --m_modulatorRefCount;
        Release();
    }
    // Nothing but modulator instances holds the record: the play has ended.
    bool HasPlayEnded() const { return m_refCount == m_modulatorRefCount; }

    // The instance joins the record through its link (a reference taken). A link that is listed
    // already leaves its record first.
    void Join(ZkNodeInstanceLink& link, CZkPlayingInstance* instance);
    // The link's instance leaves its record (its reference given back, which may free it); nothing
    // for a link in no record.
    static void Leave(ZkNodeInstanceLink& link);

    // Visits every listed playing instance, most recent first. The visit must not make an instance
    // join or leave.
    template <class Visit>
    void ForEachInstance(Visit visit) const
    {
        for (const ZkNodeInstanceLink* link = m_head; link != nullptr; link = link->next)
            visit(link->instance);
    }
    uint32_t InstanceCount() const { return m_instanceCount; }
    int32_t RefCount() const { return m_refCount; }

    CZkNodeInstanceRecord(const CZkNodeInstanceRecord&) = delete;
    CZkNodeInstanceRecord& operator=(const CZkNodeInstanceRecord&) = delete;

private:
    CZkNodeInstanceRecord() = default;
    ~CZkNodeInstanceRecord() = default;

    ZkNodeInstanceLink* m_head = nullptr;
    uint32_t m_instanceCount = 0;
    int32_t m_refCount = 1;
    int32_t m_modulatorRefCount = 0; // of m_refCount
};
} // namespace ZK::SoundEngine
