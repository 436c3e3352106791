// ZkActiveChildren: the value changes and refreshes a node with children passes on to those of
// them that play (activity count above 0), last to first. Containers and music nodes keep their
// children in arrays of their own; this view reads the node's array and count where they live, so
// that a child leaving during the walk is seen at once.
//
// Threading: engine thread, under the global engine lock. Ownership: a view; it owns nothing.
#pragma once

#include "ZkAudiolib/Common/Hierarchy/CZkHierarchyNode.h"

namespace ZK::SoundEngine
{
class ZkActiveChildren
{
public:
    ZkActiveChildren(CZkHierarchyNode** const& children, const uint32_t& count) : m_children(children), m_count(count) {}

    // Calls visit for each child that plays, last to first (a child may leave meanwhile).
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (uint32_t index = m_count; index-- > 0;)
        {
            if (index < m_count && m_children[index]->PlayCount() > 0)
                visit(*m_children[index]);
        }
    }

    void PropagateParamDelta(uint32_t parameter, float delta) const;
    void UpdateContribution(CZkGameObject* object) const;
    // Children that override their positioning keep their own.
    void RefreshPositioningParam(uint32_t parameter, float value) const;
    void Refresh() const;
    void RefreshPositioning() const;

private:
    CZkHierarchyNode** const& m_children;
    const uint32_t& m_count;
};
} // namespace ZK::SoundEngine
