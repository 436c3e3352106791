// The plug-in registry under concurrency: the game (or the bank thread reading an Init bank)
// registers plug-ins and codecs while the engine's threads look them up and create instances. A
// look-up never reads a table that growth has freed, and finds every entry registered before it
// began, whole.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"

#include "ZkAudiolib/Common/Plugins/PluginLibrary.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
namespace Registry = ZK::SoundEngine::PluginRegistry;

constexpr uint32_t kCompany = 77;
constexpr uint32_t kRegistrations = 600;
constexpr uint32_t kReaders = 3;

ZK::IZkPlugin* CreateNothing(ZK::IZkPluginMemAlloc*) { return nullptr; }
void* CreateNoSource(void*) { return nullptr; }

// What a registered entry of plug-in id must hold: its data pointer names the id.
void* DataOf(uint32_t pluginID) { return reinterpret_cast<void*>(static_cast<uintptr_t>(pluginID) + 1); }

class ThreadedPluginRegistry : public ZkEngineTest::EngineMemoryTest
{
protected:
    void TearDown() override
    {
        Registry::Term();
        EngineMemoryTest::TearDown();
    }
};

TEST_F(ThreadedPluginRegistry, LookUpsWhileTheTablesGrowFindEveryEarlierEntryWhole)
{
    ASSERT_EQ(Registry::Init(nullptr), ZK_Success);
    std::atomic<uint32_t> registered{0};
    std::atomic<uint32_t> faults{0};
    std::vector<std::thread> readers;
    for (uint32_t reader = 0; reader < kReaders; ++reader)
    {
        readers.emplace_back([&] {
            ZK::MemoryMgr::InitForThread();
            for (uint32_t seen = 0; seen < kRegistrations;)
            {
                seen = registered.load(std::memory_order_acquire);
                // Every entry registered before this look-up is found, with what was registered.
                for (uint32_t pluginID = 1; pluginID <= seen; pluginID += 7)
                {
                    const ZkPluginEntry* plugin =
                        Registry::GetPluginEntry(ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, kCompany, pluginID));
                    const ZkCodecEntry* codec =
                        Registry::GetCodecEntry(ZK::ZkMakePluginKey(ZK::ZkPluginTypeCodec, kCompany, pluginID));
                    if (plugin == nullptr || plugin->data != DataOf(pluginID) || plugin->createFunc != &CreateNothing ||
                        codec == nullptr || codec->createFileSource != &CreateNoSource)
                        ++faults;
                }
                ZK::IZkPlugin* instance = nullptr;
                ZK::ZkPluginInfo info{};
                if (seen > 0 && Registry::CreatePlugin(ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, kCompany, seen),
                                                       instance, nullptr, info) != ZK_Fail)
                    ++faults; // found, and its creator gives nothing
            }
            ZK::MemoryMgr::TermForThread();
        });
    }
    for (uint32_t pluginID = 1; pluginID <= kRegistrations; ++pluginID)
    {
        ASSERT_EQ(Registry::RegisterPlugin(ZK::ZkPluginTypeEffect, kCompany, pluginID, &CreateNothing, nullptr,
                                           DataOf(pluginID)),
                  ZK_Success);
        ASSERT_EQ(Registry::RegisterCodec(kCompany, pluginID, &CreateNoSource, &CreateNoSource, nullptr, nullptr),
                  ZK_Success);
        registered.store(pluginID, std::memory_order_release);
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(faults.load(), 0u);
    EXPECT_GE(Registry::PluginCount(), kRegistrations);
    EXPECT_EQ(Registry::CodecCount(), kRegistrations + 1) << "and the built-in codec";
}

// Two threads registering the same keys at once: each key is registered once.
TEST_F(ThreadedPluginRegistry, ConcurrentRegistrationsOfOneKeyKeepOneEntry)
{
    ASSERT_EQ(Registry::Init(nullptr), ZK_Success);
    const uint32_t before = Registry::PluginCount();
    std::atomic<uint32_t> codecsAdded{0};
    auto registerAll = [&] {
        ZK::MemoryMgr::InitForThread();
        for (uint32_t pluginID = 1; pluginID <= 200; ++pluginID)
        {
            Registry::RegisterPlugin(ZK::ZkPluginTypeEffect, kCompany, pluginID, &CreateNothing, nullptr, DataOf(pluginID));
            if (Registry::RegisterCodec(kCompany, pluginID, &CreateNoSource, &CreateNoSource, nullptr, nullptr) ==
                ZK_Success)
                ++codecsAdded;
        }
        ZK::MemoryMgr::TermForThread();
    };
    std::thread first(registerAll);
    std::thread second(registerAll);
    first.join();
    second.join();
    EXPECT_EQ(Registry::PluginCount(), before + 200);
    EXPECT_EQ(codecsAdded.load(), 200u) << "the second registration of a codec key is refused (2)";
}
} // namespace
