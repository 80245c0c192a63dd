// One iteration of the retiming algorithm: the solve over the slack window
// (all transfers at once, per transfer, or both for verification), the
// flow-retimer refinement and the retry loop around resolution, with the
// explanations of a failed solve.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>
#include <oneapi/tbb/mutex.h>

#include "host/cfg/cfg.h"
#include "host/cmp/cmp.h"
#include "host/gen/gen_stopwatch.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_parallel_pass_guard.h"
#include "rtm/flow_retimers/rtm_max_flow_retimer.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "rtm/flow_retimers/rtm_small_ns_solver.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Finds a retiming solution for one iteration and carries it through resolution. The retry loop
// calls the solve, which narrows the slack window between low and high, hands the solution to the
// flow retimer for lower cost at the achieved slack, and reports whether registers moved.
// Resolution may refuse the result, and then the loop solves again with the lower bound put back.
// In the parallel flow-retimer pass, workers solve separate pieces on private copies and merge
// them under a lock. Hold counts and the minimized flags are left for the cost checks that follow.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using CG = RTM_CONSTRAINT_GRAPH;
using CG_SOLVER = RTM_MBFCT_SOLVER<CG>;
using NEG_CYCLES = CG::NEW_NEG_CYCLES;

void l_post(MSG_BASE* message)
{
    // Takes ownership of the message, so it is freed even if post() throws. A null message is
    // accepted and dropped.
    std::unique_ptr<MSG_BASE> owned(message);
    if (owned != nullptr) owned->post();
}

const char* l_ok(bool legal) { return legal ? "OK" : "NOT OK"; }

// The pass cap of the retry loop (at least 1).
int l_max_resolution_passes()
{
    static const int s_passes = [] {
        const int n = ::cfg_get_int_value("rtm_max_resolution_passes", 1000);
        return n < 1 ? 1 : n;
    }();
    return s_passes;
}

// Holds the skip-edge cache of the constraint graph for a scope.
class L_SKIP_EDGE_CACHE
{
public:
    explicit L_SKIP_EDGE_CACHE(CG& graph) : m_graph(graph) { m_graph.build_skip_edge_cache(); }
    // Runs on every way out of the scope, exceptions included, so the cache cannot outlive the
    // solve it was built for.
    ~L_SKIP_EDGE_CACHE() { m_graph.release_skip_edge_cache(); }
    // A copy would release the same cache a second time.
    L_SKIP_EDGE_CACHE(const L_SKIP_EDGE_CACHE&) = delete;
    L_SKIP_EDGE_CACHE& operator=(const L_SKIP_EDGE_CACHE&) = delete;

private:
    CG& m_graph;
};

// Switches the instruction counter off for a scope.
class L_PERF_OFF
{
public:
    // A null counter is accepted, and the guard then does nothing.
    explicit L_PERF_OFF(RTM_PERF* perf) : m_perf(perf)
    {
        if (m_perf != nullptr) m_perf->disable();
    }
    ~L_PERF_OFF() { on(); }
    L_PERF_OFF(const L_PERF_OFF&) = delete;
    L_PERF_OFF& operator=(const L_PERF_OFF&) = delete;
    // Can be called early and more than once: the pointer is cleared after the first call, so the
    // destructor does not enable the counter again.
    void on()
    {
        if (m_perf != nullptr) m_perf->enable();
        m_perf = nullptr;
    }

private:
    RTM_PERF* m_perf;
};

// The all-transfer search on copies of the window: the latency settling's
// trial solves.
bool l_trial_solve(const CG& graph, const RTM_DOMAIN_MGR& domain, const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high,
                   const RTM_SLACK_VEC& epsilon, const NEG_CYCLES& cycles, const RTM_RETIMING_SOLUTION& solution,
                   const RTM_DUAL_GRAPH* dual_graph, RTM_RETIMING_SOLUTION& result, NEG_CYCLES& result_cycles)
{
    // The search narrows the window and changes the solution it is given, so the trial works on
    // copies and leaves the caller's values for the real solve.
    RTM_SLACK_VEC l = low;
    RTM_SLACK_VEC h = high;
    result_cycles = cycles;
    RTM_RETIMING_SOLUTION current_copy = solution;
    RTM_RETIMING_SOLUTION spare(dual_graph);
    // The search takes the addresses of both pointers and may exchange them, so the outcome has to
    // be read through current and not from current_copy.
    RTM_RETIMING_SOLUTION* current = &current_copy;
    RTM_RETIMING_SOLUTION* temp = &spare;
    bool no_solution = false;
    const bool ok = RTM_BF_SOLVER<CG>::binary_solve<CG_SOLVER::SKIP_EDGE_DEFAULT>(graph, domain, &current, &temp, l, h,
                                                                                  epsilon, result_cycles, no_solution);
    result = *current;
    return ok;
}

}  // namespace

// Returns true when resolution accepts the solution, or with non_fatal set when an early retiming
// finds none. A false result with fatal set is a repopulation failure; without it, there was
// nothing more to gain or the passes ran out. The window bounds are updated in place for the
// caller.
bool RTM_FLOW::single_retime_plus_resolution_loop(RTM_SLACK_VEC& low, RTM_SLACK_VEC& high, RTM_SLACK_VEC& epsilon,
                                                  RTM_RESOLUTION_RESULT_INFO& result_info, bool& fatal, bool& non_fatal)
{
    RTM_PROFILE_BIN bin("single_retime_plus_resolution_loop");
    RTM_ASSERT(m_flow_state != nullptr);
    fatal = false;
    non_fatal = false;
    NEG_CYCLES cycles;
    // Kept because each solve may raise low to the slack it achieved, while resolution can still
    // refuse the solution that achieved it.
    const RTM_SLACK_VEC entry_low = low;
    const int max_passes = l_max_resolution_passes();

    for (int pass = 1;; ++pass) {
        if (pass > max_passes) {
            // Resolution kept asking for another solve: no solution this
            // iteration (after a retry from scratch the netlists are the
            // unretimed ones, so nothing is lost).
            RTM_DBG::msg("Resolution still asks for another solve after %d passes (rtm_max_resolution_passes); "
                         "giving up on this iteration",
                         max_passes);
            return false;
        }
        // Opens the window again for a retry. If low entered at -500 and a refused solution raised
        // it to -300, the next solve may go down to -500 again; otherwise it could not settle for
        // less than what was refused.
        if (entry_low < low) low = entry_low;
        const bool ok =
            run_single_iteration_of_retiming_algorithm(low, high, epsilon, m_incremental_solution, cycles, non_fatal);
        // The file's values replace the solution even after a failed solve, but ok keeps its
        // value, so such a pass still takes the failure path below.
        if (s_rtm_read_solution_from_file) {
            RTM_DBG::msg("Overwriting solution from file");
            m_incremental_solution.read_raw_from_file("solution");
        }
        if (ok) {
            // A refusal is no failure here: the loop solves again with the constraints as
            // resolution left them.
            if (perform_intermediate_resolution(result_info)) return true;
            continue;
        }

        // Early retiming is optional work, so finding no solution ends it without an error, and
        // the caller sees non_fatal instead.
        if (m_flow_state->is_in_early_rtm() && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value) {
            non_fatal = true;
            return true;
        }
        // The first cycle is enough to show what limits the netlist; it is printed before the
        // cause is sorted out below.
        if (!cycles.empty()) {
            RTM_NC_PATHS paths;
            RTM_NC_ANALYZER* analyzer = m_flow_state->nc_analyzer();
            analyzer->get_summary_info(cycles.front(), paths);
            analyzer->print_path(paths);
        }
        if (m_need_post_legalization_check) {
            RTM_DBG::msg("Could not find legal solution for the netlist: depop %s hold %s pulsegen %s power-up %s",
                         l_ok(m_depop_legal), l_ok(m_hold_legal), l_ok(m_clock_count_legal),
                         l_ok(m_initial_condition_legal));
            if (!m_depop_legal) {
                // The order of the tests matters, as the last one changes the constraints: they
                // are cleared only if the option allows it and static hold exists. A retry happens
                // only if the clearing returns true; otherwise the failure is fatal.
                if (CFG::RTM_HOLD_STATIC_CLEAR_DRIX_REG_CONSTRAINTS_ON_FAILURE.m_value &&
                    m_flow_state->static_hold_available() &&
                    m_flow_state->static_hold()->clear_drix_reg_constraints()) {
                    RTM_DEV_ASSERT(false, "Repopulation failed");
                    RTM_DBG::msg("Repopulation failed.  Cleared relevant hold constraints and retrying");
                    continue;
                }
                RTM_DBG::msg("Fatal repopulation failure");
                l_post(MSG_RTM::E::TESSO_RETIMER_FAILED_REPOPULATION());
                fatal = true;
                return false;
            }
        }
        // Catches the repopulation problem that the block above does not: hold is not legal
        // although depopulation is enabled, whether or not a legality check was pending.
        if (CFG::RTM_DEPOPULATE_ERROR_ON_RETIME_FAILURE.m_value && m_flow_state->ksf() != nullptr &&
            m_flow_state->ksf()->m_is_depopulation_enabled && !m_hold_legal) {
            RTM_DBG::msg("Not hold legal and depop enabled, so likely a depop problem");
            l_post(MSG_RTM::E::TESSO_RETIMER_FAILED_REPOPULATION());
            fatal = true;
            return false;
        }
        RTM_DBG::msg("Could not find solution for the netlist; guess we're done");
        RTM_ASSERT(m_flow_state->cumulative_solution() != nullptr);
        // Earlier iterations have already moved registers, so this is the normal end of the flow
        // and needs no message. The messages below are for a flow in which not one register moved.
        if (!m_flow_state->cumulative_solution()->is_zero()) return false;

        l_post(rtm_is_kfit_skyhop() ? MSG_RTM::I::TESSO_RETIMER_SKYHOP_NO_MOVES()
                                    : MSG_RTM::I::TESSO_RETIMER_NO_MOVES());
        static const bool s_ie_if_no_moves = ::cfg_is_on("rtm_ie_if_no_moves", false);
        if (s_ie_if_no_moves && !m_flow_state->is_in_early_rtm()) {
            // The developer aid reports the limiting cycles before it stops.
            if (cycles.empty()) cycles = determine_limit_per_super_ct(2, 1);
            RTM_ASSERT(m_flow_state->ksf() != nullptr);
            RTM_REPORT_ACCESSOR accessor(m_facade->get_revision_name(), m_flow_state->ksf()->m_is_skyhop_flow);
            RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
            for (const auto& cycle : cycles) {
                // Owned here until add_table() takes it over. The pointer is passed into the dump,
                // which may have set it before throwing, so the handler deletes it; deleting a
                // null pointer does nothing.
                RDB_TCL_TABLE_OBJECT* table = nullptr;
                try {
                    m_flow_state->report()->dump_internal_negative_cycle_info(cycle, table);
                } catch (...) {
                    delete table;
                    throw;
                }
                RTM_REPORT::add_table(*folder, table);
            }
            RTM_STATS::print_report(m_flow_state->report(), *folder);
            m_flow_state->report()->write_report();
            RTM_DEV_ASSERT(false,
                           "The Tesso-Retimer did not perform any retiming moves. No retiming solution for the current "
                           "netlist.");
            return true;
        }
        return false;
    }
}

// Picks one of four ways to get a first solution: none at all, the verified per-transfer search,
// the per-transfer search, or the search over all transfers together. The flow retimer then
// refines it. Returns true only for a solution that moves at least one register, because a zero
// solution cannot improve the netlist and would keep the iterations going for nothing.
bool RTM_FLOW::run_single_iteration_of_retiming_algorithm(RTM_SLACK_VEC& low, RTM_SLACK_VEC& high,
                                                          RTM_SLACK_VEC& epsilon, RTM_RETIMING_SOLUTION& solution,
                                                          std::vector<std::vector<unsigned long>>& negative_cycles,
                                                          bool& no_valid_solution)
{
    RTM_PROFILE_BIN bin("single_iteration_of_retiming_algorithm");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->constraint_graph() != nullptr);
    RTM_ASSERT(m_flow_state->dual_graph() != nullptr);
    no_valid_solution = false;
    bool ok = false;
    CG& graph = *m_flow_state->constraint_graph();
    const RTM_DUAL_GRAPH* dual_graph = m_flow_state->dual_graph();
    // The instruction counter stands still during the search and is switched on again before the
    // flow retimer. The destructor covers an exception in between.
    L_PERF_OFF perf_off(m_flow_state->perf());

    const bool early = m_flow_state->is_in_early_rtm();
    const bool skip_bf =
        early && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value && !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value;
    const bool per_sct = CFG::RTM_BF_PARALLEL_PER_SUPER_CT.m_value;
    // Verification compares against the per-transfer search, so it needs that search to be enabled
    // as well.
    const bool verify = per_sct && CFG::RTM_VERIFY_BF_PARALLEL_PER_SUPER_CT.m_value;

    const RDG_NODE_ID host = dual_graph->get_host_node_id();
    // Shared by the verified and the plain per-transfer branches. Of the returned tuple they read
    // element 0 as the solution, 2 and 3 as the window, 5 as success, 6 as "no valid solution" and
    // 7 as the negative cycles.
    const auto per_sct_call = [&](const RTM_SLACK_VEC& l, const RTM_SLACK_VEC& h, const RTM_SLACK_VEC& eps,
                                  bool cached) {
        if (host == RDG_INVALID_NODE_ID)
            MSG_INTERNAL_ERROR::report("m_host_node_id != RDG_INVALID_NODE_ID", "RTM", __FILE__, __LINE__);
        BINARY_SEARCH_SETTINGS settings;
        // The pivot fraction is 19/20. The adaptive maximum equals the starting pivot and the
        // increment is 0, so it has no room to grow.
        settings.pivot = 19;
        settings.pivot_denom = 20;
        settings.adaptive_pivot_max = 19;
        settings.adaptive_pivot_increment = 0;
        RTM_RACAD_BIN_STATS stats;
        // Two transfers moving one node is a fault of the merge.
        const RTM_PER_SCT_BINARY_SOLVER_WRAPPER::CONFLICT_CALLBACK conflict = [](unsigned long) { return true; };
        if (cached) {
            // The cached variant needs the cache for the whole call. The return value is built
            // before this guard is destroyed, so the order holds.
            L_SKIP_EDGE_CACHE cache(graph);
            return RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run_per_sct_retimer<CG_SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED>(
                l, h, eps, settings, graph, nullptr, dual_graph->get_num_nodes(), host, conflict, stats, true);
        }
        return RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run_per_sct_retimer<CG_SOLVER::SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE>(
            l, h, eps, settings, graph, nullptr, dual_graph->get_num_nodes(), host, conflict, stats, true);
    };
    static const bool s_cache_skip_edge = ::cfg_is_on("rtm_bf_cache_skip_edge", true);

    if (skip_bf) {
        // No solve: the flow retimer alone may move registers.
    } else if (verify) {
        RTM_DBG::msg("post-fit per-ct bf with verification");
        // The base run gets its own window and solution, so that both searches start from the same
        // values and the comparison below is fair.
        RTM_SLACK_VEC low0 = low;
        RTM_SLACK_VEC high0 = high;
        RTM_RETIMING_SOLUTION current0 = solution;
        RTM_RETIMING_SOLUTION spare0(dual_graph);
        RTM_RETIMING_SOLUTION* current = &current0;
        RTM_RETIMING_SOLUTION* spare = &spare0;
        NEG_CYCLES cycles0;
        bool no_solution0 = false;
        RTM_DBG::msg("Base BF run");
        RTM_ASSERT(m_flow_state->timing_analysis() != nullptr);
        const RTM_DOMAIN_MGR& domain = m_flow_state->timing_analysis()->m_common_timing_analysis->get_domain_mgr();
        const bool ok0 = RTM_BF_SOLVER<CG>::binary_solve<CG_SOLVER::SKIP_EDGE_DEFAULT>(
            graph, domain, &current, &spare, low0, high0, epsilon, cycles0, no_solution0);
        RTM_DBG::msg("Per-SCT BF run");
        // This run's results are the ones handed on; the base run serves the comparison only.
        auto result = per_sct_call(low, high, epsilon, true);
        low = std::get<2>(result);
        high = std::get<3>(result);
        ok = std::get<5>(result);
        no_valid_solution = std::get<6>(result);
        negative_cycles = std::get<7>(result);
        solution = *std::get<0>(result);
        check_strict_violations(low, &solution);
        // The two searches must agree on the verdicts, and a mismatch is an internal error. The
        // slack bounds are held to a looser rule and only produce a warning.
        if (no_solution0 != no_valid_solution)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%c != %c", no_solution0 ? 'Y' : 'N',
                                            no_valid_solution ? 'Y' : 'N');
        if (ok0 != ok)
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "%c != %c", ok0 ? 'Y' : 'N', ok ? 'Y' : 'N');
        // Each search stops within about one epsilon of the limit, so two correct results may lie
        // up to two apart. With an epsilon of 10, bounds of -100 and -85 differ by 15 and pass,
        // while a difference of 25 is logged.
        const RTM_SLACK_VEC d2 = epsilon * 2;
        const RTM_SLACK_VEC low_delta = (low - low0).absolute_value();
        if (!(low_delta <= d2))
            RTM_DBG::msg(
                "Internal Warning: Sub-system: %s, File: %s, Line: %d\nlow: %s != %s (delta %s / epsilon_2x %s)", "RTM",
                __FILE__, __LINE__, low0.get_string().c_str(), low.get_string().c_str(), low_delta.get_string().c_str(),
                d2.get_string().c_str());
        const RTM_SLACK_VEC high_delta = (high - high0).absolute_value();
        if (!(high_delta <= d2))
            RTM_DBG::msg(
                "Internal Warning: Sub-system: %s, File: %s, Line: %d\nhigh: %s != %s (delta %s / epsilon_2x %s)",
                "RTM", __FILE__, __LINE__, high0.get_string().c_str(), high.get_string().c_str(),
                high_delta.get_string().c_str(), d2.get_string().c_str());
    } else if (per_sct) {
        RTM_DBG::msg("post-fit per-ct bf");
        // Copies, because transfers are switched off in them below and the caller's window must
        // keep its own flags.
        RTM_SLACK_VEC l = low;
        RTM_SLACK_VEC h = high;
        RTM_SLACK_VEC eps = epsilon;
        const unsigned int num_superct = graph.get_num_super_cts();
        for (size_t s = 0; s < l.size(); ++s) {
            if (s >= num_superct) MSG_INTERNAL_ERROR::report("super_ct < m_num_superct", "RTM", __FILE__, __LINE__);
            // A transfer without changes since its last solve would give the same answer, so it is
            // switched off in all three vectors, which must keep the same shape.
            if (graph.is_super_ct_dirty(static_cast<unsigned int>(s))) continue;
            RTM_DBG::msg("SCT %lu is not dirty, so disabling", static_cast<unsigned long>(s));
            l.set_ct_enabled(s, false);
            h.set_ct_enabled(s, false);
            eps.set_ct_enabled(s, false);
        }
        auto result = per_sct_call(l, h, eps, s_cache_skip_edge);
        l = std::get<2>(result);
        h = std::get<3>(result);
        ok = std::get<5>(result);
        no_valid_solution = std::get<6>(result);
        negative_cycles = std::get<7>(result);
        for (size_t s = 0; s < l.size() && s < low.size(); ++s) {
            // Transfers that sat out keep the caller's bounds. If transfer 0 was solved and
            // transfer 1 was not, low[0] and high[0] are replaced while low[1] and high[1] stay.
            if (!l.is_ct_enabled(s)) continue;
            low[s] = l[s];
            high[s] = h[s];
        }
        // epsilon keeps the shape of the window (the flags of low), so that
        // the next pass compares vectors of one shape.
        for (size_t s = 0; s < epsilon.size() && s < low.size(); ++s) epsilon.set_ct_enabled(s, low.is_ct_enabled(s));
        solution = *std::get<0>(result);
    } else {
        RTM_DBG::msg("post-fit all-ct bf");
        RTM_ASSERT(m_flow_state->timing_analysis() != nullptr);
        const RTM_DOMAIN_MGR& domain = m_flow_state->timing_analysis()->m_common_timing_analysis->get_domain_mgr();
        RTM_RETIMING_SOLUTION spare_solution(dual_graph);
        // The search works in the caller's solution and the spare and may exchange the two
        // pointers, which is why the result is checked and copied back after it.
        RTM_RETIMING_SOLUTION* current = &solution;
        RTM_RETIMING_SOLUTION* spare = &spare_solution;
        L_SKIP_EDGE_CACHE cache(graph);
        const ADD_PIPELINING_MGR* groups = m_flow_state->add_pipelining_mgr();
        if (CFG::RTM_SUPPORT_ADD_PIPELINING.m_value && CFG::RTM_ADD_PIPELINING_BIDIRECTIONAL.m_value &&
            groups != nullptr && !groups->empty()) {
            // Settle the pipelining groups' latency constraints first; only
            // the constraints survive.
            graph.remove_latency_constraints();
            // Receives each trial's outcome. The first trial runs without latency constraints to
            // see where the registers want to go, and the constraints are then added from it.
            RTM_RETIMING_SOLUTION trial(dual_graph);
            NEG_CYCLES trial_cycles;
            const bool first = l_trial_solve(graph, domain, low, high, epsilon, negative_cycles, solution, dual_graph,
                                             trial, trial_cycles);
            graph.add_latency_constraints(*m_flow_state, &trial);
            // If the first trial had no solution, adding constraints cannot produce one, so the
            // settling loop is left out.
            if (first) {
                // Adjusts the latency constraints from the cycles that blocked the trial until a
                // solve succeeds or the update has nothing left to change.
                while (!l_trial_solve(graph, domain, low, high, epsilon, negative_cycles, solution, dual_graph, trial,
                                      trial_cycles)) {
                    if (!graph.update_latency_constraints_wrapper(*m_flow_state, trial_cycles)) break;
                }
            }
        }
        ok = RTM_BF_SOLVER<CG>::binary_solve<CG_SOLVER::SKIP_EDGE_DEFAULT>(graph, domain, &current, &spare, low, high,
                                                                           epsilon, negative_cycles, no_valid_solution);
        // After an odd number of exchanges the result sits in the spare, which is about to go out
        // of scope.
        if (current != &solution) solution = *current;
    }

    perf_off.on();
    // The flow retimer needs a starting point and a success flag to run at all, so a skipped
    // search counts as solved with no moves. If the retimer moves nothing either, the zero test
    // below turns this into a failure.
    if (skip_bf) {
        RTM_DBG::msg("Skipped BF in the early retimer");
        ok = true;
        solution.set_zero();
    }

    if (ok && m_flow_state->is_flow_retimer_enabled()) {
        if (CFG::RTM_FLOW_RETIMER_USE_MAX_FLOW.m_value) {
            run_max_flow_retimer(solution, low);
        } else if (!CFG::RTM_FLOW_RETIMER_SKIP_IF_FEW_BF_MOVES.m_value) {
            // A failed flow retimer ends the iteration at once, before the zeroing, dump and
            // statistics below.
            if (!run_flow_retimer(solution, low)) return false;
        } else {
            // Weighs this iteration's moves against the cumulative ones to see whether refinement
            // is worth its time. Only the two move counts are used afterwards; the second
            // get_stats() call overwrites the other figures.
            int max_abs = 0;
            float avg_all = 0.0f;
            float avg_moved = 0.0f;
            int b = 0;
            int c = 0;
            solution.get_stats(max_abs, avg_all, avg_moved, b);
            m_flow_state->cumulative_solution()->get_stats(max_abs, avg_all, avg_moved, c);
            float ratio = 0.0f;
            // No new moves give a ratio of 0. New moves with no earlier ones give the largest
            // float, so that the first real moves are refined. For example, 30 new moves against
            // 1000 give 0.03.
            if (b != 0) ratio = c <= 0 ? 3.4028235e38f : static_cast<float>(b) / static_cast<float>(c);
            int hold = 0;
            int arch = 0;
            count_constraint_violations(hold, arch, &solution, false);
            const float threshold = CFG::RTM_FLOW_RETIMER_SKIP_BF_VS_CUMULATIVE_RATIO_THRESHOLD.m_value;
            // The same cutoff rule as in is_hold_cost_okay(), here applied to the violations of
            // the unrefined solution against the last known number. The zero test guards the
            // division.
            const bool few_holds =
                hold <= CFG::RTM_ITERATION_CUTOFF_LIMIT.m_value ||
                (m_num_hold_violations > 0 && static_cast<float>(hold) / static_cast<float>(m_num_hold_violations) <
                                                  CFG::RTM_ITERATION_CUTOFF_RATIO.m_value);
            if (ratio < threshold && few_holds) {
                RTM_DBG::msg("BF moves vs last solution below limit %f (%d/%d) < %f (hold %d was %lu); skipping flow "
                             "retimer",
                             ratio, b, c, threshold, hold, static_cast<unsigned long>(m_num_hold_violations));
                // Normally the flow retimer refreshes this number. As it is skipped, the count
                // just made takes its place, so that later ratios do not rest on an old one.
                m_num_hold_violations = hold;
            } else {
                RTM_DBG::msg("BF moves vs last solution above limit %f (%d/%d) >= %f (hold %d was %lu); running flow "
                             "retimer",
                             ratio, b, c, threshold, hold, static_cast<unsigned long>(m_num_hold_violations));
                if (!run_flow_retimer(solution, low)) return false;
            }
        }
    }

    if (no_valid_solution) {
        RTM_DBG::msg("No possible valid solution to current netlist");
        return false;
    }
    if (!ok) RTM_DBG::msg("No solution for current configuration");
    // Tested after the flow retimer, since refinement can move registers where the search did not,
    // or take its moves back.
    if (solution.is_zero()) {
        RTM_DBG::msg(
            "current solution is zero. That means we can't improve the circuit given the existing constraints.");
        ok = false;
    }
    if (!ok) {
        RTM_DBG::msg("We couldn't find a solution this iteration.");
        // Clears partial moves so that a failed iteration leaves no registers to apply and adds 0
        // to the move statistics below.
        solution.set_zero();
    }
    if (CFG::RTM_DUMP_BF_SOLUTIONS.m_value) {
        const std::string iteration = std::to_string(m_iteration);
        solution.dump_compact_to_file(("incremental_soln_" + iteration + ".dmp").c_str(), iteration.c_str());
    }
    RTM_STATS::int_stat("Number of register moves").fetch_add(static_cast<int64_t>(solution.num_of_register_moves()));
    return ok;
}

// ---------------------------------------------------------------------------
// The flow-retimer step
// ---------------------------------------------------------------------------

namespace {

// One piece of the parallel pass: an SCT, or one partition of a split SCT.
struct L_WORK_ITEM
{
    // Holds an SCT number or a partition id, depending on is_region. The two must not be mixed:
    // they select different node lists, and a partition id has to go through get_sct_from_pid() to
    // find its SCT.
    uint32_t id;
    bool is_region;
};

// Every transfer at once: the edges' "all clock transfers" value read as a
// signed 16-bit field.
constexpr int l_all_transfers = static_cast<int16_t>(RBF_EDGE::ALL_CLOCK_TRANSFERS);

bool l_flow_verbose(bool option) { return option && MSG_D::debug_messages_enabled("RTM", 2); }

}  // namespace

// Lowers register and constraint cost at the slack already achieved, in one global pass or in
// parallel pieces. The parallel way builds a work list, solves each piece on its own copy of the
// solution, merges the node values and then replaces solution. Also updates m_num_hold_violations
// and, after a successful pass, the minimized flags read by the cost checks. Returns false when a
// piece fails.
bool RTM_FLOW::run_flow_retimer(RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& low)
{
    RTM_ASSERT(m_flow_state != nullptr);
    RTM_FLOW_STATE& state = *m_flow_state;
    const KTL_BOOL_VECTOR relaxed = get_super_ct_for_relaxed_setup_costing(low);
    RTM_PROFILE_BIN bin("run_flow_retimer");
    const uint64_t instr0 = m_perf.get_value();
    double cpu0 = gen_process_cpu_seconds();
    GEN_STOPWATCH watch(true, 0);
    RTM_ASSERT(state.timing_analysis() != nullptr && state.constraint_graph() != nullptr);
    RTM_ASSERT(state.cumulative_solution() != nullptr && state.dual_graph() != nullptr);
    RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    const RTM_RETIMING_SOLUTION& cumulative = *state.cumulative_solution();
    const RTM_DOMAIN_MGR& domain = state.timing_analysis()->m_common_timing_analysis->get_domain_mgr();
    const unsigned int n = domain.get_num_superct();
    // Collects the pieces' results; solution itself stays unchanged during the parallel pass,
    // because each piece copies it as its starting point.
    RTM_RETIMING_SOLUTION merged(state.dual_graph());

    if (CFG::RTM_FLOW_RETIMER_SOLVER.m_value > 1)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_FLOW_RETIMER_SOLVER < static_cast<int>(MCF_SOLVER::NUM_SOLVERS)",
                                   "RTM", __FILE__, __LINE__);
    const bool early = state.is_in_early_rtm();
    const bool use_cost_scaling = state.use_cost_scaling();
    // Applies to the network simplex alone; cost scaling makes use of the search result.
    const bool discard_bf = !use_cost_scaling && CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_DISCARD_BF.m_value;
    RTM_RETIMING_SOLUTION saved;
    if (discard_bf) {
        // The network simplex starts from the cumulative solution alone.
        saved = solution;
        solution.set_zero();
    }
    const bool minimize_area = state.minimize_register_area();
    // Decided again before the parallel pass, on the whole netlist, so that every piece uses the
    // same cost size and their costs can be added up and compared.
    bool small = true;
    int64_t parallel_hold = 0;
    const bool parallel = CFG::RTM_FLOW_RETIMER_PARALLEL_PER_SUPER_CT.m_value;

    // Serves as the normal solve and as the check on the parallel one. In the second role its own
    // solution is thrown away again, so switching verification on does not change the result.
    const auto global_pass = [&](bool after_parallel) {
        RTM_DBG::msg("Running regular global min-cost flow solver");
        RTM_MIN_COST_FLOW_RETIMER retimer(solution, cumulative, low, relaxed, graph, domain, minimize_area,
                                          m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled, l_all_transfers,
                                          m_perf, state, use_cost_scaling, true, false, m_global_iteration, false,
                                          nullptr);
        retimer.retime_at_achievable_slack();
        m_num_hold_violations = retimer.get_hold_violations();
        const int64_t total = retimer.get_total_cost();
        RTM_DBG::msg("Done running global min-cost solver: %ld, total cost %ld",
                     static_cast<long>(m_num_hold_violations), static_cast<long>(total));
        if (after_parallel) {
            // The verification: the global optimum costs what the merged
            // parallel solution costs.
            RTM_MIN_COST_FLOW_RETIMER check(merged, cumulative, low, relaxed, graph, domain, minimize_area,
                                            m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled,
                                            l_all_transfers, m_perf, state, use_cost_scaling, small, false,
                                            m_global_iteration, false, nullptr);
            check.compute_and_print_costs("verification of parallel flow retiming");
            const int64_t new_total_cost = check.get_total_cost();
            // Costs are compared and not node values, because different register positions can
            // share the same lowest cost.
            if (total != new_total_cost)
                MSG_INTERNAL_ERROR::report("!RTM_CFG::RTM_FLOW_RETIMER_PARALLEL_PER_SUPER_CT || "
                                           "!RTM_CFG::RTM_VERIFY_FLOW_RETIMER_PARALLEL_PER_SUPER_CT || (total_cost == "
                                           "new_total_cost)",
                                           "RTM", __FILE__, __LINE__);
            // Puts the parallel solution and its hold count back over what the global solve wrote.
            solution = merged;
            m_num_hold_violations = parallel_hold;
        }
    };

    if (!parallel) {
        global_pass(false);
    } else {
        RTM_DBG::msg("Running parallel per-sct min-cost solver");
        {
            RTM_MIN_COST_FLOW_RETIMER pre(solution, cumulative, low, relaxed, graph, domain, minimize_area,
                                          m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled, l_all_transfers,
                                          m_perf, state, use_cost_scaling, true, false, m_global_iteration, false,
                                          nullptr);
            // Unlogged, only the small-cost decision is read.
            small = RTM_DBG::writes() ? pre.compute_and_print_costs("before flow retiming") : pre.decide_small_costs();
        }
        tbb::mutex work_mutex;
        tbb::mutex retimer_mutex;
        std::deque<L_WORK_ITEM> work;
        std::vector<uint64_t> per_thread_instr;
        std::vector<double> per_thread_wc_time;
        // The partitions are worked out again below, so what an earlier pass left in the maps has
        // to go first.
        graph.reset_connected_component_maps();

        const bool verbose = l_flow_verbose(CFG::RTM_FLOW_VERBOSE.m_value);
        const bool partition_verbose = l_flow_verbose(CFG::RTM_RDG_PARTITION_EXTRA_VERBOSE.m_value);
        const std::vector<unsigned int>& order = graph.get_super_ct_order();
        // Filled from the back because workers also take from the back: an order of A, B, C is
        // pushed as C, B, A and started as A, B, C. The form of the loop also copes with an empty
        // order, where an unsigned index must not go below zero.
        for (size_t i = std::min<size_t>(n, order.size()); i-- > 0;) {
            const unsigned int sct = order[i];
            if (CFG::RTM_SKIP_NON_DIRTY_SUPER_CT.m_value) {
                if (sct >= graph.get_num_super_cts())
                    MSG_INTERNAL_ERROR::report("super_ct < m_num_superct", "RTM", __FILE__, __LINE__);
                // A clean SCT is left out of the work list, and its earlier entry in the per-SCT
                // hold counts stays valid.
                if (!graph.is_super_ct_dirty(sct)) {
                    if (verbose) RTM_DBG::msg("No changes on sct %u -- skipping flow retimer", sct);
                    continue;
                }
                if (verbose) RTM_DBG::msg("Still working on sct %u", sct);
            }
            if (graph.is_super_ct_partitioned(sct)) {
                // The regions must be found before they can be balanced, and the partition ids are
                // read only after both steps. The check in between makes sure that the SCT is
                // still split.
                graph.identify_disjoint_retiming_regions_with_constraints(sct);
                graph.balance_retiming_regions(sct, state.ksf());
                if (!graph.is_super_ct_partitioned(sct))
                    MSG_INTERNAL_ERROR::report("use_connected_components(sct)", "RTM", __FILE__, __LINE__);
                for (uint32_t pid : graph.get_partitions_for_super_ct(sct)) {
                    if (partition_verbose) RTM_DBG::msg("Pushing cc %d", static_cast<int>(pid));
                    work.push_back({pid, true});
                }
            } else {
                if (partition_verbose) RTM_DBG::msg("Pushing sct %d", static_cast<int>(sct));
                work.push_back({sct, false});
            }
        }

        // What every item reads of the shared state is fixed before the
        // first one runs, so that no result depends on the schedule.
        const bool keep_solver_rule =
            !state.flow_retiming_completed_once() &&
            ((early && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value && CFG::RTM_EARLY_RETIMER_SAVE_STATE.m_value &&
              CFG::RTM_EARLY_RETIMER_SAVE_SOLVER.m_value && CFG::RTM_EARLY_RETIMER_NETWORK_SIMPLEX.m_value) ||
             (!early && CFG::RTM_FLOW_RETIMER_SOLVER.m_value == 1 && !state.use_cost_scaling_fallback() &&
              CFG::RTM_FLOW_RETIMER_INCREMENTAL_SOLVING.m_value));
        const bool early_without_analysis = early && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value &&
                                            !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value;
        // The search's values for a second attempt at a piece. When they were discarded above,
        // solution holds zeros and the saved copy is the one to use.
        const RTM_RETIMING_SOLUTION bf_values = discard_bf ? saved : solution;
        const size_t num_items = work.size();
        // Summed per SCT, since the regions of a split SCT report separately. With sct_ran, an SCT
        // that ran and found 0 violations can be told from one that did not run.
        std::vector<int64_t> hold_per_sct(n, 0);
        std::vector<char> sct_ran(n, 0);
        // Nodes written by an item, so that two items writing one node must
        // agree whatever their order.
        std::vector<char> written(merged.get_size(), 0);
        bool success = true;
        uint32_t best_pivots = 0;
        // Starts at the largest value so that the first piece wins the tie at 0 pivots and a
        // solver is kept even if no piece needed a pivot.
        uint32_t best_sct = 2147483647u;
        // Counts the chunks handed out by TBB, so the worker number in the log is not a thread
        // number.
        unsigned int worker_counter = 0;

        {
            // The counter runs again and the flag is cleared on every way out.
            RTM_PARALLEL_PASS_GUARD guard(nullptr, &m_perf);
            // The shared counter cannot follow several threads. Each chunk measures with its own,
            // and the longest total is added after the pass.
            guard.stop_counter();
            guard.start_multi_threaded();
            if (num_items > 0) {
                tbb::task_group_context context;
                // A grain size of 1 with the simple partitioner gives every piece its own chunk,
                // so a large SCT does not hold up others queued behind it. The index only counts;
                // the piece itself is popped from the work list.
                tbb::parallel_for(
                    tbb::blocked_range<size_t>(0, num_items, 1),
                    [&](const tbb::blocked_range<size_t>& range) {
                        RTM_PERF perf;
                        const uint64_t start = perf.get_value();
                        GEN_STOPWATCH stopwatch(true, 0);
                        unsigned int me = 0;
                        uint64_t instr_base = 0;
                        double time_base = 0.0;
                        {
                            tbb::mutex::scoped_lock lock(work_mutex);
                            me = worker_counter++;
                            // Continues a running total that an earlier chunk put back. If 3.0 was
                            // waiting and this chunk takes 0.5, then 3.5 goes back, so the vector
                            // ends with about one total per thread that worked at the same time.
                            if (!per_thread_instr.empty()) {
                                instr_base = per_thread_instr.back();
                                per_thread_instr.pop_back();
                                if (per_thread_wc_time.empty())
                                    MSG_INTERNAL_ERROR::report("!per_thread_wc_time.empty()", "RTM", __FILE__,
                                                               __LINE__);
                                time_base = per_thread_wc_time.back();
                                per_thread_wc_time.pop_back();
                            }
                        }
                        for (size_t k = range.begin(); k != range.end(); ++k) {
                            L_WORK_ITEM item{};
                            {
                                // Holds the lock only to take the piece; the solve itself runs
                                // without it.
                                tbb::mutex::scoped_lock lock(work_mutex);
                                if (work.empty())
                                    MSG_INTERNAL_ERROR::report("!work.empty()", "RTM", __FILE__, __LINE__);
                                item = work.back();
                                work.pop_back();
                            }
                            const std::vector<uint32_t>& nodes = item.is_region
                                                                     ? graph.get_rdg_nodes_for_cc(item.id)
                                                                     : graph.get_rdg_nodes_for_super_ct(item.id);
                            if (verbose)
                                RTM_DBG::msg(item.is_region ? "Starting parallel flow retimer on connected_component "
                                                              "%u (size %lu) (worker %u)"
                                                            : "Starting parallel flow retimer on super-ct %u (size "
                                                              "%lu) (worker %u)",
                                             item.id, static_cast<unsigned long>(nodes.size()), me);
                            // A private copy keeps the pieces independent: none sees another's
                            // moves, whatever order they finish in.
                            RTM_RETIMING_SOLUTION local = solution;
                            auto retimer = std::make_unique<RTM_MIN_COST_FLOW_RETIMER>(
                                local, cumulative, low, relaxed, graph, domain, minimize_area,
                                m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled, static_cast<int>(item.id),
                                perf, state, use_cost_scaling, small, item.is_region, m_iteration,
                                early_without_analysis, &retimer_mutex);
                            const bool ok = retimer->retime_at_achievable_slack();
                            // A negative pivot count is taken as 0, since the value is compared as
                            // unsigned below.
                            const uint32_t pivots = static_cast<uint32_t>(std::max(retimer->get_num_pivots(), 0));
                            int64_t hold = retimer->get_hold_violations();
                            std::unique_ptr<RTM_MIN_COST_FLOW_RETIMER> retry;
                            bool ok2 = true;
                            // Early retiming has no such second attempt. The first retimer stays
                            // alive beside the second one, because its solver may still be kept
                            // below.
                            if (!early && retimer->solver_aborted()) {
                                // The network simplex ran too long: cost
                                // scaling from the Bellman-Ford values.
                                local.set(bf_values);
                                retry = std::make_unique<RTM_MIN_COST_FLOW_RETIMER>(
                                    local, cumulative, low, relaxed, graph, domain, minimize_area,
                                    m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled,
                                    static_cast<int>(item.id), perf, state, true, small, item.is_region, m_iteration,
                                    false, nullptr);
                                ok2 = retry->retime_at_achievable_slack();
                                hold = retry->get_hold_violations();
                            }
                            // The hold counts are kept per SCT, so a region's id is mapped back to
                            // the SCT it was cut from.
                            const unsigned int sct =
                                item.is_region ? RTM_CONSTRAINT_GRAPH::get_sct_from_pid(item.id) : item.id;
                            {
                                tbb::mutex::scoped_lock lock(work_mutex);
                                success = success && ok && ok2;
                                if (sct < hold_per_sct.size()) {
                                    hold_per_sct[sct] += hold;
                                    sct_ran[sct] = 1;
                                }
                                // Only the piece's own nodes are taken over. A node shared by two
                                // pieces is accepted if both give it the same value; different
                                // values mean that the pieces were not independent and are
                                // reported.
                                for (uint32_t node : nodes) {
                                    RTM_ASSERT(node < merged.get_size());
                                    const int value = local.get_r(node);
                                    if (written[node] && merged.get_r(node) != value)
                                        MSG_INTERNAL_ERROR::report("m_r[rdg_node_id] == 0", "RTM", __FILE__, __LINE__);
                                    written[node] = 1;
                                    merged.set_r(node, value);
                                }
                                // Keeps the solver of the hardest piece for later use. Equal pivot
                                // counts go to the smaller id, so the choice does not depend on
                                // which thread finishes first: of pieces 7 and 3 with 40 pivots
                                // each, 3 is kept in either order.
                                if (keep_solver_rule &&
                                    (pivots > best_pivots || (pivots == best_pivots && item.id < best_sct))) {
                                    best_pivots = pivots;
                                    best_sct = item.id;
                                    state.set_kept_solver(retimer->release_ns_solver(), static_cast<int>(item.id));
                                }
                            }
                            if (verbose)
                                RTM_DBG::msg("Done parallel flow retimer on super-ct %d (worker %u)",
                                             static_cast<int>(item.id), me);
                        }
                        const uint64_t mine = perf.get_value() - start;
                        const double secs = stopwatch.lap();
                        {
                            // Both totals go back under one lock, so the two vectors stay equally
                            // long, as the check at the start of a chunk demands.
                            tbb::mutex::scoped_lock lock(work_mutex);
                            per_thread_instr.push_back(instr_base + mine);
                            per_thread_wc_time.push_back(time_base + secs);
                        }
                        if (verbose) {
                            RTM_DBG::msg("Done current work (worker %u), instr base %.2f, this %.2f, total %.2f", me,
                                         instr_base / 1e9, mine / 1e9, (instr_base + mine) / 1e9);
                            RTM_DBG::msg("Done current work (worked %u), wc base %.2f, this %.2f, total %.2f", me,
                                         time_base, secs, time_base + secs);
                        }
                    },
                    tbb::simple_partitioner(), context);
            }
        }
        // Leaves before the merged values are copied, so a failed pass does not hand on a mixture
        // of solved and unsolved pieces.
        if (!success) return false;

        // Each SCT's count is the sum over its regions.
        std::vector<int>& per_sct = state.num_hold_violations_per_sct();
        for (size_t t = 0; t < sct_ran.size(); ++t) {
            // An SCT that was skipped keeps the count of its last run.
            if (!sct_ran[t]) continue;
            if (per_sct.size() <= t) per_sct.resize(t + 1, 0);
            per_sct[t] = static_cast<int>(hold_per_sct[t]);
        }
        // After the first completed pass the flag stops later ones from replacing the kept solver,
        // since the rule for keeping it asks for the flag to be down.
        if ((CFG::RTM_EARLY_RETIMER_SAVE_SOLVER.m_value || CFG::RTM_FLOW_RETIMER_INCREMENTAL_SOLVING.m_value) &&
            !state.flow_retiming_completed_once()) {
            RTM_DBG::msg("Found sct %d as the hardest sct", static_cast<int>(best_sct));
            state.set_flow_retiming_completed_once(true);
        }
        RTM_DBG::msg("Thread times");
        uint64_t max_instr = 0;
        for (uint64_t v : per_thread_instr) {
            RTM_DBG::msg("%.2f giga-instr", v / 1e9);
            max_instr = std::max(max_instr, v);
        }
        RTM_DBG::msg("Thread WC times");
        double max_wc = 0.0;
        for (double v : per_thread_wc_time) {
            RTM_DBG::msg("%.2f wc", v);
            max_wc = std::max(max_wc, v);
        }
        // The longest worker total stands for the parallel stretch: totals of 2.0 and 3.5 add 3.5
        // and not 5.5, which is how long the caller waited in terms of instructions.
        m_perf.add_to_base(max_instr);
        int hold = 0;
        int arch = 0;
        // Counted on the merged solution as a whole and used as the new hold total, instead of
        // adding up what the pieces reported.
        count_constraint_violations(hold, arch, &merged, false);
        parallel_hold = hold;
        // The merged solution's costs only go to the debug log.
        if (RTM_DBG::writes()) {
            RTM_MIN_COST_FLOW_RETIMER post(merged, cumulative, low, relaxed, graph, domain, minimize_area,
                                           m_minimize_hold_cost_enabled, m_minimize_setup_cost_enabled, l_all_transfers,
                                           m_perf, state, use_cost_scaling, small, false, m_global_iteration, false,
                                           nullptr);
            post.compute_and_print_costs("after flow retiming");
        }
        RTM_DBG::msg("Done parallel flow retimer; %.2f giga-instr, %.2f wc", max_instr / 1e9, max_wc);
        // Verification ends with the same two assignments as the plain branch, made inside
        // global_pass().
        if (CFG::RTM_VERIFY_FLOW_RETIMER_PARALLEL_PER_SUPER_CT.m_value) {
            global_pass(true);
        } else {
            solution = merged;
            m_num_hold_violations = hold;
        }
    }

    // Reached only after a pass that succeeded with the hold cost switched on. is_hold_cost_okay()
    // refuses until this flag is set, so a netlist cannot count as finished before hold was tried.
    if (m_minimize_hold_cost_enabled && !m_hold_cost_minimized) {
        RTM_DBG::msg("Minimized hold for the first time in flow retimer");
        m_hold_cost_minimized = true;
    }
    if (m_minimize_setup_cost_enabled && !m_setup_cost_minimized) {
        RTM_DBG::msg("Minimized setup for the first time in flow retimer");
        m_setup_cost_minimized = true;
    }
    RTM_DBG::msg("run_flow_retimer elapsed time: cpu=%.2f wc=%.2f giga-instr=%.2f", gen_process_cpu_seconds() - cpu0,
                 watch.elapsed(), static_cast<double>(m_perf.get_value() - instr0) / 1e9);
    return true;
}

// The alternative to run_flow_retimer() when the max-flow option is set. It refines the solution
// in place at the achieved slack, but leaves the hold count and the minimized flags as they are.
void RTM_FLOW::run_max_flow_retimer(RTM_RETIMING_SOLUTION& solution, const RTM_SLACK_VEC& low)
{
    RTM_PROFILE_BIN bin("run_max_flow_retimer");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->cumulative_solution() != nullptr);
    RTM_ASSERT(m_flow_state->constraint_graph() != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_MAX_FLOW_RETIMER retimer(solution, *m_flow_state->cumulative_solution(), *m_flow_state->constraint_graph(),
                                 m_flow_state->timing_analysis()->m_common_timing_analysis->get_domain_mgr(),
                                 m_flow_state->minimize_register_area());
    retimer.retime_at_achievable_slack(low);
}
