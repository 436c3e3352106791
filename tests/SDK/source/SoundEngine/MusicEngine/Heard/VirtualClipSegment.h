// The segment of the tests of a music clip back from virtual: two streamed tracks, A and B, whose
// files (media 151 and 152) hold the same samples, a tone with noise, so that no two stretches are
// alike and every stretch tells where in the media it lies. B has a virtual-voice setting
// (skip-time or resume) and its events mute and unmute it; muted, its voice falls below the volume
// threshold.
//
// A test plays the segment twice: once untouched (the reference: both tracks in step, every sample
// twice A's part) and once with B muted for a second. A's part is the same in both plays, so what
// the second capture holds beyond it is B's part: before the mute, and from B's return to the end
// once its look-ahead of silence is over, it must be A's part again, sample for sample. A part
// that is the reference's some samples away says by how much B is out of step.
#pragma once

#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/Renderer/CZkAudioRenderer.h"
#include "ZkAudiolib/Common/Sources/CZkVoiceSource.h"
#include "ZkAudiolib/Common/Voice/CZkVoice.h"

#include <ZK/SoundEngine/Common/ZkTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ZkVirtualClipTest
{
constexpr ZkUniqueID kPlaySegment = 960;
constexpr ZkUniqueID kMuteB = 961;
constexpr ZkUniqueID kUnmuteB = 962;
constexpr ZkUniqueID kTrackB = 652;
constexpr uint32_t kMediaA = 151;
constexpr uint32_t kMediaB = 152;
constexpr uint32_t kFrameSamples = 1024;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMuteFrame = 40;     // 0.85 s into the play
constexpr uint32_t kVirtualFrames = 47; // 1 s
constexpr uint32_t kPlayFrames = 180;   // of a 4 s segment
constexpr uint32_t kGlideFrames = 2;    // a gain change glides over a frame
constexpr float kTolerance = 1e-6f;

// Below-threshold behaviours of a node (the bank writer's "queue").
constexpr int kSkipTime = 1;
constexpr int kResume = 2;

inline std::string Track(ZkUniqueID id, uint32_t media, int lookAheadMs, const std::string& codec,
                         const std::string& more)
{
    return R"({"type": "music_track", "id": )" + std::to_string(id) +
           R"(, "bus": "Master Audio Bus", "look_ahead_ms": )" + std::to_string(lookAheadMs) +
           R"(, "sources": [{"source": )" + std::to_string(media) + R"(, "codec": ")" + codec +
           R"(", "stream_type": 2}], "clips": [{"subtrack": 0, "source": )" + std::to_string(media) +
           R"(, "position_ms": 0.0, "duration_ms": 4000.0}])" + more + "}";
}

// The bank "VirtualClip.bnk"; codec "pcm" or "adpcm".
inline std::string VirtualClipBank(const std::string& codec, int lookAheadMs, int behaviour)
{
    const std::string wave = (codec == "adpcm" ? R"("encoding": "adpcm", )" : "") +
                             std::string(R"("wave": {"rate": 48000, "channels": 1, "seconds": 4.0,
                                 "parts": [{"tone": 700, "amp": 0.3}, {"noise": 0.1, "seed": 5}]})");
    // B's own below-threshold setting (limit flag 0x10): virtual, with the case's behaviour.
    const std::string virtualB = R"(, "limit_flags": 16, "below_threshold": 2, "queue": )" + std::to_string(behaviour);
    return R"({"name": "VirtualClip.bnk",
        "streamed": [{"id": )" + std::to_string(kMediaA) + ", " + wave + R"(}, {"id": )" + std::to_string(kMediaB) +
           ", " + wave + R"(}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"}, {"tag": "HIRC", "items": [)" +
           Track(651, kMediaA, lookAheadMs, codec, "") + ", " +
           Track(kTrackB, kMediaB, lookAheadMs, codec, virtualB) + R"(,
            {"type": "music_segment", "id": 650, "bus": "Master Audio Bus", "children": [651, )" +
           std::to_string(kTrackB) + R"(], "duration_ms": 4000.0, "grid": {"tempo": 120.0, "own": 1},
             "markers": [{"id": 6501, "position_ms": 0.0}, {"id": 6502, "position_ms": 4000.0}]},
            {"type": "action", "id": 750, "action": "play", "target": 650},
            {"type": "event", "id": )" + std::to_string(kPlaySegment) + R"(, "actions": [750]},
            {"type": "action", "id": 751, "action": "set_gain", "target": )" + std::to_string(kTrackB) +
           R"(, "props": {"11": 0.0}},
            {"type": "event", "id": )" + std::to_string(kMuteB) + R"(, "actions": [751]},
            {"type": "action", "id": 752, "action": "reset_gain", "target": )" + std::to_string(kTrackB) + R"(},
            {"type": "event", "id": )" + std::to_string(kUnmuteB) + R"(, "actions": [752]}]}]})";
}

// A look-ahead in samples as the track context counts it: rounded up to whole frames.
inline size_t LookAheadSamples(int lookAheadMs)
{
    const size_t samples = static_cast<size_t>(lookAheadMs) * kSampleRate / 1000;
    return (samples + kFrameSamples - 1) / kFrameSamples * kFrameSamples;
}

// Muted, B is below the volume threshold and its voice is virtual: a B that sounded on silently
// would be in step on its return whatever the return does.
inline void ExpectBVirtual()
{
    using ZK::SoundEngine::CZkAudioRenderer;
    const ZK::SoundEngine::CZkPlayingInstance* b = nullptr;
    for (uint32_t i = 0; i < CZkAudioRenderer::VoiceCount() && b == nullptr; ++i)
    {
        const ZK::SoundEngine::CZkVoice* voice = CZkAudioRenderer::VoiceAt(i);
        if (voice->MainSource() != nullptr && voice->MainSource()->Instance() != nullptr &&
            voice->MainSource()->Instance()->GetNodeID() == kTrackB)
            b = voice->MainSource()->Instance();
    }
    ASSERT_NE(b, nullptr) << "B's clip has no voice";
    EXPECT_TRUE(b->IsCountedVirtual()) << "B did not go virtual below the threshold";
}

// Where B's part from sample `from` on is A's part from a sample some way off: the samples B
// sounds ahead of A (0 in step), or a text saying it is nowhere within a second and a half.
inline std::string SamplesAhead(const std::vector<float>& b, const std::vector<float>& a, size_t from)
{
    constexpr long kLongestShift = 72000;
    constexpr size_t kWindow = 512;
    const size_t count = std::min(kWindow, b.size() - from);
    for (long shift = 0; shift <= kLongestShift; shift = shift > 0 ? -shift : 1 - shift)
    {
        const long start = static_cast<long>(from) + shift;
        if (start < 0 || static_cast<size_t>(start) + count > a.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < count && same; ++i)
            same = std::fabs(b[from + i] - a[static_cast<size_t>(start) + i]) <= kTolerance;
        if (same)
            return std::to_string(shift) + " samples ahead of A";
    }
    return "nothing of A's within " + std::to_string(kLongestShift) + " samples";
}

// The second play (heard) against the reference, channel 0 of each from the post on: B in step
// before its mute (from sample comparedFrom on), silent while muted, and back at full gain silent
// until it comes back, no later than latestReturn, then in step to the end of the play.
inline void ExpectBackInStep(const std::vector<float>& reference, const std::vector<float>& heard, size_t latestReturn,
                             size_t comparedFrom = 0)
{
    ASSERT_EQ(heard.size(), reference.size());
    ASSERT_GT(heard.size(), size_t{kPlayFrames} * kFrameSamples);
    std::vector<float> a(reference.size());
    std::vector<float> b(reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
    {
        a[i] = 0.5f * reference[i];
        b[i] = heard[i] - a[i];
    }
    const size_t mute = size_t{kMuteFrame} * kFrameSamples;
    const size_t back = size_t{kMuteFrame + kVirtualFrames} * kFrameSamples;
    const size_t end = size_t{kPlayFrames} * kFrameSamples;
    ASSERT_TRUE(std::any_of(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(mute),
                            [](float s) { return std::fabs(s) > kTolerance; }))
        << "the segment was not heard before B's mute";

    for (size_t i = comparedFrom; i < mute; ++i)
        ASSERT_NEAR(b[i], a[i], kTolerance) << "before the mute, at sample " << i;
    for (size_t i = mute + size_t{kGlideFrames} * kFrameSamples; i < back; ++i)
        ASSERT_NEAR(b[i], 0.0f, kTolerance) << "B sounds while muted, at sample " << i;

    size_t returned = back + size_t{kGlideFrames} * kFrameSamples;
    while (returned < end && std::fabs(b[returned]) <= kTolerance)
        ++returned;
    ASSERT_LE(returned, latestReturn) << "B came back late (back at " << back << ")";
    for (size_t i = returned; i < end; ++i)
        if (std::fabs(b[i] - a[i]) > kTolerance)
            FAIL() << "B out of step from sample " << i << " (back at " << back << ", heard from " << returned
                   << "): it sounds " << SamplesAhead(b, a, i);
}
} // namespace ZkVirtualClipTest
