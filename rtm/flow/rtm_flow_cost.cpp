// Setup and hold cost of the retimed netlist, and the collection of dynamic
// hold constraints once per iteration.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/timing/rtm_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Judges whether setup and hold cost have been worked on enough, and adds dynamic hold constraints
// for the iteration in progress. check_cost() raises the two enable flags once the retiming limit
// is reached, run_flow_retimer() answers them by setting m_hold_cost_minimized and
// m_setup_cost_minimized, and the okay queries read the outcome. collect_hold_constraints() leaves
// its count in m_num_new_hold_constraints, which the hold query weighs against
// m_num_hold_violations. Unless dynamic hold handling is switched off, a good hold verdict
// therefore needs both a flow-retimer pass and a collection before it.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

bool l_debug(bool verbose) { return verbose && MSG_D::debug_messages_enabled("RTM", 2); }

}  // namespace

void RTM_FLOW::check_cost()
{
    RTM_ASSERT(m_flow_state != nullptr);
    RTM_DBG::msg("Checking cost");
    if (!m_retiming_limit_reached) return;

    // This condition is the exact opposite of the early return in is_hold_cost_okay(). The two
    // must change together, or the query would wait for a collection that is not made here.
    if (!CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value && !m_flow_state->is_in_early_rtm() &&
        CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value) {
        if (!m_minimize_hold_cost_enabled) {
            // With the delay option off, the flag is expected to be up before the limit is
            // reached, so arriving here with it down is reported as an inconsistency.
            if (!CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED.m_value)
                MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DELAY_MINIMIZE_HOLD_COST_UNTIL_FMAX_REACHED", "RTM", __FILE__,
                                           __LINE__);
            RTM_DBG::msg("Enabling hold-cost minimization");
            m_minimize_hold_cost_enabled = true;
        }
        if (!CFG::RTM_HOLD_ALWAYS_COLLECT_DYNAMIC_CONSTRAINTS.m_value) collect_hold_constraints();
    }
    if (CFG::RTM_MINIMIZE_SETUP_COST.get_value() && !m_minimize_setup_cost_enabled) {
        if (!CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED.m_value)
            MSG_INTERNAL_ERROR::report("RTM_CFG::RTM_DELAY_MINIMIZE_SETUP_COST_UNTIL_FMAX_REACHED", "RTM", __FILE__,
                                       __LINE__);
        RTM_DBG::msg("Enabling setup-cost minimization");
        m_minimize_setup_cost_enabled = true;
    }
}

bool RTM_FLOW::is_hold_cost_okay(bool verbose) const
{
    RTM_ASSERT(m_flow_state != nullptr);
    if (CFG::RTM_HOLD_DISABLE_DYNAMIC_CONSTRAINTS.m_value || m_flow_state->is_in_early_rtm() ||
        !CFG::RTM_RELAX_HOLD_CONSTRAINTS.m_value)
        return true;
    RTM_ASSERT(m_flow_state->is_flow_retimer_enabled());
    const bool debug = l_debug(verbose);
    if (!m_hold_cost_minimized) {
        if (debug) RTM_DBG::msg("Haven't tried to minimize hold yet, so hold cost is not ok");
        return false;
    }
    // Without a collection the stored count belongs to an earlier iteration and says nothing about
    // the current netlist.
    if (!m_hold_collected_this_iteration) {
        if (debug)
            RTM_DBG::msg("Didn't attempt to collect any hold constraints last iteration; considering hold cost not ok");
        return false;
    }
    const int n = static_cast<int>(m_num_new_hold_constraints);
    if (!CFG::RTM_EARLY_TERMINATION.m_value) {
        const bool ok = n == 0;
        if (debug)
            RTM_DBG::msg("Early hold-cost-minimization termination disabled; new constraints %d, cost ok %c", n,
                         ok ? 'Y' : 'N');
        return ok;
    }
    if (debug)
        RTM_DBG::msg("Checking whether %d hold violations added to %ld hold violations is okay", n,
                     static_cast<long>(m_num_hold_violations));
    // The absolute limit is tested first, so a handful of new constraints passes even where few
    // violations are known and the ratio would be large.
    if (n <= CFG::RTM_ITERATION_CUTOFF_LIMIT.m_value) {
        if (debug) RTM_DBG::msg("New constraints are within the cutoff limit");
        return true;
    }
    // The zero test guards the division; with no known violations the absolute limit alone
    // decides. For example, 30 new constraints against 1000 known violations give 0.03, which
    // passes a cutoff ratio of 0.05.
    if (m_num_hold_violations > 0 &&
        static_cast<float>(n) / static_cast<float>(m_num_hold_violations) < CFG::RTM_ITERATION_CUTOFF_RATIO.m_value) {
        if (debug) RTM_DBG::msg("Ratio of new violations are within the cutoff ratio");
        return true;
    }
    if (debug) RTM_DBG::msg("Early-termination threshold for hold-cost minimization not reached");
    return false;
}

bool RTM_FLOW::is_setup_cost_okay(bool verbose) const
{
    if (!CFG::RTM_MINIMIZE_SETUP_COST.get_value()) return true;
    if (!m_setup_cost_minimized && l_debug(verbose))
        RTM_DBG::msg("Haven't tried to minimize setup yet, so setup cost is not ok");
    return m_setup_cost_minimized;
}

bool RTM_FLOW::is_netlist_cost_okay(bool verbose) const
{
    // A failed hold check short-circuits the setup check, so its debug message is not printed
    // either. dump_netlist_cost_status() calls the two separately to get both reasons.
    return is_hold_cost_okay(verbose) && is_setup_cost_okay(verbose);
}

void RTM_FLOW::dump_netlist_cost_status() const
{
    if (!is_hold_cost_okay(true)) RTM_DBG::msg("Cost reason: Hold cost not fully optimized");
    if (!is_setup_cost_okay(true)) RTM_DBG::msg("Cost reason: Setup cost not fully optimized");
}

void RTM_FLOW::collect_hold_constraints()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    if (m_hold_collected_this_iteration) {
        RTM_DBG::msg("HOLD: already collecting hold constraints this iteration; skipping");
        return;
    }
    RTM_DBG::msg("HOLD: Checking for hold failures (global iter %d)", m_global_iteration);
    RTM_STATS::int_stat("Number of dynamic hold constraint calls made").fetch_add(1);

    RTM_TIMING_ANALYSIS_ITERATOR& analysis = *m_flow_state->timing_analysis();
    const bool simultaneous = RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled();
    if (simultaneous) {
        static const bool s_collect_all_first = ::cfg_is_on("rtm_collect_all_hold_failures_first_iteration", false);
        // With the always-collect option off, a call gathers everything. With it on, that happens
        // in global iteration 1 alone, and then only if the configuration switch is set.
        const bool collect_all = !CFG::RTM_HOLD_ALWAYS_COLLECT_DYNAMIC_CONSTRAINTS.m_value ||
                                 (s_collect_all_first && m_global_iteration == 1);
        analysis.add_hold_constraints(collect_all);
    } else {
        analysis.perform_timing_analysis(nullptr, false, false, true, false);
    }
    // The count is read before the second analysis below, which runs on the same object.
    const unsigned int n = analysis.m_num_timing_constraints;
    m_num_new_hold_constraints = n;
    RTM_STATS::int_stat("Number of dynamic hold constraints added").fetch_add(n);
    RTM_DBG::msg("HOLD: Added %d hold constraints", static_cast<int>(n));
    // A "failure" here is a call that found at least one constraint to add, not a call that went
    // wrong.
    if (n > 0) RTM_STATS::int_stat("Number of dynamic hold constraint call failures").fetch_add(1);
    // The setup constraints must match the current netlist again.
    if (!simultaneous) analysis.perform_timing_analysis(nullptr, false, true, false, false);
    // Set even when no constraint was added, so that the hold query can tell "collected, none
    // found" from "not collected".
    m_hold_collected_this_iteration = true;
}

void RTM_FLOW::turn_on_incremental_sta()
{
    // Both switches do nothing without the incremental option, so callers need not test it
    // themselves.
    if (!CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value) return;
    RTM_ASSERT(m_flow_state != nullptr);
    m_flow_state->set_sta_incremental_mode(true);
    RTM_DBG::msg("turn on sta incremental mode");
}

void RTM_FLOW::turn_off_incremental_sta()
{
    if (!CFG::RTM_USE_KX2_INCREMENTAL_TDB.m_value) return;
    RTM_ASSERT(m_flow_state != nullptr);
    m_flow_state->set_sta_incremental_mode(false);
    RTM_DBG::msg("turn off sta incremental mode");
}
