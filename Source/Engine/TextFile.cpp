/*
 * Returns a file's bytes as a string, read under the limit kMaxTextFileBytes; a refused file is
 * reported through GameFileRefused, and any outcome but kRead gives an empty string.
 */
#include "Engine/BoundedFile.h"
#include "Engine/Json.h"
#include "Engine/TEResources.h"

namespace TEResources
{
std::string ReadTextFile(const std::string& path)
{
    BoundedFile file = ReadBoundedFile(path, kMaxTextFileBytes);
    if (file.outcome == BoundedFileOutcome::kRefused)
    {
        trindle::GameFileRefused(path, file.fault);
    }
    return file.outcome == BoundedFileOutcome::kRead ? std::move(file.bytes) : std::string();
}
} // namespace TEResources
