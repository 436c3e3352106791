// The play-position and stream-buffering records.
#include "ZkAudiolib/Common/Playback/PlayPositionRepository.h"

#include "ZkAudiolib/Common/Hierarchy/EngineEvents.h"
#include "ZkAudiolib/Common/Playback/IZkPlayPositionSources.h"

#include "Platform/PlatformClock.h"

#include <algorithm>

namespace ZK::SoundEngine
{
PlayPositionRepository* g_pPlayPositionRepository = nullptr;

namespace
{
// Engine frames rendered so far, or 0 while there is no event manager, so records made before
// rendering starts carry frame 0.
uint32_t EngineFrame()
{
    return EngineEvents::HasEventManager() ? EngineEvents::FramesRendered() : 0;
}

// Performance-counter ticks per millisecond, as a double so the extrapolation below keeps
// fractions; for example, a 10 MHz counter gives 10000 ticks per millisecond.
double TicksPerMillisecond()
{
    return static_cast<double>(ZK::Platform::PerformanceFrequency()) / 1000.0;
}
} // namespace

// Only the position array is reserved here; the buffering array grows on its first SetBuffering.
// The sources are kept by pointer, so they must outlive every later query.
ZKRESULT PlayPositionRepository::Init(const IZkPlayPositionSources& sources)
{
    m_sources = &sources;
    return m_positions.Reserve(kInitialRecords);
}

void PlayPositionRepository::Term()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    m_positions.Term();
    m_buffering.Term();
}

// Both halves of the key must match, since one playing id can have several sources and one source
// may be reported under several ids.
uint32_t PlayPositionRepository::FindPosition(ZkPlayingID playingID, const void* source) const
{
    for (uint32_t index = 0; index < m_positions.Length(); ++index)
    {
        if (m_positions[index].playingID == playingID && m_positions[index].source == source)
            return index;
    }
    return m_positions.Length();
}

uint32_t PlayPositionRepository::FindBuffering(ZkPlayingID playingID) const
{
    for (uint32_t index = 0; index < m_buffering.Length(); ++index)
    {
        if (m_buffering[index].playingID == playingID)
            return index;
    }
    return m_buffering.Length();
}

PlayPositionRepository::PositionRecord* PlayPositionRepository::AppendPosition(ZkPlayingID playingID,
                                                                               const void* source)
{
    // The record starts with the kNoInformation sample rate, so GetSourcePlayPosition skips it
    // until SetPositionInfo stores what the source reports.
    const ZkPlayPositionInfo unknown{ZkPlayPositionInfo::kUnknownSamples, 1.0f, ZkPlayPositionInfo::kUnknownSamples,
                                     kNoInformation};
    // Stamped with the stamp of the last refresh, not the current counter; null when the array
    // cannot grow.
    return m_positions.AddLast(PositionRecord{playingID, source, m_timeStamp, unknown, EngineFrame()});
}

void PlayPositionRepository::AddSource(ZkPlayingID playingID, const void* source)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    // A repeated add keeps the existing record and the information it already holds.
    if (FindPosition(playingID, source) == m_positions.Length())
        AppendPosition(playingID, source);
}

void PlayPositionRepository::RemoveSource(ZkPlayingID playingID, const void* source)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    m_positions.Erase(FindPosition(playingID, source));
}

void PlayPositionRepository::RemovePlayingID(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    // Walks from the end so that erasing a record shifts only records already visited and none is
    // skipped.
    for (uint32_t index = m_positions.Length(); index-- > 0;)
    {
        if (m_positions[index].playingID == playingID)
            m_positions.Erase(index);
    }
    // One erase is enough: SetBuffering adds a record only when the playing id has none.
    m_buffering.Erase(FindBuffering(playingID));
}

void PlayPositionRepository::SetPositionInfo(ZkPlayingID playingID, const ZkPlayPositionInfo& info,
                                             const void* source)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const uint32_t index = FindPosition(playingID, source);
    PositionRecord* record = nullptr;
    if (index < m_positions.Length())
    {
        record = &m_positions[index];
    }
    else
    {
        // A new record re-reads the counter so that its extrapolation starts when the report
        // arrived; this also moves the stamp that later records of the frame receive.
        m_timeStamp = ZK::Platform::PerformanceCounter();
        record = AppendPosition(playingID, source);
        if (record == nullptr)
            return;
    }
    record->info = info;
    record->timeStamp = m_timeStamp;
    record->frame = EngineFrame();
}

void PlayPositionRepository::UpdatePosition(ZkPlayingID playingID, const void* source, float rate)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const uint32_t index = FindPosition(playingID, source);
    if (index == m_positions.Length())
        return;
    // Unknown pairs are ignored; the stored sample position stays as reported, so extrapolation
    // continues from it at the new rate.
    m_positions[index].timeStamp = m_timeStamp;
    m_positions[index].info.rate = rate;
}

void PlayPositionRepository::RefreshTimeStamp()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    m_timeStamp = ZK::Platform::PerformanceCounter();
}

uint32_t PlayPositionRepository::PositionRecordCount()
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    return m_positions.Length();
}

ZKRESULT PlayPositionRepository::GetSourcePlayPosition(ZkPlayingID playingID, ZkSourcePlayPosition* positions,
                                                       uint32_t& count, bool extrapolate)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    // A room of 0 means no limit: the loop never breaks and no entries are written, only counted.
    const uint32_t room = count;
    // Read once so that every entry of the call is extrapolated to the same instant.
    const int64_t now = extrapolate ? ZK::Platform::PerformanceCounter() : 0;
    uint32_t found = 0;
    for (const PositionRecord& record : m_positions)
    {
        if (room != 0 && found >= room)
            break;
        if (record.playingID != playingID || record.info.sampleRate == kNoInformation)
            continue;
        const double rate = record.info.sampleRate;
        // For example, 24000 samples at 48000 Hz gives 500 ms; 20 ms of ticks since the stamp at
        // rate 1.0 then gives 520 ms.
        double positionMs = static_cast<double>(record.info.positionSamples) * 1000.0 / rate;
        if (extrapolate)
            positionMs += static_cast<double>(now - record.timeStamp) / TicksPerMillisecond() * record.info.rate;
        const double durationMs = static_cast<double>(record.info.durationSamples) * 1000.0 / rate;
        if (positions != nullptr && room != 0)
        {
            ZkSourcePlayPosition& entry = positions[found];
            m_sources->SourceIDs(record.source, entry.audioNodeID, entry.mediaID);
            // Capped at the duration, then held within 0 to INT32_MAX before the cast; a 1000 ms
            // sound extrapolated to 1030 ms reports 1000.
            entry.positionMs = static_cast<int32_t>(std::clamp(std::min(positionMs, durationMs), 0.0, 2147483647.0));
            entry.positionSamples = record.info.positionSamples;
            entry.bufferTick = EngineFrame();
        }
        ++found;
    }
    // Counts matching records even when nothing was written, so a counting call learns how large
    // an array to pass.
    count = found;
    return found > 0 ? ZK_Success : ZK_Fail;
}

void PlayPositionRepository::SetBuffering(ZkPlayingID playingID, const void* source, int32_t buffered,
                                          int32_t status)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const uint32_t index = FindBuffering(playingID);
    if (index == m_buffering.Length())
    {
        // The first source to report for a playing id owns the record; only that source overwrites
        // both values later.
        m_buffering.AddLast(BufferingRecord{playingID, source, buffered, status});
        return;
    }
    BufferingRecord& record = m_buffering[index];
    if (record.source == source)
    {
        record.buffered = buffered;
        record.status = status;
        return;
    }
    if (status == kBufferingIgnored)
        return;
    // Keeps the smallest amount: 4000 stored and 2500 from another source leaves 2500.
    record.buffered = std::min(record.buffered, buffered);
    if (record.status != kBufferingComplete)
        record.status = status;
}

ZKRESULT PlayPositionRepository::GetBuffering(ZkPlayingID playingID, int32_t& buffered, int32_t& status)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    const uint32_t index = FindBuffering(playingID);
    if (index == m_buffering.Length())
        return ZK_Fail;
    buffered = m_buffering[index].buffered;
    status = m_buffering[index].status;
    return ZK_Success;
}

void PlayPositionRepository::RemoveBuffering(ZkPlayingID playingID)
{
    ZK::Platform::ZkScopedLock guard(m_lock);
    m_buffering.Erase(FindBuffering(playingID));
}

namespace StreamBufferingRepository
{
// Each wrapper goes through the global pointer, so calls made before the engine's Init or after
// its Term do nothing, or fail.
void Set(ZkPlayingID playingID, const void* source, int32_t buffered, int32_t status)
{
    if (g_pPlayPositionRepository != nullptr)
        g_pPlayPositionRepository->SetBuffering(playingID, source, buffered, status);
}

ZKRESULT Get(ZkPlayingID playingID, int32_t& buffered, int32_t& status)
{
    return g_pPlayPositionRepository != nullptr ? g_pPlayPositionRepository->GetBuffering(playingID, buffered, status)
                                                : ZK_Fail;
}

void Remove(ZkPlayingID playingID)
{
    if (g_pPlayPositionRepository != nullptr)
        g_pPlayPositionRepository->RemoveBuffering(playingID);
}
} // namespace StreamBufferingRepository
} // namespace ZK::SoundEngine
