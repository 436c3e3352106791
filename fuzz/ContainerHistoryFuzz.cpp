// The game's container history over arbitrary bytes (SetContainerHistory reading from memory)
// against three playlists of three children each, loaded from fixed bodies: a random one in global
// scope with an avoid-repeat window of 2, a weighted one and a sequence. Whatever is read, the
// histories left serve selections that stay among each list's children (AddressSanitizer sees
// the bit arrays), and a history written back reads again and replays the selections that
// followed it.
#include "support/GameSyncScope.h"

#include "ZkAudiolib/Common/Containers/ZkLcg64.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlaylistContainerNode.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSoundNode.h"

#include <ZK/SoundEngine/Common/ZkBytes.h>
#include <ZK/SoundEngine/Common/ZkContainerHistory.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using kp::fuzz::Check;

namespace
{
using namespace ZK::SoundEngine;

constexpr std::size_t kNodeBodyBytes = 32; // the common node body with every default

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, T value)
{
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

constexpr ZkUniqueID kFirstChild = 10;
constexpr int kSelections = 12;

// A playlist body over three children from firstChild on, each an entry.
std::vector<std::uint8_t> PlaylistBody(ZkUniqueID id, ZkUniqueID firstChild, std::uint8_t playMode,
                                       std::uint8_t flags, const std::uint32_t (&weights)[3])
{
    std::vector<std::uint8_t> body;
    Put(body, id);
    body.resize(body.size() + kNodeBodyBytes);
    Put<std::uint16_t>(body, 1);
    Put<std::int16_t>(body, 0);
    Put<std::int16_t>(body, 0);
    for (int time = 0; time < 3; ++time)
        Put<float>(body, 0.0f);
    Put<std::uint16_t>(body, 2);
    Put<std::uint8_t>(body, 0);
    Put<std::uint8_t>(body, 0);
    Put<std::uint8_t>(body, playMode);
    Put<std::uint8_t>(body, flags);
    Put<std::uint32_t>(body, 3);
    for (std::uint32_t child = 0; child < 3; ++child)
        Put<std::uint32_t>(body, firstChild + child);
    Put<std::uint16_t>(body, 3);
    for (std::uint32_t entry = 0; entry < 3; ++entry)
    {
        Put<std::uint32_t>(body, firstChild + entry);
        Put<std::uint32_t>(body, weights[entry]);
    }
    return body;
}

// kSelections selections of every playlist, each one of its own children (0 when none).
std::vector<ZkUniqueID> Select(const std::vector<CZkPlaylistContainerNode*>& playlists)
{
    std::vector<ZkUniqueID> picks;
    for (std::size_t list = 0; list < playlists.size(); ++list)
    {
        const ZkUniqueID first = kFirstChild + static_cast<ZkUniqueID>(3 * list);
        for (int play = 0; play < kSelections; ++play)
        {
            CZkHierarchyNode* child = playlists[list]->SelectForStep(nullptr);
            Check(child == nullptr || (child->ID() >= first && child->ID() < first + 3));
            picks.push_back(child != nullptr ? child->ID() : 0);
            if (child != nullptr)
                child->Release();
        }
    }
    return picks;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kp::fuzz::StartSoundMemory();
    kp::fuzz::GameSyncScope scope;
    std::vector<CZkHierarchyNode*> nodes;
    for (ZkUniqueID id = kFirstChild; id < kFirstChild + 9; ++id)
        nodes.push_back(CZkSoundNode::Create(id));
    const std::uint32_t even[3] = {50000, 50000, 50000};
    const std::uint32_t weighted[3] = {10000, 50000, 200000};
    const std::vector<std::uint8_t> bodies[3] = {PlaylistBody(1, kFirstChild, 0, 0x12, even),
                                                 PlaylistBody(2, kFirstChild + 3, 0, 0x02, weighted),
                                                 PlaylistBody(3, kFirstChild + 6, 1, 0x16, even)};
    std::vector<CZkPlaylistContainerNode*> playlists;
    for (ZkUniqueID id = 1; id <= 3; ++id)
    {
        CZkPlaylistContainerNode* playlist = CZkPlaylistContainerNode::Create(id);
        Check(playlist != nullptr);
        const std::vector<std::uint8_t>& body = bodies[id - 1];
        Check(CZkPlaylistContainerNode::ReadFromBank(playlist, body.data(), static_cast<std::uint32_t>(body.size()),
                                                     false) == ZK_Success);
        playlists.push_back(playlist);
    }
    std::vector<std::uint8_t> input(data, data + size);
    ZK::ReadBytesMem stream(input.data(), static_cast<std::int32_t>(input.size()));
    const ZKRESULT result = SetContainerHistory(&stream);
    Check(result == ZK_Success || result == ZK_Fail || result == ZK_InsufficientMemory);
    Select(playlists);

    // What the engine writes now reads back to the same selections.
    ZK::WriteBytesMem written;
    written.SetMemPool(ZkMemID_Default);
    Check(GetContainerHistory(&written) == ZK_Success);
    const std::uint64_t state = ZK::ZkLcg64::Engine().State();
    const std::vector<ZkUniqueID> picks = Select(playlists);
    ZK::ReadBytesMem again(written.Bytes(), written.Count());
    Check(SetContainerHistory(&again) == ZK_Success);
    ZK::ZkLcg64::Engine().Seed(state);
    Check(Select(playlists) == picks);
    for (CZkPlaylistContainerNode* playlist : playlists)
        playlist->Release();
    for (CZkHierarchyNode* node : nodes)
        node->Release();
    return 0;
}
