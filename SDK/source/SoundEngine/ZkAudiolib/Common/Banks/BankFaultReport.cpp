// What the fault output is told of a bank the engine cannot use: its name, or its id when it was
// asked for by id or handed in memory, then the fault.
#include "ZkAudiolib/Common/Banks/BankParse.h"

#include "ZkAudiolib/Common/Media/ZkFaultReport.h"

#include <cstdio>

namespace ZK::SoundEngine
{
namespace
{
constexpr uint32_t kMaxBankNameChars = 280;

// "Main.bnk", "bank 123" or "bank 123 in memory".
void NameBank(const BankRequest& request, char (&name)[kMaxBankNameChars])
{
    if (request.fileName != nullptr)
        std::snprintf(name, sizeof(name), "%s", request.fileName);
    else if (request.sourceKind == ZkBankSourceMemoryView || request.sourceKind == ZkBankSourceMemoryCopy)
        std::snprintf(name, sizeof(name), "bank %u in memory", static_cast<unsigned>(request.bankID));
    else
        std::snprintf(name, sizeof(name), "bank %u", static_cast<unsigned>(request.bankID));
}
} // namespace

void ReportBankFault(const BankRequest& request, ZKRESULT result, const BankItemFault& item, const char* cause)
{
    if (!FaultReport::IsWanted())
        return;
    char name[kMaxBankNameChars];
    NameBank(request, name);
    const char* fault = cause != nullptr ? cause : FaultReport::FaultText(result);
    if (item.failed)
    {
        if (item.idKnown)
            FaultReport::Error(result, "%s: item %u of type %u is %s (result %u)", name,
                               static_cast<unsigned>(item.id), static_cast<unsigned>(item.type), fault,
                               static_cast<unsigned>(result));
        else
            FaultReport::Error(result, "%s: an item of type %u is %s (result %u)", name,
                               static_cast<unsigned>(item.type), fault, static_cast<unsigned>(result));
        return;
    }
    FaultReport::Error(result, "%s: %s (result %u)", name, fault, static_cast<unsigned>(result));
}

void ReportOtherBank(const BankRequest& request, ZkBankID heldBankID)
{
    if (!FaultReport::IsWanted())
        return;
    char name[kMaxBankNameChars];
    NameBank(request, name);
    FaultReport::Error(ZK_Success, "%s: holds bank %u, not bank %u as asked (a copy of another bank?); read all the same",
                       name, static_cast<unsigned>(heldBankID), static_cast<unsigned>(request.bankID));
}
} // namespace ZK::SoundEngine
