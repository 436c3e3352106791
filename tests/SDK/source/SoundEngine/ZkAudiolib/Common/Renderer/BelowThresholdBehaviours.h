// Shared by the tests that hear what a sound does once it is no longer heard: the node's behaviour
// below the volume threshold (as the bank writer's keys), and the measures of a capture channel
// those tests read (silence, RMS, where a sound starts and ends, where a stretch lies in a
// reference play).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace ZkBelowThresholdTest
{
constexpr float kSampleTolerance = 1e-6f;

// What the node does below the threshold: its below-threshold behaviour, and for a virtual voice
// where it comes back from (the bank writer's "queue").
enum class Behaviour
{
    ContinueToPlay,
    Kill,
    VirtualFromStart,
    VirtualFromElapsedTime,
    VirtualResume,
};

inline constexpr Behaviour kAllBehaviours[] = {Behaviour::ContinueToPlay, Behaviour::Kill, Behaviour::VirtualFromStart,
                                               Behaviour::VirtualFromElapsedTime, Behaviour::VirtualResume};

inline std::string BehaviourKeys(Behaviour behaviour)
{
    switch (behaviour)
    {
    case Behaviour::ContinueToPlay: return R"("below_threshold": 0)";
    case Behaviour::Kill: return R"("below_threshold": 1)";
    case Behaviour::VirtualFromStart: return R"("below_threshold": 2, "queue": 0)";
    case Behaviour::VirtualFromElapsedTime: return R"("below_threshold": 2, "queue": 1)";
    case Behaviour::VirtualResume: return R"("below_threshold": 2, "queue": 2)";
    }
    return {};
}

// A bank of one tone with noise, seconds long, on the Effects bus with the behaviour, played by
// "Play_Sound" (sound 230, media 130, action 330); extraItems (each after a comma) follow.
inline std::string ToneSoundBank(const std::string& name, const char* seconds, Behaviour behaviour,
                                 const std::string& extraItems = "")
{
    return R"({"name": ")" + name + R"(",
        "media": [{"id": 130, "wave": {"rate": 48000, "channels": 1, "seconds": )" + seconds + R"(,
                   "parts": [{"tone": 700, "amp": 0.3}, {"noise": 0.1, "seed": 5}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [
            {"type": "sound", "id": 230, "media": 130, "bus": "Effects", "limit_flags": 16, )" +
           BehaviourKeys(behaviour) + R"(},
            {"type": "action", "id": 330, "action": "play", "target": 230},
            {"type": "event", "id": "Play_Sound", "actions": [330]})" + extraItems + "]}]}";
}

inline const char* BehaviourName(Behaviour behaviour)
{
    static const char* const names[] = {"ContinueToPlay", "Kill", "VirtualFromStart", "VirtualFromElapsedTime",
                                        "VirtualResume"};
    return names[static_cast<int>(behaviour)];
}

inline bool IsVirtual(Behaviour behaviour)
{
    return behaviour != Behaviour::ContinueToPlay && behaviour != Behaviour::Kill;
}

inline bool Silent(const std::vector<float>& samples, size_t from, size_t to)
{
    return std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(from),
                       samples.begin() + static_cast<std::ptrdiff_t>(to),
                       [](float s) { return std::fabs(s) <= kSampleTolerance; });
}

inline double Rms(const std::vector<float>& samples, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The first sample at or after `from` that sounds (the size when none does).
inline size_t StartOfSound(const std::vector<float>& samples, size_t from)
{
    while (from < samples.size() && std::fabs(samples[from]) <= kSampleTolerance)
        ++from;
    return from;
}

// The sample after the last one that sounds.
inline size_t EndOfSound(const std::vector<float>& samples)
{
    size_t end = samples.size();
    while (end > 0 && std::fabs(samples[end - 1]) <= kSampleTolerance)
        --end;
    return end;
}

// Where the stretch of `heard` at `from` lies in `reference`: its index there, or -1 when it is
// nowhere.
inline long FoundAt(const std::vector<float>& heard, const std::vector<float>& reference, size_t from, size_t count)
{
    for (size_t start = 0; start + count <= reference.size(); ++start)
    {
        bool same = true;
        for (size_t i = 0; i < count && same; ++i)
            same = std::fabs(heard[from + i] - reference[start + i]) <= kSampleTolerance;
        if (same)
            return static_cast<long>(start);
    }
    return -1;
}
} // namespace ZkBelowThresholdTest
