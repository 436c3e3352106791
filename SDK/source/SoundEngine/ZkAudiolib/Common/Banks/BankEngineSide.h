// BankEngineSide: what the bank manager asks of the running engine, whose event manager owns the
// message ring and the engine tick at the top of the engine: the messages the bank side posts (the
// main output's replacement after a bank's bus rule, a bank's unload) and the ticks that a thread
// waiting for the engine runs when nobody else ticks it. These calls are declared here, below the
// event manager, and forward to it (FrontEnd/BankEngineSide.cpp); whether there is an event manager
// at all is EngineEvents::HasEventManager (Hierarchy/EngineEvents.h).
//
// Threading: the bank thread, or the game's thread that loads or unloads; the posts take no lock
// (the ring's writers are lock-free). Ownership: a posted unload hands the bank record's load
// reference to the engine thread.
#pragma once

#include <ZK/SoundEngine/Common/ZkOutputTypes.h>

namespace ZK::SoundEngine
{
struct LoadedBank;

namespace BankEngineSide
{
// Asks the engine thread to replace the main output with these settings (message 55); nothing
// when the ring has no room for it. Needs the event manager.
void PostMainOutputReplacement(const ZkOutputSettings& settings);
// Posts message 26 for the bank and ends the frame. False when there is no engine to post to (no
// event manager, or its ring not started) or the ring refuses the message.
bool PostUnload(LoadedBank& bank);
// One engine tick that renders, as the engine thread runs it; or one that applies the messages and
// renders no frame. Both need the event manager.
void Tick();
void TickWithoutFrames();
} // namespace BankEngineSide
} // namespace ZK::SoundEngine
