/*
 * A voice effect's plug-in context whose GetCustomData always yields null and 0 and returns 0.
 */
#include "ZkAudiolib/Common/MixGraph/CZkEffectPluginContext.h"

namespace ZK::SoundEngine
{
uint32_t CZkEffectPluginContext::GetCustomData(const void*& data, uint32_t& size)
{
    data = nullptr;
    size = 0;
    return 0;
}
} // namespace ZK::SoundEngine
