/*
 * Keeps the name of the JSON file being read and turns a failed check or a refused game file into
 * one message naming it, then stops the program through Stop. The message goes to the installed
 * handler, or else to standard error, and abort follows if the handler returns.
 */
#include "Engine/Json.h"

#include <cstdio>
#include <cstdlib>

namespace trindle
{
namespace
{
std::string& FileInProgress()
{
    // A function-local static, built on first use, so it exists before any reader sets it.
    static std::string path;
    return path;
}

JsonCheckFailureHandler g_failureHandler = nullptr;

// The message to the failure handler (or standard error), then the end of the program.
[[noreturn]] void Stop(const std::string& message)
{
    if (g_failureHandler != nullptr)
    {
        g_failureHandler(message);
    }
    else
    {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    std::abort();
}
} // namespace

void SetJsonFileInProgress(const std::string& path)
{
    FileInProgress() = path;
}

const std::string& JsonFileInProgress()
{
    return FileInProgress();
}

void JsonCheckFailed(const char* condition, const char* sourceFile, int sourceLine)
{
    const std::string& path = JsonFileInProgress();
    // An empty path is shown as "(unknown file)".
    Stop("Malformed JSON asset \"" + (path.empty() ? "(unknown file)" : path) + "\": the check \"" +
         condition + "\" failed (" + sourceFile + ":" + std::to_string(sourceLine) + ")");
}

void GameFileRefused(const std::string& path, const std::string& fault)
{
    const std::string& namedIn = JsonFileInProgress();
    Stop("Game file \"" + path + "\"" + (namedIn.empty() ? "" : " (named in \"" + namedIn + "\")") +
         " is refused: it " + fault);
}

JsonCheckFailureHandler SetJsonCheckFailureHandler(JsonCheckFailureHandler handler)
{
    // Returned so the caller can put the previous handler back.
    JsonCheckFailureHandler previous = g_failureHandler;
    g_failureHandler = handler;
    return previous;
}
} // namespace trindle
