/*
 * Destroys a game object's list of nodes: each recorded node that the object index still holds is
 * fetched with a reference, asked to drop its data for the owning object, then released. The list
 * itself is freed last, even when no object index exists.
 */
#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"

#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::SoundEngine
{
CZkPerObjectNodeList::~CZkPerObjectNodeList()
{
    if (g_pObjectIndex != nullptr)
    {
        for (const ZkNodeIdList::Node* entry = m_nodes.First(); entry != nullptr; entry = entry->next)
        {
            CZkIndexedObject* node = g_pObjectIndex->GetNodePtrAndAddRef(entry->id, entry->isBus != 0);
            // A node no longer in the index holds no data to drop, so it is skipped.
            if (node == nullptr)
                continue;
            RemoveNodeDataOfObject(*node, owner);
            node->Release();
        }
    }
    m_nodes.Term();
}
} // namespace ZK::SoundEngine
