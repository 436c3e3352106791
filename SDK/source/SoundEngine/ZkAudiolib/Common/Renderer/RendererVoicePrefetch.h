// The render walk asks for each voice's state a few voices ahead. With thousands of voices their
// state (the voice, its source, its resampling stage, its filter memory, its first connection and
// its playing instance: some 3.5 KB a voice in separate allocations) no longer stays in the cache
// from one frame to the next, and a voice that reached each object only when it needed it would
// wait for memory at every one of them (at 16,384 voices the filter's coefficient load alone was
// 6% of the frame). The state is asked for in three stages, because each stage follows pointers
// that the stage before it brought in: the voice object three voices ahead, what it points at two
// ahead, the instance (whose pointer its source holds) one ahead. Only the render walk does this:
// the lighter walks (preparation, gains, sends, the frame's end) do too little per voice to hide the
// requests: asking there, even four to twelve voices ahead, measured no faster at 16,384 voices and
// a tenth slower at 1,024 (following a voice's pointers ahead stalls on the voice not yet in).
//
// Threading: the thread that walks the voices; the prefetches are hints (they never fault) and
// read only pointers that the walk's own thread owns.
#pragma once

#include "ZkAudiolib/Common/MixGraph/CZkMixerInputContext.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkResamplingStage.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include "Platform/ZkPrefetch.h"

#include <cstdint>

namespace ZK::SoundEngine::RendererVoicePrefetch
{
// The bytes of a source read per frame: the file source, the common kind, fits in four lines.
constexpr size_t kSourceBytes = 4 * ZK::Platform::kCacheLineBytes;

inline void VoiceObject(const CZkVoice* voice)
{
    ZK::Platform::PrefetchObject(voice);
}

// What the voice points at; its object is already in the cache.
inline void VoiceParts(CZkVoice& voice)
{
    ZK::Platform::PrefetchBytes(voice.MainSource(), kSourceBytes);
    ZK::Platform::PrefetchObject(voice.FirstOutput());
    ZK::Platform::PrefetchObject(voice.ResamplingStage());
    CZkSrcLpHpFilter& filter = voice.FilterStage().Filter();
    filter.LowPass().PrefetchMemory();
    filter.HighPass().PrefetchMemory();
}

// The instance, reached through the main source (already in the cache).
inline void VoiceInstance(const CZkVoice& voice)
{
    if (const CZkVoiceSource* source = voice.MainSource())
        ZK::Platform::PrefetchObject(source->Instance());
}

// step(voice) for every voice of voices in order, the state of the voices ahead asked for first.
// step must not add or remove voices.
template <class Voices, class Step>
void ForEachVoice(Voices& voices, Step step)
{
    const uint32_t count = voices.Length();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i + 3 < count)
            VoiceObject(voices[i + 3]);
        if (i + 2 < count)
            VoiceParts(*voices[i + 2]);
        if (i + 1 < count)
            VoiceInstance(*voices[i + 1]);
        step(*voices[i]);
    }
}
} // namespace ZK::SoundEngine::RendererVoicePrefetch
