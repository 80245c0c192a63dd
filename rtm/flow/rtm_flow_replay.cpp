// The replay loop: applies a retiming solution stored by an earlier run to
// the design, without solving.
#include "host/fio/fio_path.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_stats.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/resolution/rtm_resolution.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Applies a stored retiming solution to the design in place of a solve. The entry point runs a
// timing analysis, reads the solution into an object built on the present dual graph, and passes
// it to the resolution service, which also updates the weights and the cumulative solution.
// Register maps and reports come last, so they follow the applied moves.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

}  // namespace

void RTM_FLOW::resolve_and_apply_final_solution(const RTM_RETIMING_SOLUTION& solution)
{
    // Atom decisions are filled in as well, because no later pass of this replay would do it.
    const RTM_RESOLUTION_RESULT_INFO result = call_one_iteration_resolution(
        solution, true, CFG::RTM_ENABLE_INITIAL_CONDITION.m_value, CFG::RTM_ATOM_DEBUG_ENABLE_CHECKPOINTS.m_value);
    // Unlike the final resolution of the normal flow, there is no second attempt after a rebuild:
    // a request to retry counts as a failure too.
    if (result.status != RTM_RESOLUTION_SUCCESS)
        MSG_INTERNAL_ERROR::report("Final cumulative resolution failed!", "RTM", __FILE__, __LINE__);
}

bool RTM_FLOW::run_load_solution_resolution()
{
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_DBG::msg("Load solution from and file and apply resolution");
    m_flow_state->timing_analysis()->perform_timing_analysis(nullptr, false, true, false, false);

    RTM_RETIMING_SOLUTION solution(m_flow_state->dual_graph());
    RTM_DBG::msg("Overwriting solution from file");
    solution.read_raw_from_file("solution");
    const unsigned long long moves = solution.num_of_register_moves();
    RTM_DBG::msg("The loaded solution has %u register moves", static_cast<unsigned int>(moves));
    RTM_STATS::int_stat("Number of cumulative register moves").store(static_cast<int64_t>(moves));
    // Dumped before the resolution, so the graph with the loaded solution is there to look at even
    // if applying it fails.
    if (CFG::RTM_DUMP_BF_SOLUTIONS_IN_DUAL_GRAPH.m_value) {
        RTM_DBG::msg("Dumping dual-graph with final solution");
        FIO_PATH path("dual_graph_final");
        m_flow_state->dual_graph()->dump(path, &solution, m_flow_state->dont_touch_mgr());
    }
    resolve_and_apply_final_solution(solution);
    if (CFG::RTM_ENABLE_ONESPIN_FV.m_value || CFG::RTM_ENABLE_NAME_PRESERVING.m_value) build_reg_maps();
    update_rtm_stopped_early_vector(false, std::vector<bool>());
    post_retiming_reporting("Retiming Results");
    return true;
}
