// CZkSinkOpener: where the output devices' sinks are opened and closed, away from the engine's lock.
// Opening a sink (its Init: the endpoint looked up, the stream opened, configured and started) and
// closing one (its Term: the stream stopped, its threads joined, the stream closed) wait on the
// device, and nothing that waits on a device may run under the engine's lock: a game call would
// wait for it. Every open goes through here: a new device's first (the main output's, an added or
// a replacing output's) as well as a lost device's retry. The device manager only queues a job
// under the lock, leaves the device on its base sink meanwhile and takes the lock again to swap
// the opened sink in; an open that ends wakes the engine thread. Without the opener's thread (an
// engine without a thread of its own, offline rendering, tests that drive the devices themselves)
// a job runs at once on the caller's thread, and a device gets its sink's answer at once, as
// before.
//
// Lanes: each job names the output it is for (its lane, the device's output id). The jobs of one
// lane run one at a time in the order they came, so that an output's old stream is closed before
// its next one opens; the jobs of different lanes do not wait for each other. So an open that does
// not answer (a FIFO that no reader opens) holds up its own output alone: another device still
// opens, a lost main output still comes back. The opener's thread "ZK Sink Opener" runs the closes
// (each bounded by the platform, below) and hands each open to a thread of its own ("ZK Sink
// Open"), which ends with its open.
//
// An open whose device went, was lost again or was suspended is cancelled: a queued one never runs
// (its sink is closed unopened), a running one is closed by its thread when it ends, an ended one
// is closed like any sink that left its device.
//
// The engine's end (Stop) must stay prompt whatever a device does, and a device's open may never
// answer. Stop gives the jobs in progress kOpenPatienceMs in all; an open still waiting then is
// left to the platform's open thread (Platform/Audio/StreamCallThread.h): the sink's Init fails at
// once and its thread ends as after any failed open, so the sink, its memory and context, the job
// and the memory manager's thread state all end here, before the engine frees anything. What the
// open thread keeps is the platform's stream alone (its own heap memory and the device's handle in
// the making), which it closes when the open returns. A sink's close (its stream's stop and close)
// is bounded by the platform in the same way: a stream whose device does not let it end (a FIFO
// whose reader stopped reading) is left to a thread of its own after a moment, with the engine's
// wake event detached from it, so that neither a close job nor the engine's end waits for it;
// while Stop stops waiting, a close in progress is left at once.
//
// Threading: Open, IsDone, TakeResult, Cancel and Close on the thread that holds the engine's lock;
// Start and Stop on the engine thread, outside it. A job's sink runs on an opener's thread between
// Open and IsDone. Ownership: a job (memory pool 0) is the opener's while queued or running and its
// device's once done, until taken or cancelled; the parts of a sink to close, and the threads of
// the opens, are the opener's.
#pragma once

#include <ZK/SoundEngine/Common/IZkSinkPlugin.h>
#include <ZK/SoundEngine/Common/ZkChannelConfig.h>
#include <ZK/SoundEngine/Common/ZkMemoryMgr.h>
#include <ZK/SoundEngine/Common/ZkResult.h>

#include <cstdint>

namespace ZK::SoundEngine
{
class CZkSinkContext;

// What one sink is made of and ends with: the plug-in instance (plug-in allocator of instances), its
// parameters (allocator of parameters) and its own context (memory pool 0).
struct ZkSinkParts
{
    ZK::IZkSinkPlugin* sink = nullptr;
    ZK::IZkPluginParam* params = nullptr;
    CZkSinkContext* context = nullptr;
};

// One open in progress (opaque: the opener's record).
struct ZkSinkOpening;

class CZkSinkOpener
{
public:
    static constexpr const char* kThreadName = "ZK Sink Opener";
    static constexpr const char* kOpenThreadName = "ZK Sink Open";
    static constexpr ZkMemoryId kPool = ZkMemID_Default;
    // How long the end waits for the jobs in progress to answer before it stops waiting for them.
    static constexpr uint32_t kOpenPatienceMs = 100;

    // Starts the opener's thread. False when it cannot be made: jobs then run at once.
    static bool Start();
    // Waits for the jobs in progress (kOpenPatienceMs in all, then no longer: a waiting open
    // fails), then closes every sink waiting to be closed and every sink of an open not started
    // yet (unopened); jobs run at once from then on. Opens that ended stay with their devices.
    // Nothing without a thread.
    static void Stop();
    static bool HasThread();

    // Opens the sink: its Init with the parts' context and parameters and this configuration, on an
    // opener's thread (or at once), after the jobs of the same lane that came before. Null when
    // out of memory; the parts are then still the caller's.
    static ZkSinkOpening* Open(const ZkSinkParts& parts, ZkChannelConfig config, uint64_t lane);
    static bool IsDone(const ZkSinkOpening* opening);
    // An ended open: the sink's answer, its parts and the configuration the sink accepts. The job
    // is freed.
    static ZKRESULT TakeResult(ZkSinkOpening* opening, ZkSinkParts& parts, ZkChannelConfig& config);
    // The open is no longer wanted; its sink is closed (see above). The job is the opener's again.
    static void Cancel(ZkSinkOpening* opening);
    // Stops and closes a sink that left its device (its context is detached first), after the
    // jobs of the same lane that came before.
    static void Close(const ZkSinkParts& parts, uint64_t lane);
    // Terms the sink and its parameters and frees its context, on the caller's thread.
    static void EndNow(ZkSinkParts& parts);
};
} // namespace ZK::SoundEngine
