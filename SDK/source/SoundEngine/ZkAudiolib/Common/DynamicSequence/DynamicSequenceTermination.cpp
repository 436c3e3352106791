// The object index's release of the dynamic sequences at termination. The index declares it and
// the sequences define it: only they know what a sequence gives back.
#include "ZkAudiolib/Common/DynamicSequence/CZkDynamicSequence.h"
#include "ZkAudiolib/Common/ObjectIndex/ObjectIndex.h"

namespace ZK::SoundEngine
{
void ObjectIndex::ReleaseDynamicSequences()
{
    // Every object of the table is a sequence.
    Table(ZkIndexKind::DynamicSequences).ReleaseEach([](CZkIndexedObject& object) {
        static_cast<CZkDynamicSequence&>(object).ReleaseAtTermination();
        return false; // ReleaseAtTermination gave back what it had to
    });
}
} // namespace ZK::SoundEngine
