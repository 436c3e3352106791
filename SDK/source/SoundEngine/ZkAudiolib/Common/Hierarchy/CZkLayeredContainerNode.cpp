/*
 * Implements a layered container node. It reads its common body, children, layers and continuous
 * flag from bank data, and drops the layers and children again if any part fails. Layers track the
 * container's children and its active state. Plays start either once per child or, in continuous
 * mode, as a CZkLayerPlayContext that keeps each child's count of silent layers so later changes
 * can start or stop it. Only children silent on no layer are started.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkLayeredContainerNode.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/Hierarchy/CZkContainerLayer.h"
#include "ZkAudiolib/Common/Hierarchy/CZkGroupNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkLayerPlayContext.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayChain.h"

namespace ZK::SoundEngine
{
CZkLayeredContainerNode* CZkLayeredContainerNode::Create(ZkUniqueID id)
{
    return CreateIndexed<CZkLayeredContainerNode>(id);
}

CZkLayeredContainerNode::~CZkLayeredContainerNode()
{
    // RemoveContext unlinks the head each time, so this loop ends when the list is empty, with
    // each play counted down and its record returned.
    while (m_contexts != nullptr)
        RemoveContext(m_contexts);
    ReleaseLayers();
}

ZKRESULT CZkLayeredContainerNode::ReadFromBank(CZkHierarchyNode* node, const uint8_t* body, uint32_t size, bool partial)
{
    ZK::ZkByteCursor cursor(body, size);
    ZKRESULT result = ReadCommonBody(node, ZkNodeCategory_Layered, cursor, partial);
    // ZK_NothingToReport from the common body ends the read early and counts as success.
    if (result != ZK_Success)
        return result == ZK_NothingToReport ? ZK_Success : result;
    auto* container = static_cast<CZkLayeredContainerNode*>(node);
    // The children are read before the layers, and the continuous byte comes after the layers.
    if ((result = ReadChildList(*container, cursor)) != ZK_Success)
        return result;
    result = container->ReadLayers(cursor);
    uint8_t continuous = 0;
    if (result == ZK_Success && !cursor.Read(continuous))
        result = ZK_InvalidFile;
    if (result != ZK_Success)
    {
        // Nothing of the read stays: its children are free again and its layers gone.
        container->ReleaseLayers();
        container->UnlinkChildren();
        return result;
    }
    container->m_continuous = continuous != 0;
    return ZK_Success;
}

ZKRESULT CZkLayeredContainerNode::ReadLayers(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    // A record is 15 bytes at least.
    constexpr size_t kSmallestRecord = 15;
    // Rejects a count whose records, at least 15 bytes each, could not fit in what is left. For
    // example, a count of 4 needs 60 bytes or more.
    if (!cursor.Read(count) || !cursor.Holds(count, kSmallestRecord))
        return ZK_InvalidFile;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkUniqueID id = 0;
        // The id is read through a copy, so the cursor stays at the start of the record for
        // SkipRecord or ReadFromBank.
        ZK::ZkByteCursor peek = cursor;
        if (!peek.Read(id))
            return ZK_InvalidFile;
        CZkContainerLayer* layer = CZkContainerLayer::Find(id);
        ZKRESULT result = ZK_Success;
        if (layer != nullptr)
        {
            // Loaded already (by another bank): re-owned, its record parsed and dropped.
            layer->SetOwner(this);
            result = CZkContainerLayer::SkipRecord(cursor);
        }
        else
        {
            layer = CZkContainerLayer::Create(id);
            if (layer == nullptr)
                return ZK_Fail;
            layer->SetOwner(this);
            result = layer->ReadFromBank(cursor);
        }
        // A layer that read but cannot be stored fails the same way as one that could not be read.
        if (result == ZK_Success && m_layers.AddLast(layer) == nullptr)
            result = ZK_Fail;
        if (result != ZK_Success)
        {
            // Only the layer that failed is released here. Layers added before it stay in m_layers
            // for the caller's ReleaseLayers.
            layer->SetOwner(nullptr);
            layer->Release();
            return result;
        }
    }
    return ZK_Success;
}

void CZkLayeredContainerNode::ReleaseLayers()
{
    // Each layer's owner is cleared before its reference is dropped, and then the array is freed.
    for (CZkContainerLayer* layer : m_layers)
    {
        layer->SetOwner(nullptr);
        layer->Release();
    }
    m_layers.Term();
}

void CZkLayeredContainerNode::UnlinkChildren()
{
    RemoveAllChildren();
}

ZKRESULT CZkLayeredContainerNode::AddChild(CZkHierarchyNode* child)
{
    const ZKRESULT result = CZkChildContextContainer::AddChild(child);
    // Layers learn of a child only once the base container has accepted it.
    if (result == ZK_Success)
    {
        for (CZkContainerLayer* layer : m_layers)
            layer->LinkChild(child);
    }
    return result;
}

void CZkLayeredContainerNode::RemoveChild(CZkHierarchyNode* child)
{
    // Layers let go of the child before the base container removes it.
    for (CZkContainerLayer* layer : m_layers)
        layer->UnlinkChild(child);
    CZkChildContextContainer::RemoveChild(child);
}

ZKRESULT CZkLayeredContainerNode::PlayCountUp(ZkPlayCount& play)
{
    const bool wasActive = IsActive();
    const ZKRESULT result = CZkChildContextContainer::PlayCountUp(play);
    // Layers subscribe only when the container goes from inactive to active, not on every play.
    if (!wasActive && IsActive())
    {
        for (CZkContainerLayer* layer : m_layers)
            layer->Subscribe(true);
    }
    return result;
}

void CZkLayeredContainerNode::PlayCountDown(CZkGameObject* object, bool toBus)
{
    const bool wasActive = IsActive();
    // The layers go on being needed until the count is down; they stay while this runs.
    for (CZkContainerLayer* layer : m_layers)
        layer->AddRef();
    CZkChildContextContainer::PlayCountDown(object, toBus);
    // Layers unsubscribe only when this count-down leaves the container inactive.
    const bool deactivated = wasActive && !IsActive();
    for (CZkContainerLayer* layer : m_layers)
    {
        if (deactivated)
            layer->Subscribe(false);
        layer->Release();
    }
}

ZKRESULT CZkLayeredContainerNode::PlayChildren(PlayLaunchParams& params)
{
    return m_continuous ? PlayContinuous(params) : PlayOnce(params);
}

ZKRESULT CZkLayeredContainerNode::PlayOnce(PlayLaunchParams& params)
{
    CZkPlayChain* incoming = params.playChain;
    const uint32_t count = ChildCount();
    // With a chain and a single child, the child gets the chain itself and no child chain is made.
    if (incoming != nullptr && count == 1)
        return PlayChild(Child(0), params); // the one child takes the chain over
    // The chain stays counted here while the children each get their own.
    if (incoming != nullptr && AddChainRef(incoming) != ZK_Success)
        return ZK_Fail;
    ZKRESULT result = ZK_Fail;
    bool started = false;
    for (uint32_t index = 0; index < ChildCount(); ++index)
    {
        PlayLaunchParams child;
        // A child whose params cannot be copied is skipped, and the memory error is kept as the
        // result.
        if (!params.CopyTo(child))
        {
            result = ZK_InsufficientMemory;
            continue;
        }
        if (incoming != nullptr)
        {
            incoming->Release();
            // Each child plays with a new chain derived from the incoming one.
            child.playChain = NewChildChain(incoming);
            if (child.playChain == nullptr)
            {
                child.FreeArrays();
                result = ZK_InsufficientMemory;
                continue;
            }
        }
        result = PlayChild(Child(index), child);
        // started records whether any child played, while result keeps the last child's outcome.
        started = started || result == ZK_Success;
        child.FreeArrays();
    }
    // Without a chain, one child that started is enough for success; otherwise the last error is
    // returned.
    if (incoming == nullptr)
        return started ? ZK_Success : result;
    if (started)
    {
        ReleaseChainRef(incoming);
        return ZK_Success;
    }
    // When no child started, the chain goes on past this container.
    return ContinueChain(params);
}

uint32_t CZkLayeredContainerNode::SilentLayers(ZkUniqueID childID, const ZkRTPCKey& key) const
{
    uint32_t silent = 0;
    for (CZkContainerLayer* layer : m_layers)
    {
        if (layer->IsChildSilent(childID, key))
            ++silent;
    }
    return silent;
}

ZKRESULT CZkLayeredContainerNode::PlayContinuous(PlayLaunchParams& params)
{
    ZkPlayCount activity;
    activity.gameObject = params.gameObject;
    // Limits are not checked for the container's own activity.
    activity.checkLimits = false;
    activity.toBus = false;
    // Without limit tests only a missing activity record refuses, and then nothing was counted.
    if (PlayCountUp(activity) != ZK_Success)
        return ZK_Fail;
    CZkContainerPlayContext::RegisterForUpdates(this);
    CZkLayerPlayContext* context = CZkLayerPlayContext::Take(*this, params);
    if (context == nullptr)
    {
        PlayCountDown(params.gameObject, false);
        CZkContainerPlayContext::UnregisterFromUpdates(this);
        return ZK_Fail;
    }
    // The new context goes to the head of the list.
    context->next = m_contexts;
    m_contexts = context;
    ZkNodePlays::AddPlayContext(context);
    // The play's modulators run from its start, for the children that start now or later; one
    // that cannot be had leaves the children unmodulated by it, not silent.
    context->RunLayerModulators();

    const ZkRTPCKey key = context->Key();
    ZKRESULT result = ZK_Success;
    for (uint32_t index = 0; index < ChildCount(); ++index)
    {
        const ZkUniqueID childID = Child(index)->ID();
        const uint32_t silent = SilentLayers(childID, key);
        // The count is stored even when it is not zero, so OnChildAudibilityChanged can later
        // bring the child in.
        if (!context->SetChild(childID, silent))
        {
            result = ZK_InsufficientMemory;
            continue;
        }
        // A child silent on any layer waits for its count to reach 0.
        if (silent != 0)
            continue;
        PlayLaunchParams child;
        if (!params.CopyTo(child))
        {
            result = ZK_InsufficientMemory;
            continue;
        }
        // Child plays of a continuous play start without the incoming chain.
        if (child.playChain != nullptr)
            child.playChain->Release();
        child.playChain = nullptr;
        result = PlayChild(Child(index), child);
        child.FreeArrays();
    }
    return result;
}
} // namespace ZK::SoundEngine
