// The resolution walk: passes over every dual-graph node; from each node a
// depth-first walk over the strongly connected groups makes the neighbouring
// groups supply registers before the group itself moves its lag.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/resolution/rtm_resolution.h"

// Moves registers across nodes until the round's remaining lag is used up. Passes run over the
// nodes, and from a node with lag the walk keeps an explicit stack of frames, each stepping along
// the edges that its node or group takes registers from. An edge that holds too few sends the walk
// to the remote node first; a frame out of edges performs its move and hands control back to its
// parent. The steps share m_remaining, m_edge_state and m_visited, which initialize_for_new_round
// must have set up. The queries at the end describe a node together with its group.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

// Widened before taking the absolute value, so that even the lowest int has one: -2147483648 gives
// 2147483648.
uint64_t l_magnitude(int value) { return static_cast<uint64_t>(std::llabs(static_cast<long long>(value))); }

}  // namespace

// --- STACK_ELEMENT ---------------------------------------------------------------

STACK_ELEMENT::STACK_ELEMENT(unsigned int node_id, unsigned int group_id, int r_val, RTM_DUAL_GRAPH* graph,
                             RTM_SCC* scc)
    : m_group_id(group_id),
      r_val(r_val),
      m_count(l_magnitude(r_val)),
      graph(graph)
{
    if (group_id == RTM_INVALID_SCC_GROUP_ID) {
        m_own_list.push_back(node_id);
        // node_list points into the frame itself here, so the frame must stay at one address. The
        // walk holds frames by unique_ptr, and a growing stack therefore does not move them.
        node_list = &m_own_list;
    } else {
        node_list = &scc->get_group_node_list(group_id);
    }
    node_it = node_list->begin();
    seek_node();
}

// Stops at the first node, from node_it on, that has an edge on the side r_val selects. If none is
// left, node_it is at the end and edge_it is not set, so node_it has to be tested before edge_it.
void STACK_ELEMENT::seek_node()
{
    for (; node_it != node_list->end(); ++node_it) {
        const RDG_NODE& node = graph->get_node(*node_it);
        if (begin_emit_edges(node, r_val) != end_emit_edges(node, r_val)) {
            edge_it = begin_emit_edges(node, r_val);
            return;
        }
    }
}

// Steps through the edges of all the frame's nodes as one sequence. With nodes of 2, 0 and 1
// edges, the second call goes from the first node's last edge straight to the third node's edge.
void STACK_ELEMENT::advance()
{
    if (node_it == node_list->end()) l_internal_error("node_it != node_list->end()");
    const RDG_NODE& node = graph->get_node(*node_it);
    if (edge_it == end_emit_edges(node, r_val)) l_internal_error("edge_it != end_emit_edges(node, r_val)");
    ++edge_it;
    if (edge_it != end_emit_edges(node, r_val)) return;
    ++node_it;
    seek_node();
}

// --- Walk ----------------------------------------------------------------------------

RTM_RESOLUTION_RESULT_INFO RTM_RESOLUTION::apply()
{
    RTM_PROFILE_BIN bin("apply_resolution");
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    RTM_DBG::msg("Resolution begin");
    RTM_DBG::msg("Resolution node walking begins");

    RTM_RESOLUTION_RESULT_TYPE status = RTM_RESOLUTION_SUCCESS;
    unsigned long passes = 0;
    uint64_t moved = 0;
    uint64_t remaining = 0;
    // A node without remaining lag moves nothing and keeps none (a move
    // takes a lag towards zero), so the pass passes it by; it is marked
    // visited only for the verbose log and the sanity checks.
    const bool visit_all = needs_verbose_ic_debug() || CFG::RTM_SANITY_CHECKS.m_value;
    // A pass can leave lag behind when a move was cut down to what an edge held, so passes repeat.
    // One that moves nothing ends the loop, which would otherwise go on without progress.
    do {
        moved = 0;
        for (unsigned int id = 0; id < graph.get_num_nodes(); ++id) {
            if (!visit_all && m_remaining.get_r(id) == 0) continue;
            const RTM_RESOLUTION_RESULT_INFO info = apply_resolution_to_node(graph.get_node(id));
            moved += info.moved;
            if (info.status != RTM_RESOLUTION_SUCCESS) status = merge_result_type(status, info.status);
            if (is_stopped_for_checkpoint()) break;
        }
        remaining = 0;
        for (unsigned int id = 0; id < m_remaining.get_size(); ++id) {
            remaining += l_magnitude(m_remaining.get_r(id));
            // Each pass starts with no node visited; otherwise process_group would return 0 for
            // nodes that still have lag.
            if (id < m_visited.size()) m_visited.set(id, false);
        }
        // Lag left over after a checkpoint stop is expected. Calling it 0 ends the loop and keeps
        // the check below from reporting an error.
        if (is_stopped_for_checkpoint()) remaining = 0;
        ++passes;
        RTM_DBG::msg("Resolution Iteration %lu moved %lu register(s), %lu are remaining. Resolution counter = %d",
                     passes, static_cast<unsigned long>(moved), static_cast<unsigned long>(remaining),
                     m_checkpoint_count);
    } while (remaining != 0 && moved != 0);
    if (remaining != 0) l_internal_error("remaining == 0");

    // The clock check replaces status, so it runs just on success and cannot hide a retry found by
    // the walk.
    if (status == RTM_RESOLUTION_SUCCESS && m_flow_state->is_in_early_rtm() &&
        cfg_is_on("rtm_early_extra_check_clock_compatibility", true))
        status = static_cast<RTM_RESOLUTION_RESULT_TYPE>(check_for_incompatible_regs_in_slot());
    RTM_DBG::msg("First phase of resolution: %s.", result_type_string(status));

    if (needs_verbose_ic_debug()) {
        RTM_DBG::msg("Resolution edge state (after):");
        if (m_edge_state.size() != m_flow_state->dual_graph()->get_num_edges())
            l_internal_error("m_edge_state.size() == m_flow_state->dual_graph()->get_edge_count()");
        for (unsigned int id = 0; id < m_edge_state.size(); ++id) dump_edge_state(id, true);
    }

    // With an all-zero cumulative solution the restart is not forced, so a round begun from that
    // state keeps its success.
    if (status == RTM_RESOLUTION_SUCCESS && CFG::RTM_FORCE_RESOLUTION_RESTART_FROM_SCRATCH.m_value &&
        !m_cumulative_solution->is_zero()) {
        RTM_DBG::msg("FORCING RESOLUTION FROM SCRATCH");
        status = RTM_RESOLUTION_RETRY_FROM_SCRATCH;
    }

    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value && CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
        // The part of the increment applied before a checkpoint stop.
        RTM_RETIMING_SOLUTION& applied = m_flow_state->debug_cumulative_solution_for_update();
        applied = *m_incremental_solution;
        applied.subtract(m_remaining);
    }

    RTM_RESOLUTION_RESULT_INFO result;
    // moved goes back to 0 in each pass, so this is the count of the last pass rather than the
    // total.
    result.moved = moved;
    result.status = status;
    return result;
}

// Claims a node, or its whole group, for the current pass and returns the lag to move. A node
// claimed earlier in the pass gives 0, which also covers one still on the walk's stack; a frame
// made with that value has nothing to move.
int RTM_RESOLUTION::process_group(unsigned int node_id, unsigned int& group_id, unsigned long depth)
{
    const RTM_SCC& scc = *m_flow_state->scc();
    group_id = scc.node_id_to_group_id(node_id);
    if (needs_verbose_ic_debug())
        RTM_DBG::msg("%sApplying resolution to node %d (group %d)",
                     get_indent_stl_string(static_cast<int>(depth)).c_str(), static_cast<int>(node_id),
                     static_cast<int>(group_id));

    if (group_id == RTM_INVALID_SCC_GROUP_ID) {
        if (m_visited[node_id]) return 0;
        m_visited.set(node_id);
        return m_remaining.get_r(node_id);
    }

    const std::vector<unsigned int>& nodes = scc.get_group_node_list(group_id);
    if (nodes.empty()) return 0;
    // A group moves as one, so its members must agree on both lag and visited mark; the first
    // member stands for the rest.
    const int first_r_val = m_remaining.get_r(nodes.front());
    const bool first_visited = m_visited[nodes.front()];
    // Without sanity checks a claimed group is left at once. With them the members are compared
    // again, and the last line still returns 0.
    if (first_visited && !CFG::RTM_SANITY_CHECKS.m_value) return 0;
    for (const unsigned int n_id : nodes) {
        if (scc.node_id_to_group_id(n_id) != group_id)
            l_internal_error("m_flow_state->scc()->node_id_to_group_id(n_id) == group_id");
        const int r_val = m_remaining.get_r(n_id);
        const bool visited = m_visited[n_id];
        RTM_ASSERT(r_val == first_r_val);
        RTM_ASSERT(visited == first_visited);
        m_visited.set(n_id);
    }
    return first_visited ? 0 : first_r_val;
}

RTM_RESOLUTION_RESULT_INFO RTM_RESOLUTION::apply_resolution_to_node(const RDG_NODE& node)
{
    RTM_RESOLUTION_RESULT_INFO result;
    unsigned int group_id = RTM_INVALID_SCC_GROUP_ID;
    const int r_val = process_group(node.get_id(), group_id, 0);
    if (r_val == 0) return result;

    RTM_DUAL_GRAPH* graph = m_flow_state->dual_graph();
    RTM_SCC* scc = m_flow_state->scc();
    const bool verbose = needs_verbose_ic_debug();
    // Owned frames: an internal error in the middle of the walk leaks none.
    std::vector<std::unique_ptr<STACK_ELEMENT>> stack;
    stack.push_back(std::make_unique<STACK_ELEMENT>(node.get_id(), group_id, r_val, graph, scc));

    while (!stack.empty()) {
        // A reference to the frame, not to its slot in the vector, so it stays valid across the
        // push_back below, though not after pop_back.
        STACK_ELEMENT& top = *stack.back();
        // Copied, because get_indent_stl_string returns one shared string that the calls below
        // rewrite.
        const std::string indent = get_indent_stl_string(static_cast<int>(stack.size() - 1));
        if (verbose) RTM_DBG::msg("%sstack top: %d", indent.c_str(), static_cast<int>(top.first_node_id()));

        if (top.has_edge()) {
            const unsigned int n_id = top.node_id();
            const unsigned int edge_id = top.edge_id();
            if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
            const RES_EDGE_STATE& state = m_edge_state[edge_id];
            if (verbose) {
                RTM_DBG::msg("%sProcessing node/edge: %d/%d", indent.c_str(), static_cast<int>(n_id),
                             static_cast<int>(edge_id));
                const RNL_NODE_P keeper = get_keeper_node_from_rdg_edge_id(edge_id);
                if (keeper == nullptr) l_internal_error("rnl_node != nullptr");
                RTM_DBG::msg("%sEdge %d, state q_size %lu [tid=%d (%s)]", indent.c_str(), static_cast<int>(edge_id),
                             static_cast<unsigned long>(state.m_q.size()), keeper.get_id(),
                             keeper.get_string_name(m_flow_state->rnl_netlist()).c_str());
            }

            const RDG_EDGE& edge = graph->get_edge(edge_id);
            const int n_r_val = m_remaining.get_r(n_id);
            const long long need = std::llabs(static_cast<long long>(n_r_val));
            // The edge's minimum has to stay behind: 3 registers queued with a minimum of 1 leave
            // 2, enough for a lag of 2 or -2, while a lag of 3 sends the walk to the remote node.
            const long long available = static_cast<long long>(state.m_q.size()) - edge.get_reg_min();
            if (available >= need) {
                top.advance();
                continue;
            }

            // The remote node must bring the missing registers.
            const unsigned int m_id = n_r_val >= 0 ? edge.get_src_node_id() : edge.get_dst_node_id();
            // A positive lag takes registers from incoming edges, so the remote end is the source;
            // a negative one takes them from outgoing edges, and the remote end is the
            // destination.
            const int m_r_val = m_remaining.get_r(m_id);
            // The remote lag must have the same sign, or the shortage could not be filled. With 1
            // register available and a lag of 2, the source has to move at least 1 across itself;
            // a source with lag 0 or below would leave the edge under its minimum.
            if ((n_r_val > 0 && m_r_val <= 0) || (n_r_val < 0 && m_r_val >= 0))
                MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "node_id %d remote_node_id %d",
                                                static_cast<int>(n_id), static_cast<int>(m_id));
            // A move across the node takes from a self-edge and gives back to it, so its count
            // ends unchanged, and descending would only meet the same node again.
            if (top.m_group_id == RTM_INVALID_SCC_GROUP_ID && m_id == n_id) {
                if (verbose)
                    RTM_DBG::msg("%sSkipping self-edge %d  (%d->%d)", indent.c_str(), static_cast<int>(edge_id),
                                 static_cast<int>(edge.get_src_node_id()), static_cast<int>(edge.get_dst_node_id()));
                top.advance();
                continue;
            }
            if (top.m_group_id != RTM_INVALID_SCC_GROUP_ID && scc->node_id_to_group_id(m_id) == top.m_group_id) {
                // Edges inside the group are the single move's business.
                if (verbose)
                    RTM_DBG::msg("%sSkipping group self-edge %d (%d->%d) group %d", indent.c_str(),
                                 static_cast<int>(edge_id), static_cast<int>(edge.get_src_node_id()),
                                 static_cast<int>(edge.get_dst_node_id()), static_cast<int>(top.m_group_id));
                top.advance();
                continue;
            }

            if (verbose)
                RTM_DBG::msg("%sNeed to recurse on remote_node %d (r=%d)", indent.c_str(), static_cast<int>(m_id),
                             m_r_val);
            unsigned int remote_group_id = RTM_INVALID_SCC_GROUP_ID;
            // Gives 0 when the remote node was already claimed in this pass. Its frame then moves
            // nothing, and the parent takes what the edge holds now, leaving the rest for a later
            // pass.
            const int remote_r_val = process_group(m_id, remote_group_id, stack.size() - 1);
            // The parent stays on its edge until the child is done.
            stack.push_back(std::make_unique<STACK_ELEMENT>(m_id, remote_group_id, remote_r_val, graph, scc));
            if (verbose) RTM_DBG::msg("%sPushing %d", indent.c_str(), static_cast<int>(m_id));
            continue;
        }

        const unsigned int first_node_id = top.first_node_id();
        // Out of edges: each one held enough, was internal, or had its remote end walked. One call
        // serves the whole group, and m_count may by now be below the lag, even 0.
        if (top.m_count != 0) {
            const RTM_RESOLUTION_RESULT_TYPE status =
                move_registers_across_node(graph->get_node(first_node_id), top.m_count, stack.size());
            result.status = merge_result_type(result.status, status);
            result.moved += top.m_count;
        }
        if (verbose) RTM_DBG::msg("%s%d Done", indent.c_str(), static_cast<int>(first_node_id));
        stack.pop_back();
        // A checkpoint stop drops the frames still on the stack without moving them; their lag
        // stays in m_remaining.
        if (stack.empty() || is_stopped_for_checkpoint()) break;

        // Take no more registers across the parent than its edge now holds.
        STACK_ELEMENT& parent = *stack.back();
        const unsigned int edge_id = parent.edge_id();
        if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < static_cast<int>(m_edge_state.size())");
        const uint64_t q_size = m_edge_state[edge_id].m_q.size();
        // With 3 to move and 1 register queued after the child's turn, the parent moves 1. The cap
        // can only lower m_count, so the tightest of the edges that needed a child decides.
        if (parent.m_count > q_size) {
            if (verbose)
                RTM_DBG::msg("%sConstraining registers to move from %lu to %lu for edge %d", indent.c_str(),
                             static_cast<unsigned long>(parent.m_count), static_cast<unsigned long>(q_size),
                             static_cast<int>(edge_id));
            parent.m_count = q_size;
        }
        parent.advance();
    }
    return result;
}

RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::move_registers_across_node(const RDG_NODE& node, unsigned long count,
                                                                      unsigned long depth)
{
    const std::string indent = get_indent_stl_string(static_cast<int>(depth));
    if (needs_extra_verbose_ic_debug()) {
        m_init_cond_alg->set_debug_verbose(true);
        m_init_cond_alg->dump_comb_cut(get_scc_node_list(node), indent.c_str());
    }
    const bool verbose = needs_verbose_ic_debug();
    const int entry_r_val = m_remaining.get_r(node.get_id());

    RTM_RESOLUTION_RESULT_TYPE result = RTM_RESOLUTION_SUCCESS;
    for (unsigned long k = 0; k < count; ++k) {
        if (verbose)
            RTM_DBG::msg("%sMoving reg number %lu. Resolution counter = %d", indent.c_str(), k, m_checkpoint_count);
        // A failed move does not stop the loop; a checkpoint stop does.
        result = merge_result_type(result, move_single_register_across_node(node, depth + 1));
        if (is_stopped_for_checkpoint()) return result;
    }
    if (result == RTM_RESOLUTION_SUCCESS && verbose)
        RTM_DBG::msg("%sMoving %lu of %d registers across %d.", indent.c_str(), count, std::abs(entry_r_val),
                     static_cast<int>(node.get_id()));
    return result;
}

// Returns a copy, with a one-element list for a node outside any group, so callers treat both
// cases alike.
std::vector<unsigned int> RTM_RESOLUTION::get_scc_node_list(const RDG_NODE& node) const
{
    const unsigned int group_id = m_flow_state->scc()->node_id_to_group_id(node.get_id());
    if (group_id == RTM_INVALID_SCC_GROUP_ID) return {node.get_id()};
    return m_flow_state->scc()->get_group_node_list(group_id);
}

bool RTM_RESOLUTION::all_nodes_are_re(const RDG_NODE& node) const
{
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    for (const unsigned int n_id : get_scc_node_list(node))
        if (!graph.get_node(n_id).is_re_node()) return false;
    return true;
}

bool RTM_RESOLUTION::is_skyhoping_through_buried(const RDG_NODE& node) const
{
    if (!CFG::RTM_ENABLE_SKYHOP_COMPILE) return false;
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const auto buried = [&](unsigned int begin, unsigned int end) {
        for (unsigned int o = begin; o < end; ++o) {
            const unsigned int edge_id = graph.get_combined_edge_from_offset(o);
            // Needs an open round: finalize_for_new_round empties m_edge_state, after which any
            // edge fails here.
            if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
            const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(graph.get_edge(edge_id).get_drix_slot_id());
            if (slot.get_type() == RTM_NODE_TYPE_BURIED) return true;
        }
        return false;
    };
    for (const unsigned int n_id : get_scc_node_list(node)) {
        const RDG_NODE& n = graph.get_node(n_id);
        if (buried(n.in_begin(), n.in_end()) || buried(n.out_begin(), n.out_end())) return true;
    }
    return false;
}

bool RTM_RESOLUTION::move_registers_through_re(const RDG_NODE& node) const
{
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    // Members of a group share one lag, so the given node's value selects the side for all of
    // them. It is the lag left at the time of the call.
    const int r_val = m_remaining.get_r(node.get_id());
    for (const unsigned int n_id : get_scc_node_list(node)) {
        const RDG_NODE& n = graph.get_node(n_id);
        for (unsigned int o = begin_produce_edges(n, r_val); o < end_produce_edges(n, r_val); ++o) {
            const unsigned int edge_id = graph.get_combined_edge_from_offset(o);
            if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
            const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(graph.get_edge(edge_id).get_drix_slot_id());
            if (slot.get_type() == RTM_NODE_TYPE_RE) return true;
        }
    }
    return false;
}
