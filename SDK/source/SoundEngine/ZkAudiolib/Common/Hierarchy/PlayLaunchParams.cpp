/*
 * Keeps the play path's per-level record and the launch record's shared references. FreeArrays
 * gives back what a record holds, AddSharedRefs takes references for a plain copy, and CopyTo
 * joins a plain copy with a copy of the modulator instances of its own.
 */
#include "ZkAudiolib/Common/Hierarchy/PlayLaunchParams.h"

#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/ObjectIndex/CZkIndexedObject.h"
#include "ZkAudiolib/Common/Hierarchy/CZkNodeInstanceRecord.h"
#include "ZkAudiolib/Common/Hierarchy/CZkPlayChain.h"

namespace ZK::SoundEngine
{
void ZkPlayPath::Push(uint32_t index, bool continuous)
{
    // Depth still grows past 32 so callers see the true depth; for example, a push at depth 32
    // records nothing and only makes depth 33.
    if (depth < kMaxLevels)
    {
        indices[depth] = static_cast<uint16_t>(index);
        const uint32_t bit = 1u << depth;
        continuousMask = continuous ? continuousMask | bit : continuousMask & ~bit;
    }
    ++depth;
}

uint32_t ZkPlayPath::ContinuousDepthBelow(uint32_t below) const
{
    // Walks up from the level just above below, clamped to 32; for example, below 5 with levels 1
    // and 3 continuous checks 4, then 3, and returns 4.
    for (uint32_t level = below < kMaxLevels ? below : kMaxLevels; level-- > 0;)
    {
        if (IsContinuous(level))
            return level + 1;
    }
    return 0;
}

void PlayLaunchParams::FreeArrays()
{
    if (externalSources != nullptr)
        externalSources->Release();
    // Each pointer is cleared after its release, so a second FreeArrays gives no reference back
    // twice.
    externalSources = nullptr;
    if (playChain != nullptr)
        playChain->Release();
    playChain = nullptr;
    if (playTarget != nullptr)
        playTarget->Release();
    playTarget = nullptr;
    if (ownerRecord != nullptr)
        ownerRecord->Release();
    ownerRecord = nullptr;
    modulatorInstances.Term();
}

void PlayLaunchParams::AddSharedRefs() const
{
    if (externalSources != nullptr)
        externalSources->AddRef();
    if (playChain != nullptr)
        playChain->AddRef();
    if (playTarget != nullptr)
        playTarget->AddRef();
    if (ownerRecord != nullptr)
        ownerRecord->AddRef();
}

bool PlayLaunchParams::CopyTo(PlayLaunchParams& copy) const
{
    copy = *this;
    // The copy's instance array is reset before CopyFrom, so the copy never names the source's
    // array.
    copy.modulatorInstances = ZkModulatorInstanceArray{};
    if (modulatorInstances.Length() != 0 && copy.modulatorInstances.CopyFrom(modulatorInstances) != ZK_Success)
    {
        // No references were taken yet, so the shared pointers are cleared and the copy holds
        // nothing to free.
        copy.modulatorInstances = ZkModulatorInstanceArray{};
        copy.externalSources = nullptr;
        copy.playChain = nullptr;
        copy.playTarget = nullptr;
        copy.ownerRecord = nullptr;
        return false;
    }
    // References are taken only once the copy can no longer fail.
    AddSharedRefs();
    return true;
}
} // namespace ZK::SoundEngine
