// Correction of setup constraints whose slack the latest analysis shows to be
// pessimistic, and the sanity solve without timing targets.
#include <algorithm>
#include <cstdint>
#include <string>

#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_profile_bin.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Relaxes failing setup edges whose stored slack is worse than the latest analysis shows, and
// separately checks that the constraint graph can be solved when timing asks for almost nothing.
// Detection rewrites the edge slacks and flags the transfers it touched, and the handler then
// resets the upper search bound of just those transfers. Edge ids already corrected are remembered
// in a set, so that an edge is not corrected again while its id stays there. The sanity solve uses
// its own solution object and reports the negative cycle when it fails.
RTM_FILE_INIT();

void RTM_FLOW::detect_pessimism(const RTM_SLACK_VEC& current, KTL_BOOL_VECTOR& flags)
{
    RTM_ASSERT(m_flow_state != nullptr);
    detect_pessimism(*m_flow_state, m_pessimistic_edge_ids, current, flags);
}

// The flags must have one entry per transfer in the current slacks. They are only ever set here,
// never cleared, so the caller has to start with them false.
void RTM_FLOW::detect_pessimism(RTM_FLOW_STATE& state, KTL_HASH_SET_LITE<int>& corrected, const RTM_SLACK_VEC& current,
                                KTL_BOOL_VECTOR& flags)
{
    RTM_ASSERT(state.constraint_graph() != nullptr);
    RTM_ASSERT(flags.size() == current.size());
    const RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    const uint32_t num_edges = graph.get_num_edges();
    for (uint32_t id = 0; id < num_edges; ++id) {
        RBF_EDGE* edge = graph.get_edge_ptr(id);
        if (edge == nullptr || !edge->is_setup() || edge->get_weight() >= 0 || edge->is_all_clock_transfers()) continue;
        const int edge_id = static_cast<int>(edge->get_id());
        // A repeat edge does not flag its transfer either, so by itself it cannot reopen that
        // transfer's search range.
        if (corrected.exists(edge_id)) {
            RTM_DBG::msg("PESSIMISM: Keeping repeat edge %s", edge->dump(graph.edge_info_mgr()).c_str());
            continue;
        }
        const size_t t = edge->get_super_ct();
        RTM_ASSERT(t < current.size());
        const RTM_SLACK& now = current[t];
        const uint32_t edge_rel = edge->get_relationship();
        // Compares slack per unit of relationship by cross-multiplying, which avoids division. An
        // edge with slack -300 at relationship 2000 against a current -100 at 1000 gives a =
        // -200000 and b = -300000, so the edge is pessimistic. A relationship of 0 counts as 1,
        // and the 64-bit casts keep the unsigned relationship from spoiling negative slacks.
        const int64_t a = static_cast<int64_t>(edge_rel == 0 ? 1 : edge_rel) * now.m_slack;
        const int64_t b = static_cast<int64_t>(std::max(now.m_relationship, 1)) * edge->get_raw_slack();
        if (a > b) {
            // Logged before the slack is replaced, so the message shows the old value.
            RTM_DBG::msg("PESSIMISM: Failing edge %s", edge->dump(graph.edge_info_mgr()).c_str());
            edge->set_raw_slack(now.m_slack, now.m_relationship);
            flags.set(static_cast<unsigned int>(t));
            corrected.insert(edge_id);
        } else if (a == b) {
            RTM_DBG::msg("BORDERLINE: Failing edge %s", edge->dump(graph.edge_info_mgr()).c_str());
        }
    }
}

void RTM_FLOW::handle_pessimism(const RTM_SLACK_VEC& current, RTM_SLACK_VEC& low, RTM_SLACK_VEC& high)
{
    RTM_PROFILE_BIN bin("handle_pessimism");
    RTM_ASSERT(m_flow_state != nullptr);
    KTL_BOOL_VECTOR flags;
    flags.resize(static_cast<unsigned int>(current.size()), false);
    detect_pessimism(current, flags);
    // Computed from the upper bounds as they came in, before the loop below changes them.
    const RTM_SLACK_VEC proposed = m_flow_state->compute_initial_high_slack(high);
    const RTM_SLACK_VEC& cap = m_flow_state->sct_slack_cap();
    for (unsigned int t = 0; t < flags.size(); ++t) {
        if (!flags[t]) continue;
        RTM_ASSERT(t < low.size() && t < high.size() && t < proposed.size());
        const int32_t lo = low[t].m_slack;
        // A legal cap takes precedence over the proposed value, and the lower bound wins over
        // both, so the range never turns inside out. With a lower bound of -200, a cap of -50
        // gives -50, while a cap of -300 gives -200.
        if (cap.size() != 0 && t < cap.size() && !(cap[t] == RTM_SLACK::ILLEGAL_SLACK))
            high[t].m_slack = std::max(lo, cap[t].m_slack);
        else
            high[t].m_slack = std::max(lo, proposed[t].m_slack);
    }
}

bool RTM_FLOW::run_single_solve_with_infinite_slack()
{
    RTM_PROFILE_BIN bin("run_single_solve_with_infinite_slack");
    RTM_ASSERT(m_flow_state != nullptr && m_flow_state->timing_analysis() != nullptr);
    RTM_ASSERT(m_flow_state->constraint_graph() != nullptr && m_flow_state->dual_graph() != nullptr);
    RTM_TIMING_ANALYSIS_ITERATOR& analysis = *m_flow_state->timing_analysis();
    analysis.perform_timing_analysis(nullptr, true, true, false, false);

    RTM_SLACK_VEC targets;
    analysis.m_common_timing_analysis->get_adjusted_wc_slack_vec(targets);
    // Such a low target leaves timing next to no say, so a failure points to constraints that no
    // slack target can satisfy.
    targets.set_abs_slacks(-2147483647);
    for (size_t i = 0; i < targets.size(); ++i)
        RTM_DBG::msg("clock transfer %lu: solve for target %s", static_cast<unsigned long>(i),
                     targets[i].get_string().c_str());

    using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;
    const RTM_CONSTRAINT_GRAPH& graph = *m_flow_state->constraint_graph();
    RTM_RETIMING_SOLUTION solution(m_flow_state->dual_graph());
    SOLVER::NEW_NEG_CYCLES cycles;
    SOLVER solver;
    const bool ok = solver.solve<SOLVER::SKIP_EDGE_DEFAULT>(solution, cycles, targets, graph, -1, nullptr, nullptr,
                                                            nullptr, 1, 100);
    // The cycle is logged and analyzed for diagnosis only; the caller still gets false and must
    // decide what follows.
    if (!ok) {
        RTM_DBG::msg("Solver is illegal even with infinite slack!");
        for (const SOLVER::NEW_NEG_CYCLE& cycle : cycles) {
            RTM_DBG::msg("Negative cycle: %s", graph.get_neg_cycle_string(cycle).c_str());
            m_flow_state->nc_analyzer()->analyze(cycle);
        }
        if (m_flow_state->rtm_netlist() != nullptr) m_flow_state->rtm_netlist()->update_rtm_edge_wc_slacks_from_tdb();
    }
    return ok;
}
