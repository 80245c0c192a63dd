// One solving step of the min-cost-flow retimer with each of its four
// solvers, on a small hand-made graph whose optimum is known by brute force.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "host/put/put.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/constraint_graph/rtm_super_ct_iterators.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "rtm/flow_retimers/rtm_small_ns_solver.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using RETIMER = RTM_MIN_COST_FLOW_RETIMER;

enum class SOLVER
{
    NS64,
    NS8,
    CS,
    ICS
};
const char* l_name(SOLVER s)
{
    switch (s) {
        case SOLVER::NS64:
            return "64-bit network simplex";
        case SOLVER::NS8:
            return "8-bit network simplex";
        case SOLVER::CS:
            return "cost scaling";
        case SOLVER::ICS:
            return "incremental cost scaling";
    }
    return "";
}

// A ring 1 -> 2 -> 3 -> 4 -> 1 of slots with capacity 4 beside the host;
// the first holds one register, the last two. The graph's slot constraints
// are the hard constraints. A relaxed hold edge 2 -> 3 is violated by one
// step.
class RtmMinCostFlowSolve : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmMinCostFlowSolve() : RTM_TEST_CONSTRAINT_GRAPHS(8)
    {
        build(5, {{1, 2, 1, 4}, {2, 3, 0, 4}, {3, 4, 0, 4}, {4, 1, 2, 4}});
        rtm_test_make_domain(m_domain, 1);
        add_cts(m_domain, {{}, {0}, {0}, {0}, {0}});
        add_hold(2, 3, -1);
        m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
        m_thresholds = RTM_SLACK_VEC(1, RTM_SLACK(0, 1000));
        m_state = std::make_unique<RTM_FLOW_STATE>();
    }

    void add_hold(uint32_t src, uint32_t dst, int weight)
    {
        RBF_EDGE* out = nullptr;
        m_graph->add_hold_constraint_edge(src, dst, weight, RBF_EDGE::STATIC_HOLD, RBF_EDGE::INVALID_ID,
                                          RBF_EDGE::INVALID_ID, &out, -50, 0);
        out->relax_weight();
    }

    std::unique_ptr<RETIMER> make(RTM_RETIMING_SOLUTION& current, SOLVER s, int id = -1)
    {
        const bool cost_failing = s == SOLVER::CS || s == SOLVER::ICS;
        return std::make_unique<RETIMER>(current, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, false,
                                         true, false, id, m_perf, *m_state, cost_failing, s == SOLVER::NS8, false, 1,
                                         false, nullptr);
    }

    // An empty small-cost solver kept for transfer 0 after a completed flow
    // retiming.
    const RTM_SMALL_NS_SOLVER* keep_empty_solver()
    {
        m_state->set_kept_solver(
            std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER>(new RTM_SMALL_NS_SOLVER(nullptr)), 0);
        m_state->set_flow_retiming_completed_once(true);
        return m_state->solver();
    }

    // The retimer's objective for the lags, or -1 when a hard constraint
    // is violated.
    long cost_of(const std::vector<int>& r)
    {
        RTM_RETIMING_SOLUTION s(m_dual.get());
        for (unsigned int n = 0; n < r.size(); ++n) s.set_r(n, r[n]);
        const std::unique_ptr<RETIMER> acc = make(s, SOLVER::NS64);
        if (rtm_internal_error([&] { acc->check_unrelaxed_constraints(); }) != "<no internal error>") return -1;
        acc->accumulate_costs_and_num_violations();
        return acc->get_total_cost();
    }

    RTM_RETIMING_SOLUTION m_cumulative;
    RTM_SLACK_VEC m_thresholds;
    KTL_BOOL_VECTOR m_relaxed;
    RTM_PERF m_perf;
    std::unique_ptr<RTM_FLOW_STATE> m_state;
};

}  // namespace

TEST_F(RtmMinCostFlowSolve, EverySolverReachesTheBruteForceOptimum)
{
    long best = LONG_MAX;
    for (int r1 = -2; r1 <= 2; ++r1)
        for (int r2 = -2; r2 <= 2; ++r2)
            for (int r3 = -2; r3 <= 2; ++r3)
                for (int r4 = -2; r4 <= 2; ++r4) {
                    const long c = cost_of({0, r1, r2, r3, r4});
                    if (c >= 0 && c < best) best = c;
                }
    const long start = cost_of({0, 0, 0, 0, 0});
    ASSERT_LT(best, start);

    struct CASE
    {
        SOLVER solver;
        bool incremental_cs;
        const char* line;
    };
    for (const CASE& c : {CASE{SOLVER::NS64, true, "Using large costs"}, CASE{SOLVER::NS8, true, "Using small costs"},
                          CASE{SOLVER::CS, false, "FLWRTM[0]: Running cost-scaling in the flow retimer"},
                          CASE{SOLVER::ICS, true, "FLWRTM[0]: Running incremental cost-scaling in the flow retimer"}}) {
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_INCREMENTAL_COST_SCALING)> ics(
            CFG::RTM_FLOW_RETIMER_INCREMENTAL_COST_SCALING, c.incremental_cs);
        msg_clear_records();
        RTM_RETIMING_SOLUTION current(m_dual.get());
        // Transfer 0 covers every node; the all-transfers retimer would
        // recount its costs and pick the cost width itself.
        const std::unique_ptr<RETIMER> r = make(current, c.solver, 0);
        EXPECT_TRUE(r->retime_at_achievable_slack()) << l_name(c.solver);
        EXPECT_FALSE(r->solver_aborted()) << l_name(c.solver);
        EXPECT_TRUE(rtm_logged(c.line)) << l_name(c.solver);
        EXPECT_TRUE(rtm_logged_containing("FLWRTM[0]: Solver took ")) << l_name(c.solver);
        EXPECT_EQ(current.get_r(0), 0) << l_name(c.solver);
        EXPECT_EQ(cost_of(current.get_r_vector()), best) << l_name(c.solver);
        EXPECT_EQ(r->get_total_cost(), best) << l_name(c.solver);
        EXPECT_EQ(current.get_r_vector(), (std::vector<int>{0, 0, 1, 0, 0})) << l_name(c.solver);
    }
}

TEST_F(RtmMinCostFlowSolve, PivotLimitAbortsAndFallsBackToCostScaling)
{
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT)> limit(
        CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT, 0);
    for (const SOLVER s : {SOLVER::NS64, SOLVER::NS8}) {
        RTM_RETIMING_SOLUTION current(m_dual.get());
        current.set_r(3, 1);
        const RTM_RETIMING_SOLUTION before = current;
        msg_clear_records();
        const std::unique_ptr<RETIMER> r = make(current, s, 0);
        EXPECT_TRUE(r->retime_at_achievable_slack()) << l_name(s);
        EXPECT_TRUE(r->solver_aborted()) << l_name(s);
        EXPECT_EQ(current, before) << l_name(s);
        EXPECT_TRUE(rtm_logged("Runtime of the solver was excessive, will use cost-scaling instead")) << l_name(s);
        EXPECT_TRUE(m_state->use_cost_scaling()) << l_name(s);
    }
}

// A fresh build for the kept solver's transfer frees that solver before it
// builds its own, so that two never live together; an abort leaves none kept,
// and what follows solves by cost scaling. Another transfer's build leaves it.
TEST_F(RtmMinCostFlowSolve, FreshBuildFreesTheKeptSolverItReplaces)
{
    const RTM_SMALL_NS_SOLVER* kept = keep_empty_solver();
    RTM_RETIMING_SOLUTION other(m_dual.get());
    EXPECT_TRUE(make(other, SOLVER::NS8, -1)->retime_at_achievable_slack());
    EXPECT_EQ(m_state->solver(), kept);

    keep_empty_solver();
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT)> limit(
        CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_PIVOT_LIMIT, 0);
    RTM_RETIMING_SOLUTION aborted(m_dual.get());
    // The fresh-build path (recording, no reuse) until the abort.
    const std::unique_ptr<RETIMER> r = make(aborted, SOLVER::NS8, 0);
    EXPECT_TRUE(r->retime_at_achievable_slack());
    EXPECT_TRUE(r->solver_aborted());
    EXPECT_FALSE(m_state->has_solver());
    EXPECT_EQ(m_state->solver_sct(), 0);
    ASSERT_TRUE(m_state->use_cost_scaling());

    // The next step of that transfer, as the flow makes it, neither records
    // nor reuses and reaches the optimum.
    RTM_RETIMING_SOLUTION next(m_dual.get());
    const std::unique_ptr<RETIMER> cs = make(next, SOLVER::CS, 0);
    EXPECT_FALSE(cs->record_solver_arcs());
    EXPECT_FALSE(cs->reuse_saved_solver());
    EXPECT_TRUE(cs->retime_at_achievable_slack());
    EXPECT_EQ(next.get_r_vector(), (std::vector<int>{0, 0, 1, 0, 0}));
}

TEST_F(RtmMinCostFlowSolve, SlowSolvesNeverFallBackWithTheFallbackOff)
{
    // Every solve counts as slow: the trivial and extreme limits are 0.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_PIVOT_LIMIT)> trivial(
        CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_PIVOT_LIMIT, 0);
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_SEARCH_LIMIT)> search(
        CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_TRIVIAL_SEARCH_LIMIT, 0);
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_SEARCH_LIMIT)> extreme(
        CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK_EXTREME_SEARCH_LIMIT, -1);
    RTM_RETIMING_SOLUTION current(m_dual.get());
    EXPECT_TRUE(make(current, SOLVER::NS64, 0)->retime_at_achievable_slack());
    EXPECT_FALSE(m_state->use_cost_scaling_fallback());
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK)> on(CFG::RTM_FLOW_RETIMER_SOLVER_FALLBACK, true);
    RTM_RETIMING_SOLUTION again(m_dual.get());
    EXPECT_TRUE(make(again, SOLVER::NS64, 0)->retime_at_achievable_slack());
    EXPECT_TRUE(m_state->use_cost_scaling_fallback());
}

TEST_F(RtmMinCostFlowSolve, DiscardDecision)
{
    // No strict setup violations at all: case 1 discards.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_VERBOSITY)> verbose(CFG::RTM_FLOW_RETIMER_VERBOSITY, 1);
    RTM_RETIMING_SOLUTION current(m_dual.get());
    current.set_r(1, 1);
    RTM_RETIMING_SOLUTION saved;
    const std::unique_ptr<RETIMER> r = make(current, SOLVER::NS64);
    EXPECT_TRUE(r->try_discarding_current_solution(saved));
    EXPECT_TRUE(current.get_r_vector() == std::vector<int>(5, 0));
    EXPECT_EQ(saved.get_r(1), 1);
    EXPECT_TRUE(rtm_logged("Case 1: 0 < 10000"));
    // With a threshold of 0 and no moves, case 3 keeps the solution.
    SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_NUM_VIOLATIONS_THRESHOLD)> threshold(
        CFG::RTM_FLOW_RETIMER_NUM_VIOLATIONS_THRESHOLD, 0);
    RTM_RETIMING_SOLUTION zero(m_dual.get());
    const std::unique_ptr<RETIMER> z = make(zero, SOLVER::NS64);
    EXPECT_FALSE(z->try_discarding_current_solution(saved));
    EXPECT_TRUE(rtm_logged_containing("Case 3: 0.000000 < "));
}

TEST_F(RtmMinCostFlowSolve, AllTransfersStepPicksTheCostWidthFromItsAccounting)
{
    RTM_RETIMING_SOLUTION current(m_dual.get());
    msg_clear_records();
    EXPECT_TRUE(make(current, SOLVER::NS64)->retime_at_achievable_slack());
    EXPECT_TRUE(rtm_logged("Using small costs"));
    EXPECT_TRUE(rtm_logged("FLWRTM: Using the incremental network simplex"));
    m_cumulative.set_r(1, 127);
    m_cumulative.set_r(2, 127);
    m_cumulative.set_r(3, 127);
    m_cumulative.set_r(4, 127);
    RTM_RETIMING_SOLUTION again(m_dual.get());
    msg_clear_records();
    EXPECT_TRUE(make(again, SOLVER::NS8)->retime_at_achievable_slack());
    EXPECT_TRUE(rtm_logged("Using large costs"));
}

TEST_F(RtmMinCostFlowSolve, EightBitCostsNameTheEdgeThatDoesNotFit)
{
    RBF_EDGE* wide = nullptr;
    m_graph->add_non_timing_constraint_edge(1, 3, 200, RBF_EDGE::BASIC, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                                            &wide, {});
    RTM_RETIMING_SOLUTION current(m_dual.get());
    const std::unique_ptr<RETIMER> r = make(current, SOLVER::NS8, 0);
    EXPECT_EQ(rtm_internal_error([&] { r->retime_at_achievable_slack(); }),
              "Arc cost 200 does not fit 8 bits for edge " + wide->dump());
}

TEST_F(RtmMinCostFlowSolve, KeptSolverIsRecordedRebuiltAndStoredForItsTransfer)
{
    keep_empty_solver();
    ASSERT_EQ(m_state->solver()->_arc_capacity.size(), 0u);
    m_cumulative.set_r(1, 1);
    RTM_RETIMING_SOLUTION current(m_dual.get());
    const std::unique_ptr<RETIMER> r = make(current, SOLVER::NS8, 0);
    EXPECT_TRUE(r->record_solver_arcs());
    EXPECT_FALSE(r->reuse_saved_solver());
    EXPECT_TRUE(r->retime_at_achievable_slack());
    // A fresh solver (it has arcs) replaced the kept one (which had none,
    // and was freed first, so its address may come back), with the
    // cumulative snapshot and the arc of every edge it holds.
    ASSERT_TRUE(m_state->has_solver());
    EXPECT_GT(m_state->solver()->_arc_capacity.size(), 0u);
    EXPECT_EQ(m_state->solver_sct(), 0);
    EXPECT_EQ(m_state->flow_retimer_solution(), m_cumulative);
    int recorded = 0;
    for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
        if (!m_state->used_last_iteration(id)) continue;
        ++recorded;
        ASSERT_LT(id, m_state->solver_arcs().size());
        EXPECT_GE(m_state->solver_arcs()[id], 0);
    }
    EXPECT_GT(recorded, 0);
    // A large-cost step of the same transfer leaves the records alone.
    m_state->clear_used_last_iteration();
    const std::vector<int> arcs = m_state->solver_arcs();
    RTM_RETIMING_SOLUTION large(m_dual.get());
    EXPECT_TRUE(make(large, SOLVER::NS64, 0)->retime_at_achievable_slack());
    for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) EXPECT_FALSE(m_state->used_last_iteration(id)) << id;
    EXPECT_EQ(m_state->solver_arcs(), arcs);
    // From iteration 3 on the kept solver is reused; another transfer's
    // retimer neither records nor reuses.
    RTM_RETIMING_SOLUTION later(m_dual.get());
    EXPECT_TRUE(std::make_unique<RETIMER>(later, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, false, true,
                                          false, 0, m_perf, *m_state, false, true, false, 3, false, nullptr)
                    ->reuse_saved_solver());
    EXPECT_FALSE(std::make_unique<RETIMER>(later, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, false,
                                           true, false, 1, m_perf, *m_state, false, true, false, 3, false, nullptr)
                     ->record_solver_arcs());
}

namespace {

// The step of transfer 0 on 8-bit costs in an iteration.
std::unique_ptr<RETIMER> l_small_step(RTM_RETIMING_SOLUTION& current, const RTM_RETIMING_SOLUTION& cumulative,
                                      const RTM_SLACK_VEC& thresholds, const KTL_BOOL_VECTOR& relaxed,
                                      RTM_CONSTRAINT_GRAPH& graph, const RTM_DOMAIN_MGR& domain, RTM_PERF& perf,
                                      RTM_FLOW_STATE& state, int iteration)
{
    return std::make_unique<RETIMER>(current, cumulative, thresholds, relaxed, graph, domain, false, true, false, 0,
                                     perf, state, false, true, false, iteration, false, nullptr);
}

}  // namespace

TEST_F(RtmMinCostFlowSolve, KeptSolverIsUpdatedEdgeByEdgeAndContinued)
{
    const auto step = [&](RTM_RETIMING_SOLUTION& current, int iteration) {
        return l_small_step(current, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, m_perf, *m_state,
                            iteration);
    };
    // A solver handed over without records is rebuilt (with the snapshot)
    // before it is reused.
    keep_empty_solver();
    RTM_RETIMING_SOLUTION unused(m_dual.get());
    EXPECT_FALSE(step(unused, 3)->reuse_saved_solver());
    RTM_RETIMING_SOLUTION first(m_dual.get());
    EXPECT_TRUE(step(first, 2)->retime_at_achievable_slack());
    const RTM_SMALL_NS_SOLVER* kept = m_state->solver();
    EXPECT_EQ(first.get_r_vector(), (std::vector<int>{0, 0, 1, 0, 0}));

    // Nothing changed: the continued solve keeps the lags.
    msg_clear_records();
    RTM_RETIMING_SOLUTION second(m_dual.get());
    std::unique_ptr<RETIMER> r = step(second, 3);
    ASSERT_TRUE(r->reuse_saved_solver());
    EXPECT_TRUE(r->retime_at_achievable_slack());
    EXPECT_TRUE(debug_logged_in_order({"FLWRTM[0]: Reusing the solver from previous iteration",
                                       "FLWRTM[0]: Successful increases/unsuccessful increases = 0/0",
                                       "FLWRTM[0]: Successful decreases/unsuccessful decreases = 0/0",
                                       "FLWRTM[0]: Running a continuing network simplex in the flow retimer"}));
    EXPECT_EQ(m_state->solver(), kept);
    EXPECT_EQ(second, first);

    // A dearer hold price is raised in place, a cheaper one lowered.
    struct PRICE
    {
        int hold_cost;
        const char* increases;
        const char* decreases;
    };
    for (const PRICE& p : {PRICE{128, "1/0", "0/0"}, PRICE{32, "0/0", "1/0"}}) {
        SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_HOLD_COST)> hold(CFG::RTM_FLOW_RETIMER_HOLD_COST, p.hold_cost);
        msg_clear_records();
        RTM_RETIMING_SOLUTION priced(m_dual.get());
        EXPECT_TRUE(step(priced, 4)->retime_at_achievable_slack());
        EXPECT_TRUE(rtm_logged(std::string("FLWRTM[0]: Successful increases/unsuccessful increases = ") + p.increases))
            << p.hold_cost;
        EXPECT_TRUE(rtm_logged(std::string("FLWRTM[0]: Successful decreases/unsuccessful decreases = ") + p.decreases))
            << p.hold_cost;
        EXPECT_EQ(priced, first) << p.hold_cost;
    }

    // Without hold minimisation the hold edge is dropped: its kept arc is
    // lowered, never below its flow (plus one on a tree arc), and stays
    // marked while it can still carry flow. The lags keep every hard
    // constraint.
    const uint32_t hold_id = m_graph->get_num_edges() - 1;
    ASSERT_TRUE(m_state->used_last_iteration(hold_id));
    const int hold_arc = m_state->solver_arcs()[hold_id];
    RTM_RETIMING_SOLUTION unheld(m_dual.get());
    EXPECT_TRUE(std::make_unique<RETIMER>(unheld, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, false,
                                          false, false, 0, m_perf, *m_state, false, true, false, 5, false, nullptr)
                    ->retime_at_achievable_slack());
    EXPECT_EQ(m_state->solver(), kept);
    EXPECT_LT(kept->_arc_capacity[hold_arc], 32);
    EXPECT_EQ(m_state->used_last_iteration(hold_id), kept->_arc_capacity[hold_arc] != 0);
    EXPECT_GE(cost_of(unheld.get_r_vector()), 0);

    // A new hard edge 0 -> 2 forbids the optimum: it joins as an additional
    // arc, and the continued solve reaches the fresh solve's optimum.
    RBF_EDGE* bound = nullptr;
    m_graph->add_non_timing_constraint_edge(0, 2, 0, RBF_EDGE::BASIC, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                                            &bound, {});
    RTM_RETIMING_SOLUTION fresh(m_dual.get());
    EXPECT_TRUE(make(fresh, SOLVER::NS64, 0)->retime_at_achievable_slack());
    RTM_RETIMING_SOLUTION third(m_dual.get());
    r = step(third, 6);
    EXPECT_TRUE(r->retime_at_achievable_slack());
    EXPECT_EQ(m_state->solver(), kept);
    EXPECT_TRUE(m_state->used_last_iteration(bound->get_id()));
    EXPECT_LE(third.get_r(2), 0);
    EXPECT_EQ(cost_of(third.get_r_vector()), cost_of(fresh.get_r_vector()));

    // A new edge whose cost does not fit 8 bits is rejected: the update
    // fails and the fresh build names the edge.
    RBF_EDGE* wide = nullptr;
    m_graph->add_non_timing_constraint_edge(1, 3, 200, RBF_EDGE::BASIC, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                                            &wide, {});
    msg_clear_records();
    RTM_RETIMING_SOLUTION fourth(m_dual.get());
    r = step(fourth, 7);
    EXPECT_EQ(rtm_internal_error([&] { r->retime_at_achievable_slack(); }),
              "Arc cost 200 does not fit 8 bits for edge " + wide->dump());
    EXPECT_TRUE(debug_logged_in_order(
        {"FLWRTM[0]: Successful decreases/unsuccessful decreases = 0/0", "FLWRTM[0]: Incremental solving failed"}));
}

TEST_F(RtmMinCostFlowSolve, AKeptSolverOfManyEdgesIsUpdatedTheSameOnOneThreadAndOnMany)
{
    // Beside the fixture's slots, a ring of hard edges over 6000 nodes of
    // transfer 0 with a register on every third, and relaxed hold edges
    // across it: constraint edges enough for several parts of the update's
    // capacity pass. A few hold edges are violated.
    const unsigned int n = 6000;
    build(n, {{1, 2, 1, 4}, {2, 3, 0, 4}, {3, 4, 0, 4}, {4, 1, 2, 4}});
    rtm_test_make_domain(m_domain, 1);
    std::vector<std::vector<unsigned int>> cts(n, std::vector<unsigned int>{0});
    cts[0].clear();
    add_cts(m_domain, cts);
    for (unsigned int v = 5; v < n; ++v) {
        RBF_EDGE* out = nullptr;
        m_graph->add_non_timing_constraint_edge(v, v + 1 < n ? v + 1 : 5u, v % 3 == 0 ? 1 : 0, RBF_EDGE::BASIC,
                                                RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &out, {});
        for (const unsigned int step : {2u, 5u, 11u}) add_hold(v, 5 + (v - 5 + step) % (n - 5), v % 97 == 0 ? -1 : 1);
    }
    m_cumulative = RTM_RETIMING_SOLUTION(m_dual.get());
    ASSERT_GT(m_graph->get_num_edges(), 20000u);
    // The transfer's walk meets some node's edges out of id order: the new
    // arcs' ids tell the walk's order from the ids'.
    bool out_of_id_order = false;
    const RBF_EDGE* previous = nullptr;
    const auto walk = CONSTRAINT_EDGE_ITERATOR::edges(0, *m_graph, false);
    for (auto it = walk.first; it != walk.second; ++it) {
        if (previous != nullptr && previous->get_src_node_id() == (*it)->get_src_node_id() &&
            previous->get_id() > (*it)->get_id())
            out_of_id_order = true;
        previous = *it;
    }
    EXPECT_TRUE(out_of_id_order);

    struct RESULT
    {
        std::vector<int> built, updated;
        std::vector<long> capacities;
        std::vector<int> arcs;
        std::vector<int64_t> costs;
        std::vector<char> used;
        bool operator==(const RESULT& o) const
        {
            return built == o.built && updated == o.updated && capacities == o.capacities && arcs == o.arcs &&
                   costs == o.costs && used == o.used;
        }
    };
    const auto run = [&](int threads) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        m_state = std::make_unique<RTM_FLOW_STATE>();
        keep_empty_solver();
        RESULT out;
        // Built without hold minimisation: the hold edges have no arcs.
        RTM_RETIMING_SOLUTION first(m_dual.get());
        EXPECT_TRUE(std::make_unique<RETIMER>(first, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain, false,
                                              false, false, 0, m_perf, *m_state, false, true, false, 2, false, nullptr)
                        ->retime_at_achievable_slack());
        out.built = first.get_r_vector();
        // With it, the hold edges join as additional arcs, three from each
        // ring node, their ids in the order of the walk; then a dearer hold
        // price raises them in place.
        for (const int price : {0, 128}) {
            SCOPED_OPTION<decltype(CFG::RTM_FLOW_RETIMER_HOLD_COST)> hold(
                CFG::RTM_FLOW_RETIMER_HOLD_COST, price == 0 ? CFG::RTM_FLOW_RETIMER_HOLD_COST.m_value : price);
            RTM_RETIMING_SOLUTION next(m_dual.get());
            const std::unique_ptr<RETIMER> r = l_small_step(next, m_cumulative, m_thresholds, m_relaxed, *m_graph,
                                                            m_domain, m_perf, *m_state, price == 0 ? 3 : 4);
            EXPECT_TRUE(r->reuse_saved_solver());
            EXPECT_TRUE(r->retime_at_achievable_slack());
            out.updated.insert(out.updated.end(), next.get_r_vector().begin(), next.get_r_vector().end());
            // The step's own accounting (with the sums its check took on
            // many threads), then one pass of its own.
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) r->accumulate_costs_and_num_violations();
                const RETIMER::COST_REPORT c = r->get_cost_report();
                out.costs.insert(out.costs.end(),
                                 {c.m_num_total_constraints, c.m_num_hold_constraints, c.m_included_hold_violations,
                                  c.m_included_hold_cost, c.m_all_hold_violations, c.m_all_hold_cost,
                                  c.m_unrelaxed_violations, c.m_register_area, c.m_total_cost});
            }
        }
        // Without hold minimisation twice: the hold arcs are lowered to
        // their flows, then left at them; an arc still carrying flow stays
        // marked.
        for (const int iteration : {5, 6}) {
            RTM_RETIMING_SOLUTION unheld(m_dual.get());
            EXPECT_TRUE(std::make_unique<RETIMER>(unheld, m_cumulative, m_thresholds, m_relaxed, *m_graph, m_domain,
                                                  false, false, false, 0, m_perf, *m_state, false, true, false,
                                                  iteration, false, nullptr)
                            ->retime_at_achievable_slack());
            out.updated.insert(out.updated.end(), unheld.get_r_vector().begin(), unheld.get_r_vector().end());
        }
        out.capacities = m_state->solver()->_arc_capacity;
        out.arcs = m_state->solver_arcs();
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id)
            out.used.push_back(m_state->used_last_iteration(id) ? 1 : 0);
        return out;
    };
    const RESULT one = run(1);
    EXPECT_FALSE(one.capacities.empty());
    EXPECT_TRUE(run(4) == one);
}

TEST(RtmOptimalityCheck, ManyArcsAreCheckedTheSameOnOneThreadAndOnMany)
{
    // 200000 arcs of cost 0 among 1000 nodes, solved (no flow, no reduced
    // cost): parts enough for the check to run on the workers.
    RTM_SMALL_NS_SOLVER ns(nullptr);
    const int n = 1000;
    const int m = 200000;
    for (int i = 0; i < n; ++i) ns.add_node();
    for (int k = 0; k < m; ++k) ns.add_arc(k % n, (k * 7 + 1) % n, 0, 5);
    ns.reset(false);
    ASSERT_TRUE(ns.init());
    ns._host_node = 0;
    RTM_LEMON_STATS stats;
    ASSERT_EQ(ns.start(RTM_SMALL_NS_SOLVER::FIRST_ELIGIBLE, "NS", stats, false, 0, false),
              RTM_SMALL_NS_SOLVER::OPTIMAL);
    const auto error_on = [&](int threads) {
        const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
        return rtm_internal_error([&] { check_optimality_conditions(ns); });
    };
    EXPECT_EQ(error_on(1), "<no internal error>");
    EXPECT_EQ(error_on(4), "<no internal error>");
    // A flow above its capacity late, then a negative flow earlier: the
    // error is the first arc's on any thread count.
    ns._flow[ns._internal_arc_of[150000]] = 6;
    const std::string late = error_on(1);
    EXPECT_NE(late, "<no internal error>");
    EXPECT_EQ(error_on(4), late);
    ns._flow[ns._internal_arc_of[70000]] = -1;
    const std::string early = error_on(1);
    EXPECT_NE(early, late);
    EXPECT_EQ(error_on(4), early);
}
