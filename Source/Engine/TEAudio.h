// TEAudio: the game's sound start-up, its banks and its shutdown. Init brings the sound engine up
// (memory manager, stream manager and its device over the game's low-level I/O object, sound
// engine, music engine), every component on its default settings; LoadBanks adds the bank folder,
// sets the language, loads "Init.bnk" and "Main.bnk", registers the default listener and emitter
// (game object 1, both) and reads the two saved volume levels; Term lets the engine render the
// fades of the game's last stops, then takes everything down again.
//
// A step that fails reports an assertion (its text and the source "Source/TEAudio", on standard
// error and to the assertion observer) and the program goes on: a failing Init step skips the rest
// of Init; LoadBanks and Term run every step in every case, and whatever the engine cannot do then
// fails inside it without effect, so the game plays silently.
//
// A bank or media file the sound engine cannot use (missing, truncated, another bank in its place,
// a malformed item or header) is named with its fault on standard error, one line each starting
// with kSoundFaultPrefix, from Init to Term; the game plays on without what it could not read.
//
// Threading: main thread, between the window's start and its end. The sound engine runs its own
// threads from Init to Term.
// Ownership: the low-level I/O object is the program's (a static object); the stream device, the
// stream manager, the engines and the memory manager live from Init to Term.
#pragma once

#include <ZK/SoundEngine/Common/ZkEngineInit.h>
#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>
#include <ZK/SoundEngine/Common/ZkMusicEngine.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrTypes.h>

#include <chrono>

namespace TEAudio
{
// The name the assertions give as their source.
constexpr const char* kSourceName = "Source/TEAudio";
// Where the banks are, relative to the folder the game runs in, and their language.
constexpr const wchar_t* kBankFolder = L"./Trindle_Ostrel/Banks";
constexpr const wchar_t* kLanguage = L"English(US)";
constexpr const char* kInitBank = "Init.bnk";
constexpr const char* kMainBank = "Main.bnk";
// What starts the sound engine's fault lines on standard error.
constexpr const char* kSoundFaultPrefix = "Sound engine";

// The longest the shutdown waits for the engine to render the last fades (see Term): the
// engine frames it waits for take about 210 ms at the pace of a sound card.
constexpr std::chrono::milliseconds kLastFadesPatience{400};
// How often it looks at the engine's frame count meanwhile.
constexpr std::chrono::milliseconds kLastFadesPoll{1};

// Steps 1 to 6: memory manager, stream manager, stream device, sound engine, music engine.
void Init();
// Steps 7 to 13: bank folder, language, banks, default listener and emitter, volume levels.
void LoadBanks();
// The shutdown, every step whatever the start-up reached. While the engine runs, it first lets
// the engine render the fades that the game's last stops asked for (Engine/GameSound.h,
// kStopFadeMs), then the output's buffer of the silence after them, so that the game ends in
// silence: for at most kLastFadesPatience.
void Term();

// --- For tests: the settings of each start-up step, seen (and changed) before the step uses them.
// The program never sets a hook; its components keep their defaults.
enum class StartupStep
{
    MemoryManager,
    StreamManager,
    StreamDevice,
    SoundEngine,
    MusicEngine,
};

struct StartupSettings
{
    ZkMemSettings memory;
    ZkStreamMgrSettings streamManager;
    ZkDeviceSettings device;
    ZK::SoundEngine::ZkInitSettings engine;
    ZkPlatformInitSettings platform;
    ZkMusicSettings music;
};

// Called with a step and the settings (the step's defaults filled in) just before the step's call.
// Returns the hook set before; null removes it.
using StartupHook = void (*)(StartupStep step, StartupSettings& settings);
StartupHook SetStartupHook(StartupHook hook);
} // namespace TEAudio
