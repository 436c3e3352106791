// The built-in item kinds, one for each item type from 1 to 22 but the handler's (10 to 13): state
// objects, sounds, actions, events, playlist, switch and layered containers, group nodes, buses
// (types 8 and 18), attenuations, dialogue events, effect objects (share sets, custom effects,
// audio devices) and modulators.
#include "ZkAudiolib/Common/Banks/BankItemKinds.h"

#include "ZkAudiolib/Common/Attenuations/CZkAttenuationItemKind.h"
#include "ZkAudiolib/Common/Banks/BankFormat.h"
#include "ZkAudiolib/Common/Dialogue/DialogueItemKind.h"
#include "ZkAudiolib/Common/Effects/CZkEffectItemKinds.h"
#include "ZkAudiolib/Common/Events/EventItemKinds.h"
#include "ZkAudiolib/Common/Hierarchy/CZkBusItemKinds.h"
#include "ZkAudiolib/Common/Hierarchy/CZkContainerItemKinds.h"
#include "ZkAudiolib/Common/Hierarchy/CZkSoundItemKind.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorItemKind.h"
#include "ZkAudiolib/Common/StateProperties/CZkStateItemKind.h"

#include <array>

namespace ZK::SoundEngine::BankItemKinds
{
namespace
{
constexpr uint8_t kStateItemType = 1;
constexpr uint8_t kSoundItemType = 2;
constexpr uint8_t kActionItemType = 3;
constexpr uint8_t kEventItemType = 4;
constexpr uint8_t kDialogueEventItemType = 15;
constexpr uint8_t kBusType18ItemType = 18;

// Builds a fresh 256-slot table, all null, then fills the built-in kinds' slots; the handler
// types' slots stay null. Used for the first table and again by RestoreBuiltIn.
std::array<IZkBankItemKind*, 256> BuiltInKinds()
{
    std::array<IZkBankItemKind*, 256> kinds{};
    kinds[kStateItemType] = &StateItemKind();
    kinds[kSoundItemType] = &SoundItemKind();
    kinds[kActionItemType] = &ActionItemKind();
    kinds[kEventItemType] = &EventItemKind();
    kinds[BankItemType::Bus] = &BusItemKind();
    kinds[kDialogueEventItemType] = &DialogueEventItemKind();
    kinds[kBusType18ItemType] = &BusType18ItemKind();
    kinds[kLfoItemType] = &LfoItemKind();
    kinds[kEnvelopeItemType] = &EnvelopeItemKind();
    kinds[kTimeModulatorItemType] = &TimeModulatorItemKind();
    kinds[kAttenuationItemType] = &AttenuationItemKind();
    kinds[kSharedEffectItemType] = &SharedEffectItemKind();
    kinds[kCustomEffectItemType] = &CustomEffectItemKind();
    kinds[kAudioDeviceItemType] = &AudioDeviceItemKind();
    kinds[kPlaylistItemType] = &PlaylistItemKind();
    kinds[kSwitchItemType] = &SwitchItemKind();
    kinds[kGroupItemType] = &GroupItemKind();
    kinds[kLayeredItemType] = &LayeredItemKind();
    return kinds;
}

// A function-local static, built on first use, so the first Get or Set already finds the built-in
// kinds in place.
std::array<IZkBankItemKind*, 256>& Kinds()
{
    static std::array<IZkBankItemKind*, 256> kinds = BuiltInKinds();
    return kinds;
}
} // namespace

IZkBankItemKind* Get(uint8_t type)
{
    // Handler types always answer null, even if Set stored a kind in their slot, so the parser
    // sends them to the hierarchy-item handler; any other type answers its slot, which is null
    // when no kind is registered.
    return IsHandlerType(type) ? nullptr : Kinds()[type];
}

IZkBankItemKind* Set(uint8_t type, IZkBankItemKind* kind)
{
    // Set does not check IsHandlerType: a kind stored under a handler type is kept, but Get never
    // returns it. The previous kind is returned so that a test can put it back with another Set.
    IZkBankItemKind* previous = Kinds()[type];
    Kinds()[type] = kind;
    return previous;
}

// Overwrites every slot, so kinds that a test registered under any type, built-in or not, are
// dropped.
void RestoreBuiltIn() { Kinds() = BuiltInKinds(); }
} // namespace ZK::SoundEngine::BankItemKinds
