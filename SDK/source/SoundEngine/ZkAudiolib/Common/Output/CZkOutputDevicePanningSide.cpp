// The output device's side of the panner's calls (Panning/ZkPanningDevice.h): its lock, its panning
// rule and its panning caches.
#include "ZkAudiolib/Common/Panning/ZkPanningDevice.h"

#include "ZkAudiolib/Common/Output/CZkOutputDevice.h"

namespace ZkPanningDevice
{
// Hands out the device's own critical section by reference, so the panner locks the same section
// that guards the device's caches.
ZK::Platform::ZkCriticalSection& Lock(CZkOutputDevice& device)
{
    return device.GetLock();
}

// Reads the device's panningRule field directly and returns it unchanged.
uint32_t PanningRule(const CZkOutputDevice& device)
{
    return device.panningRule;
}

// Forwards to the device's layout lookup for config and returns its pointer unchanged.
const ZkSpeakerLayout* SpeakerLayout(CZkOutputDevice& device, ZkChannelConfig config)
{
    return device.GetSpeakerLayout(config);
}

// On a true return, points and count are filled through the reference parameters; threeD is passed
// through to the device as given.
bool VirtualPoints(CZkOutputDevice& device, uint32_t channels, bool threeD, const float*& points, uint32_t& count)
{
    return device.GetVirtualPoints(channels, threeD, points, count);
}

// Looks up a cached decoding matrix for the input and output pair; floatCount is the size of the
// caller's matrix buffer.
bool FindDecodingMatrix(CZkOutputDevice& device, ZkChannelConfig input, ZkChannelConfig output, float* matrix,
                        uint32_t floatCount)
{
    return device.FindDecodingMatrix(input, output, matrix, floatCount);
}

// Stores a decoding matrix for the input and output pair in the device's cache and returns the
// device's own result.
bool AddDecodingMatrix(CZkOutputDevice& device, ZkChannelConfig input, ZkChannelConfig output, const float* matrix,
                       uint32_t floatCount)
{
    return device.AddDecodingMatrix(input, output, matrix, floatCount);
}
} // namespace ZkPanningDevice
