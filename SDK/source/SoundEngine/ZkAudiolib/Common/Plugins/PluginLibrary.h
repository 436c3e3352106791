// Plug-in libraries: ".so" files that carry plug-ins of their own, registered at run time. A
// library is found as folder + name + ".so" (the folder given, or else the registry's plug-in
// folder), loaded, and the nodes of its own plug-in list (its exported g_pZKPluginList) are
// registered. A registered library stays loaded until the process ends.
//
// A library is only ever looked for in a folder: with neither a folder given nor a plug-in folder in
// the engine's settings, the name alone would be searched along the system's library path (any
// library of that name anywhere on it), so the registration is refused. A caller that means the
// system's search path passes an empty folder.
//
// Threading: registration runs on the game thread (or the bank thread for an Init bank's list),
// while plug-ins are created on other threads (the registry's tables take both).
// Ownership: the loaded libraries belong to the process.
#pragma once

#include <ZK/SoundEngine/Common/ZkResult.h>

#include <cstddef>

namespace ZK::SoundEngine
{
constexpr size_t kPluginPathCapacity = 1024; // wide characters, the terminator included

// The library's path: folder (a '/' added when missing; null: the registry's folder, which is the
// plug-in folder of the engine's settings, or none) + name + ".so", cut to kPluginPathCapacity - 1
// characters. Returns the characters written.
size_t BuildPluginDllPath(wchar_t (&path)[kPluginPathCapacity], const wchar_t* name, const wchar_t* folder);

// Loads the library and registers its list. 1; 66 no such file; 4 not a library for this machine;
// 52 the system could not map it; 2 any other load failure; 7 no g_pZKPluginList in it (the
// library is unloaded again and nothing is registered); 31 for a null name, and for a null folder
// when no plug-in folder is configured (nothing is loaded).
ZKRESULT RegisterPluginDLL(const wchar_t* name, const wchar_t* folder);
} // namespace ZK::SoundEngine
