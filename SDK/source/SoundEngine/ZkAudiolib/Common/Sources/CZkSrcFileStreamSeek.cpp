// CZkSrcFileStream: seeks, the end of looping, virtual periods and media that move in memory.
#include "ZkAudiolib/Common/Sources/CZkSrcFileStream.h"

#include "ZkAudiolib/Common/Sources/ZkSeekTarget.h"

#include <ZK/SoundEngine/Common/IZkStreamMgr.h>

namespace ZK::SoundEngine
{
// Frame is the voice's position within one pass. FindBlock gives the frame its block restarts at
// and that block's byte offset. For example, a target of frame 1000 in a block that starts at
// frame 896 gives a reached value of 896.
ZKRESULT CZkSrcFileStream::SeekToFrame(uint32_t frame, uint32_t& reached)
{
    reached = 0;
    if (frame >= m_totalFrames)
        return ZK_Fail;
    uint32_t restart = 0;
    uint32_t byteOffset = 0;
    // SetStreamPosition may land on an earlier block boundary; the bytes between that boundary and
    // byteOffset are left in m_skip and dropped from the next buffer.
    if (FindBlock(frame, restart, byteOffset) != ZK_Success || SetStreamPosition(byteOffset) != ZK_Success)
        return ZK_Fail;
    // The stream's pass count follows the loops left, and ApplyHeuristics sends the loop bytes
    // only while more than one pass remains.
    m_streamLoops = m_loopsLeft;
    ApplyHeuristics();
    // A cut or wrap from before the seek no longer applies: the next buffer is read fresh from the
    // new position.
    m_streamFlags &= static_cast<uint8_t>(~(kLastBuffer | kWrapped));
    RefreshWaitBit();
    m_position = restart;
    reached = restart;
    return ZK_Success;
}

ZKRESULT CZkSrcFileStream::SeekToTarget()
{
    // With one loop left the seek stays within a single pass. Otherwise the resolver takes the
    // instance's loop count and writes back the loops still left at the target.
    const uint16_t loops = m_loopsLeft == 1 ? uint16_t{1} : m_instance->LoopCount();
    const ZkSeekMedia media{GetSampleRate(), m_totalFrames, m_loopStart, m_loopEnd, loops, GetDuration()};
    uint16_t loopsLeft = loops;
    const uint32_t target = ResolveSeekTarget(*m_instance, m_markers, media, loopsLeft);
    const uint16_t before = m_loopsLeft;
    m_loopsLeft = loopsLeft;
    uint32_t reached = 0;
    // If the seek fails, the loops left are put back, so the pass count stays as it was.
    if (SeekToFrame(target, reached) != ZK_Success)
    {
        m_loopsLeft = before;
        return ZK_Fail;
    }
    // The voice skips the frames between the block's start and the target.
    m_instance->FinishSeek(target - reached);
    return ZK_Success;
}

// The decode state and the current data are dropped only after the seek succeeds; a failed seek
// keeps them.
ZKRESULT CZkSrcFileStream::Seek()
{
    if (SeekToTarget() != ZK_Success)
        return ZK_Fail;
    DropDecodeState();
    DropHeldBuffer();
    return ZK_Success;
}

// Clearing kWrapped after a pass that is not the last lets the next buffer that reaches the loop
// end wrap again.
ZKRESULT CZkSrcFileStream::LoopDone(bool lastPass)
{
    if (!lastPass)
        m_streamFlags &= static_cast<uint8_t>(~kWrapped);
    return CZkSrcFileBase::LoopDone(lastPass);
}

// Once both counts are 1, ProcessBuffer cuts at the end of the data rather than at the loop end.
ZKRESULT CZkSrcFileStream::StopLooping()
{
    m_loopsLeft = 1;
    m_streamLoops = 1;
    if ((m_streamFlags & kWrapped) != 0)
    {
        if (IsMemoryStream())
        {
            // The next pass is not read yet: the stream goes on after the loop instead.
            SetStreamPosition(m_loopEndByte);
            // When the loop end lies at or past the data end, no bytes follow the loop, so the
            // current buffer is the last one.
            if (m_loopEndByte >= DataEnd())
                m_streamFlags |= kLastBuffer;
            m_streamFlags &= static_cast<uint8_t>(~kWrapped);
        }
        else
            m_loopsLeft = 2; // the file's next pass is on its way: it plays, then the sound ends
    }
    // The heuristics are sent again without loop bytes, since m_streamLoops is now 1.
    ApplyHeuristics();
    return ZK_Success;
}

// The stream stops reading. In resume mode the current data and decode state are kept for
// LeaveVirtual to continue from; every other mode drops them.
void CZkSrcFileStream::EnterVirtual(uint32_t behaviour)
{
    if (m_stream != nullptr)
        m_stream->Stop();
    if (behaviour != kVirtualModeResume)
    {
        DropDecodeState();
        DropHeldBuffer();
    }
    PostBuffering();
}

ZKRESULT CZkSrcFileStream::LeaveVirtual(uint32_t behaviour, bool fromElapsed)
{
    if (m_stream == nullptr)
        return ZK_Fail;
    // Resume restarts the stream where it stopped. In any other mode the data is already gone, and
    // the position comes from a seek.
    if (behaviour == kVirtualModeResume)
    {
        RefreshWaitBit();
        return NoteStreamAnswer(m_stream->Start());
    }
    DropDecodeState();
    DropHeldBuffer();
    uint32_t reached = 0;
    ZKRESULT sought = ZK_Fail;
    // A behaviour other than skip-time leaves sought at ZK_Fail, so playback restarts at frame 0
    // with the instance's full loop count.
    if (behaviour == kVirtualModeSkipTime)
        sought = fromElapsed ? SeekToTarget() : SeekToFrame(m_position, reached);
    if (sought != ZK_Success)
    {
        // From the beginning (also when the elapsed time lies past the end).
        m_position = 0;
        m_loopsLeft = m_instance->LoopCount();
        sought = SeekToFrame(0, reached);
        if (sought != ZK_Success)
            return sought;
    }
    return NoteStreamAnswer(m_stream->Start());
}

// Pointers into the bank's memory keep their offset from the base. For example, m_data at old +
// 300 becomes new + 300. m_data is moved only when it points into media, and the header block only
// when the source does not own it; the envelope table is then rebuilt from the moved block.
ZKRESULT CZkSrcFileStream::RelocateMedia(const uint8_t* newAddress, const uint8_t* oldAddress)
{
    if ((m_streamFlags & (kMemoryStream | kFromPrefetch)) != 0 && m_data != nullptr)
        m_data = newAddress + (m_data - oldAddress);
    if (m_headerBlock != nullptr && !m_ownsHeaderBlock)
    {
        m_headerBlock = const_cast<uint8_t*>(newAddress) + (m_headerBlock - oldAddress);
        m_envelope = ZkEnvelopeTable::FromBytes(m_headerBlock, m_headerBlockSize);
    }
    if (IsMemoryStream() && ZK::IZkStreamMgr::m_pStreamMgr != nullptr)
        return ZK::IZkStreamMgr::m_pStreamMgr->SetMemoryStreamAddress(m_stream, const_cast<uint8_t*>(newAddress));
    return ZK_Success;
}
} // namespace ZK::SoundEngine
