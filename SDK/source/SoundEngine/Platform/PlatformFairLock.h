// A recursive critical section that lets its waiters in in the order they came. The thread that
// holds it may enter it again, and every Enter is matched by one Leave, as with ZkCriticalSection;
// but a thread that leaves it and at once enters it again queues behind every thread that was
// already waiting, instead of taking it straight back.
//
// The engine's lock needs this: the engine thread holds it for a whole tick and, when its wake-up
// event is already set, enters it again the moment it left it. An ordinary mutex then lets the
// engine thread win nearly every time, and a caller that waits for the lock between two ticks (a
// query, a bank load, the engine's end) may wait many ticks for a moment of work.
//
// Threading: any thread. TryEnter succeeds only when nobody holds the lock and nobody waits for
// it (or the caller holds it already). Ownership: plain object; it must outlive every user.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ZK::Platform
{
class ZkFairCriticalSection
{
public:
    void Enter();
    bool TryEnter();
    void Leave();

    // Threads waiting in Enter now (diagnostics and tests).
    uint32_t WaitingThreads() const;

private:
    mutable std::mutex m_state;
    std::condition_variable m_turnChanged;
    // Tickets: a thread that enters from outside takes the next ticket and holds the lock while
    // the ticket served is its own; the lock is free when every ticket taken has been served.
    uint64_t m_nextTicket = 0;
    uint64_t m_servedTicket = 0;
    std::thread::id m_owner;
    uint32_t m_depth = 0;
};
} // namespace ZK::Platform
