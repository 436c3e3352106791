/*
 * Records which game parameters and modulators a scope has touched, each in an ascending array
 * without duplicates. Clear then stops the modulator instances and drops the parameter values held
 * for the scope's key. Modulators are stopped before parameters are cleared, and each array is
 * freed after its walk.
 */
#include "ZkAudiolib/Common/GameObjects/CZkParamScope.h"

#include "ZkAudiolib/Common/GameObjects/ZkScopedValues.h"

namespace ZK::SoundEngine
{
// Binary search for the first element not below id: in {3, 7, 9} with id 8, low ends at 2 and 8
// goes before 9; with id 7 the match at index 1 returns success without inserting.
ZKRESULT CZkParamScope::AddSorted(ZK::ZkArray<ZkUniqueID>& ids, ZkUniqueID id)
{
    uint32_t low = 0;
    uint32_t high = ids.Length();
    while (low < high)
    {
        // low + (high - low) / 2 cannot overflow the way low + high could.
        const uint32_t middle = low + (high - low) / 2;
        if (ids[middle] < id)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < ids.Length() && ids[low] == id)
        return ZK_Success;
    // ZK_InsufficientMemory when the array cannot grow; the array is then left as it was.
    return ids.Insert(low, id) != nullptr ? ZK_Success : ZK_InsufficientMemory;
}

ZKRESULT CZkParamScope::AddParameter(ZkUniqueID id) { return AddSorted(m_parameters, id); }
ZKRESULT CZkParamScope::AddModulator(ZkUniqueID id) { return AddSorted(m_modulators, id); }

bool CZkParamScope::HasParameter(ZkUniqueID id) const { return m_parameters.Find(id) != m_parameters.Length(); }

void CZkParamScope::Clear(const ZkRTPCKey& key)
{
    for (ZkUniqueID id : m_modulators)
        ZkScopedValues::StopModulator(id, key);
    m_modulators.Term();
    for (ZkUniqueID id : m_parameters)
        ZkScopedValues::ClearParameter(id, key);
    m_parameters.Term();
}
} // namespace ZK::SoundEngine
