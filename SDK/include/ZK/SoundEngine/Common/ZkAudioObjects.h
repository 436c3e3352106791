// ZkAudioObjects: a list of audio objects, each a buffer with its metadata (a key naming the
// object, a gain ramp across the buffer, the channels it uses, where it is heard). A bus that
// renders objects hands its output to the sink as such a list (IZkSinkPlugin::Consume), and an
// effect that processes objects gets one holding the block it runs on (IZkObjectEffectPlugin).
//
// The list lives in storage its user provides: `capacity` objects at `objects`, of which the first
// `count` are in use; a plug-in may fill the ones up to the capacity.
//
// Threading: the thread rendering the bus or voice. Ownership: the user's storage; the buffers'
// samples belong to whoever attached them.
#pragma once

#include <ZK/SoundEngine/Common/ZkAudioBuffer.h>
#include <ZK/SoundEngine/Common/ZkRamp.h>

#include <cstdint>

// Where the object is heard, in the listener's space (x right, y up, z forward).
struct ZkAudioObjectPosition
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ZkAudioObject
{
    static constexpr uint64_t kNoKey = ~uint64_t{0};
    static constexpr uint32_t kAllChannels = 0xFFFF;

    ZkAudioBuffer buffer;
    uint64_t key = kNoKey;
    ZkRamp gain;
    uint32_t channelMask = kAllChannels;
    ZkAudioObjectPosition position;
};

class ZkAudioObjects
{
public:
    ZkAudioObject* objects = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};
