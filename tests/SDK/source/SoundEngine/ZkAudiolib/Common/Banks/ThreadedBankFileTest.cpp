// Banks read from files through the real stream manager, its blocking device and I/O thread: by
// name from the base folder when the language folder does not have them, by id ("<id>.bnk"), with
// a media block larger than the reader's buffers, and files that hold no usable bank (empty,
// missing, cut).
#include "BankTestSupport.h"

#include "SDK/source/SoundEngine/StreamMgr/StreamTestSupport.h"

#include "StreamMgr/CZkFilePackageLowLevelIOBlocking.h"
#include "ZkAudiolib/Common/Media/ZkFaultReport.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkStreamMgrModule.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace ZkBankTest;
namespace FaultReport = ZK::SoundEngine::FaultReport;

// What the engine's fault output was told (the parse runs on the test's thread).
struct Told
{
    static void Output(ZKRESULT, const char* message, uint32_t, ZkPlayingID, ZkGameObjectID)
    {
        lines.emplace_back(message);
    }
    static inline std::vector<std::string> lines;
};

class ThreadedBankFile : public BankParseTest
{
protected:
    void SetUp() override
    {
        BankParseTest::SetUp();
        UseTestKinds();
        m_streamMgr = ZK::StreamMgr::Create(ZkStreamMgrSettings{});
        ASSERT_NE(m_streamMgr, nullptr);
        ASSERT_EQ(m_lowLevelIO.Init(ZkStreamTest::DefaultDeviceSettings()), ZK_Success);
        ASSERT_EQ(m_lowLevelIO.AddBasePath(m_folder.WPath().c_str()), ZK_Success);
        ASSERT_EQ(ZK::StreamMgr::SetCurrentLanguage(L"English(US)"), ZK_Success);
    }
    void TearDown() override
    {
        for (LoadedBank* bank : m_banks)
        {
            bank->ReleaseItemList();
            bank->Destroy();
        }
        m_banks.clear();
        m_manager.Reader().Close();
        m_lowLevelIO.Term();
        if (m_streamMgr != nullptr)
            m_streamMgr->Destroy();
        BankParseTest::TearDown();
    }
    void Save(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(m_folder.Path() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ZKRESULT ParseFile(const char* name, ZkBankID bankID, LoadedBank** parsed = nullptr)
    {
        BankRequest request;
        request.bankID = bankID;
        request.fileName = const_cast<char*>(name);
        request.sourceKind = name != nullptr ? ZkBankSourceByName : ZkBankSourceByID;
        LoadedBank* bank = nullptr;
        const ZKRESULT result = m_manager.ParseBank(request, bank, ZkBankParseLoad, false, false);
        if (bank != nullptr)
            m_banks.push_back(bank);
        if (parsed != nullptr)
            *parsed = bank;
        return result;
    }

    ZkStreamTest::TempDir m_folder;
    ZK::IZkStreamMgr* m_streamMgr = nullptr;
    ZK::StreamMgr::CZkFilePackageLowLevelIOBlocking m_lowLevelIO;
};

TEST_F(ThreadedBankFile, ABankWithALargeMediaBlockReadByNameAndById)
{
    // 3 s of stereo at 48 kHz: a media block of over half a megabyte, far more than two buffers.
    const Bytes bank = WriteBank(R"({"name": "Big.bnk",
        "media": [{"id": 100, "wave": {"rate": 48000, "channels": 2, "seconds": 3, "parts": [{"tone": 440}]}},
                  {"id": 101, "wave": {"rate": 48000, "frames": 100, "parts": [{"tone": 880}]}}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX"}, {"tag": "DATA"},
          {"tag": "HIRC", "items": [{"type": "sound", "id": 200, "media": 100}, {"type": "sound", "id": 201, "media": 101}]},
          {"tag": "PLAT", "name": "Linux"}]})");
    ASSERT_GT(bank.size(), 500000u);
    Save("Big.bnk", bank);
    Save("4242.bnk", bank);
    LoadedBank* byName = nullptr;
    ASSERT_EQ(ParseFile("Big.bnk", 1, &byName), ZK_Success);
    ASSERT_EQ(m_manager.registrations.size(), 1u);
    ASSERT_EQ(byName->entryCount, 2u);
    const ZkMediaEntry second = byName->Entry(1);
    ASSERT_LE(second.offset + second.size, byName->dataSize);
    // The copied block holds exactly the bank's bytes of the second media.
    const Bytes memoryBank = bank;
    LoadedBank* inMemory = nullptr;
    ASSERT_EQ(ParseMemory(memoryBank, 3, ZkBankSourceMemoryView, &inMemory), ZK_Success);
    const uint8_t* reference = m_manager.registrations.back().data;
    EXPECT_EQ(std::memcmp(byName->dataBlock, reference, byName->dataSize), 0);
    EXPECT_EQ(Find(ZkIndexKind::Nodes, 201)->RefCount(), 2u);

    LoadedBank* byID = nullptr;
    ASSERT_EQ(ParseFile(nullptr, 4242, &byID), ZK_Success);
    EXPECT_EQ(byID->dataSize, byName->dataSize);
    EXPECT_EQ(std::memcmp(byID->dataBlock, reference, byID->dataSize), 0);
}

TEST_F(ThreadedBankFile, FilesThatHoldNoUsableBank)
{
    // The result of each fault is the parse's: a first chunk that cannot be read (an empty file,
    // which the stream manager does not even open, or one of 4 bytes) or that is not the header
    // is malformed (7), a header cut short 56, a file cut inside a later chunk header 7. The loose
    // open answers 2 for a file none of its folders holds. The fault output says what the code
    // does not: the file is empty, missing or truncated.
    struct Case
    {
        const char* file;
        const char* chunks;      // the bank writer's description but the name; null: no such file
        bool empty;              // an empty file is written
        ZKRESULT result;
        const char* told;
    };
    const Case cases[] = {
        {"Empty.bnk", nullptr, true, ZK_InvalidFile, "Empty.bnk: empty (result 7)"},
        {"Missing.bnk", nullptr, false, ZK_Fail, "Missing.bnk: file not found (result 2)"},
        {"Four.bnk", R"("chunks": [{"tag": "BKHD"}], "truncate": 4)", false, ZK_InvalidFile,
         "Four.bnk: malformed (result 7)"},
        {"NotFirst.bnk", R"("chunks": [{"tag": "PLAT", "name": "Linux"}, {"tag": "BKHD"}])", false,
         ZK_InvalidFile, "NotFirst.bnk: malformed (result 7)"},
        {"Short.bnk", R"("chunks": [{"tag": "BKHD"}], "truncate": 20)", false, ZK_ShortBankRead,
         "Short.bnk: truncated (result 56)"},
        {"Cut.bnk", R"("chunks": [{"tag": "BKHD"}, {"tag": "PLAT", "name": "Linux"}],
                       "truncate": {"chunk": 1, "offset": 3})",
         false, ZK_InvalidFile, "Cut.bnk: truncated (result 7)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (c.empty)
            Save(c.file, {});
        else if (c.chunks != nullptr)
            Save(c.file, WriteBank(std::string(R"({"name": ")") + c.file + R"(", )" + c.chunks + "}"));
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
        Told::lines.clear();
        FaultReport::SetOutput(ZkMonitorLevel_Error, &Told::Output);
        EXPECT_EQ(ParseFile(c.file, ZK::SoundEngine::GetIDFromString(stem.c_str())), c.result);
        FaultReport::SetOutput(0, nullptr);
        EXPECT_EQ(Told::lines, std::vector<std::string>{c.told});
    }
}
} // namespace

TEST_F(ThreadedBankFile, ALargeMediaBlockKeepsTheCacheLineItsBytesHaveInTheirPage)
{
    // The block is placed so that the reads from the file land in the cache line of the page that
    // their bytes have in the file; an alignment coarser than a line is kept as it is.
    constexpr uintptr_t kPage = 4096;
    ZkBankID bankID = 10;
    for (const uint32_t alignment : {16u, 64u, 256u})
    {
        const Bytes bank = WriteBank(R"({"name": "Aligned.bnk",
            "media": [{"id": 100, "wave": {"rate": 48000, "channels": 2, "seconds": 2, "parts": [{"tone": 440}]}},
                      {"id": 101, "wave": {"rate": 48000, "frames": 100, "parts": [{"tone": 880}]}}],
            "chunks": [{"tag": "BKHD", "version": 140, "alignment": )" +
                                     std::to_string(alignment) + R"(}, {"tag": "DIDX"}, {"tag": "DATA"}]})");
        ASSERT_GT(bank.size(), 300000u);
        Save("Aligned.bnk", bank);
        LoadedBank* fromFile = nullptr;
        ASSERT_EQ(ParseFile("Aligned.bnk", bankID++, &fromFile), ZK_Success) << alignment;
        LoadedBank* inMemory = nullptr;
        ASSERT_EQ(ParseMemory(bank, bankID++, ZkBankSourceMemoryView, &inMemory), ZK_Success) << alignment;
        const uint8_t* payload = m_manager.registrations.back().data;
        ASSERT_EQ(fromFile->dataSize, inMemory->dataSize);
        EXPECT_EQ(std::memcmp(fromFile->dataBlock, payload, fromFile->dataSize), 0) << alignment;

        const auto block = reinterpret_cast<uintptr_t>(fromFile->dataBlock);
        EXPECT_EQ(block % alignment, 0u) << alignment;
        const uintptr_t filePhase = static_cast<uintptr_t>(payload - bank.data()) % kPage;
        const uintptr_t ahead = (block % kPage + kPage - filePhase) % kPage;
        if (alignment <= 64)
        {
            EXPECT_LT(ahead, alignment) << "the block starts " << ahead << " bytes past its file phase";
        }
    }
}
