// The engine's messages about outside bytes it cannot use: a bank, a loose media file or a media of
// a bank, each named with its fault ("Main.bnk: item 123 of type 2 is malformed (result 7)"). The
// engine keeps no log: a message goes to the local output the program set for the error level
// (ZK::Monitor::SetLocalOutput), and nowhere while none is set.
//
// Threading: any thread (the bank thread, the engine thread, the caller's); the output is called on
// the thread that found the fault. Render path: a message is formatted on the stack; nothing is
// allocated and no lock is taken (what the output does is the program's).
// Ownership: nothing kept but the output's address.
#pragma once

#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include <cstdint>

namespace ZK::SoundEngine::FaultReport
{
// Longest message handed to the output, its terminating NUL included; a longer one is cut.
constexpr uint32_t kMaxMessageChars = 512;

// The output and the levels it takes; a null output (or no error level) sends nowhere.
void SetOutput(uint32_t levels, ZkLocalOutputFunc output);
// Hands a post (a text, or a code alone with a null message) to the output when it takes `level`;
// false when none does. Every message of the engine, its fault reports included, goes this way.
bool Deliver(ZKRESULT code, const char* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject);
// Whether an output takes errors now (a caller may skip gathering what a message would say).
bool IsWanted();
// Formats the message and hands it, with `code`, to the output at the error level.
void Error(ZKRESULT code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The fault a result code stands for when a file or its bytes cannot be used ("file not found",
// "truncated", "malformed" ...).
const char* FaultText(ZKRESULT code);
// Faults a reader finds out itself, named so whatever result code it answers with: the bytes end
// before what their sizes promise; a read of the file failed on its device; the file is in none of
// the places its open looked in (the loose open answers 2 for it); the file or bytes hold nothing;
// the file's first read has not come in several times the time its stream is meant to buffer ahead
// (its voice gave up on it).
inline constexpr const char* kTruncated = "truncated";
inline constexpr const char* kEmpty = "empty";
inline constexpr const char* kReadFailed = "read failed";
inline constexpr const char* kFileNotFound = "file not found";
inline constexpr const char* kNoData = "no data";
} // namespace ZK::SoundEngine::FaultReport
