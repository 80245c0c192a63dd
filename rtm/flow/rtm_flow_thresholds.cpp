// Constraint thresholds, slack caps and the per-transfer stop status of the
// iterative algorithm.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

bool l_verbose() { return CFG::RTM_FLOW_VERBOSE.m_value && MSG_D::debug_messages_enabled("RTM", 2); }

// Grows the cap vector to n transfers: new entries ILLEGAL_SLACK, enabled.
void l_size_cap(RTM_SLACK_VEC& cap, size_t n)
{
    while (cap.size() < n) {
        const size_t i = cap.size();
        cap.grow(i + 1);
        cap[i] = RTM_SLACK::ILLEGAL_SLACK;
        cap.set_ct_enabled(i, true);
    }
}

}  // namespace

void RTM_FLOW::set_timing_constraint_threshold(const RTM_SLACK_VEC& high)
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    m_flow_state->timing_analysis()->set_high_threshold(adjust_timing_constraint_threshold(
        high, m_flow_state->abs_slack_target(), m_flow_state->use_abs_slack_target()));
}

RTM_SLACK_VEC RTM_FLOW::compute_heuristic_granularity(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high,
                                                      float sr_granularity, int delta_steps)
{
    RTM_ASSERT(low.size() == high.size());
    if (delta_steps < 1) {
        RTM_DBG::msg("Warning: RTM_HEURISTIC_HIGH_LOW_DELTA_STEPS is %d; taking 1", delta_steps);
        delta_steps = 1;
    }
    const bool verbose = l_verbose();
    RTM_SLACK_VEC granularity = high;
    for (size_t i = 0; i < high.size(); ++i) {
        const int32_t s = high[i].m_slack;
        const int32_t r = high[i].m_relationship;
        const int32_t g = RTM_SLACK::round_to_slack(static_cast<double>(sr_granularity * static_cast<float>(r)));
        const int64_t req = std::max<int64_t>(static_cast<int64_t>(r) - s, r);
        const double sr = r > 0 ? static_cast<double>(g) / r : -2147483647.0;
        const int32_t g2 = RTM_SLACK::round_to_slack(static_cast<double>(req) * sr);
        const RTM_SLACK d = high[i] - low[i];
        const RTM_SLACK step(d.m_slack / delta_steps, r);
        const RTM_SLACK fine(g2, r);
        granularity[i] = fine <= step ? fine : step;
        if (verbose)
            RTM_DBG::msg("Heuristic granularity[%lu]: lo=%d hi=%d => %s; (%f,%d) => %s; req %d; sr %s, slack %d => "
                         "new sr %s; ==> %s",
                         static_cast<unsigned long>(i), low[i].m_slack, s, step.get_string().c_str(),
                         static_cast<double>(sr_granularity), r, RTM_SLACK(g, r).get_string().c_str(),
                         static_cast<int>(req), RTM_SLACK(g2, static_cast<int32_t>(req)).get_string().c_str(), g2,
                         fine.get_string().c_str(), granularity[i].get_string().c_str());
    }
    return granularity;
}

void RTM_FLOW::set_timing_constraint_heuristic_granularity(const RTM_SLACK_VEC& low, const RTM_SLACK_VEC& high)
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_TIMING_ANALYSIS_ITERATOR& analysis = *m_flow_state->timing_analysis();
    if (!CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY.m_value ||
        CFG::RTM_HEURISTIC_ENABLE_MIN_GRANULARITY_ONLY_FIRST_CALL.m_value) {
        analysis.m_heuristic_granularity = -1;
        return;
    }
    analysis.m_heuristic_granularity = m_heuristic_path_steps;
    analysis.m_min_heuristic_step = compute_heuristic_granularity(low, high, CFG::RTM_HEURISTIC_SR_GRANULARITY.m_value,
                                                                  CFG::RTM_HEURISTIC_HIGH_LOW_DELTA_STEPS.m_value);
}

KTL_BOOL_VECTOR RTM_FLOW::get_super_ct_for_relaxed_setup_costing(const RTM_SLACK_VEC& slacks) const
{
    KTL_BOOL_VECTOR relaxed;
    relaxed.resize(static_cast<unsigned int>(slacks.size()), false);
    if (!CFG::RTM_MINIMIZE_SETUP_COST.get_value()) return relaxed;
    RTM_ASSERT(m_flow_state != nullptr);
    if (!m_flow_state->use_abs_slack_target()) {
        relaxed.resize(static_cast<unsigned int>(slacks.size()), true);
        for (size_t i = 0; i < slacks.size(); ++i) relaxed.set(static_cast<unsigned int>(i));
        return relaxed;
    }
    const bool verbose = l_verbose();
    for (size_t i = 0; i < slacks.size(); ++i) {
        if (slacks[i].m_slack > m_flow_state->abs_slack_target()) {
            if (verbose)
                RTM_DBG::msg("sct[%u]: slack %s above target; don't minimize setup", static_cast<unsigned int>(i),
                             slacks[i].get_string().c_str());
            continue;
        }
        relaxed.set(static_cast<unsigned int>(i));
    }
    return relaxed;
}

void RTM_FLOW::update_stop_status(std::vector<int>& status, const RTM_SLACK_VEC& wc, const RTM_SLACK_VEC& cap,
                                  bool use_target, int target, bool use_flags, const std::vector<bool>& flags)
{
    status.resize(wc.size(), -1);
    if (use_flags && !flags.empty()) {
        RTM_ASSERT(flags.size() == wc.size());
        for (size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) status[i] = 1;
    }
    if (!use_target) return;
    for (size_t i = 0; i < wc.size(); ++i) {
        if (static_cast<int64_t>(wc[i].m_slack) >= static_cast<int64_t>(target) - 2)
            status[i] = 0;
        else if (cap.size() != 0 && i < cap.size() && !(cap[i] == RTM_SLACK::ILLEGAL_SLACK) &&
                 wc[i].plus_epsilon_geq(cap[i]))
            status[i] = 2;
    }
}

void RTM_FLOW::update_rtm_stopped_early_vector(bool use_flags, std::vector<bool> flags)
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_SLACK_VEC wc;
    m_flow_state->timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    update_stop_status(m_flow_state->rtm_stopped_early(), wc, m_flow_state->sct_slack_cap(),
                       m_flow_state->use_abs_slack_target(), m_flow_state->abs_slack_target(), use_flags, flags);
}

void RTM_FLOW::check_hold_cap()
{
    RTM_ASSERT(m_flow_state != nullptr);
    const size_t num_scts = m_high_slack.size();
    const std::vector<int>& violations = m_flow_state->num_hold_violations_per_sct();
    const bool verbose = l_verbose();
    for (size_t i = 0; i < num_scts; ++i) {
        RTM_ASSERT(i < violations.size());
        const int n = violations[i];
        if (verbose) RTM_DBG::msg("Found %d violations in sct %d", n, static_cast<int>(i));
        if (n <= CFG::RTM_FLOW_HOLD_CAP.m_value) continue;

        RTM_SLACK& high = m_high_slack[i];
        const double f = static_cast<double>(high.get_frequency_in_hz()) / 1e6;
        const double f_new = (1.0 - CFG::RTM_FLOW_HOLD_CUTOFF_PERCENTAGE.m_value / 100.0) * f;
        RTM_DBG::msg("Found %ld hold violations in sct %d, lowering the slack upper bound to %f from %f",
                     static_cast<long>(m_num_hold_violations), static_cast<int>(i), f_new, f);
        // A cut of 100 % or more leaves no frequency: the slack becomes
        // illegal, as for a zero frequency.
        const double hz_real = std::floor(f_new * 1e6 + 0.5);
        uint64_t hz = 0;
        if (hz_real >= 18446744073709551615.0)
            hz = std::numeric_limits<uint64_t>::max();
        else if (hz_real > 0)
            hz = static_cast<uint64_t>(hz_real);
        high.m_slack =
            hz != 0 && high.m_relationship > 0 ? RTM_SLACK::slack_at_frequency(high.m_relationship, hz) : -2147483647;

        RTM_SLACK_VEC& cap = m_flow_state->sct_slack_cap();
        l_size_cap(cap, num_scts);
        cap[i] = high;
        std::vector<int>& status = m_flow_state->rtm_stopped_early();
        status.resize(num_scts, -1);
        status[i] = 3;
        CFG::RTM_MINIMIZE_SETUP_COST_IN_POST_FIT_RETIMER.m_value = false;
    }
}
