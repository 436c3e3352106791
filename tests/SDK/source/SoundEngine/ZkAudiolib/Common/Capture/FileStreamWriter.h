// A capture stream of the tests' own that writes its file directly through a std::fstream (the
// header at open, pieces at the end, the final header again at 0), so that the engine's capture
// writer needs no stream manager; and a whole capture made with it.
#pragma once

#include "ZkAudiolib/Common/Capture/CaptureFileWriter.h"
#include "ZkAudiolib/Common/Containers/ZkNew.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace ZkCaptureTest
{
using namespace ZK::SoundEngine;

class FileStreamWriter final : public CZkStreamFileWriter
{
public:
    ZKRESULT Open(const wchar_t* fileName, const void* header, uint32_t headerSize) override
    {
        const std::wstring wide(fileName);
        m_file.open(std::string(wide.begin(), wide.end()), std::ios::binary | std::ios::out | std::ios::trunc);
        return m_file.is_open() ? Write(header, headerSize) : ZK_FileNotFound;
    }
    ZKRESULT Close(const void* header, uint32_t headerSize) override
    {
        m_file.seekp(0);
        const ZKRESULT result = Write(header, headerSize);
        m_file.close();
        return result;
    }
    ZKRESULT WriteData(const void* buffer, uint32_t size) override { return Write(buffer, size); }
    ZKRESULT Write(const void* buffer, uint32_t size) override
    {
        m_file.write(static_cast<const char*>(buffer), size);
        return m_file.good() ? ZK_Success : ZK_Fail;
    }
    void Destroy() override { ZK::ZkDelete(kPool, this); }

private:
    std::fstream m_file;
};

class FileStreamFactory final : public CZkStreamFileWriterFactory
{
public:
    CZkStreamFileWriter* CreateWriter(uint32_t, uint32_t, void*) override
    {
        return ZK::ZkNew<FileStreamWriter>(CZkStreamFileWriter::kPool);
    }
};

// Records the samples (interleaved, of the sample format) into the file with the engine's capture
// writer and closes it. False when the writer cannot be made or a write fails.
inline bool Capture(const std::filesystem::path& file, uint32_t sampleRate, uint32_t sampleFormat,
                    ZkChannelConfig config, const void* samples, uint32_t bytes)
{
    FileStreamFactory factory;
    const std::string narrow = file.string();
    const std::wstring name(narrow.begin(), narrow.end());
    CaptureFileWriter* writer = CaptureFileWriter::Create(&factory, name.c_str(), sampleRate, sampleFormat, config);
    if (writer == nullptr)
        return false;
    const ZKRESULT passed = writer->PassSamples(samples, bytes);
    return writer->Close() == ZK_Success && passed == ZK_Success;
}
} // namespace ZkCaptureTest
