// The iterative retiming algorithm: the search window per super clock
// transfer, the iterations of solve, resolution, conversion and
// re-analysis, the stop rule, and the work after the loop.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/cdb/cdb_atom.h"
#include "host/cmp/cmp.h"
#include "host/cut/cut_atom_util.h"
#include "host/dspf/dspf.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/mem/mem.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_unload.h"
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Raises the worst slack of each clock transfer by moving registers, working between a slack held
// as the low bound and an upper bound that is thought reachable. Each pass solves for one
// incremental move, applies it to the netlist, folds it into the graph weights and the cumulative
// solution, and then measures timing again, because the measured slack feeds the next window. The
// member m_retiming_limit_reached carries the wish to stop, but the loop clears it again while the
// netlist is not legal or its cost is not acceptable. Once the loop ends, the atom information is
// brought in line with the cumulative solution before statistics, register maps and flags are
// derived.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;
using CG_SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;

// The low bound of a window whose limit was reached on an illegal netlist.
constexpr int32_t l_reopened_low = static_cast<int32_t>(0xC0000001u);

void l_dump_tdb_netlist(const RTM_FLOW_STATE* flow_state, const char* name)
{
    RTM_ASSERT(flow_state != nullptr && flow_state->tdb_netlist_mgr() != nullptr);
    flow_state->tdb_netlist_mgr()->dump_tdb_netlist(name);
}

// The iteration's profile bin, closed on every way out.
class L_ITERATION_BIN
{
public:
    // Keeps its own copy of the name, because the bin is opened, queried and closed by name and
    // all three must use the same string even if m_profile_bin_names changes meanwhile.
    explicit L_ITERATION_BIN(std::string name) : m_name(std::move(name))
    {
        GEN_PROFILE_BINS::open_with_tag(m_name.c_str(), "RTM", 0x7FFFFFFFu, nullptr);
    }
    // The loop has many break statements; this destructor closes the bin on those paths, while a
    // pass that runs to its end closes it by hand.
    ~L_ITERATION_BIN() { close(); }
    // A copy would share the name and close the same bin a second time.
    L_ITERATION_BIN(const L_ITERATION_BIN&) = delete;
    L_ITERATION_BIN& operator=(const L_ITERATION_BIN&) = delete;
    // Reads the times of a bin that is still open, so it has to be called before close().
    void seconds(double& wall, double& cpu) const { GEN_PROFILE_BINS::get_open_seconds(m_name.c_str(), wall, cpu); }
    // May be called repeatedly: m_open lets the first call through, and the destructor then finds
    // nothing left to do.
    void close()
    {
        if (m_open) GEN_PROFILE_BINS::close(m_name.c_str());
        m_open = false;
    }

private:
    std::string m_name;
    bool m_open = true;
};

// Sizes the slack caps to `n` transfers: new entries ILLEGAL_SLACK, enabled.
void l_size_caps(RTM_SLACK_VEC& caps, size_t n)
{
    // The old size is taken before growing so that entries already present keep their values. The
    // preparation may call this twice, and the second call must not wipe the caps that the first
    // block stored.
    const size_t old = caps.size();
    caps.grow(n);
    for (size_t i = old; i < caps.size(); ++i) caps[i] = RTM_SLACK::ILLEGAL_SLACK;
}

void l_report_progress(CMP_FACADE* facade, float progress)
{
    // A null facade simply means no progress is reported. The cast drops the fraction, so 47.9 is
    // shown as 47.
    if (facade != nullptr) facade->report_progress(static_cast<int>(progress));
}

void l_log_bounds(int global_iteration, const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high, const RTM_SLACK_VEC& curr,
                  const RTM_SLACK_VEC& best)
{
    // The low vector sets the number of rows; where another vector is shorter, its column prints 0
    // instead of reading past the end.
    for (size_t i = 0; i < low.size(); ++i)
        RTM_DBG::msg("Slack (iter %d): [%lu]: low=%d high=%d curr=%d best=%d", global_iteration,
                     static_cast<unsigned long>(i), low[i].m_slack, i < high.size() ? high[i].m_slack : 0,
                     i < curr.size() ? curr[i].m_slack : 0, i < best.size() ? best[i].m_slack : 0);
}

}  // namespace

// Returns false only after a fatal error; other early stops still return true. An empty `cap`
// means no extra upper limit. `keep_going_first` lets the first analysed pass continue even though
// its solve returned false. `skyhop_base` selects whether this call records the skyhop upper bound
// or is limited by the recorded one.
bool RTM_FLOW::run_retiming_algorithm(const RTM_SLACK_VEC& cap, bool keep_going_first, bool skyhop_base)
{
    RTM_PROFILE_BIN bin("run_retiming_algorithm");
    RTM_ASSERT(m_flow_state != nullptr);
    RTM_FLOW_STATE& state = *m_flow_state;
    RTM_ASSERT(state.timing_analysis() != nullptr && state.constraint_graph() != nullptr);
    RTM_ASSERT(state.dual_graph() != nullptr && state.cumulative_solution() != nullptr);
    RTM_TIMING_ANALYSIS_ITERATOR& analysis = *state.timing_analysis();
    RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    RTM_DUAL_GRAPH& dual_graph = *state.dual_graph();
    RTM_RETIMING_SOLUTION& cumulative = *state.cumulative_solution();
    RTM_COMMON_TIMING_ANALYSIS* common = analysis.m_common_timing_analysis;
    RTM_ASSERT(common != nullptr);

    // --- Preparation ---------------------------------------------------------------
    first_time_clear_legality_flags();
    m_retiming_limit_reached = false;
    if (!CFG::RTM_PIPELINE_FP_IN_SHC.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_PIPELINE_FP_IN_SHC", "RTM", __FILE__, __LINE__);
    if (CFG::RTM_UNION_SETUP_HOLD.m_value && !RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled())
        MSG_INTERNAL_ERROR::report("m_flow_state->timing_analysis()->is_simultaneous_setup_hold_enabled()", "RTM",
                                   __FILE__, __LINE__);

    // The slack before any move of this call is the reference for everything below: it starts the
    // low bound and best_seen, yields the initial high bound, and its length fixes the number of
    // transfers.
    common->get_adjusted_wc_slack_vec(m_original_wc_slack);
    for (size_t i = 0; i < m_original_wc_slack.size(); ++i)
        RTM_DBG::msg("wc_slack[%lu] = %s", static_cast<unsigned long>(i), m_original_wc_slack[i].get_string().c_str());
    const size_t super_ct_count = m_original_wc_slack.size();
    m_wc_slack = m_original_wc_slack;
    RTM_SLACK_VEC best_seen = m_original_wc_slack;
    m_low_slack = m_original_wc_slack;
    m_high_slack = state.compute_initial_high_slack(m_original_wc_slack);

    // The base run saves its upper bound and later runs take the smaller of the two per transfer,
    // so with a base of 200 and a fresh bound of 350 the search stops at 200. The save comes
    // before caps, skipping and clamping change m_high_slack.
    if (rtm_is_kfit_skyhop()) {
        if (skyhop_base)
            m_skyhop_base_high_slack = m_high_slack;
        else
            m_high_slack = RTM_SLACK_VEC::element_wise_min(m_high_slack, m_skyhop_base_high_slack);
    }
    RTM_SLACK_VEC& caps = state.sct_slack_cap();
    // Only transfers whose upper bound lies below the absolute target receive a cap. For a target
    // of 0, a bound of -80 is stored as the cap, while a bound of 40 leaves the entry as it was.
    if (state.use_abs_slack_target() && CFG::RTM_FLOW_USE_FMAX_CAP.m_value) {
        l_size_caps(caps, super_ct_count);
        for (size_t i = 0; i < super_ct_count; ++i)
            if (m_high_slack[i].m_slack < state.abs_slack_target()) caps[i] = m_high_slack[i];
    }
    std::vector<bool>& skipped = state.skipped_bad_scts();
    // Cleared outside the option test, so that with skipping turned off no marks from an earlier
    // call remain.
    skipped.clear();
    if (CFG::RTM_SKIP_BAD_SCT.m_value) {
        l_size_caps(caps, super_ct_count);
        const int threshold = CFG::RTM_SKIP_BAD_SCT_THRESHOLD.m_value;
        skipped.assign(super_ct_count, false);
        state.skipped_bad_sct_threshold() = threshold;
        for (size_t i = 0; i < super_ct_count; ++i) {
            // The threshold itself counts as too low: with a threshold of -5000, a slack of -5000
            // is skipped and -4999 is kept.
            if (m_original_wc_slack[i].m_slack > threshold) continue;
            RTM_DBG::msg("Slack of sct %d, is too low (%d <= %d); skipping", static_cast<int>(i),
                         m_original_wc_slack[i].m_slack, threshold);
            skipped[i] = true;
            // Setting the high bound to the original slack, which is also the low bound, leaves
            // this transfer no room for improvement; the cap records the same limit in the shared
            // state.
            m_high_slack[i] = m_original_wc_slack[i];
            caps[i] = m_original_wc_slack[i];
        }
    }
    // The high bound is first lifted to at least the low bound, since the estimate, the skyhop
    // limit or both may lie below the slack already held. The caller's cap is applied last and
    // therefore wins even over that lift.
    m_high_slack = RTM_SLACK_VEC::element_wise_max(m_low_slack, m_high_slack);
    if (cap.size() != 0) m_high_slack = RTM_SLACK_VEC::element_wise_min(m_high_slack, cap);

    const RDG_NODE_ID host = dual_graph.get_host_node_id();
    if (host == RDG_INVALID_NODE_ID)
        MSG_INTERNAL_ERROR::report("m_host_node_id != RDG_INVALID_NODE_ID", "RTM", __FILE__, __LINE__);
    // The incremental solution needs its host node and one entry per dual graph node before the
    // first solve uses it.
    m_incremental_solution.set_host_node_id(host);
    m_incremental_solution.resize(dual_graph.get_num_nodes());

    // The original slacks describe the netlist as it stands, so a solve that asks for no more than
    // them must succeed. A failure means that graph and timing disagree before any register has
    // moved.
    if (CFG::RTM_SANITY_CHECKS.m_value) {
        CG_SOLVER initial_bellman_ford_solver;
        CG_SOLVER::NEW_NEG_CYCLES neg_cycles;
        if (!initial_bellman_ford_solver.solve<CG_SOLVER::SKIP_EDGE_DEFAULT>(
                m_incremental_solution, neg_cycles, m_original_wc_slack, graph, RBF_EDGE::ALL_CLOCK_TRANSFERS, nullptr,
                nullptr, nullptr, 1, 100))
            MSG_INTERNAL_ERROR::report(
                "initial_bellman_ford_solver.template solve<typename RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>::"
                "SKIP_EDGE_DEFAULT> (m_original_wc_slack, neg_cycles,RBF_EDGE::ALL_CLOCK_TRANSFERS)",
                "RTM", __FILE__, __LINE__);
    }
    // Every transfer starts out dirty, so the first pass treats none as already solved. The marks
    // are dropped in the loop only after a solve that returned true.
    if (graph.get_num_super_cts() > 0) graph.dirty_super_cts().set();
    check_legality();

    const int pre = CFG::RTM_FLOW_PROGRESS_PRE_RETIME_PERCENTAGE.m_value;
    const int post = CFG::RTM_FLOW_PROGRESS_POST_RETIME_PERCENTAGE.m_value;
    float progress = static_cast<float>(pre);
    l_report_progress(m_facade, progress);
    const int expected = state.is_skyhop_flow() ? CFG::RTM_FLOW_PROGRESS_EXPECTED_SHC_ITERATIONS.m_value
                                                : CFG::RTM_FLOW_PROGRESS_EXPECTED_ITERATIONS.m_value;
    // Spreads the middle part of the progress range over the expected passes: with pre 10, post 20
    // and 7 expected passes, each adds 70 / 7 = 10 points. The lower limit of 1 avoids a division
    // by zero.
    const float step = static_cast<float>(100 - pre - post) / static_cast<float>(std::max(expected, 1));
    // Guarantees that back() has an entry when the loop opens its bin. Without per-iteration bins,
    // all passes share this name.
    m_profile_bin_names.push_back("retiming iterations");
    if (CFG::RTM_FLOW_RETIMER_PARALLEL_PER_CONNECTED_COMPONENT.m_value && !state.is_skyhop_flow() &&
        !state.is_in_early_rtm())
        graph.identify_disjoint_retiming_regions(state.ksf());
    const bool flow_verbose = CFG::RTM_FLOW_VERBOSE.m_value;
    if (flow_verbose) l_log_bounds(m_global_iteration, m_low_slack, m_high_slack, m_wc_slack, best_seen);
    // Counts the passes of this call only; m_global_iteration is not reset here and runs on, which
    // is why dump names and the stop options use it.
    m_iteration = 0;

    // --- Iterations -------------------------------------------------------------------
    RTM_RESOLUTION_RESULT_INFO result_info;
    bool fatal = false;
    bool non_fatal = false;
    const bool early = state.is_in_early_rtm();
    char name[64];
    for (;;) {
        // These hold counters and the collected mark describe a single pass, so they are reset
        // before anything in the pass can collect hold constraints.
        m_num_hold_violations = 0;
        m_num_new_hold_constraints = 0;
        m_hold_collected_this_iteration = false;
        RTM_MEM::raise_peak(mem_info_get_process_current_virtual_used());

        if (CFG::RTM_PROFILE_BIN_PER_ITERATION.m_value) {
            // Uses the global count before it is incremented: at a count of 3 the vector gets 4
            // entries and the last is named "retiming iteration 3", while the log below calls the
            // same pass global iteration 4.
            m_profile_bin_names.resize(static_cast<size_t>(m_global_iteration) + 1);
            std::snprintf(name, sizeof name, "retiming iteration %d", m_global_iteration);
            m_profile_bin_names.back() = name;
        }
        L_ITERATION_BIN iteration_bin(m_profile_bin_names.back());
        const uint64_t instructions_start = m_perf.get_value();
        if (state.rtm_dygr() != nullptr) state.rtm_dygr()->print_dev_die_info("iteration");

        // Tested before the increment, so a value of N lets global iterations 1 to N finish and
        // leaves before the next one does any work.
        if (m_global_iteration == CFG::RTM_STOP_AFTER_ITERATION.m_value) {
            RTM_DBG::msg("Stopping after global iteration %d", m_global_iteration);
            break;
        }
        ++m_iteration;
        ++m_global_iteration;
        RTM_STATS::int_stat("Number of iterations").fetch_add(1);
        RTM_DBG::msg("Iteration %d (global iteration %d) of Retiming outer loop", m_iteration, m_global_iteration);
        if (CFG::RTM_DUMP_TBB_MEM_PER_ITERATION.m_value) {
            std::snprintf(name, sizeof name, "mem_tbb_fileline_iter%d.log", m_global_iteration);
            RTM_DBG::msg("Dumping fileline info to %s", name);
            std::ofstream out(name, std::ios::out | std::ios::trunc);
            if (out.is_open()) mem_dump_tbb_fileline_tracking(out);
        }
        if (CFG::RTM_DYNAMIC_MEMORY_UNLOAD.m_value) unload_mem_if_needed();
        // With a limit of 50, the 51st pass ends here before it solves. Both iteration counters
        // already include that pass.
        if (m_iteration > CFG::RTM_MAX_NON_SHC_ITERATIONS.m_value) {
            // With developer assertions off the run still ends: as if the
            // limit had been reached.
            RTM_DEV_ASSERT(false, "m_iteration <= RTM_CFG::RTM_MAX_NON_SHC_ITERATIONS");
            RTM_DBG::msg("Warning: iteration %d exceeds RTM_MAX_NON_SHC_ITERATIONS (%d); stopping as if the retiming "
                         "limit were reached",
                         m_iteration, CFG::RTM_MAX_NON_SHC_ITERATIONS.m_value);
            m_retiming_limit_reached = true;
            break;
        }

        // The window.
        RTM_SLACK_VEC high = m_high_slack;
        RTM_SLACK_VEC low = m_low_slack;
        // Copied from low so that it has one entry per transfer, after which the values are
        // replaced by 2.
        RTM_SLACK_VEC epsilon = low;
        epsilon.set_abs_slacks(2);
        // Widens the window downwards by 1024, which gives the solver room to settle slightly
        // below the slack already held. A low bound of -300 becomes -1324.
        low.subtract_abs_slack(1024);
        if (!(low <= high))
            MSG_INTERNAL_ERROR::report_varg(
                "RTM", __FILE__, __LINE__,
                "low slack vector (%s) is not smaller than or equal to \nhigh slack vector (%s)",
                low.get_string().c_str(), high.get_string().c_str());
        // Done after the comparison above, so that the check sees real bounds and not the marker
        // written for disabled transfers.
        low.set_disabled_slacks(RTM_SLACK::ILLEGAL_SLACK);
        high.set_disabled_slacks(RTM_SLACK::ILLEGAL_SLACK);

        const bool ret = single_retime_plus_resolution_loop(low, high, epsilon, result_info, fatal, non_fatal);
        // Both error exits leave before conversion and before the cumulative solution is updated,
        // so the moves of the failed pass are not added there.
        if (fatal) {
            RTM_DBG::msg("Hit fatal error running single retime");
            break;
        }
        if (non_fatal) {
            RTM_DBG::msg("Hit non-fatal error running single retime");
            break;
        }
        // Moved registers make the earlier verdicts on hold, clock count and initial condition
        // outdated; check_legality() runs later in the pass, after the new timing is known.
        if (result_info.moved != 0) {
            m_hold_legal = false;
            m_clock_count_legal = false;
            m_initial_condition_legal = false;
        }
        if (state.resolution()->is_stopped_for_checkpoint()) break;
        KTL_BOOL_VECTOR& dirty = graph.dirty_super_cts();
        // After a solve that returned false the marks stay, so the next pass still sees those
        // transfers as dirty. The size test keeps size() - 1 from wrapping around on an empty
        // vector.
        if (ret && dirty.size() > 0) dirty.assign(0, dirty.size() - 1, false);

        // Has to precede the netlist dumps, the sanity check and the timing analysis, which all
        // look at the netlist with this pass's moves in it.
        convert_pending_slots();
        if (CFG::RTM_DUMP_TDB_NETLIST_PER_ITERATION.m_value) {
            std::snprintf(name, sizeof name, "iter_netlist_%d", m_global_iteration);
            RTM_DBG::msg("dumping iter %s", name);
            l_dump_tdb_netlist(m_flow_state.get(), name);
        }
        if (CFG::RTM_DUMP_CURRENT_TDB_NETLIST.m_value) {
            RTM_DBG::msg("dumping netlist %s for iteration %d", "iter_netlist_current", m_global_iteration);
            l_dump_tdb_netlist(m_flow_state.get(), "iter_netlist_current");
        }
        if (CFG::RTM_SANITY_CHECKS.m_value) sanity_check_keepers_and_slots();

        // The weights take up this pass's moves, so the next incremental solution starts from the
        // moved registers. The cumulative solution sums the passes: a node moved by 1 and then by
        // 2 ends at 3. Skipping either step would let graph and cumulative solution drift apart.
        graph.recalculate_weights(m_incremental_solution);
        cumulative.add(m_incremental_solution);
        if (CFG::RTM_DUMP_BF_SOLUTIONS.m_value) cumulative.dump_compact("Cumulative ");
        if (CFG::RTM_DUMP_BF_SOLUTIONS_IN_DUAL_GRAPH.m_value) {
            std::snprintf(name, sizeof name, "dual_graph_%d", m_global_iteration);
            RTM_DBG::msg("dumping dual_graph with solution for iter %s", name);
            FIO_PATH path(name);
            dual_graph.dump(path, &cumulative, state.dont_touch_mgr());
        }
        if (s_rtm_read_solution_from_file) {
            RTM_DBG::msg("Stopping because have debug solution");
            break;
        }
        // Unlike the stop at the top of the loop, this one leaves after the pass's moves are
        // converted and added to the cumulative solution, but before timing is analysed.
        if (m_global_iteration == CFG::RTM_STOP_AFTER_ITERATION_REBUILD.m_value) {
            RTM_DBG::msg("Stopping after global iteration rebuild %d", m_global_iteration);
            break;
        }

        // Without timing there is no slack to steer by, so one pass counts as reaching the limit.
        // The loop can still repeat if the legality or cost checks below are not satisfied.
        if (early && !CFG::RTM_EARLY_RETIMING_POST_PLACEMENT.m_value &&
            !CFG::RTM_EARLY_RETIMER_USE_TIMING_ANALYSIS.m_value) {
            RTM_DBG::msg("Skipped timing analysis!");
            m_retiming_limit_reached = true;
        } else {
            // The threshold, heuristics and granularity are set up first because the analysis
            // below creates the timing constraints for the next solve.
            set_timing_constraint_threshold(high);
            analysis.m_extended_heuristics = m_extended_heuristic_constraints;
            set_timing_constraint_heuristic_granularity(m_low_slack, m_high_slack);
            // An incremental analysis needs both options and no pending request for a full one.
            // That request is cleared after the analysis, so it affects a single pass.
            const bool incremental = CFG::RTM_USE_KX2_INCREMENTAL_STA.m_value &&
                                     CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value && !state.is_force_full_timing_analysis();
            analysis.perform_timing_analysis(nullptr, false, true,
                                             RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled(), incremental);
            state.set_force_full_timing_analysis(false);
            const unsigned int n = analysis.m_num_timing_constraints;
            RTM_DBG::msg("Added/Updated %d setup constraints", static_cast<int>(n));
            if (!CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value && !early &&
                CFG::RTM_HOLD_ALWAYS_COLLECT_DYNAMIC_CONSTRAINTS.m_value)
                collect_hold_constraints();

            common->get_adjusted_wc_slack_vec(m_wc_slack);
            // The bounds are combined index by index, so a changed number of transfers would pair
            // slacks with the wrong transfer.
            if (m_wc_slack.size() != super_ct_count)
                MSG_INTERNAL_ERROR::report(
                    "m_flow_state->timing_analysis()->get_wc_slack_vec().size() == super_ct_count", "RTM", __FILE__,
                    __LINE__);
            for (size_t i = 0; i < m_wc_slack.size(); ++i)
                RTM_DBG::msg("original wc_slack[%lu] = %s", static_cast<unsigned long>(i),
                             m_wc_slack[i].get_string().c_str());
            // Gets the measured slacks and both window copies before the copies are stored as the
            // new bounds.
            handle_pessimism(m_wc_slack, low, high);
            if (m_need_post_legalization_check) done_legalizing();

            m_high_slack = high;
            // The low bound rises to the measured slack but not above `low`. With a member bound
            // of -300, a measured -120 and `low` at -150, the maximum is -120 and the result is
            // -150.
            m_low_slack =
                RTM_SLACK_VEC::element_wise_min(RTM_SLACK_VEC::element_wise_max(m_low_slack, m_wc_slack), low);
            best_seen = RTM_SLACK_VEC::element_wise_max(best_seen, m_wc_slack);
            RTM_DBG::msg("Current best-seen results are: %s", best_seen.get_string().c_str());

            // Stops once the measured slack reaches the upper bound within an epsilon. With the
            // collect-all option the search goes on as long as this analysis still added or
            // updated constraints.
            if (m_wc_slack.plus_epsilon_geq(m_high_slack)) {
                if (CFG::RTM_MINIMIZE_SETUP_COST_COLLECT_ALL_CONSTRAINTS.m_value && n > 0) {
                    RTM_DBG::msg("Hit best seen, but we are still adding constraints, so are going to keep giong");
                } else {
                    RTM_DBG::msg("Our slack of %s is optimal according to the upper bound of %s. Stopping.",
                                 m_wc_slack.get_string().c_str(), m_high_slack.get_string().c_str());
                    m_retiming_limit_reached = true;
                }
            }
            // A solve that returned false normally ends the search. The caller's exception covers
            // one analysed pass, since the flag is cleared below; passes without timing analysis
            // do not use it up.
            if (!keep_going_first && !ret) m_retiming_limit_reached = true;
            // Placed after both tests that can set the limit, so that hold constraints are
            // collected before the verdict on legality and hold cost further down.
            if (!CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value && !early && m_retiming_limit_reached) {
                RTM_DBG::msg("Need to collect hold constraints");
                collect_hold_constraints();
            }
            keep_going_first = false;
        }
        if (flow_verbose) l_log_bounds(m_global_iteration, m_low_slack, m_high_slack, m_wc_slack, best_seen);

        check_legality();
        check_cost();
        graph.increment_iteration();
        if (CFG::RTM_FLOW_USE_HOLD_CAP.m_value) check_hold_cap();

        if (!m_retiming_limit_reached) {
            RTM_DBG::msg("Retiming iteration %d, reason to continue: Limit not reached", m_iteration);
        } else {
            const bool legal = is_netlist_fully_legal();
            if (is_hold_cost_okay(false) && is_setup_cost_okay(false) && legal) {
                dump_netlist_legality_status();
                dump_netlist_cost_status();
                RTM_DBG::msg("Retiming limit is reached and legal, so we are all done");
            } else {
                RTM_DBG::msg("Retiming iteration %d, reason to continue: Not fully legal/cost-optimized", m_iteration);
                dump_netlist_legality_status();
                dump_netlist_cost_status();
                // An illegal netlist means the slack held so far cannot be kept as a floor.
                // Enabled transfers get a very low bound of -1073741823, which still leaves room
                // to subtract 1024 without overflow, and best_seen forgets its earlier values. If
                // only the cost is unsatisfied, the bounds stay.
                if (!legal) {
                    for (size_t i = 0; i < m_low_slack.size(); ++i)
                        if (m_low_slack.is_ct_enabled(i)) m_low_slack[i].m_slack = l_reopened_low;
                    best_seen = m_low_slack;
                }
                // Withdraws the stop so that another pass runs; the limit must be reached again
                // before the loop can end normally.
                m_retiming_limit_reached = false;
            }
        }

        // Clamped because more passes than expected may run; with post 20 the value stays at 80
        // until the loop is over.
        progress = std::min(progress + step, static_cast<float>(100 - post));
        l_report_progress(m_facade, progress);
        double wall = 0.0;
        double cpu = 0.0;
        iteration_bin.seconds(wall, cpu);
        RTM_DBG::msg("Run-time for iteration %d/%d: cpu=%.2f wc=%.2f giga-instr=%.2f", m_iteration, m_global_iteration,
                     cpu, wall, static_cast<double>(m_perf.get_value() - instructions_start) / 1e9);
        iteration_bin.close();
        // The flag survives to this point only if the branch above found the netlist legal and
        // both costs acceptable. Should the combined cost test still refuse, the loop continues
        // with the flag left set.
        if (m_retiming_limit_reached && is_netlist_fully_legal() && is_netlist_cost_okay(false)) break;
    }

    // --- After the loop -----------------------------------------------------------------
    if (CFG::RTM_MEM_TRACKING.m_value) {
        RTM_DBG::msg("[Post-Retime] Dumping loaded DSPF corner information to main debug log");
        std::ostringstream corners;
        DSPF_DELAY_CORNER_MANAGER* manager = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
        if (manager != nullptr) manager->print_loaded_corners(corners);
        // The corner report is split so that each line becomes a debug message of its own.
        std::istringstream lines(corners.str());
        for (std::string line; std::getline(lines, line);) RTM_DBG::msg("%s", line.c_str());
    }
    // Jumps to the end of the loop's share of progress, however few passes were run.
    l_report_progress(m_facade, static_cast<float>(100 - post));
    if (state.rtm_dygr() != nullptr) state.rtm_dygr()->print_dev_die_info("post-iterations");
    update_rtm_stopped_early_vector(false, std::vector<bool>());
    // True when registers have moved but the atom information does not reflect it. It is worked
    // out before the final steps so that each exit below can take it into account.
    const bool stale = !cumulative.is_zero() && !m_atom_info_current;
    if (fatal) {
        if (stale) RTM_DBG::msg("Warning: the atom information does not match the cumulative solution");
        return false;
    }
    // A non-fatal stop with registers moved still hands over a consistent
    // result.
    if (non_fatal && cumulative.is_zero()) return true;

    if (s_rtm_write_solution_to_file) {
        RTM_DBG::msg("Writing solution to file");
        cumulative.write_raw_to_file("solution");
    }
    if (CFG::RTM_DUMP_BF_SOLUTIONS_IN_DUAL_GRAPH.m_value) {
        RTM_DBG::msg("Dumping dual-graph with final solution");
        FIO_PATH path("dual_graph_final");
        dual_graph.dump(path, &cumulative, state.dont_touch_mgr());
        cumulative.write_raw_to_file("solution");
    }
    // Chooses how the atom information is finished: a final resolution if the options ask for it,
    // an empty set if nothing moved, or a resolution if the information is stale. When it is
    // already current, no branch applies and it is kept.
    if (CFG::RTM_ENABLE_FINAL_RESOLUTION.m_value || !CFG::RTM_ENABLE_INITIAL_CONDITION.m_value) {
        RTM_DBG::msg("Enabled final resolution");
        apply_final_resolution_and_check_timing(result_info);
    } else if (cumulative.is_zero()) {
        RTM_DBG::msg("Clear-out atom infos for zero solution");
        state.atom_mgr()->clear();
    } else if (stale) {
        // The loop left before a pass filled the atom information for the
        // whole solution: the final resolution fills it.
        RTM_DBG::msg("Atom information is stale; running the final resolution");
        apply_final_resolution_and_check_timing(result_info);
    }
    // Stored rather than added, because the cumulative solution already contains the sum of all
    // passes.
    RTM_STATS::int_stat("Number of cumulative register moves")
        .store(static_cast<int64_t>(cumulative.num_of_register_moves()));
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value) build_reg_maps();
    collect_r_max_stats();
    if (CFG::RTM_PRINT_R_VALUE_STATS_DEBUG.m_value && state.is_in_tesso_retimer()) print_r_value_statistics();
    if (CFG::RTM_SUPPORT_CMP_GENERATED_FLAG.m_value) set_cmp_generated_flag();
    print_summary_of_constraint_violations("after retiming");
    return true;
}

// Marks the atoms that retiming touched, meaning those with a non-zero r value. Atoms for which no
// r value is found, or whose value is 0, keep their flag as it was.
void RTM_FLOW::set_cmp_generated_flag()
{
    RTM_PROFILE_BIN bin("Set CMP_GENERATED flags");
    RTM_ASSERT(m_atom_netlist != nullptr);
    RTM_ASSERT(m_flow_state != nullptr);
    for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes()) {
        int r = 0;
        if (find_r_value_helper(atom, r, nullptr) && r != 0) CUT_ATOM_UTIL::set_atom_with_cmp_generated_flag(atom);
    }
}
