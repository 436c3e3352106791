// The registry of the bank item kinds, one per item type (1 to 22), which the bank parser asks
// for the kind of each item it reads (the kinds themselves: ObjectIndex/IZkBankItemKind.h).
//
// Every kind is registered from the start (BankItemKinds.cpp): each item type from 1 to 22 but 10
// to 13 has one. A type left without a kind (a test may remove one) has no objects to make: a bank
// that holds such an item ends its parse with 4 (not implemented). Types 0, 10 to 13 and above 22
// are not kinds: they go to the hierarchy-item handler of the music engine.
//
// Threading: kinds are registered at start-up (or by a test) before any bank is parsed.
// Ownership: the kinds are static objects of their owners; the registry only points at them.
#pragma once

#include "ZkAudiolib/Common/ObjectIndex/IZkBankItemKind.h"

#include <cstdint>

namespace ZK::SoundEngine
{
namespace BankItemKinds
{
// The kind of an item type; null for a type with no kind and for the types that go to the
// hierarchy-item handler (the music engine's, among them).
IZkBankItemKind* Get(uint8_t type);
// Registers a kind (null removes it) and returns the one it replaces.
IZkBankItemKind* Set(uint8_t type, IZkBankItemKind* kind);
// Puts back the kinds the engine builds (tests that registered kinds of their own).
void RestoreBuiltIn();
// Whether the type goes to the hierarchy-item handler (0, 10 to 13, above 22).
constexpr bool IsHandlerType(uint8_t type)
{
    return type == 0 || (type >= 10 && type <= 13) || type > 22;
}
// Types whose read may answer 91 (the object was already complete), counted as success.
constexpr bool AcceptsAlreadyComplete(uint8_t type)
{
    return type == 2 || (type >= 5 && type <= 7) || type == 9 || (type >= 14 && type <= 22);
}
} // namespace BankItemKinds
} // namespace ZK::SoundEngine
