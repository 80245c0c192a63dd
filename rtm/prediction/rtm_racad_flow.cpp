// The per-call flow of the prediction: the host entry, one full prediction,
// the don't-touch-only call, the continuous-retiming driver and the
// re-application of the cached clock solution.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_runtime_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// This level goes to every profile bin opened below; it is the largest value a signed 32-bit int
// can hold, kept in an unsigned one.
constexpr unsigned int l_level_always = 0x7FFFFFFFu;
constexpr const char* l_log_name = "rtm_racad_debug.log";

// The laps every call records, in this order, after the restrictions.
constexpr const char* l_solver_laps[] = {"done_make_adapter", "done_cts_graph_ops", "done_binary", "done_flip_solve",
                                         "done_skew"};

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Both entry paths call this first. The init is skipped when this log is already the selected one,
// so a second call in a row does not set it up again.
void l_select_log()
{
    if (RTM_DBG::s_file_name != l_log_name) RTM_DBG::init(l_log_name, false, true);
}

// One call record of the process-wide statistics, opened as every call
// opens it and closed on every way out.
class L_CALL_RECORD
{
public:
    // Opening a record starts three clocks: the process-wide timer, the timer of this call and the
    // lap timer that the named laps are measured with. The laps come later from whoever holds the
    // record.
    L_CALL_RECORD()
    {
        // The print switch is copied from the configuration at each call, so a change of the
        // setting takes effect with the next record.
        racad_runtime_stats.m_print_runtime_info = CFG::RTM_RACAD_PRINT_DETAILED_RUNTIME_INFO.m_value;
        racad_runtime_stats.timer.start();
        // The entry belongs to the process-wide statistics and m_call just points at it. It must
        // stay at this address until the destructor has run.
        m_call = &racad_runtime_stats.concurrent_add_new_entry();
        m_call->timer.start();
        m_call->info.lap_timer.start();
        m_call->add_n_new_entries(3);
    }
    // A timer that was already stopped by hand is left alone, which is why both are tested before
    // the stop.
    ~L_CALL_RECORD()
    {
        if (m_call->timer.running) m_call->timer.stop();
        if (racad_runtime_stats.timer.running) racad_runtime_stats.timer.stop();
    }
    // A copy would share m_call, and the first of the two to be destroyed would stop the timers
    // while the call is still being measured.
    L_CALL_RECORD(const L_CALL_RECORD&) = delete;
    L_CALL_RECORD& operator=(const L_CALL_RECORD&) = delete;

    RTM_RACAD_CALL_STATS& call() { return *m_call; }

private:
    RTM_RACAD_CALL_STATS* m_call;
};

// The live edges of the netlist, for the check of cached keys.
KTL_HASH_SET_LITE<TDB_EDGE*> l_live_edges(const TDB_NETLIST& netlist)
{
    KTL_HASH_SET_LITE<TDB_EDGE*> live;
    for (int i = 0; i < netlist.get_edge_count(); ++i) {
        TDB_EDGE* e = netlist.get_edge(i);
        // An empty slot or an id of -1 counts as dead. A cached key that points at such an edge is
        // therefore not found in the set, and the re-application reports it.
        if (e != nullptr && e->get_id() != -1) live.insert(e);
    }
    return live;
}

}  // namespace

void PREDICTION::run_retiming_aware_timing_prediction()
{
    // The mode is asked for at each call because it can depend on the router call count. The null
    // argument means that no atom id set is filled; the results stay in the members that the host
    // queries read.
    if (run_generate_dt_data_only_in_this_call()) {
        generate_dont_touch_data_only(nullptr);
        return;
    }
    RTM_DBG::msg("rtm_do_retiming_aware_cad");
    perform_retiming_prediction();
}

void PREDICTION::perform_retiming_prediction()
{
    // The wait for the keyboard comes before the profile bin and the call record are opened, so it
    // is not counted in either.
    if (CFG::RTM_INTERCEPT_BEFORE_RACAD.m_value) {
        RTM_DBG::msg("Press Enter to continue into RACAD...");
        std::getchar();
    }
    RACAD_PROFILE_BIN bin("DRIX - perform_retiming_prediction", "RACAD", l_level_always);
    l_select_log();
    // The number is raised before the checks, so the first prediction runs as call 1. It names the
    // dump file, selects the verbose call and the exit call, and as long as it is 0 the cached
    // solution is not re-applied.
    ++m_num_racad_calls;
    // Skews still on the netlist from a re-application would flow into the timing analysis, and
    // the solver would then compute its adjustments on top of them. They have to be taken off
    // before a new prediction starts.
    if (m_adjusted_skew_is_applied) l_internal_error("!m_adjusted_skew_is_applied", __LINE__);
    if (m_racad_timing_analysis == nullptr) l_internal_error("m_racad_timing_analysis != nullptr", __LINE__);

    RTM_DBG::msg("%s", "");
    RTM_DBG::msg("\t ____    _    ____    _    ____  ");
    RTM_DBG::msg("\t|  _ \\  / \\  / ___|  / \\  |  _ \\ ");
    RTM_DBG::msg("\t| |_) |/ _ \\| |     / _ \\ | | | |");
    RTM_DBG::msg("\t|  _ </ ___ \\ |___ / ___ \\| |_| |");
    RTM_DBG::msg("\t|_| \\_\\_/  \\_\\____/_/   \\_\\____/   retiming-aware timing prediction");
    RTM_DBG::msg("DRIX racad retiming prediction: call=%d", m_num_racad_calls);

    L_CALL_RECORD record;
    RTM_RACAD_CALL_STATS& call = record.call();
    auto& laps = call.info.lap_timer;

    // The flag is cleared before the restriction step because that step can run timing itself and
    // set it. The test further down reads it on both paths, regenerated or not.
    m_timing_analysis_failed = false;
    const bool regenerated = process_tdb_netlist_for_restrictions(call);

    // At most one of the two switches is set. On the first router call a kept graph gets the extra
    // edges. On the second, with the option on, a kept graph loses them again. From the third call
    // on both stay false.
    bool add_router_extra = false;
    bool remove_router_extra = false;
    if (m_num_calls_in_router == 1) {
        add_router_extra = !regenerated;
    } else if (m_num_calls_in_router == 2 && CFG::RTM_RACAD_CONSTRAINT_KEEPERS_WITH_HOLD_FAILURES_FOR_SA_ONLY.m_value) {
        // A regenerated graph starts without the old extra edges, so forgetting the registers is
        // enough. For a kept graph the edges must be removed first, and run_continuous_retiming
        // clears the set after that.
        if (regenerated)
            m_extra_dont_touch_regs_for_router_only.clear();
        else
            remove_router_extra = true;
    }

    // With regenerated restrictions no second analysis is run here, and the code below takes
    // m_wc_slack_per_sct as the restriction step left it. Otherwise the slacks are measured anew,
    // as the placement may have changed since the last call.
    if (!regenerated) {
        m_timing_analysis_failed = !m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
        if (!m_timing_analysis_failed) {
            if (m_racad_constraint_graph == nullptr) m_racad_timing_analysis->update_tdb_edges_wc_slack(true);
            // A setting of -1 dumps the netlist in every call that gets here; a setting of 3 dumps
            // it in call 3 alone.
            if (CFG::RTM_RACAD_DUMP_TDB_NETLIST_PER_CALL.m_value &&
                (CFG::RTM_RACAD_VERBOSE_CALL.m_value == -1 || CFG::RTM_RACAD_VERBOSE_CALL.m_value == m_num_racad_calls))
                dump_tdb_netlist();
            m_wc_slack_per_sct = get_worst_case_slack_per_super_ct();
        }
    }

    if (m_timing_analysis_failed) {
        // Stale host slacks: nothing is solved or applied, and the cached
        // solution stays as it was.
        RTM_DBG::msg("setup timing analysis failed - no prediction in this call");
        // The laps are still recorded, in the usual order, so that the entry of a failed call has
        // the same columns as that of a solved one.
        for (const char* name : {"done_timing_analysis_2", "pre_cts"}) laps.lap(name);
        for (const char* name : l_solver_laps) laps.lap(name);
        for (const char* name : {"done_cts", "done_balancing", "done_call"}) laps.lap(name);
        RTM_DBG::msg("DRIX racad retiming prediction: Done! call=%d", m_num_racad_calls);
        return;
    }

    m_racad_timing_analysis->compute_wc_slack_per_edge();
    laps.lap("done_timing_analysis_2");

    if ((CFG::RTM_DONT_TOUCH_VERBOSE.m_value || CFG::RTM_RACAD_DUMP_GRAPHS.m_value) &&
        (add_router_extra || remove_router_extra || !m_imported_dont_touch_tdb_nodes.empty()))
        dump_racad_vlat_dont_touch_info();
    print_slack_stats("Pre-RACAD");

    RTM_DBG::msg("[CALL=%d] Worst-case slacks:", m_num_racad_calls);
    for (size_t i = 0; i < m_wc_slack_per_sct.size(); ++i) {
        // Transfers without a movable register are left out of the log. The size test comes first
        // because the count vector may be shorter than the slack vector.
        if (i < m_num_movable_registers_per_sct.size() && m_num_movable_registers_per_sct[i] == 0) continue;
        RTM_DBG::msg("super clock transfer #%03lu: wc_slack: %s", static_cast<unsigned long>(i),
                     m_wc_slack_per_sct[i].get_string().c_str());
        if (!m_wc_slack_per_sct.is_ct_enabled(i))
            RTM_DBG::msg("                 : is disabled as %s",
                         "no valid worst-case slack is found / wc_slack is above target");
    }
    // The slack numbers are copied for all transfers, disabled ones included, so an index means
    // the same transfer here and in the vector stored after the solve.
    if (m_store_wc_slacks) {
        m_pre_racad_wc_slacks.assign(m_wc_slack_per_sct.size(), 0);
        for (size_t i = 0; i < m_wc_slack_per_sct.size(); ++i) m_pre_racad_wc_slacks[i] = m_wc_slack_per_sct[i].m_slack;
    }

    const bool balancing = run_balancing_in_this_call();
    bool run_cts = true;
    if (balancing) {
        if (CFG::RTM_RACAD_BALANCE_SKIP_CTS_RETIMING.m_value) {
            RTM_DBG::msg("Skip continuous retiming");
            run_cts = false;
        }
        // The earlier clock solution can stand in for a solve only while the restrictions and the
        // graph edges are those it was made with. After a regeneration or a change of the router
        // extra edges, continuous retiming has to run again.
        if (CFG::RTM_RACAD_BALANCE_INIT_WITH_PREV_CLK_SOLN.m_value && !regenerated && !add_router_extra &&
            !remove_router_extra) {
            RTM_DBG::msg("Use previously stored clock adjustment as starting point for the balancing algorithm");
            RTM_DBG::msg("(Instead of running continuous retiming from scratch)");
            reuse_previous_retiming_aware_timing_prediction_clock_delays(TDC_ACCESSORIES_DELAY_CORNERS_SLOW, false,
                                                                         false);
            // The end of this call copies the current map over the previous one. The previous
            // solution is made current here, or the skews just put on the netlist would drop out
            // of the cache.
            m_clock_edge_adjustments = m_prev_clock_edge_adjustments;
            run_cts = false;
        }
    }

    // The solver works on this copy and may change it. m_wc_slack_per_sct keeps the slacks from
    // before the solve, which the check of the disabled transfers compares against.
    RTM_SLACK_VEC targets = m_wc_slack_per_sct;
    laps.lap("pre_cts");
    if (run_cts) {
        run_continuous_retiming(regenerated, add_router_extra, remove_router_extra, targets, call);
    } else {
        // No solver ran, so its laps are filled in here to keep the order of the record unchanged.
        for (const char* name : l_solver_laps) laps.lap(name);
    }
    laps.lap("done_cts");
    // After a solve the balancing gets the targets as the solver left them; when the solve was
    // skipped it gets the plain worst-case slacks.
    if (balancing) adjust_clock_skews_to_balance_slacks(targets, false);
    laps.lap("done_balancing");

    char dump_name[96];
    // Call 7 writes to rtm_bskew_final_clock_skew_adjustment_run7.txt. Even the longest int gives
    // a name of 57 bytes with its terminator, so the buffer does not cut it.
    std::snprintf(dump_name, sizeof(dump_name), "rtm_bskew_final_clock_skew_adjustment_run%d.txt", m_num_racad_calls);
    dump_clock_skews_to_file(dump_name);

    // This copy is what later re-applications and skew queries read. The separate flag is needed
    // because an empty map is also a valid solution, namely one in which no clock edge had to
    // move.
    m_prev_clock_edge_adjustments = m_clock_edge_adjustments;
    m_has_prev_clock_solution = true;
    // The short-path flag goes with the corner: a later removal of an empty
    // map must not read a stale short-path re-application.
    m_reapply_clock_skews_at_delay_corner = TDC_ACCESSORIES_DELAY_CORNERS_SLOW;
    m_reapply_clock_skews_in_short_path = false;
    // Imported don't-touches hold for one completed prediction, and the host imports them again
    // for the next. The return after a failed timing analysis does not reach this line, so there
    // they stay in place.
    m_imported_dont_touch_tdb_nodes.clear();

    laps.lap("done_call");
    RTM_DBG::msg("DRIX racad retiming prediction: Done! call=%d", m_num_racad_calls);

    if (CFG::RTM_RACAD_EXIT_AFTER_CALL.m_value == m_num_racad_calls) {
        RTM_DBG::msg("RACAD Early Exiting...");
        // std::exit does not destroy the local objects, so the destructor of the call record will
        // not run. Both timers are stopped by hand before the profile is written out.
        call.timer.stop();
        racad_runtime_stats.timer.stop();
        GEN_PROFILE_BINS::finalize("telvora_fit");
        std::exit(0);
    }
}

// Brings the restriction data up to date without solving: no clock edge is adjusted and the cached
// solution is left alone. The call number still rises, so these calls share one numbering with the
// full predictions.
void PREDICTION::generate_dont_touch_data_only(KTL_HASH_SET_LITE<unsigned int>* dt_atom_id_set)
{
    RACAD_PROFILE_BIN bin("DRIX - generate_dont_touch_data_only", "RACAD", l_level_always);
    l_select_log();
    ++m_num_racad_calls;
    if (m_adjusted_skew_is_applied) l_internal_error("!m_adjusted_skew_is_applied", __LINE__);
    if (m_racad_timing_analysis == nullptr) l_internal_error("m_racad_timing_analysis != nullptr", __LINE__);
    RTM_DBG::msg("DRIX generate_dont_touch_data_only: call=%d", m_num_racad_calls);

    L_CALL_RECORD record;
    RTM_RACAD_CALL_STATS& call = record.call();
    m_timing_analysis_failed = false;
    // Slacks per edge are recomputed only when the restrictions were regenerated and timing
    // succeeded. In the other cases there is nothing new to compute or print.
    if (process_tdb_netlist_for_restrictions(call) && !m_timing_analysis_failed) {
        m_racad_timing_analysis->compute_wc_slack_per_edge();
        print_slack_stats("Pre-RACAD");
    }
    m_racad_timing_analysis->release_slack_data(true);
    if (dt_atom_id_set != nullptr) populate_dont_touch_atom_id_set(dt_atom_id_set);
    auto& laps = call.info.lap_timer;
    for (const char* name : {"done_timing_analysis_2", "pre_cts"}) laps.lap(name);
    for (const char* name : l_solver_laps) laps.lap(name);
    for (const char* name : {"done_cts", "done_balancing", "done_call"}) laps.lap(name);
}

// ---------------------------------------------------------------------------
// Continuous retiming
// ---------------------------------------------------------------------------

void PREDICTION::run_continuous_retiming(bool regenerate_graph, bool add_router_extra_dont_touch_edges,
                                         bool remove_router_extra_dont_touch_edges, RTM_SLACK_VEC& targets,
                                         RTM_RACAD_CALL_STATS& call)
{
    RACAD_PROFILE_BIN bin("run_continuous_retiming", "RTM", l_level_always);
    auto& laps = call.info.lap_timer;
    // Set before the mode is asked for, and kept after the call: the re-application reads it to
    // decide whether short-path skews are attenuated by their size.
    m_run_mcf_for_slack_allocation = CFG::RTM_RACAD_RUN_MCF_RACAD_FOR_SLACK_ALLOCATION.m_value;
    const bool mcf_mode = is_mcf_mode_call();
    // Restored on every way out; the short-path switch keeps its new value.
    struct L_RESTORE
    {
        PREDICTION& p;
        MCF_PARAMS_TO_RESTORE* saved;
        // Outside the min-cost-flow mode the pointer is null and nothing was changed, so there is
        // nothing to put back.
        ~L_RESTORE()
        {
            if (saved != nullptr) p.restore_mcf_racad_parameters(saved);
        }
    } restore{*this, mcf_mode ? setup_mcf_racad_parameters() : nullptr};

    // The flip solve of an earlier call leaves the kept graph reversed: it is
    // turned back exactly when it is, whatever this call's balancing says.
    const bool flip_back = m_racad_constraint_graph != nullptr && m_racad_constraint_graph->m_is_flipped;
    // The flip state is read before this call because the call may replace the graph it is read
    // from. Afterwards a graph must exist, as the reference below is bound to it.
    generate_or_update_racad_constraint_graph(regenerate_graph, flip_back);
    laps.lap("done_make_adapter");
    RTM_TDB_CG_ADAPTER& graph = *m_racad_constraint_graph;

    if (add_router_extra_dont_touch_edges) {
        graph.add_router_extra_dont_touch_edges(m_extra_dont_touch_regs_for_router_only);
    } else if (remove_router_extra_dont_touch_edges) {
        graph.remove_router_extra_dont_touch_edges();
        // The registers are forgotten once their edges are gone. From here on the don't-touch
        // chain no longer reports them as router extras.
        m_extra_dont_touch_regs_for_router_only.clear();
    }

    // The skew cap of the last min-cost-flow call goes first: the kept graph
    // would otherwise gather two edges per timing node and call.
    graph.remove_bounded_constraints();
    // The old caps were removed without a condition, so a call outside this mode, or with a cap of
    // 0, solves a graph without any.
    if (CFG::RTM_RACAD_SKEW_CAP.m_value != 0 && mcf_mode) {
        if (m_tdb_netlist != nullptr) {
            for (int id = 0; id < m_tdb_netlist->get_node_count(); ++id) {
                const TDB_NODE* node = m_tdb_netlist->get_node(id);
                if (node == nullptr || node->get_id() == -1 || !rtm_is_timing_node(node)) continue;
                graph.create_bounded_constraint(id, CFG::RTM_RACAD_SKEW_CAP.m_value);
            }
        }
        // The added edges leave the cached edge vectors and the adjacency lists out of date, so
        // both are renewed before the solver walks the graph.
        graph.m_edge_vec_cache.clear();
        graph.sort_and_rebuild_adj_list();
    }
    laps.lap("done_cts_graph_ops");
    // Taken after the last edit of the graph and before the solve, so the snapshot shows what the
    // solver is given.
    snapshot_to_json_file(false);

    // The solver receives the targets by reference. The first half of the result decides further
    // down whether the min-cost-flow stage may run; the second half, the solution, has to be there
    // in either case, since the skews are taken from it.
    SOLVE_RESULT solved = compute_solution_using_bf_binary_solve(targets, call);
    RTM_ASSERT(solved.second != nullptr);
    adjust_clock_skews_based_on_solution(*solved.second, targets, graph.m_is_node_connected);
    laps.lap("done_skew");

    if (CFG::RTM_RACAD_CHECK_FINAL_ACHIEVED_SLACK.m_value || m_store_wc_slacks) {
        // The skews are already on the clock edges, so this analysis measures what the solution
        // really achieves. It costs a full timing run, hence the condition above.
        m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
        RTM_DBG::msg("[CALL=%d] Final achieved:", m_num_racad_calls);
        const RTM_SLACK_VEC achieved = get_worst_case_slack_per_super_ct();
        for (size_t i = 0; i < achieved.size(); ++i) {
            if (i < targets.size() && targets.is_ct_enabled(i)) {
                RTM_DBG::msg("super clock transfer #%03lu: final achieved is %s", static_cast<unsigned long>(i),
                             achieved[i].get_string().c_str());
                continue;
            }
            bool same = false;
            if (i < m_wc_slack_per_sct.size()) {
                const RTM_SLACK& stored = m_wc_slack_per_sct[i];
                // A disabled transfer was not a goal of the solver, so its slack should stay
                // within 25 units of the stored one. With 100 stored, 120 prints T and 130 prints
                // F. The difference is taken in 64 bits because two extreme slacks could overflow
                // an int.
                const long long diff = static_cast<long long>(achieved[i].m_slack) - stored.m_slack;
                same = achieved[i].m_relationship == stored.m_relationship && diff >= -25 && diff <= 25;
            }
            RTM_DBG::msg("super clock transfer #%03lu: disabled (should be same as original worst-case slack - %s) %s",
                         static_cast<unsigned long>(i), same ? "T" : "F", achieved[i].get_string().c_str());
        }
        if (m_store_wc_slacks) {
            m_post_racad_wc_slacks.assign(achieved.size(), 0);
            for (size_t i = 0; i < achieved.size(); ++i) m_post_racad_wc_slacks[i] = achieved[i].m_slack;
        }
    }

    // This stage refines a solution that met its targets, so it is skipped when the binary solve
    // failed. It takes over the solution, and solved.second is empty afterwards. The achieved
    // slacks stored above describe the state before it.
    if (solved.first && mcf_mode)
        run_continuous_retiming_using_min_cost_flow(targets, call, std::move(solved.second));
    m_racad_timing_analysis->release_slack_data(false);
}

RTM_SLACK_VEC PREDICTION::get_worst_case_slack_for_all_movable_registers_per_super_ct()
{
    const size_t n = m_racad_timing_analysis->get_domain_mgr().get_num_superct();
    // Each entry starts at the maximum. A transfer for which no movable register is found keeps
    // that value and is disabled at the end, unless disabling is switched off.
    RTM_SLACK_VEC result(n, RTM_SLACK::MAX_SLACK, true);
    if (m_tdb_netlist != nullptr) {
        for (int id = 0; id < m_tdb_netlist->get_node_count(); ++id) {
            const TDB_NODE* node = m_tdb_netlist->get_node(id);
            if (node == nullptr || node->get_id() == -1 || !rtm_is_timing_node(node)) continue;
            if (is_tdb_node_dont_touch(id, nullptr)) continue;
            const size_t s = static_cast<size_t>(m_racad_timing_analysis->get_node_single_sct(id));
            // A register without a single super clock transfer carries the number of transfers as
            // its index, so with 4 transfers an index of 4 is passed over.
            if (s >= n) continue;
            // A register counts with the worse of its two sides: 50 forward and -20 backward lower
            // the entry to -20 if it was higher.
            for (const DIRECTION dir : {FORWARD, BACKWARD}) {
                RTM_SLACK side = RTM_SLACK::ILLEGAL_SLACK;
                get_worst_case_slack(side, node, dir);
                if (side < result[s]) result[s] = side;
            }
        }
    }
    disable_max_slack_supercts(result);
    return result;
}

// ---------------------------------------------------------------------------
// Re-applying the cached solution
// ---------------------------------------------------------------------------

bool PREDICTION::reuse_previous_retiming_aware_timing_prediction_clock_delays(e_tdc_accessories_delay_corners corner,
                                                                              bool is_short_path, bool report_fmax)
{
    // A false return from here on means that no skew was put on the netlist, so the caller has
    // nothing to take off again.
    if (run_generate_dt_data_only_in_this_call()) return false;
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    if (tdc == nullptr) l_internal_error("tdc", __LINE__);
    TDB_NETLIST* tdb_netlist = tdc->get_tdb_netlist();
    if (tdb_netlist == nullptr) {
        RTM_DBG::msg("No TDB_NETLIST is found, skip "
                     "RTM_RACAD_RETIMING_PREDICTION::reuse_previous_retiming_aware_timing_prediction_clock_delays");
        return false;
    }
    if (m_num_racad_calls == 0) {
        RTM_DBG::msg("RACAD is not called once; skip");
        return false;
    }
    const bool is_default_slow_corner = corner == TDC_ACCESSORIES_DELAY_CORNERS_SLOW;
    const CLOCK_EDGE_ADJUSTMENTS* source = &m_prev_clock_edge_adjustments;
    bool balance_afterwards = false;
    if (!report_fmax) {
        // Without cached entries there is nothing to re-apply. In the fmax report an empty map
        // does not end the call, because the balancing step may still have work to do.
        if (source->empty()) return false;
    } else {
        if (!CFG::RTM_RACAD_REPORT_FMAX_USING_OTHER_SOLN.m_value) return false;
        if (!(is_default_slow_corner && !is_short_path))
            l_internal_error("is_default_slow_corner && !is_short_path", __LINE__);
        // The fmax report shows the solution this call did not use. If balancing is on, the
        // adjustments from before balancing are applied; if it is off, the cached ones are applied
        // and then balanced.
        if (run_balancing_in_this_call()) {
            RTM_DBG::msg("====== REPORT FMAX --- normal non-balanced RACAD solution ======");
            source = &m_unbalanced_clock_edge_adjustments;
        } else {
            RTM_DBG::msg("====== REPORT FMAX --- run balancing on existing RACAD solution ======");
            balance_afterwards = true;
        }
    }
    if (m_adjusted_skew_is_applied) l_internal_error("!m_adjusted_skew_is_applied", __LINE__);
    if (tdb_netlist != m_tdb_netlist) l_internal_error("tdb_netlist == m_tdb_netlist", __LINE__);
    // After a refresh, re-application is accepted for a corner other than the default slow one.
    // Lowering the flag also lets the host node queries through, since they assert that it is
    // down.
    if (m_tdc_is_refreshed) {
        if (is_default_slow_corner) l_internal_error("!m_tdc_is_refreshed || !is_default_slow_corner", __LINE__);
        m_tdc_is_refreshed = false;
    }
    // The keys are edge pointers of the netlist the solution was made on.
    if (!source->empty()) {
        // All keys are checked before the first edge is changed, so a stale key cannot leave the
        // solution half applied. The keys are compared as pointers and not followed, which works
        // even when the edge is gone.
        const KTL_HASH_SET_LITE<TDB_EDGE*> live = l_live_edges(*tdb_netlist);
        for (const auto& entry : *source)
            if (!live.exists(entry.first)) l_internal_error("tdb_edge_is_live(clock_edge)", __LINE__);
    }

    RTM_DBG::msg("Re-apply previously computed clock skew based on retiming aware cad timing analysis on the "
                 "tdb_netlist");
    // Corner and path kind are stored before the scaling factor is asked for, because that call
    // takes no arguments. They also have to match when the skews are removed later.
    m_reapply_clock_skews_at_delay_corner = corner;
    m_reapply_clock_skews_in_short_path = is_short_path;
    const float factor = obtain_delay_corner_scaling_factor();
    const bool attenuate = m_run_mcf_for_slack_allocation || CFG::RTM_RACAD_SP_PW_LINEAR_ATTENUATION.m_value ||
                           CFG::RTM_RACAD_RUN_MCF_RACAD_SOLVER.m_value;
    if (is_short_path) {
        if (attenuate)
            RTM_DBG::msg("\tat short path -- scaling factor will be determined by magnitude of clock skew");
        else
            RTM_DBG::msg("\tat short path -- scaled clock skew by %g",
                         static_cast<double>(m_min_timing_analysis_scaling_factor));
    }
    long long total = 0;
    int count = 0;
    for (const auto& entry : *source) {
        int amount = entry.second;
        // Each cast cuts toward zero. A cached 101 with a factor of 0.5 becomes 50, and a
        // short-path scale of 0.5 makes it 25. The cached entry itself is not changed, so the next
        // corner again starts from 101.
        if (factor != 1.0f) amount = static_cast<int>(static_cast<float>(amount) * factor);
        if (is_short_path)
            amount = attenuate ? static_cast<int>(calculate_attenuated_skew(amount))
                               : static_cast<int>(static_cast<float>(amount) * m_min_timing_analysis_scaling_factor);
        // The sign is turned on the way to the edge: a cached adjustment of 25 is applied as -25.
        apply_clock_skew_adjustment_on_clock_edge(entry.first, -amount);
        total += std::llabs(amount);
        ++count;
    }
    // Total and average use absolute values, so 30 and -10 give 40 and 20. The count can be 0 in
    // the fmax report, which is why the division is guarded.
    RTM_DBG::msg("Added abs clk adj stat: Total=%d Avg=%.0f Num=%d", static_cast<int>(total),
                 count == 0 ? 0.0 : static_cast<double>(total) / count, count);

    if (balance_afterwards) {
        // Balancing needs the slacks that hold with the skews just applied, so timing and edge
        // slacks are renewed first.
        m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
        m_racad_timing_analysis->update_tdb_edges_wc_slack(true);
        adjust_clock_skews_to_balance_slacks(get_worst_case_slack_per_super_ct(), true);
    }
    // Raised last, once the skews are in place. While it is up, a new prediction or a second
    // re-application ends in an internal error, so the skews cannot be added twice.
    m_adjusted_skew_is_applied = true;
    return true;
}
