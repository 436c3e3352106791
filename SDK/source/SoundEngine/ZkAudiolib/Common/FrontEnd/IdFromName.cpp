// FNV-1 ids of names (ZkIdFromName.h).
#include "ZkAudiolib/Common/Banks/NameText.h"

#include "StreamMgr/ZkFileNameHash.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>

namespace ZK::SoundEngine
{
ZkUniqueID GetIDFromString(const char* name)
{
    // A null name gives ZK_INVALID_UNIQUE_ID. Otherwise the name is hashed with the 32-bit FNV-1
    // prime, starting from kIdOfEmptyName.
    if (name == nullptr)
        return ZK_INVALID_UNIQUE_ID;
    return ZK::StreamMgr::Fnv1FoldedAscii<uint32_t>(name, kIdOfEmptyName, ZK::StreamMgr::kFnv1Prime32);
}

ZkUniqueID GetIDFromString(const wchar_t* name)
{
    if (name == nullptr)
        return ZK_INVALID_UNIQUE_ID;
    // Wide names are converted to UTF-8 in a fixed buffer and then hashed through the narrow
    // overload.
    char utf8[kNameBufferBytes];
    WideNameToUtf8(name, utf8);
    return GetIDFromString(utf8);
}
} // namespace ZK::SoundEngine
