// The output capture writer: its WAVE header and marker chunks read back with Python's struct
// module, through a stream writer of the tests' own that writes a file directly.
#include "FileStreamWriter.h"
#include "WaveChunks.h"

#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"

#include "ZkAudiolib/Common/Capture/CaptureFileWriter.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ZK::SoundEngine;
using namespace ZkCaptureTest;

// Each test gets its own scratch folder, so every writer made through Create or Path writes the
// same capture.wav there, and Read parses whatever was last closed into named fields.
class CaptureFileWriterTest : public ZkEngineTest::EngineMemoryTest
{
protected:
    // Makes a 48000 Hz 16-bit writer through the test's own file stream factory; a null result
    // means the file could not be opened or an allocation failed.
    CaptureFileWriter* Create(ZkChannelConfig config = ZkChannelConfig(0x3102))
    {
        return CaptureFileWriter::Create(&m_factory, Path().c_str(), 48000, ZkWaveHeader::kSampleFormatInt16, config);
    }
    std::wstring Path() const
    {
        // The path is widened one char per wchar_t, the same way FileStreamWriter narrows it back
        // before it opens the file.
        const std::string path = (m_folder.Path() / "capture.wav").string();
        return std::wstring(path.begin(), path.end());
    }
    WaveFields Read() const { return ReadWaveChunks((m_folder.Path() / "capture.wav").string()); }

    ZkSoundFixtures::ScratchFolder m_folder;
    FileStreamFactory m_factory;
    // 200 samples of 2 bytes: PassSamples(m_frames.data(), 400) hands over all 400 bytes, which
    // are 100 frames at 4 bytes per stereo frame.
    const std::vector<int16_t> m_frames = std::vector<int16_t>(2 * 100, 1234); // 100 stereo frames
};

TEST_F(CaptureFileWriterTest, WithoutMarkersTheFileEndsWithItsDataAndTheRiffSizeIsDataPlus60)
{
    CaptureFileWriter* writer = Create(ZkChannelConfig::FromMask(0x60F));
    ASSERT_NE(writer, nullptr);
    // Six channels by ten frames of int16 make 120 bytes, which is what PassSamples is told and
    // what data.size must report.
    const std::vector<int16_t> sixChannels(6 * 10, -7);
    ASSERT_EQ(writer->PassSamples(sixChannels.data(), 120), ZK_Success);
    EXPECT_EQ(writer->Close(), ZK_Success);
    const WaveFields fields = Read();
    EXPECT_EQ(fields.at("riff"), "RIFF");
    EXPECT_EQ(fields.at("wave"), "WAVE");
    // With no markers the RIFF size is a fixed 60 plus the sample bytes, and the file is 8 bytes
    // longer than that: 180 and 188 here.
    EXPECT_EQ(Number(fields, "riffSize"), 120 + 60);
    EXPECT_EQ(Number(fields, "fileSize"), 68 + 120);
    EXPECT_EQ(fields.at("chunks"), "fmt,data");
    // 40 bytes of fmt: 16 of the basic format, 2 for the extension size, and the 22 extension
    // bytes checked below.
    EXPECT_EQ(Number(fields, "fmt.size"), 40);
    EXPECT_EQ(Number(fields, "fmt.tag"), 0xFFFE);
    EXPECT_EQ(Number(fields, "fmt.channels"), 6);
    EXPECT_EQ(Number(fields, "fmt.rate"), 48000);
    // blockAlign is channels times bytes per sample, 6 * 2 = 12, and bytesPerSecond is that times
    // the rate.
    EXPECT_EQ(Number(fields, "fmt.blockAlign"), 12);
    EXPECT_EQ(Number(fields, "fmt.bytesPerSecond"), 12 * 48000);
    EXPECT_EQ(Number(fields, "fmt.bits"), 16);
    EXPECT_EQ(Number(fields, "fmt.extension"), 22);
    EXPECT_EQ(Number(fields, "fmt.validBits"), 16) << "all 16 bits valid, so that WAVE readers take the file";
    EXPECT_EQ(Number(fields, "fmt.mask"), 0x60F);
    EXPECT_EQ(fields.at("fmt.subFormat"), "0100000000001000800000aa00389b71");
    EXPECT_EQ(Number(fields, "data.offset"), 60);
    EXPECT_EQ(Number(fields, "data.size"), 120);
}

// The sub-format says how the samples are read: integer PCM or IEEE float, as speaker channels or
// ambisonic B-format ones.
TEST_F(CaptureFileWriterTest, TheSubFormatNamesTheSampleTypeAndAmbisonicChannels)
{
    // The ambisonic type is shifted above a low byte of 4, as this constructor is given it.
    const ZkChannelConfig ambisonic((ZkChannelConfigType_Ambisonic << 8) | 4);
    const struct
    {
        const char* name;
        uint32_t sampleFormat;
        ZkChannelConfig config;
        long bits;
        const char* subFormat;
    } cases[] = {
        {"16-bit stereo", ZkWaveHeader::kSampleFormatInt16, ZkChannelConfig(0x3102), 16,
         "0100000000001000800000aa00389b71"},
        {"float stereo", 0, ZkChannelConfig(0x3102), 32, "0300000000001000800000aa00389b71"},
        {"16-bit ambisonic", ZkWaveHeader::kSampleFormatInt16, ambisonic, 16, "010000002107d3118644c8c1ca000000"},
        {"float ambisonic", 0, ambisonic, 32, "030000002107d3118644c8c1ca000000"},
    };
    // Each case overwrites capture.wav with a writer closed before any samples, so the RIFF size
    // stays the bare 60 and only the format fields differ; a sample format of 0 gives 32-bit
    // samples.
    for (const auto& c : cases)
    {
        CaptureFileWriter* writer =
            CaptureFileWriter::Create(&m_factory, Path().c_str(), 48000, c.sampleFormat, c.config);
        ASSERT_NE(writer, nullptr) << c.name;
        EXPECT_EQ(writer->Close(), ZK_Success) << c.name;
        const WaveFields fields = Read();
        EXPECT_EQ(fields.at("fmt.subFormat"), c.subFormat) << c.name;
        EXPECT_EQ(Number(fields, "fmt.bits"), c.bits) << c.name;
        EXPECT_EQ(Number(fields, "fmt.validBits"), c.bits) << c.name;
        EXPECT_EQ(Number(fields, "fmt.channels"), static_cast<long>(c.config.NumChannels())) << c.name;
        EXPECT_EQ(Number(fields, "riffSize"), 60) << c.name;
    }
}

// Another program's reader (scipy's) takes a float capture for float samples, each as written.
TEST_F(CaptureFileWriterTest, AFloatCaptureIsReadByAnotherReaderAsTheSamplesWritten)
{
    std::vector<float> samples(2 * 300);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(0.01f * static_cast<float>(i)) * (i % 2 == 0 ? 0.75f : -0.25f);
    const std::filesystem::path file = m_folder.Path() / "float.wav";
    ASSERT_TRUE(Capture(file, 44100, 0, ZkChannelConfig(0x3102), samples.data(),
                        static_cast<uint32_t>(samples.size() * sizeof(float))));
    const std::filesystem::path raw = m_folder.Path() / "float.raw";
    // The script writes the samples it decoded to the raw file and prints the sample type, rate,
    // channel count and frame count; 600 floats over 2 channels are 300 frames.
    const std::string told = ZkEngineTest::RunCommand(
        "/usr/bin/python3 \"" + std::string(KP_SOURCE_DIR) +
        "/tests/SDK/source/SoundEngine/ZkAudiolib/Common/Capture/wave_samples.py\" \"" + file.string() + "\" \"" +
        raw.string() + "\"");
    EXPECT_EQ(told, "float32 44100 2 300\n");
    const ZkSoundFixtures::Bytes read = ZkSoundFixtures::ReadWholeFile(raw);
    ASSERT_EQ(read.size(), samples.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(read.data(), samples.data(), read.size()), 0);
}

TEST_F(CaptureFileWriterTest, MarkersBecomeCuePointsWithLabelsAndSharedPositionsJoinTheirTexts)
{
    CaptureFileWriter* writer = Create();
    ASSERT_NE(writer, nullptr);
    // "start" plus its terminating zero is 6 bytes, an even count, so its label needs no pad.
    ASSERT_EQ(writer->AddMarker("start"), ZK_Success); // label bytes 6: no pad
    // 400 bytes are 100 stereo frames, so the next markers sit at frame 100.
    ASSERT_EQ(writer->PassSamples(m_frames.data(), 400), ZK_Success);
    ASSERT_EQ(writer->AddMarker("hit"), ZK_Success);
    // Added at the same position as "hit", it joins that cue's text instead of making a fourth
    // cue.
    ASSERT_EQ(writer->AddMarker("Both"), ZK_Success); // joined: "hitBoth", label bytes 8
    ASSERT_EQ(writer->PassSamples(m_frames.data(), 40), ZK_Success);
    // Forty more bytes are 10 frames, so this cue is at 110.
    ASSERT_EQ(writer->AddMarker("even"), ZK_Success); // label bytes 5: one pad byte
    EXPECT_EQ(writer->MarkerCount(), 3u);
    EXPECT_EQ(writer->Close(), ZK_Success);

    const WaveFields fields = Read();
    EXPECT_EQ(fields.at("chunks"), "fmt,data,cue,LIST");
    EXPECT_EQ(Number(fields, "cue.count"), 3);
    // Each cue point is 24 bytes, after a 4-byte count.
    EXPECT_EQ(Number(fields, "cue.size"), 3 * 24 + 4);
    const long positions[] = {0, 100, 110};
    for (int index = 0; index < 3; ++index)
    {
        const std::string prefix = "cue." + std::to_string(index) + ".";
        EXPECT_EQ(Number(fields, prefix + "id"), index + 1);
        EXPECT_EQ(Number(fields, prefix + "position"), positions[index]);
        EXPECT_EQ(fields.at(prefix + "chunk"), "data");
        EXPECT_EQ(Number(fields, prefix + "start"), 0);
        EXPECT_EQ(Number(fields, prefix + "block"), 0);
        // Positions and offsets are in frames, not bytes: 0, 100 and 110.
        EXPECT_EQ(Number(fields, prefix + "offset"), positions[index]);
    }
    EXPECT_EQ(fields.at("LIST.kind"), "adtl");
    EXPECT_EQ(Number(fields, "labl.count"), 3);
    EXPECT_EQ(fields.at("labl.0.text"), "start");
    EXPECT_EQ(fields.at("labl.1.text"), "hitBoth");
    EXPECT_EQ(fields.at("labl.2.text"), "even");
    // A label's size is its cue id's 4 bytes plus the text with its terminator; the pad byte is
    // not counted.
    EXPECT_EQ(Number(fields, "labl.0.size"), 6 + 4);
    EXPECT_EQ(Number(fields, "labl.2.size"), 5 + 4);
    EXPECT_EQ(Number(fields, "labl.2.pad"), 1) << "odd label bytes get a zero pad byte";
    for (int index = 0; index < 3; ++index)
    {
        EXPECT_EQ(Number(fields, "labl." + std::to_string(index) + ".terminated"), 1);
        EXPECT_EQ(Number(fields, "labl." + std::to_string(index) + ".cue"), index + 1);
    }
    // "LIST" size: 4 + (12 + 6) + (12 + 8) + (12 + 5 + 1).
    EXPECT_EQ(Number(fields, "LIST.size"), 4 + 18 + 20 + 18);
    EXPECT_EQ(Number(fields, "LIST.end"), Number(fields, "LIST.size"));
    // Both marker chunks with their 8-byte chunk headers; the RIFF size adds them to the 440
    // sample bytes and the fixed 60.
    const long markerBytes = (8 + 3 * 24 + 4) + (8 + Number(fields, "LIST.size"));
    EXPECT_EQ(Number(fields, "riffSize"), 440 + 60 + markerBytes);
    EXPECT_EQ(Number(fields, "fileSize"), 8 + Number(fields, "riffSize"));
}

TEST_F(CaptureFileWriterTest, ANameThatCannotBeOpenedMakesNoWriterAndLeavesNothingBehind)
{
    // The folder does not exist, so the stream's Open fails and Create gives no writer.
    const std::wstring missing = L"/nonexistent-folder/capture.wav";
    EXPECT_EQ(CaptureFileWriter::Create(&m_factory, missing.c_str(), 48000, 1, ZkChannelConfig(0x3102)), nullptr);
    EXPECT_EQ(CaptureFileWriter::Create(&m_factory, nullptr, 48000, 1, ZkChannelConfig(0x3102)), nullptr);
    // Failing the first allocation from the default pool, then the second, must each make Create
    // return null.
    for (uint32_t nth = 1; nth <= 2; ++nth)
    {
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_Default, nth);
        EXPECT_EQ(Create(), nullptr) << "allocation " << nth;
    }
    CaptureFileWriter* writer = Create();
    ASSERT_NE(writer, nullptr);
    {
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_Default, 1);
        // A marker whose allocation fails is not counted, and the writer can still be closed.
        EXPECT_EQ(writer->AddMarker("lost"), ZK_InsufficientMemory);
    }
    EXPECT_EQ(writer->MarkerCount(), 0u);
    EXPECT_EQ(writer->Close(), ZK_Success);
}
} // namespace
