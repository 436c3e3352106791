// AlsaPump: the thread between an ALSA stream's frame ring and its PCM. It writes the frames the
// stream's owner released on to the PCM, waiting for room when the PCM has none and recovering an
// underrun, so that the owner's release never waits on the device, as a shared-mode stream's
// release never does; and it keeps its writes no further ahead of real time than the PCM's buffer
// (AlsaPlayClock). A PCM that takes every write at once (alsa-lib's null PCM), or claims its whole
// buffer free while each write blocks (a file output read at real-time pace), is thus drained at
// the pace of real time, and the room the owner sees shrinks and grows as a sound card's does.
//
// After each write, and once a period while there is nothing to write, the pump counts the frames
// it wrote that have played, and sets the stream's event, so that the owner fills the room that
// came free. What has played is what it wrote less what is still to play: the queue the PCM
// reports, or, for a PCM that claims its whole buffer free, the play clock's lead. The count is
// published once the frames it covers have left the ring, and it never falls back, so that the
// owner's padding (what it released less what has played) never rises between two releases and
// never shows room the ring lacks. A device that is gone, an error the PCM cannot recover from,
// or a PCM that finds no room within the time its whole buffer plays latches a failure,
// which the stream's next call reports; the pump then ends. A stop is no failure: it ends any
// wait of the pump at once, a wait for the PCM's room included (a write in progress ends first).
//
// A write that the PCM holds for longer than its whole buffer plays is a stall (Stalled): a file
// output whose FIFO is full because its reader stopped reading, whose write does not return until
// the reader reads again or goes. The stream's owner stops feeding the ring meanwhile (it drops
// what it renders, at the pace of real time), and keeps its PCM open, so that a reader that comes
// back finds its writer there. When the held write returns, the pump discards what the ring still
// holds from before (rendered while the PCM took nothing) and counts it played, so that nothing of
// the stall is delivered late; only then does the owner see the stall end and feed the ring again.
//
// A stop joins the pump: a write in progress ends first, and a write into a file output's FIFO
// whose reader stopped reading does not end until the reader reads again or goes. So the stream
// may leave a stop to a thread of its own, and detaches its owner's event first (DetachEvent):
// once it returns, the pump sets the event no more, and the event may go before the pump ends.
//
// Threading: Start and Stop on the stream's driving thread (or its end's); Wake on the thread that
// writes the ring; PlayedFrames, Failure, Stalled and DetachEvent from any thread. Ownership: the stream owns
// the pump; the PCM and the ring must outlive Stop, the event DetachEvent or Stop.
#pragma once

#include "Platform/Audio/AlsaFrameRing.h"
#include "Platform/Audio/AlsaPcmWriter.h"
#include "Platform/Audio/AlsaPlayClock.h"
#include "Platform/Audio/AudioResult.h"
#include "Platform/PlatformEvent.h"
#include "Platform/PlatformThread.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ZK::Platform
{
class AlsaPump
{
public:
    struct Stream
    {
        snd_pcm_t* pcm = nullptr;
        AlsaPcmWriter writer{};
        AlsaFrameRing* ring = nullptr;
        ZkEvent* event = nullptr; // null: nobody to wake
        uint32_t rateHz = 0;
        uint16_t channels = 0;
        uint32_t bufferFrames = 0; // the PCM's
        uint32_t periodFrames = 0; // the PCM's
    };

    AlsaPump() = default;
    ~AlsaPump() { Stop(); }
    AlsaPump(const AlsaPump&) = delete;
    AlsaPump& operator=(const AlsaPump&) = delete;

    // False when the thread or its wake-up signal cannot be made. The count of frames played starts
    // at 0.
    bool Start(const Stream& stream);
    // Ends the thread promptly (a write in progress ends first) and records no failure; the PCM
    // then holds nothing the pump knows, and the count of frames played is 0 again.
    void Stop();
    bool IsRunning() const { return m_thread.IsValid(); }
    // New frames are in the ring.
    void Wake() const;
    // Sets the event no more, from now until the next Start.
    void DetachEvent();

    // Of the frames taken from the ring since Start, those that have played (by the PCM's queue,
    // or by the play clock for a PCM that claims its whole buffer free); it never falls while the
    // pump runs, and the ring no longer holds any of them.
    uint64_t PlayedFrames() const { return m_playedFrames.load(std::memory_order_acquire); }
    // kAudioOk, or the failure that ended the pump.
    AudioResult Failure() const { return m_failure.load(std::memory_order_acquire); }
    // A write to the PCM has been held longer than the PCM's whole buffer plays, at now (a
    // performance counter), and has not returned (or what it left is not discarded yet).
    bool Stalled(int64_t now) const;

private:
    static void Main(void* argument);
    void Run();
    bool Stopping() const { return m_stopping.load(std::memory_order_acquire); }
    // Waits for Wake or Stop at most timeoutMilliseconds; true when woken.
    bool WaitForWake(int timeoutMilliseconds) const;
    // Reads the wake-up signal empty.
    void TakeWake() const;
    // After a stalled write: empties the ring; the frames it held.
    uint32_t DiscardStaleFrames();
    // Writes every frame, waiting for room as needed; kAudioOk also when a stop ended a wait.
    AudioResult WriteWhole(const float* interleaved, uint32_t frames);
    // Waits up to a whole buffer's time for the PCM's room, through wakes for new frames: as the
    // PCM's wait (1 room, 0 none in time, or a negative error), or kAlsaWaitWoken for a stop.
    int WaitForRoom() const;
    // An error of the PCM: an underrun or a suspension is recovered; anything else is a failure.
    AudioResult Recover(long error);
    // Reads the PCM's queue, lets the clock follow it, and publishes the frames of the written
    // ones that have played; a failure to read it (after a recovery) is returned.
    AudioResult ReportPlayed(AlsaPlayClock& clock, uint64_t written);
    void SetEvent() const;
    int64_t BufferPlayNanoseconds() const;

    Stream m_stream;          // its event under m_eventLock while the thread runs
    mutable std::mutex m_eventLock; // held only to set or detach the event
    int m_wakeSignal = -1; // an eventfd
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_playedFrames{0};
    std::atomic<AudioResult> m_failure{kAudioOk};
    std::atomic<int64_t> m_writeSince{0}; // when the write in progress began; 0: none
    ZkThreadHandle m_thread;
};
} // namespace ZK::Platform
