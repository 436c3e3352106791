// Matrices of positioned voices beyond panning: one ray handed to a destination that positions its
// objects itself, and the power shared between overlapping positions of one emitter.
#include "ZkAudiolib/Common/Positioning/CZkPositioningMath.h"

#include "ZkAudiolib/Common/Panning/SpeakerMasks.h"
#include "ZkAudiolib/Common/Panning/ZkSpeakerPan.h"

#include <algorithm>
#include <cmath>

namespace ZK::SoundEngine
{
// Records the ray's position, spread and focus in object, then scales a direct-assignment matrix
// by gain. The matrix holds input channels times the output's row stride floats; for example, 2
// input channels and a stride of 8 give 16 scaled floats.
void CZkPositioningMath::ComputeAmbisonicMatrixScaled(float gain, const ZkPositioningRay& item, ZkChannelConfig input,
                                                      ZkChannelConfig output, float* matrix, ZkObjectPlacement* object)
{
    if (object != nullptr)
        *object = ZkObjectPlacement{item.position, item.spread, item.focus};
    CZkSpeakerPan::GetDirectAssignmentMatrix(input, output, matrix);
    const size_t floats = size_t{input.NumChannels()} * ZkSpeakerMasks::RowStride(output.NumChannels());
    for (size_t index = 0; index < floats; ++index)
        matrix[index] *= gain;
}

// Turns each ray into a unit direction, width and weight in room, then multiplies each ray's
// matrix by the share NormalizePointOverlaps returns for it. The room arrays must hold rayCount
// entries.
void CZkPositioningMath::ApplyListenerVoiceGains(uint32_t rayCount, const ZkPositioningRay* items, const float* gains,
                                                 float* const* matrices, size_t floats, const ZkPointOverlapRoom& room)
{
    for (uint32_t ray = 0; ray < rayCount; ++ray)
    {
        const ZkVector& p = items[ray].position;
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A position at the origin gets a zero direction instead of a division by zero.
        room.directions[ray] =
            length > 0.0f ? ZkVector{p.x / length, p.y / length, p.z / length} : ZkVector{0.0f, 0.0f, 0.0f};
        // Flooring width and weight keeps a zero spread or a zero gain in the normalization.
        room.widths[ray] = std::max(items[ray].spread, kMinimumOverlapWidth);
        room.weights[ray] = std::max(gains[ray], kMinimumOverlapWidth);
    }
    CZkSpeakerPan::NormalizePointOverlaps(rayCount, room.directions, room.widths, room.weights, room.shares);
    for (uint32_t ray = 0; ray < rayCount; ++ray)
    {
        // A ray without a matrix still counts toward the other rays' shares.
        if (matrices[ray] == nullptr)
            continue;
        for (size_t index = 0; index < floats; ++index)
            matrices[ray][index] *= room.shares[ray];
    }
}
} // namespace ZK::SoundEngine
