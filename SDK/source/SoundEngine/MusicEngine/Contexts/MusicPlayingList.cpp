// The links of the music state's list of playing top-level contexts: each context carries its own
// (nextRoot), so the list is kept here, beside the contexts, while the state that heads it lies
// below them (MusicEngineState.h).
#include "MusicEngine/MusicEngineState.h"

#include "MusicEngine/Contexts/CZkMusicTimelineContext.h"

namespace ZK::MusicEngine
{
void MusicEngineState::PushPlaying(CZkMusicTimelineContext* context)
{
    context->nextRoot = m_playingHead;
    m_playingHead = context;
    if (m_playingTail == nullptr)
        m_playingTail = context;
}

void MusicEngineState::RemovePlaying(CZkMusicTimelineContext* context)
{
    CZkMusicTimelineContext* previous = nullptr;
    for (CZkMusicTimelineContext* current = m_playingHead; current != nullptr; current = current->nextRoot)
    {
        if (current != context)
        {
            previous = current;
            continue;
        }
        (previous != nullptr ? previous->nextRoot : m_playingHead) = current->nextRoot;
        if (m_playingTail == current)
            m_playingTail = previous;
        current->nextRoot = nullptr;
        return;
    }
}
} // namespace ZK::MusicEngine
