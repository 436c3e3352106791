/*
 * Handles the two references a pending action record holds: the constructor takes one on its game
 * object, SetPlayRecord swaps in a play record's external sources, and the destructor gives both
 * back.
 */
#include "ZkAudiolib/Common/Hierarchy/PendingAction.h"

#include "ZkAudiolib/Common/Media/ZkExternalSourceArray.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"

namespace ZK::SoundEngine
{
PendingAction::PendingAction(CZkEventAction* pendingAction, CZkRegisteredObj* object)
    : action(pendingAction), m_gameObject(object)
{
    if (m_gameObject != nullptr)
        m_gameObject->AddRef();
}

PendingAction::~PendingAction()
{
    if (m_play.externalSources != nullptr)
        m_play.externalSources->Release();
    if (m_gameObject != nullptr)
        m_gameObject->Release();
}

// Takes the new reference before giving back the old, so passing the array already held never
// drops it to zero in between.
void PendingAction::SetPlayRecord(const ZkPlayRecord& record)
{
    if (record.externalSources != nullptr)
        record.externalSources->AddRef();
    if (m_play.externalSources != nullptr)
        m_play.externalSources->Release();
    m_play = record;
}
} // namespace ZK::SoundEngine
