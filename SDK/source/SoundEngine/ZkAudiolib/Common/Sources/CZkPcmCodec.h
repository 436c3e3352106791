// CZkPcmCodec: the built-in codec of uncompressed media (WAVE extensible, 16-bit integer samples,
// or 32-bit float samples). Its frames are handed out where they lie in the stream buffer or the
// media's memory; only a frame split between two stream buffers is copied (into the partial block,
// completed from the next buffer and delivered as one frame), and float frames of several channels,
// which the resampler reads planar, are de-interleaved into a planar block of the codec's own.
//
// ParseFormat accepts only a format whose fields agree with each other: a block align of channels
// x bits / 8 (never 0), a channel configuration that names exactly the channels the media holds
// or none at all (ZkMediaChannels: the resampler reads configuration-many channels per frame),
// 16 or 32 bits with, when the chunk carries a sub-format, one of the sample type read at that
// size (integer PCM for 16 bits, IEEE float for 32; 96 otherwise). Ambisonic B-format samples (the
// ambisonic sub-format of either type, as the engine's own output capture of an ambisonic bus
// writes them) play as the ambisonic configuration of their channels, which must be a count the
// panner has an order for. A chunk without a sub-format (the engine's short form, media decoded
// ahead of play) is read by its sample size.
//
// Float samples that are not finite (NaN, infinities) never leave the codec: they would stay in
// the voice's filters and the buses' effects for good. In mono media a run of such frames is
// handed out as that many frames of silence (from a constant block), the finite frames around it
// as they lie; a de-interleaved or assembled frame has each such sample replaced by silence.
//
// Calling order: ParseFormat, Start (which makes the planar block of multichannel float media),
// then Decode and Release per buffer.
// Threading: the thread rendering the voice. Ownership: memory pool 5 (Create); it owns its
// partial block and its planar block (pool 5).
#pragma once

#include "ZkAudiolib/Common/Sources/IZkSoftwareCodec.h"

namespace ZK::SoundEngine
{
class CZkPcmCodec final : public IZkSoftwareCodec
{
public:
    static constexpr uint16_t kFormatTagExtensible = 0xFFFE;
    // Bytes of the format chunk read at least: tag, channels, rate, byte rate, block align, bits,
    // extension size, valid bits, channel word (the sub-format after them when the chunk has one).
    static constexpr uint32_t kFormatBytes = 24;
    // Frames of silence handed out at most for one run of frames that are not finite.
    static constexpr uint32_t kSilentFrames = 1024;
    // Frames of multichannel float media de-interleaved at most per Decode.
    static constexpr uint32_t kPlanarFrames = 512;

    // A codec in pool 5, or null.
    static IZkSoftwareCodec* Create();

    ~CZkPcmCodec() override;

    ZKRESULT ParseFormat(const ZkCodecHeader& header, ZkCodecFormat& format) override;
    // 1; 52 when the planar block of multichannel float media cannot be allocated.
    ZKRESULT Start(ZkSourceCursor& cursor) override;
    void Stop() override { DropState(); }
    ZKRESULT PrefetchDecode(ZkSourceCursor&) override { return ZK_Success; }
    ZKRESULT Decode(ZkSourceCursor& cursor, uint32_t framesWanted, ZkDecodedFrames& out, bool wait) override;
    void Release(ZkSourceCursor& cursor) override;
    void DropState() override;
    ZKRESULT Reset() override { return ZK_Success; }
    void SeekToFrame(uint32_t frame, uint32_t& restartFrame, uint32_t& byteOffset) override;
    ZKRESULT RestartAt(ZkSourceCursor&) override
    {
        DropState();
        return ZK_Success;
    }
    void LoopsChanged() override {}
    ZKRESULT HandOver(IZkSoftwareCodec&) override { return ZK_Success; }
    uint16_t Flags() const override { return 0; }
    uint8_t MappingKind() const override { return kChannelMappingNone; }

    uint16_t PartialBytes() const { return m_partialBytes; }

private:
    // Copies what the cursor holds into the partial block (allocated on first use). 2 when it
    // cannot be allocated.
    ZKRESULT HoldTail(const uint8_t* data, uint32_t bytes);
    // Of the frames at data: the leading frames that are all finite, or, when the first is not,
    // the leading frames that are not (silent is then set).
    uint32_t FiniteRun(const uint8_t* data, uint32_t frames, bool& silent) const;
    // Whether frames are de-interleaved into the planar block (float samples, several channels).
    bool HandsOutPlanar() const { return m_floatSamples && m_channels > 1; }
    // Copies frames of interleaved float samples channel after channel into the planar block, each
    // sample that is not finite as silence.
    void Deinterleave(const uint8_t* data, uint32_t frames);

    uint8_t* m_partial = nullptr;
    float* m_planar = nullptr;     // kPlanarFrames frames of m_planarChannels channels
    uint32_t m_planarChannels = 0;
    uint32_t m_channels = 0;
    uint16_t m_partialBytes = 0;   // bytes of the partial block held
    uint32_t m_consumed = 0;       // cursor bytes the last Decode used
    uint16_t m_blockAlign = 0;
    bool m_partialDelivered = false;
    bool m_floatSamples = false;
};
} // namespace ZK::SoundEngine
