// A bank load that fails after it has made objects gives them up the way an unload does: under the
// global engine lock, which a freed object's table lock always follows (the engine tick's order).
// The game's Init bank with three bytes appended reads its buses and then fails on the tail; the
// engine thread ticks and the bank thread loads meanwhile, so ThreadSanitizer sees both orders if a
// release ever takes the table lock first.
#include "EngineWithBanksFixture.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
using namespace ZkEngineLifeTest;

ZkSoundFixtures::Bytes InitBankWithATail()
{
    const std::filesystem::path path = std::filesystem::path(KP_SOURCE_DIR) / "Trindle_Ostrel" / "Banks" / "Init.bnk";
    ZkSoundFixtures::Bytes bank = ZkSoundFixtures::ReadWholeFile(path);
    EXPECT_FALSE(bank.empty()) << path << " is written by the build";
    bank.insert(bank.end(), {0xAB, 0xCD, 0xEF});
    return bank;
}

class ThreadedFailedBankLoad : public EngineWithBanks
{
protected:
    void SetUp() override
    {
        EngineWithBanks::SetUp();
        settings.engineThread = 1;
        settings.bankThread = 1;
    }
};

TEST_F(ThreadedFailedBankLoad, ReleasesWhatItMadeUnderTheEngineLockWhileTheEngineTicks)
{
    ASSERT_EQ(Init(&settings, &platformSettings), ZK_Success);
    const ZkSoundFixtures::Bytes broken = InitBankWithATail();
    ASSERT_FALSE(broken.empty());

    std::atomic<bool> loading{true};
    std::thread game([&] {
        ZK::MemoryMgr::InitForThread();
        while (loading.load())
        {
            RenderAudio(true);
            std::this_thread::yield();
        }
        ZK::MemoryMgr::TermForThread();
    });
    for (int load = 0; load < 4; ++load)
    {
        ZkBankID bankID = 0;
        const ZKRESULT result = LoadBankMemoryCopy(broken.data(), static_cast<uint32_t>(broken.size()), bankID);
        EXPECT_NE(result, ZK_Success) << "load " << load;
        EXPECT_NE(result, ZK_BankAlreadyLoaded) << "a failed load keeps nothing";
    }
    loading.store(false);
    game.join();

    // What the failed loads made is gone: the bank itself loads, and unloads, as it should.
    ZkBankID bankID = 0;
    ASSERT_EQ(LoadBank("Init.bnk", bankID), ZK_Success);
    EXPECT_EQ(RenderAudio(true), ZK_Success);
    EXPECT_EQ(UnloadBank("Init.bnk", nullptr), ZK_Success);
}
} // namespace
