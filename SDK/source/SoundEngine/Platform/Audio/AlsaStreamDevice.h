// AlsaStreamDevice: what an ALSA stream holds of its device once the PCM is open: the PCM, the
// frame ring its owner fills and the pump that writes the ring on to the PCM. It is a record of its
// own, counted as the layer's objects are, because ending it may wait on the device for ever: a
// stop joins the pump and drops the PCM's queue, a close writes out what the PCM still holds, and
// both wait while a file output's FIFO is full and its reader does not read. Such an end runs on a
// thread of its own (StreamCallThread.h) that holds a reference to this record alone; the stream
// detaches its owner's event first, so that a left end touches nothing its owner frees, and the
// record closes the PCM with its last reference, on whichever thread drops it.
//
// A drop of alsa-lib's file plug-in (and so its close, which drops first) writes out what the
// plug-in holds back (about a buffer), into the file: into a FIFO whose reader stopped reading it
// waits, and when the reader goes during that write, which then comes back short, alsa-lib fails
// an assertion and the process aborts. So a file plug-in's queue is never dropped: its set-up is
// freed instead, which lets go of what it holds without a write, and made again where the PCM is
// to start again; its close then has nothing to write. Other PCMs drop as usual.
//
// Threading: Start, Stop and DetachEvent on one thread at a time (the stream's, or its end's);
// the ring's writer side and the pump's counts from the stream's driving thread. Ownership: the
// record owns the PCM, the ring and the pump; it is freed with its last reference.
#pragma once

#include "Platform/Audio/AlsaFrameRing.h"
#include "Platform/Audio/AlsaPump.h"
#include "Platform/Audio/AudioObject.h"

#include <alsa/asoundlib.h>

namespace ZK::Platform
{
class AlsaStreamDevice final : public AudioObject<IAudioUnknown>
{
public:
    // Takes the open, configured PCM; null when out of memory (the PCM is then closed).
    static AlsaStreamDevice* Adopt(snd_pcm_t* pcm);
    // Closes a PCM that no record holds. A close may write out what the PCM still holds (not a
    // file plug-in's, above): into a pipe whose reader went, that raises SIGPIPE, held for the
    // close.
    static void ClosePcm(snd_pcm_t* pcm);

    snd_pcm_t* Pcm() const { return m_pcm; }
    AlsaFrameRing& Ring() { return m_ring; }
    const AlsaPump& Pump() const { return m_pump; }
    void WakePump() const { m_pump.Wake(); }

    // Starts the pump over the ring; the PCM starts with the first frame it is given. False when it
    // cannot.
    bool Start(const AlsaPump::Stream& stream);
    // Ends the pump and drops what the ring and the PCM still hold; the PCM can start again.
    void Stop();
    // The pump sets no event from now on.
    void DetachEvent() { m_pump.DetachEvent(); }

private:
    explicit AlsaStreamDevice(snd_pcm_t* pcm) : m_pcm(pcm) {}
    ~AlsaStreamDevice() override;
    // 0: the threshold beyond any fill (no start by itself).
    int SetStartThreshold(snd_pcm_uframes_t frames);
    // Lets go of what the PCM still holds, so that it can start again (see above).
    void DropQueue();

    snd_pcm_t* m_pcm;
    snd_pcm_hw_params_t* m_hardware = nullptr; // the set-up, for a file plug-in's set-up made again
    snd_pcm_sw_params_t* m_software = nullptr;
    AlsaFrameRing m_ring; // released and not yet written to the PCM
    AlsaPump m_pump;
    bool m_started = false;
};
} // namespace ZK::Platform
