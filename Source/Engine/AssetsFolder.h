// The folder that holds the game's data, and the test that a file lies inside a folder.
//
// Data files name other files by relative paths ("path" of a sprite-source file, for example), and
// a name with ".." or a symbolic link can lead out of the data to any file of the machine. A path
// lies inside a folder when, with "." and ".." resolved and every symbolic link followed, it is
// below the folder (itself resolved the same way). So a link inside the folder that points to
// another place inside it is fine, and one that points out of it is not.
//
// Threading: any thread (the test reads the file system and nothing else). Ownership: values.
#pragma once

#include <string>

namespace TEResources
{
// The game's data, relative to the working folder (the repository root when the game runs).
constexpr const char* kAssetsFolder = "./Assets";

// Whether `path` lies below `folder`, both resolved as above (relative to the working folder). A
// folder that does not exist holds nothing; a path need not exist to lie inside one.
bool LiesInsideFolder(const std::string& path, const std::string& folder);
} // namespace TEResources
