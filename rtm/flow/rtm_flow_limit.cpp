// What limits each super clock transfer: one negative cycle per transfer,
// found by asking the solver for a slack a little better than the present
// worst-case slack, twice as much better each time, until it fails.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_netlist.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

// Finds, for each super clock transfer in turn, a negative cycle that stops its slack from
// improving. The search raises the target of one transfer in a local copy of the worst-case
// slacks, solves into a scratch solution and restores the entry before going on. Cycles from the
// last solve go to the negative cycle analyzer, and the first of them becomes the transfer's
// result. The result has one entry per transfer, in order, and an empty entry means that no cycle
// was recorded.
RTM_FILE_INIT();

namespace {

using CFG = RTM_CFG;

// s + delta for a finite slack, saturated below the unbounded value; the
// illegal and the unbounded slack stay what they are.
int32_t l_raised_slack(int32_t s, int64_t delta)
{
    // Adding a delta to either marker would turn it into an ordinary slack or push it out of
    // range, so both pass through unchanged.
    if (s == RTM_SLACK::ILLEGAL_SLACK.m_slack || s == RTM_SLACK::MAX_SLACK.m_slack) return s;
    const int64_t t = static_cast<int64_t>(s) + delta;
    return static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX - 1));
}

}  // namespace

std::vector<std::vector<unsigned long>> RTM_FLOW::determine_limit_per_super_ct(int base_delta, int max_cycles)
{
    RTM_ASSERT(m_flow_state != nullptr);
    return determine_limit_per_super_ct(*m_flow_state, base_delta, max_cycles);
}

// The solver's success is the uninteresting outcome here: the search wants the first target that
// cannot be met, because only a failed solve ends it with a limit. With a base of 2 and a slack of
// -100 the targets are -96, -92, -84 and so on, each measured from the original slack and not from
// the previous target.
std::vector<std::vector<unsigned long>> RTM_FLOW::determine_limit_per_super_ct(RTM_FLOW_STATE& state, int base_delta,
                                                                               int max_cycles)
{
    RTM_ASSERT(state.constraint_graph() != nullptr && state.dual_graph() != nullptr);
    RTM_ASSERT(state.timing_analysis() != nullptr && state.timing_analysis()->m_common_timing_analysis != nullptr);
    if (base_delta < 1) {
        // A base of 0 would never grow.
        RTM_DBG::msg("Warning: limit search delay step %d is below 1; taking 1", base_delta);
        base_delta = 1;
    }
    if (max_cycles < 1) {
        RTM_DBG::msg("Warning: limit search cycle count %d is below 1; taking 1", max_cycles);
        max_cycles = 1;
    }
    using SOLVER = RTM_MBFCT_SOLVER<RTM_CONSTRAINT_GRAPH>;
    const RTM_CONSTRAINT_GRAPH& graph = *state.constraint_graph();
    // 1.
    RTM_RETIMING_SOLUTION scratch(state.dual_graph());
    RTM_SLACK_VEC wc;
    state.timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    const std::vector<int>& stopped = state.rtm_stopped_early();
    const int64_t cap = CFG::RTM_MAX_DELTA_FOR_FINDING_NEG_CYCLE.m_value;
    SOLVER solver;
    std::vector<std::vector<unsigned long>> limits;
    limits.reserve(wc.size());
    // 2.
    for (size_t i = 0; i < wc.size(); ++i) {
        const unsigned long sct = static_cast<unsigned long>(i);
        // The empty entry keeps later transfers at their own index, which callers use to match
        // results to transfers.
        if (i < stopped.size() && (stopped[i] == 2 || stopped[i] == 3)) {
            limits.emplace_back();
            continue;
        }
        // Kept in 64 bits and at most 2^30, so neither the doubling nor its
        // "%d" lines can overflow.
        int64_t delta = std::min<int64_t>(2 * static_cast<int64_t>(base_delta), INT32_MAX / 2);
        // A copy, not a reference: wc[i] is overwritten for each solve and has to be put back from
        // here.
        const RTM_SLACK keep = wc[i];
        SOLVER::NEW_NEG_CYCLES cycles;
        for (;;) {
            const RTM_SLACK target{l_raised_slack(keep.m_slack, delta), keep.m_relationship};
            const std::string text = target.get_string();
            RTM_DBG::msg("Test solving super clock transfer %lu with target: %s", sct, text.c_str());
            wc[i] = target;
            // Cycles of an earlier, easier target must not be mixed with those of this one.
            cycles.clear();
            const bool ok =
                solver.solve<SOLVER::SKIP_EDGE_DEFAULT>(scratch, cycles, wc, graph, static_cast<short>(i), nullptr,
                                                        nullptr, nullptr, static_cast<uint32_t>(max_cycles), 100);
            // Restored on success and failure alike, so the next transfer is solved against the
            // real slacks of all others.
            wc[i] = keep;
            RTM_DBG::msg("  %ssuccessful solving super clock transfer %lu with target: %s", ok ? "" : "un", sct,
                         text.c_str());
            if (!ok) break;
            RTM_DBG::msg("Trying to find limit failed for super-ct %lu with delta of %d (slack %s)", sct,
                         static_cast<int>(delta), text.c_str());
            // The cap is tested after the solve, so one target beyond it can still be tried. With
            // a cap of 10 and a first delta of 4, the deltas 4, 8 and 16 are solved before the
            // search gives up.
            if (delta > cap || delta > INT32_MAX / 4) {
                RTM_DBG::msg("Giving up trying to find negative cycle for super-ct %lu", sct);
                break;
            }
            delta *= 2;
            RTM_DBG::msg("Trying again with a delta of %d", static_cast<int>(delta));
        }
        // The analyzer sees every cycle the solver returned, even though only the first is handed
        // back to the caller.
        for (const SOLVER::NEW_NEG_CYCLE& cycle : cycles) {
            if (CFG::RTM_DUMP_NEGATIVE_CYCLES.m_value) graph.dump_negative_cycle(cycle, nullptr);
            state.nc_analyzer()->analyze(cycle);
        }
        if (cycles.empty())
            limits.emplace_back();
        else
            limits.push_back(cycles.front());
    }
    // 3.
    if (state.rtm_netlist() != nullptr) state.rtm_netlist()->update_rtm_edge_wc_slacks_from_tdb();
    return limits;
}
