/*
 * Implements the event object. Its actions form a singly linked list threaded through each
 * action's pNextAction field, filled from the bank body by looking ids up in the action table. The
 * event holds one reference on each listed action and gives it back in the destructor after
 * unlinking. Play-target queries walk the play targets and report each node's id, plus its media
 * id for sound nodes.
 */
#include "ZkAudiolib/Common/Events/CZkEventObject.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/Events/PinnedEventPrefetch.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSoundNode.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::SoundEngine
{
namespace
{
ZkIndexTable& EventTable() { return g_pObjectIndex->Table(ZkIndexKind::Events); }
} // namespace

CZkEventObject* CZkEventObject::Create(ZkUniqueID id)
{
    return ZK::ZkNew<CZkEventObject>(kPool, id);
}

CZkEventObject::~CZkEventObject()
{
    // The event leaves the pinned prefetch set before any of its actions is released.
    PinnedEventPrefetch::RemoveEvent(this);
    while (m_firstAction != nullptr)
    {
        CZkEventAction* action = m_firstAction;
        m_firstAction = action->pNextAction;
        action->pNextAction = nullptr;
        // Clearing isListed lets another event list this action later.
        action->isListed = false;
        action->Release();
    }
}

ZKRESULT CZkEventObject::AddToIndex() { return EventTable().Insert(this); }

uint32_t CZkEventObject::AddRef() { return EventTable().AddRef(this); }

uint32_t CZkEventObject::Release() { return EventTable().Release(this); }

void CZkEventObject::Destroy() { ZK::ZkDelete(kPool, this); }

uint32_t CZkEventObject::ActionCount() const
{
    uint32_t count = 0;
    for (const CZkEventAction* action = m_firstAction; action != nullptr; action = action->pNextAction)
        ++count;
    return count;
}

ZKRESULT CZkEventObject::ReadFromBank(const uint8_t* body, uint32_t size)
{
    ZK::ZkByteCursor cursor(body, size);
    uint32_t count = 0;
    // The first four bytes are skipped, and the action count that follows is variable-length.
    if (!cursor.Skip(sizeof(uint32_t)) || !cursor.ReadVarUint(count))
        return ZK_InvalidFile;
    // Walking to the tail makes a second read append after any actions already listed.
    CZkEventAction** tail = &m_firstAction;
    while (*tail != nullptr)
        tail = &(*tail)->pNextAction;
    ZkIndexTable& actions = g_pObjectIndex->Table(ZkIndexKind::Actions);
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t actionID = 0;
        if (!cursor.Read(actionID))
            return ZK_InvalidFile;
        // An id of 0 stops the read; actions appended before it stay listed and are released by
        // the destructor.
        if (actionID == 0)
            return ZK_InvalidShareSetID;
        // Every object of the action table is an action; the look-up adds the event's reference.
        auto* action = static_cast<CZkEventAction*>(actions.GetPtrAndAddRef(actionID));
        // An action that is not in the table stops the read with ZK_Fail, so actions must be
        // indexed before the events that list them are read.
        if (action == nullptr)
            return ZK_Fail;
        if (action->isListed)
        {
            // The list runs through the action itself: an action already listed (by this event
            // or another) cannot be listed again without cutting the other list.
            action->Release();
            continue;
        }
        action->isListed = true;
        action->pNextAction = nullptr;
        *tail = action;
        tail = &action->pNextAction;
    }
    return ZK_Success;
}

ZkObjectInfo CZkEventObject::PlayTargetInfo(const CZkHierarchyNode& node)
{
    const auto* sound = dynamic_cast<const CZkSoundNode*>(&node);
    // Nodes that are not sound nodes report media id 0.
    return ZkObjectInfo{node.ID(), sound != nullptr ? sound->Media().mediaID : 0, 0};
}

ZKRESULT CZkEventObject::CollectPlayTargets(uint32_t& capacity, ZkObjectInfo* out) const
{
    // A capacity of 0 only counts targets: nothing is written and the result is ZK_PartialSuccess.
    // Otherwise at most capacity entries are written and capacity returns the number written; with
    // 2 slots and 5 targets, 2 are filled and 2 is returned.
    const uint32_t limit = capacity;
    uint32_t count = 0;
    ForEachPlayTarget([&](CZkHierarchyNode* node) {
        if (limit != 0 && count >= limit)
            return;
        if (limit != 0)
            out[count] = PlayTargetInfo(*node);
        ++count;
    });
    capacity = count;
    return limit != 0 ? ZK_Success : ZK_PartialSuccess;
}
} // namespace ZK::SoundEngine
