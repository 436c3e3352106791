#include "Engine/AssetsFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace TEResources
{
bool LiesInsideFolder(const std::string& path, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path resolvedFolder = fs::canonical(folder, error);
    if (error)
    {
        return false;
    }
    // weakly_canonical follows the links of the part that exists and resolves ".." in the rest;
    // made absolute first, the part that exists always begins at the root.
    const fs::path absolute = fs::absolute(path, error);
    if (error)
    {
        return false;
    }
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
    {
        return false;
    }
    const auto [folderPart, pathPart] =
        std::mismatch(resolvedFolder.begin(), resolvedFolder.end(), resolved.begin(), resolved.end());
    // Every element of the folder matched, and the path goes on below it. A trailing empty element
    // ("folder/") names the folder itself.
    return folderPart == resolvedFolder.end() && pathPart != resolved.end() && !pathPart->empty();
}
} // namespace TEResources
