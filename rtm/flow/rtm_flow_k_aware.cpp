// The router's outer loop: retime, then tell the router per super clock
// transfer what kind of critical chain limits it.
#include <cstdio>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_misc.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/hold/rtm_nc_analyzer.h"

// Retimes the design in passes and turns what limits each super clock transfer into a status for
// the router. The outer loop empties the caller's vector and runs the retiming algorithm, then the
// routing analysis looks for a negative cycle per transfer and has the analyzer classify it. The
// resulting chain type is translated into a router status. Entry i of the vector belongs to
// transfer i throughout.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

}  // namespace

// The pointer must really address a std::vector<PER_DOMAIN_INFO>, as the cast cannot check it.
// Records left from an earlier call are dropped.
bool RTM_FLOW::run_rtm_flow_outer_loop_inc_k_aware(void* output)
{
    RTM_PROFILE_BIN bin("K-Aware outer loop");
    RTM_ASSERT(output);
    RTM_ASSERT(m_flow_state != nullptr);
    std::vector<PER_DOMAIN_INFO>& info = *static_cast<std::vector<PER_DOMAIN_INFO>*>(output);
    info.clear();
    const int max_passes = CFG::RTM_K_AWARE_MAX_OUTER_LOOP_ITERATIONS.m_value;
    for (int n = 1;; ++n) {
        RTM_DBG::msg("Incremental K-Aware outer loop iteration = %d", n);
        const bool success = run_retiming_algorithm(RTM_SLACK_VEC(), false, false);
        RTM_ASSERT(success);
        if (CFG::RTM_K_AWARE_EXTRA_DEBUG.m_value) {
            if (n == 1) RTM_DBG::msg("K-AWARE: Real Fmax Summary below");
            char label[16];
            std::snprintf(label, sizeof label, "%d", n - 1);
            rtm_report_fmax_summary("K-AWARE", m_flow_state.get(), label);
        }
        // The limit is tested after the pass, so even a limit of 0 gives one complete pass with
        // its records.
        if (!run_routing_analysis(info) || n >= max_passes) break;
    }
    return true;
}

RTM_UTILITY::PER_DOMAIN_INFO::STATUS RTM_FLOW::get_router_status(int chain_type)
{
    switch (chain_type) {
        case RTM_CHAIN::NONE_TYPE:
            return PER_DOMAIN_INFO::STATUS_NONE;
        // Both causes share one status, so the router cannot tell them apart.
        case RTM_CHAIN::LACK_REG_TYPE:
        case RTM_CHAIN::PATH_LIMIT_TYPE:
            return PER_DOMAIN_INFO::STATUS_INSUFFICIENT_REGISTERS_OR_PATH_LIMIT;
        case RTM_CHAIN::SHORT_LONG_TYPE:
            return PER_DOMAIN_INFO::STATUS_SHORT_PATH_LONG_PATH;
        case RTM_CHAIN::RETIMING_DEPENDENCY_TYPE:
        // A loop in the design itself is a dependency loop as well.
        case RTM_CHAIN::RTL_LOOP_TYPE:
            return PER_DOMAIN_INFO::STATUS_RETIMING_DEPENDENCY_LOOP;
        default:
            MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unkonwn nc_type: %d", chain_type);
    }
}

bool RTM_FLOW::run_routing_analysis(std::vector<PER_DOMAIN_INFO>& info)
{
    RTM_PROFILE_BIN bin("run_routing_analysis");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->nc_analyzer() != nullptr);
    // With a base of 2 the search first tries a slack raised by 4, and it asks the solver for one
    // cycle per transfer.
    const std::vector<std::vector<unsigned long>> limits = determine_limit_per_super_ct(2, 1);
    // A shorter list than the transfers would leave transfers without a
    // record: every transfer gets one.
    if (info.size() < limits.size()) info.resize(limits.size());
    RTM_NC_ANALYZER& analyzer = *m_flow_state->nc_analyzer();
    for (size_t i = 0; i < limits.size(); ++i) {
        RTM_NC_PATHS paths;
        const RTM_CHAIN::TYPE type = analyzer.get_summary_info(limits[i], paths);
        info[i].m_status = get_router_status(type);
    }
    return false;
}
