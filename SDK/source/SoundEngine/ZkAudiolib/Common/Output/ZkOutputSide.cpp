// The output's side of what playback asks of it (Playback/ZkOutputSide.h): a device found by its
// output id.
#include "ZkAudiolib/Common/Playback/ZkOutputSide.h"

#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"
#include "ZkAudiolib/Common/Output/CZkOutputDeviceMgr.h"

namespace ZK::SoundEngine::OutputSide
{
bool FindDeviceOutputID(ZkOutputDeviceID outputID, ZkOutputDeviceID& found)
{
    const CZkOutputDevice* device = CZkOutputDeviceMgr::GetDevice(outputID);
    if (device == nullptr)
        return false;
    found = device->OutputID();
    return true;
}
} // namespace ZK::SoundEngine::OutputSide
