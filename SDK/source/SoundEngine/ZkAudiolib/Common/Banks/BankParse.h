// The state of one bank parse, shared by the chunk readers of BankManager (BankParse*.cpp,
// BankChunk*.cpp). Internal to the bank manager.
#pragma once

#include "ZkAudiolib/Common/Banks/BankManager.h"

namespace ZK::SoundEngine
{
// A "HIRC" item a parse failed on: its type, and its id when the reader had it in one piece.
struct BankItemFault
{
    bool failed = false;
    uint8_t type = 0;
    bool idKnown = false;
    ZkUniqueID id = 0;
};

struct BankManager::Parse
{
    const BankRequest& request;
    LoadedBank& bank;
    uint32_t parseType;
    bool decode = false;          // prepared media are decoded (parse types 1 and 3)
    uint32_t version = 0;
    uint32_t mediaAlignment = kDefaultMediaAlignment;
    bool restricted = false;      // versions 118 to 139: media chunks only
    bool mediaDataRead = false;   // a "DATA" chunk was met
    bool mainOutputMark = false;  // a bus of this "HIRC" chunk took over the main output
    BankItemFault failedItem{};   // the "HIRC" item the parse failed on, for the fault message
    // What the fault message names where the result code says less, or null to let the code
    // speak: "truncated" when the parse failed in a chunk or item whose declared size runs past
    // the end of the bank (or the bank ended inside a chunk header), whatever result the reader
    // that stopped answered; "file not found" when the bank's file is in none of its places (the
    // open answers 2 for it, as for a file that does not open).
    const char* faultCause = nullptr;

    bool IsMemoryView() const { return request.sourceKind == ZkBankSourceMemoryView; }
};

template <typename Read>
ZKRESULT BankManager::ReadSection(uint32_t size, ZKRESULT shortResult, Read&& read)
{
    const uint8_t* body = nullptr;
    ZKRESULT result = TakeBody(size, body, shortResult);
    if (result != ZK_Success)
        return result;
    result = read(body, size);
    m_reader.ReleaseData();
    return result;
}

// The text of a refused bank version, handed to the fault output with the bank's name.
void FormatBankVersionMessage(uint32_t version, wchar_t (&text)[260]);

// Hands the fault output what is wrong with a bank a parse failed on: its name (or id), the fault
// (`cause` when given, else the text of the result) with the result, and, for an item, the item's
// type and id.
void ReportBankFault(const BankRequest& request, ZKRESULT result, const BankItemFault& item, const char* cause);
// Says that a bank file holds another bank than the one its name or id asked for (a copy of
// another bank put in its place); the bank is read all the same.
void ReportOtherBank(const BankRequest& request, ZkBankID heldBankID);
} // namespace ZK::SoundEngine
