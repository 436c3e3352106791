/*
 * Implements the record's life in pool 0 and its intrusive instance list. Create constructs a
 * record by placement new, and Release destroys and frees it when the count reaches zero. Join
 * takes a reference, then moves the link to the front of this record. Leave unlinks the link from
 * whichever record it names and gives that record's reference back.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"

#include "ZkAudiolib/Common/Containers/ZkTwoWayList.h"

#include <new>

namespace ZK::SoundEngine
{
CZkNodeInstanceRecord* CZkNodeInstanceRecord::Create()
{
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkNodeInstanceRecord));
    return memory != nullptr ? new (memory) CZkNodeInstanceRecord() : nullptr;
}

void CZkNodeInstanceRecord::Release()
{
    if (--m_refCount > 0)
        return;
    this->~CZkNodeInstanceRecord();
    ZK::MemoryMgr::Free(kPool, this);
}

void CZkNodeInstanceRecord::Join(ZkNodeInstanceLink& link, CZkPlayingInstance* instance)
{
    // Referenced first: leaving another record cannot free this one.
    AddRef();
    Leave(link);
    link.record = this;
    link.instance = instance;
    ZK::TwoWayList::PushFront<&ZkNodeInstanceLink::next, &ZkNodeInstanceLink::previous>(m_head, &link);
    ++m_instanceCount;
}

void CZkNodeInstanceRecord::Leave(ZkNodeInstanceLink& link)
{
    CZkNodeInstanceRecord* record = link.record;
    if (record == nullptr)
        return;
    ZK::TwoWayList::Unlink<&ZkNodeInstanceLink::next, &ZkNodeInstanceLink::previous>(record->m_head, nullptr, &link);
    --record->m_instanceCount;
    // The link is cleared, so a later Leave on it does nothing.
    link = ZkNodeInstanceLink{};
    record->Release();
}
} // namespace ZK::SoundEngine
