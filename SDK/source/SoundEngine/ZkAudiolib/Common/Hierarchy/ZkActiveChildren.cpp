/*
 * Forwards a value change or refresh to every child that plays, each through ForEach's
 * last-to-first walk, which rereads the parent's live count.
 */
#include "ZkAudiolib/Common/Hierarchy/ZkActiveChildren.h"

namespace ZK::SoundEngine
{
void ZkActiveChildren::PropagateParamDelta(uint32_t parameter, float delta) const
{
    ForEach([&](CZkHierarchyNode& child) { child.PropagateParamDelta(parameter, delta); });
}

void ZkActiveChildren::UpdateContribution(CZkGameObject* object) const
{
    ForEach([&](CZkHierarchyNode& child) { child.UpdateContribution(object); });
}

void ZkActiveChildren::RefreshPositioningParam(uint32_t parameter, float value) const
{
    ForEach([&](CZkHierarchyNode& child) {
        // Only the positioning bit of the child's override mask is tested; a child overriding
        // other settings still receives the parameter.
        if ((child.OverrideMask() & kOverridePositioning) == 0)
            child.RefreshPositioningParam(parameter, value);
    });
}

void ZkActiveChildren::Refresh() const
{
    ForEach([](CZkHierarchyNode& child) { child.Refresh(); });
}

void ZkActiveChildren::RefreshPositioning() const
{
    ForEach([](CZkHierarchyNode& child) { child.RefreshPositioning(); });
}
} // namespace ZK::SoundEngine
