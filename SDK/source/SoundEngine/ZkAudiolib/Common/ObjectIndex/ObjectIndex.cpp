/*
 * Sets up the tables' buckets, frees them at the end, and releases the objects synthesized for
 * source plug-ins.
 */
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::SoundEngine
{
bool ObjectIndex::InitTables()
{
    for (ZkIndexTable& table : m_tables)
    {
        // Stops at the first table that fails. The tables before it keep their buckets.
        if (!table.InitBuckets(kInitialBucketCount))
            return false;
    }
    return true;
}

void ObjectIndex::FreeTables()
{
    // Settings entries go first, while their table still has its buckets.
    ReleaseGroupEntries();
    for (ZkIndexTable& table : m_tables)
        table.FreeBuckets();
}

void ObjectIndex::ReleaseSynthesizedObjects()
{
    // Selects the synthesized objects, whose ids have the top bit set.
    const auto synthesized = [](const CZkIndexedObject& object) { return (object.ID() & kSynthesizedObjectIdBit) != 0; };
    Table(ZkIndexKind::Nodes).ReleaseEach(synthesized);
    Table(ZkIndexKind::CustomEffects).ReleaseEach(synthesized);
}

ObjectIndex* g_pObjectIndex = nullptr;
} // namespace ZK::SoundEngine
