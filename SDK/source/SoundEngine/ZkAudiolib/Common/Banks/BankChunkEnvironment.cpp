// The "ENVS" chunk: two groups of three environment curves, each with its enabled flag.
#include "ZkAudiolib/Common/Banks/BankParse.h"

#include "ZkAudiolib/Common/Positioning/CZkEnvCurves.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kCurveCount = CZkEnvCurves::kGroups * CZkEnvCurves::kCurvesPerGroup;
// Each curve record starts with two one-byte fields, enabled and scaling, then a u16 point count.
constexpr size_t kCurveHeaderBytes = 2 + sizeof(uint16_t);

// Walks every curve's header and points without applying anything, so a truncated chunk is refused
// with ZK_InvalidFile before any curve changes.
bool CurvesAreWhole(const uint8_t* body, uint32_t size)
{
    ZK::ZkByteCursor cursor(body, size);
    for (uint32_t curve = 0; curve < kCurveCount; ++curve)
    {
        const uint8_t* header = cursor.Take(kCurveHeaderBytes);
        if (header == nullptr)
            return false;
        const uint16_t points = ZK::LoadLittleEndian<uint16_t>(header + 2);
        if (!cursor.Skip(size_t{points} * sizeof(ZkCurvePoint)))
            return false;
    }
    return true;
}
} // namespace

ZKRESULT BankManager::ReadEnvironment(Parse&, uint32_t size)
{
    // Refuses a chunk read without a state manager or one with no body.
    if (g_pStateMgr == nullptr || size == 0)
        return ZK_Fail;
    return ReadSection(size, ZK_ShortBankRead, [](const uint8_t* body, uint32_t bodySize) {
        if (!CurvesAreWhole(body, bodySize))
            return ZK_InvalidFile;
        if (g_pEnvCurves == nullptr)
            return ZK_Fail;
        ZK::ZkByteCursor cursor(body, bodySize);
        for (uint32_t curve = 0; curve < kCurveCount; ++curve)
        {
            uint8_t enabled = 0, scaling = 0;
            uint16_t count = 0;
            cursor.Read(enabled);
            cursor.Read(scaling);
            cursor.Read(count);
            // Cannot run short here, since CurvesAreWhole already walked this same layout.
            const uint8_t* bytes = cursor.Take(size_t{count} * sizeof(ZkCurvePoint));
            // Curves are laid out group by group: with three curves per group, curve 4 is group 1,
            // index 1.
            const uint32_t group = curve / CZkEnvCurves::kCurvesPerGroup;
            const uint32_t index = curve % CZkEnvCurves::kCurvesPerGroup;
            // The flag is written before Set, so when Set fails this curve keeps its new flag and
            // earlier curves stay applied.
            g_pEnvCurves->curveEnabled[group][index] = enabled != 0 ? 1 : 0;
            // The curves take aligned points; the bank's may lie anywhere.
            auto* points = static_cast<ZkCurvePoint*>(
                ZK::MemoryMgr::Malloc(ZkMemID_Default, size_t{count} * sizeof(ZkCurvePoint) + 1));
            if (points == nullptr)
                return ZK_InsufficientMemory;
            std::memcpy(points, bytes, size_t{count} * sizeof(ZkCurvePoint));
            const ZKRESULT result = g_pEnvCurves->Set(group, index, count, points, scaling);
            ZK::MemoryMgr::Free(ZkMemID_Default, points);
            if (result != ZK_Success)
                return result;
        }
        return ZK_Success;
    });
}
} // namespace ZK::SoundEngine
