/*
 * Reads a switch container's bank body and plays the children assigned to the group value of the
 * play's game object. ReadFromBank reads the common body, then the switch fields, the child list,
 * the value assignments and the per-child settings, in that order. PlayChildren looks up the
 * object's value, falling back to the default, and records consecutive plays of it on the object
 * through CountPlay. It then starts each assigned child through PlayEntry and PlayOneChild. For a
 * continuous container, AddContext first links a pooled play context at the head of m_contexts and
 * starts following the group.
 */
#include "ZkAudiolib/Common/Hierarchy/CZkSwitchContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"

#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkGameObject.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegistryMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/Hierarchy/CZkGroupNode.h"
#include "ZkAudiolib/Common/Hierarchy/ZkPlayContextBlocks.h"
#include "ZkAudiolib/Common/Hierarchy/ZkNodePlays.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayChain.h"

namespace ZK::SoundEngine
{
namespace
{
// One settings record is 4 (child id) + 1 + 1 + 4 + 4 = 14 bytes; the settings count is checked
// against this before any record is read.
constexpr size_t kChildSettingsBytes = 14;
// The smallest assignment is its value plus its child count, 8 bytes, so a count whose minimum
// size exceeds the rest of the item is rejected.
constexpr size_t kAssignmentBytes = 2 * sizeof(uint32_t);
} // namespace

CZkSwitchContainerNode::CZkSwitchContainerNode(ZkUniqueID id) : CZkChildContextContainer(id) {}

CZkSwitchContainerNode::~CZkSwitchContainerNode()
{
    // RemoveContext is given the head each time, so the loop ends only because each call unlinks
    // it.
    while (m_contexts != nullptr)
        RemoveContext(m_contexts, false);
    m_subscriber.Unregister();
    // A positive prepared count means game-sync preparation registered this node, under the group
    // recorded then, which the bank may since have changed.
    if (m_preparedCount > 0 && g_pStateMgr != nullptr)
        g_pStateMgr->RemoveGroupNode(this, m_preparedGroupType, m_preparedGroupID);
}

CZkSwitchContainerNode* CZkSwitchContainerNode::Create(ZkUniqueID id)
{
    return CreateIndexed<CZkSwitchContainerNode>(id);
}

ZKRESULT CZkSwitchContainerNode::ReadFromBank(CZkHierarchyNode* node, const uint8_t* body, uint32_t size, bool partial)
{
    ZK::ZkByteCursor cursor(body, size);
    // ZK_NothingToReport from the common body ends the read early as a success, reading none of
    // the switch-specific data.
    ZKRESULT result = ReadCommonBody(node, ZkNodeCategory_Switch, cursor, partial);
    if (result != ZK_Success)
        return result == ZK_NothingToReport ? ZK_Success : result;
    auto* container = static_cast<CZkSwitchContainerNode*>(node);
    if ((result = container->ReadSwitchFields(cursor)) != ZK_Success)
        return result;
    if ((result = ReadChildList(*container, cursor)) != ZK_Success)
        return result;
    if ((result = container->ReadAssignments(cursor)) == ZK_Success)
        result = container->ReadChildSettings(cursor);
    // Only a failure in the assignments or the settings unlinks the children just linked and
    // clears both tables.
    if (result != ZK_Success)
        container->UnlinkAll();
    return result;
}

ZKRESULT CZkSwitchContainerNode::ReadSwitchFields(ZK::ZkByteCursor& cursor)
{
    uint8_t groupType = 0;
    ZkUniqueID groupID = 0;
    ZkUniqueID defaultValue = 0;
    uint8_t continuous = 0;
    // The reads follow the bank layout u8, u32, u32, u8; a short item gives ZK_InvalidFile before
    // any member changes.
    if (!cursor.Read(groupType) || !cursor.Read(groupID) || !cursor.Read(defaultValue) || !cursor.Read(continuous))
        return ZK_InvalidFile;
    if (groupID != m_groupID || groupType != m_groupType)
    {
        m_groupID = groupID;
        m_groupType = groupType;
        // A container that plays follows its new group at once.
        const bool active = PlayCount() > 0 || VirtualCount() > 0;
        // A playing container re-registers on the new group when the new data is continuous or it
        // was already subscribed; a failed registration returns with the new group already stored.
        if (active && (continuous != 0 || m_subscribed))
        {
            const ZKRESULT result = m_subscriber.Register(m_groupID, m_groupType);
            if (result != ZK_Success)
                return result;
            m_subscribed = true;
        }
    }
    // The default value and continuous flag are overwritten even when the group is unchanged.
    m_defaultValue = defaultValue;
    m_continuous = continuous != 0;
    return ZK_Success;
}

ZKRESULT CZkSwitchContainerNode::ReadAssignments(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    // Each assignment takes at least its value and its count.
    if (!cursor.Read(count) || !cursor.Holds(count, kAssignmentBytes))
        return ZK_InvalidFile;
    // The value list is reserved for every assignment up front; a failed reservation gives
    // ZK_Fail.
    if (m_values.Reserve(count) != ZK_Success)
        return ZK_Fail;
    for (uint32_t index = 0; index < count; ++index)
    {
        ZkUniqueID value = 0;
        uint32_t children = 0;
        // Holds checks that all K child ids fit, which is why the id reads in the inner loop go
        // unchecked.
        if (!cursor.Read(value) || !cursor.Read(children) || !cursor.Holds(children, sizeof(ZkUniqueID)))
            return ZK_InvalidFile;
        for (uint32_t child = 0; child < children; ++child)
        {
            ZkUniqueID id = 0;
            cursor.Read(id);
            // A failing assignment, such as a child listed twice for one value, stops the read
            // with its result.
            const ZKRESULT result = m_values.Assign(value, id);
            if (result != ZK_Success)
                return result;
        }
    }
    return ZK_Success;
}

ZKRESULT CZkSwitchContainerNode::ReadChildSettings(ZK::ZkByteCursor& cursor)
{
    uint32_t count = 0;
    // Because the count was checked against 14 bytes per record, the field reads below need no
    // checks.
    if (!cursor.Read(count) || !cursor.Holds(count, kChildSettingsBytes))
        return ZK_InvalidFile;
    for (uint32_t index = 0; index < count; ++index)
    {
        CZkSwitchChildSettings settings;
        uint8_t flagsHigh = 0;
        uint8_t mode = 0;
        cursor.Read(settings.childID);
        cursor.Read(flagsHigh);
        cursor.Read(mode);
        cursor.Read(settings.fadeOutMs);
        cursor.Read(settings.fadeInMs);
        settings.flags = CZkSwitchChildSettings::FromBank(flagsHigh, mode);
        // Any failure of Set is reported as ZK_Fail.
        if (m_settings.Set(settings) != ZK_Success)
            return ZK_Fail;
    }
    return ZK_Success;
}

void CZkSwitchContainerNode::UnlinkAll()
{
    RemoveAllChildren();
    m_values.Clear();
    m_settings.Clear();
}

void CZkSwitchContainerNode::RemoveChild(CZkHierarchyNode* child)
{
    // Settings are dropped only for a child whose parent is this container, checked before the
    // base removal.
    if (child->Parent() == this)
        m_settings.Remove(child->ID());
    CZkChildContextContainer::RemoveChild(child);
}

// --- Play ---

ZKRESULT CZkSwitchContainerNode::AddContext(const PlayLaunchParams& params)
{
    ZkPlayCount count;
    count.gameObject = params.gameObject;
    // This count skips limit checks and does not count toward the bus.
    count.checkLimits = false;
    count.toBus = false;
    // A refusal counts nothing: the records of every level are made before any count.
    if (PlayCountUp(count) != ZK_Success)
        return ZK_Fail;
    // Registration comes before the context is taken, so a missing context undoes the count and
    // the registration in reverse order.
    CZkContainerPlayContext::RegisterForUpdates(this);
    CZkSwitchPlayContext* context = ZkPlayContextBlocks<CZkSwitchPlayContext>::Take(*this);
    if (context == nullptr)
    {
        PlayCountDown(params.gameObject, false);
        CZkContainerPlayContext::UnregisterFromUpdates(this);
        return ZK_Fail;
    }
    // The context holds its own references on the game object, external sources and owner record;
    // the playing id gets one through AddPlayingIDRef.
    if (params.gameObject != nullptr)
        params.gameObject->AddRef();
    context->gameObject = params.gameObject;
    context->playingID = params.playingID;
    context->externalSources = params.externalSources;
    if (context->externalSources != nullptr)
        context->externalSources->AddRef();
    context->ownerRecord = params.ownerRecord;
    if (context->ownerRecord != nullptr)
        context->ownerRecord->AddRef();
    context->path = params.path;
    // A play of type 1 starts its context paused.
    context->paused = params.playType == 1;
    ZkNodePlays::AddPlayingIDRef(params.playingID);
    // New contexts go at the head of the list, which is the end the destructor removes from.
    context->next = m_contexts;
    m_contexts = context;
    ++m_contextCount;
    ZkNodePlays::AddPlayContext(context);
    // Follow runs only after the context is linked and counted.
    Follow();
    return ZK_Success;
}

ZkObjectValue CZkSwitchContainerNode::CountPlay(CZkGameObject* object, ZkUniqueID value)
{
    // Without an object or registry nothing is stored and every play counts as a first play, so
    // firstOnly children always play.
    if (object == nullptr || g_pRegistryMgr == nullptr)
        return ZkObjectValue{value, 1};
    const ZkObjectValue stored = g_pRegistryMgr->GetObjectValue(object, ID());
    // Example: stored {5, 2} and a play of 5 give {5, 3}; a play of 7 gives {7, 1}.
    const ZkObjectValue now =
        stored.count > 0 && stored.value == value ? ZkObjectValue{value, stored.count + 1} : ZkObjectValue{value, 1};
    g_pRegistryMgr->AddObjectValue(object, ID(), now);
    return now;
}

ZKRESULT CZkSwitchContainerNode::PlayOneChild(ZkUniqueID childID, PlayLaunchParams& params, bool takesChain)
{
    // The child is held by a reference that every exit after this releases.
    auto* child = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(childID, false));
    // PlayEntry counts only ZK_Success as started, so an unloaded child does not count.
    if (child == nullptr)
        return ZK_InvalidID; // not loaded: skipped
    PlayLaunchParams copy;
    if (!params.CopyTo(copy))
    {
        child->Release();
        return ZK_InsufficientMemory;
    }
    ZKRESULT result = ZK_Success;
    // The copy's chain reference is released and replaced by a new chain that leads back here;
    // when that chain cannot be made, PlayChild is not called.
    if (params.playChain != nullptr && !takesChain)
    {
        // Each child goes on along a chain of its own that comes back to this container.
        CZkPlayChain* chain = NewChildChain(params.playChain);
        copy.playChain->Release();
        copy.playChain = chain;
        if (chain == nullptr)
            result = ZK_InsufficientMemory;
    }
    if (result == ZK_Success)
    {
        bool found = false;
        // The play path gets the child's index among this container's children; a child not found
        // there leaves the path unchanged.
        for (uint32_t index = 0; index < ChildCount() && !found; ++index)
        {
            if (Child(index) == child)
            {
                copy.path.Push(index, false);
                found = true;
            }
        }
        result = PlayChild(child, copy);
    }
    copy.FreeArrays();
    child->Release();
    return result;
}

ZKRESULT CZkSwitchContainerNode::PlayEntry(const CZkSwitchValueEntry& entry, PlayLaunchParams& params, uint32_t count,
                                           uint32_t& started)
{
    ZKRESULT last = ZK_Success;
    // A value of one child hands the incoming chain on to it: the chain goes on from the child as
    // if the container were not there, and the container counts nothing of it.
    const bool handsOver = params.playChain != nullptr && entry.children.Length() == 1;
    for (uint32_t index = 0; index < entry.children.Length(); ++index)
    {
        const ZkUniqueID childID = entry.children[index];
        // On any consecutive play after the first (count 2 or more), firstOnly children are
        // skipped and leave last unchanged.
        if (count > 1 && m_settings.For(childID).FirstOnly())
            continue;
        // last keeps the result of the most recent child tried, which PlayChildren returns when
        // none started.
        last = PlayOneChild(childID, params, handsOver);
        if (last == ZK_Success)
            ++started;
    }
    return last;
}

ZKRESULT CZkSwitchContainerNode::PlayChildren(PlayLaunchParams& params)
{
    // For an object that is not a CZkRegisteredObj, the cast gives null and GetGroupValue receives
    // null.
    auto* registered = dynamic_cast<CZkRegisteredObj*>(params.gameObject);
    ZkUniqueID value = CZkGroupSubscriber::GetGroupValue(registered, m_groupID, m_groupType);
    // The context exists before the value lookup, so a continuous play keeps following even when
    // no children start now.
    if (m_continuous && params.midiEvent.type == 0 && AddContext(params) != ZK_Success)
        return ZK_Fail;
    const CZkSwitchValueEntry* entry = m_values.Find(value);
    if (entry == nullptr)
    {
        entry = m_values.Find(m_defaultValue);
        // The value becomes the default so that CountPlay records the value whose children
        // actually play.
        value = m_defaultValue;
    }
    const bool chained = params.playChain != nullptr;
    // With no entry for the value or the default, only a chained play fails.
    if (entry == nullptr)
        return chained ? ZK_Fail : ZK_Success;
    const ZkObjectValue played = CountPlay(params.gameObject, value);
    uint32_t started = 0;
    const ZKRESULT last = PlayEntry(*entry, params, played.count, started);
    // When nothing started in a non-continuous chained play, the chain is passed on so it is not
    // left waiting here.
    if (chained && started == 0 && !m_continuous)
        return ContinueChain(params);
    return started > 0 ? ZK_Success : last;
}
} // namespace ZK::SoundEngine
