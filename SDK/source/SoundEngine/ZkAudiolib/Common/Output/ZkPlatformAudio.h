// The platform side of the engine's audio start-up: the platform settings the engine keeps, the
// start of the platform audio (processor features, audio format globals, the engine thread's
// wake-up event, the renderer), the engine thread's own set-up and tear-down of the system's
// component apartment and of the shared endpoint notifier, and the platform object the renderer's
// end destroys.
//
// Calling order: StorePlatformInitSettings (the engine's Init), InitPlatformAudio (last step of the
// active instances' Init), InitAudioThreadCOM first thing on the engine thread (or on the thread
// that starts an engine without a thread of its own), TermAudioThreadCOM last thing there (it ends
// the sink opener's thread, then the shared notifier, then every device), CZkAudioRenderer::Term
// (which calls DestroyDefaultObject).
//
// Threading: settings are stored once at Init and read-only afterwards; everything else runs on
// the thread that starts the engine or on the engine thread. Ownership: the stored copy and the
// wake-up event are process-wide.
#pragma once

#include "Platform/PlatformThread.h"
#include "ZkAudiolib/Common/Playback/ZkOutputSide.h"

#include <ZK/SoundEngine/Common/ZkPlatformInitSettings.h>
#include <ZK/SoundEngine/Common/ZkResult.h>

namespace ZK::SoundEngine
{
// Zeroes the record and writes the defaults; answers 4, which callers ignore.
ZKRESULT FillDefaultPlatformInitSettings(ZkPlatformInitSettings& settings);
// Keeps a copy (the defaults for none); a refill-buffer count below 2 becomes 4, and the caller's
// record gets the values kept.
void StorePlatformInitSettings(ZkPlatformInitSettings* settings);
// The settings kept (the defaults until StorePlatformInitSettings).
const ZkPlatformInitSettings& GetPlatformInitSettings();
// The platform layer's start properties of an engine thread with these settings and this name.
ZK::Platform::ThreadProperties ThreadStartProperties(const ZkThreadProperties& settings, const char* name);

// InitPlatformAudio (declared with the active instances' Init that calls it, in
// Playback/ZkOutputSide.h): 31 without a sample rate or frames per buffer (or more frames than 16
// bits hold); 2 when the wake-up event cannot be made; else the renderer's start.

// The renderer's start (Renderer/CZkAudioRenderer.h says what it does; it is defined there and
// declared here, below the renderer, for the platform audio's start). 1; 2 without the memory
// manager or the stream manager; else the failing step's result.
ZKRESULT InitRenderer();

void InitAudioThreadCOM();
void TermAudioThreadCOM();

namespace PlatformAudio
{
// Destroys the endpoint-notification factory and closes the engine thread's wake-up event.
void DestroyDefaultObject();
} // namespace PlatformAudio
} // namespace ZK::SoundEngine
