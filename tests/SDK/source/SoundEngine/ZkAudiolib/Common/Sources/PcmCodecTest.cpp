// The PCM codec over media-writer files: the format checks (the tag, the sub-format, and the fields
// that must agree with each other before a block align divides anything or the resampler reads
// configuration-many channels per frame), and decoding through a source cursor whose stream buffers end inside a
// frame.
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Containers/EngineMemoryFixture.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/Media/ChunkedStreamMgr.h"
#include "SDK/source/SoundEngine/ZkAudiolib/Common/SoundFixtures.h"

#include "ZkAudiolib/Common/Bytes/ZkByteCursor.h"
#include "ZkAudiolib/Common/Bytes/ZkWaveSubFormat.h"
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"
#include "ZkAudiolib/Common/Media/MediaHeaderParser.h"
#include "ZkAudiolib/Common/Media/ZkSourceCursor.h"
#include "ZkAudiolib/Common/Sources/CZkPcmCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace ZK::SoundEngine;
using ZkSoundFixtures::Bytes;
using ZkSoundFixtures::WriteMedia;

// Offsets in the format chunk's body.
constexpr uint32_t kChannels = 2;
// These offsets follow the WAVEFORMATEXTENSIBLE layout: tag at 0, channels at 2, rate at 4, byte
// rate at 8, block align at 12, bits at 14, extension size at 16 and valid bits at 18. The channel
// mask sits at 20, so the sub-format GUID starts at 24.
constexpr uint32_t kByteRate = 8;
constexpr uint32_t kBlockAlign = 12;
constexpr uint32_t kBits = 14;
constexpr uint32_t kExtensionSize = 16;
constexpr uint32_t kValidBits = 18;
constexpr uint32_t kSubFormat = 24;
// The writer's 32-bit float samples (IEEE float sub-format).
constexpr const char* kFloat = R"(, "float_samples": {})";

// The extra keys land after the wave object closes, as keys of the writer's top-level description.
// For example, Tone(2, 480, kFloat) gives a 48 kHz stereo 1 kHz tone of 480 frames with float
// samples.
std::string Tone(uint32_t channels, uint32_t frames, const std::string& extra = "")
{
    return R"({"wave": {"rate": 48000, "channels": )" + std::to_string(channels) + R"(, "frames": )" +
           std::to_string(frames) + R"(, "parts": [{"tone": 1000, "amp": 0.5}]})" + extra + "}";
}

// The result starts as ZK_Fail, so a Header the parser never filled reads as unparsed.
struct Header
{
    ZKRESULT parsed = ZK_Fail;
    ZkCodecHeader header;
};

// The outputs these tests never look at are passed as null. The channel word is loaded only from a
// format of at least 24 bytes; a shorter format leaves it as constructed.
Header ParseHeader(Bytes& bytes)
{
    Header result;
    ZkCodecHeader& h = result.header;
    result.parsed = MediaHeaderParser::Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), h.format, nullptr,
                                             h.loopStart, h.loopEnd, h.dataSize, h.dataOffset, nullptr, nullptr,
                                             false);
    if (result.parsed == ZK_Success && h.format.size >= 24)
        h.channelWord = ZK::LoadLittleEndian<uint32_t>(h.format.data + MediaHeaderParser::kChannelWordOffset);
    return result;
}

// The format's body in the file's bytes.
uint8_t* FormatBody(Bytes& bytes)
{
    // The walk starts at 12, past the RIFF tag, its size and the WAVE tag. Each chunk has an
    // 8-byte header and is padded to an even size, so a 17-byte chunk moves the walk on by 26.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = ZK::LoadLittleEndian<uint32_t>(bytes.data() + at + 4);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
            return bytes.data() + at + 8;
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no format chunk";
    return nullptr;
}

// Rewrites the sample layout of a format: bits per sample and block align (and the byte rate).
void SetLayout(Bytes& bytes, uint16_t bits, uint16_t blockAlign)
{
    // Both bit fields get the same value. The byte rate is recomputed for the 48000 Hz that Tone
    // always writes; for example, 24-bit mono with block align 3 gives 144000.
    uint8_t* format = FormatBody(bytes);
    ZK::StoreLittleEndian<uint16_t>(format + kBits, bits);
    ZK::StoreLittleEndian<uint16_t>(format + kValidBits, bits);
    ZK::StoreLittleEndian<uint16_t>(format + kBlockAlign, blockAlign);
    ZK::StoreLittleEndian<uint32_t>(format + kByteRate, 48000u * blockAlign);
}

// The header parse is expected to succeed, so the result returned reflects only the codec's own
// format checks. A fresh codec is made for each call.
ZKRESULT ParseFormatOf(Bytes& bytes, ZkCodecFormat& format)
{
    Header header = ParseHeader(bytes);
    EXPECT_EQ(header.parsed, ZK_Success);
    CZkPcmCodec codec;
    return codec.ParseFormat(header.header, format);
}

using PcmCodec = ZkEngineTest::EngineMemoryTest;

// Each case writes a tone with the media writer, edits fields of its format body in place, and
// expects the codec's verdict.
TEST_F(PcmCodec, RefusesFormatsWhoseFieldsDisagree)
{
    struct Case
    {
        const char* name;
        uint32_t channels;
        std::string extra;
        int bits;       // -1: as written
        int blockAlign; // -1: as written
        ZKRESULT expected;
        int subFormat = -1; // the first byte of the sub-format GUID (1 PCM, 3 float); -1: as written
        int extension = -1; // the extension size; -1: as written (22)
        const uint8_t* guid = nullptr; // the whole sub-format; null: as written
    } cases[] = {
        {"16-bit stereo", 2, "", -1, -1, ZK_Success},
        {"16-bit mono", 1, "", -1, -1, ZK_Success},
        {"32-bit float mono", 1, kFloat, -1, -1, ZK_Success},
        {"32-bit integer mono (PCM sub-format)", 1, kFloat, -1, -1, ZK_UnsupportedFormat, 1},
        {"16-bit under the float sub-format", 1, "", -1, -1, ZK_UnsupportedFormat, 3},
        {"an unknown sub-format", 1, "", -1, -1, ZK_UnsupportedFormat, 0x55},
        // Without a sub-format (the engine's short forms) the sample size says how samples are read.
        {"16-bit, an extension too short for a sub-format", 1, "", -1, -1, ZK_Success, 0x55, 10},
        {"32-bit, no extension", 1, kFloat, -1, -1, ZK_Success, 1, 0},
        {"24-bit", 1, "", 24, 3, ZK_UnsupportedFormat},
        {"24-bit without a sub-format", 1, "", 24, 3, ZK_UnsupportedFormat, -1, 0},
        {"a mask naming no speaker on stereo", 2, R"(, "channel_mask": 0)", -1, -1, ZK_Success},
        {"a configuration word of 3 channels", 3, R"(, "channel_mask": 3)", -1, -1, ZK_Success},
        {"a 1-bit mask on a 2-channel file", 2, R"(, "channel_mask": 4)", -1, -1, ZK_InvalidFile},
        {"a 2-bit mask on a 3-channel file", 3, R"(, "channel_mask": 5)", -1, -1, ZK_InvalidFile},
        {"plain PCM", 2, R"(, "variant": "plain_pcm")", -1, -1, ZK_UnsupportedFormat},
        {"block align 0", 2, "", -1, 0, ZK_InvalidFile},
        {"block align 6 for 16-bit stereo", 2, "", -1, 6, ZK_InvalidFile},
        {"a 3-bit mask on a 2-channel file", 2, R"(, "channel_mask": 7)", -1, -1, ZK_InvalidFile},
        {"32-bit float stereo", 2, kFloat, -1, -1, ZK_Success},
        // Ambisonic B-format: the engine's own capture of an ambisonic bus.
        {"16-bit ambisonic", 4, "", -1, -1, ZK_Success, -1, -1, ZK::ZkWaveSubFormat::kAmbisonicPcm},
        {"float ambisonic", 4, kFloat, -1, -1, ZK_Success, -1, -1, ZK::ZkWaveSubFormat::kAmbisonicIeeeFloat},
        {"16-bit under the ambisonic float sub-format", 4, "", -1, -1, ZK_UnsupportedFormat, -1, -1,
         ZK::ZkWaveSubFormat::kAmbisonicIeeeFloat},
        {"32-bit under the ambisonic integer sub-format", 4, kFloat, -1, -1, ZK_UnsupportedFormat, -1, -1,
         ZK::ZkWaveSubFormat::kAmbisonicPcm},
        {"ambisonic channels of no order (10)", 10, R"(, "channel_mask": 0)", -1, -1, ZK_InvalidFile, -1, -1,
         ZK::ZkWaveSubFormat::kAmbisonicPcm},
        {"no channels", 0, "", -1, -1, ZK_InvalidFile},
    };
    // The edits run in a fixed order: channels, layout, the sub-format's first byte, the extension
    // size, then the whole GUID. A case giving a GUID therefore overrides any single-byte
    // sub-format edit.
    for (const Case& c : cases)
    {
        // The writer is asked for mono when a case wants no channels; the channel field is zeroed
        // afterwards.
        Bytes bytes = WriteMedia(Tone(c.channels == 0 ? 1 : c.channels, 480, c.extra));
        ASSERT_FALSE(bytes.empty()) << c.name;
        if (c.channels == 0)
            ZK::StoreLittleEndian<uint16_t>(FormatBody(bytes) + kChannels, 0);
        // When only one of bits or block align is given, the other is read back and rewritten
        // unchanged. The byte rate is still recomputed by SetLayout.
        if (c.bits >= 0 || c.blockAlign >= 0)
        {
            uint8_t* format = FormatBody(bytes);
            const uint16_t bits = c.bits >= 0 ? static_cast<uint16_t>(c.bits) : ZK::LoadLittleEndian<uint16_t>(format + kBits);
            const uint16_t blockAlign =
                c.blockAlign >= 0 ? static_cast<uint16_t>(c.blockAlign) : ZK::LoadLittleEndian<uint16_t>(format + kBlockAlign);
            SetLayout(bytes, bits, blockAlign);
        }
        // Only the GUID's first byte changes; the remaining fifteen stay as written.
        if (c.subFormat >= 0)
            FormatBody(bytes)[kSubFormat] = static_cast<uint8_t>(c.subFormat);
        if (c.extension >= 0)
            ZK::StoreLittleEndian<uint16_t>(FormatBody(bytes) + kExtensionSize, static_cast<uint16_t>(c.extension));
        if (c.guid != nullptr)
            std::memcpy(FormatBody(bytes) + kSubFormat, c.guid, ZK::ZkWaveSubFormat::kBytes);
        ZkCodecFormat format;
        EXPECT_EQ(ParseFormatOf(bytes, format), c.expected) << c.name;
        // Ambisonic samples play as the ambisonic configuration of their channels, whatever the mask.
        if (c.guid != nullptr && c.expected == ZK_Success)
        {
            // The expected word puts the ambisonic type above the low 8 bits and the channel count
            // below them; 4 channels give (Ambisonic << 8) | 4.
            EXPECT_EQ(format.channelConfig.word, (ZkChannelConfigType_Ambisonic << 8) | c.channels) << c.name;
        }
    }
    // A mask naming no speaker: the samples' channels play as an anonymous configuration.
    Bytes unassigned = WriteMedia(Tone(2, 480, R"(, "channel_mask": 0)"));
    ZkCodecFormat format;
    ASSERT_EQ(ParseFormatOf(unassigned, format), ZK_Success);
    // A stereo file with mask 0 must map to the anonymous configuration of 2 channels, not a
    // speaker layout.
    EXPECT_EQ(format.channelConfig.word, ZkChannelConfig::Anonymous(2).word);
}

TEST_F(PcmCodec, TheFormatWordTotalsAndLoopBytes)
{
    // A 16-bit stereo frame is 4 bytes. Loop frames 100..1099 should give bytes 400 and 4400 after
    // the data start, since the end byte lies one frame past the last looped frame.
    Bytes bytes = WriteMedia(Tone(2, 4800, R"(, "loop_points": {"start": 100, "end": 1099, "play_count": 0})"));
    Header header = ParseHeader(bytes);
    ASSERT_EQ(header.parsed, ZK_Success);
    CZkPcmCodec codec;
    ZkCodecFormat format;
    ASSERT_EQ(codec.ParseFormat(header.header, format), ZK_Success);
    EXPECT_EQ(format.sampleRate, 48000u);
    EXPECT_EQ(format.channelConfig.word, ZkChannelConfig::kStereoWord);
    // That is 16 | 256 = 272.
    EXPECT_EQ(format.formatWord, 16u | 4u << 6);
    EXPECT_EQ(format.totalFrames, 4800u);
    EXPECT_EQ(format.loopStartByte, header.header.dataOffset + 400u);
    EXPECT_EQ(format.loopEndByte, header.header.dataOffset + 4400u);
    // 48000 frames per second times 4 bytes, divided by 1000, gives 192.
    EXPECT_FLOAT_EQ(format.bytesPerMs, 192.0f);

    ZkCodecHeader noLoop = header.header;
    // A loop end of 0 means the media has no loop points, so the loop covers all 4800 × 4 = 19200
    // bytes.
    noLoop.loopEnd = 0;
    ASSERT_EQ(codec.ParseFormat(noLoop, format), ZK_Success);
    EXPECT_EQ(format.loopStartByte, noLoop.dataOffset);
    EXPECT_EQ(format.loopEndByte, noLoop.dataOffset + 4800u * 4u) << "the whole media loops";
    // Data that ends two bytes into a frame: the loop goes back after the last whole frame, so
    // the torn frame's bytes are never joined to the loop's first ones in the partial block.
    ZkCodecHeader tornTail = noLoop;
    // 19202 bytes hold 4800 whole frames plus 2 torn bytes.
    tornTail.dataSize = 4800u * 4u + 2u;
    ASSERT_EQ(codec.ParseFormat(tornTail, format), ZK_Success);
    EXPECT_EQ(format.totalFrames, 4800u);
    EXPECT_EQ(format.loopEndByte, noLoop.dataOffset + 4800u * 4u) << "the loop ends on a whole frame";

    ZkCodecHeader pastTheData = header.header;
    // Frame 4800 is one past the last frame, 4799, so its end byte, 19204, would lie beyond the
    // 19200 bytes of data.
    pastTheData.loopEnd = 4800;
    EXPECT_EQ(codec.ParseFormat(pastTheData, format), ZK_InvalidFile) << "a loop end past the data";
    ZkCodecHeader empty = header.header;
    // Three bytes are less than one 4-byte frame.
    empty.dataSize = 3;
    EXPECT_EQ(codec.ParseFormat(empty, format), ZK_InvalidFile) << "no whole frame";
    ZkCodecHeader shortFormat = header.header;
    shortFormat.format.size = CZkPcmCodec::kFormatBytes - 1;
    EXPECT_EQ(codec.ParseFormat(shortFormat, format), ZK_InvalidFile);
    // The parsed header's format points into the file's bytes, so zeroing the rate field at body
    // offset 4 reaches ParseFormat without a reparse.
    ZK::StoreLittleEndian<uint32_t>(FormatBody(bytes) + 4, 0);
    EXPECT_EQ(codec.ParseFormat(header.header, format), ZK_InvalidFile) << "rate 0: no bytes per millisecond";
}

TEST_F(PcmCodec, ABufferEndingInsideAFrameDeliversItsWholeFramesThenTheFrameAcrossBuffers)
{
    // 1000 stereo 16-bit frames make 4000 bytes of data.
    Bytes bytes = WriteMedia(Tone(2, 1000));
    Header header = ParseHeader(bytes);
    ASSERT_EQ(header.parsed, ZK_Success);
    const uint32_t dataOffset = header.header.dataOffset;
    ZkSourceTest::ChunkedStreamMgr streams;
    // The first buffer ends two bytes into frame 10 of the data, the second four bytes later.
    streams.chunks = {dataOffset + 42, 1000, 1u << 20};
    ZkMediaRef media;
    media.Init();
    ZkSourceDescription description;
    description.media = &media;
    description.kind = kSourceKindInMemory;
    description.memory = bytes.data();
    description.memorySize = static_cast<uint32_t>(bytes.size());
    ZkSourceCursor cursor;
    ASSERT_EQ(cursor.Open(description), ZK_Success);
    const uint8_t* head = nullptr;
    uint32_t headBytes = 0;
    ASSERT_EQ(cursor.GetData(head, headBytes, false), ZK_DataReady) << "the header's buffer";
    EXPECT_EQ(headBytes, dataOffset + 42);
    // The layout is 192 bytes per millisecond, data from dataOffset to its end 4000 bytes later,
    // and 4-byte frames.
    cursor.SetLayout(ZkCursorLayout{192.0f, dataOffset, dataOffset + 4000, dataOffset + 4000, 4});
    // The seek target is inside the header's buffer, which already holds the first 42 data bytes.
    ASSERT_EQ(cursor.Seek(dataOffset, 1), ZK_PartialSuccess) << "the data starts in the buffer held";

    CZkPcmCodec codec;
    ZkCodecFormat format;
    ASSERT_EQ(codec.ParseFormat(header.header, format), ZK_Success);
    ZkDecodedFrames frames;
    // Of 1024 frames asked for, only the 10 whole frames in the first 40 bytes come back. They
    // point straight into that buffer, and the 2 leftover bytes are held by the codec.
    ASSERT_EQ(codec.Decode(cursor, 1024, frames, false), ZK_DataReady);
    EXPECT_EQ(frames.frames, 10u) << "the whole frames first";
    EXPECT_EQ(frames.data, bytes.data() + dataOffset);
    EXPECT_EQ(codec.PartialBytes(), 2u);
    codec.Release(cursor);
    // Releasing after the torn frame's bytes were copied out returns the whole first buffer to the
    // stream.
    EXPECT_EQ(streams.last->released, 1u) << "the buffer used up went back";

    // Frame 10 joins the 2 held bytes with the first 2 bytes of the 1000-byte buffer. It must
    // equal data bytes 40..43.
    ASSERT_EQ(codec.Decode(cursor, 1024, frames, false), ZK_DataReady);
    ASSERT_EQ(frames.frames, 1u) << "then the frame from the tail and the next head";
    EXPECT_NE(frames.data, bytes.data() + dataOffset + 40) << "assembled in the partial block";
    EXPECT_EQ(std::memcmp(frames.data, bytes.data() + dataOffset + 40, 4), 0);
    codec.Release(cursor);

    // After those 2 bytes the second buffer has 998 left: 249 frames and another torn frame at
    // data byte 1040. The loop therefore also crosses a buffer edge inside a frame, and every
    // piece must match the file at delivered × 4.
    uint32_t delivered = 11;
    while (delivered < 1000)
    {
        ASSERT_EQ(codec.Decode(cursor, 1024, frames, false), ZK_DataReady) << delivered;
        EXPECT_EQ(std::memcmp(frames.data, bytes.data() + dataOffset + delivered * 4, frames.frames * 4), 0);
        delivered += frames.frames;
        codec.Release(cursor);
    }
    EXPECT_EQ(delivered, 1000u);
    // After all 1000 frames the codec reports the end rather than an empty ready buffer.
    EXPECT_EQ(codec.Decode(cursor, 1024, frames, false), ZK_NoMoreData);
    cursor.ReleaseStream();
    // Releasing the cursor's stream must leave no stream of the manager open.
    EXPECT_EQ(streams.alive, 0);
}
} // namespace
