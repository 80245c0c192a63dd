// The Skyhop outer loop, its relaxation step and the stop report.
#include <cmath>
#include <string>
#include <vector>

#include "host/cmp/cmp.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_format.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_msgs.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/recommendations/rtm_long_path_info.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

namespace {

using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;
// slack_of returns this when there is no frequency to convert. It lies near the bottom of int, so
// it loses against an ordinary target in element_wise_max.
constexpr int INVALID_SLACK = -2147483647;  // 0x80000001

bool l_verbose() { return RTM_CFG::RTM_SKYHOP_VERBOSE.m_value; }
bool l_verbose2() { return l_verbose() && MSG_D::debug_messages_enabled("RTM", 2); }

// Takes ownership of the message and frees it after posting; a null pointer posts nothing.
void l_post(MSG_BASE* message)
{
    std::unique_ptr<MSG_BASE> owned(message);
    if (owned != nullptr) owned->post();
}

// Reads the current worst-case slacks on each call, so after a retiming it has to be called again
// to see the new values.
RTM_SLACK_VEC l_wc_slacks(RTM_FLOW_STATE& state)
{
    RTM_SLACK_VEC wc;
    state.timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    return wc;
}

}  // namespace

// Converts a slack to Hz, with slack and relationship in picoseconds. The period is the
// relationship less the slack: slack -1000 at relationship 4000 gives 5000 ps and thus 200000000
// Hz.
uint64_t RTM_SHC::frequency_of(int slack, int relationship)
{
    // This test comes first to keep zero and negative periods out of the division. The returned
    // maximum stands for infinite frequency, so callers have to add to it with saturating_add or
    // it would wrap to a small value.
    if (slack >= relationship) return UINT64_MAX;
    if (relationship <= 0) return 0;
    // The difference is taken in double, so a very negative slack cannot overflow int. Adding 0.5
    // before floor rounds to the nearest integer.
    const double hz = std::floor((1.0 / (static_cast<double>(relationship) - slack)) * 1e12 + 0.5);
    return static_cast<uint64_t>(hz);
}

// Undoes frequency_of up to rounding: 225000000 Hz at relationship 4000 is a period of 4444.4 ps
// and a slack of -444. UINT64_MAX has a period close to zero and gives back the relationship
// itself.
int RTM_SHC::slack_of(uint64_t hz, int relationship)
{
    // Keeps a zero frequency out of the division below.
    if (hz == 0 || relationship <= 0) return INVALID_SLACK;
    return static_cast<int32_t>(
        std::floor(static_cast<double>(relationship) - 1.0 / (static_cast<double>(hz) / 1e12) + 0.5));
}

// Alternates break_cycles, which lifts restrictions for the current target, with a retiming that
// shows what was gained. measured holds the slacks of the last reported step, and target holds
// what the next relaxation aims at. The loop ends when a relaxation finds nothing to lift for the
// second time, at an iteration limit or on a fatal retiming error. Once the base retiming has
// succeeded, the reports are finished in each of these cases.
bool RTM_SHC::run_outer_loop()
{
    RTM_REPORT* report = m_flow_state.report();
    // Compared for equality at the loop head: a negative value never matches, and 0 matches before
    // the first relaxation, so only the base retiming runs.
    const int stop_after = RTM_CFG::RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION.m_value;
    const int max_iterations = RTM_CFG::RTM_MAX_MOST_OUTER_LOOP_ITERATIONS.m_value;
    const int delay_steps = RTM_CFG::RTM_SHOW_LIMIT_PER_CT_DELAY_STEPS.m_value;
    const int num_cycles = RTM_CFG::RTM_SHOW_LIMIT_PER_CT_NUM_CYCLES.m_value;
    // Delay-mode pipelining zeroes delays that a hold analysis would need:
    // refused before any retiming is spent.
    if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value &&
        RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS.m_value && !RTM_CFG::is_hold_off())
        MSG_INTERNAL_ERROR::report("RTM_CFG::is_hold_off()", "RTM", __FILE__, __LINE__);

    // 1. Base retiming.
    RTM_DBG::msg("Skyhop: Base retiming");
    // A failure here returns before the Skyhop report is set up, so there is nothing to finalize
    // yet.
    if (!m_flow.run_retiming_algorithm(RTM_SLACK_VEC(), false, true)) {
        RTM_DBG::msg("Skyhop: Hit fatal error doing base retiming");
        return false;
    }

    // 2. Base step.
    LIMITS limits = m_flow.determine_limit_per_super_ct(delay_steps, num_cycles);
    report->init_skyhop_report(m_fmax_info);
    report->add_skyhop_step(limits, m_interp, RTM_SLACK_VEC(), false);
    RTM_SLACK_VEC measured = l_wc_slacks(m_flow_state);
    // The first relaxation aims at what the base retiming already reaches; break_cycles raises the
    // target by itself when it is met.
    RTM_SLACK_VEC target = measured;
    RTM_DBG::msg("Skyhop base retiming fmax");
    rtm_print_fmax_summary(&m_flow_state);
    rtm_report_fmax_summary("Skyhop (Base)", &m_flow_state, nullptr);

    int step = 1;
    uint64_t delta = static_cast<uint64_t>(static_cast<int64_t>(RTM_CFG::RTM_SKYHOP_DELTA_IN_HZ.m_value));
    // The option is tested in its own signed type, because the conversion above turns a negative
    // value into a huge unsigned one.
    if (RTM_CFG::RTM_SKYHOP_DELTA_IN_HZ.m_value < 1) {
        RTM_DBG::msg("Warning: Skyhop frequency step %d Hz is below 1; taking 25000000",
                     RTM_CFG::RTM_SKYHOP_DELTA_IN_HZ.m_value);
        delta = 25000000;
    }
    uint64_t scale = static_cast<uint64_t>(static_cast<int64_t>(RTM_CFG::RTM_SKYHOP_FINE_TUNE_SCALE.m_value));
    // The scale is a divisor in the back-off, so it must not be zero; 1 leaves delta unchanged
    // there.
    if (RTM_CFG::RTM_SKYHOP_FINE_TUNE_SCALE.m_value < 1) {
        RTM_DBG::msg("Warning: Skyhop fine-tune scale %d is below 1; taking 1",
                     RTM_CFG::RTM_SKYHOP_FINE_TUNE_SCALE.m_value);
        scale = 1;
    }
    bool back_off_allowed = true;
    int iteration = 0;
    bool done = false;
    bool failed = false;
    bool skip_head = false;
    std::vector<bool> fixed_transfers;

    for (;;) {
        // 3. Loop head.
        if (!skip_head && (iteration == stop_after || iteration >= max_iterations)) {
            // Clearing done makes the report and the result describe a stop by limit and not an
            // exhausted search.
            done = false;
            break;
        }
        skip_head = false;
        // 4. Relaxation.
        ++iteration;
        RTM_DBG::msg("Skyhop: Performing retiming %d (global iteration %d)", iteration, m_flow.global_iteration());
        RTM_DBG::msg("Skyhop: Measured slacks %s", measured.get_string().c_str());
        RTM_DBG::msg("Skyhop: Target slacks %s", target.get_string().c_str());
        bool keep_iterating = false;
        bool pipeline_added = false;
        // break_cycles only resizes this vector, which would keep old flags. Clearing it makes the
        // flags cover the latest relaxation alone.
        fixed_transfers.clear();
        // True means that no fixup was applied. Even then target may come back raised, since
        // break_cycles changes it in place.
        done = break_cycles(target, delta, limits, keep_iterating, pipeline_added, fixed_transfers);

        // 5. Back-off.
        if (done && back_off_allowed) {
            // Nothing could be lifted at this target, so the search restarts from the slacks
            // reached so far with a smaller step. Unlike the element-wise maximum after a
            // retiming, this can lower the target.
            const RTM_SLACK_VEC old_target = target;
            target = l_wc_slacks(m_flow_state);
            // This is an integer division: 25000000 with scale 5 becomes 5000000, and a scale
            // larger than delta leaves 0.
            delta /= scale;
            RTM_DBG::msg("Skyhop: hit limit at %s; backing off to %s, and changing delta to %llu",
                         old_target.get_string().c_str(), target.get_string().c_str(),
                         static_cast<unsigned long long>(delta));
            if (iteration == stop_after) {
                done = false;
                break;
            }
            // Only the first relaxation without a fixup backs off; the second goes on to the final
            // step and ends the loop.
            back_off_allowed = false;
            // The next relaxation can follow without a retiming, because no restriction has
            // changed since the last one.
            if (iteration < max_iterations) {
                skip_head = true;
                continue;
            }
            done = false;
            break;
        }

        if (!done) {
            // 7. Retiming.
            if (RTM_CFG::RTM_SKYHOP_RESET_DYNAMIC_HOLD.m_value && m_flow_state.dynamic_hold() != nullptr)
                m_flow_state.constraint_graph()->disable_all_dynamic_hold_constraints();
            // Added pipeline registers change the design, so the tdb netlist has to be rebuilt
            // before the retiming uses it. In delay mode break_cycles leaves this flag false and
            // the rebuild is skipped.
            if (pipeline_added) {
                if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
                    MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS", "RTM", __FILE__,
                                               __LINE__);
                RTM_DBG::msg(
                    "Doing rebuild of tdb netlist because Skyhop added pipeline registers to fix failing timing paths");
                m_flow_state.tdb_netlist_mgr()->do_drix_conversion();
                RTM_DBG::msg(
                    "End rebuild of tdb netlist because Skyhop added pipeline registers to fix failing timing paths");
            }
            const bool ok = m_flow.run_retiming_algorithm(RTM_SLACK_VEC(), keep_iterating, false);
            RTM_DBG::msg("Skyhop iter %d retiming fmax", iteration);
            rtm_print_fmax_summary(&m_flow_state);
            if (l_verbose())
                rtm_report_fmax_summary("Skyhop (During)", &m_flow_state, std::to_string(iteration).c_str());
            if (!ok) {
                // A fatal retiming error ends the exploration.
                RTM_DBG::msg("Skyhop: Hit fatal error doing retiming %d", iteration);
                // The break still leads to the finishing code: the report is finalized, the
                // limiting reason is left out, and the function returns false.
                failed = true;
                break;
            }
            const RTM_SLACK_VEC now = l_wc_slacks(m_flow_state);
            const RTM_SLACK_VEC improvement = now - measured;
            // At least one clock transfer has to gain more than 2 over measured. Since measured
            // moves only in this branch, small gains add up: a gain of 2 followed by a gain of 1
            // makes 3 and counts as a step after the second retiming.
            if (RTM_SLACK_VEC::has_one_entry_greater_than_value(improvement, 2)) {
                RTM_DBG::msg("Skyhop retiming succeeded");
                l_post(MSG_RTM::I::SHC_STEP_NAME(std::to_string(step).c_str()));
                rtm_print_fmax_summary(&m_flow_state);
                limits = m_flow.determine_limit_per_super_ct(delay_steps, num_cycles);
                report->add_skyhop_step(limits, m_interp, improvement, false);
                measured = now;
                RTM_SLACK_VEC adjusted = now;
                for (size_t i = 0; i < adjusted.size(); ++i) {
                    RTM_SLACK& entry = adjusted[i];
                    // There is no frequency to raise without a positive relationship. The invalid
                    // value lets the old target win in the maximum below.
                    if (entry.m_slack < entry.m_relationship && entry.m_relationship <= 0) {
                        entry.m_slack = INVALID_SLACK;
                        continue;
                    }
                    // Saturating: an entry already at infinite frequency
                    // gets its relationship as target.
                    const uint64_t f = frequency_of(entry.m_slack, entry.m_relationship);
                    // For slack -1000, relationship 4000 and delta 25000000 this goes from
                    // 200000000 Hz to 225000000 Hz and gives slack -444.
                    entry.m_slack = slack_of(saturating_add(f, delta), entry.m_relationship);
                }
                const RTM_SLACK_VEC old_target = target;
                // break_cycles may already have raised a target beyond the new measured slack plus
                // delta; the maximum keeps the higher of the two.
                target = RTM_SLACK_VEC::element_wise_max(adjusted, target);
                if (l_verbose()) {
                    RTM_DBG::msg("Measured slacks: %s", measured.get_string().c_str());
                    RTM_DBG::msg("Delta %llu", static_cast<unsigned long long>(delta));
                    RTM_DBG::msg("Adjusted slacks: %s", adjusted.get_string().c_str());
                    RTM_DBG::msg("Old target slacks: %s", old_target.get_string().c_str());
                    RTM_DBG::msg("New target slacks: %s", target.get_string().c_str());
                }
                ++step;
            }
            // Below the bound the loop goes on without a final step, even if the retiming gained
            // too little. Only the last allowed iteration, or a relaxation without fixups after
            // the back-off, gets past this line.
            if (iteration < max_iterations) continue;
        }

        // 8. Final step.
        const RTM_SLACK_VEC gap = target - l_wc_slacks(m_flow_state);
        limits = m_flow.determine_limit_per_super_ct(delay_steps, num_cycles);
        // fixed_transfers still holds the flags of the latest relaxation, true for each transfer
        // that had at least one fixup in it.
        if (iteration >= max_iterations) m_flow.update_rtm_stopped_early_vector(true, fixed_transfers);
        report->add_skyhop_step(limits, m_interp, gap, true);
        // If done is false here, the iteration bound has been reached, and the loop head ends the
        // loop on the next turn.
        if (done) break;
    }

    // 9. Finish.
    report->finalize_clock_transfers();
    {
        RTM_REPORT_ACCESSOR accessor(m_flow_state.facade()->get_revision_name(), m_flow_state.ksf()->m_is_skyhop_flow);
        RDB_FOLDER_OBJECT* folder = accessor.get_rtm_folder();
        RTM_ASSERT(folder != nullptr);
        report->finalize_skyhop_report(*folder);
        // After a fatal error neither done nor the iteration count explains the stop, so no
        // limiting reason is written.
        if (!failed && RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
            report_limiting_reason_for_sh_of_all_timing_constraints(*folder, done, iteration);
    }
    if (failed) return false;
    // 10. Result.
    if (stop_after != 0 && iteration < max_iterations) return done;
    // Reached with stop_after 0 or at the iteration bound, both of which count as success. In
    // other cases the test above returns done, so a stop at a nonzero stop_after below the bound
    // gives false.
    return true;
}

// Takes the clock transfers one by one: solves at the target, raises the target once if it is met,
// then lifts one restriction at a time and solves again. Returns true if nothing was lifted in any
// transfer. limits gets exactly one entry for each transfer, empty if no unfixable cycle was met,
// so it can be read by transfer index. keep_iterating and pipeline_added are only ever set to true
// here, so the caller has to clear them first.
bool RTM_SHC::break_cycles(RTM_SLACK_VEC& targets, uint64_t delta, LIMITS& limits, bool& keep_iterating,
                           bool& pipeline_added, std::vector<bool>& fixed_transfers)
{
    // 1.
    RTM_DUAL_GRAPH* dual_graph = m_flow_state.dual_graph();
    RTM_CONSTRAINT_GRAPH* graph = m_flow_state.constraint_graph();
    RTM_ASSERT(dual_graph != nullptr && graph != nullptr);
    RTM_RETIMING_SOLUTION solution(dual_graph->get_num_nodes(), dual_graph->get_host_node_id());
    SOLVER solver;
    // 2.
    limits.clear();
    fixed_transfers.resize(targets.size(), false);
    bool did_something = false;
    int fixes = 0;
    // Only these two options need the chain type. Without them it stays NONE_TYPE, and
    // SP_CAPACITY_LIMIT cannot come up.
    const bool chains = RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value ||
                        RTM_CFG::RTM_ENABLE_INCREASE_SHORT_PATH_FF_CAPACITY.m_value;
    const int batch = RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_BATCH_SIZE.m_value;

    // 3.
    for (size_t i = 0; i < targets.size(); ++i) {
        SOLVER::NEW_NEG_CYCLES cycles;
        // A transfer whose target is not below MAX_SLACK is not explored, but it still gets its
        // empty entry, or the entries after it would move to a wrong index.
        if (!(targets[i] < RTM_SLACK::MAX_SLACK)) {
            limits.emplace_back();
            continue;
        }
        // The index is narrowed to short for the solver, so it has to stay within 32767.
        const short sct = static_cast<short>(i);
        auto solve = [&] {
            // The lambda captures by reference, so each call sees the current target and graph.
            // Clearing first keeps cycles of an earlier solve out of the new list.
            cycles.clear();
            return solver.solve<SOLVER::SKIP_EDGE_DEFAULT>(solution, cycles, targets, *graph, sct, nullptr, nullptr,
                                                           nullptr, 1, 100);
        };
        if (l_verbose2())
            RTM_DBG::msg("Skyhop: find clock transfer limit for %lu with slack %s", static_cast<unsigned long>(i),
                         targets[i].get_string().c_str());
        // Success means that the target is already met, so it is raised to find out what limits
        // the next step. This happens once for each call: if the raised target is met as well,
        // there is no cycle to break and the transfer is left as it is.
        if (solve()) {
            const uint64_t f = frequency_of(targets[i].m_slack, targets[i].m_relationship);
            uint64_t raised = 0;
            // Up to 2 GHz the step is delta, above that a tenth of the frequency. With
            // relationship 1000 and slack 600, 2500000000 Hz becomes 2750000000 Hz and the slack
            // 636, while a fixed step of 25000000 would only reach 604.
            if (f <= 2000000000ull) {
                raised = saturating_add(f, delta);
                if (l_verbose2())
                    RTM_DBG::msg("Skyhop: increasing clock_transfer[%lu] target from %llu to %llu",
                                 static_cast<unsigned long>(i), static_cast<unsigned long long>(f),
                                 static_cast<unsigned long long>(raised));
            } else {
                raised = saturating_add(f, f / 10);
                if (l_verbose2())
                    RTM_DBG::msg("Skyhop: high freq: increasing clock_transfer[%lu] target from %llu to %llu",
                                 static_cast<unsigned long>(i), static_cast<unsigned long long>(f),
                                 static_cast<unsigned long long>(raised));
            }
            targets[i].m_slack = slack_of(raised, targets[i].m_relationship);
            if (l_verbose2())
                RTM_DBG::msg("Skyhop: find clock transfer limit for %lu with slack %s", static_cast<unsigned long>(i),
                             targets[i].get_string().c_str());
            solve();
        }
        bool recorded = false;
        int timing_path_fixes = 0;
        // fixes counts across all transfers, so its value at the start is kept to get the number
        // for this transfer.
        const int start = fixes;
        size_t k = 0;
        // k moves past cycles that cannot be fixed, and a fixup sets it back to 0. Apart from the
        // early exit below, the loop ends when a full list from one solve has no fixable edge.
        while (k < cycles.size()) {
            const CYCLE cycle = cycles[k];
            if (l_verbose()) {
                RTM_DBG::msg("Negative cycle: %s", graph->get_neg_cycle_string(cycle).c_str());
                RTM_DBG::msg("  Details:");
                graph->dump_neg_cycle(cycle);
            }
            RTM_CHAIN::TYPE chain = RTM_CHAIN::NONE_TYPE;
            RTM_NC_PATHS paths;
            if (chains) chain = m_flow_state.nc_analyzer()->get_summary_info(cycle, paths);
            const PRIORITY_CANDIDATE found = find_edge_to_fixup(cycle, chain);
            RBF_EDGE* edge = found.second;
            if (edge == nullptr) {
                // The first unfixable cycle becomes the limit of this transfer; later ones,
                // including those from later solves, are passed over.
                if (!recorded) {
                    limits.push_back(cycle);
                    recorded = true;
                }
                ++k;
                continue;
            }
            ++fixes;
            fixed_transfers[i] = true;
            if (l_verbose())
                RTM_DBG::msg("Found edge to fix up [%s]: %s", constraint_priority_string(found.first),
                             edge->dump(m_flow_state.rbf_edge_info_mgr()).c_str());
            // Each priority that get_constraint_priority can return needs a case here, so a new
            // one has to be added in both places or it ends in the default error.
            switch (found.first) {
                case DONT_TOUCH_ACLEAR:
                case DONT_TOUCH_USER:
                case DONT_TOUCH_BURIED_SKYHOPABLE:
                case DONT_TOUCH_NON_SLOT_SKYHOPABLE:
                case DONT_TOUCH_BURIED_DUAL_CLOCK_RAM:
                    // One call covers all five priorities, because the fixup lifts the combined
                    // reasons of the edge and not just the one that set the rank.
                    fixup_dt_constraints(edge);
                    break;
                case SYNCHRONIZER_FW_ONLY_PRIO:
                    fixup_synchronizer_fw_only_constraints(edge);
                    break;
                case VLAT_LIMIT:
                case VLAT_RAM_LIMIT:
                    fixup_vlat_constraints(edge);
                    break;
                case POWER_UP:
                    fixup_power_up_constraints(edge);
                    break;
                case UNREGISTERED_DSP:
                case UNREGISTERED_RAM:
                    fixup_unregistered_atom_constraints(edge, found.first == UNREGISTERED_DSP);
                    // run_outer_loop hands this flag to the next retiming.
                    keep_iterating = true;
                    break;
                case RAM_RW_LATENCY_LIMIT:
                    fixup_ram_rw_latency_limit(edge);
                    break;
                case SP_BROADCAST_LIMIT:
                    fixup_broadcast_signal(edge);
                    break;
                case SP_CAPACITY_LIMIT:
                    if (!RTM_CFG::RTM_ENABLE_INCREASE_SHORT_PATH_FF_CAPACITY.m_value)
                        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_INCREASE_SHORT_PATH_FF_CAPACITY", "RTM",
                                                   __FILE__, __LINE__);
                    fixup_short_path_capacity(chain, cycle);
                    break;
                case CRITICAL_TIMING_PATH:
                    if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
                        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS", "RTM", __FILE__,
                                                   __LINE__);
                    // The two modes differ in what follows: only the one without delays sets
                    // pipeline_added, which makes run_outer_loop rebuild the tdb netlist before it
                    // retimes.
                    if (RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS_USING_DELAYS.m_value) {
                        fixup_critical_timing_path_using_delays(edge, chain, cycle, paths);
                    } else {
                        fixup_critical_timing_path(edge, chain, cycle, paths);
                        pipeline_added = true;
                    }
                    keep_iterating = true;
                    ++timing_path_fixes;
                    break;
                default:
                    MSG_INTERNAL_ERROR::report(rtm_format("Unsupported SHC constraint %s (%d), priority %d",
                                                          RBF_EDGE::get_type_name(edge->get_int_type()),
                                                          edge->get_int_type(), found.first)
                                                   .c_str(),
                                               "RTM", __FILE__, __LINE__);
            }
            // The fixups change records in place; the solver's copy of the
            // edges must be taken afresh.
            graph->note_edit();
            if (l_verbose2()) {
                const RTM_SLACK& t = targets[i];
                RTM_DBG::msg("Skyhop: find clock transfer limit for %lu with slack (%d, %d, %f, %f)",
                             static_cast<unsigned long>(i), t.m_slack, t.m_relationship, t.get_ratio(),
                             static_cast<double>(t.get_frequency_in_hz()) / 1e6);
            }
            // A single fixup can break several of the cycles found or bring out new ones. Solving
            // again after each one avoids lifting restrictions for cycles that are already gone.
            solve();
            did_something = true;
            // Ten fixups end the work on this transfer unless some of them were timing path fixes
            // that have not yet reached the batch size. With batch 20, ten fixups without a timing
            // path stop, while ten that include three timing path fixes go on until there are 20
            // of those or no fixable cycle is left.
            if (fixes - start > 9 && (timing_path_fixes == 0 || timing_path_fixes >= batch)) break;
            k = 0;
        }
        // Keeps the count of one entry for each transfer, also after the early exit above.
        if (!recorded) limits.emplace_back();
    }
    // 4.
    if (l_verbose2())
        RTM_DBG::msg("Skyhop: Broke cycles %d times; did %s", fixes, did_something ? "SOMETHING" : "NOTHING");
    return !did_something;
}

// Builds the report text from the way the loop ended. done separates a search that ran out of work
// from a stop by limit. stop_after is tested before max_iterations, so it is the one named when
// both are reached.
std::vector<std::string> RTM_SHC::limiting_reason_lines(bool done, int iteration) const
{
    std::vector<std::string> lines;
    const int limit = RTM_CFG::RTM_MAX_BROKEN_TIMING_CONSTRAINTS.m_value;
    const int stop_after = RTM_CFG::RTM_STOP_MOST_OUTER_LOOP_AFTER_ITERATION.m_value;
    const int max_iterations = RTM_CFG::RTM_MAX_MOST_OUTER_LOOP_ITERATIONS.m_value;
    if (done) {
        const int n = m_flow_state.constraint_graph()->get_broken_long_path_info().count_paths();
        // With limit 100, a count of 40 means that no further path was found, while 100 or more
        // means that the limit itself is reported as the reason.
        if (n < limit) {
            lines = {"Skyhop stopped artificially pipelining critical paths because it couldn't find another path to "
                     "pipeline",
                     "This could be because we got stuck on a critical chain that was unbreakable (path limit or "
                     "none-type), or",
                     "because we got stuck on a failing timing constraint that we don't know how to pipeline because "
                     "of technical",
                     "limitations (e.g. path is cross-clock transfer, or multiple clock sources drive keepers on the "
                     "path). See",
                     "the flow warning messages below for more details."};
        } else {
            lines.push_back(rtm_format("Skyhop artificially broke %d critical chains (limit %d)", n, limit));
            lines.push_back("You may get additional results by increasing the limit via ini "
                            "rtm_max_broken_timing_constraints");
        }
    } else if (stop_after >= 0 && iteration >= stop_after) {
        lines.push_back(rtm_format("Skyhop stopped artificially breaking critical chains on iteration %d", iteration));
        lines.push_back(
            "This is because we hit the limit specified by the ini rtm_stop_most_outer_loop_after_iteration");
    } else if (max_iterations >= 0 && iteration >= max_iterations) {
        lines.push_back(rtm_format("Skyhop stopped artificially breaking critical chains on iteration %d", iteration));
        lines.push_back("This is because we hit the limit specified by the ini rtm_max_most_outer_loop_iterations");
    } else {
        // A negative max_iterations can lead here: it ends the loop at its head, but the test
        // above names only limits of zero or more.
        lines.push_back(
            rtm_format("What? Skyhop stopped artificially breaking critical chains on iteration %d", iteration));
        lines.push_back("Apparently this is for no reason at all ... you should complain to the maintainer of the");
        lines.push_back("rtm_enable_sh_of_all_timing_constraints flow");
    }
    lines.emplace_back();
    lines.emplace_back("Flow Warnings:");
    lines.emplace_back();
    // The warnings section is part of the text in every case, with a placeholder when the list is
    // empty.
    if (m_lp_warnings.empty())
        lines.emplace_back("(no warnings)");
    else
        lines.insert(lines.end(), m_lp_warnings.begin(), m_lp_warnings.end());
    return lines;
}

// The caller has to make sure that the option is on. run_outer_loop does so, and it calls this
// while the accessor that supplied the folder is still alive.
void RTM_SHC::report_limiting_reason_for_sh_of_all_timing_constraints(RDB_FOLDER_OBJECT& folder, bool done,
                                                                      int iteration)
{
    if (!RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS.m_value)
        MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_ENABLE_SH_OF_ALL_TIMING_CONSTRAINTS", "RTM", __FILE__, __LINE__);
    m_flow_state.report()->report_limiting_reason_for_sh_of_all_timing_constraints(
        folder, limiting_reason_lines(done, iteration));
}
