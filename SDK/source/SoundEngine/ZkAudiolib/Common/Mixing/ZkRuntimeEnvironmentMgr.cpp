// Processor identification with CPUID and XGETBV (see ZkRuntimeEnvironmentMgr.h).
#include <ZK/SoundEngine/Common/ZkRuntimeEnvironmentMgr.h>

#include <cpuid.h>

namespace ZK
{
namespace
{
constexpr uint32_t kLeaf1EdxSse = 1u << 25;
constexpr uint32_t kLeaf1EdxSse2 = 1u << 26;
constexpr uint32_t kLeaf1EcxSse3 = 1u << 0;
constexpr uint32_t kLeaf1EcxSsse3 = 1u << 9;
constexpr uint32_t kLeaf1EcxFma = 1u << 12;
constexpr uint32_t kLeaf1EcxSse41 = 1u << 19;
constexpr uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr uint32_t kLeaf1EcxAvx = 1u << 28;
constexpr uint32_t kLeaf1EcxF16c = 1u << 29;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
// AVX-512 counts only when all four of these leaf-7 bits are set.
constexpr uint32_t kLeaf7EbxAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31); // F, DQ, BW, VL
constexpr uint64_t kXcr0SseAndYmmState = 0x6; // XMM (bit 1) and upper YMM (bit 2) saved by the OS
constexpr uint64_t kXcr0ZmmState = 0xE0;      // opmask (bit 5), upper ZMM 0-15 (6), ZMM 16-31 (7)
// The extended leaf whose ECX gives the L2 size in KB in bits 16-31 and the line size in bytes in
// bits 0-7.
constexpr uint32_t kCacheLeaf = 0x80000006u;

uint64_t ReadXcr0()
{
    uint32_t low = 0;
    uint32_t high = 0;
    // XGETBV with ECX = 0, as inline assembly so that this file needs no -mxsave.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<uint64_t>(high) << 32) | low;
}
} // namespace

// Reads the raw CPUID registers. Each leaf is queried only when the reported maximum leaf covers
// it; a field that is not queried keeps the report's default.
ZkCpuidReport ZkCpuidReport::ReadProcessor()
{
    ZkCpuidReport report;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    report.maxStandardLeaf = eax;
    if (report.maxStandardLeaf >= 1)
    {
        __cpuid(1, eax, ebx, ecx, edx);
        report.leaf1Ecx = ecx;
        report.leaf1Edx = edx;
        if (report.maxStandardLeaf >= 7)
        {
            __cpuid_count(7, 0, eax, ebx, ecx, edx);
            report.leaf7Ebx = ebx;
        }
        // XGETBV is only valid when OSXSAVE is set, so XCR0 is read only in that case.
        if (report.leaf1Ecx & kLeaf1EcxOsxsave)
            report.xcr0 = ReadXcr0();
    }
    // Leaf 0x80000000 returns the highest extended leaf, which decides whether the cache leaf can
    // be read.
    __cpuid(0x80000000u, eax, ebx, ecx, edx);
    report.maxExtendedLeaf = eax;
    if (report.maxExtendedLeaf >= kCacheLeaf)
    {
        __cpuid(kCacheLeaf, eax, ebx, ecx, edx);
        report.leaf80000006Ecx = ecx;
    }
    return report;
}

// A pure mapping from a report to feature flags, so tests can pass in a made-up report. Without
// leaf 1, no flag is set.
uint32_t ZkRuntimeEnvironmentMgr::FlagsFromReport(const ZkCpuidReport& report)
{
    if (report.maxStandardLeaf < 1)
        return 0;
    uint32_t flags = 0;
    const uint32_t ecx = report.leaf1Ecx;
    const uint32_t edx = report.leaf1Edx;
    if (edx & kLeaf1EdxSse)
        flags |= ZK_SIMD_SSE;
    if (edx & kLeaf1EdxSse2)
        flags |= ZK_SIMD_SSE2;
    if (ecx & kLeaf1EcxSse3)
        flags |= ZK_SIMD_SSE3;
    if (ecx & kLeaf1EcxSsse3)
        flags |= ZK_SIMD_SSSE3;
    if (ecx & kLeaf1EcxSse41)
        flags |= ZK_SIMD_SSE41;

    // The AVX family needs the operating system to save both the XMM state (bit 1) and the upper
    // YMM state (bit 2). For example, xcr0 0x7 passes and 0x3 fails.
    const bool osSavesYmm = (ecx & kLeaf1EcxOsxsave) != 0 && (report.xcr0 & kXcr0SseAndYmmState) == kXcr0SseAndYmmState;
    if (osSavesYmm)
    {
        if (ecx & kLeaf1EcxAvx)
            flags |= ZK_SIMD_AVX;
        if (ecx & kLeaf1EcxF16c)
            flags |= ZK_SIMD_F16C;
        if (ecx & kLeaf1EcxFma)
            flags |= ZK_SIMD_FMA;
        if (report.leaf7Ebx & kLeaf7EbxAvx2)
            flags |= ZK_SIMD_AVX2;
        // AVX-512 also needs the opmask and ZMM state bits 5 to 7 saved (0xE0), on top of the YMM
        // state.
        if ((report.leaf7Ebx & kLeaf7EbxAvx512) == kLeaf7EbxAvx512 && (report.xcr0 & kXcr0ZmmState) == kXcr0ZmmState)
            flags |= ZK_SIMD_AVX512;
    }
    return flags;
}

ZkRuntimeEnvironmentMgr::ZkRuntimeEnvironmentMgr()
{
    DetectFeatures();
}

ZkRuntimeEnvironmentMgr* ZkRuntimeEnvironmentMgr::Instance()
{
    // A function-local static is constructed on the first call only, and the language makes that
    // construction thread-safe.
    static ZkRuntimeEnvironmentMgr registry;
    return &registry;
}

void ZkRuntimeEnvironmentMgr::DetectFeatures()
{
    DetectFeatures(ZkCpuidReport::ReadProcessor());
}

void ZkRuntimeEnvironmentMgr::DetectFeatures(const ZkCpuidReport& report)
{
    // Flags are ORed into the existing set, so detecting again adds flags and never clears one.
    m_features |= FlagsFromReport(report);
    if (report.maxExtendedLeaf >= kCacheLeaf)
    {
        // For example, ECX 0x02006040 gives 0x0200 = 512 KB of L2 and 0x40 = 64-byte lines.
        m_l2CacheSizeKB = static_cast<uint16_t>(report.leaf80000006Ecx >> 16);
        m_cacheLineSizeBytes = static_cast<uint8_t>(report.leaf80000006Ecx & 0xFFu);
    }
    else
    {
        // Processors without the cache leaf get the class's default sizes.
        m_l2CacheSizeKB = kDefaultL2CacheSizeKB;
        m_cacheLineSizeBytes = kDefaultCacheLineSizeBytes;
    }
}

void ZkRuntimeEnvironmentMgr::ApplyAvxPermission(uint8_t avxEnabled)
{
    // Detection runs first because it only adds flags. The AVX disable has to come after it, or
    // the next detection would bring the flags back.
    DetectFeatures();
    if (avxEnabled == 0)
        DisableFeatures(ZK_SIMD_AVX_FAMILY);
}
} // namespace ZK
