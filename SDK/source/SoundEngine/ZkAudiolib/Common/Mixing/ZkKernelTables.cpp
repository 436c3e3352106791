/*
 * Defines the process-wide kernel table, which starts on the SSE mixer and resampler forms, and
 * refills it from the processor's features. InitMixerKernels sets the three mixer slots, the
 * interleave table and the biquad filter form; InitResamplerKernels chooses the resampler table.
 * MixerFormName reports the installed mixer by comparing the channel slot.
 */
#include "ZkKernelTables.h"

#include <Plugins/Effects/Common/BiquadFilterSimd.h>

#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

ZkKernelTables g_zkKernelTables = {
    ZkMixKernels::kSseMixer.mixChannel,
    ZkMixKernels::kSseMixer.mixNinN,
    ZkMixKernels::kSseMixer.mixOneInN,
    ZkGainKernels::MakeInterleaveTable(),
    ZkResamplerKernels::MakeSseTable(),
};

void ZkKernelTables::InitMixerKernels()
{
    const bool avx2 = ZK::ZkRuntimeEnvironmentMgr::Instance()->CanUseAvx2Kernels();
    // All three mixer slots are copied from one MixerForm, so they always belong to the same
    // instruction set.
    const ZkMixKernels::MixerForm& form = avx2 ? ZkMixKernels::kAvx2Mixer : ZkMixKernels::kSseMixer;
    g_zkKernelTables.mixChannel = form.mixChannel;
    g_zkKernelTables.mixNinN = form.mixNinN;
    g_zkKernelTables.mixOneInN = form.mixOneInN;
    g_zkKernelTables.interleave = ZkGainKernels::MakeInterleaveTable();
    // The voices' filters run in the same instruction set as the mix they feed, or wider where the
    // processor has it: their recurrence gains from longer look-ahead steps, the mix does not.
    const bool avx512 = ZK::ZkRuntimeEnvironmentMgr::Instance()->CanUseAvx512Kernels();
    // AVX-512 is tested first, so a processor with both AVX-512 and AVX2 gets the wider filter
    // form.
    BiquadUseForms(avx512 ? BiquadForms::Avx512 : avx2 ? BiquadForms::Avx2 : BiquadForms::Sse);
}

void ZkKernelTables::InitResamplerKernels()
{
    const ZK::ZkRuntimeEnvironmentMgr* registry = ZK::ZkRuntimeEnvironmentMgr::Instance();
    // The widest available form wins; SSE is the fallback.
    if (registry->CanUseAvx512Kernels())
        g_zkKernelTables.resampler = ZkResamplerKernels::MakeAvx512Table();
    else if (registry->CanUseAvx2Kernels())
        g_zkKernelTables.resampler = ZkResamplerKernels::MakeAvx2Table();
    else
        g_zkKernelTables.resampler = ZkResamplerKernels::MakeSseTable();
}

const char* ZkKernelTables::MixerFormName()
{
    // Only the channel slot is compared; any pointer other than the AVX2 one is reported as the
    // SSE name.
    return g_zkKernelTables.mixChannel == ZkMixKernels::kAvx2Mixer.mixChannel ? ZkMixKernels::kAvx2Mixer.name
                                                                              : ZkMixKernels::kSseMixer.name;
}
