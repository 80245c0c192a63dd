// The structures of the run state that the algorithm's checks read, made
// on their own for the checks and for analyses of hand-made graphs.
#include <memory>
#include <utility>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"

// Creates the run state's solution and offset-map members one at a time, and hands it graphs made
// elsewhere. The graphs come first, because both solutions are built on the dual graph that
// adopt_graphs() installs.
RTM_FILE_INIT();

void RTM_FLOW_STATE::make_cumulative_solution()
{
    RTM_ASSERT(m_dual_graph != nullptr);
    m_cumulative_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_dual_graph.get());
}

void RTM_FLOW_STATE::make_debug_cumulative_solution()
{
    RTM_ASSERT(m_dual_graph != nullptr);
    m_debug_cumulative_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_dual_graph.get());
}

// Starts empty and replaces any earlier map, so a reference returned by get_retime_offset() dies
// here.
void RTM_FLOW_STATE::make_offset_map() { m_offset_map = std::make_unique<KTL_HASH_LITE<int, RTM_RETIME_OFFSETS>>(); }

const RTM_RETIME_OFFSETS& RTM_FLOW_STATE::get_retime_offset(int slot_id) const
{
    // Neither a missing map nor a slot without an entry reads as a zero offset; both are reported
    // as internal errors.
    if (m_offset_map == nullptr) MSG_INTERNAL_ERROR::report("m_offset_map", "RTM", __FILE__, __LINE__);
    const auto found = m_offset_map->find(slot_id);
    if (found == m_offset_map->end())
        MSG_INTERNAL_ERROR::report("m_offset_map->exists(slot_id)", "RTM", __FILE__, __LINE__);
    return found->second;
}

void RTM_FLOW_STATE::adopt_graphs(std::unique_ptr<RTM_DUAL_GRAPH> dual_graph,
                                  std::unique_ptr<RTM_CONSTRAINT_GRAPH> constraint_graph)
{
    // The old constraint graph goes first, so it does not outlive the dual graph that the next
    // line replaces.
    m_constraint_graph.reset();
    m_dual_graph = std::move(dual_graph);
    m_constraint_graph = std::move(constraint_graph);
}
