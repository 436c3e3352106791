// The ADPCM source over writer-made media, judged by ffmpeg's decode of the standard twin: from
// memory, from a loose file and from a loose file whose first bytes are in the bank, in stream
// buffers of chosen sizes (ending inside blocks), with loops, seeks, markers, virtual periods and
// the malformed headers it must refuse.
#include "AdpcmTestSupport.h"

#include "ZkAudiolib/Common/EngineState/EngineSettings.h"
#include "ZkAudiolib/Common/Sources/CZkSrcFileAdpcm.h"

#include <cstring>

namespace
{
using namespace ZkSourceTest;
using ZkSoundFixtures::WriteMedia;

using AdpcmSource = AdpcmSourceTest;

// 60 ADPCM blocks of 64 frames each, so 3840 frames, which is 80 ms at 48 kHz. The loop from 640
// to 2559 spans blocks 10 to 39 inclusive: 1920 frames, or 40 ms.
constexpr uint32_t kFrames = 64 * 60;
constexpr const char* kLoop = R"(, "loop_points": {"start": 640, "end": 2559})";

// The cast is only valid for sources made from ADPCM media. It gives the tests access to accessors
// such as PartialBytes, StreamFlags and LoopsLeft, which the base interface lacks.
CZkSrcFileAdpcm& AsAdpcm(SourcePtr& source)
{
    return static_cast<CZkSrcFileAdpcm&>(*source);
}

TEST_F(AdpcmSource, EveryStorageDeliversFfmpegsDecodeWithTheLoopUnrolled)
{
    struct Case
    {
        uint32_t channels;
        uint32_t storage; // 0 in memory, 1 loose file with a prefetch copy, 2 loose file
        // The sizes of the successive stream buffers. A buffer of 170 or 333 bytes ends inside a
        // block, and the zero entry in {100, 0, 700} hands over a buffer with no data.
        std::vector<uint32_t> chunks;
        uint32_t blockSize;
        uint16_t loops;
    } cases[] = {
        {1, 0, {1u << 20}, 1, 1},        {2, 0, {1u << 20}, 1, 3},        {2, 0, {1000}, 1, 2},
        {1, 2, {170, 1000, 333}, 1, 1},  {2, 2, {170, 1000, 333}, 1, 3},  {2, 2, {2048}, 512, 3},
        {1, 1, {2048}, 512, 1},          {2, 1, {2048}, 512, 3},          {2, 1, {100, 0, 700}, 1, 2},
    };
    // The ffmpeg reference and the writer's media are made once per channel count. Only the cases
    // with that channel count run against them.
    for (uint32_t channels : {1u, 2u})
    {
        const std::vector<int16_t> decoded = FfmpegDecode(48000, channels, kFrames);
        // The decode is interleaved, so stereo returns kFrames × 2 samples.
        ASSERT_EQ(decoded.size(), size_t{kFrames} * channels);
        const Bytes bytes = WriteMedia(AdpcmWave(48000, channels, kFrames, kLoop));
        const uint32_t dataOffset = FindData(bytes).offset;
        for (const Case& c : cases)
        {
            if (c.channels != channels)
                continue;
            // Every case sets the stream shape and loop count before PlayStored and MakeSource, so
            // the new source sees them.
            streams.chunks = c.chunks;
            streams.blockSize = c.blockSize;
            instance->SetLoopCount(c.loops);
            // A prefetch copy ending 17 bytes into the fourth block.
            PlayStored(c.storage, bytes, dataOffset + 36 * channels * 3 + 17);
            SourcePtr source = MakeSource();
            ASSERT_NE(source, nullptr);
            ASSERT_EQ(StartReady(*source), ZK_Success) << c.storage;
            std::vector<int16_t> samples;
            EXPECT_EQ(ReadAll(*source, samples), ZK_NoMoreData);
            // The expected output repeats frames 640 to 2559 once per loop count. For example,
            // loops 3 gives 640 + 3 × 1920 + 1280 = 7680 frames. Loops 1 gives the decode
            // unchanged.
            EXPECT_EQ(samples, Unrolled(decoded, channels, 640, 2559, c.loops))
                << "channels " << channels << " storage " << c.storage << " chunk " << c.chunks[0] << " loops "
                << c.loops;
        }
    }
    // By now every source made in the loop has been dropped, so no stream may remain open.
    EXPECT_EQ(streams.alive, 0);
}

TEST_F(AdpcmSource, PredictiveMediaDeliverTheWritersDecoderModel)
{
    for (uint32_t channels : {1u, 2u})
    {
        // A variant tagged 0x8311 is judged against the writer's own decoder model (ModelDecode),
        // not ffmpeg. It is read from memory and from a loose file.
        const std::string wave = AdpcmWave(44100, channels, 64 * 20, "", "adpcm_8311");
        const Bytes bytes = WriteMedia(wave);
        for (uint32_t storage : {0u, 2u})
        {
            streams.chunks = {500};
            PlayStored(storage, bytes);
            SourcePtr source = MakeSource();
            ASSERT_EQ(StartReady(*source), ZK_Success);
            EXPECT_EQ(AsAdpcm(source).FormatTag(), 0x8311);
            EXPECT_EQ(source->Format().sampleRate, 44100u);
            std::vector<int16_t> samples;
            EXPECT_EQ(ReadAll(*source, samples), ZK_NoMoreData);
            EXPECT_EQ(samples, ModelDecode(wave)) << channels << " " << storage;
        }
    }
}

// Most broken headers must give ZK_InvalidFile. A loop end of exactly 3840, one past the last
// frame index 3839, gives ZK_Fail instead. A mask of 0 on stereo is accepted.
TEST_F(AdpcmSource, MalformedHeadersAndLoopsFailTheStart)
{
    struct Case
    {
        const char* name;
        std::string extra;
        uint32_t channels;
        ZKRESULT expected;
    } cases[] = {
        {"plain PCM tag", R"(, "fault": "tag_1")", 1, ZK_InvalidFile},
        {"extensible tag", R"(, "fault": "tag_fffe")", 2, ZK_InvalidFile},
        {"block align 0", R"(, "fault": "block_align_0")", 2, ZK_InvalidFile},
        {"block align 35 x channels", R"(, "fault": "block_align_35")", 2, ZK_InvalidFile},
        {"no channels", R"(, "fault": "channels_0")", 1, ZK_InvalidFile},
        {"a three-channel configuration on stereo", R"(, "fault": "config_3ch")", 2, ZK_InvalidFile},
        {"a one-channel mask on stereo", R"(, "channel_mask": 4)", 2, ZK_InvalidFile},
        {"(starts) a mask naming no speaker on stereo", R"(, "channel_mask": 0)", 2, ZK_Success},
        {"rate 0", R"(, "fault": "rate_0")", 1, ZK_InvalidFile},
        {"a 16-byte fmt", R"(, "fault": "fmt_16")", 1, ZK_InvalidFile},
        {"a loop inside one block", R"(, "loop_points": {"start": 10, "end": 50})", 1, ZK_InvalidFile},
        {"a loop end past the data", R"(, "loop_points": {"start": 64, "end": 4000})", 1, ZK_InvalidFile},
        {"a loop end at the frame count", R"(, "loop_points": {"start": 0, "end": 3840})", 1, ZK_Fail},
    };
    // Loop count 0 is used for every case. The duration test below reports it as infinite looping.
    instance->SetLoopCount(0);
    for (const Case& c : cases)
    {
        const Bytes bytes = WriteMedia(AdpcmWave(48000, c.channels, kFrames, c.extra));
        // Each header is tried both from memory (0) and as a loose file (2).
        for (uint32_t storage : {0u, 2u})
        {
            streams.chunks = {4096};
            PlayStored(storage, bytes);
            SourcePtr source = MakeSource();
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(StartReady(*source), c.expected) << c.name << " storage " << storage;
        }
    }
    EXPECT_EQ(streams.alive, 0);
}

TEST_F(AdpcmSource, AHeaderBeyondTheFirstBufferOrThePrefetchCopyFailsTheStart)
{
    // Storage 2 with one 2048-byte buffer: a header that does not fit in that buffer yields
    // ZK_HeaderIncomplete rather than a wait for more data.
    const Bytes longHeader = WriteMedia(AdpcmWave(48000, 1, kFrames, R"(, "fault": "header_beyond")"));
    streams.chunks = {2048};
    PlayStored(2, longHeader);
    SourcePtr streamed = MakeSource();
    EXPECT_EQ(StartReady(*streamed), ZK_HeaderIncomplete);

    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    PlayStored(1, bytes, 40); // the copy ends inside "fmt "
    SourcePtr prefetched = MakeSource();
    EXPECT_EQ(StartReady(*prefetched), ZK_HeaderIncomplete);

    // No loose file; a memory stream without memory.
    StreamLooseFile(77);
    SourcePtr missing = MakeSource();
    EXPECT_EQ(StartReady(*missing), ZK_FileNotFound);
    // Made directly as an in-memory source and started with a null pointer and length 0, so there
    // is no media to parse.
    SourcePtr noMemory(CZkVoiceSource::Create(kSourceKindInMemory, kAdpcmKey, instance));
    EXPECT_EQ(noMemory->StartOnce(nullptr, 0), ZK_NoDataReady);
    // All four sources are released first, so the alive count checks that each one closed its
    // stream.
    for (SourcePtr* made : {&streamed, &prefetched, &missing, &noMemory})
        made->reset();
    EXPECT_EQ(streams.alive, 0);
}

TEST_F(AdpcmSource, DataThatEndsInsideABlockPlaysItsWholeBlocks)
{
    // Stereo reference: the expected slices below take c.frames × 2 interleaved samples.
    const std::vector<int16_t> decoded = FfmpegDecode(48000, 2, kFrames);
    struct Case
    {
        const char* fault;
        uint16_t loops;
        ZKRESULT end;
        uint32_t frames;
    } cases[] = {
        // The file is cut 10 bytes into its last block: the blocks before it, then a failure.
        {"cut_inside_block", 1, ZK_Fail, kFrames - 64},
        // Half a block more than the blocks: never decoded, every pass loops the whole blocks.
        {"half_block", 3, ZK_NoMoreData, kFrames},
    };
    for (const Case& c : cases)
    {
        const Bytes bytes = WriteMedia(AdpcmWave(48000, 2, kFrames, R"(, "fault": ")" + std::string(c.fault) + "\""));
        for (uint32_t storage : {0u, 2u})
        {
            streams.chunks = {1000};
            instance->SetLoopCount(c.loops);
            PlayStored(storage, bytes);
            SourcePtr source = MakeSource();
            ASSERT_EQ(StartReady(*source), ZK_Success);
            std::vector<int16_t> samples;
            EXPECT_EQ(ReadAll(*source, samples), c.end) << c.fault << " " << storage;
            // For cut_inside_block, c.frames is 3776 frames, the 59 whole blocks. For half_block,
            // it is all 3840 frames.
            const std::vector<int16_t> whole(decoded.begin(), decoded.begin() + c.frames * 2);
            // The "loop" spans the whole kept range. With half_block and loops 3, the 3840 frames
            // therefore play three times back to back.
            EXPECT_EQ(samples, Unrolled(whole, 2, 0, c.frames - 1, c.loops)) << c.fault << " " << storage;
        }
    }
}

TEST_F(AdpcmSource, EngineBuffersSmallerThanABlockStillGetWholeBlocks)
{
    // The engine buffer is 32 frames, half of one 64-frame block.
    SetAudioFormatGlobals(48000, 32);
    const std::vector<int16_t> decoded = FfmpegDecode(48000, 1, kFrames);
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    PlayFromMemory(bytes);
    SourcePtr source = MakeSource();
    ASSERT_EQ(Start(*source), ZK_Success);
    std::vector<int16_t> samples;
    EXPECT_EQ(ReadAll(*source, samples, 32), ZK_NoMoreData);
    // Even with 32-frame requests, the decode space holds a whole block of 64 frames, and the
    // output still matches ffmpeg frame for frame.
    EXPECT_EQ(AsAdpcm(source).DecodeCapacity(), 64u);
    EXPECT_EQ(samples, decoded);
}

TEST_F(AdpcmSource, AStreamBufferEndingInsideABlockGivesTheWholeBlocksThenTheSplitOne)
{
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    const uint32_t dataOffset = FindData(bytes).offset;
    // The first buffer holds the header and 2.5 blocks; the next 1000 bytes.
    streams.chunks = {dataOffset + 90, 1000};
    PlayStored(2, bytes);
    SourcePtr source = MakeSource();
    ASSERT_EQ(StartReady(*source), ZK_Success);
    ZkPipelineBuffer first;
    first.maxFrames = 1024;
    ASSERT_EQ(source->GetBuffer(first), ZK_DataReady);
    // Only the two complete blocks are decoded: 2 × 64 = 128 frames. The 18 bytes of the split
    // block are kept back.
    EXPECT_EQ(first.validFrames, 128u);
    EXPECT_EQ(AsAdpcm(source).PartialBytes(), 18u);
    source->ReleaseBuffer();
    ZkPipelineBuffer second;
    second.maxFrames = 1024;
    ASSERT_EQ(source->GetBuffer(second), ZK_DataReady);
    // The split block, then whole blocks up to the engine's buffer of 16 blocks.
    EXPECT_EQ(second.validFrames, 1024u);
    // The second buffer starts at frame 128, right after the first. So the split block is
    // completed from the held 18 bytes plus 18 new ones, and nothing is skipped. That takes 18 +
    // 15 × 36 = 558 of the 1000 bytes.
    EXPECT_EQ(second.position.positionSamples, 128u);
    source->ReleaseBuffer();
    // The rest of the 1000 bytes: 1000 - 18 - 15 x 36 = 442, 12 blocks and 10 bytes.
    ZkPipelineBuffer third;
    third.maxFrames = 1024;
    ASSERT_EQ(source->GetBuffer(third), ZK_DataReady);
    // 442 bytes hold 12 whole 36-byte blocks, giving 768 frames. The 10 leftover bytes wait for
    // the next stream buffer.
    EXPECT_EQ(third.validFrames, 12u * 64);
    EXPECT_EQ(AsAdpcm(source).PartialBytes(), 10u);
}

TEST_F(AdpcmSource, StopLoopingAfterTheStreamWrappedPlaysWhatTheStreamReadAhead)
{
    const std::vector<int16_t> decoded = FfmpegDecode(48000, 2, kFrames);
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 2, kFrames, kLoop));
    const uint32_t dataOffset = FindData(bytes).offset;
    for (uint32_t storage : {0u, 1u, 2u})
    {
        streams.chunks = {3000};
        // Loop count 0 keeps the source looping until StopLooping is called.
        streams.blockSize = 1;
        instance->SetLoopCount(0);
        // Storage 1 gets a 1000-byte prefetch copy; the other storages ignore this length.
        PlayStored(storage, bytes, dataOffset + 1000);
        SourcePtr source = MakeSource();
        ASSERT_EQ(StartReady(*source), ZK_Success);
        // Play on until the stream has wrapped to the loop start while the pass before is still
        // being played (its bytes up to the loop end are held).
        std::vector<int16_t> samples;
        bool wrapped = false;
        // The loop is capped at 200 buffers. It stops once at least 640 + 2 × 1920 = 4480 stereo
        // frames have played and the stream reports kWrapped.
        for (int call = 0; call < 200 && !wrapped; ++call)
        {
            ZkPipelineBuffer buffer;
            buffer.maxFrames = 1024;
            ASSERT_EQ(source->GetBuffer(buffer), ZK_DataReady);
            const auto* data = static_cast<const int16_t*>(buffer.data);
            samples.insert(samples.end(), data, data + buffer.validFrames * 2);
            source->ReleaseBuffer();
            wrapped = samples.size() >= size_t{640 + 2 * 1920} * 2 &&
                      (AsAdpcm(source).StreamFlags() & CZkSrcFileStream::kWrapped) != 0;
        }
        ASSERT_TRUE(wrapped);
        // Counts the loop passes begun so far. For example, 5000 frames played gives 1 + (5000 −
        // 640) / 1920 = 1 + 2 = 3.
        const uint32_t passes = 1 + static_cast<uint32_t>((samples.size() / 2 - 640) / 1920);
        ASSERT_EQ(source->StopLooping(), ZK_Success);
        EXPECT_EQ(ReadAll(*source, samples), ZK_NoMoreData);
        // A memory stream goes on after the loop end; a file's next pass is on its way and plays.
        EXPECT_EQ(samples, Unrolled(decoded, 2, 640, 2559, passes + (storage != 0 ? 1 : 0))) << storage;
    }
}

TEST_F(AdpcmSource, MarkersGoToTheVoicesArrayAtTheirExactFrame)
{
    // 4032 frames are 63 blocks. The cue at 4031 sits on the very last frame.
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, 4032, R"(, "cues": [{"id": 1, "position": 10, "label": "ten"},
        {"id": 7, "position": 1500}, {"id": 9, "position": 4031, "label": "last"}])"));
    const BufferWalk walk = WalkFromMemory(bytes, 4, 1024);
    EXPECT_EQ(walk.results.back(), ZK_NoMoreData);
    ASSERT_EQ(walk.markers.size(), 3u);
    // Each entry is {buffer index, frame within that buffer, cue id}, with 1024-frame buffers. For
    // example, 1500 falls in buffer 1 at frame 1500 − 1024 = 476.
    const uint32_t expected[][3] = {{0, 10, 1}, {1, 1500 - 1024, 7}, {3, 4031 - 3072, 9}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(walk.markers[i].buffer, expected[i][0]);
        EXPECT_EQ(walk.markers[i].frame, expected[i][1]) << "the exact frame";
        EXPECT_EQ(walk.markers[i].id, expected[i][2]);
    }
    // Only the last cue's label is checked; cue 7 was written without one.
    EXPECT_EQ(walk.markers[2].label, "last");
}

TEST_F(AdpcmSource, SeeksRestartAtTheirBlockAndLeaveTheRestToTheVoice)
{
    // The media runs at 24 kHz while the engine runs at 48 kHz. So 3000 engine samples are 1500
    // media frames, and 3000 samples take 62.5 ms in the time-based seek.
    const std::vector<int16_t> decoded = FfmpegDecode(24000, 1, kFrames);
    const Bytes bytes = WriteMedia(AdpcmWave(24000, 1, kFrames, R"(, "cues": [{"id": 1, "position": 1000},
        {"id": 2, "position": 2000}], "loop_points": {"start": 640, "end": 2559})"));
    struct Case
    {
        uint32_t engineSamples; // at the engine's rate, twice the media's
        bool snap;
        bool percent;
        uint16_t loops;
        ZKRESULT result;
        // target is the media frame the seek resolves to. The last case, 7680 engine samples, is
        // 3840 frames, one past the data, so the start fails.
        uint32_t target;
    } cases[] = {
        {3000, false, false, 1, ZK_Success, 1500},
        {3000, true, false, 1, ZK_Success, 1000},  // 1000 and 2000 lie as far: the earlier wins
        {2 * 3000, false, false, 2, ZK_Success, 1080}, // the second pass: 640 + (3000 - 640) mod 1920
        {0, false, true, 1, ZK_Success, 1920},     // half of 3840 frames
        {2 * 3840, false, false, 1, ZK_Fail, 0},   // past the end
    };
    for (uint32_t storage : {0u, 2u})
        for (const Case& c : cases)
        {
            streams.chunks = {700};
            instance->SetLoopCount(c.loops);
            PlayStored(storage, bytes);
            if (c.percent)
                instance->SeekToPercent(0.5f, false);
            else if (c.snap)
                instance->SeekToTime(static_cast<float>(c.engineSamples) * 1000.0f / 48000.0f, true);
            else
                instance->SeekToSamples(c.engineSamples);
            SourcePtr source = MakeSource();
            EXPECT_EQ(StartReady(*source), c.result) << c.engineSamples;
            if (c.result != ZK_Success)
                continue;
            // The source restarts at the start of the target's block and the voice drops the rest.
            // For example, target 1500 restarts at 1472 and skips 28 frames; target 1080 restarts
            // at 1024 and skips 56.
            const uint32_t restart = c.target / 64 * 64;
            EXPECT_EQ(instance->SeekPosition(), c.target - restart) << "the frames the voice skips";
            ZkPipelineBuffer buffer;
            buffer.maxFrames = 64;
            ASSERT_EQ(source->GetBuffer(buffer), ZK_DataReady);
            EXPECT_EQ(buffer.position.positionSamples, restart);
            // Compares the first 64 mono frames (64 × 2 bytes) of the restart block with the
            // ffmpeg decode at that frame.
            EXPECT_EQ(std::memcmp(buffer.data, decoded.data() + restart, 64 * 2), 0) << c.engineSamples;
        }
}

TEST_F(AdpcmSource, LeavingVirtualModeRestartsAtTheStartTheSkippedTimeOrWhereItStopped)
{
    const std::vector<int16_t> decoded = FfmpegDecode(48000, 1, kFrames);
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    struct Case
    {
        uint32_t behaviour;
        uint32_t from; // the first frame after the virtual period
    } cases[] = {
        {kVirtualModeFromStart, 0},
        {kVirtualModeSkipTime, (1024 + 1200) / 64 * 64},
        {kVirtualModeResume, 1024},
    };
    for (uint32_t storage : {0u, 2u})
        for (const Case& c : cases)
        {
            streams.chunks = {1500};
            PlayStored(storage, bytes);
            SourcePtr source = MakeSource();
            ASSERT_EQ(StartReady(*source), ZK_Success);
            ZkPipelineBuffer buffer;
            buffer.maxFrames = 1024;
            // One 1024-frame buffer is played before the virtual period, so Resume restarts at
            // frame 1024.
            ASSERT_EQ(source->GetBuffer(buffer), ZK_DataReady);
            source->ReleaseBuffer();
            source->EnterVirtual(c.behaviour);
            if (c.behaviour == kVirtualModeSkipTime)
            {
                uint32_t frames = 1200;
                EXPECT_EQ(source->SkipFrames(frames), ZK_DataReady);
                // While virtual, the source accounts for all 1200 frames requested.
                EXPECT_EQ(frames, 1200u);
            }
            ASSERT_EQ(source->LeaveVirtual(c.behaviour, false), ZK_Success);
            std::vector<int16_t> samples;
            EXPECT_EQ(ReadAll(*source, samples), ZK_NoMoreData);
            EXPECT_EQ(samples, std::vector<int16_t>(decoded.begin() + c.from, decoded.end()))
                << c.behaviour << " " << storage;
        }
}

TEST_F(AdpcmSource, DurationCountsEveryLoopAndSkipsStopAtTheLoopEnd)
{
    // An envelope of two points: 0 at frame 0, 100 at frame 1000 (offset 0.5).
    const std::string envelope = "02000000" "0000003f" "00000000" "0000" "e8030000" "6400";
    const Bytes bytes =
        WriteMedia(AdpcmWave(48000, 1, kFrames, std::string(kLoop) + R"(, "engine_chunk": ")" + envelope + "\""));
    // Loop count 3 means the 40 ms loop plays three times. The duration is therefore the 80 ms of
    // media plus two extra passes.
    PlayFromMemory(bytes);
    instance->SetLoopCount(3);
    SourcePtr source = MakeSource();
    ASSERT_EQ(Start(*source), ZK_Success);
    EXPECT_TRUE(source->UsesMediaMemory()) << "the envelope lies in the media's memory";
    EXPECT_FLOAT_EQ(source->GetEnvelopeValue(), -0.5f);
    EXPECT_FLOAT_EQ(source->GetDuration(), 80.0f + 2 * 40.0f);
    uint32_t frames = 3000;
    EXPECT_EQ(source->SkipFrames(frames), ZK_DataReady);
    // The skip stops at the loop end: frames 0 to 2559 are 2560 frames. Play then wraps to frame
    // 640 with 2 passes left.
    EXPECT_EQ(frames, 2560u) << "up to the loop end";
    EXPECT_EQ(AsAdpcm(source).PlayPosition(), 640u);
    EXPECT_FLOAT_EQ(source->GetEnvelopeValue(), -64.5f) << "at the loop start, 640 of the 1000 frames up";
    EXPECT_EQ(AsAdpcm(source).LoopsLeft(), 2u);
    instance->SetLoopCount(1);
    frames = 5000;
    ASSERT_EQ(source->StopLooping(), ZK_Success);
    EXPECT_EQ(source->SkipFrames(frames), ZK_NoMoreData);
    // After StopLooping, the skip runs from 640 to the end: 3840 − 640 = 3200 frames, fewer than
    // the 5000 asked, hence ZK_NoMoreData.
    EXPECT_EQ(frames, kFrames - 640) << "the last pass ends at the media's end";
    instance->SetLoopCount(0);
    EXPECT_FLOAT_EQ(source->GetDuration(), 0.0f) << "infinite";
}

TEST_F(AdpcmSource, TheBufferingGateHoldsUntilTheStreamHoldsItsNominalBuffering)
{
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    ASSERT_TRUE(instance->WaitsForBuffering());
    streams.chunks = {2048};
    // A nominal buffering of 1 MB exceeds the whole media, so filling the stream alone never opens
    // the gate.
    streams.nominalBuffering = 1u << 20;
    PlayStored(2, bytes);
    SourcePtr source = MakeSource();
    EXPECT_EQ(Start(*source), ZK_NotReadyYet) << "the header is read, the stream is filling up";
    EXPECT_EQ(Start(*source), ZK_NotReadyYet);
    ZkPipelineBuffer held;
    held.maxFrames = 1024;
    EXPECT_EQ(source->GetBuffer(held), ZK_NoDataReady) << "the gate";
    EXPECT_EQ(held.validFrames, 0u);
    // The gate also opens once the stream reports it has reached the end of its file.
    streams.last->bufferingStatus = ZK_NoMoreData; // the stream has read to the end of its file
    EXPECT_EQ(Start(*source), ZK_Success);
    streams.last->bufferingStatus = ZK_DataReady;
    // Lowering the nominal buffering lets the rest of the reads flow without being held again.
    streams.last->nominalBuffering = 1024;
    std::vector<int16_t> samples;
    EXPECT_EQ(ReadAll(*source, samples), ZK_NoMoreData);
    EXPECT_EQ(samples, ModelDecode(AdpcmWave(48000, 1, kFrames))) << "nothing lost while it waited";
}

TEST_F(AdpcmSource, OfflineRenderingNeverWaitsForBufferingButWaitsForEveryBuffer)
{
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    // Only EXPECT checks follow, so the reset at the end runs even when a check fails.
    g_offlineRendering = 1;
    streams.chunks = {2048};
    // The same 1 MB nominal buffering that holds the gate in the test above does not hold the
    // start here.
    streams.nominalBuffering = 1u << 20;
    PlayStored(2, bytes);
    SourcePtr source = MakeSource();
    EXPECT_EQ(Start(*source), ZK_Success);
    EXPECT_TRUE(streams.last->lastWait);
    ZkPipelineBuffer buffer;
    buffer.maxFrames = 1024;
    EXPECT_EQ(source->GetBuffer(buffer), ZK_DataReady);
    EXPECT_TRUE(streams.last->lastWait);
    g_offlineRendering = 0;
}

TEST_F(AdpcmSource, AFileStreamWithAPrefetchCopyStartsWithoutWaitingAndReadsOnAfterIt)
{
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    // With no stream data and a 1 MB nominal buffering, a start that waited for the stream would
    // not return ZK_Success.
    streams.chunks = {0}; // the stream never has data ready
    streams.blockSize = 512;
    streams.nominalBuffering = 1u << 20;
    PlayStored(1, bytes, 1000);
    SourcePtr source = MakeSource();
    ASSERT_EQ(Start(*source), ZK_Success) << "no wait for the stream";
    // The stream is placed at 512, the start of the 512-byte block where the 1000-byte prefetch
    // copy ends. No read has happened yet.
    EXPECT_EQ(streams.last->GetPosition(nullptr), 512u) << "the block of the prefetch copy's end";
    EXPECT_EQ(streams.last->reads, 0u);
}

TEST_F(AdpcmSource, AFailingReadMidPlayFailsTheBuffer)
{
    const Bytes bytes = WriteMedia(AdpcmWave(48000, 1, kFrames));
    streams.chunks = {700};
    PlayStored(2, bytes);
    SourcePtr source = MakeSource();
    ASSERT_EQ(StartReady(*source), ZK_Success);
    // The failing read is set only after a successful start, so the failure happens during
    // playback.
    streams.last->failingRead = 3;
    std::vector<int16_t> samples;
    EXPECT_EQ(ReadAll(*source, samples), ZK_Fail);
    EXPECT_GT(samples.size(), 0u);
    // Some frames come out before the failure, but fewer than the full 3840.
    EXPECT_LT(samples.size(), size_t{kFrames});
}
} // namespace
