// The engine heard on a virtual speaker without its thread (each frame renders in real time on the
// test's thread, not offline: a source does not wait for its stream), its files served by a
// deferred stream device over a test hook whose reads complete at once but for the files the test
// holds back. Before each frame the test waits until the device has done the reads it asked for, as
// a real-time run has the time to.
#pragma once

#include "SDK/source/SoundEngine/StreamMgr/StreamTestSupport.h"
#include "SDK/source/SoundEngine/StreamMgr/TestDeferredHook.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Engine/EngineLifeFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"

#include "StreamMgr/CZkStreamDevice.h"

#include <ZK/SoundEngine/Common/ZkBankCalls.h>
#include <ZK/SoundEngine/Common/ZkEngineControls.h>
#include <ZK/SoundEngine/Common/ZkMusicEngine.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ZkHeldFilesTest
{
class HeldFilesEngineTest : public ZkEngineLifeTest::EngineLifeTest
{
public:
    static constexpr uint32_t kFrameSamples = 1024;
    static constexpr auto kPatience = std::chrono::seconds(20);
    static inline const std::wstring kSpeakers = L"{virtual}.speakers";

protected:

    void TearDown() override
    {
        // The engine first: the streams its sounds held go with their voices, then the stream
        // manager's end takes the device (the hook outlives both).
        if (m_musicStarted)
            ZK::MusicEngine::Term();
        ZK::SoundEngine::Term();
        EngineLifeTest::TearDown();
    }

    // Starts the engine (and the music engine when asked) over the deferred device with the game's
    // Init.bnk and the test's bank, written from its description; the bank's loose files are
    // served by their ids.
    void StartWithBank(const std::string& bankName, const std::string& description, bool withMusic)
    {
        UseVirtualSpeakersWithoutEngineThread();
        ZkDeviceSettings device = ZkStreamTest::DefaultDeviceSettings();
        device.schedulerKind = ZK_SchedulerDeferred;
        device.ioMemoryBytes = 1024 * 1024;
        device.maxTransfersInFlight = 64; // a held file's reads never keep the others' waiting
        const uint32_t id = ZK::StreamMgr::CreateDevice(device, &m_hook);
        ASSERT_NE(id, ZK_InvalidDeviceID);
        m_hook.SetDeviceId(id);
        ZK::StreamMgr::SetFileLocationResolver(&m_hook);
        m_hook.SetAutomatic(true);
        ASSERT_NO_FATAL_FAILURE(AddFiles(bankName, description));

        ASSERT_EQ(ZK::SoundEngine::Init(&settings, &platformSettings), ZK_Success);
        if (withMusic)
        {
            ASSERT_EQ(ZK::MusicEngine::Init(nullptr), ZK_Success);
            m_musicStarted = true;
        }
        ZkBankID bank = 0;
        ASSERT_EQ(ZK::SoundEngine::LoadBank("Init.bnk", bank), ZK_Success);
        ASSERT_EQ(ZK::SoundEngine::LoadBank(bankName.c_str(), bank), ZK_Success);
    }

    // One audio frame: first the reads the device asked for are done (the held files' aside),
    // then the speaker's clock makes room for one buffer, which the engine renders.
    void Frame()
    {
        ZK::StreamMgr::CZkStreamDevice* device = ZK::StreamMgr::GetDevice(0);
        ASSERT_NE(device, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        const auto done = [&]
        {
            // Nothing held: the device has read all its streams want (it may not have asked the
            // hook yet). A file held: what the hook has of the others is done.
            return m_hook.HeldTransferCount() == 0
                       ? device->IsIdle()
                       : m_hook.QueueEmpty() && device->TransfersInFlight() <= m_hook.HeldTransferCount();
        };
        while (!done())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device's reads did not complete";
            std::this_thread::yield();
        }
        m_audio->Advance(kFrameSamples);
        ASSERT_EQ(ZK::SoundEngine::RenderAudio(true), ZK_Success);
    }

    // Channel 0 of what the speaker sounded since the last call.
    std::vector<float> TakeLeft()
    {
        const ZK::Platform::VirtualEndpointCapture capture = m_audio->TakeCapture(kSpeakers);
        const size_t channels = std::max<size_t>(1, capture.channels);
        std::vector<float> left;
        for (size_t i = 0; i < capture.written.size(); i += channels)
            left.push_back(capture.written[i]);
        return left;
    }

    ZkStreamTest::TestDeferredHook m_hook;

private:
    // The game's Init.bnk and the test's bank by name, the bank's loose files by id.
    void AddFiles(const std::string& bankName, const std::string& description)
    {
        namespace fs = std::filesystem;
        const auto asChars = [](const ZkSoundFixtures::Bytes& bytes)
        { return std::vector<char>(bytes.begin(), bytes.end()); };
        const fs::path init = fs::path(KP_SOURCE_DIR) / "Trindle_Ostrel" / "Banks" / "Init.bnk";
        m_hook.AddFile(1, asChars(ZkSoundFixtures::ReadWholeFile(init)), L"Init.bnk");
        const ZkSoundFixtures::Bytes bank =
            ZkSoundFixtures::RunWriter("bank_writer.py", description, m_folder.Path(), bankName);
        ASSERT_FALSE(bank.empty());
        m_hook.AddFile(2, asChars(bank), std::wstring(bankName.begin(), bankName.end()));
        for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.Path()))
        {
            if (entry.path().extension() != ".oxm")
                continue;
            const uint32_t file = static_cast<uint32_t>(std::stoul(entry.path().stem().string()));
            m_hook.AddFile(file, asChars(ZkSoundFixtures::ReadWholeFile(entry.path())));
        }
    }

    ZkSoundFixtures::ScratchFolder m_folder;
    bool m_musicStarted = false;
};
} // namespace ZkHeldFilesTest
