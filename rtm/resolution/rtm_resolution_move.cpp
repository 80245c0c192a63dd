// Moving one register across a node's group: take one register from the
// front of every emit edge, add one at the back of every producing edge,
// and compute the new registers' power-up values where they matter.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/resolution/rtm_resolution.h"

// Moves one register over a node, or over all nodes of its group at once. The sign of the
// remaining lag picks the direction; the fronts of the emit-edge queues are popped, one entry is
// pushed on each producing edge, and m_init_cond_alg is then asked for power-up values. The steps
// share m_edge_state, m_remaining and m_group_self_edges, and a power-up failure becomes lag
// bounds plus a retry result. Queues and lags change before the power-up outcome is known, and
// nothing here puts them back on failure. The unateness methods check that registers merged into
// one agree on clock polarity.
RTM_FILE_INIT();

using CFG = RTM_CFG;

namespace {

// The all-ones id marks a register without a known origin edge or without a name edge.
constexpr unsigned int l_none = static_cast<unsigned int>(-1);

// Statistics counters of failed and attempted moves.
constexpr int l_backward_moves = 9;
// Raised for each move that fails its power-up. The reconvergent or buried counter is raised as
// well when that cause is known, so a buried failure adds one to both 10 and 14.
constexpr int l_failed_initial_condition = 10;
constexpr int l_failed_reconvergent = 11;
constexpr int l_failed_incompatible = 12;
constexpr int l_failed_buried_power_up = 14;

// File and line are those of this helper, so the text has to tell one check from another.
[[noreturn]] void l_internal_error(const char* text) { MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, __LINE__); }

void l_count(int stat) { RTM_STATS::INT_STATS[stat].fetch_add(1); }

}  // namespace

// The lag of the given node stands for the whole group, and the same new lag is written to each
// member, so the members must enter with equal lags. An incompatible group is still moved, and its
// result is returned unchanged: evaluate stays false for it, so no power-up test can replace the
// result. depth affects just the indent of the trace.
RTM_RESOLUTION_RESULT_TYPE RTM_RESOLUTION::move_single_register_across_node(const RDG_NODE& node, unsigned long depth)
{
    const RTM_DUAL_GRAPH& graph = *m_flow_state->dual_graph();
    const RTM_SCC& scc = *m_flow_state->scc();
    const RTM_DRIX_SLOT_MGR& slots = *m_flow_state->drix_slot_mgr();
    const bool verbose = needs_verbose_ic_debug();
    const bool early = m_flow_state->is_in_early_rtm();
    const std::string indent = get_indent_stl_string(static_cast<int>(depth));

    // 1. Lag and group.
    const unsigned int node_id = node.get_id();
    const int r_val = m_remaining.get_r(node_id);
    const bool forward = r_val > 0;
    // One move brings the lag a step nearer zero: 2 becomes 1, -2 becomes -1.
    const int new_r_val = forward ? r_val - 1 : r_val + 1;
    if (!forward) l_count(l_backward_moves);
    const std::vector<unsigned int> nodes = get_scc_node_list(node);
    const unsigned int group_id = scc.node_id_to_group_id(node_id);
    if (verbose)
        RTM_DBG::msg("%sMoving single register %s across %d (group %d)", indent.c_str(),
                     forward ? "forward" : "backward", static_cast<int>(node_id), static_cast<int>(group_id));

    // 2. Compatibility: a failed check is recorded, the move goes on.
    RTM_RESOLUTION_RESULT_TYPE result = are_emitting_registers_compatible(node);
    if (result != RTM_RESOLUTION_SUCCESS) l_count(l_failed_incompatible);
    // Holds the edges inside the group that give up a register in step 5. Step 7 uses it to tell
    // which of them get one back, so entries of an earlier move must not remain.
    m_group_self_edges.clear();

    // 3. Power-up flags.
    const bool hybrid = !forward || CFG::RTM_ENABLE_CCYCLE_HYBRID_RETIMING.m_value;
    const bool dont_care_rule = CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value && hybrid;
    const bool sh_all = CFG::RTM_ENABLE_SH_OF_ALL_RAMS_AND_DSPS.m_value;
    bool initial_condition_successful = true;
    // evaluate asks for power-up values to be computed, care says whether they matter. From step 5
    // on evaluate is only lowered, so one failed check turns evaluation off for the rest of the
    // move.
    bool evaluate = false;
    bool care = true;
    if (result == RTM_RESOLUTION_SUCCESS && m_compute_initial_conditions) {
        bool decided = false;
        if (dont_care_rule) {
            care = !is_power_up_dont_care_move(node);
            evaluate = true;
            // A skyhop through a buried node is moved without computing values and does not count
            // as a failure.
            if (sh_all && is_skyhoping_through_buried(node)) {
                evaluate = false;
                decided = true;
            } else {
                // A don't-care move skips the routing-element test below. evaluate stays true for
                // now, so a backward move still collects RAM polarities while consuming; step 6
                // clears it.
                decided = !care;
            }
        } else if (sh_all && is_skyhoping_through_buried(node)) {
            care = true;
            decided = true;
        }
        if (!decided) {
            care = true;
            if (CFG::RTM_DRIX_NO_POWER_UP.m_value && !early && move_registers_through_re(node)) {
                // A register would land in a routing element: the move fails
                // its power-up.
                initial_condition_successful = false;
                evaluate = false;
            } else {
                evaluate = true;
            }
        }
    } else {
        care = dont_care_rule ? !is_power_up_dont_care_move(node) : true;
    }

    // 4. Name rule.
    const bool preserve_name = CFG::RTM_ENABLE_NAME_PRESERVING.m_value && all_nodes_are_re(node);

    // 5. Consume.
    bool have_chosen = false;
    QUEUE_POWERS_UP_INFO chosen;
    bool all_named = true;
    int max_depth = 0;
    int reason = 0;
    // input_map gathers the values of the consumed registers by output terminal. polarity_map
    // gathers the values that initialised RAMs demand from the sources of their write enables.
    RTM_POWER_UP_OTERM_MAP input_map;
    RTM_POWER_UP_OTERM_MAP polarity_map;
    std::set<POWER_UP_KEY> support;
    // The meaning depends on the direction. For a forward move fixed and free edges are producing
    // edges, filled in step 7. For a backward move they are the consumed edges, filled in step 5,
    // and produced_edges lists the edges that receive new registers.
    std::vector<unsigned int> fixed_edges;
    std::vector<unsigned int> free_edges;
    std::vector<unsigned int> produced_edges;
    RTM_CONSTRAINT_GRAPH* constraint_graph = m_flow_state->constraint_graph();
    for (const unsigned int n_id : nodes) {
        const RDG_NODE& n = graph.get_node(n_id);
        if (n.is_variable_latency()) {
            initial_condition_successful = true;
            evaluate = false;
        }
        for (unsigned int o = begin_emit_edges(n, r_val); o < end_emit_edges(n, r_val); ++o) {
            const unsigned int edge_id = graph.get_combined_edge_from_offset(o);
            if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
            RES_EDGE_STATE& state = m_edge_state[edge_id];
            // Step 7 turns a queue round only when this flag is set.
            state.m_touched = true;
            const RDG_EDGE& edge = graph.get_edge(edge_id);
            // A forward move consumes on the incoming edges, whose far end is the source; a
            // backward move consumes on the outgoing edges, whose far end is the destination.
            const unsigned int remote_id = r_val >= 0 ? edge.get_src_node_id() : edge.get_dst_node_id();
            const bool self_edge = group_id == RTM_INVALID_SCC_GROUP_ID && remote_id == n_id;
            // The test for an invalid group id is needed because two nodes outside any group share
            // that id and would otherwise pass for members of one group.
            const bool group_self_edge =
                group_id != RTM_INVALID_SCC_GROUP_ID && scc.node_id_to_group_id(remote_id) == group_id;
            if (self_edge || group_self_edge) {
                // An empty loop edge has nothing to give and is skipped here and in step 7, so it
                // stays empty. Outside the group an empty queue is an error, caught below.
                if (state.m_q.empty()) {
                    if (verbose && self_edge)
                        RTM_DBG::msg("%sSkipping empty self-edge %d  (%d->%d)", indent.c_str(),
                                     static_cast<int>(edge_id), static_cast<int>(edge.get_src_node_id()),
                                     static_cast<int>(edge.get_dst_node_id()));
                    if (verbose && group_self_edge)
                        RTM_DBG::msg("%sSkipping group self-edge %d (%d->%d) group %d", indent.c_str(),
                                     static_cast<int>(edge_id), static_cast<int>(edge.get_src_node_id()),
                                     static_cast<int>(edge.get_dst_node_id()), static_cast<int>(group_id));
                    continue;
                }
                // The register taken here is replaced in step 7, so the number on a loop does not
                // change: an edge with 1 register drops to 0 and returns to 1.
                m_group_self_edges.insert(edge_id);
            }

            // Only a backward move puts registers in front of a RAM's write enable, so only then
            // are the polarities collected. Two RAMs that want opposite values from one source
            // count as a reconvergent failure.
            if (!forward && evaluate && !look_for_ram_with_mif(edge_id, polarity_map)) {
                evaluate = false;
                initial_condition_successful = false;
                reason = l_failed_reconvergent;
            }

            if (state.m_q.empty()) l_internal_error("!state.m_q.empty()");
            // A copy, because the entry is popped at the end of this pass while its fields are
            // still in use.
            const QUEUE_POWERS_UP_INFO front = state.m_q.front();
            const bool known_origin = front.m_origin_edge != l_none;
            // The first register of known origin, in node and edge order, represents all consumed
            // ones: the new registers inherit its origin.
            if (!have_chosen) {
                if (known_origin) {
                    chosen = front;
                    have_chosen = true;
                }
            } else if (known_origin && result == RTM_RESOLUTION_SUCCESS) {
                // Must run before the pop, since the check reads the front of the queue itself.
                unateness_sanity_check(n_id, edge_id, chosen.m_origin_edge, state);
            }
            // One consumed register without a name edge is enough to leave the new registers
            // unnamed.
            if (front.m_name_edge == l_none) all_named = false;
            if (state.m_reg) state.m_bypassed = true;

            // The earlier moves this move's power-up depends on.
            if (!early && care && known_origin && !front.m_dont_care) {
                // Names the earlier move that made this register: step 7 stores the origin, node
                // and lag of a move in each register of known origin, and step 9 builds its key
                // from the same three.
                const POWER_UP_KEY key(front.m_origin_edge, front.m_node, front.m_move_r_val);
                const auto& stored = constraint_graph->power_up_support_map();
                bool joins = false;
                // With the don't-care rule off each such key joins. With it on, a key joins if
                // support is already stored for it or its origin edge is among the care edges,
                // which keeps unrelated moves out of the support.
                if (stored.exists(key) && !stored.at(key).empty())
                    joins = true;
                else if (!CFG::RTM_INITIAL_CONDITION_DONT_CARE.m_value)
                    joins = true;
                else
                    joins = m_care_edges.size() != 0 && m_care_edges.exists(front.m_origin_edge);
                if (joins) support.insert(key);
            }

            if (evaluate && care) {
                if (!m_init_cond_alg->oterm_to_bool_map_insert(edge_id, front.m_power_up, input_map)) {
                    // Reconvergent registers with different values.
                    evaluate = false;
                    initial_condition_successful = false;
                    reason = l_failed_reconvergent;
                } else if (!forward) {
                    // For a backward move the consumed registers are sorted here: those in
                    // flip-flop slots or on loop edges are fixed, the others free, and virtual
                    // flip-flops are left out.
                    const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(edge.get_drix_slot_id());
                    if (!slot.is_ff_virtual()) {
                        if (slot.get_type() == RTM_NODE_TYPE_FF || m_group_self_edges.exists(edge_id))
                            fixed_edges.push_back(edge_id);
                        else
                            free_edges.push_back(edge_id);
                    }
                }
            }

            max_depth = std::max(max_depth, front.m_depth);
            state.m_q.pop_front();
        }
        // From here on m_remaining holds the new lag. The later steps keep using the saved r_val,
        // because a lag that went from 1 to 0 would no longer tell which side produces.
        m_remaining.set_r(n_id, new_r_val);
    }

    // 6. Chosen register and name.
    unsigned int origin_edge = l_none;
    // A name survives only if the rule of step 4 holds and no consumed register lacked one.
    unsigned int name_edge = l_none;
    if (!have_chosen) {
        // Nothing of known origin crossed the group: stop checking it.
        for (const unsigned int n_id : nodes) m_check_node.set(n_id, false);
    } else {
        origin_edge = chosen.m_origin_edge;
        if (preserve_name && all_named) name_edge = chosen.m_name_edge;
    }
    if (verbose)
        RTM_DBG::msg("%sUsing %d as register to move, power-up care is %s", indent.c_str(),
                     static_cast<int>(origin_edge), care ? "CARE" : "DON'T CARE");
    // A don't-care move needs no values, so a failure noted while consuming is dropped. The count
    // of RAM polarities in step 9 can still fail it.
    if (!care) {
        evaluate = false;
        initial_condition_successful = true;
    }

    // 7. Produce.
    RTM_OTERM_SET matched;
    for (const unsigned int n_id : nodes) {
        const RDG_NODE& n = graph.get_node(n_id);
        for (unsigned int o = begin_produce_edges(n, r_val); o < end_produce_edges(n, r_val); ++o) {
            const unsigned int edge_id = graph.get_combined_edge_from_offset(o);
            if (!(edge_id < m_edge_state.size())) l_internal_error("edge_id < m_edge_state.size()");
            RES_EDGE_STATE& state = m_edge_state[edge_id];
            // Keep taking from the front and adding at the back valid when the
            // direction of moves on the edge changes.
            if (state.m_touched && state.m_q.size() > 1 && state.m_forward_order != forward) state.reverse();
            state.m_touched = true;
            // Set after the reversal test above, which needs the direction of the previous push on
            // this edge.
            state.m_forward_order = forward;

            const RDG_EDGE& edge = graph.get_edge(edge_id);
            const unsigned int remote_id = r_val >= 0 ? edge.get_dst_node_id() : edge.get_src_node_id();
            const bool self_edge = group_id == RTM_INVALID_SCC_GROUP_ID && remote_id == n_id;
            const bool group_self_edge =
                group_id != RTM_INVALID_SCC_GROUP_ID && scc.node_id_to_group_id(remote_id) == group_id;
            // A loop edge that gave nothing in step 5 gets nothing here; a push would add a
            // register to the loop.
            if ((self_edge || group_self_edge) && !m_group_self_edges.exists(edge_id)) {
                const int src = static_cast<int>(edge.get_src_node_id());
                const int dst = static_cast<int>(edge.get_dst_node_id());
                if (self_edge) {
                    if (verbose)
                        RTM_DBG::msg("%sSkipping empty self-edge %d  (%d->%d)", indent.c_str(),
                                     static_cast<int>(edge_id), src, dst);
                    continue;
                }
                // Step 5 passed over this edge because it was empty and nothing was pushed to it
                // since, so a register here means the queue state is inconsistent.
                if (!state.m_q.empty())
                    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__,
                                                    "Unexpected nonempty group self-edge %d (%d->%d) group %d",
                                                    static_cast<int>(edge_id), src, dst, static_cast<int>(group_id));
                if (verbose)
                    RTM_DBG::msg("%sSkipping group self-edge %d (%d->%d) group %d", indent.c_str(),
                                 static_cast<int>(edge_id), src, dst, static_cast<int>(group_id));
                continue;
            }

            QUEUE_POWERS_UP_INFO reg;
            if (have_chosen) {
                reg.m_origin_edge = origin_edge;
                reg.m_name_edge = name_edge;
                reg.m_node = node_id;
                reg.m_move_r_val = r_val;
                // Starts as false; a value demanded by a RAM replaces it just below.
                reg.m_power_up = false;
                reg.m_dont_care = !(evaluate && care);
                if (!polarity_map.empty()) {
                    CDB_ATOM_OTERM* oterm = m_init_cond_alg->get_atom_oterm(edge_id);
                    const auto it = oterm != nullptr ? polarity_map.find(oterm) : polarity_map.end();
                    if (it != polarity_map.end()) {
                        // The map stores whether the write-enable pin is inverted. An inverted pin
                        // gives power-up 1 and a plain one 0, so the pin sees 0 in both cases and
                        // the RAM does not start with a write. Such a value matters even if the
                        // move itself is don't-care.
                        reg.m_power_up = it->second;
                        reg.m_dont_care = false;
                        matched.insert(oterm);
                    }
                }
            } else if (!state.m_q.empty()) {
                // Without a representative the new register copies the last one on this edge,
                // minus its name; depth is set below for all cases.
                reg = state.m_q.back();
                reg.m_name_edge = l_none;
            } else {
                reg.m_move_r_val = r_val;
                reg.m_dont_care = !(evaluate && care);
            }
            // Counts the moves behind a register, from the deepest one consumed: depths 1 and 3
            // give 4. A move under the name rule does not count and gives 3, even if the name
            // itself was lost.
            reg.m_depth = preserve_name ? max_depth : max_depth + 1;
            state.push(reg);

            if (evaluate) {
                const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(edge.get_drix_slot_id());
                if (slot.is_ff_virtual()) continue;
                // A slot without an atom output terminal cannot be given a value, so the move
                // fails its power-up. The loop goes on, since the remaining producing edges still
                // need their register.
                if (m_init_cond_alg->get_atom_oterm_from_slot(slot) == nullptr) {
                    initial_condition_successful = false;
                    evaluate = false;
                    reason = l_failed_buried_power_up;
                } else if (forward) {
                    if (m_group_self_edges.exists(edge_id) || slot.get_type() == RTM_NODE_TYPE_FF)
                        fixed_edges.push_back(edge_id);
                    else
                        free_edges.push_back(edge_id);
                } else if (!m_group_self_edges.exists(edge_id)) {
                    // Loop edges are left out because step 5 already listed them as fixed.
                    produced_edges.push_back(edge_id);
                }
            }
        }
    }

    // 8. Evaluate.
    if (evaluate) {
        // Holds because each path that clears the success flag clears evaluate too.
        if (!initial_condition_successful) l_internal_error("initial_condition_successful");
        if (result != RTM_RESOLUTION_SUCCESS) l_internal_error("result == RTM_RESOLUTION_SUCCESS");
        if (needs_extra_verbose_ic_debug()) m_init_cond_alg->set_debug_verbose(true);
        if (forward) {
            // With no real slot on the producing side there is nothing to solve, and the move
            // counts as successful.
            if (!fixed_edges.empty() || !free_edges.empty())
                initial_condition_successful = m_init_cond_alg->set_forward_initial_condition(
                    input_map, free_edges, fixed_edges, m_edge_state, node_id, indent.c_str());
        } else {
            initial_condition_successful = m_init_cond_alg->set_backward_initial_condition(
                input_map, produced_edges, free_edges, fixed_edges, m_edge_state, node_id, indent.c_str());
        }
    }

    // 9. Failure decision.
    const POWER_UP_KEY key(origin_edge, node_id, r_val);
    // matched holds only keys of polarity_map, so a smaller size means a RAM demand that no new
    // register meets: two sources wanted and one reached gives 2 > 1 and fails.
    if (polarity_map.size() > matched.size() || !initial_condition_successful) {
        // Stored before the constraints are added, because their trace reads the support back by
        // this key.
        if (!early && !support.empty()) constraint_graph->append_support_set(key, support);
        result = add_power_up_failure_constraints(node, r_val, key);
        l_count(l_failed_initial_condition);
        if (reason != 0) l_count(reason);
    }

    // 10. Checkpoint.
    if (m_checkpoints_enabled) {
        // With checkpoints on, the moves replay a solution that must already work, so a retry is
        // not accepted.
        if (result != RTM_RESOLUTION_SUCCESS) l_internal_error("Unexpected failure during a final resolution move!");
        ++m_checkpoint_count;
        RTM_DBG::msg("atom debug checkpoint #%d", m_checkpoint_count);
    }
    return result;
}

// Polarity of the path from the logical clock source to the keeper of an edge. The result is
// cached by edge id, so the clock walk runs once per edge. A keeper without a timing node or
// without a clock edge is an internal error.
CDB_UNATENESS_ENUM RTM_RESOLUTION::get_total_unateness(unsigned int edge_id)
{
    if (edge_id == RDG_INVALID_EDGE_ID) l_internal_error("id != RDG_INVALID_EDGE_ID");
    const auto cached = m_edge_unateness.find(edge_id);
    if (cached != m_edge_unateness.end()) return cached->second;

    const RNL_NODE_P keeper = get_keeper_node_from_rdg_edge_id(edge_id);
    if (keeper == nullptr) l_internal_error("rnl_node_keeper != nullptr");
    // A keeper created by retiming is reached through its own node, which leads to the timing
    // node.
    const TDB_NODE* tdb_keeper = keeper.is_rtm() ? keeper.get_rtm_node()->get_tdb_node() : keeper.get_tdb_node();
    if (tdb_keeper == nullptr) l_internal_error("tdb_node_keeper != nullptr");
    // The first clock edge into the keeper.
    const TDB_EDGE* clk_edge =
        tdb_keeper->deprecated_clock_edges_size() != 0 ? *tdb_keeper->begin_clock_edges() : nullptr;
    if (clk_edge == nullptr) l_internal_error("clk_edge != nullptr");
    const CDB_UNATENESS_ENUM unateness =
        static_cast<CDB_UNATENESS_ENUM>(RTM_NEAREST_CLOCK_MAP::get_unateness_to_logical_clock_source(
            clk_edge, m_flow_state->tdb_netlist(), m_flow_state->drix_slot_mgr()->drix_util(), true));
    m_edge_unateness[edge_id] = unateness;
    return unateness;
}

// Both origins must be valid edges and the queue must not be empty; the caller checks this first.
// Nodes whose flag step 6 has cleared are passed over. A mismatch is reported as an internal
// error, since one register cannot replace two that are clocked on opposite edges.
void RTM_RESOLUTION::unateness_sanity_check(unsigned int node_id, unsigned int, unsigned int chosen_origin_edge,
                                            RES_EDGE_STATE& state)
{
    if (!m_check_node[node_id]) return;
    const unsigned int front_origin_edge = state.m_q.front().m_origin_edge;
    const CDB_UNATENESS_ENUM chosen = get_total_unateness(chosen_origin_edge);
    const CDB_UNATENESS_ENUM front = get_total_unateness(front_origin_edge);
    if (chosen == front) return;
    const RNL_NETLIST* rnl = m_flow_state->rnl_netlist();
    const std::string chosen_name = get_keeper_node_from_rdg_edge_id(chosen_origin_edge).get_string_name(rnl);
    const std::string front_name = get_keeper_node_from_rdg_edge_id(front_origin_edge).get_string_name(rnl);
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "unateness mismatch at node %d: %s [%s]   !=   %s [%s]",
                                    static_cast<int>(node_id), chosen_name.c_str(), unateness_string(chosen),
                                    front_name.c_str(), unateness_string(front));
}

// Takes a plain int so that a value outside the three known ones still gives printable text.
const char* RTM_RESOLUTION::unateness_string(int unateness)
{
    switch (unateness) {
        case 0:
            return "POS";
        case 1:
            return "NEG";
        case 2:
            return "NON";
        default:
            return "INVALID";
    }
}
