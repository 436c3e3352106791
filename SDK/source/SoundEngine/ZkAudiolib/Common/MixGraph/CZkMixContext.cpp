// CZkMixContext: the connections of the mix graph (made, removed, counted) and the send list.
#include "ZkAudiolib/Common/MixGraph/CZkMixContext.h"

#include "ZkAudiolib/Common/Containers/ZkTwoWayList.h"
#include "ZkAudiolib/Common/EngineState/MixGraphDirty.h"
#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"
#include "ZkAudiolib/Common/MixGraph/CZkMixBus.h"
#include "ZkAudiolib/Common/MixGraph/ZkRendererCalls.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"
#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/GameObjects/ZkRay.h"

#include <new>

namespace ZK::SoundEngine
{
namespace
{
// A speaker configuration of two channels or more must be one the destination's device can lay
// out without its LFE, or at least without LFE and centre.
bool DeviceSupports(CZkOutputDevice* device, ZkChannelConfig config)
{
    // Without a device, for non-standard configurations and for fewer than two channels, the check
    // accepts. Example: a standard configuration with a centre and no layout of its own is tried
    // again with its mask minus LFE and front centre.
    if (device == nullptr || config.Type() != ZkChannelConfigType_Standard || config.NumChannels() < 2)
        return true;
    if (device->GetSpeakerLayout(config) != nullptr)
        return true;
    if (!config.HasCenter())
        return false;
    const uint32_t reduced = config.Mask() & ~(ZK_SPEAKER_LOW_FREQUENCY | ZK_SPEAKER_FRONT_CENTER);
    return device->GetSpeakerLayout(ZkChannelConfig::FromMask(reduced)) != nullptr;
}
} // namespace

CZkMixContext::~CZkMixContext()
{
    // Outgoing connections are removed first. Then each input is removed by its own source
    // context, which unlinks it from this context's list, so both loops end.
    while (m_outputs != nullptr)
        RemoveConnection(m_outputs);
    while (m_inputsHead != nullptr)
        m_inputsHead->GetInputContext().RemoveConnection(m_inputsHead);
    m_sends.Term();
    m_scratch.Term();
}

CZkMixerInputContext* CZkMixContext::ConnectTo(CZkMixBus& destination, uint32_t type)
{
    // A voice's connection relates to the context that the destination's own dry path for the
    // same listener feeds.
    const ZkGameObjectID busListener = destination.GetKeyGameObjectID();
    // The listener is the bus's key game object, or this context's own game object when that key
    // is ZK_ALL_GAME_OBJECTS.
    const ZkGameObjectID listener = busListener != ZK_ALL_GAME_OBJECTS ? busListener : m_view.gameObjectID;
    CZkMixContext* related = nullptr;
    // Only a non-bus context looks for a related context: the source of the destination's first
    // direct connection for the same listener, if there is one.
    if (!IsBus())
        for (CZkMixerInputContext* c = destination.FirstOutput(); c != nullptr; c = c->nextOutput)
            if (c->connectionType == kConnectionDirect && c->listenerID == listener)
            {
                related = c->GetOutputBus();
                break;
            }

    void* memory = ZK::MemoryMgr::Malign(CZkMixerInputContext::kPool, sizeof(CZkMixerInputContext),
                                         CZkMixerInputContext::kAlignment);
    if (memory == nullptr)
        return nullptr;
    auto* connection = new (memory) CZkMixerInputContext(*this, destination, related, type, m_view.sendCapable);
    connection->AddEntry(0, 0);
    // The destination hears of the connection before LinkInput adds it to its input list. On the
    // first input, this lets the mixer plug-in be created and told of the earlier inputs without
    // counting this one twice.
    destination.RegisterInput(connection);
    connection->nextOutput = m_outputs;
    m_outputs = connection;
    destination.LinkInput(connection);

    // The device check runs after every link is made, so RemoveConnection can undo all of them the
    // same way; the caller then gets null.
    if (!DeviceSupports(destination.GetOutputDevice(), GetOutputConfig()))
    {
        RemoveConnection(connection);
        return nullptr;
    }
    return connection;
}

void CZkMixContext::RemoveConnection(CZkMixerInputContext* connection)
{
    // Unlinks from this context's singly linked output list through a pointer to the link field;
    // an absent connection is skipped.
    for (CZkMixerInputContext** link = &m_outputs; *link != nullptr; link = &(*link)->nextOutput)
        if (*link == connection)
        {
            *link = connection->nextOutput;
            break;
        }
    CZkMixBus* destination = connection->GetOutputBus();
    // The connection leaves the destination's input list before the mixer plug-in hears of the
    // disconnection.
    destination->UnlinkInput(connection);
    destination->UnregisterInput(connection);
    connection->~CZkMixerInputContext();
    ZK::MemoryMgr::Free(CZkMixerInputContext::kPool, connection);
    if ((m_flags & kFlagGraphOnRemove) != 0)
        MixGraphDirty::Mark(0);
}

void CZkMixContext::LinkInput(CZkMixerInputContext* connection)
{
    // Appends at the tail and counts bus inputs, which UnlinkInput decrements for the same
    // connections.
    ZK::TwoWayList::PushBack<&CZkMixerInputContext::nextInput, &CZkMixerInputContext::previousInput>(
        m_inputsHead, m_inputsTail, connection);
    if (connection->InputIsBus())
        ++m_busInputs;
}

void CZkMixContext::UnlinkInput(CZkMixerInputContext* connection)
{
    ZK::TwoWayList::Unlink<&CZkMixerInputContext::nextInput, &CZkMixerInputContext::previousInput>(
        m_inputsHead, &m_inputsTail, connection);
    if (connection->InputIsBus())
        --m_busInputs;
}

uint32_t CZkMixContext::CountConnectionsOfType(uint32_t type) const
{
    uint32_t count = 0;
    for (const CZkMixerInputContext* c = m_outputs; c != nullptr; c = c->nextOutput)
        count += c->connectionType == type ? 1u : 0u;
    return count;
}

void CZkMixContext::ClearConnectionBuffers()
{
    // Clears the buffer pointer of every entry of every outgoing connection.
    for (CZkMixerInputContext* c = m_outputs; c != nullptr; c = c->nextOutput)
        for (uint32_t i = 0; i < c->EntryCount(); ++i)
            c->Entry(i).buffer = nullptr;
}

void CZkMixContext::BuildSends()
{
    // The send list is rebuilt from scratch on each call. Without an object index the list is
    // still filled, but no send is connected.
    m_sends.RemoveAll();
    CollectSends(m_sends);
    if (g_pObjectIndex == nullptr)
        return;
    for (const ZkSendRecord& record : m_sends)
    {
        // Each aux bus node is looked up with a reference, which is released after the optional
        // ConnectSend.
        auto* node = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(record.auxBusID, true));
        if (node == nullptr)
            continue;
        if (node->NeedsProcessing())
            RendererCalls::ConnectSend(node, record, this);
        node->Release();
    }
}

uint32_t CZkMixContext::CountListenerRecords(ZkGameObjectID listenerID) const
{
    // The listener is first mapped through RayListener, then every ray that Hears accepts for it
    // is counted.
    const ZkGameObjectID heard = m_view.RayListener(listenerID);
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_view.rayCount; ++i)
        count += ZkMixInstanceView::Hears(m_view.rays[i].listenerID, heard) ? 1u : 0u;
    return count;
}

ZKRESULT CZkMixContext::GetListenerRecord(ZkGameObjectID listenerID, uint32_t index, ZkRay& record) const
{
    const ZkGameObjectID heard = m_view.RayListener(listenerID);
    for (uint32_t i = 0; i < m_view.rayCount; ++i)
    {
        if (!ZkMixInstanceView::Hears(m_view.rays[i].listenerID, heard))
            continue;
        // index counts only matching rays, from zero. Example: with rays heard as A, B, A and
        // index 1 for A, the third ray is returned. When fewer rays match, the call returns
        // ZK_Fail.
        if (index-- == 0)
        {
            record = m_view.rays[i];
            return ZK_Success;
        }
    }
    return ZK_Fail;
}
} // namespace ZK::SoundEngine
