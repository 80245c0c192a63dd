// Legality of the retimed netlist: the four flags of the iterative
// algorithm, the scans of the constraint graph behind them, the strict check
// of a solution, the keeper/anchor consistency check and the lag extremes.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put_ranges.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/clock/rtm_clock_legality_check.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/delay/rtm_corner_mgr.h"
#include "rtm/delay/rtm_delay_model.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/resolution/rtm_resolution.h"

// Decides whether a retimed netlist may be accepted. check_legality drives four flags (depop,
// initial condition, clock count, hold), and the netlist is fully legal only when all four are
// true. The flags rest on scans of constraint graph edges, where a weight below the required value
// means a violation; some scans can add the lag change of a solution not yet applied to the
// weights. Scans taking a state argument read only that state and the configuration, while their
// shorter overloads pass on m_flow_state after asserting that it is set. Flags must be cleared
// before a round, since an early return leaves three of them untouched.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// Gives the scans a reference after asserting that the state has a graph, so they need no null
// test of their own.
const RTM_CONSTRAINT_GRAPH& l_graph(const RTM_FLOW_STATE& state)
{
    RTM_ASSERT(state.constraint_graph() != nullptr);
    return *state.constraint_graph();
}

// r[source] - r[destination] of the edge under the solution.
int64_t l_lag_delta(const RBF_EDGE& edge, const RTM_RETIMING_SOLUTION& solution)
{
    // Widened before the subtraction so that two lags of opposite sign cannot overflow an int.
    // With r[source] = 2 and r[destination] = -1 the result is 3, which callers add to the edge
    // weight.
    return static_cast<int64_t>(solution.get_r(edge.get_src_node_id())) - solution.get_r(edge.get_dst_node_id());
}

// The name of the keeper site of a slot edge; a missing keeper is the
// internal error `what`.
std::string l_keeper_name(const RTM_FLOW_STATE& state, uint32_t rdg_edge_id, const char* what)
{
    // Stays null when the id is invalid or out of range, or when the dual graph or the slot
    // manager is absent, so all these cases end in the same report as an edge without a keeper.
    RNL_NODE_P keeper;
    if (rdg_edge_id != RDG_INVALID_EDGE_ID && state.dual_graph() != nullptr && state.drix_slot_mgr() != nullptr &&
        rdg_edge_id < state.dual_graph()->get_num_edges())
        keeper = state.dual_graph()->get_edge(rdg_edge_id).get_keeper_node(*state.drix_slot_mgr());
    if (!keeper) MSG_INTERNAL_ERROR::report(what, "RTM", __FILE__, __LINE__);
    return keeper.get_string_name(state.rnl_netlist());
}

}  // namespace

// ---------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------

void RTM_FLOW::first_time_clear_legality_flags()
{
    // With the netlist check switched off the depop flag keeps its present value; the other flags
    // are reset regardless.
    if (CFG::RTM_CHECK_NETLIST_LEGALITY.m_value) m_depop_legal = false;
    m_hold_legal = false;
    m_clock_count_legal = false;
    m_initial_condition_legal = false;
    m_need_post_legalization_check = false;
}

// Reset between rounds. It leaves out m_depop_legal, which holds once established, and
// m_need_post_legalization_check, so a request raised by an earlier failure survives until
// done_legalizing.
void RTM_FLOW::clear_legality_flags()
{
    m_hold_legal = false;
    m_clock_count_legal = false;
    m_initial_condition_legal = false;
}

bool RTM_FLOW::is_netlist_fully_legal() const
{
    return m_hold_legal && m_clock_count_legal && m_depop_legal && m_initial_condition_legal;
}

// Prints one line for each flag that is false, so several reasons can appear together and a fully
// legal netlist prints nothing.
void RTM_FLOW::dump_netlist_legality_status() const
{
    if (!m_hold_legal) RTM_DBG::msg("Illegality reason: Not hold legal");
    if (!m_clock_count_legal) RTM_DBG::msg("Illegality reason: Not netlist clock count legal");
    if (!m_depop_legal) RTM_DBG::msg("Illegality reason: Not netlist depop legal");
    if (!m_initial_condition_legal) RTM_DBG::msg("Illegality reason: Not initial condition legal");
}

// Closes legalization. If depop legality was never established, the architectural scan runs again
// here and must pass before the flag is set; if it already was, no scan is made. The pending
// request is dropped in both cases.
void RTM_FLOW::done_legalizing()
{
    RTM_DBG::msg("Post-legalization check");
    if (!m_depop_legal) {
        RTM_ASSERT(are_architectural_constraints_satisfied());
        m_depop_legal = true;
    }
    m_need_post_legalization_check = false;
}

// Updates the flags in a fixed order: depop, initial condition, clock count, hold. A failing step
// does not stop the later ones, so one call can gather several reasons. This method only ever
// raises m_need_post_legalization_check and never lowers it.
void RTM_FLOW::check_legality()
{
    RTM_PROFILE_BIN bin("check_legality");
    RTM_ASSERT(m_flow_state != nullptr);

    // 1. Depop legality, once established, stays.
    if (!m_depop_legal) {
        // The scan runs only while the flag is false. A failure asks for a post-legalization check
        // but does not return by itself; the limit test below decides whether the other steps run.
        m_depop_legal = are_architectural_constraints_satisfied();
        if (!m_depop_legal) {
            m_need_post_legalization_check = true;
            RTM_DBG::msg("Doing repop");
        }
    }
    // 2. Before the limit only depop legality is tracked.
    if (!m_retiming_limit_reached) return;
    RTM_DBG::msg("Checking legality");

    // 4. Initial conditions: the whole cumulative solution in one resolution
    // pass with power-up values.
    const RTM_RETIMING_SOLUTION* cumulative = m_flow_state->cumulative_solution();
    RTM_ASSERT(cumulative != nullptr);
    // A zero cumulative solution moves no register, so there is nothing to resolve and the flag is
    // set without touching the netlist.
    if (CFG::RTM_ENABLE_INITIAL_CONDITION.m_value && !cumulative->is_zero()) {
        RTM_STATS::int_stat("Number of power-up legality calls").fetch_add(1);
        // Back to the unretimed netlists, then the whole solution in one
        // pass; without final resolution this pass is the final one.
        RTM_RETIMING_SOLUTION whole = *cumulative;
        // Must come before the resolution call, which applies the whole solution again from the
        // unretimed state; without it the moves would be applied on top of those already made.
        // Working on a copy keeps the cumulative solution out of both calls.
        undo_solution(whole);
        const RTM_RESOLUTION_RESULT_INFO result =
            call_one_iteration_resolution(whole, !CFG::RTM_ENABLE_FINAL_RESOLUTION.m_value, true, false);
        if (result.status != RTM_RESOLUTION_SUCCESS) {
            m_initial_condition_legal = false;
            m_need_post_legalization_check = true;
            RTM_DBG::msg("Initial conditions failed legality check");
            RTM_STATS::int_stat("Number of power-up legality call failures").fetch_add(1);
        } else {
            // Only a successful pass is carried through: the resolution is finalized, pending
            // slots are converted and timing is analysed again, in that order, so the timing
            // describes the rebuilt netlist.
            m_initial_condition_legal = true;
            m_flow_state->resolution()->finalize_for_new_round();
            convert_pending_slots();
            perform_post_rebuild_timing_analysis();
        }
    } else {
        m_initial_condition_legal = true;
    }

    // 5. Clock count.
    if (CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS.m_value && !m_flow_state->is_in_early_rtm()) {
        if (!CFG::RTM_ENABLE_CLOCK_COUNT_RESTRICTIONS_T10.m_value) {
            RTM_DBG::msg("Clock count restrictions is enabled, but not for this device");
            // A device outside the restriction counts as legal; leaving the flag false would keep
            // is_netlist_fully_legal from ever returning true.
            m_clock_count_legal = true;
        } else {
            RTM_CLOCK_LEGALITY_CHECK* check = m_flow_state->clock_legality_check();
            RTM_ASSERT(check != nullptr);
            RTM_UNLOAD* unload = m_flow_state->rtm_unload();
            // The conflict check is bracketed by reload and unload, so it runs with the data
            // loaded. The unloader is optional, and without one the check runs directly.
            if (unload != nullptr) unload->reload_if_necessary("pre-clock-legality");
            const bool conflicts = check->handle_conflicts(cumulative);
            if (unload != nullptr) unload->unload_if_necessary("post-clock-legality");
            RTM_STATS::int_stat("Number of clock legality calls").fetch_add(1);
            if (conflicts) {
                RTM_DBG::msg("CLOCK_COUNT: detected overuse");
                RTM_STATS::int_stat("Number of clock legality call failures").fetch_add(1);
                m_clock_count_legal = false;
                m_need_post_legalization_check = true;
            } else {
                RTM_DBG::msg("CLOCK_COUNT: no overuse");
                m_clock_count_legal = true;
            }
        }
    } else {
        m_clock_count_legal = true;
    }

    // 6. Hold.
    if (CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value || m_flow_state->is_in_early_rtm() ||
        CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value) {
        // With dynamic hold constraints disabled, hold constraints relaxed, or in the early phase,
        // hold cannot block acceptance.
        m_hold_legal = true;
        return;
    }
    // Hold is legal only if constraints were collected in this iteration and none were new.
    // Without a collection a count of zero proves nothing, so the flag stays false; new
    // constraints mean the present solution was found without them.
    bool legal = false;
    if (!m_hold_collected_this_iteration) {
        RTM_DBG::msg("Didn't attempt to collect hold constraints last iteration");
    } else if (m_num_new_hold_constraints != 0) {
        RTM_DBG::msg("HOLD: Added %d hold constraints; trying again", static_cast<int>(m_num_new_hold_constraints));
        RTM_STATS::int_stat("Number of dynamic hold constraint call failures").fetch_add(1);
    } else {
        RTM_DBG::msg("HOLD: Added zero hold constraints; no hold failures");
        legal = true;
        if (CFG::RTM_HOLD_ALWAYS_COLLECT_DYNAMIC_CONSTRAINTS.m_value) {
            int hold = 0;
            int arch = 0;
            // Recounts on the weights as they stand, with no solution added. Adding no new
            // constraints does not prove that the existing ones are met, so either count above
            // zero withdraws the verdict.
            count_constraint_violations(hold, arch, nullptr, false);
            if (hold > 0 || arch > 0) {
                RTM_DBG::msg("HOLD: still have failing %d hold / %d arch constraints", hold, arch);
                legal = false;
            } else {
                RTM_DBG::msg("HOLD: no failing hold/arch constraints");
            }
        }
    }
    m_hold_legal = legal;
    if (!legal) m_need_post_legalization_check = true;
}

// ---------------------------------------------------------------------------
// Scans of the constraint graph
// ---------------------------------------------------------------------------

bool RTM_FLOW::are_architectural_constraints_satisfied()
{
    RTM_ASSERT(m_flow_state != nullptr);
    return are_architectural_constraints_satisfied(*m_flow_state);
}

// Passes when no BASIC or ARCHITECTURAL edge has a negative weight. The whole graph is scanned
// even after a failure, so that the total can be reported.
bool RTM_FLOW::are_architectural_constraints_satisfied(const RTM_FLOW_STATE& state)
{
    const RTM_CONSTRAINT_GRAPH& graph = l_graph(state);
    const bool verbose = CFG::RTM_DEPOPULATION_VERBOSE_DEBUG.m_value;
    int unsatisfied = 0;
    const uint32_t num_edges = graph.get_num_edges();
    for (uint32_t id = 0; id < num_edges; ++id) {
        const RBF_EDGE* edge = graph.get_edge_ptr(id);
        // Edge ids can have no edge behind them, so each scan here tests the pointer before use.
        if (edge == nullptr) continue;
        const int type = edge->get_int_type();
        if ((type != RBF_EDGE::BASIC && type != RBF_EDGE::ARCHITECTURAL) || edge->get_weight() >= 0) continue;
        ++unsatisfied;
        if (!verbose) continue;
        const uint32_t rdg_edge_id = edge->get_edge1();
        // Needed only for the verbose listing, which finds the atom through the dual graph edge
        // and its slot. The count itself does not depend on these lookups.
        RTM_ASSERT(rdg_edge_id != RDG_INVALID_EDGE_ID);
        RTM_ASSERT(state.dual_graph() != nullptr && state.drix_slot_mgr() != nullptr);
        const RTM_DRIX_SLOT slot =
            state.drix_slot_mgr()->get_slot_from_slot_id(state.dual_graph()->get_edge(rdg_edge_id).get_drix_slot_id());
        const CDB_ATOM_NODE* atom = slot.get_atom_node(*state.drix_slot_mgr());
        RTM_ASSERT(atom != nullptr);
        RTM_DBG::msg("Unsatisfied constraint %d -> %d, rdg edge %d: %s", static_cast<int>(edge->get_src_node_id()),
                     static_cast<int>(edge->get_dst_node_id()), static_cast<int>(rdg_edge_id),
                     atom->get_string_hpath().c_str());
    }
    RTM_DBG::msg("RTM_FLOW: Total of %d unsatisfied architecture or basic constraints", unsatisfied);
    return unsatisfied == 0;
}

void RTM_FLOW::count_constraint_violations(int& hold_violations, int& arch_excess,
                                           const RTM_RETIMING_SOLUTION* solution, bool verbose)
{
    RTM_ASSERT(m_flow_state != nullptr);
    count_constraint_violations(*m_flow_state, hold_violations, arch_excess, solution, verbose);
}

// The two results have different units: hold_violations counts edges, while arch_excess sums how
// far each architectural edge falls short. Both are reset first, so callers need not initialize
// them. A null solution means the weights are taken as they are.
void RTM_FLOW::count_constraint_violations(const RTM_FLOW_STATE& state, int& hold_violations, int& arch_excess,
                                           const RTM_RETIMING_SOLUTION* solution, bool verbose)
{
    hold_violations = 0;
    arch_excess = 0;
    // Registers asked for beyond the first one per node. At a base of 1 this is 0, and the
    // architectural part of the count is switched off.
    const int extra = CFG::RTM_BASE_NUM_REG_PER_NODE.m_value - 1;
    if (verbose) RTM_DBG::msg("Hold constraints violated:");
    const RTM_CONSTRAINT_GRAPH& graph = l_graph(state);
    const RTM_DUAL_GRAPH* dual_graph = state.dual_graph();
    const uint32_t num_edges = graph.get_num_edges();
    // The counts of the edge ids [first, last), added to hold and excess.
    const auto count = [&](uint32_t first, uint32_t last, int& hold, int& excess) {
        for (uint32_t id = first; id < last; ++id) {
            const RBF_EDGE* edge = graph.get_edge_ptr(id);
            if (edge == nullptr) continue;
            const int type = edge->get_int_type();
            if (type == RBF_EDGE::DISABLED) continue;
            const bool arch = type == RBF_EDGE::ARCHITECTURAL && extra > 0;
            if (!arch && !RBF_EDGE::is_hold(type)) continue;
            // Uses the unrelaxed weight, so a constraint that was relaxed to let the solver
            // proceed is still counted as violated.
            int64_t w = edge->get_unrelaxed_weight();
            if (solution != nullptr) w += l_lag_delta(*edge, *solution);
            bool report = false;
            if (arch) {
                RTM_ASSERT(dual_graph != nullptr && edge->get_edge1() < dual_graph->get_num_edges());
                const int capacity = dual_graph->get_edge(edge->get_edge1()).get_reg_capacity();
                // The minimum weight for this edge, bounded by what its capacity can hold beyond
                // one register. With capacity 4 and extra 2, allowed is min(3, 2) = 2, so a weight
                // of -1 adds 3 to the excess. A capacity of 1 or less allows 0, and then only
                // negative weights count.
                const int allowed = capacity <= 1 ? 0 : std::min(capacity - 1, extra);
                if (w < allowed) {
                    excess += static_cast<int>(allowed - w);
                    report = true;
                }
            } else if (w < 0) {
                ++hold;
                report = true;
            }
            if (report && verbose)
                RTM_DBG::msg("    %s: %s -> %s", edge->dump(graph.edge_info_mgr()).c_str(),
                             l_keeper_name(state, edge->get_edge1(), "rnl_node1").c_str(),
                             l_keeper_name(state, edge->get_edge2(), "rnl_node2").c_str());
        }
    };
    // The listing keeps the id order: one walk then. Otherwise the counts
    // of fixed id ranges, on the workers, add up to those of one walk.
    if (verbose) {
        // Messages come out only on this single walk; the ranges below are counted with verbose
        // false.
        count(0, num_edges, hold_violations, arch_excess);
        return;
    }
    constexpr uint32_t range = 16384;
    // Rounded up so that a last partial range gets its own entry: 40000 edges give 3 parts, and 0
    // edges give none.
    std::vector<std::pair<int, int>> parts((num_edges + range - 1) / range, {0, 0});
    put_for_ranges(num_edges, range, [&](uint32_t first, uint32_t last) {
        // Each range writes only to its own entry, so the workers need no lock. This relies on
        // first being a multiple of range: 32768 / 16384 selects entry 2.
        std::pair<int, int>& part = parts[first / range];
        count(first, last, part.first, part.second);
    });
    for (const std::pair<int, int>& part : parts) {
        hold_violations += part.first;
        arch_excess += part.second;
    }
}

void RTM_FLOW::print_summary_of_constraint_violations(const char* label)
{
    RTM_ASSERT(m_flow_state != nullptr);
    int hold = 0;
    int arch = 0;
    // Counts without a solution, so the figures describe the weights now in the graph.
    count_constraint_violations(hold, arch, nullptr, CFG::RTM_DYNAMIC_HOLD_VERBOSE.m_value);
    RTM_ASSERT(m_flow_state->delay_model() != nullptr && m_flow_state->corner_mgr() != nullptr);
    // The default corner's value is scaled by 1/1000 to nanoseconds and multiplied by the excess:
    // a value of 50 with an excess of 3 prints -0.15.
    const int th = m_flow_state->delay_model()->get_drix_th(
        static_cast<int>(m_flow_state->corner_mgr()->get_default_corner_index()));
    RTM_DBG::msg("# hold violations  (%s): %d", label, hold);
    RTM_DBG::msg("# arch violations  (%s): %d", label, arch);
    // + 0.0: no excess prints as 0.00, not -0.00.
    RTM_DBG::msg("arch TNS (ns)      (%s): %8.2f", label, -(th / 1000.0 * arch) + 0.0);
}

void RTM_FLOW::check_strict_violations(const RTM_SLACK_VEC& thresholds, const RTM_RETIMING_SOLUTION* solution)
{
    RTM_ASSERT(m_flow_state != nullptr);
    check_strict_violations(*m_flow_state, thresholds, solution);
}

// Asserts that no edge that matters at the given thresholds has a negative weight, with the
// solution's lag change added if there is one. Disabled and relaxed edges are left out. Setup
// edges tied to one clock transfer are tested only if critical; the remaining edges are always
// tested.
void RTM_FLOW::check_strict_violations(const RTM_FLOW_STATE& state, const RTM_SLACK_VEC& thresholds,
                                       const RTM_RETIMING_SOLUTION* solution)
{
    const RTM_CONSTRAINT_GRAPH& graph = l_graph(state);
    bool failed = false;
    const uint32_t num_edges = graph.get_num_edges();
    for (uint32_t id = 0; id < num_edges; ++id) {
        const RBF_EDGE* edge = graph.get_edge_ptr(id);
        if (edge == nullptr || edge->is_disabled() || edge->has_relaxed_weight()) continue;
        if (edge->is_setup() && !edge->is_all_clock_transfers()) {
            const size_t ct = edge->get_super_ct();
            // Thresholds are indexed by clock transfer, so the vector must have an entry for every
            // transfer found on such a setup edge.
            RTM_ASSERT(ct < thresholds.size());
            const RTM_SLACK& th = thresholds[ct];
            // Slacks are compared relative to their relationships by cross-multiplying in 64 bits,
            // which avoids division. Raising both to at least 1 keeps a zero or negative
            // relationship from cancelling or reversing the comparison. For edge relationship 2000
            // with slack -100 and threshold relationship 1000 with slack -200, -400000 <= -100000
            // holds and the edge is skipped. Equality is skipped too.
            const int64_t edge_rel = std::max<int64_t>(edge->get_relationship(), 1);
            const int64_t th_rel = std::max<int64_t>(th.m_relationship, 1);
            // Not critical at the threshold.
            if (edge_rel * th.m_slack <= th_rel * edge->get_raw_slack()) continue;
        }
        int64_t w = edge->get_unrelaxed_weight();
        if (solution != nullptr) w += l_lag_delta(*edge, *solution);
        if (w < 0) {
            RTM_DBG::msg("WARNING: failed constraint: new weight: %d; %s", static_cast<int>(w),
                         edge->dump(graph.edge_info_mgr()).c_str());
            // Recorded rather than asserted at once, so every failing edge is listed before the
            // assertion after the loop.
            failed = true;
        }
    }
    RTM_ASSERT(!failed);
}

// ---------------------------------------------------------------------------
// Keepers and anchors
// ---------------------------------------------------------------------------

void RTM_FLOW::sanity_check_keepers_and_slots()
{
    RTM_ASSERT(m_flow_state != nullptr);
    sanity_check_keepers_and_slots(*m_flow_state);
}

// Checks that the keeper-to-anchor and anchor-to-keeper lookups are inverse to each other, by
// going there and back from each node. Nodes that are neither a keeper site nor lead to one are
// passed over.
void RTM_FLOW::sanity_check_keepers_and_slots(const RTM_FLOW_STATE& state)
{
    const RNL_NETLIST* view = state.rnl_netlist();
    const RTM_DRIX_SLOT_MGR* slots = state.drix_slot_mgr();
    RTM_ASSERT(view != nullptr && slots != nullptr);
    int num_nodes = 0;
    // The view sits on one of two netlists, and the id bound must come from the one it uses.
    if (view->is_rtm_based()) {
        num_nodes = view->get_rtm_netlist()->get_num_nodes();
    } else {
        RTM_ASSERT(view->get_tdb_netlist() != nullptr);
        num_nodes = view->get_tdb_netlist()->get_node_count();
    }
    for (int id = 0; id < num_nodes; ++id) {
        // Ids freed by deletions carry no node.
        const RNL_NODE_P node = view->find_node(id);
        if (!node) continue;
        if (slots->is_node_keeper_site(node)) {
            const RNL_NODE_P own = slots->get_keeper_site_from_anchor_node(node);
            // This keeper site also leads to a keeper site when looked up as an anchor. It must
            // then be its own anchor and its own keeper; a chain from one keeper site to a
            // different one fails here.
            if (own && slots->is_node_keeper_site(own)) {
                const RNL_NODE_P slot = slots->get_anchor_site_from_keeper(node);
                RTM_ASSERT(slot != nullptr);
                RTM_ASSERT(node == slot);
                const RNL_NODE_P keeper = slots->get_keeper_site_from_anchor_node(slot);
                RTM_ASSERT(keeper != nullptr);
                RTM_ASSERT(node == keeper);
            } else {
                // An ordinary keeper: its anchor may be another node, but that anchor must lead
                // back to this keeper.
                const RNL_NODE_P slot = slots->get_anchor_site_from_keeper(node);
                RTM_ASSERT(slot != nullptr);
                const RNL_NODE_P keeper = slots->get_keeper_site_from_anchor_node(slot);
                RTM_ASSERT(keeper != nullptr);
                RTM_ASSERT(node == keeper);
            }
            continue;
        }
        const RNL_NODE_P keeper = slots->get_keeper_site_from_anchor_node(node);
        if (!keeper || !slots->is_node_keeper_site(keeper)) continue;
        RTM_ASSERT(keeper != nullptr);
        // The opposite direction, starting from an anchor: its keeper must name this same node.
        // Two anchors sharing one keeper would fail for at least one of them.
        const RNL_NODE_P slot = slots->get_anchor_site_from_keeper(keeper);
        RTM_ASSERT(slot != nullptr);
        RTM_ASSERT(node == slot);
    }
}

// ---------------------------------------------------------------------------
// Lag extremes
// ---------------------------------------------------------------------------

void RTM_FLOW::collect_r_max_stats()
{
    RTM_ASSERT(m_flow_state != nullptr);
    collect_r_max_stats(*m_flow_state);
}

// Reports the largest and smallest lag over the dual graph nodes, whose ids index the solution
// directly. With checkpoints enabled the debug cumulative solution is read in place of the regular
// one.
void RTM_FLOW::collect_r_max_stats(const RTM_FLOW_STATE& state)
{
    const RTM_RETIMING_SOLUTION* solution = nullptr;
    if (CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
        const RTM_RETIMING_SOLUTION* m_debug_cumulative_solution = state.debug_cumulative_solution();
        RTM_ASSERT(m_debug_cumulative_solution);
        solution = m_debug_cumulative_solution;
    } else {
        solution = state.cumulative_solution();
        RTM_ASSERT(solution != nullptr);
    }
    RTM_ASSERT(state.dual_graph() != nullptr);
    const unsigned int num_nodes = state.dual_graph()->get_num_nodes();
    // Both start at 0, so the maximum is never negative and the minimum never positive: lags from
    // 2 to 5 give 5 and 0.
    int max_r = 0;
    int min_r = 0;
    for (unsigned int n = 0; n < num_nodes; ++n) {
        const int r = solution->get_r(n);
        max_r = std::max(max_r, r);
        min_r = std::min(min_r, r);
    }
    RTM_DBG::msg("Maximum r is %d. Minimum r is %d", max_r, min_r);
    RTM_STATS::int_stat("Maximum number of forward register moves over a dual graph node").store(max_r);
    // Stored as a positive count, so a minimum of -3 becomes 3. Widening before the negation keeps
    // the smallest int from overflowing.
    RTM_STATS::int_stat("Maximum number of backward register moves over a dual graph node")
        .store(-static_cast<int64_t>(min_r));
}
