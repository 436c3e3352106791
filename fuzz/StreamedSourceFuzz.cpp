// A source streaming a loose ".oxm" file of arbitrary bytes through the stream manager's blocking
// device and the game's loose-file hook: the codec file source with the PCM codec, or, when the
// bytes name an ADPCM format tag where a RIFF file's format begins, the engine's ADPCM source (its
// blocks torn across stream buffers put together again). The header is read over stream buffers,
// with the loop and the markers: whatever it answers, every block it hands out holds whole frames
// of the format it reported and is read whole (AddressSanitizer sees a block past its stream
// buffer), and the play ends.
#include "support/SoundSources.h"
#include "support/StreamFolder.h"

#include "StreamMgr/CZkDefaultIOHookBlocking.h"
#include "ZkAudiolib/Common/Sources/ZkAdpcmBlocks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

using kp::fuzz::Check;

namespace
{
using namespace ZK::SoundEngine;

constexpr uint32_t kPcmKey = 0x10001;
constexpr uint32_t kAdpcmKey = 0x20001;
constexpr size_t kRiffFormatTagOffset = 20;
constexpr uint32_t kFileID = 41;
constexpr uint32_t kMostCalls = 256;
constexpr uint16_t kFramesPerBuffer = 1024;

// The folder of the loose file and the hook of the device that reads it, for the whole run.
struct LooseFiles
{
    ZK::StreamMgr::CZkDefaultIOHookBlocking hook;
    std::filesystem::path folder;

    ~LooseFiles()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

LooseFiles* g_files = nullptr;

void StartStreaming()
{
    kp::fuzz::StartSoundSources([] {
        static LooseFiles files;
        files.folder = std::filesystem::temp_directory_path() /
                       ("kp_streamed_source_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(files.folder);
        kp::fuzz::StreamFolder::ServeLooseFiles(files.hook, files.folder);
        g_files = &files;
    });
}

// The codec a sound of the bytes' format would name: ADPCM for its two format tags, else PCM.
uint32_t CodecKeyOf(const uint8_t* data, size_t size)
{
    if (size < kRiffFormatTagOffset + 2)
        return kPcmKey;
    const uint16_t tag = static_cast<uint16_t>(data[kRiffFormatTagOffset] | data[kRiffFormatTagOffset + 1] << 8);
    return tag == ZkAdpcmBlocks::kTagStepTable || tag == ZkAdpcmBlocks::kTagPredictive ? kAdpcmKey : kPcmKey;
}

// The loose file of kFileID, streamed by id with the given codec.
class StreamedFile : public kp::fuzz::MediaPlay
{
public:
    StreamedFile(uint32_t codecKey, uint16_t loops)
    {
        m_media.sourceType = static_cast<int32_t>(codecKey);
        m_media.mediaID = kFileID;
        m_media.fileID = static_cast<int32_t>(kFileID);
        m_media.SetKind(kMediaKindOwned);
        ZKRESULT result = Start(kSourceKindStreamed, loops);
        // The header comes with the stream's first buffers, which the device's thread reads.
        for (int wait = 0; wait < 200 && result == ZK_NotReadyYet; ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            result = source->StartOnce(instance->MediaData(), instance->MediaSize());
        }
        started = result == ZK_Success;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartStreaming();
    {
        std::ofstream out(g_files->folder / (std::to_string(kFileID) + ".oxm"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    StreamedFile play(CodecKeyOf(data, size), size % 3 == 0 ? 3 : 1); // loops, when the media has a loop
    if (!play.started)
        return 0;
    const uint32_t blockAlign = (play.source->Format().formatBits >> 6) & 0x3FF;
    ZKRESULT result = ZK_DataReady;
    for (uint32_t call = 0; call < kMostCalls && (result == ZK_DataReady || result == ZK_NoDataReady); ++call)
    {
        ZkPipelineBuffer buffer;
        buffer.maxFrames = kFramesPerBuffer;
        result = play.source->GetBuffer(buffer);
        if (buffer.validFrames == 0)
        {
            if (result == ZK_NoDataReady)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Check(buffer.validFrames <= buffer.maxFrames && buffer.data != nullptr);
        const auto* bytes = static_cast<const uint8_t*>(buffer.data);
        unsigned sum = 0;
        for (size_t at = 0; at < size_t{buffer.validFrames} * blockAlign; ++at)
            sum += bytes[at];
        Check(sum != ~0u || buffer.validFrames != 0);
        Check(buffer.markers.first + buffer.markers.count <= play.markers.Count());
        play.markers.RemoveFront(play.markers.Count());
        play.source->ReleaseBuffer();
    }
    return 0;
}
