// Profiling and monitoring entry points. This engine keeps no profiler capture and no monitoring
// log: the profiler calls and PostCode/PostString do nothing and answer 4 (not implemented), the
// resource monitor registrations do nothing and answer 2. The one output it has is the local
// output: the engine hands it a message for every bank, loose media file or media it cannot use,
// naming the file (or the bank and media id) and the fault, at the error level.
//
// Threading: any thread. The local output is called on the thread that found the fault (the bank
// thread, the engine's audio thread, or the caller's thread without them): it must be quick, take no
// lock the engine may hold and not call back into the engine.
// Ownership: only the local output's address is kept.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

// What a resource monitor would be told (nothing in this engine).
struct ZkResourceMonitorDataSummary;
typedef void (*ZkResourceMonitorCallbackFunc)(const ZkResourceMonitorDataSummary* summary);
// The levels of a monitoring message, bits of SetLocalOutput's `levels`.
enum ZkMonitorLevel : uint32_t
{
    ZkMonitorLevel_Message = 1,
    ZkMonitorLevel_Error = 2,
};
// Where the engine's messages go: the result code of the fault, the message (NUL-terminated, on
// the caller's stack), its level, and the playing id and game object (0 for file faults).
typedef void (*ZkLocalOutputFunc)(ZKRESULT code, const char* message, uint32_t level, ZkPlayingID playingID,
                                  ZkGameObjectID gameObject);

namespace ZK::SoundEngine
{
ZKRESULT StartProfilerCapture(const wchar_t* fileName);
ZKRESULT StopProfilerCapture();
ZKRESULT RegisterResourceMonitorCallback(ZkResourceMonitorCallbackFunc callback);
ZKRESULT UnregisterResourceMonitorCallback(ZkResourceMonitorCallbackFunc callback);
} // namespace ZK::SoundEngine

namespace ZK::Monitor
{
ZKRESULT PostCode(ZKRESULT code, uint32_t level, ZkPlayingID playingID = 0, ZkGameObjectID gameObject = 0);
ZKRESULT PostString(const char* message, uint32_t level, ZkPlayingID playingID = 0, ZkGameObjectID gameObject = 0);
ZKRESULT PostString(const wchar_t* message, uint32_t level, ZkPlayingID playingID = 0,
                    ZkGameObjectID gameObject = 0);
// From now on the engine's messages of the given levels go to `output` (null: nowhere). 1.
ZKRESULT SetLocalOutput(uint32_t levels, ZkLocalOutputFunc output);
} // namespace ZK::Monitor
