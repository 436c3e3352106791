/*
 * Checks how ZkRuntimeEnvironmentMgr turns a CPUID report into SIMD flags and cache sizes, and how
 * those flags choose the mixer and resampler kernels. A table of reports, each the capable report
 * with one change, is run through FlagsFromReport and compared with the flags it should give. The
 * RuntimeEnvironment fixture feeds reports or an AVX permission into the process-wide registry,
 * calls the kernel table Init functions again and checks which forms they installed. Its TearDown
 * detects the real processor again, so no test leaves the registry or tables altered for the next.
 */
#include "KernelTestSupport.h"

#include <ZkAudiolib/Common/Mixing/ZkKernelTables.h>

#include <gtest/gtest.h>

namespace
{
using namespace ZK;

constexpr uint32_t kLeaf1EdxSseSse2 = (1u << 25) | (1u << 26);
// NoFma clears bit 12 and NoOsxsave clears bit 27 of this mask.
constexpr uint32_t kLeaf1EcxAvxFmaOsxsave = (1u << 28) | (1u << 12) | (1u << 27);
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31); // F, DQ, BW, VL
// ZmmStateNotSaved clears one bit of this value (0xE7 to 0x67), which must drop AVX-512 alone.
constexpr uint64_t kXcr0WithZmm = 0xE7;

// A processor with SSE to SSE3, AVX, FMA and AVX2 whose XCR0 of 0x7 allows AVX but not AVX-512;
// its cases expect kAllFlags.
ZkCpuidReport AvxCapableReport()
{
    ZkCpuidReport report;
    report.maxStandardLeaf = 7;
    report.leaf1Edx = kLeaf1EdxSseSse2;
    report.leaf1Ecx = kLeaf1EcxAvxFmaOsxsave | 1u /* SSE3 */;
    report.leaf7Ebx = kLeaf7EbxAvx2;
    report.xcr0 = 0x7;
    report.maxExtendedLeaf = 0x80000008u;
    // L2 size in KB in the upper 16 bits and line size in bytes in the low ones: (512 << 16) | 64
    // reads back as 512 KB and 64 bytes.
    report.leaf80000006Ecx = (512u << 16) | 64u;
    return report;
}

struct FlagsCase
{
    const char* name;
    ZkCpuidReport report;
    uint32_t expectedFlags;
};

class FlagsFromReport : public testing::TestWithParam<FlagsCase>
{
};

TEST_P(FlagsFromReport, MapsProcessorBitsToFlags)
{
    EXPECT_EQ(ZkRuntimeEnvironmentMgr::FlagsFromReport(GetParam().report), GetParam().expectedFlags);
}

// Applies change to a fresh capable report, so each case differs from it only in what its lambda
// alters.
FlagsCase Case(const char* name, void (*change)(ZkCpuidReport&), uint32_t expected)
{
    ZkCpuidReport report = AvxCapableReport();
    change(report);
    return FlagsCase{name, report, expected};
}

// kAllFlags is what the capable report yields; kSseOnly is what is left when the AVX family cannot
// be used.
constexpr uint32_t kAllFlags = ZK_SIMD_SSE | ZK_SIMD_SSE2 | ZK_SIMD_SSE3 | ZK_SIMD_AVX | ZK_SIMD_FMA | ZK_SIMD_AVX2;
constexpr uint32_t kSseOnly = ZK_SIMD_SSE | ZK_SIMD_SSE2 | ZK_SIMD_SSE3;

// The last lambda makes each case's name its test name, so names must stay unique and made only of
// letters, digits and underscores. NoStandardLeaves expects 0: with no standard leaf reported,
// even leaf 1's SSE bits are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagsFromReport,
    testing::Values(Case("Capable", [](ZkCpuidReport&) {}, kAllFlags),
                    // The processor reports AVX2 but the operating system does not save YMM state:
                    // using AVX would fault, so none of the AVX family counts.
                    Case("NoOsxsave", [](ZkCpuidReport& r) { r.leaf1Ecx &= ~(1u << 27); r.xcr0 = 0; }, kSseOnly),
                    Case("YmmStateNotSaved", [](ZkCpuidReport& r) { r.xcr0 = 0x3; }, kSseOnly),
                    Case("NoFma", [](ZkCpuidReport& r) { r.leaf1Ecx &= ~(1u << 12); }, kAllFlags & ~ZK_SIMD_FMA),
                    Case("NoStandardLeaves", [](ZkCpuidReport& r) { r.maxStandardLeaf = 0; }, 0u),
                    Case("AllSse", [](ZkCpuidReport& r) { r.leaf1Ecx |= (1u << 9) | (1u << 19) | (1u << 29); },
                         kAllFlags | ZK_SIMD_SSSE3 | ZK_SIMD_SSE41 | ZK_SIMD_F16C),
                    Case("Avx512", [](ZkCpuidReport& r) { r.leaf7Ebx |= kLeaf7EbxAvx512; r.xcr0 = kXcr0WithZmm; },
                         kAllFlags | ZK_SIMD_AVX512),
                    // Each of the four extensions is needed, and the operating system's saving of
                    // the opmask and ZMM registers.
                    Case("Avx512WithoutBw", [](ZkCpuidReport& r) { r.leaf7Ebx |= kLeaf7EbxAvx512 & ~(1u << 30); r.xcr0 = kXcr0WithZmm; },
                         kAllFlags),
                    Case("ZmmStateNotSaved", [](ZkCpuidReport& r) { r.leaf7Ebx |= kLeaf7EbxAvx512; r.xcr0 = 0x67; }, kAllFlags)),
    [](const testing::TestParamInfo<FlagsCase>& info) { return std::string(info.param.name); });

// Restores the process-wide registry to what this processor reports.
class RuntimeEnvironment : public testing::Test
{
protected:
    void TearDown() override
    {
        ZkRuntimeEnvironmentMgr* registry = ZkRuntimeEnvironmentMgr::Instance();
        // Clearing every flag, then detecting without a report, rebuilds the flags from the real
        // processor; both tables are then initialised again from them.
        registry->DisableFeatures(0xFFFFFFFFu);
        registry->DetectFeatures();
        ZkKernelTables::InitMixerKernels();
        ZkKernelTables::InitResamplerKernels();
    }
    ZkRuntimeEnvironmentMgr* registry = ZkRuntimeEnvironmentMgr::Instance();
};

TEST_F(RuntimeEnvironment, AvxTwoWithoutFmaOrOsSupportNeverInstallsAvxTwoKernels)
{
    ZkCpuidReport noFma = AvxCapableReport();
    noFma.leaf1Ecx &= ~(1u << 12);
    ZkCpuidReport noOs = AvxCapableReport();
    noOs.xcr0 = 0x3;
    for (const ZkCpuidReport& report : {noFma, noOs})
    {
        // Each pass starts from empty flags, so the second report is judged on its own.
        registry->DisableFeatures(0xFFFFFFFFu);
        registry->DetectFeatures(report);
        EXPECT_FALSE(registry->CanUseAvx2Kernels());
        ZkKernelTables::InitMixerKernels();
        EXPECT_STREQ(ZkKernelTables::MixerFormName(), "sse");
    }
}

TEST_F(RuntimeEnvironment, AvxPermissionAlsoTurnsOffTheWidestKernels)
{
    ZkCpuidReport widest = AvxCapableReport();
    widest.leaf7Ebx |= kLeaf7EbxAvx512;
    widest.xcr0 = kXcr0WithZmm;
    registry->DetectFeatures(widest);
    EXPECT_TRUE(registry->CanUseAvx512Kernels());
    // CanUseAvx512Kernels must turn false once the AVX family is disabled, without ZK_SIMD_AVX512
    // being named in the call.
    registry->DisableFeatures(ZK_SIMD_AVX_FAMILY);
    EXPECT_FALSE(registry->CanUseAvx512Kernels());
}

TEST_F(RuntimeEnvironment, DisableThenDetectRestoresAvxFlagsAndCacheDefaults)
{
    registry->DetectFeatures(AvxCapableReport());
    EXPECT_EQ(registry->GetL2CacheSizeKB(), 512);
    EXPECT_EQ(registry->GetCacheLineSizeBytes(), 64);
    registry->DisableFeatures(ZK_SIMD_AVX_FAMILY);
    EXPECT_FALSE(registry->IsFeatureSupported(ZK_SIMD_AVX2));
    EXPECT_FALSE(registry->IsFeatureSupported(ZK_SIMD_AVX));
    // IsFeatureSupported is true when any bit of the mask is set: SSE2 remains, so the pair passes
    // although AVX2 is gone.
    EXPECT_TRUE(registry->IsFeatureSupported(ZK_SIMD_SSE2 | ZK_SIMD_AVX2)) << "any bit of the mask";
    registry->DetectFeatures(AvxCapableReport());
    EXPECT_TRUE(registry->IsFeatureSupported(ZK_SIMD_AVX2));

    ZkCpuidReport oldProcessor = AvxCapableReport();
    // An extended leaf limit below 0x80000006 means the cache leaf is not read, so the defaults
    // must come back rather than the 512 KB and 64 bytes detected before.
    oldProcessor.maxExtendedLeaf = 0x80000004u;
    registry->DetectFeatures(oldProcessor);
    EXPECT_EQ(registry->GetL2CacheSizeKB(), kDefaultL2CacheSizeKB);
    EXPECT_EQ(registry->GetCacheLineSizeBytes(), kDefaultCacheLineSizeBytes);
}

TEST_F(RuntimeEnvironment, PlatformAvxSettingChoosesTheKernels)
{
    // The tables change only when their Init functions run again after the permission changes.
    registry->ApplyAvxPermission(0);
    EXPECT_FALSE(registry->IsFeatureSupported(ZK_SIMD_AVX2));
    ZkKernelTables::InitMixerKernels();
    ZkKernelTables::InitResamplerKernels();
    EXPECT_STREQ(ZkKernelTables::MixerFormName(), "sse");
    // Cell 6 stands for the whole table here; the permitted case below compares every cell.
    EXPECT_EQ(g_zkKernelTables.resampler.cells[6], ZkResamplerKernels::MakeSseTable().cells[6]);

    registry->ApplyAvxPermission(1);
    ZkKernelTables::InitMixerKernels();
    ZkKernelTables::InitResamplerKernels();
    EXPECT_STREQ(ZkKernelTables::MixerFormName(), ProcessorRunsAvx2Kernels() ? "avx2" : "sse");
    // The resampler table expected is the widest form this processor runs: AVX-512, then AVX2,
    // else SSE.
    const auto expected = ProcessorRunsAvx512Kernels() ? ZkResamplerKernels::MakeAvx512Table()
                          : ProcessorRunsAvx2Kernels() ? ZkResamplerKernels::MakeAvx2Table()
                                                       : ZkResamplerKernels::MakeSseTable();
    for (uint32_t cell = 0; cell < ZkResamplerKernels::kCells; ++cell)
        EXPECT_EQ(g_zkKernelTables.resampler.cells[cell], expected.cells[cell]) << cell;
}
} // namespace
