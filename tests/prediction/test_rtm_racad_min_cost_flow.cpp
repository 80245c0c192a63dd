// The prediction's min-cost flow on random timing-netlist constraint graphs:
// its result against LEMON's own solver on an independently built network,
// the constraints and bounds it keeps, the pivot rules, the cost-scaling
// fall-back, the repair passes and the 16-bit limits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/prediction/rtm_racad_min_cost_flow.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"
#include "tests/lemon/lemon_reference.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_random_timing_netlist.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using TA = RTM_RACAD_TIMING_ANALYSIS;
using ALL_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
using MCF = RTM_RACAD_MIN_COST_FLOW;

// Clock relationship of the random netlists in ps, also used as the upper end of the target
// search.
constexpr int l_period = 1000;
// The largest signed 64-bit value serves as unlimited capacity for the constraint arcs of the
// reference network.
constexpr long l_inf = 0x7FFFFFFFFFFFFFFFL;

// Holds one random problem at a time: make() fills the netlist, prediction, graph, targets and
// Bellman-Ford lags, and the helpers judge a result from the graph alone, without asking the
// solver under test. Tests that call make() again get a wholly new problem, so references into the
// old graph must not be kept.
class RtmRacadMinCostFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Many checks read the log back, so the channel has to be on before the first solve.
        msg_set_debug_channel("rtm", 2);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
    }
    void TearDown() override
    {
        // This pointer is static and outlives the fixture, so it is cleared before the graph is
        // destroyed with the other members.
        EDGE::s_tdb_cg = nullptr;
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }

    // A prediction in unit-test mode over a random two-clock netlist, its
    // graph, and a Bellman-Ford solution with its targets.
    void make(unsigned int seed)
    {
        CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
        // On a repeated call the old graph goes first, then the old prediction, then the old
        // netlist, so each is gone before the object it was built from.
        m_cg.reset();
        m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
        m_tdb = std::make_unique<TDB_NETLIST>();
        rtm_test_racad_random_two_clocks(*m_p, *m_tdb, seed, l_period);
        m_cg = rtm_test_racad_generate(*m_p);
        TA& ta = m_p->get_racad_timing_analysis();
        // The Bellman-Ford lags at the best targets it finds.
        RTM_BF_SOLVER<CG> solver(m_cg.get(), ta.get_domain_mgr());
        // One entry for each of the two clocks: the search runs between a slack of -8000 and the
        // full period of 1000.
        RTM_SLACK_VEC lo(2, RTM_SLACK(-8000, l_period)), hi(2, RTM_SLACK(l_period, l_period));
        CG::NEW_NEG_CYCLES cycles;
        auto result = RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, lo, hi, 2, BINARY_SEARCH_SETTINGS{19, 20, 19, 0},
                                                             *m_cg, cycles);
        // The third element tells whether the search found a solution; the first two are read only
        // after that.
        ASSERT_TRUE(std::get<2>(result));
        m_targets = std::get<1>(result);
        // Copied by value because the result, and the solution it holds, ends with this function.
        m_bf = *std::get<0>(result);
    }
    // A solve takes ownership of the lags it gets, so each call hands out a fresh copy and m_bf
    // stays usable for comparison.
    std::unique_ptr<const RTM_RETIMING_SOLUTION> bf() const { return std::make_unique<RTM_RETIMING_SOLUTION>(m_bf); }
    // Recomputes the weights for the given targets in edge order, so w[i] belongs to get_edge(i).
    // The weights stored in the graph are not what the checks use.
    std::vector<int> weights(const RTM_SLACK_VEC& targets) const
    {
        std::vector<int> w;
        m_cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, targets, -1);
        return w;
    }
    // Whether the edge's SCT is solved at the targets (the all-SCT skip rule).
    static bool kept(const EDGE& e, const RTM_SLACK_VEC& targets)
    {
        // An edge with a negative SCT belongs to no single entry of the targets and is kept
        // whatever is disabled; this test also keeps the cast below from turning a negative number
        // into a huge index.
        const short s = e.get_super_ct();
        return s < 0 || targets.is_ct_enabled(static_cast<size_t>(s));
    }
    // Graph node ids that no edge touches (the host excluded).
    std::vector<unsigned int> isolated() const
    {
        std::vector<bool> used(static_cast<size_t>(m_cg->get_node_count()), false);
        // Marking the host as used keeps it out of the result even if no edge touches it.
        used[static_cast<size_t>(m_cg->get_host_node_id())] = true;
        for (const EDGE& e : m_cg->m_edge_vec) {
            used[static_cast<size_t>(e.get_src_node_id())] = true;
            used[static_cast<size_t>(e.get_dst_node_id())] = true;
        }
        std::vector<unsigned int> out;
        for (size_t i = 0; i < used.size(); ++i)
            if (!used[i]) out.push_back(static_cast<unsigned int>(i));
        return out;
    }
    // The violated kept constraints under lags r.
    int violations(const std::vector<long long>& r, const RTM_SLACK_VEC& targets) const
    {
        const std::vector<int> w = weights(targets);
        int bad = 0;
        for (size_t i = 0; i < m_cg->get_num_edges(); ++i) {
            const EDGE& e = m_cg->get_edge(i);
            if (!kept(e, targets)) continue;
            // A constraint holds when weight + r(src) - r(dst) is at least 0. For weight -3, lags
            // of 0 and 0 give -3, a violation, while r(src) = 3 gives 0 and just meets it.
            if (w[i] + r[static_cast<size_t>(e.get_src_node_id())] - r[static_cast<size_t>(e.get_dst_node_id())] < 0)
                ++bad;
        }
        return bad;
    }
    // Skews are 16-bit; widening them first lets the sums and differences be taken in 64 bits.
    static std::vector<long long> widen(const std::vector<short>& v) { return {v.begin(), v.end()}; }
    // Sum of the distances from the host, the quantity the flow minimises. Measuring from the host
    // makes the result independent of a shift common to all lags.
    static long long total_abs(const std::vector<long long>& v, long long host)
    {
        long long t = 0;
        for (long long x : v) t += std::llabs(x - host);
        return t;
    }
    // LEMON's own optimum of the same circulation, built here from the
    // graph: an arc per kept constraint and a unit arc pair between each
    // touched node and the host. By duality it is -min sum |lag - host lag|.
    long long reference_optimum(const RTM_SLACK_VEC& targets) const
    {
        const std::vector<int> w = weights(targets);
        LEMON_REF_PROBLEM p;
        // -1 means the graph node has no number in the network yet.
        std::vector<int> id(static_cast<size_t>(m_cg->get_node_count()), -1);
        // Numbers are given at first use, so nodes without a kept edge stay out of the network.
        // They would add nothing to the optimum, since they can stay at the host's lag.
        const auto node = [&](int g) {
            int& n = id[static_cast<size_t>(g)];
            if (n == -1) n = p.num_nodes++;
            return n;
        };
        // Asked for before the edges, so the host gets number 0 even if no kept edge touches it.
        const int host = node(m_cg->get_host_node_id());
        for (size_t i = 0; i < m_cg->get_num_edges(); ++i) {
            const EDGE& e = m_cg->get_edge(i);
            if (!kept(e, targets)) continue;
            p.source.push_back(node(e.get_src_node_id()));
            p.target.push_back(node(e.get_dst_node_id()));
            p.cost.push_back(w[i]);
            p.capacity.push_back(l_inf);
        }
        // Runs after the constraint arcs, when num_nodes is final, so each touched node gets its
        // pair exactly once.
        for (int n = 0; n < p.num_nodes; ++n) {
            if (n == host) continue;
            // One free unit in each direction is the dual form of an absolute value: moving a node
            // one step away from the host costs 1, whichever way it goes.
            for (const auto& [s, t] : {std::pair<int, int>{n, host}, std::pair<int, int>{host, n}}) {
                p.source.push_back(s);
                p.target.push_back(t);
                p.cost.push_back(0);
                p.capacity.push_back(1);
            }
        }
        const LEMON_REF_RESULT r = lemon_ref_network_simplex(p, 2);
        EXPECT_EQ(r.status, 1);
        // The sign is reversed against the skews: if the smallest sum of distances is 12, this is
        // -12, which is why the tests compare it with -total_abs().
        return r.total_cost;
    }

    std::unique_ptr<TDB_NETLIST> m_tdb;
    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> m_p;
    std::unique_ptr<CG> m_cg;
    RTM_SLACK_VEC m_targets;
    RTM_RETIMING_SOLUTION m_bf;
};

// Feasible skews whose sum equals the independent optimum are proved optimal, without comparing
// single skews, which may differ between equally good solutions.
TEST_F(RtmRacadMinCostFlow, ReachesLemonsOptimumMeetsEveryConstraintAndNeverMovesMoreThanBellmanFord)
{
    for (unsigned int seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        make(seed);
        for (const bool one_sct : {false, true}) {
            SCOPED_TRACE(one_sct ? "SCT 1 disabled" : "both SCTs");
            // A copy, so that turning an SCT off in the second round leaves the fixture's targets
            // whole.
            RTM_SLACK_VEC targets = m_targets;
            // Edges of SCT 1 no longer constrain the solve, and kept() drops them from the
            // reference network in the same way.
            if (one_sct) targets.set_ct_enabled(1, false);
            MCF mcf(m_cg.get(), targets);
            msg_clear_records();
            ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(bf()));
            EXPECT_TRUE(rtm_logged("Min cost flow problem is feasible, and can find an optimal solution."));
            const std::vector<long long> skews = widen(mcf.get_clock_skew_solution());
            const long long host = skews[static_cast<size_t>(m_cg->get_host_node_id())];
            EXPECT_EQ(host, 0);
            EXPECT_EQ(violations(skews, targets), 0);
            EXPECT_EQ(-total_abs(skews, host), reference_optimum(targets));
            std::vector<long long> lags(m_bf.get_r_vector().begin(), m_bf.get_r_vector().end());
            // The Bellman-Ford lags meet the same constraints, or more when SCT 1 is off, so their
            // sum can at best equal the minimum.
            EXPECT_LE(total_abs(skews, host), total_abs(lags, 0));
        }
    }
}

TEST_F(RtmRacadMinCostFlow, EveryPivotRuleAndTheCostScalingFallBackReachTheSameOptimum)
{
    make(3);
    // Computed once, because the optimal value is the same for all rules even where they end on
    // different skews.
    const long long optimum = reference_optimum(m_targets);
    struct CASE
    {
        int rule;
        int pivot_limit;
        bool fall_back;
    };
    // The first six rows give rules 0 to 5 a limit high enough not to be reached. The last repeats
    // rule 0 with a limit of 0, which makes the network simplex give up and cost scaling take
    // over.
    const std::vector<CASE> cases = {{0, 50000000, false}, {1, 50000000, false}, {2, 50000000, false},
                                     {3, 50000000, false}, {4, 50000000, false}, {5, 50000000, false},
                                     {0, 0, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " limit " + std::to_string(c.pivot_limit));
        CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_PIVOT_RULE.m_value = c.rule;
        CFG::RTM_RACAD_EXTREME_PIVOT_LIMIT.m_value = c.pivot_limit;
        // Set anew in each round to a value other than 1000, so the check at the end can tell
        // whether the fall-back wrote to it.
        CFG::RTM_RACAD_FMAX_CAP_MHZ.m_value = 1200;
        MCF mcf(m_cg.get(), m_targets);
        msg_clear_records();
        ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(bf()));
        const std::vector<long long> skews = widen(mcf.get_clock_skew_solution());
        EXPECT_EQ(violations(skews, m_targets), 0);
        EXPECT_EQ(-total_abs(skews, skews[static_cast<size_t>(m_cg->get_host_node_id())]), optimum);
        EXPECT_EQ(rtm_logged("Runtime of the solver was excessive, will use cost-scaling instead"), c.fall_back);
        // The fall-back's one lasting effect.
        EXPECT_EQ(CFG::RTM_RACAD_FMAX_CAP_MHZ.m_value, c.fall_back ? 1000 : 1200);
    }
}

TEST_F(RtmRacadMinCostFlow, PivotRuleSixIsInfeasibleAndLeavesEverySkewZero)
{
    make(2);
    // One past the rules 0 to 5 that the test above solves with; the solve then reports failure
    // instead of raising an internal error.
    CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_PIVOT_RULE.m_value = 6;
    MCF mcf(m_cg.get(), m_targets);
    msg_clear_records();
    EXPECT_FALSE(mcf.compute_solution_using_min_cost_flow(bf()));
    EXPECT_TRUE(rtm_logged("Min cost flow problem is infeasible. The flow-balance constraints cannot be satisfied."));
    // A failed solve must not leave partial skews, since the vector can still be read afterwards.
    for (short s : mcf.get_clock_skew_solution()) EXPECT_EQ(s, 0);
}

TEST_F(RtmRacadMinCostFlow, SkewBoundsFollowTheSignOfTheBellmanFordLagAndLagZeroHasNone)
{
    make(5);
    CFG::RTM_RACAD_MCF_CONSTRAIN_SKEW_BOUNDS.m_value = true;
    MCF mcf(m_cg.get(), m_targets);
    ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(bf()));
    const std::vector<short> skews = mcf.get_clock_skew_solution();
    // Counters that show both kinds of node really occurred; without them the loop could pass on a
    // graph that has no bounded node or no moved free one.
    int bounded = 0, free_moved = 0;
    for (size_t g = 0; g < skews.size(); ++g) {
        // A node outside the flow network has no skew bound to check.
        if (mcf.m_node_map[g] == MCF::NO_FLOW_NODE) continue;
        const int r = m_bf.get_r(static_cast<unsigned int>(g));
        // r > 0: skew <= r; r < 0: skew >= r.
        EXPECT_TRUE(r > 0 ? skews[g] <= r : r < 0 ? skews[g] >= r : true) << g << ": " << skews[g] << " vs " << r;
        bounded += r != 0 ? 1 : 0;
        // No bound arc: the bounds of the others may move it.
        free_moved += r == 0 && skews[g] != 0 ? 1 : 0;
    }
    EXPECT_GT(bounded, 0);
    EXPECT_GT(free_moved, 0);
    // The bounds come on top of the constraints, and the lags themselves satisfy both, so the
    // problem stays solvable.
    EXPECT_EQ(violations(widen(skews), m_targets), 0);
}

TEST_F(RtmRacadMinCostFlow, NodesWithoutAnUnrelaxedArcGetNoFlowNodeAndKeepSkewZero)
{
    make(4);
    const std::vector<unsigned int> lonely = isolated();
    // The random netlist must leave some node without edges, or the loop below would check
    // nothing.
    ASSERT_FALSE(lonely.empty());
    // A lag on an unconstrained node is no reason to move it.
    RTM_RETIMING_SOLUTION lags = m_bf;
    lags.set_r(lonely.front(), 7);
    MCF mcf(m_cg.get(), m_targets);
    ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(std::make_unique<RTM_RETIMING_SOLUTION>(lags)));
    for (unsigned int g : lonely) {
        EXPECT_EQ(mcf.m_node_map[g], MCF::NO_FLOW_NODE) << g;
        EXPECT_EQ(mcf.get_clock_skew_solution()[g], 0) << g;
    }
    // The node map is indexed by graph node id and holds flow node numbers, so the host maps to 0
    // whatever its graph id is.
    EXPECT_EQ(mcf.m_node_map[static_cast<size_t>(m_cg->get_host_node_id())], 0u) << "the host's flow node is first";
}

TEST_F(RtmRacadMinCostFlow, RepairPassesAddTheArcsLeftOutByTheThreshold)
{
    make(6);
    // Only the highest unrelaxed arc goes in; the rest come back as repairs.
    CFG::RTM_RACAD_MCF_ARC_THRESHOLD.m_value = 2;
    MCF mcf(m_cg.get(), m_targets);
    msg_clear_records();
    ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(bf()));
    // The low threshold has to leave violated arcs after the first solve, otherwise no repair
    // would be tested.
    EXPECT_TRUE(rtm_logged_containing("failed arcs in pass 1"));
    EXPECT_TRUE(rtm_logged("Pass with 0 failed constraints"));
    const std::vector<long long> skews = widen(mcf.get_clock_skew_solution());
    EXPECT_EQ(violations(skews, m_targets), 0);
    // Leaving arcs out can only lower the sum of distances. Once a solution of the smaller problem
    // violates nothing, it is therefore optimal for the full one too, and the threshold must not
    // change the value.
    EXPECT_EQ(-total_abs(skews, 0), reference_optimum(m_targets));
}

TEST_F(RtmRacadMinCostFlow, ARepairPassIgnoresTheSkipCacheAndCanMeetANegativeCycle)
{
    // Kept as the repair pass is: it adds a violated edge of a disabled SCT
    // (weight 0 there) that closes a negative cycle with a kept edge, and the
    // continuation is then unbounded.
    make(7);
    const std::vector<unsigned int> lonely = isolated();
    ASSERT_GE(lonely.size(), 2u);
    // Two nodes without edges, so the two edges added below are the whole of their constraints and
    // form a cycle of their own.
    const int u = static_cast<int>(lonely[0]), v = static_cast<int>(lonely[1]);
    RTM_SLACK_VEC targets = m_targets;
    // Turned off before the solve, so the SCT 1 edge added next is skipped when the first network
    // is built.
    targets.set_ct_enabled(1, false);
    // Edge v to u with weight 0 asks for r(v) >= r(u).
    m_cg->create_tdb_cg_edge(v, u, static_cast<short>(1), 0, -1, CG::EDGE_TDB_CG_DONT_TOUCH);
    CG::SCT_LIST sct0;
    sct0.push_back(0);
    // Edge u to v with weight -5 asks for r(u) >= r(v) + 5. Together with the edge back, the cycle
    // weighs -5 + 0 = -5, so no lags can meet both.
    m_cg->create_tdb_cg_edge(u, v, sct0, -5, -1, CG::EDGE_TDB_CG_BOUNDED);
    RTM_RETIMING_SOLUTION lags = m_bf;
    // With v at 0 the kept edge gives -5 + 5 - 0 = 0, so the received lags pass the check on the
    // Bellman-Ford solution and the solve gets as far as the repair.
    lags.set_r(static_cast<unsigned int>(u), 5);
    // With all skews 0, some kept edge is violated: a repair pass runs.
    ASSERT_GT(violations(std::vector<long long>(static_cast<size_t>(m_cg->get_node_count()), 0), targets), 0);
    CFG::RTM_RACAD_MCF_ARC_THRESHOLD.m_value = 2;
    MCF mcf(m_cg.get(), targets);
    // The expected text is the condition of the internal check that fails when the continued solve
    // does not end as optimal.
    EXPECT_EQ(rtm_internal_error(
                  [&] { mcf.compute_solution_using_min_cost_flow(std::make_unique<RTM_RETIMING_SOLUTION>(lags)); }),
              "res == NETWORK_SIMPLEX::OPTIMAL");
}

TEST_F(RtmRacadMinCostFlow, WeightsAndSkewsAreSixteenBitValues)
{
    // Constraints between two unconstrained nodes u and v (or the host),
    // with lags that meet them.
    struct CONSTRAINT
    {
        // A constraint reads weight + lag(src) - lag(dst) >= 0, with the host's lag at 0.
        char src, dst;  // 'u', 'v' or 'h'
        int weight;
    };
    struct CASE
    {
        const char* name;
        std::vector<CONSTRAINT> constraints;
        // Lags handed in as the Bellman-Ford solution; they are ints, so 32768 can be given
        // although no 16-bit skew holds it.
        int lag_u, lag_v;
        const char* error;  // internal error it starts with, or null
        bool solved;
        int skew_u, skew_v;
    };
    // In the second row all three constraints are exactly tight: -32768 + 16384 + 16384, 16384 + 0
    // - 16384 and 16384 - 16384 - 0 are each 0, so u and v have no other solution. In the third,
    // -32768 + 32768 - 0 = 0 accepts the lags, but 32768 is one above the largest 16-bit value. In
    // the last, -3 + 0 - 0 = -3 breaks the constraint before the solve.
    const std::vector<CASE> cases = {
        {"32768 is no 16-bit weight",
         {{'u', 'v', 32768}},
         0,
         0,
         "m_adjusted_edge_weight[i] <= std::numeric_limits<COST>::max() && "
         "m_adjusted_edge_weight[i] >= std::numeric_limits<COST>::min()",
         false,
         0,
         0},
        // u - v >= 32768 with u <= 16384 and v >= -16384: the skews fit.
        {"-32768 is",
         {{'u', 'v', -32768}, {'h', 'u', 16384}, {'v', 'h', 16384}},
         16384,
         -16384,
         nullptr,
         true,
         16384,
         -16384},
        // u >= 32768: a skew that does not fit, no solution.
        {"a skew beyond 16 bits", {{'u', 'h', -32768}}, 32768, 0, nullptr, false, 0, 0},
        {"lags that break a constraint",
         {{'u', 'v', -3}},
         0,
         0,
         "BF solution MCF received does not satisfy the "
         "constraint",
         false,
         0,
         0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases add edges to the graph, so each builds it again; the fixed seed gives them all
        // the same starting point.
        make(8);
        const std::vector<unsigned int> lonely = isolated();
        ASSERT_GE(lonely.size(), 2u);
        const unsigned int u = lonely[0], v = lonely[1];
        // Anything other than 'u' or 'v' means the host, which the tables write as 'h'.
        const auto id = [&](char n) {
            return static_cast<int>(n == 'u' ? u : n == 'v' ? v : static_cast<unsigned int>(m_cg->get_host_node_id()));
        };
        CG::SCT_LIST sct0;
        sct0.push_back(0);
        for (const CONSTRAINT& k : c.constraints)
            m_cg->create_tdb_cg_edge(id(k.src), id(k.dst), sct0, k.weight, -1, CG::EDGE_TDB_CG_BOUNDED);
        RTM_RETIMING_SOLUTION lags = m_bf;
        lags.set_r(u, c.lag_u);
        lags.set_r(v, c.lag_v);
        MCF mcf(m_cg.get(), m_targets);
        // Keeps its false when an internal error leaves the lambda before the assignment.
        bool solved = false;
        const std::string error = rtm_internal_error(
            [&] { solved = mcf.compute_solution_using_min_cost_flow(std::make_unique<RTM_RETIMING_SOLUTION>(lags)); });
        if (c.error != nullptr) {
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // message may go on after the expected text.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            // After an internal error there is no result to look at, so the skew checks are
            // skipped.
            continue;
        }
        EXPECT_EQ(error, "<no internal error>");
        EXPECT_EQ(solved, c.solved);
        const std::vector<short> skews = mcf.get_clock_skew_solution();
        EXPECT_EQ(skews[u], c.skew_u);
        EXPECT_EQ(skews[v], c.skew_v);
        // The zeros must cover the whole vector, not just u and v, although the other nodes could
        // have been solved.
        if (!c.solved) {
            for (short s : skews) EXPECT_EQ(s, 0);
        }
    }
}

TEST_F(RtmRacadMinCostFlow, TimingCostArcsOnlyWhereTheTightWeightDiffers)
{
    make(2);
    CFG::RTM_RACAD_MCF_MINIMIZE_TIMING_COST.m_value = true;
    MCF mcf(m_cg.get(), m_targets);
    msg_clear_records();
    ASSERT_TRUE(mcf.compute_solution_using_min_cost_flow(bf()));
    // The tight weights at targets raised by the epsilon.
    RTM_SLACK_VEC eps = m_targets;
    // Gives each slack of the copy the same value, the epsilon, so that adding it below raises
    // both targets alike.
    eps.set_abs_slacks(CFG::RTM_RACAD_MCF_TIMING_COST_EPSILON.m_value);
    const std::vector<int> w = weights(m_targets), tight = weights(m_targets + eps);
    int differ = 0;
    // Edges of a disabled SCT get no arc and are left out of the count, as are edges whose weight
    // does not react to the higher target.
    for (size_t i = 0; i < w.size(); ++i)
        if (kept(m_cg->get_edge(i), m_targets) && w[i] != tight[i]) ++differ;
    // With a count of 0 the log line below would match even if the option did nothing.
    EXPECT_GT(differ, 0);
    EXPECT_TRUE(rtm_logged("Number of timing cost arcs: " + std::to_string(differ)));
    // The timing cost arcs may pull the skews elsewhere, so the optimum is not compared here, but
    // the constraints must still hold.
    EXPECT_EQ(violations(widen(mcf.get_clock_skew_solution()), m_targets), 0);
}

}  // namespace

namespace {

// The weight tightening of the adjustment loop, on the same graphs: a timing
// edge into a keeper whose slack is below target + guard band loses the
// difference; special slacks keep their weight.
TEST_F(RtmRacadMinCostFlow, AdjustmentTightensTimingEdgesBelowTargetAndLeavesSpecialSlacksAlone)
{
    make(9);
    // The adjustment works on the graph the prediction owns, so ownership moves there. m_cg is
    // null from here on, which rules out the fixture's helpers such as weights() and violations().
    m_p->m_racad_constraint_graph = std::move(m_cg);
    CG& cg = *m_p->m_racad_constraint_graph;
    TA& ta = m_p->get_racad_timing_analysis();
    const int guardband = CFG::RTM_RACAD_MCF_GUARDBAND.m_value;
    const int n = m_tdb->get_node_count();
    // The graph edges the adjustment looks at, and the timing edges behind them.
    std::vector<size_t> candidates;
    std::vector<int> timing_edges;
    for (size_t i = 0; i < cg.get_num_edges(); ++i) {
        // The netlist node of a graph node is its id modulo the netlist's node count: with 50
        // nodes, graph ids 7 and 57 both stand for node 7. The sign of the edge id is tested
        // first, because edges with a negative id have no timing edge behind them.
        const EDGE& e = cg.get_edge(i);
        if (e.get_edge_id() < 0 || !e.is_timing_edge() || !m_tdb->get_node(e.get_dst_node_id() % n)->is_keeper())
            continue;
        candidates.push_back(i);
        // Several graph edges can share a timing edge. Each is listed once here, so that two cases
        // cannot overwrite each other's slack.
        if (std::find(timing_edges.begin(), timing_edges.end(), e.get_edge_id()) == timing_edges.end())
            timing_edges.push_back(e.get_edge_id());
    }
    // The target is that of the SCT on which the timing edge has its worst slack. With a guard
    // band of 20 and a target of -100, the limit would be -80.
    const auto limit_of = [&](int edge_id) {
        return guardband + m_targets[static_cast<size_t>(ta.get_edge_wc_ct(edge_id))].m_slack;
    };
    // One slack per case on a timing edge of its own; the rest keep theirs.
    const std::vector<std::pair<const char*, std::function<RTM_SLACK(int)>>> cases = {
        {"unconstrained", [](int) { return RTM_SLACK::MAX_SLACK; }},
        {"smallest", [](int) { return RTM_SLACK::MIN_SLACK; }},
        {"illegal", [](int) { return RTM_SLACK::ILLEGAL_SLACK; }},
        {"at the limit", [&](int id) { return RTM_SLACK(limit_of(id), l_period); }},
        {"1 ps below", [&](int id) { return RTM_SLACK(limit_of(id) - 1, l_period); }},
        {"500 ps below", [&](int id) { return RTM_SLACK(limit_of(id) - 500, l_period); }},
    };
    ASSERT_GE(timing_edges.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        // A reference into the analysis' own table: the slack is replaced, while the rest of the
        // entry stays, so limit_of() still finds the same SCT afterwards.
        TA::WC_SLACK_DATA& data = ta.edge_id_to_wc_slack_data_hash()[timing_edges[k]];
        data.second = cases[k].second(timing_edges[k]);
    }
    // Stored weights before the adjustment, in edge order; the adjustment changes weights in
    // place, so they must be copied first.
    std::vector<int> before;
    for (size_t i = 0; i < cg.get_num_edges(); ++i) before.push_back(cg.get_edge(i).get_weight());
    msg_clear_records();
    m_p->adjust_racad_cg_weights(m_targets);
    int adjusted = 0;
    for (const size_t i : candidates) {
        const EDGE& e = cg.get_edge(i);
        const RTM_SLACK& s = ta.get_edge_wc_slack(e.get_edge_id());
        const bool special = s == RTM_SLACK::MAX_SLACK || s == RTM_SLACK::MIN_SLACK || s == RTM_SLACK::ILLEGAL_SLACK;
        const int limit = limit_of(e.get_edge_id());
        // At the limit the weight stays; 1 ps below it drops by 1 and 500 ps below by 500. The
        // special slacks are set apart first, because their values are markers and must not enter
        // the subtraction.
        const int expected = special || s.m_slack >= limit ? before[i] : before[i] + s.m_slack - limit;
        // Counts graph edges, not timing edges: two graph edges behind one timing edge add 2,
        // which is what the log line at the end must report.
        adjusted += expected != before[i] ? 1 : 0;
        // Only the first entries of timing_edges were given a case, so the search stops there; an
        // edge not found among them is labelled as having kept its slack.
        const auto which =
            std::find(timing_edges.begin(), timing_edges.begin() + static_cast<long>(cases.size()), e.get_edge_id());
        SCOPED_TRACE(which != timing_edges.begin() + static_cast<long>(cases.size())
                         ? cases[static_cast<size_t>(which - timing_edges.begin())].first
                         : "kept slack");
        EXPECT_EQ(e.get_weight(), expected) << i;
    }
    // Everything else keeps its weight.
    for (size_t i = 0; i < cg.get_num_edges(); ++i)
        if (std::find(candidates.begin(), candidates.end(), i) == candidates.end()) {
            EXPECT_EQ(cg.get_edge(i).get_weight(), before[i]) << i;
        }
    // At least the two cases below the limit must have lowered a weight, so the logged number is
    // compared with a real count.
    EXPECT_GT(adjusted, 0);
    EXPECT_TRUE(rtm_logged("Num edge weights adjusted: " + std::to_string(adjusted)));
}

}  // namespace
