// The plug-in registry's calls that know the sources (Plugins/PluginRegistry.h): the built-in
// codec's source creators, and the end of a source that a codec made.
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include "ZkAudiolib/Common/Sources/CZkSrcFileCodec.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"

namespace ZK::SoundEngine::PluginRegistry
{
void RegisterBuiltInCodec()
{
    RegisterCodec(0, kBuiltInCodecID, &CZkSrcFileCodec::CreateFileSource, &CZkSrcFileCodec::CreateBankSource,
                  nullptr, nullptr);
}

void DestroyCodec(CZkVoiceSource* source)
{
    if (source == nullptr)
        return;
    source->~CZkVoiceSource();
    ZK::MemoryMgr::Free(kCodecSourcePool, source);
}
} // namespace ZK::SoundEngine::PluginRegistry
