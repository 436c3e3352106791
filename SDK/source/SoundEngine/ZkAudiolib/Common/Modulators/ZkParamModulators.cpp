// ZkParamModulators: the game-parameter manager's calls to the modulators, through the modulator
// manager or to the modulator subscribed.
#include "ZkAudiolib/Common/Parameters/ZkParamModulators.h"

#include "ZkAudiolib/Common/Modulators/CZkModulator.h"
#include "ZkAudiolib/Common/Modulators/CZkModulatorMgr.h"

namespace ZK::SoundEngine
{
// Each call goes to the global modulator manager. Without the manager, AddSubscription returns
// ZK_NotImplemented, GetValue and IsModulator return false, and RemoveSubscription does nothing.
ZKRESULT ZkParamModulators::AddSubscription(ZkUniqueID modulatorID, ZkRTPCSubscription* subscription)
{
    return g_pModulatorMgr != nullptr ? g_pModulatorMgr->AddSubscription(modulatorID, subscription)
                                      : ZK_NotImplemented;
}

void ZkParamModulators::RemoveSubscription(ZkRTPCSubscription* subscription, ZkUniqueID modulatorID)
{
    if (g_pModulatorMgr != nullptr)
        g_pModulatorMgr->RemoveSubscription(subscription, modulatorID);
}

bool ZkParamModulators::GetValue(ZkUniqueID modulatorID, const ZkRTPCKey& key, float& value)
{
    return g_pModulatorMgr != nullptr && g_pModulatorMgr->GetValue(modulatorID, key, value);
}

bool ZkParamModulators::IsModulator(ZkUniqueID modulatorID)
{
    return g_pModulatorMgr != nullptr && g_pModulatorMgr->IsModulator(modulatorID);
}

void ZkParamModulators::SetModulatorParam(void* modulator, uint32_t bit, float value, const ZkRTPCKey& key)
{
    // No manager is involved here. The pointer must be a CZkModulator, because it is cast without
    // a check.
    static_cast<CZkModulator*>(modulator)->SetParamForKey(bit, value, key);
}
} // namespace ZK::SoundEngine
