#include "Platform/PlatformFairLock.h"

namespace ZK::Platform
{
void ZkFairCriticalSection::Enter()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> state(m_state);
    if (m_depth != 0 && m_owner == self)
    {
        ++m_depth;
        return;
    }
    const uint64_t ticket = m_nextTicket++;
    m_turnChanged.wait(state, [&] { return m_servedTicket == ticket; });
    m_owner = self;
    m_depth = 1;
}

bool ZkFairCriticalSection::TryEnter()
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> state(m_state);
    if (m_depth != 0 && m_owner == self)
    {
        ++m_depth;
        return true;
    }
    if (m_servedTicket != m_nextTicket)
        return false; // held, or others are waiting for their turn
    ++m_nextTicket;
    m_owner = self;
    m_depth = 1;
    return true;
}

void ZkFairCriticalSection::Leave()
{
    {
        std::lock_guard<std::mutex> state(m_state);
        if (--m_depth != 0)
            return;
        m_owner = std::thread::id();
        ++m_servedTicket;
        if (m_servedTicket == m_nextTicket)
            return; // nobody waits
    }
    // Every waiter looks whether the ticket served now is its own; one of them finds it is.
    m_turnChanged.notify_all();
}

uint32_t ZkFairCriticalSection::WaitingThreads() const
{
    std::lock_guard<std::mutex> state(m_state);
    const uint64_t held = m_depth != 0 ? 1 : 0;
    return static_cast<uint32_t>(m_nextTicket - m_servedTicket - held);
}
} // namespace ZK::Platform
