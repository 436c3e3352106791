// The bank manager's requests without a bank thread, through the interface calls: loads, unloads
// and clearing, their results and callbacks, and the engine without its own thread.
#include "BankManagerFixture.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"

namespace
{
using namespace ZkBankManagerTest;

class BankRequests : public BankManagerTest
{
protected:
    // The base fixture's setup runs before the manager is started, and this suite adds no teardown
    // of its own.
    void SetUp() override
    {
        BankManagerTest::SetUp();
        StartManager();
    }
};

TEST_F(BankRequests, ASecondLoadReports69AndOneUnloadRemovesTheBank)
{
    const Bytes bank = MediaBank("Twice.bnk", {{100, 64}});
    ZkBankID bankID = 0;
    // Loading from a copy fills bankID. Line-by-line, the checks that follow compare it with the
    // id made from the bank's name without its extension.
    ASSERT_EQ(LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(bank.size()), bankID), ZK_Success);
    EXPECT_EQ(bankID, GetBankIDFromString("Twice"));
    // The synchronous form reports a duplicate load as its return value, while the asynchronous
    // form below returns success and reports the duplicate through its callback.
    EXPECT_EQ(LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(bank.size()), bankID), ZK_BankAlreadyLoaded);
    int cookie = 0;
    EXPECT_EQ(LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(bank.size()), &CallbackLog::Record, &cookie,
                                 bankID),
              ZK_Success)
        << "the asynchronous form reports through its callback";
    ASSERT_EQ(CallbackLog::Calls().size(), 1u);
    EXPECT_EQ(CallbackLog::Calls()[0].result, ZK_BankAlreadyLoaded);
    EXPECT_EQ(CallbackLog::Calls()[0].id, bankID);
    EXPECT_EQ(CallbackLog::Calls()[0].cookie, &cookie);
    ASSERT_NE(FindBank(bankID), nullptr);
    // Neither duplicate load took a reference, so the count stays at the first load's 1 and a
    // single unload is enough to remove the bank.
    EXPECT_EQ(FindBank(bankID)->loadCount.load(), 1);

    EXPECT_EQ(UnloadBank(bankID, nullptr), ZK_Success);
    EXPECT_EQ(FindBank(bankID), nullptr);
    EXPECT_EQ(CopiesOf(100), 0u) << "its media left the index";
    // Once the record is gone, the same id unloads as an unknown bank would.
    EXPECT_EQ(UnloadBank(bankID, nullptr), ZK_BankNotLoaded);
}

TEST_F(BankRequests, UnloadingAnUnknownBankGives54AndAPreparedOnlyBankGives2)
{
    // An unknown bank is reported the same way whether it is named by id or by file name.
    EXPECT_EQ(UnloadBank(0x1234u, nullptr), ZK_BankNotLoaded);
    EXPECT_EQ(UnloadBank("Unknown.bnk", nullptr), ZK_BankNotLoaded);
    // Preparations cannot be made yet: the record a bank preparation would leave is made here.
    LoadedBank* prepared = LoadedBank::Create(0x5678, nullptr);
    ASSERT_NE(prepared, nullptr);
    // The record counts one preparation and one structure but no load, so an unload request finds
    // the bank without a load to drop.
    prepared->preparationCount.store(1);
    prepared->structureCount = 1;
    ASSERT_TRUE(m_manager->BankTable().InsertUnique(prepared->key, prepared));
    int cookie = 0;
    // The asynchronous unload accepts the request and reports ZK_Fail only through its callback,
    // whereas the synchronous call below returns ZK_Fail directly.
    EXPECT_EQ(UnloadBank(0x5678u, nullptr, &CallbackLog::Record, &cookie), ZK_Success);
    ASSERT_EQ(CallbackLog::Calls().size(), 1u) << "called before the call returned";
    EXPECT_EQ(CallbackLog::Calls()[0].result, ZK_Fail);
    EXPECT_EQ(UnloadBank(0x5678u, nullptr), ZK_Fail);

    // Clearing leaves it too; the manager's termination drops its preparation.
    EXPECT_EQ(ClearBanks(), ZK_Success);
    // The same pointer is still found, so clearing neither destroys the record nor replaces it.
    EXPECT_EQ(FindBank(0x5678), prepared);
}

TEST_F(BankRequests, WithoutABankThreadAnAsynchronousLoadCallsBackBeforeReturning)
{
    const Bytes bank = MediaBank("Async.bnk", {{100, 32}, {101, 48}});
    ZkBankID bankID = 0;
    int cookie = 0;
    // With no bank thread, the request is carried out inside this call.
    ASSERT_EQ(LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(bank.size()), &CallbackLog::Record, &cookie,
                                 bankID),
              ZK_Success);
    ASSERT_EQ(CallbackLog::Calls().size(), 1u);
    EXPECT_EQ(CallbackLog::Calls()[0].result, ZK_Success);
    // The callback's memory field stays null because a copy is not tied to the caller's block.
    EXPECT_EQ(CallbackLog::Calls()[0].memory, nullptr) << "a copy names no memory";
    // The cookie is registered only while its request is outstanding.
    EXPECT_FALSE(m_manager->Cookies().IsRegistered(&cookie)) << "the cookie went with its call";

    // The unload's callback, too, comes before the call returns: the caller ticked the engine.
    ASSERT_EQ(UnloadBank(bankID, nullptr, &CallbackLog::Record, &cookie), ZK_Success);
    ASSERT_EQ(CallbackLog::Calls().size(), 2u);
    EXPECT_EQ(CallbackLog::Calls()[1].id, bankID);
    EXPECT_EQ(CallbackLog::Calls()[1].result, ZK_Success);
    EXPECT_EQ(FindBank(bankID), nullptr);
}

TEST_F(BankRequests, AMemoryViewIsKeyedByItsBlockAndNamedToItsCallbacks)
{
    const Bytes bank = MediaBank("View.bnk", {{100, 32}});
    ZkBankID bankID = 0;
    // A view keeps the caller's bytes in place, so bank must outlive the bank's load.
    ASSERT_EQ(LoadBankMemoryView(bank.data(), static_cast<uint32_t>(bank.size()), bankID), ZK_Success);
    ASSERT_NE(FindBank(bankID, bank.data()), nullptr);
    // The view is indexed under its id together with its block address, so a lookup by id alone
    // finds no record.
    EXPECT_EQ(FindBank(bankID), nullptr);
    EXPECT_EQ(UnloadBank(bankID, nullptr), ZK_BankNotLoaded) << "the view is found by its block only";
    int cookie = 0;
    ASSERT_EQ(UnloadBank(bankID, bank.data(), &CallbackLog::Record, &cookie), ZK_Success);
    ASSERT_EQ(CallbackLog::Calls().size(), 1u);
    // The callback names the view's block, unlike the copy's null memory in the asynchronous load
    // test.
    EXPECT_EQ(CallbackLog::Calls()[0].memory, bank.data());
    EXPECT_EQ(FindBank(bankID, bank.data()), nullptr);
}

// Without the engine thread, the tick a synchronous unload and ClearBanks wait for is run by the
// waiting caller.
TEST_F(BankRequests, WithoutTheEngineThreadSynchronousUnloadsAndClearingReturn)
{
    UnloadAndClearWithoutTheEngineThread();
}

TEST_F(BankRequests, ClearingReleasesEveryObjectOfTheShippedBanks)
{
    // The Init bank declares the game's state groups.
    ZK::SoundEngine::CZkStateMgr states;
    ASSERT_EQ(states.Init(), ZK_Success);
    // The Init bank's state groups are read through this global, so it must be set before that
    // bank loads.
    ZK::SoundEngine::g_pStateMgr = &states;
    struct StatesGo
    {
        ZK::SoundEngine::CZkStateMgr& states;
        // The guard clears the global before terminating the manager and runs on every exit from
        // the test, including a failed ASSERT.
        ~StatesGo()
        {
            ZK::SoundEngine::g_pStateMgr = nullptr;
            states.Term();
        }
    } statesGo{states};
    // Master Audio Bus is placed at the top level with an explicit device, while Music and Effects
    // take it as their parent and leave their device at kNoDevice.
    m_buses.placements[GetIDFromString("Master Audio Bus")] = {0, 0xE611314A};
    m_buses.placements[GetIDFromString("Music")] = {GetIDFromString("Master Audio Bus")};
    m_buses.placements[GetIDFromString("Effects")] = {GetIDFromString("Master Audio Bus")};
    const Bytes init = ShippedBank("Init.bnk");
    const Bytes main = ShippedBank("Main.bnk");
    ZkBankID initID = 0;
    ZkBankID mainID = 0;
    ASSERT_EQ(LoadBankMemoryCopy(init.data(), static_cast<uint32_t>(init.size()), initID), ZK_Success);
    // The Init bank's master bus asked for the main output (message 55): the output devices' part,
    // which this engine does not run.
    m_events.Ring().DiscardMessages();
    ASSERT_EQ(LoadBankMemoryCopy(main.data(), static_cast<uint32_t>(main.size()), mainID), ZK_Success);
    EXPECT_EQ(mainID, GetBankIDFromString("Main.bnk"));
    LoadedBank* mainBank = FindBank(mainID);
    ASSERT_NE(mainBank, nullptr);
    // Every DIDX entry of the main bank was registered, and the media table holds exactly those
    // entries, with none left over from Init.bnk.
    EXPECT_EQ(mainBank->registeredMedia, mainBank->entryCount);
    EXPECT_EQ(m_manager->Media().Length(), mainBank->entryCount) << "one media per sound";
    EXPECT_GT(m_index.Table(ZkIndexKind::Events).Length(), 5u);

    ASSERT_EQ(ClearBanks(), ZK_Success);
    // The loop walks each index kind by its number, from 0 up to kIndexTableCount - 1, so an added
    // kind is checked without changing the test.
    for (uint32_t table = 0; table < kIndexTableCount; ++table)
        EXPECT_EQ(m_index.Table(static_cast<ZkIndexKind>(table)).Length(), 0u) << "table " << table;
    EXPECT_EQ(m_manager->Media().Length(), 0u);
    EXPECT_EQ(m_manager->BankTable().Length(), 0u);
}

TEST_F(BankRequests, AFailedLoadLeavesNoBankAndNoMedia)
{
    // The "DIDX" entry reaches past "DATA": the parse refuses the bank.
    const Bytes bank = WriteBank(R"({"name": "Bad.bnk", "media": [{"id": 100, "hex": "0102030405060708"}],
        "chunks": [{"tag": "BKHD"}, {"tag": "DIDX", "entries": [{"id": 100, "offset": 0, "size": 64}]},
                   {"tag": "DATA"}]})");
    ZkBankID bankID = 0;
    EXPECT_EQ(LoadBankMemoryCopy(bank.data(), static_cast<uint32_t>(bank.size()), bankID), ZK_InvalidFile);
    // A view is refused in the same way as a copy, because the bounds check runs before either
    // kind of source is kept.
    EXPECT_EQ(LoadBankMemoryView(bank.data(), static_cast<uint32_t>(bank.size()), bankID), ZK_InvalidFile);
    EXPECT_EQ(m_manager->BankTable().Length(), 0u);
    EXPECT_EQ(m_manager->Media().Length(), 0u);
}

TEST_F(BankRequests, ClearingPreparedEventsAndUnknownKindsAnswer1)
{
    // With nothing prepared, clearing succeeds.
    EXPECT_EQ(ClearPreparedEvents(), ZK_Success);
    int cookie = 0;
    const ZkUniqueID events[2] = {10, 11};
    // The request is accepted. The load's real outcome, ZK_InvalidID, arrives through the
    // callback, and the callback's id is 0 because the request names two events.
    EXPECT_EQ(PrepareEvent(Preparation_Load, events, 2, &CallbackLog::Record, &cookie), ZK_Success);
    EXPECT_EQ(PrepareEvent(Preparation_Unload, events, 1), ZK_InvalidID) << "not loaded";
    // Unpreparing a bank that was never prepared has nothing to undo and succeeds.
    EXPECT_EQ(PrepareBank(Preparation_Unload, "Some.bnk"), ZK_Success) << "nothing to unprepare";
    ASSERT_EQ(CallbackLog::Calls().size(), 1u);
    EXPECT_EQ(CallbackLog::Calls()[0].result, ZK_InvalidID);
    EXPECT_EQ(CallbackLog::Calls()[0].id, 0u) << "several events name none";
    BankRequest unknown;
    unknown.kind = 42;
    // A request of a kind the manager does not know is answered with success and no further
    // effect.
    EXPECT_EQ(m_manager->ExecuteRequest(unknown), ZK_Success);
}

TEST_F(BankRequests, ASourceReadingABankCopyKeepsTheBankUntilItStops)
{
    const ZkBankID bankID = LoadCopy(MediaBank("Held.bnk", {{100, 32}}));
    ReadingSource source(100);
    ASSERT_EQ(source.started, ZK_Success);
    EXPECT_EQ(source.bank, FindBank(bankID));
    EXPECT_EQ(source.size, 32u);
    EXPECT_EQ(source.data[0], 1);
    // Starting the source added a load reference to the bank that holds its media, and Stop gives
    // that reference back.
    EXPECT_EQ(source.bank->loadCount.load(), 2) << "the bank's own reference and the source's";
    source.Stop();
    EXPECT_EQ(FindBank(bankID)->loadCount.load(), 1);
    EXPECT_EQ(UnloadBank(bankID, nullptr), ZK_Success);
}
} // namespace

// A bank holds the settings objects it read: unloading it lets them go, so a changed bank loaded
// afterwards brings its own values.
TEST_F(BankRequests, SettingsObjectsGoWithTheirBankAndAReloadBringsItsValues)
{
    const auto settingsBank = [](float value) {
        const std::string v = std::to_string(value);
        // Each group entry carries six values, with the first and last set to the given value and
        // the rest zero. std::to_string writes 1.0f as "1.000000", which the JSON reads as 1.
        return WriteBank(R"({"name": "Settings.bnk", "chunks": [{"tag": "BKHD"}, {"tag": "STMG", "group_entries": [)"
                         R"({"id": 8, "values": [)" + v + ", 0, 0, 0, 0, " + v + R"(]}]}]})");
    };
    ZkIndexTable& table = m_index.Table(ZkIndexKind::SettingsGroups);
    const Bytes first = settingsBank(1.0f);
    ZkBankID bankID = 0;
    ASSERT_EQ(LoadBankMemoryCopy(first.data(), static_cast<uint32_t>(first.size()), bankID), ZK_Success);
    ASSERT_NE(table.Table().Find(8), nullptr);
    EXPECT_EQ(table.Table().Find(8)->RefCount(), 1u) << "the bank's reference";
    ASSERT_EQ(UnloadBank(bankID, nullptr), ZK_Success);
    // Unloading dropped the only reference, so the table is empty and the next load has to create
    // the object anew rather than reuse the old values.
    EXPECT_EQ(table.Length(), 0u) << "the object left with its bank";

    const Bytes changed = settingsBank(2.0f);
    ASSERT_EQ(LoadBankMemoryCopy(changed.data(), static_cast<uint32_t>(changed.size()), bankID), ZK_Success);
    // The lookup keeps a reference on the object it returns, and the Release at the end gives that
    // reference back.
    const ZkGroupEntryRecord* found = m_index.FindGroupEntry(8);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->values[0], 2.0f) << "the reloaded bank's values hold";
    EXPECT_EQ(found->values[5], 2.0f);
    CZkIndexedObject* object = table.Table().Find(8);
    EXPECT_EQ(object->RefCount(), 2u) << "the bank's and the finder's";
    ASSERT_EQ(UnloadBank(bankID, nullptr), ZK_Success);
    EXPECT_EQ(table.Length(), 1u) << "a plug-in's reference keeps the object after its bank";
    // The finder's Release brings the count to 0 and removes the object from the table.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(table.Length(), 0u);
}
