/*
 * Moves the play position of a source whose subclass decodes the media through the inclusive loop
 * points and the loops left, and publishes that position to the play-position repository.
 * FillBuffer ends each decoded block by collecting its markers and advancing. SkipFrames does the
 * same without samples. KeepHeaderBlock holds the header's engine chunk and builds from it the
 * envelope that GetEnvelopeValue reads at the position; StopStream drops both along with the
 * markers. A loops-left count of 1 is the last pass, and a count of 0 is never decremented.
 */
#include "ZkAudiolib/Common/Sources/CZkSrcFileBase.h"

#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"

#include <algorithm>
#include <cstring>

namespace ZK::SoundEngine
{
namespace
{
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

void CZkSrcFileBase::StorePositionInfo()
{
    if (ReportsPositions() && g_pPlayPositionRepository != nullptr)
        g_pPlayPositionRepository->SetPositionInfo(
            m_instance->PlayingID(), ZkPlayPositionInfo{m_position, 1.0f, m_totalFrames, GetSampleRate()}, this);
}

// Example, last pass: position 90 in 100 frames, skipping 20 gives next 110, so frames becomes 10,
// the position 100 and the result no-more-data. Looping with points 10..49: from position 40,
// skipping 20 gives next 60, so frames becomes 10 (40..49) and the position wraps to 10.
ZKRESULT CZkSrcFileBase::SkipFrames(uint32_t& frames)
{
    const uint32_t from = m_position;
    const uint64_t next = uint64_t{m_position} + frames;
    ZKRESULT result = ZK_DataReady;
    if (m_loopsLeft == 1)
    {
        if (next >= m_totalFrames)
        {
            frames = m_totalFrames > from ? m_totalFrames - from : 0;
            m_position = m_totalFrames;
            result = ZK_NoMoreData;
        }
        else
            m_position = static_cast<uint32_t>(next);
    }
    else if (next > m_loopEnd)
    {
        // The skip stops at the loop's end; the next one starts the loop again.
        if (m_loopsLeft > 1)
            --m_loopsLeft;
        frames = m_loopEnd >= from ? m_loopEnd - from + 1 : 0;
        m_position = m_loopStart;
    }
    else
        m_position = static_cast<uint32_t>(next);
    // Markers are reported from the old position over the frames actually skipped, not over the
    // count asked for.
    NotifyMarkersCrossed(m_markers, from, frames);
    StorePositionInfo();
    return result;
}

ZKRESULT CZkSrcFileBase::Restart()
{
    const ZKRESULT restarted = CZkVoiceSource::Restart();
    StorePositionInfo();
    return restarted;
}

void CZkSrcFileBase::StopStream()
{
    m_markers.Term();
    FreeHeaderBlock();
    m_envelope = ZkEnvelopeTable{};
}

float CZkSrcFileBase::GetDuration()
{
    const uint16_t loops = m_instance != nullptr ? m_instance->LoopCount() : uint16_t{1};
    const uint32_t rate = GetSampleRate();
    if (loops == 0 || rate == 0)
        return 0.0f;
    // 64 bits: long media with many loops overflow 32.
    const uint64_t loopLength = m_loopEnd >= m_loopStart ? uint64_t{m_loopEnd} - m_loopStart + 1 : 0;
    // Example: loop 1000..1999, 3 loops, 5000 frames at 48000 Hz gives 1000 x 2 + 5000 = 7000
    // frames, about 145.8 ms.
    const uint64_t frames = loopLength * (loops - 1u) + m_totalFrames;
    return static_cast<float>(static_cast<double>(frames) * kMillisecondsPerSecond / rate);
}

ZKRESULT CZkSrcFileBase::StopLooping()
{
    m_loopsLeft = 1;
    return ZK_Success;
}

float CZkSrcFileBase::GetEnvelopeValue()
{
    return m_envelope.Lookup(m_envelopeIndex, m_position);
}

ZKRESULT CZkSrcFileBase::ClearLoops()
{
    // No decrement here touches a count of 0, so the loop keeps playing until StopLooping sets 1.
    m_loopsLeft = 0;
    return ZK_NothingToReport;
}

uint32_t CZkSrcFileBase::GetSampleRate() const
{
    return Format().sampleRate;
}

ZKRESULT CZkSrcFileBase::LoopDone(bool lastPass)
{
    if (m_loopsLeft > 1)
        --m_loopsLeft;
    return lastPass ? ZK_NoMoreData : ZK_DataReady;
}

ZKRESULT CZkSrcFileBase::KeepHeaderBlock(uint8_t* data, uint32_t size, bool inMediaMemory)
{
    FreeHeaderBlock();
    if (data == nullptr || size == 0)
        return ZK_Success;
    if (inMediaMemory)
        m_headerBlock = data;
    else
    {
        // A copy is made when the bytes are not in the media's memory; m_ownsHeaderBlock marks it
        // as the source's own.
        m_headerBlock = static_cast<uint8_t*>(ZK::MemoryMgr::Malloc(kPool, size));
        if (m_headerBlock == nullptr)
            return ZK_InsufficientMemory;
        std::memcpy(m_headerBlock, data, size);
        m_ownsHeaderBlock = true;
    }
    m_headerBlockSize = size;
    m_envelope = ZkEnvelopeTable::FromBytes(m_headerBlock, m_headerBlockSize);
    m_envelopeIndex = 0;
    return ZK_Success;
}

// Render path: no allocation beyond the voice's marker array (pool 5, grown ahead).
ZKRESULT CZkSrcFileBase::FillBuffer(const uint8_t* samples, uint32_t frames, uint32_t sampleRate,
                                    ZkChannelConfig config, ZkPipelineBuffer& buffer)
{
    if (frames == 0)
    {
        buffer.validFrames = 0;
        return ZK_NoDataReady;
    }
    buffer.AttachData(const_cast<uint8_t*>(samples), static_cast<uint16_t>(frames), config);
    buffer.maxFrames = static_cast<uint16_t>(frames);
    buffer.markers = ZkMarkerWindow{};
    // Markers are gathered against the position before it moves; on failure the position stays
    // where it was.
    const ZKRESULT collected = AppendMarkers(m_markers, buffer, m_position, frames, 0, 1.0f);
    if (collected != ZK_Success)
        return collected;
    buffer.position = ZkPlayPositionInfo{m_position, 1.0f, m_totalFrames, sampleRate};
    const uint64_t next = uint64_t{m_position} + frames;
    if (m_loopsLeft == 1)
    {
        // On the last pass the position stops at the media's end: 90 + 20 with 100 frames leaves
        // it at 100 and ends the pass.
        m_position = static_cast<uint32_t>(std::min<uint64_t>(next, m_totalFrames));
        return next < m_totalFrames ? ZK_DataReady : LoopDone(true);
    }
    // The loop end is inclusive: position 90 with 10 frames and loop end 99 gives next 100, which
    // wraps to the loop start and counts a pass.
    if (uint64_t{m_loopEnd} >= next)
    {
        m_position = static_cast<uint32_t>(next);
        return ZK_DataReady;
    }
    m_position = m_loopStart;
    return LoopDone(false);
}
} // namespace ZK::SoundEngine
