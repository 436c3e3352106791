// ZkOutputSide: what playback asks of the output layer above it: the platform audio's start, the
// last step of the active instances' Init (whose result it becomes), and the output id of the
// device a game's metering callback names. These are declared here, below the output: the platform
// audio's start is defined with the platform audio (Output/ZkPlatformAudio.cpp, whose header says
// what it does), the device look-up with the output devices (Output/ZkOutputSide.cpp).
//
// Threading: InitPlatformAudio on the thread that starts the engine; FindDeviceOutputID under the
// global engine lock. Ownership: none; the devices are the output device manager's.
#pragma once

#include <ZK/SoundEngine/Common/ZkOutputTypes.h>
#include <ZK/SoundEngine/Common/ZkResult.h>

namespace ZK::SoundEngine
{
ZKRESULT InitPlatformAudio();

namespace OutputSide
{
// The output id of the device that outputID names, as the output device manager's look-up finds
// it (0: the main device); false when there is no such device.
bool FindDeviceOutputID(ZkOutputDeviceID outputID, ZkOutputDeviceID& found);
} // namespace OutputSide
} // namespace ZK::SoundEngine
