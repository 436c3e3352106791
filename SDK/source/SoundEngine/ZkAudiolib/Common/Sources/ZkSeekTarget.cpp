/*
 * Turns a playing instance's pending seek into a frame of its media. A seek by percent scales the
 * media's duration by the float stored in the seek position. Any other seek rescales a frame count
 * at the engine's rate to the media's rate. The frame then passes through the loop math. When the
 * limit byte asks for it and markers exist, the frame snaps to the nearest marker, which passes
 * through the loop math again.
 */
#include "ZkAudiolib/Common/Sources/ZkSeekTarget.h"

#include "ZkAudiolib/Common/Media/ZkLoopMath.h"
#include "ZkAudiolib/Common/Playback/CZkPlayingInstance.h"
#include "ZkAudiolib/Common/EngineState/ZkAudioSettings.h"
#include "ZkAudiolib/Common/Media/ZkMarkerTable.h"

#include <algorithm>
#include <bit>

namespace ZK::SoundEngine
{
namespace
{
constexpr double kSecondsPerMillisecond = 0.001;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kLargestFrame = 4294967295.0;
} // namespace

uint32_t ResolveSeekTarget(const CZkPlayingInstance& instance, const ZkMarkerTable& markers, const ZkSeekMedia& media,
                           uint16_t& loopsLeft)
{
    const uint32_t rate = media.sampleRate;
    const uint32_t requested = instance.SeekPosition();
    double target = 0.0;
    if ((instance.StopByte() & CZkPlayingInstance::kSeekMask) == CZkPlayingInstance::kSeekByPercent)
    {
        const double duration = media.loops == 0 && rate != 0
                                    ? static_cast<double>(media.totalFrames) * kMillisecondsPerSecond / rate
                                    : static_cast<double>(media.durationMs);
        // For example, 2000 ms x 0.5 x 48000 Hz x 0.001 gives frame 48000.
        target = duration * std::bit_cast<float>(requested) * rate * kSecondsPerMillisecond;
    }
    else
    {
        const uint32_t engineRate = ZkAudioSettings::SampleRate();
        // For example, 96000 engine frames at 48000 Hz become 48000 frames of 24000 Hz media. A
        // zero engine rate seeks to frame 0.
        target = engineRate != 0 ? static_cast<double>(requested) * rate / engineRate : 0.0;
    }
    // The value is clamped first, because a negative or oversized double has no defined conversion
    // to uint32_t.
    const uint32_t frame = static_cast<uint32_t>(std::clamp(target, 0.0, kLargestFrame));
    uint32_t resolved = frame;
    ZkLoopMath::Resolve(frame, media.loopStart, media.loopEnd, media.loops, resolved, loopsLeft);
    if ((instance.LimitByte() & CZkPlayingInstance::kLimitSeekOption) != 0 && markers.Count() != 0)
    {
        uint32_t nearest = markers[0].position;
        uint64_t best = UINT64_MAX;
        for (uint32_t i = 0; i < markers.Count(); ++i)
        {
            const uint32_t position = markers[i].position;
            // The distances are 64-bit, so neither subtraction wraps. The strict less-than keeps
            // the first of equally near markers.
            const uint64_t distance = position > resolved ? uint64_t{position} - resolved : uint64_t{resolved} - position;
            if (distance < best)
            {
                best = distance;
                nearest = position;
            }
        }
        ZkLoopMath::Resolve(nearest, media.loopStart, media.loopEnd, media.loops, resolved, loopsLeft);
    }
    return resolved;
}
} // namespace ZK::SoundEngine
