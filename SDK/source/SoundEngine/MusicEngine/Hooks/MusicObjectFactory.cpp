// The hierarchy-item hook: builds the music objects of a bank's "HIRC" chunk.
#include "MusicEngine/Hooks/MusicObjectFactory.h"

#include "MusicEngine/Hooks/MusicEngineHooks.h"

#include "MusicEngine/CZkMusicPlaylistContainer.h"
#include "MusicEngine/CZkMusicSegment.h"
#include "MusicEngine/CZkMusicSwitchContainer.h"
#include "MusicEngine/CZkMusicTrack.h"
#include "MusicEngine/MusicEngineState.h"
#include "ZkAudiolib/Common/Banks/BankManager.h"
#include "ZkAudiolib/Common/EngineState/EngineLock.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::MusicEngine
{
using namespace SoundEngine;

namespace
{
// The item types the hook and BuildMusicObject accept; both refuse any type below kSegmentType or
// above kPlaylistType.
constexpr uint8_t kSegmentType = 10;
constexpr uint8_t kTrackType = 11;
constexpr uint8_t kSwitchType = 12;
constexpr uint8_t kPlaylistType = 13;

// A node whose read failed lets go of what it linked, so that its release destroys it: its
// children (their parent links hold references on it) and its own parent.
void Detach(CZkHierarchyNode& node)
{
    // Only a music node has children to unlink; any other node only has its parent link cut.
    if (CZkMusicNode::IsMusicNode(&node))
        static_cast<CZkMusicNode&>(node).UnlinkChildren();
    CZkHierarchyNode* parent = node.Parent();
    if (parent != nullptr)
    {
        // The link is cut on both sides: the parent stops listing the node, and the node stops
        // pointing at the parent.
        parent->RemoveChild(&node);
        node.SetParent(nullptr);
    }
}

constexpr uint8_t kFirstType = kSegmentType;

template <typename Node, typename Read>
ZKRESULT CreateAndRead(ZkUniqueID id, CZkHierarchyNode*& object, Read read)
{
    // The new node is handed out through object as soon as it exists, even when its read then
    // fails, so BuildMusicObject can detach and release it; a failed Create leaves object null and
    // gives ZK_Fail.
    Node* node = Node::Create(id);
    if (node == nullptr)
        return ZK_Fail;
    object = node;
    return read(*node);
}

// BuildMusicObject has already limited the type to 10 to 13, so the default case is the playlist
// container; the track's read takes false here and true when TakeItem reads an existing track
// again.
ZKRESULT Construct(uint8_t type, ZkUniqueID id, const uint8_t* payload, uint32_t size, CZkHierarchyNode*& object)
{
    switch (type)
    {
    case kSegmentType:
        return CreateAndRead<CZkMusicSegment>(id, object, [&](auto& n) { return n.ReadFromBank(payload, size); });
    case kTrackType:
        return CreateAndRead<CZkMusicTrack>(id, object, [&](auto& n) { return n.ReadFromBank(payload, size, false); });
    case kSwitchType:
        return CreateAndRead<CZkMusicSwitchContainer>(id, object, [&](auto& n) { return n.ReadFromBank(payload, size); });
    default:
        return CreateAndRead<CZkMusicPlaylistContainer>(id, object, [&](auto& n) { return n.ReadFromBank(payload, size); });
    }
}

ZKRESULT TakeItem(uint8_t type, const uint8_t* payload, uint32_t size, LoadedBank& bank)
{
    // The payload starts with the object id, little-endian; the hook has already checked that size
    // covers it.
    const ZkUniqueID id = ZK::LoadLittleEndian<uint32_t>(payload);
    // The lookup adds a reference to a node it finds; every path below either gives that reference
    // to the bank's item list or releases it.
    auto* present = static_cast<CZkHierarchyNode*>(g_pObjectIndex->GetNodePtrAndAddRef(id, false));
    if (present != nullptr)
    {
        // The first bank's payload stays in force, except for a track whose media are not in memory.
        if (type == kTrackType && present->Category() == kCategoryMusicTrack &&
            !static_cast<CZkMusicTrack*>(present)->AnySourceInMemory())
        {
            ZKRESULT reread;
            {
                ZK::Platform::ZkScopedLock guard(g_EngineLock);
                reread = static_cast<CZkMusicTrack*>(present)->ReadFromBank(payload, size, true);
            }
            // A reread that answers ZK_AlreadyExists still counts as a success: the existing track
            // is kept and entered in the bank.
            if (reread != ZK_Success && reread != ZK_AlreadyExists)
            {
                present->Release();
                return reread;
            }
        }
        BankManager::AddLoadedItem(bank, present);
        return ZK_Success;
    }

    CZkHierarchyNode* object = nullptr;
    ZKRESULT result;
    {
        // The lock covers only the build; the item is entered in the bank after the lock is
        // dropped.
        ZK::Platform::ZkScopedLock guard(g_EngineLock);
        result = BuildMusicObject(type, payload, size, object);
    }
    if (result == ZK_Success && object != nullptr)
        BankManager::AddLoadedItem(bank, object);
    // ZK_AlreadyExists is reported as success, but object is still null in that case, so nothing
    // is added to the bank.
    return result == ZK_AlreadyExists ? ZK_Success : result;
}
} // namespace

ZKRESULT BuildMusicObject(uint8_t type, const uint8_t* payload, uint32_t size, CZkHierarchyNode*& object)
{
    object = nullptr;
    // Example: type 14, or a 3-byte payload, gives ZK_InvalidFile before anything is created.
    if (type < kFirstType || type > kPlaylistType || size < sizeof(ZkUniqueID))
        return ZK_InvalidFile;
    CZkHierarchyNode* built = nullptr;
    const ZKRESULT result = Construct(type, ZK::LoadLittleEndian<uint32_t>(payload), payload, size, built);
    if (result == ZK_Success)
    {
        object = built;
        return ZK_Success;
    }
    // On failure object stays null; built is only set when Create succeeded and the read then
    // failed.
    if (built != nullptr)
    {
        Detach(*built);
        built->Release();
    }
    return result;
}

ZKRESULT ZkMusicObjectFactoryHook(const uint8_t* itemHeader, LoadedBank* bank, ZkBankID)
{
    // While the music engine is not running, every item is answered with ZK_PartialSuccess, so the
    // parser skips its body.
    if (!MusicEngineState::Get().IsRunning())
        return ZK_PartialSuccess;
    const uint8_t type = itemHeader[0];
    if (type < kSegmentType || type > kPlaylistType)
        return ZK_PartialSuccess;
    if (bank == nullptr || g_pBankManager == nullptr || g_pObjectIndex == nullptr)
        return ZK_Fail;
    // The item header is one type byte followed by a little-endian 32-bit payload size.
    const uint32_t size = ZK::LoadLittleEndian<uint32_t>(itemHeader + 1);
    if (size < sizeof(ZkUniqueID))
        return ZK_InvalidFile;
    BankReader& reader = g_pBankManager->Reader();
    // A null payload returns before TakeItem and without calling ReleaseData; otherwise the data
    // is released whatever TakeItem returns.
    const uint8_t* payload = reader.GetData(size);
    if (payload == nullptr)
        return ZK_Fail;
    const ZKRESULT result = TakeItem(type, payload, size, *bank);
    reader.ReleaseData();
    return result;
}
} // namespace ZK::MusicEngine
