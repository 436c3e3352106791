// Profiling and monitoring entry points. This engine keeps no profiler capture and no monitoring
// log: the profiler calls do nothing and answer 4 (not implemented), the resource monitor
// registrations do nothing and answer 2.
//
// The local output is the game's error callback: SetLocalOutput names a function and the levels it
// takes (ZkMonitorLevel_* bits), and every code or text posted at one of those levels reaches it,
// from the game's own posts and from the engine's reports of what it refused or cut: every bank,
// loose media file or media it cannot use, named with its fault ("Main.bnk: item 123 of type 2 is
// malformed (result 7)"), and a bank's content that would run without bound, at the error level.
// PostCode and PostString answer 1 when the output took the post, 2 when no output takes that level.
//
// Threading: any thread. The engine's reports come from the thread that found the fault (the bank
// thread, the engine thread inside its tick under the global engine lock, or the caller's thread):
// the output must be quick, take no lock the engine may hold and not call back into the engine.
// Ownership: nothing kept but the function pointer.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>
#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <cstdint>

// The levels of a monitoring post, and the mask of SetLocalOutput.
enum ZkMonitorLevel : uint32_t
{
    ZkMonitorLevel_Message = 1,
    ZkMonitorLevel_Error = 2,
    ZkMonitorLevel_All = ZkMonitorLevel_Message | ZkMonitorLevel_Error,
};

// What a resource monitor would be told (nothing in this engine).
struct ZkResourceMonitorDataSummary;
typedef void (*ZkResourceMonitorCallbackFunc)(const ZkResourceMonitorDataSummary* summary);
// The local output: the code (1 with a text post), the text (null with a code post), the level,
// and the playing id and game object the post is about (0 when none).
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
ZKRESULT SetLocalOutput(uint32_t levels, ZkLocalOutputFunc output);
} // namespace ZK::Monitor
