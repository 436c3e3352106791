/*
 * Ties a keyed target to the hierarchy node it inherits parameters from. RegisterWithNode has the
 * node gather the target's inherited properties and then records the target in the global
 * registry, while Register only records it. Unregister reverses both, and the destructor calls it
 * for every bit. Incoming changes pass through SetParamValue, which may renumber the bit before
 * handing it to the subclass.
 */
#include "ZkAudiolib/Common/Parameters/CZkKeyedParamTarget.h"

#include "ZkAudiolib/Common/Parameters/CZkParamTargetRegistry.h"
#include "ZkAudiolib/Common/Parameters/ZkParamSubscribers.h"

namespace ZK::SoundEngine
{
// Unregistering here takes the target out of the node's chain before its memory is released.
CZkKeyedParamTarget::~CZkKeyedParamTarget() { Unregister(kAllParamBits, true); }

void CZkKeyedParamTarget::SetParamValue(ZkUniqueID ownerID, uint32_t bit, float value, float delta)
{
    uint32_t effectiveBit = bit;
    // The bit is only renumbered when the target is registered and the change comes from some
    // other node's ID. An unregistered target keeps bit 5.
    if (bit == kInheritedBitSource && m_registeredNode != nullptr && ZkParamSubscribers::NodeID(*m_registeredNode) != ownerID)
        effectiveBit = kInheritedBitReplacement;
    // The subclass receives both the bit it should act on and the bit as it arrived.
    OnParamValue(effectiveBit, bit, ownerID, value, delta);
}

void CZkKeyedParamTarget::RegisterWithNode(CZkHierarchyNode* node, uint64_t mask, bool flag)
{
    if (node == nullptr)
        return;
    ZkParamSubscribers::GetInheritedProperties(*node, this, mask, flag);
    Register(node);
}

void CZkKeyedParamTarget::Register(CZkHierarchyNode* node)
{
    // A second Register while already registered does nothing, so moving to another node needs
    // Unregister first.
    if (node == nullptr || m_registeredNode != nullptr)
        return;
    // Out of memory for the registry entry: the target silently stays unregistered.
    if (CZkParamTargetRegistry::Instance().Add(node, this))
        m_registeredNode = node;
}

void CZkKeyedParamTarget::Unregister(uint64_t mask, bool flag)
{
    if (m_registeredNode == nullptr)
        return;
    // The node is kept in a local so that the registry and the subscriptions are both cleared
    // against it before the member is reset.
    CZkHierarchyNode* node = m_registeredNode;
    CZkParamTargetRegistry::Instance().Remove(node, this);
    ZkParamSubscribers::ClearInheritedSubscriptions(*node, this, mask, flag);
    m_registeredNode = nullptr;
}

void CZkKeyedParamTarget::Refresh()
{
    uint64_t mask = 0;
    GetParamMask(mask);
    // The mask and flag are queried even when unregistered, but they are used only when a node is
    // present.
    const bool flag = GetMaskFlag();
    if (m_registeredNode != nullptr)
        ZkParamSubscribers::GetInheritedProperties(*m_registeredNode, this, mask, flag);
}
} // namespace ZK::SoundEngine
