/*
 * Defines the one process-wide fair recursive engine lock.
 */
#include "ZkAudiolib/Common/EngineState/EngineLock.h"

namespace ZK::SoundEngine
{
ZkEngineLock g_EngineLock;
} // namespace ZK::SoundEngine
