// The output devices' side of an audio-device share set (Effects/CZkEffectObject.h): when the
// bank gives the share set its effect list, every device that uses it takes its bypass bits and
// effects again.
#include "ZkAudiolib/Common/Effects/CZkEffectObject.h"

#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"

namespace ZK::SoundEngine
{
void CZkEffectObject::RefreshDevices() const
{
    CZkOutputDeviceMgr::SetDeviceShareSetValue(ID(), CZkOutputDeviceMgr::kAnyDeviceID, DeviceBypassBits());
}
} // namespace ZK::SoundEngine
