// The event manager's life cycle, its dispatch of ring messages to their handlers, and the custom
// message table.
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"

#include "ZkAudiolib/Common/FrontEnd/EngineMessageHandlers.h"

#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include <cstdio>

namespace ZK::SoundEngine
{
EventManager* g_pEventMgr = nullptr;

ZKRESULT EventManager::Init(uint32_t ringCapacityBytes)
{
    // The ring's own failure result is passed on unchanged.
    const ZKRESULT result = m_ring.Init(ringCapacityBytes, this);
    if (result != ZK_Success)
        return result;
    // If either pending list fails, the ring stays initialised; Term, which the destructor also
    // runs, releases it.
    if (m_activeActions.Init() != ZK_Success || m_pausedActions.Init() != ZK_Success)
        return ZK_InsufficientMemory;
    return ZK_Success;
}

void EventManager::Term()
{
    // The ring is terminated first, so the still-queued messages release what they hold before the
    // pending actions are dropped.
    m_ring.Term();
    TermPendingActions();
    m_customHandlers.Term();
    m_offlineFrameTimeSeconds = 0.0f;
}

void EventManager::Dispatch(const uint8_t* message, bool& deviceChanged)
{
    // A type with no handler is skipped and nothing is released.
    if (const ZkMessageHandler handler = FindMessageHandler(ReadMessageHeader(message).type))
        handler(*this, message, deviceChanged);
}

void EventManager::Discard(const uint8_t* message)
{
    ReleaseMessageHoldings(message);
}

bool EventManager::TakeEventPost(ZkUniqueID eventID, uint32_t depth, ZkPlayingID playingID)
{
    // A depth of kMaxNestedPosts (32) is already too deep. A post is cut as soon as either limit
    // is reached.
    const bool tooDeep = depth >= kMaxNestedPosts;
    if (!tooDeep && m_eventPostsThisTick < kMaxEventPostsPerTick)
    {
        ++m_eventPostsThisTick;
        return true;
    }
    // Bit 1 marks a depth cut and bit 2 a count cut. Each kind is reported once; for example,
    // posts 4097 and 4098 of one tick produce a single count message.
    const uint8_t cut = tooDeep ? 1u : 2u;
    if ((m_eventPostCutsReported & cut) == 0)
    {
        m_eventPostCutsReported |= cut;
        // snprintf truncates any longer text to the 160-byte buffer.
        char text[160];
        if (tooDeep)
            std::snprintf(text, sizeof(text), "Events posted by events nest more than %u deep: event %u is not posted",
                          kMaxNestedPosts, eventID);
        else
            std::snprintf(text, sizeof(text),
                          "Events posted by events exceed %u in one frame: event %u and the later ones are not posted",
                          kMaxEventPostsPerTick, eventID);
        ZK::Monitor::PostString(text, ZkMonitorLevel_Error, playingID);
    }
    return false;
}

ZKRESULT EventManager::AddCustomHandler(uint32_t customID, ZkCustomMessageHandler handler)
{
    // Handlers are appended, and DispatchCustom stops at the first match, so a later handler with
    // the same id is never called.
    return m_customHandlers.AddLast(CustomHandler{customID, handler}) != nullptr ? ZK_Success
                                                                                : ZK_InsufficientMemory;
}

void EventManager::DispatchCustom(const uint8_t* message) const
{
    const uint32_t size = ReadMessageHeader(message).size;
    // A message too short to hold a custom id is dropped without calling any handler.
    if (size < MessageBytes<ZkCustomMessage>())
        return;
    const ZkCustomMessage head = ReadMessageBody<ZkCustomMessage>(message);
    for (const CustomHandler& entry : m_customHandlers)
    {
        if (entry.customID == head.customID)
        {
            // The handler gets whatever follows the custom-message body. For example, a size 12
            // bytes above MessageBytes gives a 12-byte payload.
            entry.handler(head.customID, MessageItems<ZkCustomMessage>(message), size - MessageBytes<ZkCustomMessage>());
            return;
        }
    }
}
} // namespace ZK::SoundEngine
