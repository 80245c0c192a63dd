// The hold-oriented outer loops: what the hold constraints cost the result.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

RTM_FILE_INIT();

namespace {

constexpr uint64_t l_step_limit_hz = 2000000000ull;
constexpr uint64_t l_step_hz = 12500000ull;

}  // namespace

RTM_SLACK RTM_FLOW::get_hold_pessimism_target(const RTM_SLACK& wc, unsigned long sct)
{
    if (!(wc < RTM_SLACK::MAX_SLACK)) return wc;
    const int64_t s = wc.m_slack;
    const int64_t p = wc.m_relationship;
    // The achieved frequency; no finite period when the slack reaches the
    // relationship.
    const bool finite = p > s;
    uint64_t f = std::numeric_limits<uint64_t>::max();
    if (finite) f = p > 0 ? static_cast<uint64_t>(std::floor((1.0 / static_cast<double>(p - s)) * 1e12 + 0.5)) : 0;
    uint64_t raised = 0;
    if (f > l_step_limit_hz) {
        // Wraps for the unbounded frequency; the target below does not use it.
        raised = f + f / 10;
        RTM_DBG::msg("HOLD Pessimism: high freq: increasing clock_transfer[%lu] target from %llu to %llu", sct,
                     static_cast<unsigned long long>(f), static_cast<unsigned long long>(raised));
    } else {
        raised = f + l_step_hz;
        RTM_DBG::msg("HOLD Pessimism: increasing clock_transfer[%lu] target from %llu to %llu", sct,
                     static_cast<unsigned long long>(f), static_cast<unsigned long long>(raised));
    }
    RTM_SLACK target = wc;
    if (p <= 0)
        target.m_slack = -2147483647;
    else if (!finite)
        target.m_slack = static_cast<int32_t>(p);
    else
        target.m_slack =
            static_cast<int32_t>(std::floor(static_cast<double>(p) - 1.0 / (static_cast<double>(raised) / 1e12) + 0.5));
    return target;
}

bool RTM_FLOW::run_rtm_flow_hold_pessimism_investigation()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_ASSERT(m_flow_state->constraint_graph() != nullptr);
    bool success = run_retiming_algorithm(RTM_SLACK_VEC(), false, false);
    RTM_ASSERT(success);
    rtm_report_fmax_summary("Hold Pessimism (Start)", m_flow_state.get(), nullptr);

    RTM_SLACK_VEC targets;
    m_flow_state->timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(targets);
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = get_hold_pessimism_target(targets[i], static_cast<unsigned long>(i));

    m_flow_state->constraint_graph()->disable_all_dynamic_hold_constraints();
    success = run_retiming_algorithm(targets, false, false);
    RTM_ASSERT(success);
    rtm_report_fmax_summary("Hold Pessimism (during)", m_flow_state.get(), nullptr);
    rtm_report_fmax_summary("Hold Pessimism (End)", m_flow_state.get(), nullptr);
    post_retiming_reporting("Retiming Results");
    return true;
}
