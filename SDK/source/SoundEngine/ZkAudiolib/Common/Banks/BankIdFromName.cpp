/*
 * Turns a bank name, narrow or wide, into a bank id: the name is copied into a fixed buffer, cut
 * at its last dot and hashed with GetIDFromString.
 */
#include "ZkAudiolib/Common/Banks/BankIdFromName.h"

#include "ZkAudiolib/Common/Banks/NameText.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>

#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
ZkUniqueID HashWithoutExtension(char (&name)[kNameBufferBytes])
{
    // Only the last dot is cut, so for "a.b.bnk" the hashed text is "a.b"; a name without a dot is
    // hashed whole.
    char* lastDot = std::strrchr(name, '.');
    if (lastDot != nullptr)
        *lastDot = '\0';
    return GetIDFromString(name);
}
} // namespace

ZkUniqueID GetBankIDFromString(const char* name)
{
    if (name == nullptr)
        return ZK_INVALID_UNIQUE_ID;
    char copy[kNameBufferBytes];
    // strnlen caps the copy at kNameBufferBytes - 1 bytes so the terminator always fits; longer
    // names are cut, and two names sharing that prefix give one id.
    const size_t length = strnlen(name, kNameBufferBytes - 1);
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    return HashWithoutExtension(copy);
}

ZkUniqueID GetBankIDFromString(const wchar_t* name)
{
    if (name == nullptr)
        return ZK_INVALID_UNIQUE_ID;
    char copy[kNameBufferBytes];
    WideNameToUtf8(name, copy);
    return HashWithoutExtension(copy);
}
} // namespace ZK::SoundEngine
