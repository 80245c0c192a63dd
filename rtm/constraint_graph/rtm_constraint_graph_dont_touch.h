// RTM_CONSTRAINT_GRAPH::update_dont_touch_constraints with its record
// callbacks: the walk over the don't-touch store that re-derives the
// weights of the !touch edges.
#pragma once

#include "rtm/config/rtm_assert.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/restrictions/rtm_dont_touch.h"

template <class LIFT_SLOT, class LIFT_NODE>
void RTM_CONSTRAINT_GRAPH::update_dont_touch_constraints(LIFT_SLOT&& lift_slot, LIFT_NODE&& lift_node)
{
    RTM_ASSERT(m_dont_touch_mgr != nullptr);
    const int before = relax_dont_touch_edges();
    // Each record is changed and read in the same step: one pass over the
    // store, which outgrows the caches on large designs.
    unsigned int after = 0;
    for (auto& entry : m_dont_touch_mgr->mutable_slot_dont_touches()) {
        RTM_DONT_TOUCH& dt = entry.second;
        lift_slot(entry.first, dt);
        RTM_ASSERT(dt.get_type_group() == RTM_DONT_TOUCH::DRIX_SLOT_TYPE);
        if (dt.is_effective()) after += restore_slot_dont_touch_edges(dt);
    }
    for (auto& entry : m_dont_touch_mgr->mutable_rdg_node_dont_touches()) {
        RTM_DONT_TOUCH& dt = entry.second;
        lift_node(entry.first, dt);
        RTM_ASSERT(dt.get_type_group() == RTM_DONT_TOUCH::RDG_NODE_ID_TYPE);
        if (dt.is_effective()) after += update_rdg_dt_weight(dt.get_rdg_node_id(), RBF_EDGE::RELAX_OFFSET, 0);
    }
    report_dont_touch_update(before, after);
}
