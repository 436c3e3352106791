// What the render-pass and voice-start benchmarks share: the voices' bank (one bus, a looping
// 440 Hz mono 16-bit tone at 44.1 kHz with the engine's pitch range of +-600 cents, once plain and
// once with a low-pass of 40 on the 0-100 scale, about 2.4 kHz; room for 20,000 voices) and, for
// OpenAL Soft, the same tone and its sources' pitches, drawn as the engine draws ours.
#pragma once

#include "Support/OpenAlLoopbackVoices.h"
#include "Support/WrittenBank.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace RenderBench
{
constexpr uint16_t kBlockFrames = 1024;
constexpr uint32_t kSourceRate = 44100;
constexpr uint32_t kMixRate = 48000;
constexpr float kLowestCents = -600.0f;
constexpr float kHighestCents = 600.0f;
constexpr float kOpenAlGainHf = 0.25f; // OpenAL's low-pass: the gain above its reference frequency

// Events "Play_Voice" and "Play_Filtered_Voice" play the two sounds.
inline std::vector<uint8_t> VoicesBank()
{
    const std::string description = R"({"name": "RenderBench.bnk",
      "media": [{"id": 1, "wave": {"rate": 44100, "channels": 1, "frames": 44100,
                 "parts": [{"tone": 440, "amp": 0.6}]}}],
      "chunks": [{"tag": "BKHD"}, {"tag": "STMG", "max_voices": 20000, "second_voice_limit": 20000},
                 {"tag": "DIDX"}, {"tag": "DATA"},
        {"tag": "HIRC", "items": [
          {"type": "bus", "id": "Bench Bus", "device": "System"},
          {"type": "sound", "id": 10, "media": 1, "bus": "Bench Bus", "props": {"loop_count": 0},
           "ranges": {"2": [-600, 600]}},
          {"type": "sound", "id": 11, "media": 1, "bus": "Bench Bus", "props": {"loop_count": 0, "3": 40},
           "ranges": {"2": [-600, 600]}},
          {"type": "action", "id": 20, "action": "play", "target": 10},
          {"type": "action", "id": 21, "action": "play", "target": 11},
          {"type": "event", "id": "Play_Voice", "actions": [20]},
          {"type": "event", "id": "Play_Filtered_Voice", "actions": [21]}]}]})";
    return WrittenBank(description, "zk_render_bench");
}

// Sets the started engine to render blocks of kBlockFrames at kMixRate offline with the benchmarks'
// seed, and loads the voices' bank from bytes kept in `bytes`, which the engine views until its end.
inline bool LoadVoicesBank(std::vector<uint8_t>& bytes)
{
    ZK::SoundEngine::SetOfflineRenderingFrameTime(static_cast<float>(kBlockFrames) / kMixRate);
    ZK::SoundEngine::SetRandomSeed(11);
    bytes = VoicesBank();
    ZkBankID bank = 0;
    return !bytes.empty() &&
           ZK::SoundEngine::LoadBankMemoryView(bytes.data(), static_cast<uint32_t>(bytes.size()), bank) == ZK_Success;
}

#if KP_BENCH_OPENAL
// One second of the tone.
inline std::vector<int16_t> ToneSamples()
{
    std::vector<int16_t> samples(kSourceRate);
    for (uint32_t i = 0; i < kSourceRate; ++i)
        samples[i] = static_cast<int16_t>(0.6 * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / kSourceRate));
    return samples;
}

// Unpositioned: every source straight ahead, at a pitch drawn within the range.
inline std::vector<OpenAlLoopbackVoices::Voice> StraightAheadVoices(uint32_t count)
{
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> cents(kLowestCents, kHighestCents);
    std::vector<OpenAlLoopbackVoices::Voice> voices(count);
    for (OpenAlLoopbackVoices::Voice& voice : voices)
        voice = {cents(generator), 0.0f, 0};
    return voices;
}
#endif
} // namespace RenderBench
