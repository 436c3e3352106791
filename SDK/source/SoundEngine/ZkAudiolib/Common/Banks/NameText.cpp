// The UTF-8 text of a wide name (NameText.h).
#include "ZkAudiolib/Common/Banks/NameText.h"

#include "StreamMgr/ZkFileNameHash.h"

#include <cwchar>

namespace ZK::SoundEngine
{
void WideNameToUtf8(const wchar_t* name, char (&buffer)[kNameBufferBytes])
{
    ZK::StreamMgr::IdTextOfName(name, wcsnlen(name, kMaximumWideNameCharacters), buffer);
}
} // namespace ZK::SoundEngine
