// A media reference's preparation: media that is needed and not resident is kept ready through the
// bank manager's media index. The reference is declared with the media (Media/ZkMediaRef.h); its
// preparation lives here, beside the index it asks.
#include "ZkAudiolib/Common/Media/ZkMediaRef.h"

#include "ZkAudiolib/Common/Banks/BankManager.h"

namespace ZK::SoundEngine
{
ZKRESULT ZkMediaRef::Prepare() const
{
    if (mediaSize == 0 || IsResident())
        return ZK_Success;
    if (g_pBankManager == nullptr)
        return ZK_Fail;
    return g_pBankManager->SetMediaEntry(*this);
}

void ZkMediaRef::Unprepare() const
{
    // Only what Prepare kept a reference for: a media streamed as it plays took none.
    if (IsResident() || g_pBankManager == nullptr || !BankManager::KeepsPreparedCopy(BankManager::PreparationOf(*this)))
        return;
    g_pBankManager->ReleaseMediaEntry(mediaID);
}
} // namespace ZK::SoundEngine
