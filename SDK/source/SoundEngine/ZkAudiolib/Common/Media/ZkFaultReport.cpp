// The fault messages: the output the program set, the formatting on the stack, the words per code.
#include "ZkAudiolib/Common/Media/ZkFaultReport.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ZK::SoundEngine::FaultReport
{
namespace
{
// Set and read from any thread: a post racing a SetOutput reaches the old output or the new, each
// with its own levels.
std::atomic<ZkLocalOutputFunc> g_output{nullptr};
// The bit mask of monitor levels the output takes; it is 0 before any SetOutput.
std::atomic<uint32_t> g_levels{0};
} // namespace

void SetOutput(uint32_t levels, ZkLocalOutputFunc output)
{
    // The output is cleared before the levels change, so a Deliver that loads the new output,
    // which is stored last, also sees the new levels.
    g_output.store(nullptr, std::memory_order_release);
    g_levels.store(levels, std::memory_order_release);
    g_output.store(output, std::memory_order_release);
}

bool Deliver(ZKRESULT code, const char* message, uint32_t level, ZkPlayingID playingID, ZkGameObjectID gameObject)
{
    const ZkLocalOutputFunc output = g_output.load(std::memory_order_acquire);
    // level is a bit tested against the mask, so a post at a level the output was not set for goes
    // nowhere.
    if (output == nullptr || (g_levels.load(std::memory_order_acquire) & level) == 0)
        return false;
    output(code, message, level, playingID, gameObject);
    return true;
}

bool IsWanted()
{
    return g_output.load(std::memory_order_acquire) != nullptr &&
           (g_levels.load(std::memory_order_acquire) & ZkMonitorLevel_Error) != 0;
}

void Error(ZKRESULT code, const char* format, ...)
{
    // Formatting is skipped when no output takes errors.
    if (!IsWanted())
        return;
    char message[kMaxMessageChars];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts a longer message to kMaxMessageChars - 1 characters and ends it with a NUL.
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    // Fault reports carry no playing id or game object, so both are 0.
    Deliver(code, message, ZkMonitorLevel_Error, 0, 0);
}

const char* FaultText(ZKRESULT code)
{
    switch (code)
    {
    // These two codes return the same texts that readers use when they find these faults
    // themselves.
    case ZK_FileNotFound: return kFileNotFound;
    case ZK_ShortBankRead: return kTruncated;
    case ZK_NoMoreData: return "truncated (the file ends before its data)";
    case ZK_HeaderIncomplete: return "truncated in its header";
    case ZK_InvalidFile: return "malformed";
    case ZK_WrongBankVersion: return "made for an incompatible engine version";
    case ZK_PlatformMismatch: return "made for another platform";
    case ZK_UnsupportedFormat: return "of an unsupported format";
    case ZK_PluginNotRegistered: return "of a codec or plug-in that is not registered";
    case ZK_InsufficientMemory: return "too large for the memory left";
    case ZK_StreamMgrNotInitialized: return "unreadable without a stream manager";
    case ZK_InvalidParameter: return "named by an invalid name";
    case ZK_NotFinite: return "holding a value that is not finite";
    // Any other code, success included, reads as unusable.
    default: return "unusable";
    }
}
} // namespace ZK::SoundEngine::FaultReport
