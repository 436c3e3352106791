// The global engine lock: held by the engine tick for a whole tick, by the queries that read live
// engine state, by bank loading, and by a writer that finds the message ring full and drains it.
// Whoever holds it is the only reader of the message ring.
//
// Threading: recursive (the engine re-enters it), and fair: a thread that waits for it between two
// ticks gets it before the engine thread's next tick does (the engine thread enters it again the
// moment it left it whenever its wake-up event is already set, and would otherwise keep a query, a
// bank call or the engine's end waiting for many ticks). Never taken while the bank-table lock is
// held, and taken before a node table's lock: a bus's destructor takes it, so whoever may drop a
// node's last reference holds it first.
// Ownership: one process-wide lock that lives for the whole program.
#pragma once

#include "Platform/PlatformFairLock.h"
#include "Platform/PlatformLock.h"

namespace ZK::SoundEngine
{
using ZkEngineLock = ZK::Platform::ZkFairCriticalSection;
extern ZkEngineLock g_EngineLock;
} // namespace ZK::SoundEngine
