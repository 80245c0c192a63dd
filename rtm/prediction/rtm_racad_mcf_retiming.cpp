// Min-cost-flow continuous retiming: from the Bellman-Ford lags, a
// min-cost-flow solve that spreads the slack, a few rounds of tightening the
// weights of timing edges still below target, and the choice of the best
// kept solution by its worst slacks.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/msg/msg.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_min_cost_flow.h"
#include "rtm/prediction/rtm_racad_restrictions.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"

namespace {

using CFG = RTM_CFG;
using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;
using CG = RTM_TDB_CG_ADAPTER;

// An achieved slack at or below this keeps its SCT scored (status 1).
constexpr int l_scored_slack = 99;
// Caps what one SCT can add to a candidate's score in choose_mcf_adjustment, so a large surplus on
// one cannot hide a poor slack on another.
constexpr int l_score_cap = 100;

[[noreturn]] void l_internal_error(const char* text, int line)
{
    MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

// Also compares the slack stored for disabled entries, so two vectors that differ only there count
// as different. Both exit rules of the adjustment loop rest on this exact match, with no
// tolerance.
bool l_equal(const RTM_SLACK_VEC& a, const RTM_SLACK_VEC& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.is_ct_enabled(i) != b.is_ct_enabled(i) || !(a[i] == b[i])) return false;
    return true;
}

// These values are markers, not measurements. adjust_racad_cg_weights has to leave them out before
// it does arithmetic on m_slack.
bool l_is_special(const RTM_SLACK& s)
{
    return s == RTM_SLACK::MAX_SLACK || s == RTM_SLACK::MIN_SLACK || s == RTM_SLACK::ILLEGAL_SLACK;
}

// Makes a deep copy, because the working solution is moved away and replaced in each adjustment
// round while the history must keep its own. Null stays null.
std::unique_ptr<const RTM_RETIMING_SOLUTION> l_copy(const RTM_RETIMING_SOLUTION* s)
{
    if (s == nullptr) return nullptr;
    return std::make_unique<const RTM_RETIMING_SOLUTION>(*s);
}

// Reverses the graph for the scope when it is reversed now, and back after.
class UNFLIPPED_SCOPE
{
public:
    explicit UNFLIPPED_SCOPE(CG& graph) : m_graph(graph), m_was_flipped(graph.m_is_flipped)
    {
        if (m_was_flipped) m_graph.flip();
    }
    ~UNFLIPPED_SCOPE()
    {
        // The current state is tested as well as the remembered one: if code inside the scope has
        // already reversed the graph again, a second flip here would undo that.
        if (m_was_flipped && !m_graph.m_is_flipped) m_graph.flip();
    }
    // A copy would flip the graph back when it was destroyed, while the first object's scope still
    // relied on the unreversed form.
    UNFLIPPED_SCOPE(const UNFLIPPED_SCOPE&) = delete;
    UNFLIPPED_SCOPE& operator=(const UNFLIPPED_SCOPE&) = delete;

private:
    CG& m_graph;
    bool m_was_flipped;
};

}  // namespace

// Takes ownership of a solution that must be non-null and have lag 0 at the host, as the flow
// solve checks. It solves once, then repeats rounds of weight tightening, Bellman-Ford and flow
// solve, recording each accepted round. At the end the best recorded round is applied and its
// targets are handed back through the parameter.
void PREDICTION::run_continuous_retiming_using_min_cost_flow(RTM_SLACK_VEC& targets, RTM_RACAD_CALL_STATS& call,
                                                             OWNED_SOLUTION solution)
{
    // Either switch is enough to run. With both off, the targets stay as they were and the
    // solution passed in is simply dropped.
    if (!(m_run_mcf_for_slack_allocation || CFG::RTM_RACAD_RUN_MCF_RACAD_SOLVER.m_value)) return;
    RACAD_PROFILE_BIN bin("run_continuous_retiming_using_min_cost_flow", "RTM", 0x7FFFFFFFu);
    RTM_ASSERT(m_racad_constraint_graph != nullptr);
    CG& graph = *m_racad_constraint_graph;
    UNFLIPPED_SCOPE unflipped(graph);

    // The solves write through the targets reference, so this copy holds the last accepted values
    // and is put back whenever a round fails or is rejected.
    RTM_SLACK_VEC accepted_targets = targets;
    if (!compute_solution_using_mcf(targets, &solution)) {
        targets = accepted_targets;
        return;
    }
    accepted_targets = targets;
    // The order matters: the timing analysis runs first, then the worst slack per edge is derived
    // from it. The next round's adjust_racad_cg_weights reads those per-edge slacks, so leaving
    // this out would tighten weights from old timing.
    const auto retime = [&] {
        m_racad_timing_analysis->perform_racad_timing_analysis(false, true);
        m_racad_timing_analysis->compute_wc_slack_per_edge();
        return get_worst_case_slack_per_super_ct();
    };
    RTM_SLACK_VEC achieved = retime();
    // The three histories run in parallel and must grow together. Index 0 is the solve without
    // adjustment and index k is adjustment k-1, which is why the log below prints the chosen index
    // minus one, giving #-1 for the first solve.
    std::vector<RTM_SLACK_VEC> achieved_history{achieved};
    std::vector<OWNED_SOLUTION> solution_history;
    solution_history.push_back(l_copy(solution.get()));
    std::vector<RTM_SLACK_VEC> target_history{accepted_targets};
    std::vector<int> status = mcf_adjustment_status(achieved);

    const bool exit_on_ta = CFG::RTM_MCF_EXIT_ON_TA.m_value;
    const bool exit_on_wc = CFG::RTM_MCF_EXIT_ON_WC.m_value;
    for (int j = 0; j < CFG::RTM_RACAD_NUMBER_OF_ADJUSTMENTS.m_value; ++j) {
        RTM_DBG::msg("Starting MCF RACAD adjustment #%d", j);
        // When this fails, the targets may already be overwritten and the solution may be null.
        // Neither matters to the final choice, which reads the histories only.
        if (!run_adj_bf_mcf_flow(targets, call, &solution)) {
            targets = accepted_targets;
            break;
        }
        const RTM_SLACK_VEC now = retime();
        const bool changed = exit_on_ta ? !l_equal(now, achieved) : true;
        achieved = now;
        // With neither option set, changed is forced to true and the loop runs its full count.
        // With only the TA option it stops once the achieved slacks repeat; with only the WC
        // option, once the targets repeat; with both, only when targets and achieved slacks both
        // repeat. The round that triggers the stop is not recorded.
        const bool stop = exit_on_wc ? l_equal(targets, accepted_targets) && !(exit_on_ta && changed) : !changed;
        if (stop) {
            RTM_DBG::msg("racad adjustment has little effect this iteration, break at %d", j);
            targets = accepted_targets;
            break;
        }
        if (!update_mcf_adjustment_status(status, achieved)) {
            RTM_DBG::msg("racad adjustment makes inconsistency with sct, break");
            targets = accepted_targets;
            break;
        }
        // A round is recorded only after every exit test has passed, so an index returned by
        // choose_mcf_adjustment refers to an accepted round in all three vectors.
        accepted_targets = targets;
        achieved_history.push_back(achieved);
        solution_history.push_back(l_copy(solution.get()));
        target_history.push_back(targets);
    }

    const size_t chosen = choose_mcf_adjustment(achieved_history, status);
    RTM_DBG::msg("Use the racad adjustment solution #%d", static_cast<int>(chosen) - 1);
    // The last round solved may be a rejected one or simply not the best, so its skews are removed
    // before the chosen round's lags are applied, together with the targets of the same index.
    remove_retiming_aware_timing_prediction_clock_delays(false, false);
    RTM_ASSERT(solution_history[chosen] != nullptr);
    adjust_clock_skews_based_on_solution(*solution_history[chosen], target_history[chosen], graph.m_is_node_connected);
    targets = target_history[chosen];
}

// Status 0 marks a disabled SCT, 1 one that is scored, and 2 one that is enabled but already above
// the scoring limit. A slack of 99 gives 1 and a slack of 100 gives 2.
std::vector<int> PREDICTION::mcf_adjustment_status(const RTM_SLACK_VEC& achieved)
{
    std::vector<int> status(achieved.size(), 0);
    for (size_t i = 0; i < achieved.size(); ++i)
        status[i] = !achieved.is_ct_enabled(i) ? 0 : achieved[i].m_slack <= l_scored_slack ? 1 : 2;
    return status;
}

// Returns false when an SCT has been switched on or off since the status was first built, because
// slacks from different rounds could then not be compared. Entries ahead of the mismatch may
// already have been updated by then.
bool PREDICTION::update_mcf_adjustment_status(std::vector<int>& status, const RTM_SLACK_VEC& achieved)
{
    for (size_t i = 0; i < achieved.size() && i < status.size(); ++i) {
        const bool enabled = achieved.is_ct_enabled(i);
        if ((enabled && status[i] == 0) || (!enabled && status[i] != 0)) return false;
        // Status 1 is sticky: an SCT that dips to 99 or less in one round stays scored even if it
        // recovers later. The final status is applied to all recorded rounds, so they are judged
        // on the same set of SCTs.
        if (enabled && achieved[i].m_slack <= l_scored_slack) status[i] = 1;
    }
    return true;
}

// Returns an index into the histories. If no SCT has status 1, each score is 0 and the first entry
// is kept, so the solve without adjustment wins.
size_t PREDICTION::choose_mcf_adjustment(const std::vector<RTM_SLACK_VEC>& achieved_history,
                                         const std::vector<int>& status)
{
    long long best = std::numeric_limits<int>::min();
    size_t chosen = 0;
    const long num_scored = std::count(status.begin(), status.end(), 1);
    // With one scored SCT and an exit rule, a later entry must win by more
    // than 10 ps.
    const bool strict = num_scored == 1 && (CFG::RTM_MCF_EXIT_ON_WC.m_value || CFG::RTM_MCF_EXIT_ON_TA.m_value);
    for (size_t k = 0; k < achieved_history.size(); ++k) {
        // With no SCT at all there is nothing to score: the first entry is taken, best moves to 0,
        // and the later entries fall through.
        if (status.empty()) {
            if (best < 0) {
                chosen = k;
                best = 0;
            }
            continue;
        }
        long long score = 0;
        for (size_t i = 0; i < status.size(); ++i) {
            if (status[i] != 1) continue;
            const RTM_SLACK& s = achieved_history[k][i];
            RTM_DBG::msg("adj #%d, super clock transfer #%d: final achieved is %s", static_cast<int>(k) - 1,
                         static_cast<int>(i), s.get_string().c_str());
            // With slacks of -50 and 250 a round scores -50 + 100 = 50 and loses to a round with 0
            // and 60. Without the cap it would score 200 and win.
            score += std::min(s.m_slack, l_score_cap);
        }
        // The comparison is strict in both forms, so on a tie the earlier round, with fewer
        // adjustments, is kept.
        if (strict ? score > best + 10 : score > best) {
            best = score;
            chosen = k;
        }
    }
    return chosen;
}

// One adjustment round: tighten weights, let the all-SCT Bellman-Ford search find new targets and
// feasible lags, then hand those lags to the flow solve. On false, the caller has to restore the
// targets itself.
bool PREDICTION::run_adj_bf_mcf_flow(RTM_SLACK_VEC& targets, RTM_RACAD_CALL_STATS& /*call*/, OWNED_SOLUTION* solution)
{
    using POLICY = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
    // This changes the weights stored in the graph and nothing here restores them, so the
    // tightening adds up from round to round.
    adjust_racad_cg_weights(targets);
    const BINARY_SEARCH_SETTINGS settings = binary_search_settings();
    // The search gets a lower bound slightly under the current worst slacks. The guardband is
    // subtracted from a local copy, so the member keeps its values.
    RTM_SLACK_VEC low = m_wc_slack_per_sct;
    low.subtract_abs_slack(CFG::RTM_RACAD_ABS_MIN_BOUND_GUARDBAND.m_value);
    CG::NEW_NEG_CYCLES cycles;
    ALL_SCT_RESULT result = run_all_sct_solver_with_check(low, settings, cycles);
    targets = std::get<1>(result);
    *solution = std::move(std::get<2>(result));
    if (!std::get<0>(result)) return false;
    // Optional proof that the lags satisfy weight + r(src) - r(dst) >= 0 on each edge that is not
    // skipped. With weight 3, r(src) 2 and r(dst) 6 the result is -1 and the run ends in an
    // internal error.
    if (CFG::RTM_RACAD_PEDANTIC_CHECKS.m_value) {
        CG& graph = *m_racad_constraint_graph;
        graph.m_skip_edge_mgr.all_sct_load(graph, targets);
        std::vector<int> weights;
        graph.build_recalculated_edge_weight_vector_pre_solve<POLICY>(weights, targets, -1);
        const KTL_BOOL_VECTOR& skipped = graph.m_skip_edge_mgr.m_all_sct_edge_skipped;
        const RTM_RETIMING_SOLUTION& current = **solution;
        for (size_t i = 0; i < graph.get_num_edges(); ++i) {
            if (skipped[static_cast<unsigned int>(i)]) continue;
            const CG::EDGE_TDB_CG& e = graph.get_edge(i);
            if (static_cast<long long>(weights[i]) + current.get_r(static_cast<unsigned int>(e.get_src_node_id())) -
                    current.get_r(static_cast<unsigned int>(e.get_dst_node_id())) <
                0)
                l_internal_error("adjusted_edge_weight[i] + current_solution->get_r(edge.get_src_node_id()) - "
                                 "current_solution->get_r(edge.get_dst_node_id()) >= 0",
                                 __LINE__);
        }
        // Swapping with an empty vector also gives back the memory, which clear() need not do. The
        // flow solve that follows loads the skip data again for itself.
        std::vector<int32_t>().swap(graph.m_skip_edge_mgr.m_all_sct_global_to_local);
        std::vector<int32_t>().swap(graph.m_skip_edge_mgr.m_all_sct_local_to_global);
        graph.m_skip_edge_mgr.m_all_sct_edge_skipped = KTL_BOOL_VECTOR();
    }
    return compute_solution_using_mcf(targets, solution);
}

// Lowers the weight of each eligible timing edge into a keeper by the amount its worst slack
// misses target plus guardband. A smaller weight is a tighter constraint, so the next solve has to
// give that edge more room.
void PREDICTION::adjust_racad_cg_weights(RTM_SLACK_VEC& targets)
{
    RTM_ASSERT(m_racad_constraint_graph != nullptr);
    CG& graph = *m_racad_constraint_graph;
    const int guardband = CFG::RTM_RACAD_MCF_GUARDBAND.m_value;
    const RTM_DOMAIN_MGR& domains = m_racad_timing_analysis->get_domain_mgr();
    const int num_tdb_nodes = m_tdb_netlist != nullptr ? m_tdb_netlist->get_node_count() : 0;
    // Without a netlist both counts are 0 and the test in the loop skips each edge. The same test
    // keeps the modulo below from dividing by zero.
    const int num_tdb_edges = m_tdb_netlist != nullptr ? m_tdb_netlist->get_edge_count() : 0;
    int adjusted = 0;
    for (size_t i = 0; i < graph.get_num_edges(); ++i) {
        const CG::EDGE_TDB_CG& e = graph.get_edge(i);
        const int edge_id = e.get_edge_id();
        if (edge_id == -1 || !e.is_timing_edge() || edge_id >= num_tdb_edges || num_tdb_nodes == 0) continue;
        // Graph node ids can run past the netlist's node count and are folded back onto it: with
        // 1000 netlist nodes, graph node 1234 maps to netlist node 234.
        TDB_NODE* dst = m_tdb_netlist->get_node(e.get_dst_node_id() % num_tdb_nodes);
        if (dst == nullptr || dst->get_id() == -1 || !dst->is_keeper()) continue;
        const RTM_SLACK& s = m_racad_timing_analysis->get_edge_wc_slack(edge_id);
        if (l_is_special(s)) continue;
        const short ct = m_racad_timing_analysis->get_edge_wc_ct(edge_id);
        // Has to come before the cast to unsigned, which would turn a negative index into a very
        // large one.
        if (ct < 0) continue;
        const unsigned int sct = domains.find_super_ct_index(static_cast<unsigned int>(ct));
        if (sct >= targets.size()) continue;
        const long long limit = static_cast<long long>(guardband) + targets[sct].m_slack;
        if (!(s.m_slack < limit)) continue;
        if (CFG::RTM_CHECK_FOR_DT_SOURCE.m_value && tdb_node_is_dont_touch(dst->get_id()) && skip_adjustment(dst))
            continue;
        CG::EDGE_SECONDARY& secondary = e.get_secondary();
        // With guardband 10, target 50 and slack 45 the limit is 60, so a weight of 100 becomes
        // 100 + 45 - 60 = 85. The sum is done in 64 bits and, as the slack is below the limit
        // here, it can only go down, so clamping at the lower end is enough.
        const long long w = static_cast<long long>(secondary.m_weight) + s.m_slack - limit;
        secondary.m_weight = static_cast<int32_t>(std::max<long long>(w, std::numeric_limits<int32_t>::min()));
        ++adjusted;
    }
    RTM_DBG::msg("Num edge weights adjusted: %d", adjusted);
}

// Consumes the feasible lags in *solution. On success it holds a new solution whose skews have
// been applied; on failure it is null, so callers must not read it after a false return.
bool PREDICTION::compute_solution_using_mcf(RTM_SLACK_VEC& targets, OWNED_SOLUTION* solution)
{
    RTM_ASSERT(m_racad_constraint_graph != nullptr);
    CG& graph = *m_racad_constraint_graph;
    RTM_RACAD_MIN_COST_FLOW mcf(&graph, targets);
    const bool ok = mcf.compute_solution_using_min_cost_flow(std::move(*solution));
    solution->reset();
    // A fresh solution: no re-application corner and no short-path form.
    m_reapply_clock_skews_at_delay_corner = static_cast<e_tdc_accessories_delay_corners>(0);
    m_reapply_clock_skews_in_short_path = false;
    if (!ok) return false;
    auto fresh = std::make_unique<RTM_RETIMING_SOLUTION>(static_cast<unsigned int>(graph.get_node_count()),
                                                         static_cast<unsigned int>(graph.get_host_node_id()));
    // Skews from an earlier solve are taken back first, so that the new ones start from the
    // original clock skews.
    if (!run_generate_dt_data_only_in_this_call()) {
        RTM_DBG::msg("remove_retiming_aware_timing_prediction_clock_delays (use_previous: %s)", "F");
        restore_original_clock_skew(false, false);
    }
    const std::vector<short> skews = mcf.get_clock_skew_solution();
    // Skews are indexed by graph node id. Nodes that took no part in the flow carry 0, and the
    // loop stops at the shorter of the two sizes.
    for (size_t g = 0; g < skews.size() && g < fresh->get_size(); ++g)
        fresh->set_r(static_cast<unsigned int>(g), skews[g]);
    adjust_clock_skews_based_on_solution(*fresh, targets, graph.m_is_node_connected);
    *solution = std::move(fresh);
    return true;
}

// Decides whether an edge into this node keeps its weight because a don't-touch source dominates
// its timing. That holds when the worst source is itself don't-touch, or when the worst
// don't-touch source is within the skip guardband of the worst one.
bool PREDICTION::skip_adjustment(TDB_NODE* node)
{
    std::pair<int, RTM_SLACK> worst{-1, RTM_SLACK::MAX_SLACK}, worst_dont_touch{-1, RTM_SLACK::MAX_SLACK};
    get_source_nodes_and_slacks(node->get_id(), worst, worst_dont_touch);
    if (worst.first != -1 && is_tdb_node_dont_touch(worst.first, nullptr)) return true;
    if (worst_dont_touch.second == RTM_SLACK::MAX_SLACK) return false;
    if (worst.second == RTM_SLACK::MAX_SLACK) return true;
    // With a guardband of 20 and a worst slack of -30 the limit is -10: a don't-touch source at
    // -15 causes a skip, one at -5 does not. The marker values were dealt with above, so the sum
    // works on real slacks.
    return static_cast<long long>(worst_dont_touch.second.m_slack) <=
           static_cast<long long>(worst.second.m_slack) + CFG::RTM_RACAD_SKIP_GUARDBAND.m_value;
}

// Walks backwards, depth first, from the start node through non-keeper nodes and stops at each
// keeper it meets. The slack is that of the edge leaving the keeper. If no slack is below
// MAX_SLACK, the result keeps id -1.
void PREDICTION::get_source_nodes_and_slacks(int start_node, std::pair<int, RTM_SLACK>& worst,
                                             std::pair<int, RTM_SLACK>& worst_dont_touch)
{
    const TDB_NODE* start = nullptr;
    if (!rtm_racad_is_live_node(m_tdb_netlist, start_node, start)) l_internal_error("start_node", __LINE__);
    std::pair<int, RTM_SLACK> w{-1, RTM_SLACK::MAX_SLACK}, wdt{-1, RTM_SLACK::MAX_SLACK};
    std::vector<bool> visited(static_cast<size_t>(m_tdb_netlist->get_node_count()), false);
    std::vector<const TDB_NODE*> stack{start};
    visited[static_cast<size_t>(start_node)] = true;
    while (!stack.empty()) {
        const TDB_NODE* current = stack.back();
        stack.pop_back();
        if (current == nullptr) l_internal_error("current_node", __LINE__);
        // Nodes with either of these flag bits set are followed through their synch edges only,
        // the others through their ordinary fan-in.
        const bool sequential = (current->get_flags() & 0x18000) != 0;
        for (TDB_EDGE_ITER it = sequential ? current->begin_synch_edges() : current->begin_fanin();
             it != TDB_NODE::end_edges(); ++it) {
            const TDB_EDGE* edge = *it;
            if (edge == nullptr) l_internal_error("edge", __LINE__);
            const TDB_NODE* next = edge->get_src_node();
            if (next == nullptr) l_internal_error("next_node", __LINE__);
            if (visited[static_cast<size_t>(next->get_id())]) continue;
            // Nodes are marked when first seen, not when popped, so none is stacked twice and the
            // walk ends even on combinational loops.
            visited[static_cast<size_t>(next->get_id())] = true;
            if (!next->is_keeper()) {
                stack.push_back(next);
                continue;
            }
            RTM_RACAD_TIMING_ANALYSIS::WC_SLACK_DATA data;
            m_racad_timing_analysis->compute_edge_wc_slack(edge, data);
            const RTM_SLACK& slack = data.second;
            if (slack < w.second) w = {next->get_id(), slack};
            if (is_tdb_node_dont_touch(next->get_id(), nullptr) && slack < wdt.second) wdt = {next->get_id(), slack};
        }
    }
    worst = w;
    worst_dont_touch = wdt;
}
