// CZkRTPCMgr: life cycle, parameter entries, bank set-up and scopes.
#include "ZkAudiolib/Common/Parameters/CZkRTPCMgr.h"

#include "ZkAudiolib/Common/Containers/ZkNew.h"
#include "ZkAudiolib/Common/GameObjects/CZkRegisteredObj.h"
#include "ZkAudiolib/Common/Parameters/ZkParamModulators.h"
#include "ZkAudiolib/Common/Parameters/ZkParamSubscribers.h"

#include <cmath>

namespace ZK::SoundEngine
{
// Reached by ZkScopedValues::ClearParameter and by transition links through this pointer; both do
// nothing while it is null.
CZkRTPCMgr* g_pRTPCMgr = nullptr;

namespace
{
// Same memory id as the subscription pool, which lets Term free subscriptions with it as well as
// parameter entries.
constexpr ZkMemoryId kEntryPool = ZkMemID_Default;
} // namespace

// On failure nothing stays allocated: a bucket failure terminates both tables, and a failure to
// seed the pitch-bend default runs the full Term.
ZKRESULT CZkRTPCMgr::Init()
{
    if (!m_params.InitBuckets(kInitialBucketCount) || !m_subscriptions.InitBuckets(kInitialBucketCount))
    {
        m_params.Term();
        m_subscriptions.Term();
        return ZK_InsufficientMemory;
    }
    // Seeds the pitch-bend parameter's default so the entry exists before any bank loads; any
    // failure here is reported as out of memory.
    if (SetDefaultValue(kRTPCPitchBendID, kRTPCPitchBendDefault) != ZK_Success)
    {
        Term();
        return ZK_InsufficientMemory;
    }
    return ZK_Success;
}

ZKRESULT CZkRTPCMgr::Term()
{
    // Each bucket is emptied from its head: unlinking first makes the next entry the new head, so
    // the while loop ends when the bucket is empty.
    for (uint32_t bucket = 0; bucket < m_params.BucketCount(); ++bucket)
    {
        while (ZkRTPCParamEntry* entry = m_params.Bucket(bucket))
        {
            m_params.Unlink(entry);
            ZK::ZkDelete(kEntryPool, entry); // links, tree and both lists; no subscriber released
        }
    }
    for (uint32_t bucket = 0; bucket < m_subscriptions.BucketCount(); ++bucket)
    {
        while (ZkRTPCSubscription* subscription = m_subscriptions.Bucket(bucket))
        {
            m_subscriptions.Unlink(subscription);
            subscription->FreeCurves(); // names no modulator any more: every modulator lets it go
            ZkParamModulators::RemoveSubscription(subscription, 0);
            ZK::ZkDelete(kEntryPool, subscription);
        }
    }
    // The tables are terminated only after every item in them has been unlinked and freed.
    m_params.Term();
    m_subscriptions.Term();
    for (auto& row : m_builtInRows)
        row.Term();
    return ZK_Success;
}

// Returns the existing entry for id, or a new one with that id; if the table cannot take the new
// entry it is freed and null comes back, which callers report as failure.
ZkRTPCParamEntry* CZkRTPCMgr::FindOrCreateEntry(ZkUniqueID id)
{
    if (ZkRTPCParamEntry* entry = m_params.Find(id))
        return entry;
    auto* entry = ZK::ZkNew<ZkRTPCParamEntry>(kEntryPool, id);
    if (entry == nullptr)
        return nullptr;
    if (m_params.Insert(entry) != ZK_Success)
    {
        ZK::ZkDelete(kEntryPool, entry);
        return nullptr;
    }
    return entry;
}

// A non-finite value is rejected before any entry is created, so a bad value never adds a
// parameter.
ZKRESULT CZkRTPCMgr::SetDefaultValue(ZkUniqueID id, float value)
{
    if (!std::isfinite(value))
        return ZK_NotFinite;
    ZkRTPCParamEntry* entry = FindOrCreateEntry(id);
    if (entry == nullptr)
        return ZK_InsufficientMemory;
    entry->defaultValue = value;
    return ZK_Success;
}

ZKRESULT CZkRTPCMgr::SetParamSettings(ZkUniqueID id, uint32_t rampMode, float rampUp, float rampDown)
{
    if (!std::isfinite(rampUp) || !std::isfinite(rampDown))
        return ZK_NotFinite;
    ZkRTPCParamEntry* entry = FindOrCreateEntry(id);
    if (entry == nullptr)
        return ZK_InsufficientMemory;
    // The ramp mode is stored as given, without a range check.
    entry->rampMode = rampMode;
    entry->rampUp = rampUp;
    entry->rampDown = rampDown;
    return ZK_Success;
}

// Row 0 means no built-in row, so valid rows are 1 to kRTPCBuiltInRows - 1. The id is first erased
// from every row, including the target one, so it sits in one row only: binding an id from row 2
// to row 3 erases it from row 2 and appends it to row 3, and binding it to row 2 twice leaves one
// copy.
ZKRESULT CZkRTPCMgr::BindBuiltInParam(uint32_t row, ZkUniqueID id)
{
    if (row == 0 || row >= kRTPCBuiltInRows)
        return ZK_InvalidParameter;
    ZkRTPCParamEntry* entry = FindOrCreateEntry(id);
    if (entry == nullptr)
        return ZK_InsufficientMemory;
    entry->builtInRow = row;
    for (uint32_t other = 1; other < kRTPCBuiltInRows; ++other)
    {
        const uint32_t index = m_builtInRows[other].Find(id);
        if (index != m_builtInRows[other].Length())
            m_builtInRows[other].EraseSwap(index);
    }
    return m_builtInRows[row].AddLast(id) != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

// Steps run in order and stop at the first failure; steps already done stay applied. A record with
// built-in row 0 binds no row.
ZKRESULT CZkRTPCMgr::AddParamFromBank(const ZkRTPCParamRecord& record)
{
    ZKRESULT result = SetDefaultValue(record.id, record.defaultValue);
    if (result == ZK_Success)
        result = SetParamSettings(record.id, record.rampMode, record.rampUp, record.rampDown);
    if (result == ZK_Success && record.builtInRow != 0)
        result = BindBuiltInParam(record.builtInRow, record.id);
    return result;
}

// Without an entry, found is false and 0 is returned.
float CZkRTPCMgr::GetDefaultValue(ZkUniqueID id, bool& found) const
{
    const ZkRTPCParamEntry* entry = m_params.Find(id);
    found = entry != nullptr;
    return found ? entry->defaultValue : 0.0f;
}

// Tries the narrowest stored value matching key. On a miss the key is rewritten to the global key,
// value gets the entry's default (or 0 without an entry), and false is returned.
bool CZkRTPCMgr::GetRTPCValue(ZkUniqueID id, ZkRTPCKey& key, float& value)
{
    ZkRTPCParamEntry* entry = m_params.Find(id);
    if (entry != nullptr)
    {
        if (const float* slot = entry->tree.FindBestMatch(key))
        {
            value = *slot;
            return true;
        }
    }
    key = ZkRTPCKey::Global();
    value = entry != nullptr ? entry->defaultValue : 0.0f;
    return false;
}

// Registers id with the owner of the key's narrowest scope (instance, then playing id, then game
// object) so that owner can clear the value later; false means registration failed and callers
// drop the value.
bool CZkRTPCMgr::ScopeAccepts(const ZkRTPCKey& key, ZkUniqueID id)
{
    if (key.instance != nullptr)
        return ZkParamSubscribers::RegisterScopedParameter(*key.instance, id) == ZK_Success;
    if (key.playingID != 0)
    {
        if (ZkParamSubscribers::RegisterScopedParameter(key.playingID, id) != ZK_Success)
            return false;
        // The playing id's record can outlive the game object the key also names: the object's own
        // scope clears the value too when the object goes, so no key keeps a freed object's address
        // (which a later object could be given, and read the old value).
        return key.gameObject == nullptr || key.gameObject->ParamScope().AddParameter(id) == ZK_Success;
    }
    if (key.gameObject != nullptr)
        return key.gameObject->ParamScope().AddParameter(id) == ZK_Success;
    // The global key, and MIDI scopes that name no owner, have nothing to record.
    return true;
}
} // namespace ZK::SoundEngine
