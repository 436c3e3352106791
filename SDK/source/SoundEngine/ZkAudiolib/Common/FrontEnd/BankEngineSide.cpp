// The event manager's side of the bank manager's calls (Banks/BankEngineSide.h).
#include "ZkAudiolib/Common/Banks/BankEngineSide.h"

#include "ZkAudiolib/Common/Banks/BankManager.h"
#include "ZkAudiolib/Common/FrontEnd/EventManager.h"

#include <cstring>

namespace ZK::SoundEngine::BankEngineSide
{
namespace
{
// The payload is the settings struct copied byte for byte right after the message header.
constexpr uint32_t kReplaceMainOutputBytes = kMessageHeaderBytes + sizeof(ZkOutputSettings);
} // namespace

void PostMainOutputReplacement(const ZkOutputSettings& settings)
{
    // If no message space can be reserved, the replacement is dropped without an error.
    uint8_t* message = g_pEventMgr->ReserveMessage(BankManager::kReplaceMainOutputMessage, kReplaceMainOutputBytes);
    if (message == nullptr)
        return;
    std::memcpy(message + kMessageHeaderBytes, &settings, sizeof(settings));
    g_pEventMgr->FinishMessage();
}

// Returns false when there is no event manager, its ring is not initialized, or the post fails.
// The batch is closed only after a successful post.
bool PostUnload(LoadedBank& bank)
{
    EventManager* events = g_pEventMgr;
    if (events == nullptr || !events->Ring().IsInitialized())
        return false;
    if (!events->Ring().Post(ZkMessage_UnloadBank, ZkUnloadBankMessage{&bank}))
        return false;
    events->CloseBatch();
    return true;
}

void Tick()
{
    // Ticks the event manager with true as its argument.
    g_pEventMgr->Tick(true);
}

void TickWithoutFrames()
{
    g_pEventMgr->TickWithoutFrames();
}
} // namespace ZK::SoundEngine::BankEngineSide
