/*
 * Keeps a reference-counted, singly linked list of the modulator instances one playing object
 * uses. Nodes come first from a free list seeded by a four-node block allocated with the links,
 * and otherwise one at a time from the pool. Adding an instance takes a reference and a user on it
 * and pauses it as deep as the links are paused. Destroy undoes exactly that for each node before
 * freeing the nodes and the block. The handle creates the links on first need and, on release, has
 * the instances forget their voices before dropping its reference.
 */
#include "ZkAudiolib/Common/Modulators/CZkModulatorLinks.h"

#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorInstance.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatedPlays.h"
#include "ZkAudiolib/Common/Modulators/ZkModulatorTargets.h"
#include "ZkAudiolib/Common/Parameters/CZkParamTargetList.h"
#include "ZkAudiolib/Common/Parameters/ZkRTPCTypes.h"

#include <new>

namespace ZK::SoundEngine
{
CZkModulatorLinks* CZkModulatorLinks::Create()
{
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(CZkModulatorLinks));
    if (memory == nullptr)
        return nullptr;
    auto* links = new (memory) CZkModulatorLinks();
    // Without the block the links still work: their nodes are then allocated one by one.
    void* block = ZK::MemoryMgr::Malloc(kPool, sizeof(LinkNode) * kBlockNodes);
    if (block != nullptr)
    {
        links->m_block = static_cast<LinkNode*>(block);
        links->m_blockNodes = kBlockNodes;
        // Nodes are pushed in reverse so the free list hands out block node 0 first. A missing
        // block is not an error.
        for (uint32_t index = kBlockNodes; index-- > 0;)
        {
            LinkNode* node = new (links->m_block + index) LinkNode{links->m_free, nullptr, {}};
            links->m_free = node;
        }
    }
    return links;
}

void CZkModulatorLinks::Release()
{
    // Other handles still hold the links.
    if (--m_refCount > 0)
        return;
    // Destroy must come first, because the defaulted destructor releases no nodes, instances or
    // block.
    Destroy();
    this->~CZkModulatorLinks();
    ZK::MemoryMgr::Free(kPool, this);
}

bool CZkModulatorLinks::IsBlockNode(const LinkNode* node) const
{
    // Tells block nodes, which go back to the free list, from singly allocated nodes, which are
    // freed.
    return m_block != nullptr && node >= m_block && node < m_block + m_blockNodes;
}

CZkModulatorLinks::LinkNode* CZkModulatorLinks::TakeNode()
{
    if (m_free != nullptr)
    {
        LinkNode* node = m_free;
        m_free = node->next;
        node->next = nullptr;
        return node;
    }
    // When the free list is empty, one node comes from the pool, or null when the pool is
    // exhausted.
    void* memory = ZK::MemoryMgr::Malloc(kPool, sizeof(LinkNode));
    return memory != nullptr ? new (memory) LinkNode{nullptr, nullptr, {}} : nullptr;
}

CZkModulatorLinks::LinkNode* CZkModulatorLinks::Find(const CZkModulatorInstance* instance) const
{
    LinkNode* node = m_head;
    // Linear search; returns null when the instance is not linked.
    while (node != nullptr && node->instance != instance)
        node = node->next;
    return node;
}

ZKRESULT CZkModulatorLinks::AddInstance(CZkModulatorInstance* instance, const ZkModulatorTrigger& trigger,
                                        const ZkModulatorTargetKey& key)
{
    LinkNode* node = Find(instance);
    // A repeated instance reuses its node, so it holds one reference and one user however often it
    // is added; only its entries are filled again.
    if (node == nullptr)
    {
        node = TakeNode();
        if (node == nullptr)
            return ZK_Fail;
        node->instance = instance;
        instance->AddRef();
        instance->AddUser();
        // The instance is paused once per pause level, so a later ResumeAll or Destroy removes
        // exactly the paused users added here. A held instance then freezes its pending value like
        // those paused earlier.
        for (uint32_t depth = 0; depth < m_pauseDepth; ++depth)
            instance->AddPausedUser();
        if (m_pauseDepth != 0 && instance->IsHeld())
            instance->HoldPendingValue();
        // Appended at the tail so that gains are gathered in link order.
        if (m_tail != nullptr)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_linkCount;
    }

    // The target's parameters that the instance drives through links.
    if (key.target != nullptr && key.kind == ZkRTPCSubscriberKind_TargetList && instance->Modulator() != nullptr)
    {
        const auto* list = static_cast<const CZkParamTargetList*>(key.target);
        if (CZkIndexedObject* owner = list->OwnerNode())
            ZkModulatedPlays::NotifyOwnerNodeParamChange(owner, node->entries, instance->Modulator()->ID(),
                                                         trigger.gameObject);
    }
    else if (key.target != nullptr && instance->Modulator() != nullptr &&
             (key.kind == ZkRTPCSubscriberKind_LayerA || key.kind == ZkRTPCSubscriberKind_LayerCrossfade))
    {
        ZkModulatedPlays::CollectLayerModulatorTargets(key.target, node->entries, instance->Modulator()->ID());
    }
    return ZK_Success;
}

void CZkModulatorLinks::Destroy()
{
    for (LinkNode* node = m_head; node != nullptr;)
    {
        LinkNode* next = node->next;
        CZkModulatorInstance* instance = node->instance;
        // Undoes AddInstance: the paused users first, then the user, then the reference.
        for (uint32_t depth = 0; depth < m_pauseDepth; ++depth)
            instance->RemovePausedUser();
        instance->RemoveUser();
        instance->Release();
        node->entries.Term();
        node->instance = nullptr;
        if (IsBlockNode(node))
        {
            node->next = m_free;
            m_free = node;
        }
        else
        {
            node->~LinkNode();
            ZK::MemoryMgr::Free(kPool, node);
        }
        node = next;
    }
    m_head = nullptr;
    m_tail = nullptr;
    m_linkCount = 0;
    // The free list points into the block freed below, so it is cleared together with it.
    m_free = nullptr;
    if (m_block != nullptr)
        ZK::MemoryMgr::Free(kPool, m_block);
    m_block = nullptr;
    m_blockNodes = 0;
    m_pauseDepth = 0;
}

void CZkModulatorLinks::ResetEntries()
{
    // Nodes and their instances stay; only their parameter entries are emptied.
    for (LinkNode* node = m_head; node != nullptr; node = node->next)
        node->entries.RemoveAll();
}

void CZkModulatorLinks::ReleaseAll(int64_t frames)
{
    for (LinkNode* node = m_head; node != nullptr; node = node->next)
        node->instance->ScheduleRelease(frames);
}

void CZkModulatorLinks::ForgetVoices()
{
    for (LinkNode* node = m_head; node != nullptr; node = node->next)
        node->instance->ForgetVoices();
}

ZKRESULT ZkModulatorLinksHandle::EnsureLinks()
{
    // Repeated calls keep the existing links.
    if (links == nullptr)
        links = CZkModulatorLinks::Create();
    return links != nullptr ? ZK_Success : ZK_Fail;
}

void ZkModulatorLinksHandle::Release()
{
    if (links == nullptr)
        return;
    // Voices are forgotten while the links are still held. The handle is cleared before Release so
    // it never points at freed links.
    links->ForgetVoices();
    CZkModulatorLinks* held = links;
    links = nullptr;
    held->Release();
}
} // namespace ZK::SoundEngine
