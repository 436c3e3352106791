// The nodes' side of a game object's per-object node list (GameObjects/CZkPerObjectNodeList.h).
#include "ZkAudiolib/Common/GameObjects/CZkPerObjectNodeList.h"

#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

namespace ZK::SoundEngine
{
void RemoveNodeDataOfObject(CZkIndexedObject& node, CZkGameObject* object)
{
    // Every object of the node tables is a hierarchy node.
    static_cast<CZkHierarchyNode&>(node).RemoveGameObjectData(object);
}
} // namespace ZK::SoundEngine
