// The binary-search solve of the continuous retiming: bounds, the choice
// between one search per SCT and one over all SCTs, the final-target check
// and the flip solve.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// The stand-in's device family, the one the fmax cap applies to.
constexpr int l_capped_family = 28;
// Goes in where a clock transfer index is expected, so the weight build and the flip solve cover
// all transfers in one pass.
constexpr short l_all_cts = static_cast<short>(RBF_EDGE::ALL_CLOCK_TRANSFERS);

// Only logs. Both target checks call it and then clear the enable flag themselves.
void l_log_disabled(const char* prefix, size_t i, const RTM_SLACK& final_target, const RTM_SLACK& orig)
{
    RTM_DBG::msg("%sno clock skew is applied for super clock transfer #%03lu, as final target (%s) is worse than orig "
                 "min target (%s)",
                 prefix, static_cast<unsigned long>(i), final_target.get_string().c_str(), orig.get_string().c_str());
}

}  // namespace

// Before the first router call the answer is false whatever the settings. The member flag turns
// the mode on for router call 1 alone, the config flag for call 1 and those after it. A true
// result forces the search over all SCTs and leaves out the flip solve.
bool PREDICTION::is_mcf_mode_call() const
{
    return (m_run_mcf_for_slack_allocation && m_num_calls_in_router == 1) ||
           (CFG::RTM_RACAD_RUN_MCF_RACAD_SOLVER.m_value && m_num_calls_in_router >= 1);
}

// Upper bound of the search: the configured absolute target, lowered by the fmax cap on the capped
// device family, then raised to low wherever it fell beneath it.
RTM_SLACK_VEC PREDICTION::calculate_high_slack(const RTM_SLACK_VEC& low) const
{
    RTM_SLACK_VEC high = low;
    high.set_abs_slacks(CFG::RTM_RACAD_ABS_SLACK_TARGET.m_value);
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device != nullptr && device->get_family_enum() == l_capped_family) {
        RTM_SLACK_VEC cap = high;
        // Adding 0.5 before the floor rounds to the nearest whole hertz, so a fraction lost in the
        // floating-point product does not cost one.
        const uint64_t cap_hz =
            static_cast<uint64_t>(std::floor(static_cast<double>(CFG::RTM_RACAD_FMAX_CAP_MHZ.m_value) * 1e6 + 0.5));
        for (size_t i = 0; i < cap.size(); ++i) {
            RTM_SLACK& entry = cap[i];
            // Without a cap frequency the period below would divide by zero, and without a
            // positive relationship there is nothing to take it from. Such an entry gets the
            // second lowest 32-bit value; the minimum picks that up and the final maximum brings
            // the bound back to low.
            if (cap_hz == 0 || entry.m_relationship <= 0) {
                entry.m_slack = static_cast<int32_t>(0x80000001u);
                continue;
            }
            // 1e12 over hertz is the period in picoseconds, so this is the slack left at the
            // capped frequency. With a cap of 1000 MHz, a relationship of 2000 gives 2000 - 1000 =
            // 1000, and one of 800 gives -200.
            entry.m_slack = static_cast<int32_t>(
                std::floor(static_cast<double>(entry.m_relationship) - 1e12 / static_cast<double>(cap_hz) + 0.5));
        }
        high = RTM_SLACK_VEC::element_wise_min(high, cap);
    }
    // The cap can fall beneath the lower bound. Without this step the search would start from an
    // interval whose top is under its bottom.
    return RTM_SLACK_VEC::element_wise_max(high, low);
}

// Searches all SCTs together, then drops the enabled ones whose target came out worse than their
// own lower bound and searches again without them. There are at most two searches, and the result
// and neg_cycles come from the last one run.
PREDICTION::ALL_SCT_RESULT PREDICTION::run_all_sct_solver_with_check(RTM_SLACK_VEC& low,
                                                                    const BINARY_SEARCH_SETTINGS& settings,
                                                                    RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES& neg_cycles)
{
    RTM_ASSERT(m_racad_constraint_graph != nullptr);
    RTM_TDB_CG_ADAPTER& graph = *m_racad_constraint_graph;
    // The bound is taken by value, so low stays as it was for the comparison after the search,
    // whatever happens to low0 in between.
    const auto search = [&](RTM_SLACK_VEC low0) {
        RTM_SLACK_VEC high = calculate_high_slack(low0);
        RTM_BF_SOLVER<RTM_TDB_CG_ADAPTER> solver(&graph, m_racad_timing_analysis->get_domain_mgr());
        RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT r =
            RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, low0, high, m_abs_epsilon, settings, graph, neg_cycles);
        // The wrapper returns solution, targets, success; callers of this method expect success,
        // targets, solution.
        return ALL_SCT_RESULT(std::get<2>(r), std::get<1>(r), std::move(std::get<0>(r)));
    };
    ALL_SCT_RESULT result = search(low);
    RTM_SLACK_VEC& final_targets = std::get<1>(result);
    bool disabled_any = false;
    for (size_t i = 0; i < final_targets.size(); ++i) {
        // A target equal to its lower bound passes. With low at -300, a target of -350 disables
        // the SCT and one of -300 keeps it.
        if (!final_targets.is_ct_enabled(i) || !(final_targets[i] < low[i])) continue;
        l_log_disabled("disabling from all-sct solver: ", i, final_targets[i], low[i]);
        final_targets.set_ct_enabled(i, false);
        disabled_any = true;
    }
    if (!disabled_any) return result;
    // Once more without them; no third search.
    RTM_SLACK_VEC low0 = low;
    for (size_t i = 0; i < low0.size(); ++i)
        if (!final_targets.is_ct_enabled(i)) low0.set_ct_enabled(i, false);
    // Drops the cycles of the first search, which still included the SCTs now disabled.
    neg_cycles.clear();
    return search(low0);
}

// Read from the config at each solve, so a changed option takes effect on the next call. The casts
// to unsigned need non-negative option values.
BINARY_SEARCH_SETTINGS PREDICTION::binary_search_settings()
{
    BINARY_SEARCH_SETTINGS settings;
    settings.pivot = static_cast<uint32_t>(CFG::RTM_RACAD_BINARY_SOLVE_PIVOT.m_value);
    settings.pivot_denom = static_cast<uint32_t>(CFG::RTM_RACAD_BINARY_SOLVE_PIVOT_DENOM.m_value);
    settings.adaptive_pivot_max = static_cast<uint32_t>(CFG::RTM_RACAD_BINARY_SOLVE_ADAPTIVE_PIVOT_MAX.m_value);
    settings.adaptive_pivot_increment =
        static_cast<uint32_t>(CFG::RTM_RACAD_BINARY_SOLVE_ADAPTIVE_PIVOT_INCREMENT.m_value);
    return settings;
}

// Sets the lower bound, runs one of the two searches, disables SCTs that ended worse than they
// began, and then lets the flip solve centre the lags. The caller gets the final targets through
// the reference and owns the returned solution. Only the search over all SCTs can set success to
// false.
PREDICTION::SOLVE_RESULT PREDICTION::compute_solution_using_bf_binary_solve(RTM_SLACK_VEC& targets,
                                                                           RTM_RACAD_CALL_STATS& call)
{
    RACAD_PROFILE_BIN bin("compute_solution_using_bf_binary_solve", "RTM", 0x7FFFFFFFu);
    RTM_ASSERT(m_racad_constraint_graph != nullptr);
    RTM_TDB_CG_ADAPTER& graph = *m_racad_constraint_graph;
    RTM_SLACK_VEC low = m_wc_slack_per_sct;
    // The search starts a little under the present worst slack: with -200 and a guardband of 50 it
    // starts at -250.
    low.subtract_abs_slack(CFG::RTM_RACAD_ABS_MIN_BOUND_GUARDBAND.m_value);
    // Kept apart because low is handed to the solvers by reference, while the final check needs
    // the bound as it was before them.
    const RTM_SLACK_VEC orig_min_target = low;
    const BINARY_SEARCH_SETTINGS settings = binary_search_settings();

    const bool mcf_mode = is_mcf_mode_call();
    bool success = true;
    std::unique_ptr<RTM_RETIMING_SOLUTION> solution;
    const unsigned int num_nodes = static_cast<unsigned int>(graph.get_node_count());
    const unsigned int host = static_cast<unsigned int>(graph.get_host_node_id());
    if (CFG::RTM_RACAD_BINARY_SOLVE_PER_CT_DISABLE.m_value || mcf_mode) {
        RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES cycles;
        ALL_SCT_RESULT r = run_all_sct_solver_with_check(low, settings, cycles);
        success = std::get<0>(r);
        targets = std::get<1>(r);
        solution = std::move(std::get<2>(r));
    } else {
        // The skip edges are loaded for the lower bounds before the search and reset right after
        // it, so the flip solve can load its own set for the final targets.
        graph.m_skip_edge_mgr.load(graph, low);
        RTM_DBG::msg("UTILS == SKIP_EDGE_USE_CACHE_PER_SCT");
        const auto keeper = [&](unsigned long id) { return is_keeper_graph_node(id); };
        // Slot 1 of call.entries takes the statistics of this search and slot 2 those of the flip
        // solve, so the caller must have both in place.
        auto r = RTM_PER_SCT_BINARY_SOLVER_WRAPPER::run_per_sct(
            low, CFG::RTM_RACAD_ABS_SLACK_TARGET.m_value, m_abs_epsilon, settings, graph, nullptr, num_nodes, host,
            keeper, call.entries.at(1), CFG::RTM_RACAD_BINARY_SOLVE_PER_CT_PARALLEL.m_value);
        targets = std::get<1>(r);
        solution = std::move(std::get<0>(r));
        graph.m_skip_edge_mgr.reset();
    }
    call.info.lap_timer.lap("done_binary");
    RTM_DBG::msg("[CALL=%d] Final targets:", m_num_racad_calls);
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets.is_ct_enabled(i))
            RTM_DBG::msg("super clock transfer #%03lu: final target is %s", static_cast<unsigned long>(i),
                         targets[i].get_string().c_str());

    // This clears the flag only; the lags in the solution stay. Whether registers of a disabled
    // SCT still get a skew is decided by RTM_RACAD_NO_CLOCK_SKEW_ON_DISABLE_CTS when the lags are
    // applied.
    if (!CFG::RTM_RACAD_NO_DISABLE_SUPERCTS.m_value && CFG::RTM_RACAD_CHECK_FINAL_TARGET.m_value) {
        RTM_DBG::msg("check final target to orig min target");
        for (size_t i = 0; i < targets.size(); ++i) {
            if (!targets.is_ct_enabled(i) || !(targets[i] < orig_min_target[i])) continue;
            l_log_disabled("", i, targets[i], orig_min_target[i]);
            targets.set_ct_enabled(i, false);
        }
    }

    // Left out in mcf mode, and in a balancing call unless balancing is set to come after the
    // flip. Otherwise the solution must not be null here.
    if (!(run_balancing_in_this_call() && !CFG::RTM_RACAD_BALANCE_AFTER_FLIP.m_value) && !mcf_mode)
        flip_solve(targets, *solution, call);
    call.info.lap_timer.lap("done_flip_solve");
    return SOLVE_RESULT(success, std::move(solution));
}

// Solves the flipped graph at the final targets and moves each lag halfway towards the negated
// flipped lag. If that solve fails, the lags of the binary search stay as they are.
void PREDICTION::flip_solve(RTM_SLACK_VEC& targets, RTM_RETIMING_SOLUTION& solution, RTM_RACAD_CALL_STATS& call)
{
    using POLICY = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
    RACAD_PROFILE_BIN bin("RACAD Flip Solve", "RTM", 0x7FFFFFFFu);
    RTM_TDB_CG_ADAPTER& graph = *m_racad_constraint_graph;
    // Must come before the weights are built from targets. The vector belongs to the caller, who
    // sees the changed slacks too.
    targets.set_disabled_slacks(RTM_SLACK::ILLEGAL_SLACK);
    graph.flip();
    std::vector<int> weights;
    {
        RACAD_PROFILE_BIN weights_bin("Flip: build_recalculated_edge_weight_vector_pre_solve", "RTM", 0x7FFFFFFFu);
        graph.build_recalculated_edge_weight_vector_pre_solve<POLICY>(weights, targets, l_all_cts);
    }
    RTM_TDB_CG_ADAPTER::SKIP_EDGE_MGR& mgr = graph.m_skip_edge_mgr;
    mgr.all_sct_load(graph, targets);
    RTM_DBG::msg("UTILS == SKIP_EDGE_USE_CACHE_ALL_SCT");
    const long local_host = POLICY::get_local_bf_node_id(graph, -1, static_cast<uint32_t>(graph.get_host_node_id()));
    // A negative id would turn into a huge unsigned node number in the cast below.
    RTM_ASSERT(local_host >= 0);
    RTM_RETIMING_SOLUTION local(static_cast<unsigned int>(POLICY::get_num_bf_nodes(graph, -1)),
                                static_cast<unsigned int>(local_host));
    RTM_TDB_CG_ADAPTER::NEW_NEG_CYCLES cycles;
    bool ok = false;
    {
        RACAD_PROFILE_BIN solve_bin("RACAD Flip Solve BF - All SCT", "RTM", 0x7FFFFFFFu);
        RTM_RACAD_THD_STATS& thread = call.entries.at(2).concurrent_add_new_entry();
        RTM_BF_SOLVER_ITER_STATS& iter = thread.concurrent_add_new_entry();
        RTM_TDB_CG_MBFCT_SOLVER solver;
        ok = solver.solve<POLICY>(local, cycles, targets, graph, l_all_cts, nullptr, &weights,
                                  &iter, 1, 100);
    }
    if (ok) {
        RTM_DBG::msg("  flip: successful at all domains");
        RTM_RETIMING_SOLUTION flipped(static_cast<unsigned int>(graph.get_node_count()),
                                      static_cast<unsigned int>(graph.get_host_node_id()));
        const std::vector<int>& r = local.get_r_vector();
        // The solver numbers nodes locally, so each lag is carried back to its graph id before the
        // two solutions are combined. The smaller of the two sizes keeps both lookups in range.
        for (size_t k = 0; k < std::min(r.size(), mgr.m_all_sct_local_to_global.size()); ++k)
            flipped.set_r(static_cast<unsigned int>(mgr.m_all_sct_local_to_global[k]), r[k]);
        // Half of one minus half of the other gives the midpoint. A lag of 100 with a flipped lag
        // of -20 becomes 50 + 10 = 60, midway between 100 and 20.
        solution.halve();
        flipped.halve();
        solution.subtract(flipped);
    } else {
        RTM_DBG::msg("  flip: unsuccessful");
        RTM_DBG::msg("Going to discard flip solution as it is invalid");
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do. It runs
    // after a failed solve as well.
    std::vector<int32_t>().swap(mgr.m_all_sct_global_to_local);
    std::vector<int32_t>().swap(mgr.m_all_sct_local_to_global);
    mgr.m_all_sct_edge_skipped = KTL_BOOL_VECTOR();
}

// Several graph nodes can stand for one timing node, and the remainder by the node count finds it:
// with 1000 timing nodes, graph node 2005 is timing node 5. Without a netlist the keeper list of
// the JSON data answers instead.
bool PREDICTION::is_keeper_graph_node(unsigned long id) const
{
    if (m_tdb_netlist != nullptr) {
        const int n = m_tdb_netlist->get_node_count();
        // Also keeps the remainder below from dividing by zero.
        if (n <= 0) return false;
        const TDB_NODE* node = m_tdb_netlist->get_node(static_cast<int>(id % static_cast<unsigned long>(n)));
        // A graph node without a live timing node is no keeper.
        return node != nullptr && node->get_id() != -1 && node->is_keeper();
    }
    if (!m_unit_test_mode) MSG_INTERNAL_ERROR::report("is_unit_test_mode()", "RTM", __FILE__, __LINE__);
    const RTM_RACAD_TIMING_ANALYSIS::JSON_TDB_INFO* info = m_racad_timing_analysis->get_json_tdb_info();
    if (info == nullptr) MSG_INTERNAL_ERROR::report("m_json_tdb_info != nullptr", "RTM", __FILE__, __LINE__);
    const unsigned long n = static_cast<unsigned long>(m_racad_constraint_graph->get_json_node_count());
    return n > 0 && info->m_keeper_node_ids.exists(static_cast<int>(id % n));
}
