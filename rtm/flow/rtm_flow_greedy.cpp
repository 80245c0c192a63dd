// The greedy loop: moves registers as far as the non-timing constraints let
// them go in one direction, then applies the result.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "rtm/clock/rtm_clock_legality_check.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Pushes registers as far as possible in one direction under the non-timing constraints and
// applies the outcome. A first solve proves that the constraints can be met at all; then each
// attempt solves, refines with run_flow_retimer(), and puts the result through resolution and, if
// asked for, a trial of clock legality. The attempts share the constraint graph and the working
// solution, so a retry continues from what the previous one left. best_seen_solution starts as "no
// moves" and is replaced only by a passing attempt, so that giving up still applies a well-defined
// result.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;

// The attempt cap: read once, below 1 taken as 1.
int l_max_resolution_passes()
{
    // The static makes this a single read of the setting; later changes to it have no effect. A
    // setting of 0 or -5 gives 1.
    static const int s_passes = [] {
        const int n = ::cfg_get_int_value("rtm_max_resolution_passes", 1000);
        return n < 1 ? 1 : n;
    }();
    return s_passes;
}

bool l_solve(const RTM_CONSTRAINT_GRAPH& graph, RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& targets,
             SOLVER::NEW_NEG_CYCLES& cycles)
{
    SOLVER solver;
    // Emptied first, so that after a failed solve the caller does not explain it with cycles from
    // an earlier attempt.
    cycles.clear();
    return solver.solve<SOLVER::SKIP_EDGE_DEFAULT>(solution, cycles, targets, graph,
                                                   static_cast<short>(RBF_EDGE::ALL_CLOCK_TRANSFERS), nullptr, nullptr,
                                                   nullptr, 1, 100);
}

}  // namespace

// Returns false only when the first solve fails. A true result does not mean that registers moved:
// it also covers a stop for a checkpoint and a loop that gave up, where the zero solution goes
// through the final steps.
bool RTM_FLOW::run_min_flow_greedy_resolution(bool forward)
{
    RTM_PROFILE_BIN bin("run_min_flow_greedy_resolution");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_FLOW_STATE& state = *m_flow_state;
    RTM_ASSERT(state.constraint_graph() != nullptr && state.dual_graph() != nullptr);
    RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    const RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    const char* const direction = forward ? "forward" : "backward";
    // 1., 2.
    RTM_DBG::msg("Running flow-based greedy %s resolution", direction);
    state.timing_analysis()->perform_timing_analysis(nullptr, false, true, false, false);

    // 3. Every setup target is met: only the non-timing constraints bind.
    RTM_SLACK_VEC targets;
    state.timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(targets);
    // The value is one above the smallest 32-bit integer, so it can still be negated without
    // overflow.
    targets.set_abs_slacks(-2147483647);
    RTM_RETIMING_SOLUTION working(state.dual_graph());
    RTM_ASSERT(state.cumulative_solution() != nullptr);
    RTM_RETIMING_SOLUTION best_seen_solution = *state.cumulative_solution();
    // The moves found here are counted from an unretimed netlist, and this zero solution is also
    // the fallback when no attempt passes.
    RTM_ASSERT(best_seen_solution.is_zero());

    // 4.
    const uint32_t host = dual_graph.get_host_node_id();
    const RTM_DONT_TOUCH_MGR* dont_touch = state.dont_touch_mgr();
    std::vector<RBF_EDGE*> greedy_edges;
    const unsigned int num_nodes = dual_graph.get_num_nodes();
    for (unsigned int n = 0; n < num_nodes; ++n) {
        // The host is the reference node of a retiming graph, against which the other nodes' moves
        // are measured, so it gets no push of its own.
        if (n == host) continue;
        if (dont_touch != nullptr && dont_touch->is_dont_touch(n)) continue;
        graph.add_greedy_constraint(n, forward, greedy_edges);
    }

    // 5.
    SOLVER::NEW_NEG_CYCLES cycles;
    if (!l_solve(graph, working, targets, cycles)) {
        RTM_DBG::msg("Greedy resolution: sanity check failed. Can't find solution for flow-based greedy %s "
                     "resolution flow.",
                     direction);
        return false;
    }
    // 6.
    RTM_DBG::msg("Greedy resolution: sanity check passed. Current solution has %u register moves.",
                 static_cast<unsigned int>(working.num_of_register_moves()));
    RTM_RESOLUTION& resolution = *state.resolution();
    // Leaves before any attempt, so neither the final solution nor the reports are produced on
    // this path.
    if (resolution.is_stopped_for_checkpoint()) return true;

    // 7.
    const bool with_ic = CFG::RTM_ENABLE_INITIAL_CONDITION.m_value;
    const bool make_legal = CFG::RTM_GREEDY_MAKE_LEGAL.m_value && state.is_in_tesso_retimer();
    const int max_attempts = l_max_resolution_passes();
    bool success = false;
    RTM_RESOLUTION_RESULT_INFO resolution_result{};
    int k = 0;
    for (;;) {
        // k counts finished attempts. With a cap of 3, attempts run with k at 0, 1 and 2, and the
        // loop gives up when k is 3.
        if (k >= max_attempts) {
            RTM_DBG::msg("Greedy resolution made %d attempts (rtm_max_resolution_passes); giving up", k);
            break;
        }
        // 7.1
        if (!l_solve(graph, working, targets, cycles)) {
            if (!cycles.empty()) {
                RTM_NC_PATHS paths;
                state.nc_analyzer()->get_summary_info(cycles.front(), paths);
                state.nc_analyzer()->print_path(paths);
            }
            RTM_DBG::msg("Greedy iteration %d: no solution.", k);
            break;
        }
        // 7.2
        run_flow_retimer(working, targets);
        // 7.3
        resolution.initialize_for_new_round(&working, state.cumulative_solution(), with_ic, false);
        resolution_result = resolution.apply();
        if (resolution_result.status != RTM_RESOLUTION_SUCCESS) {
            RTM_DBG::msg("Greedy iteration %d: First stage of resolution failed.", k);
            // The round opened by initialize_for_new_round() must be closed on this path too,
            // because the next attempt opens a new one.
            resolution.finalize_for_new_round();
            ++k;
            continue;
        }
        // 7.4
        bool passed = resolution.fill_in_a2t_convert_info() != 0;
        if (!passed) RTM_DBG::msg("Greedy iteration %d: Second stage of resolution failed.", k);
        // Keeps finalize_for_new_round() to one call per round: the legality trial closes the
        // round early, and otherwise it is closed in step 7.6.
        bool round_open = true;
        // 7.5 A trial of the clock legality, undone afterwards.
        if (passed && make_legal) {
            resolution.finalize_for_new_round();
            round_open = false;
            // The trial needs the netlist as it would look after the moves, so the weights take on
            // the working solution and the pending slots are converted before the check.
            graph.recalculate_weights(working);
            convert_pending_slots();
            RTM_UNLOAD* unload = state.rtm_unload();
            if (unload != nullptr) unload->reload_if_necessary("pre-clock-legality");
            RTM_CLOCK_LEGALITY_CHECK* check = state.clock_legality_check();
            RTM_ASSERT(check != nullptr);
            const bool conflicts = check->handle_conflicts(&working);
            if (unload != nullptr) unload->unload_if_necessary("post-clock-legality");
            // Applying the negated solution takes the weights back: a node value of 2 is followed
            // by -2, which sums to no move. The second negate() below restores the sign, since
            // step 9 copies this solution.
            working.negate();
            graph.recalculate_weights(working);
            // Rebuilt after the weights are back, so that the netlist again matches the graph for
            // the next attempt or the final application.
            state.tdb_netlist_mgr()->rebuild_tdb_netlist(true, false);
            working.negate();
            passed = !conflicts;
            RTM_DBG::msg("Greedy iteration %d: clock legality %s.", k, passed ? "passed" : "failed");
        }
        // 7.6
        state.tdb_netlist_mgr()->get_convert_info().clear();
        if (round_open) resolution.finalize_for_new_round();
        // Counted on success as well, so a first attempt that passes is reported as iteration 1.
        ++k;
        if (passed) {
            success = true;
            break;
        }
    }

    // 8.
    if (s_rtm_read_solution_from_file) {
        RTM_DBG::msg("Overwriting solution from file");
        // Only the working solution is replaced. The file's values reach the result through the
        // copy in step 9, and so only after a passing attempt.
        working.read_raw_from_file("solution");
    }
    if (s_rtm_write_solution_to_file) {
        RTM_DBG::msg("Writing solution to file");
        working.write_raw_to_file("solution");
    }
    // 9.
    if (success) {
        if (resolution_result.status != RTM_RESOLUTION_SUCCESS)
            MSG_INTERNAL_ERROR::report("resolution_result.status == RTM_RESOLUTION_SUCCESS", "RTM", __FILE__, __LINE__);
        best_seen_solution = working;
        RTM_DBG::msg("Greedy resolution iteration %d: Current best solution has %u register moves", k,
                     static_cast<unsigned int>(best_seen_solution.num_of_register_moves()));
        if (CFG::RTM_DUMP_BF_SOLUTIONS_IN_DUAL_GRAPH.m_value) {
            RTM_DBG::msg("Dumping dual-graph with final solution");
            FIO_PATH path("dual_graph_final");
            dual_graph.dump(path, &best_seen_solution, state.dont_touch_mgr());
        }
    }
    // 10.
    int radius = 0;
    // The largest move of a node in either direction: values of 0, -3 and 2 give a radius of 3.
    for (unsigned int n = 0; n < num_nodes; ++n) radius = std::max(radius, std::abs(best_seen_solution.get_r(n)));
    const unsigned long long moves = best_seen_solution.num_of_register_moves();
    RTM_DBG::msg("Yay! Final best solution has %u register moves, maximum radius of moves is %d",
                 static_cast<unsigned int>(moves), radius);
    // Stored rather than added, because the figure is already the total of this flow.
    RTM_STATS::int_stat("Number of cumulative register moves").store(static_cast<int64_t>(moves));
    // 11. to 13.
    resolve_and_apply_final_solution(best_seen_solution);
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value || CFG::RTM_ENABLE_NAME_PRESERVING.m_value) build_reg_maps();
    if (CFG::RTM_PRINT_R_VALUE_STATS_DEBUG.m_value && state.is_in_tesso_retimer()) print_r_value_statistics();
    update_rtm_stopped_early_vector(false, std::vector<bool>());
    post_retiming_reporting("Retiming Results");
    return true;
}
