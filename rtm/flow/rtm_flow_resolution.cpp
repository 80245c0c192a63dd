// The flow's resolution services: one intermediate pass with its retry from
// scratch, one applied pass, undoing a solution, the final resolution with
// its timing check, and re-applying the cumulative solution after a rebuild.
//
// Every service that changes the netlists keeps the constraint-graph weights
// and the timing netlist in step with the cumulative solution.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/msg/msg.h"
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
#include "rtm/resolution/rtm_atom_mgr.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Moves registers in the netlists according to a retiming solution, and takes such moves back.
// Most paths go through call_one_iteration_resolution, which on success adds the solution to the
// constraint-graph weights and to the cumulative solution together. Undoing is the same pass with
// the solution negated, with a netlist rebuild as the fallback. The final resolution undoes
// everything and applies the cumulative solution again in one pass, this time with atom decisions.
// A shared flag, m_atom_info_current, records whether the atom information matches the moves made.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

void l_dump_tdb_netlist(const RTM_FLOW_STATE* flow_state, const char* name)
{
    RTM_DBG::msg("dumping tdb netlist %s", name);
    RTM_ASSERT(flow_state != nullptr && flow_state->tdb_netlist_mgr() != nullptr);
    flow_state->tdb_netlist_mgr()->dump_tdb_netlist(name);
}

}  // namespace

void RTM_FLOW::convert_pending_slots()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->tdb_netlist_mgr() != nullptr);
    // Nothing pending: both netlists already show the cumulative solution.
    if (m_flow_state->tdb_netlist_mgr()->get_convert_info().empty()) return;
    m_flow_state->tdb_netlist_mgr()->do_drix_conversion();
}

// Incremental analysis needs both settings and no pending request for a full one. That request
// holds for a single analysis: it is cleared here, so whoever needs another full run must set it
// again.
void RTM_FLOW::perform_post_rebuild_timing_analysis()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    const bool incremental = CFG::RTM_USE_KX2_INCREMENTAL_STA.m_value && CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value &&
                             !m_flow_state->is_force_full_timing_analysis();
    m_flow_state->timing_analysis()->perform_timing_analysis(
        nullptr, true, true, RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled(), incremental);
    m_flow_state->set_force_full_timing_analysis(false);
}

// Returns true only if both phases succeed. In that case this method itself updates neither the
// weights nor the cumulative solution. False means that the caller has to solve again, either from
// the present state or, after a rebuild, from the unretimed design.
bool RTM_FLOW::perform_intermediate_resolution(RTM_RESOLUTION_RESULT_INFO& result_info)
{
    RTM_ASSERT(m_flow_state != nullptr);
    RTM_RESOLUTION& resolution = *m_flow_state->resolution();
    RTM_RETIMING_SOLUTION* cumulative = m_flow_state->cumulative_solution();
    RTM_ASSERT(cumulative != nullptr);
    resolution.initialize_for_new_round(&m_incremental_solution, cumulative, false, false);
    result_info = resolution.apply();
    if (result_info.status == RTM_RESOLUTION_SUCCESS) {
        // The conversion data has to be taken before the round is finalized, and the result is
        // kept so that finalizing happens on failure as well.
        const bool ok = resolution.fill_in_a2t_convert_info() != 0;
        resolution.finalize_for_new_round();
        if (ok && result_info.moved != 0) m_atom_info_current = false;
        return ok;
    }
    resolution.finalize_for_new_round();
    // A plain retry leaves netlists, weights and cumulative solution as they are; only the
    // stronger status below throws the earlier moves away.
    if (result_info.status == RTM_RESOLUTION_RETRY) return false;
    if (result_info.status != RTM_RESOLUTION_RETRY_FROM_SCRATCH)
        MSG_INTERNAL_ERROR::report("resolution_result.status == RTM_RESOLUTION_RETRY_FROM_SCRATCH", "RTM", __FILE__,
                                   __LINE__);

    RTM_DBG::msg("Resolution problem: Need to rebuild from scratch");
    m_flow_state->tdb_netlist_mgr()->rebuild_tdb_netlist(true, false);
    perform_post_rebuild_timing_analysis();
    m_flow_state->atom_mgr()->clear();
    m_atom_info_current = false;
    // The next solve computes the whole retiming again, from the unretimed
    // weights.
    m_incremental_solution.add(*cumulative);
    cumulative->negate();
    m_flow_state->constraint_graph()->recalculate_weights(*cumulative);
    cumulative->set_zero();
    return false;
}

// On failure of either phase the weights and the cumulative solution are untouched, so a caller
// can rebuild and try the same solution again. The solution must be a separate object from the
// cumulative one, which is changed here while the solution is still in use. Each way out after the
// round is initialized also finalizes it.
RTM_RESOLUTION_RESULT_INFO RTM_FLOW::call_one_iteration_resolution(const RTM_RETIMING_SOLUTION& solution,
                                                                   bool fill_atom_info, bool with_initial_condition,
                                                                   bool checkpoints)
{
    RTM_PROFILE_BIN bin("call_one_iteration_resolution");
    RTM_ASSERT(m_flow_state != nullptr);
    if (with_initial_condition)
        RTM_DBG::msg("Re-apply the cumulative retiming solution with intial condition computation.");
    RTM_RESOLUTION& resolution = *m_flow_state->resolution();
    RTM_RETIMING_SOLUTION* cumulative = m_flow_state->cumulative_solution();
    RTM_ASSERT(cumulative != nullptr);
    resolution.initialize_for_new_round(&solution, cumulative, with_initial_condition, checkpoints);
    RTM_RESOLUTION_RESULT_INFO result = resolution.apply();
    if (result.status != RTM_RESOLUTION_SUCCESS) {
        resolution.finalize_for_new_round();
        RTM_DBG::msg("Call one iteration of resolution: 1st phase of resolution fails.");
        return result;
    }
    if (resolution.fill_in_a2t_convert_info() == 0) {
        resolution.finalize_for_new_round();
        RTM_DBG::msg("Call one iteration of resolution: 2nd phase of resolution fails.");
        // The first phase left a success status in the result, which would hide the failure of the
        // second from callers that test only the status.
        result.status = RTM_RESOLUTION_RETRY;
        return result;
    }
    if (fill_atom_info) {
        // With the final resolution disabled, old atom decisions are dropped here. Otherwise they
        // stay, and it is undo_solution that clears them before the final pass.
        if (!CFG::RTM_ENABLE_FINAL_RESOLUTION.m_value) m_flow_state->atom_mgr()->clear();
        resolution.fill_in_atom_convert_info();
    }
    // Registers moved without their atom decisions leave the atom
    // information behind the netlists.
    const bool fills_whole = fill_atom_info && cumulative->is_zero();
    resolution.finalize_for_new_round();
    // Weights and cumulative solution change as a pair; updating one without the other would make
    // a later undo work from the wrong base.
    m_flow_state->constraint_graph()->recalculate_weights(solution);
    cumulative->add(solution);
    if (fills_whole)
        m_atom_info_current = true;
    else if (result.moved != 0)
        m_atom_info_current = false;
    convert_pending_slots();
    result.status = RTM_RESOLUTION_SUCCESS;
    return result;
}

// The solution comes back with its original sign, so the caller can apply it again. For a node
// with value 2, the pass applies -2, the cumulative value drops by 2, and the caller sees 2 again.
void RTM_FLOW::undo_solution(RTM_RETIMING_SOLUTION& solution)
{
    RTM_PROFILE_BIN bin("undo_solution");
    RTM_ASSERT(m_flow_state != nullptr);
    solution.negate();
    bool done = false;
    if (!CFG::RTM_UNDO_RESOLUTION_FROM_SCRATCH.m_value) {
        // The caller gets its solution back even when the pass throws.
        try {
            done = call_one_iteration_resolution(solution, false, false, false).status == RTM_RESOLUTION_SUCCESS;
        } catch (...) {
            solution.negate();
            throw;
        }
    }
    // Reached with the setting on or after a failed pass. A failed pass has not touched the
    // cumulative solution or the weights, so the subtraction below happens exactly once.
    if (!done) {
        RTM_RETIMING_SOLUTION* cumulative = m_flow_state->cumulative_solution();
        cumulative->add(solution);
        // A rebuild returns to the unretimed netlist, which is right only if nothing else remains.
        // With a cumulative value of 3 and a solution of 1, the sum is 2, so the 3 is restored and
        // an error is reported.
        if (!cumulative->is_zero()) {
            // Only the whole cumulative solution can be taken back by a
            // rebuild: leave it as it was.
            cumulative->subtract(solution);
            solution.negate();
            MSG_INTERNAL_ERROR::report("m_flow_state->cumulative_solution()->is_zero()", "RTM", __FILE__, __LINE__);
        }
        // The successful pass does this itself; on the fallback path it has to be done by hand.
        m_flow_state->constraint_graph()->recalculate_weights(solution);
        m_flow_state->tdb_netlist_mgr()->rebuild_tdb_netlist(true, false);
        perform_post_rebuild_timing_analysis();
    }
    // The atom decisions belonged to moves that are now taken back, whichever path undid them.
    m_flow_state->atom_mgr()->clear();
    m_atom_info_current = false;
    solution.negate();
}

// The status passed in decides whether anything is done, so it must come from the preceding
// resolution. Unless the step is skipped, work is overwritten and ends up holding the whole
// cumulative solution.
void RTM_FLOW::apply_final_resolution(RTM_RESOLUTION_RESULT_INFO& result_info, RTM_RETIMING_SOLUTION& work)
{
    RTM_PROFILE_BIN bin("apply_final_resolution");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->cumulative_solution() != nullptr);
    if (result_info.status != RTM_RESOLUTION_SUCCESS) {
        RTM_DBG::msg("Final cumulative resolution was skipped because resolution failed.");
        return;
    }
    if (m_flow_state->cumulative_solution()->is_zero()) {
        RTM_DBG::msg("Final cumulative resolution was skipped because of zero solution!");
        return;
    }
    char name[64];
    if (CFG::RTM_DEBUG_FINAL_RESOLUTION.m_value) {
        std::snprintf(name, sizeof name, "final_resolution_before_%d", m_global_iteration);
        l_dump_tdb_netlist(m_flow_state.get(), name);
    }
    RTM_DBG::msg("Step 1: undo all the moves");
    // A copy is needed because the undo brings the cumulative solution down to zero, and step 2
    // has to add it back.
    work = *m_flow_state->cumulative_solution();
    undo_solution(work);
    RTM_DBG::msg("Step 2: re-apply the original cumulative solution from scratch");
    if (CFG::RTM_DUMP_BF_SOLUTIONS.m_value) work.dump_compact("Cumulative ");
    const bool with_ic = CFG::RTM_ENABLE_INITIAL_CONDITION.m_value;
    const bool checkpoints = CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value;
    result_info = call_one_iteration_resolution(work, true, with_ic, checkpoints);
    // One more attempt from a freshly rebuilt netlist. The failed pass left the cumulative
    // solution at zero and the weights unretimed, so the same solution can be applied without
    // another undo.
    if (result_info.status != RTM_RESOLUTION_SUCCESS) {
        m_flow_state->tdb_netlist_mgr()->rebuild_tdb_netlist(true, false);
        m_flow_state->atom_mgr()->clear();
        result_info = call_one_iteration_resolution(work, true, with_ic, checkpoints);
        if (result_info.status != RTM_RESOLUTION_SUCCESS)
            MSG_INTERNAL_ERROR::report("Final cumulative resolution failed!", "RTM", __FILE__, __LINE__);
    }
    if (CFG::RTM_DEBUG_FINAL_RESOLUTION.m_value) {
        std::snprintf(name, sizeof name, "final_resolution_after_%d", m_global_iteration);
        l_dump_tdb_netlist(m_flow_state.get(), name);
    }
}

// Does nothing outside the two early retiming modes or when changes are not to reach the atom
// netlist. Otherwise the worst-case slacks before and after should agree, since the same solution
// is undone and applied again.
void RTM_FLOW::apply_final_resolution_and_check_timing(RTM_RESOLUTION_RESULT_INFO& result_info)
{
    RTM_ASSERT(m_flow_state != nullptr);
    if (!(m_flow_state->is_in_early_rtm() || m_flow_state->is_in_tesso_retimer()) ||
        !CFG::RTM_APPLY_CHANGES_TO_ATOM_NETLIST.m_value)
        return;

    const RTM_RETIMING_SOLUTION* solution = nullptr;
    // This choice affects only the statistics below; the resolution itself takes its solution from
    // the cumulative one.
    if (CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value) {
        const RTM_RETIMING_SOLUTION* m_debug_cumulative_solution = m_flow_state->debug_cumulative_solution();
        RTM_ASSERT(m_debug_cumulative_solution);
        solution = m_debug_cumulative_solution;
    } else {
        solution = m_flow_state->cumulative_solution();
        RTM_ASSERT(solution != nullptr);
    }
    RTM_ASSERT(m_flow_state->dual_graph() != nullptr);
    const unsigned int num_nodes = m_flow_state->dual_graph()->get_num_nodes();
    // Starting both at 0 keeps the statistics from going negative. Values from -2 to 3 give 3
    // forward and 2 backward moves, and a design with only forward moves gives 0 backward.
    int max_r = 0;
    int min_r = 0;
    for (unsigned int n = 0; n < num_nodes; ++n) {
        max_r = std::max(max_r, solution->get_r(n));
        min_r = std::min(min_r, solution->get_r(n));
    }
    RTM_DBG::msg("Maximum r is %d. Minimum r is %d", max_r, min_r);
    RTM_STATS::int_stat("Maximum number of forward register moves over a dual graph node").store(max_r);
    RTM_STATS::int_stat("Maximum number of backward register moves over a dual graph node")
        .store(-static_cast<int64_t>(min_r));

    RTM_ASSERT(m_flow_state->timing_analysis() != nullptr);
    RTM_COMMON_TIMING_ANALYSIS* common = m_flow_state->timing_analysis()->m_common_timing_analysis;
    RTM_ASSERT(common != nullptr);
    RTM_SLACK_VEC before;
    // Has to be read before the resolution, which may run a timing analysis of its own when an
    // undo falls back to a rebuild.
    common->get_adjusted_wc_slack_vec(before);

    apply_final_resolution(result_info, m_incremental_solution);
    // The vector served as work space and may now hold the whole cumulative solution. Left in
    // place, those moves would look like a new increment on top of the ones already applied.
    m_incremental_solution.set_zero();

    if (!CFG::RTM_DISABLE_FINAL_STA.m_value && !CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value)
        perform_post_rebuild_timing_analysis();

    RTM_SLACK_VEC after;
    common->get_adjusted_wc_slack_vec(after);
    const RTM_SLACK_VEC delta = (after - before).absolute_value();
    // Differences up to 2 are tolerated in either direction, so a change from -50 to -52 passes
    // and one to -53 is reported.
    if (RTM_SLACK_VEC::has_one_entry_greater_than_value(delta, 2)) {
        RTM_DBG::msg(
            "Unexpected difference between before and after slacks in apply_final_resolution: delta: %s; before: %s; "
            "after %s",
            delta.get_string().c_str(), before.get_string().c_str(), after.get_string().c_str());
        if (!CFG::RTM_DISABLE_FINAL_SLACK_CHECK_IE.m_value)
            RTM_DEV_ASSERT(false, "Unexpected difference between before and after slacks in apply_final_resolution");
    }
}

// Brings weights, netlist and cumulative solution back to the unretimed state and then applies the
// same solution in one pass. Atom decisions are not filled in, so the atom information counts as
// out of date once registers have moved.
void RTM_FLOW::apply_current_solution_from_scratch(bool force_base_rebuild)
{
    RTM_PROFILE_BIN bin("apply_current_solution_from_scratch");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->cumulative_solution() != nullptr);
    RTM_DBG::msg("Applying current solution from scratch");
    RTM_RETIMING_SOLUTION* cumulative = m_flow_state->cumulative_solution();
    // Two copies are needed: one to take the weights back and one to apply again, while the
    // original is reset in between.
    const RTM_RETIMING_SOLUTION current = *cumulative;
    RTM_RETIMING_SOLUTION undo = *cumulative;
    undo.negate();
    // The pass below adds the solution to this total. Without the reset, a node with value 2 would
    // end at 4.
    cumulative->set_zero();
    m_flow_state->constraint_graph()->recalculate_weights(undo);
    m_flow_state->tdb_netlist_mgr()->rebuild_tdb_netlist(true, force_base_rebuild);
    m_flow_state->atom_mgr()->clear();
    // The netlist has just been rebuilt, so there is no cleaner state to retry from and a failure
    // is reported at once.
    if (call_one_iteration_resolution(current, false, false, false).status != RTM_RESOLUTION_SUCCESS)
        MSG_INTERNAL_ERROR::report("Cumulative resolution failed in apply_current_solution_from_scratch!", "RTM",
                                   __FILE__, __LINE__);
}
