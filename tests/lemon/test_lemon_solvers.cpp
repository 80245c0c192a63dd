// The engine's network-simplex, cost-scaling and incremental cost-scaling
// solvers: layouts, incremental editing, saved bases, pivot loops and their
// limits, warm restarts, and optimal results beside LEMON's own solvers
// (compiled in another translation unit).
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "rtm/config/rtm_cfg.h"
#include "rtm/lemon/cost_scaling.h"
#include "rtm/lemon/incremental_cost_scaling.h"
#include "rtm/lemon/network_simplex.h"
#include "tests/lemon/lemon_reference.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
using NS8 = lemon::NetworkSimplex<lemon::SmartDigraph, long, signed char>;
using NS16 = lemon::NetworkSimplex<lemon::SmartDigraph, long, short>;
using NS64 = lemon::NetworkSimplex<lemon::SmartDigraph, long, long>;
using CS = lemon::CostScaling<lemon::SmartDigraph, long, long>;
using ICS = lemon::IncrementalCostScaling<long, long>;
// Marks an arc without a capacity limit, both in the generated problems and in the reference
// solver's input.
constexpr long INF = LONG_MAX;

// Each test starts with an empty log and the rtm debug channel at level 2, because many checks
// read what the solvers log. The destructor sets the channel back to -1.
class LemonSolvers : public ::testing::Test
{
protected:
    LemonSolvers()
    {
        msg_clear_records();
        msg_set_debug_channel("rtm", 2);
    }
    ~LemonSolvers() override { msg_set_debug_channel("rtm", -1); }

    static std::vector<std::string> lines_with(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& l : rtm_channel_lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }

    // Incremental solvers are constructed over this graph without nodes and get their nodes and
    // arcs through add_node and add_arc instead.
    lemon::SmartDigraph m_empty;
    RTM_PERF m_perf;
};

// An incremental solver over `n` nodes with the given arcs.
template <class NS>
void fill(NS& ns, int n, const LEMON_REF_PROBLEM& p)
{
    // Nodes come first, then arcs in problem order, so solver arc k is problem arc k. Supplies are
    // not copied; tests that need them write _supply themselves.
    for (int i = 0; i < n; ++i) ns.add_node();
    for (size_t a = 0; a < p.source.size(); ++a) ns.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
}

// Each arc leads from its source to the next node, with cost 1 and capacity 5: for n = 3 an arc
// from 2 goes to 0. As no cost is negative, zero flow is already optimal. Sources may lie outside
// 0..n-1 when a test wants bad ends.
LEMON_REF_PROBLEM arcs_from(int n, const std::vector<int>& sources)
{
    LEMON_REF_PROBLEM p;
    p.num_nodes = n;
    for (size_t k = 0; k < sources.size(); ++k) {
        p.source.push_back(sources[k]);
        p.target.push_back((sources[k] + 1) % std::max(n, 1));
        p.cost.push_back(1);
        p.capacity.push_back(5);
    }
    return p;
}

// Random problems: a ring of uncapacitated arcs makes every supply routable;
// negative costs only on capacitated arcs, so no unbounded cycle exists.
LEMON_REF_PROBLEM random_problem(unsigned seed, int n, int m, int max_cost, bool supplies)
{
    std::mt19937 rng(seed);
    LEMON_REF_PROBLEM p;
    p.num_nodes = n;
    auto add = [&p](int u, int v, long c, long cap) {
        p.source.push_back(u);
        p.target.push_back(v);
        p.cost.push_back(c);
        p.capacity.push_back(cap);
    };
    // The ring takes arcs 0 to n-1. Tests that change capacities start at arc n, which leaves the
    // ring uncapacitated and the problem routable.
    for (int u = 0; u < n; ++u) add(u, (u + 1) % n, max_cost, INF);
    std::uniform_int_distribution<int> node(0, n - 1), cost(-max_cost, max_cost), cap(0, 20);
    for (int k = n; k < m; ++k) {
        const int u = node(rng), v = node(rng);
        // Self loops are dropped, so the problem can have fewer than m arcs; use the size of
        // source for the true number.
        if (u == v) continue;
        const long c = cost(rng);
        // The condition groups as (c < 0 || k % 3 != 0). An arc is uncapacitated if its cost is
        // not negative and k is a multiple of 3: k = 12 with cost 4 gets INF, with cost -4 a
        // capacity from 0 to 20.
        add(u, v, c, c < 0 || k % 3 != 0 ? cap(rng) : INF);
    }
    if (supplies) {
        p.supply.assign(n, 0);
        std::uniform_int_distribution<int> amount(-5, 5);
        // The last node takes the negated sum of the others, so the supplies add up to 0. For
        // three nodes, amounts 2 and -5 leave 3 for the last.
        for (int u = 0; u + 1 < n; ++u) {
            p.supply[u] = amount(rng);
            p.supply[n - 1] -= p.supply[u];
        }
    }
    return p;
}

// A feasible flow that meets complementary slackness under the potentials
// (reduced cost c + pi(u) - pi(v)), whose cost equals the dual objective.
::testing::AssertionResult optimal(const LEMON_REF_PROBLEM& p, const std::vector<long>& flow,
                                   const std::vector<long long>& pi, long long total)
{
    // 128-bit sums, because a capacity of LONG_MAX times a reduced cost does not fit into 64 bits.
    std::vector<__int128> balance(p.num_nodes, 0);
    __int128 primal = 0, dual = 0;
    for (size_t a = 0; a < p.source.size(); ++a) {
        const long f = flow[a];
        if (f < 0 || f > p.capacity[a]) return ::testing::AssertionFailure() << "arc " << a << " flow " << f;
        balance[p.source[a]] += f;
        balance[p.target[a]] -= f;
        const __int128 rc = __int128(p.cost[a]) + pi[p.source[a]] - pi[p.target[a]];
        // A positive reduced cost demands an empty arc and a negative one a full arc; at 0 the
        // flow may lie anywhere within the bounds.
        if ((rc > 0 && f != 0) || (rc < 0 && f != p.capacity[a]))
            return ::testing::AssertionFailure() << "arc " << a << " slackness";
        primal += __int128(p.cost[a]) * f;
        // A saturated arc adds capacity times reduced cost to the dual objective. With cost -1,
        // capacity 5 and potentials 0, both objectives get -5.
        if (rc < 0) dual -= __int128(p.capacity[a]) * -rc;
    }
    for (int u = 0; u < p.num_nodes; ++u) {
        const long s = p.supply.empty() ? 0 : p.supply[u];
        // Outflow minus inflow must equal the supply exactly, so this check does not suit problems
        // whose demand exceeds their supply.
        if (balance[u] != s) return ::testing::AssertionFailure() << "node " << u << " balance";
        dual -= __int128(s) * pi[u];
    }
    if (primal != total) return ::testing::AssertionFailure() << "total cost";
    if (primal != dual) return ::testing::AssertionFailure() << "primal != dual";
    return ::testing::AssertionSuccess();
}

// The solver stores flows by internal position, which the layout chooses. Going through
// _internal_arc_of gives them back in the order the arcs were added, so they line up with the
// problem's arrays.
template <class NS>
std::vector<long> ns_flows(const NS& ns)
{
    std::vector<long> f;
    for (int k = 0; k < ns._arc_num; ++k) f.push_back(ns._flow[ns._internal_arc_of[k]]);
    return f;
}
template <class NS>
std::vector<long long> ns_potentials(const NS& ns)
{
    // _pi holds the root's potential behind those of the nodes; the copy leaves it out and widens
    // the solver's narrow cost type.
    return std::vector<long long>(ns._pi.begin(), ns._pi.begin() + ns._node_num);
}
// Flows and states by arc, then the potentials and tree links of every node
// up to the root: the whole basis.
std::vector<long long> ns_basis(const NS8& ns)
{
    std::vector<long long> r;
    for (int k = 0; k < ns._arc_num; ++k) {
        const int i = ns._internal_arc_of[k];
        r.push_back(ns._flow[i]);
        r.push_back(ns._state[i]);
    }
    // The loop includes index _node_num, the root. _pred holds internal arc positions, so two
    // results are equal only if the arc layouts agree as well.
    for (int u = 0; u <= ns._node_num; ++u) {
        r.push_back(ns._pi[u]);
        r.push_back(ns._pred[u]);
        r.push_back(ns._parent[u]);
        r.push_back(ns._thread[u]);
    }
    return r;
}
// Recomputes the cost from the arcs, independently of the solver's own total.
long long total_of(const LEMON_REF_PROBLEM& p, const std::vector<long>& flow)
{
    long long t = 0;
    for (size_t a = 0; a < flow.size(); ++a) t += p.cost[a] * flow[a];
    return t;
}

// A fresh incremental solve with rule `rule`.
template <class NS>
typename NS::ProblemType solve(NS& ns, int rule, RTM_LEMON_STATS& stats, bool use_limit = false, int limit = 0)
{
    // The parallel rule gets the by-source layout, the others the mixed one. A failed init() is
    // reported as INFEASIBLE without a pivot.
    ns.reset(rule == NS::PARALLEL_LIST);
    if (!ns.init()) return NS::INFEASIBLE;
    // The parallel rule insists on host node 0. The last argument of start() is false for a fresh
    // solve and true where a test continues from an existing basis.
    ns._host_node = 0;
    return ns.start(static_cast<typename NS::PivotRule>(rule), "NS", stats, use_limit, limit, false);
}

TEST_F(LemonSolvers, LayoutsPlaceSolverArcsAsTheRulesSay)
{
    struct CASE
    {
        const char* what;
        int nodes;
        std::vector<int> sources;
        bool by_source;
        bool mixing_option;
        // Entry k is the expected internal position of solver arc k. Mixing deals the arcs out in
        // strides: ten arcs over two nodes use stride 5, so arc 1 lands at 5 and arc 2 at 1. Seven
        // arcs over three nodes use stride 3, although 7 / 3 is only 2.
        std::vector<int> internal_of;  // per solver arc
        // Start of each node's range in the by-source layout, plus the end. Sources 2, 0, 1, 0 put
        // arcs 1 and 3 at positions 0 and 1, arc 2 at 2 and arc 0 at 3, giving 0, 2, 3, 4. The
        // mixing option has no influence on this layout.
        std::vector<int> first_out;    // empty: not checked
    };
    const std::vector<CASE> cases = {
        {"mixed, skip 5", 2, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, false, true, {0, 5, 1, 6, 2, 7, 3, 8, 4, 9}, {}},
        {"mixed, skip 3", 3, {0, 1, 2, 0, 1, 2, 0}, false, true, {0, 3, 6, 1, 4, 2, 5}, {}},
        {"by source", 3, {2, 0, 1, 0}, true, true, {3, 0, 2, 1}, {0, 2, 3, 4}},
        {"by source, mixing off", 3, {2, 0, 1, 0}, true, false, {3, 0, 2, 1}, {0, 2, 3, 4}},
        {"by source, one node", 1, {0, 0}, true, true, {0, 1}, {0, 2}},
        {"as added, mixing off", 3, {2, 0, 1, 0}, false, false, {0, 1, 2, 3}, {}},
        {"as added, one node", 1, {0, 0, 0}, false, true, {0, 1, 2}, {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_OPTION mixing(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_ARC_MIXING, c.mixing_option);
        NS8 ns(m_empty);
        fill(ns, c.nodes, arcs_from(c.nodes, c.sources));
        ns.reset(c.by_source);
        for (size_t k = 0; k < c.sources.size(); ++k) {
            const int i = ns._internal_arc_of[k];
            EXPECT_EQ(i, c.internal_of[k]) << "arc " << k;
            // The arc's data must have moved with it: the source found at the internal position is
            // the one the arc was added with.
            EXPECT_EQ(ns._source[i], c.sources[k]);
        }
        // The solve goes without solver arc ids by internal arc.
        EXPECT_TRUE(ns._solver_arc_of.empty());
        if (!c.first_out.empty()) {
            EXPECT_EQ(ns._first_out, c.first_out);
        }
    }
}

TEST_F(LemonSolvers, ArcEndsOutsideTheNodesAreInternalErrors)
{
    NS8 by_source(m_empty);
    // Source 5 lies beyond the solver's three nodes. Collecting arcs node by node finds one of the
    // two, so the final count does not match.
    fill(by_source, 3, arcs_from(6, {0, 5}));
    EXPECT_EQ(rtm_internal_error([&] { by_source.reset(true); }), "cnt == _arc_num");

    NS8 mixed(m_empty);
    // The mixed layout never groups by node, so it has to check each source itself; here arc 3
    // starts at node 4 of a three-node solver.
    fill(mixed, 3, arcs_from(3, {0, 1, 2, 4}));
    EXPECT_EQ(rtm_internal_error([&] { mixed.reset(false); }), "_arc_source[k] < _node_num");

    NS8 ns(m_empty);
    fill(ns, 3, arcs_from(3, {0, 1}));
    ns.reset(false);
    EXPECT_EQ(rtm_internal_error([&] { ns.decrease_capacity(7, 0); }), "arc < _arc_capacity.size()");
    // 128 is one more than a signed char can hold. The cost is passed as a long and checked
    // against the narrow type before it is stored.
    EXPECT_EQ(rtm_internal_error([&] { ns.add_arc(0, 1, 128, 1); }), "cost fits the cost type");
}

TEST_F(LemonSolvers, MixingOffStillMixesOnRestructureAndGraphModeKeepsFirstOut)
{
    SCOPED_OPTION mixing(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_ARC_MIXING, false);
    NS8 ns(m_empty);
    fill(ns, 2, arcs_from(2, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}));
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    // With mixing off arc 1 stays at position 1. The restructure below applies the stride of 5
    // regardless of the option and moves it to position 5.
    EXPECT_EQ(ns._internal_arc_of[1], 1);
    ns.restructure();
    EXPECT_EQ(ns._internal_arc_of[1], 5);

    lemon::SmartDigraph g;
    g.addNode();
    g.addNode();
    NS64 graph_mode(g);
    // The recognisable values show that reset() leaves _first_out alone when the solver works on a
    // graph with nodes; a by-source layout would have replaced them.
    graph_mode._first_out = {7, 7};
    graph_mode.reset(true);
    EXPECT_EQ(graph_mode._first_out, (std::vector<int>{7, 7}));
}

TEST_F(LemonSolvers, DecreaseCapacityNeverGoesBelowTheFlow)
{
    // 0 -> 1 (cost -1, cap 5) and the way back 1 -> 0 (cost 0, cap 10): the
    // negative arc saturates at 5 and the way back carries 5 in the tree.
    LEMON_REF_PROBLEM p;
    p.num_nodes = 2;
    p.source = {0, 1, 0};
    p.target = {1, 0, 1};
    p.cost = {-1, 0, 3};
    p.capacity = {5, 10, 4};
    struct CASE
    {
        int arc;
        long request;
        long answer;
    };
    // Arc 1 is a tree arc with flow 5: a request of 2 is raised to 6, one above the flow, while 9
    // is granted. Arc 0 sits full at its upper bound, so it may go down to its flow of 5. Arc 2
    // carries nothing and may drop to 0.
    const std::vector<CASE> cases = {{1, 2, 6}, {1, 9, 9}, {0, 2, 5}, {2, 0, 0}};
    for (const CASE& c : cases) {
        NS8 ns(m_empty);
        fill(ns, 2, p);
        RTM_LEMON_STATS stats;
        ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
        // The expected answers depend on this very basis, so its flow and tree arc are asserted
        // before the capacity is touched.
        ASSERT_EQ(ns._flow[ns._internal_arc_of[0]], 5);
        ASSERT_EQ(ns._state[ns._internal_arc_of[1]], NS8::STATE_TREE);
        EXPECT_EQ(ns.decrease_capacity(c.arc, c.request), c.answer) << "arc " << c.arc << " request " << c.request;
        EXPECT_EQ(ns._arc_capacity[c.arc], c.answer);
    }
}

TEST_F(LemonSolvers, AdditionalArcsJoinAtTheWarmRestart)
{
    LEMON_REF_PROBLEM p = arcs_from(3, {0, 1, 2});
    NS8 ns(m_empty);
    fill(ns, 3, p);
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    // Ids continue after the three existing arcs, yet _arc_num stays at 3. The new arcs are
    // counted separately until a warm restart merges them into the layout.
    EXPECT_EQ(ns.add_additional_arc(1, 0, -2, 3), 3);
    EXPECT_EQ(ns.add_additional_arc(2, 1, -1, 2), 4);
    EXPECT_EQ(ns._arc_num, 3);
    EXPECT_EQ(ns._additional_arc_num, 2);

    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel);
        NS8 warm(m_empty);
        fill(warm, 3, p);
        ASSERT_EQ(solve(warm, parallel ? 5 : 0, stats), NS8::OPTIMAL);
        warm.add_additional_arc(1, 0, -2, 3);
        warm.add_additional_arc(2, 1, -1, 2);
        ASSERT_EQ(warm.runContinuation("NS", stats, m_perf, parallel, false, 0), NS8::OPTIMAL);
        EXPECT_EQ(warm._arc_num, 5);
        EXPECT_EQ(warm._additional_arc_num, 0);
        // The reference problem appends the same arcs in the same order, so flows compare index by
        // index. The cycle 0 -> 1 -> 0 now costs 1 - 2 = -1 and has room for 3 units, which lowers
        // the optimum from 0 to -3.
        LEMON_REF_PROBLEM all = p;
        all.source.insert(all.source.end(), {1, 2});
        all.target.insert(all.target.end(), {0, 1});
        all.cost.insert(all.cost.end(), {-2, -1});
        all.capacity.insert(all.capacity.end(), {3, 2});
        const LEMON_REF_RESULT ref = lemon_ref_network_simplex(all, 0);
        EXPECT_TRUE(optimal(all, ns_flows(warm), ns_potentials(warm), ref.total_cost));
    }
}

TEST_F(LemonSolvers, SavedBasisNeedsExactlyOneTreeArcPerNode)
{
    NS8 ns(m_empty);
    fill(ns, 3, arcs_from(3, {0, 1, 2}));
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    NS8::SavedState st(ns._node_num);
    // The tree spans the nodes and the root, so it has exactly _node_num arcs. Taking the tree arc
    // of node 0 out gives one too few; putting an extra arc in gives one too many.
    for (signed char broken : {NS8::STATE_LOWER, NS8::STATE_TREE}) {
        const int victim = broken == NS8::STATE_LOWER ? ns._pred[0] : ns._arc_num + 2;
        const signed char old = ns._state[victim];
        // An arc that already has the wanted state cannot break the count, so there is nothing to
        // test with it.
        if (old == broken) continue;
        ns._state[victim] = broken;
        EXPECT_EQ(rtm_internal_error([&] { ns.save(st); }), "tree_arcs == _node_num");
        // The old state goes back so that the next case starts from an intact basis.
        ns._state[victim] = old;
    }
}

TEST_F(LemonSolvers, RestructureMovesArcsOnly)
{
    const LEMON_REF_PROBLEM p = random_problem(7, 12, 60, 9, false);
    // Mixing is off for the first layout, so that the restructure, which mixes anyway, has arcs to
    // move.
    SCOPED_OPTION mixing(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_ARC_MIXING, false);
    NS8 ns(m_empty);
    fill(ns, p.num_nodes, p);
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    const std::vector<long> flows = ns_flows(ns);
    const std::vector<signed char> pi(ns._pi.begin(), ns._pi.end());
    std::vector<int> states, internal;
    for (int k = 0; k < ns._arc_num; ++k) {
        states.push_back(ns._state[ns._internal_arc_of[k]]);
        internal.push_back(ns._internal_arc_of[k]);
    }
    ns.restructure();
    std::vector<int> states_after, internal_after;
    for (int k = 0; k < ns._arc_num; ++k) {
        states_after.push_back(ns._state[ns._internal_arc_of[k]]);
        internal_after.push_back(ns._internal_arc_of[k]);
    }
    EXPECT_EQ(ns_flows(ns), flows);
    EXPECT_EQ(std::vector<signed char>(ns._pi.begin(), ns._pi.end()), pi);
    EXPECT_EQ(states_after, states);
    // Guards the test itself: had no arc changed its position, the equalities above would show
    // nothing.
    EXPECT_NE(internal_after, internal);
    EXPECT_EQ(ns.runContinuation("NS", stats, m_perf, false, false, 0), NS8::OPTIMAL);
    // The count includes the final search that finds no entering arc, so 1 means that no pivot was
    // made.
    EXPECT_EQ(stats.num_pivots, 1);
}

TEST_F(LemonSolvers, PivotLimitAndStatistics)
{
    const LEMON_REF_PROBLEM p = random_problem(3, 10, 50, 9, false);
    struct CASE
    {
        bool use_limit;
        int limit;
        NS8::ProblemType result;
    };
    // A limit of 0 is a real limit and stops the solve, while -1 means no limit even with
    // use_limit set. Without use_limit the value is ignored.
    for (const CASE& c :
         std::vector<CASE>{{true, 0, NS8::PIVOT_LIMIT}, {true, -1, NS8::OPTIMAL}, {false, 0, NS8::OPTIMAL}}) {
        NS8 ns(m_empty);
        fill(ns, p.num_nodes, p);
        RTM_LEMON_STATS stats;
        EXPECT_EQ(solve(ns, 0, stats, c.use_limit, c.limit), c.result) << c.use_limit << " " << c.limit;
        if (c.result == NS8::PIVOT_LIMIT) {
            // The reported count is 2 under a limit of 0, so it must not be taken for the limit
            // itself.
            EXPECT_EQ(stats.num_pivots, 2);
        }
    }

    // Optimal from the start: one search over every arc.
    NS8 ns(m_empty);
    // All four arcs cost 1, so zero flow is optimal and a single search looks at each arc once: 4
    // arcs over 1 counted pivot gives 4.00.
    fill(ns, 3, arcs_from(3, {0, 1, 2, 0}));
    RTM_LEMON_STATS stats;
    msg_clear_records();
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    EXPECT_TRUE(rtm_logged("NS: Number of pivots: 1"));
    EXPECT_TRUE(rtm_logged("NS: Number of arcs searched per pivot: 4.00"));
    EXPECT_EQ(stats.num_pivots, 1);
    EXPECT_EQ(stats.arcs_searched_per_pivot, 4.0);
    EXPECT_EQ(stats.num_nodes, 3);
    EXPECT_EQ(stats.num_arcs, 4);

    // Rules 1 to 4 neither fill the statistics nor log them. A pivot count of 0 after one of them
    // does not mean that nothing was pivoted.
    for (int rule = 1; rule <= 4; ++rule) {
        NS8 other(m_empty);
        fill(other, p.num_nodes, p);
        RTM_LEMON_STATS zero;
        msg_clear_records();
        EXPECT_EQ(solve(other, rule, zero), NS8::OPTIMAL);
        EXPECT_EQ(zero.num_pivots, 0) << rule;
        EXPECT_EQ(zero.num_arcs, 0) << rule;
        EXPECT_TRUE(lines_with("Number of pivots").empty()) << rule;
    }
}

TEST_F(LemonSolvers, PotentialCheckKeepsPotentialsNearTheHost)
{
    struct CASE
    {
        signed char host;
        signed char other;
        bool ok;
        std::vector<int> after;  // host, other, root
    };
    // All potentials move by the amount that brings the host to 0. For -40 and 60 the shift is
    // +40, giving 0 and 100, and the root goes from 0 to 40. The refused cases would need -110 -
    // 20 = -130 and 90 + 40 = 130, both outside a signed char.
    const std::vector<CASE> cases = {
        {20, -110, false, {20, -110, 0}},
        {-40, 60, true, {0, 100, 40}},
        {-40, -100, true, {0, -60, 40}},
        {-40, 90, false, {}},
    };
    for (const CASE& c : cases) {
        NS8 ns(m_empty);
        fill(ns, 2, arcs_from(2, {0, 1}));
        ns.reset(false);
        ASSERT_TRUE(ns.init());
        ns._pi[0] = c.host;
        ns._pi[1] = c.other;
        ns._pi[2] = 0;
        EXPECT_EQ(ns.normalizePotentials(), c.ok) << int(c.host) << " " << int(c.other);
        if (!c.after.empty()) {
            EXPECT_EQ((std::vector<int>{ns._pi[0], ns._pi[1], ns._pi[2]}), c.after);
        }
    }
    // The check runs every interval pivots, and never for the 16-bit solver.
    SCOPED_OPTION every(RTM_CFG::RTM_FLOW_RETIMER_RUNTIME_DATATYPE_CHECK_THRESHOLD, 1);
    SCOPED_OPTION bound(RTM_CFG::RTM_FLOW_RETIMER_OVERFLOW_COST_BOUND, 0);
    const LEMON_REF_PROBLEM p = random_problem(5, 8, 40, 9, false);
    NS8 ns8(m_empty);
    fill(ns8, p.num_nodes, p);
    NS16 ns16(m_empty);
    fill(ns16, p.num_nodes, p);
    RTM_LEMON_STATS stats;
    // With a check after each pivot and a bound of 0 the 8-bit solver gives up. The 16-bit solver
    // solves the same problem under the same options, since it does not check.
    EXPECT_EQ(solve(ns8, 0, stats), NS8::POTENTIAL_OVERFLOW);
    EXPECT_EQ(solve(ns16, 0, stats), NS16::OPTIMAL);
    // An interval of 0 switches the check off. The bound of 0 is still in force, so the optimal
    // result below shows that it was not consulted.
    SCOPED_OPTION never(RTM_CFG::RTM_FLOW_RETIMER_RUNTIME_DATATYPE_CHECK_THRESHOLD, 0);
    NS8 unchecked(m_empty);
    fill(unchecked, p.num_nodes, p);
    EXPECT_EQ(solve(unchecked, 0, stats), NS8::OPTIMAL);
}

TEST_F(LemonSolvers, ParallelListRuleBlocksCandidatesAndPhases)
{
    // Block ranges.
    SCOPED_OPTION block(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 62000);
    for (int arcs : {150000, 50000}) {
        NS8 ns(m_empty);
        // Setting the number of searched arcs directly tests the division into blocks without
        // building that many arcs. 150000 / 62000 gives 2 blocks; 50000 is less than one block and
        // still gets 1.
        ns._search_arc_num = arcs;
        RTM_LEMON_STATS stats;
        NS8::ParallelListPivotRule rule(ns, "NS", stats, 62000);
        EXPECT_EQ(rule._block_num, arcs == 150000 ? 2 : 1);
    }

    // Candidates 3, 7 and 12 of one block are tried largest first.
    {
        SCOPED_OPTION mixing(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_ARC_MIXING, false);
        LEMON_REF_PROBLEM p = arcs_from(4, std::vector<int>(14, 0));
        // With mixing off, internal positions equal the arc numbers, so these three arcs of cost
        // -1 are the eligible ones at positions 3, 7 and 12.
        for (int k : {3, 7, 12}) p.cost[k] = -1;
        NS8 ns(m_empty);
        fill(ns, 4, p);
        ns.reset(false);
        ASSERT_TRUE(ns.init());
        RTM_LEMON_STATS stats;
        NS8::ParallelListPivotRule rule(ns, "NS", stats, 62000);
        // No pivot is made between the calls, so the later ones work through the remaining
        // candidates. The size limit ends the loop after three.
        std::vector<int> order;
        while (rule.findParallel() && order.size() < 3) order.push_back(ns.in_arc);
        EXPECT_EQ(order, (std::vector<int>{12, 7, 3}));
    }

    NS8 host3(m_empty);
    fill(host3, 4, arcs_from(4, {0, 1, 2, 3}));
    host3.reset(true);
    ASSERT_TRUE(host3.init());
    // Any host but node 0 must be refused by the parallel rule, here with the last of the four
    // nodes.
    host3._host_node = 3;
    RTM_LEMON_STATS stats;
    EXPECT_EQ(rtm_internal_error([&] { host3.start_parallel_list_pivot_rule("NS", stats, false, 0, false); }),
              "_host_node == 0");

    // A sequential limit of 4 switches to the parallel phase; the result is
    // optimal and the pivots do not depend on the thread count.
    const LEMON_REF_PROBLEM p = random_problem(11, 20, 200, 9, false);
    SCOPED_OPTION seq(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_SEQUENTIAL_PIVOT_LIMIT, 4);
    // Blocks of 30 split the problem's arcs, at most 200, into several blocks, so the parallel
    // phase has work to divide.
    SCOPED_OPTION small_blocks(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 30);
    const LEMON_REF_RESULT ref = lemon_ref_network_simplex(p, 0);
    std::vector<int> pivots;
    // The 1 stands for an arena with a single thread, the 0 for the automatic thread count.
    for (int threads : {1, 0}) {
        NS8 ns(m_empty);
        fill(ns, p.num_nodes, p);
        msg_clear_records();
        tbb::task_arena arena(threads == 1 ? 1 : tbb::task_arena::automatic);
        RTM_LEMON_STATS s;
        arena.execute([&] { EXPECT_EQ(solve(ns, 5, s), NS8::OPTIMAL); });
        pivots.push_back(s.num_pivots);
        EXPECT_TRUE(optimal(p, ns_flows(ns), ns_potentials(ns), ref.total_cost));
        const std::vector<std::string> lines = rtm_channel_lines();
        // Index of the first logged line that starts with prefix, or -1. rfind with position 0 can
        // match at the start of the line only.
        const auto at = [&lines](const std::string& prefix) {
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind(prefix, 0) == 0) return int(i);
            return -1;
        };
        const int hit = at("NS: Hit the sequential pivot limit of 4, switching to the parallel phase");
        // The switch must have happened, or the next two checks would compare against -1 + 1 and
        // -1 + 2. The three messages have to follow one another directly.
        ASSERT_GE(hit, 0);
        EXPECT_EQ(at("NS: First phase took "), hit + 1);
        EXPECT_EQ(at("NS: Switching to parallel mode"), hit + 2);
    }
    // Equal counts for one and for many threads mean that the choice of the entering arc does not
    // depend on which thread finishes first.
    EXPECT_EQ(pivots[0], pivots[1]);

    // A block size below 1 is rejected before pivoting.
    SCOPED_OPTION zero(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 0);
    NS8 ns(m_empty);
    fill(ns, p.num_nodes, p);
    EXPECT_EQ(rtm_internal_error([&] { solve(ns, 5, stats); }), "RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE >= 1");
}

TEST_F(LemonSolvers, WarmRestartWithNothingChangedMakesNoPivot)
{
    const LEMON_REF_PROBLEM p = random_problem(2, 10, 60, 9, false);
    NS8 ns(m_empty);
    fill(ns, p.num_nodes, p);
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    const std::vector<long long> pi = ns_potentials(ns);
    msg_clear_records();
    // A pivot limit of 0 is in force here, yet the result is OPTIMAL and not PIVOT_LIMIT: the
    // basis is already optimal, and the one pivot counted is the closing search.
    EXPECT_EQ(ns.runContinuation("NS", stats, m_perf, false, true, 0), NS8::OPTIMAL);
    EXPECT_TRUE(rtm_logged("NS: Number of pivots: 1"));
    EXPECT_EQ(ns_potentials(ns), pi);

    // Warm: flow left on an artificial arc does not make it infeasible.
    ns._flow[ns._arc_num] = 3;
    EXPECT_EQ(ns.runContinuation("NS", stats, m_perf, false, false, 0), NS8::OPTIMAL);
}

// The first-eligible search tests its arcs in blocks: the arc it finds is the
// first eligible one of the range wherever the eligible arcs lie, also where
// a range ends inside a block or starts past an eligible arc of one.
TEST_F(LemonSolvers, FirstEligibleSearchFindsTheFirstEligibleArc)
{
    using RULE = NS8::FirstEligiblePivotRule;
    const int n = 200;
    NS8 ns(m_empty);
    fill(ns, n, random_problem(7, n, 30 * n, 3, false));
    ns.reset(false);
    ASSERT_TRUE(ns.init());
    const int m = ns._search_arc_num;
    // The positions chosen below go up to 3001 and must exist. Dropped self loops make the number
    // of arcs vary, hence the assertion.
    ASSERT_GT(m, 3001);
    // Only the chosen arcs are eligible: at their lower bound with a
    // negative cost, or at their upper bound with a positive one.
    std::fill(ns._pi.begin(), ns._pi.end(), 0);
    // Tree arcs are never eligible, so this switches all arcs off before the chosen ones are
    // switched on. With all potentials 0, an arc's reduced cost is simply its cost.
    std::fill(ns._state.begin(), ns._state.begin() + m, NS8::STATE_TREE);
    // Includes neighbours (203 and 204, 3000 and 3001) and the very last arc. The list is
    // ascending, which first_chosen relies on to return the smallest match.
    const std::vector<int> chosen = {100, 203, 204, 1400, 3000, 3001, m - 1};
    for (size_t k = 0; k < chosen.size(); ++k) {
        ns._state[chosen[k]] = k % 2 == 0 ? NS8::STATE_LOWER : NS8::STATE_UPPER;
        ns._cost[chosen[k]] = k % 2 == 0 ? -1 : 2;
    }
    const RULE rule(ns);
    // A plain scan to compare with. Like scanEligible, it returns the end of the range when
    // nothing in it is eligible.
    const auto first_chosen = [&](int first, int last) {
        for (const int e : chosen)
            if (e >= first && e < last) return e;
        return last;
    };
    // The ranges are half-open. {0, 100} stops just before the eligible arc 100 and must give 100
    // as its end, meaning none found; {95, 101} has that arc as its last element; {101, 200}
    // contains none.
    std::vector<std::pair<int, int>> ranges = {{0, m},     {0, 100},  {95, 101}, {96, 100},  {99, 117},
                                               {101, 200}, {93, 109}, {0, 204},  {m - 1, m}, {m - 9, m - 1}};
    // Starting right after a chosen arc must not report that arc again. For the last arc the range
    // is {m, m}, which is empty.
    for (const int e : chosen) ranges.push_back({e + 1, m});
    for (const int first : {1, 205, 1399, 3002}) {
        ranges.push_back({first, m});
        ranges.push_back({first, m - 1});
    }
    for (const auto& [first, last] : ranges)
        EXPECT_EQ(rule.scanEligible(first, last), first_chosen(first, last)) << first << " " << last;
}

// Once its searches have gone round the arcs twice, the warm solve of the
// first eligible rule skips the arcs it knows to be ineligible: pivot for
// pivot it is the plain rule's solve on the same layout (flows, states,
// potentials, tree, pivots and arcs searched), round after round of
// capacity changes and additional arcs.
TEST_F(LemonSolvers, WarmFirstEligibleSolveSkipsOnlyIneligibleArcs)
{
    int skipping_rounds = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        const int n = 300;
        const LEMON_REF_PROBLEM p = random_problem(seed + 60, n, n * 10, 3, false);
        NS8 skipping(m_empty), plain(m_empty);
        RTM_LEMON_STATS skipping_stats, plain_stats;
        for (NS8* ns : {&skipping, &plain}) fill(*ns, n, p);
        ASSERT_EQ(solve(skipping, 0, skipping_stats), NS8::OPTIMAL);
        ASSERT_EQ(solve(plain, 0, plain_stats), NS8::OPTIMAL);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            for (NS8* ns : {&skipping, &plain}) {
                // The start moves with the round, so each round changes other arcs. Both solvers
                // hold the same basis, so the same request gives them the same new capacity.
                for (int k = n + round; k < ns->_arc_num; k += 3) ns->decrease_capacity(k, ns->_arc_capacity[k] / 3);
                // Arcs running backwards at cost -3 are attractive and force the warm solve to
                // pivot.
                for (int k = round; k + 7 < n; k += 5) ns->add_additional_arc(k + 7, k, -3, 4);
            }
            ASSERT_EQ(skipping.runContinuation("NS", skipping_stats, m_perf, false, false, 0), NS8::OPTIMAL);
            // The comparison solver does the layout by hand and names the plain rule as template
            // argument, which bypasses the skipping that runContinuation would use. The final true
            // marks the start as warm.
            plain.layOutForContinuation(false);
            ASSERT_EQ(plain.start<NS8::FirstEligiblePivotRule>("NS", plain_stats, false, 0, true), NS8::OPTIMAL);
            EXPECT_EQ(skipping_stats.num_pivots, plain_stats.num_pivots);
            EXPECT_EQ(skipping_stats.arcs_searched_per_pivot, plain_stats.arcs_searched_per_pivot);
            EXPECT_EQ(ns_basis(skipping), ns_basis(plain));
            // Pivots times arcs searched per pivot is the total number of arcs searched. Above
            // three times the number of arcs, the search has been round more than twice, and
            // skipping has begun.
            if (skipping_stats.num_pivots * skipping_stats.arcs_searched_per_pivot > 3.0 * skipping._arc_num)
                ++skipping_rounds;
        }
    }
    // The skipping took over in most rounds.
    EXPECT_GE(skipping_rounds, 6);
}

TEST_F(LemonSolvers, CostScalingChanges)
{
    lemon::SmartDigraph g;
    const auto a = g.addNode(), b = g.addNode();
    const auto arc = g.addArc(a, b);
    lemon::SmartDigraph::ArcMap<long> cost(g, 3), cap(g, 4);
    lemon::SmartDigraph::NodeMap<long> supply(g, 0);
    CS cs(g, &m_perf);
    cs.costMap(cost).upperMap(cap).supplyMap(supply);
    EXPECT_EQ(rtm_internal_error([&] { cs.run("CS", CS::PARTIAL_AUGMENT, 1); }),
              "The scaling factor must be at least 2 (factor >= 2)");

    msg_clear_records();
    // With supplies of 0 and a positive arc cost nothing flows, and the phase summary is still
    // logged exactly once.
    EXPECT_EQ(cs.run("CS", CS::PARTIAL_AUGMENT, 16), CS::OPTIMAL);
    EXPECT_EQ(cs.flow(arc), 0);
    EXPECT_EQ(lines_with("CS: Number of phases: ").size(), 1u);

    // The supplies now add up to -2. This solver takes balanced supplies only and treats anything
    // else as an internal error.
    supply[a] = -2;
    cs.supplyMap(supply);
    EXPECT_EQ(rtm_internal_error([&] { cs.run("CS", CS::PARTIAL_AUGMENT, 16); }), "_sum_supply == 0");

    // Nodes without any arc are a valid problem: the run is optimal and logs its phase summary
    // like any other.
    lemon::SmartDigraph lone;
    lone.addNode();
    lone.addNode();
    CS no_arcs(lone, &m_perf);
    msg_clear_records();
    EXPECT_EQ(no_arcs.run("CS", CS::PARTIAL_AUGMENT, 16), CS::OPTIMAL);
    EXPECT_EQ(lines_with("CS: Number of phases: ").size(), 1u);
}

TEST_F(LemonSolvers, IncrementalCostScalingEdges)
{
    {
        ICS one;
        one.add_node();
        EXPECT_EQ(one.run("ICS", ICS::PARTIAL_AUGMENT, 16, false), ICS::OPTIMAL);
        // Without arcs of its own, the node still has an arc to the root and the root one back, so
        // the ranges are 0..1 and 1..2.
        EXPECT_EQ(one._first_out, (std::vector<int>{0, 1, 2}));
    }
    {
        ICS s;
        s.add_node();
        s.add_node();
        s.add_arc(0, 1, 2, 5);
        s.reset(true);
        // Node 1 has no out-arcs but its backward arc and its root arc;
        // both nodes own a root arc from the root.
        EXPECT_EQ(s._first_out, (std::vector<int>{0, 2, 4, 6}));
        EXPECT_EQ(s._target[1], s._root);
        EXPECT_EQ(s._target[3], s._root);
    }
    {
        ICS pos;
        pos.add_node();
        pos.add_node();
        // A supply of 1 with nothing to absorb it is answered with INFEASIBLE here, not with an
        // internal error.
        pos._supply[0] = 1;
        EXPECT_EQ(pos.run("ICS", ICS::PARTIAL_AUGMENT, 16, true), ICS::INFEASIBLE);
        ICS neg;
        neg.add_node();
        neg.add_node();
        // The lone arc closes no cycle, yet a negative cost without a capacity limit is enough for
        // UNBOUNDED.
        neg.add_arc(0, 1, -1, ICS::INF);
        EXPECT_EQ(neg.run("ICS", ICS::PARTIAL_AUGMENT, 16, true), ICS::UNBOUNDED);
        EXPECT_EQ(rtm_internal_error([&] { neg.run("ICS", ICS::PARTIAL_AUGMENT, 1, true); }),
                  "The scaling factor must be at least 2 (factor >= 2)");
    }
    {
        const LEMON_REF_PROBLEM p = random_problem(4, 8, 30, 9, true);
        ICS s;
        fill(s, p.num_nodes, p);
        for (int u = 0; u < p.num_nodes; ++u) s._supply[u] = p.supply[u];
        // The last argument false lets the run drop the arcs it was given once they are laid out.
        // Pass true when arcs are to be added and the solver run again.
        ASSERT_EQ(s.run("ICS", ICS::PARTIAL_AUGMENT, 16, false), ICS::OPTIMAL);
        EXPECT_TRUE(s._arc_source.empty());
        EXPECT_TRUE(s._arc_cost.empty());
        // The number of arcs survives the release, so flows can still be read by arc index.
        EXPECT_EQ(s._arc_num, int(p.source.size()));
    }
}

TEST_F(LemonSolvers, IncrementalCostScalingKeepEqualsAFreshSolver)
{
    LEMON_REF_PROBLEM p = random_problem(9, 10, 40, 9, true);
    ICS kept;
    fill(kept, p.num_nodes, p);
    for (int u = 0; u < p.num_nodes; ++u) kept._supply[u] = p.supply[u];
    // Keeping the input with true is what allows arcs to be added below and the second run to see
    // old and new arcs together.
    ASSERT_EQ(kept.run("ICS", ICS::PARTIAL_AUGMENT, 16, true), ICS::OPTIMAL);
    for (int k = 0; k < 5; ++k) {
        p.source.push_back(k);
        p.target.push_back(k + 3);
        p.cost.push_back(-k);
        p.capacity.push_back(4);
        kept.add_arc(k, k + 3, -k, 4);
    }
    ASSERT_EQ(kept.run("ICS", ICS::PARTIAL_AUGMENT, 16, true), ICS::OPTIMAL);
    ICS fresh;
    fill(fresh, p.num_nodes, p);
    for (int u = 0; u < p.num_nodes; ++u) fresh._supply[u] = p.supply[u];
    ASSERT_EQ(fresh.run("ICS", ICS::PARTIAL_AUGMENT, 16, true), ICS::OPTIMAL);
    // Equal flows arc by arc are a stronger demand than equal cost: the second run may not be
    // influenced by the first one's result.
    for (int a = 0; a < kept._arc_num; ++a) EXPECT_EQ(kept.flow(a), fresh.flow(a)) << a;
    // A node added after a run takes the slot the run gave the root.
    EXPECT_EQ(kept.add_node(), p.num_nodes);
    // The new node's supply entry must be appended behind the real nodes without shifting them,
    // and the potentials of the last run must stay readable.
    EXPECT_EQ(kept._supply.size(), size_t(p.num_nodes + 1));
    EXPECT_EQ(kept._supply[p.num_nodes - 1], p.supply[p.num_nodes - 1]);
    for (int u = 0; u < p.num_nodes; ++u) EXPECT_EQ(kept.potential(u), fresh.potential(u)) << u;

    // Large enough that the global update's scan splits into several tasks.
    const LEMON_REF_PROBLEM big = random_problem(31, 400, 6000, 50, true);
    // Solves the large problem once and returns flows, potentials and the number of passes. The
    // pass count is included so that the course of the solve is compared and not just its result.
    const auto single = [&big] {
        ICS s;
        fill(s, big.num_nodes, big);
        for (int u = 0; u < big.num_nodes; ++u) s._supply[u] = big.supply[u];
        EXPECT_EQ(s.run("ICS", ICS::PARTIAL_AUGMENT, 2, true), ICS::OPTIMAL);
        std::vector<long long> r;
        for (int a = 0; a < s._arc_num; ++a) r.push_back(s.flow(a));
        for (int u = 0; u < big.num_nodes; ++u) r.push_back(s.potential(u));
        r.push_back((long long)s.num_passes());
        return r;
    };
    std::vector<long long> one, all;
    // One run is confined to a single thread and the other uses the default arena; both must agree
    // in every value.
    tbb::task_arena(1).execute([&] { one = single(); });
    all = single();
    EXPECT_EQ(one, all);
}

// Every solver on generated problems gives LEMON's optimal cost with a
// feasible flow, complementary slackness and primal = dual.
TEST_F(LemonSolvers, EverySolverMatchesLemonOnGeneratedProblems)
{
    // The problems are small, with at most 180 arcs, so the block size and the sequential limit
    // are lowered far enough for the parallel rule to reach its parallel phase.
    SCOPED_OPTION blocks(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 40);
    SCOPED_OPTION seq(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_SEQUENTIAL_PIVOT_LIMIT, 20);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const int n = 6 + int(seed) * 2;
        // Circulations whose costs fit 8 bits, for every solver.
        const LEMON_REF_PROBLEM circ = random_problem(seed, n, n * 6, 3, false);
        // The reference supplies only the optimal cost. Optimal flows need not be unique, so each
        // solver's flow is verified on its own terms by optimal().
        const LEMON_REF_RESULT ref = lemon_ref_network_simplex(circ, 2);
        ASSERT_EQ(ref.status, 1);
        // Rules 0 to 4 are the ones LEMON has as well; 5 is the parallel list rule.
        for (int rule = 0; rule <= 5; ++rule) {
            SCOPED_TRACE(rule);
            NS8 ns8(m_empty);
            fill(ns8, n, circ);
            RTM_LEMON_STATS stats;
            ASSERT_EQ(solve(ns8, rule, stats), NS8::OPTIMAL);
            EXPECT_TRUE(optimal(circ, ns_flows(ns8), ns_potentials(ns8), ref.total_cost));
            NS16 ns16(m_empty);
            fill(ns16, n, circ);
            ASSERT_EQ(solve(ns16, rule, stats), NS16::OPTIMAL);
            EXPECT_TRUE(optimal(circ, ns_flows(ns16), ns_potentials(ns16), ref.total_cost));

            // Warm: capacity decreases, raises of arcs below their bound (as
            // the flow retimer makes them) and additional arcs, against LEMON
            // on the changed problem. The incremental solvers keep no bounds
            // of their own: the capacities count at the next layout.
            EXPECT_TRUE(ns8._lower.empty() && ns8._upper.empty());
            EXPECT_TRUE(ns16._lower.empty() && ns16._upper.empty());
            LEMON_REF_PROBLEM changed = circ;
            for (int k = n; k < int(circ.source.size()); k += 5) {
                // The solver may grant less of a decrease than requested, to stay at or above the
                // flow. The reference problem must use the returned capacity, or the two would
                // solve different problems.
                changed.capacity[k] = ns16.decrease_capacity(k, circ.capacity[k] / 2);
            }
            for (int k = n + 2; k < int(circ.source.size()); k += 7) {
                // INF + 2 would overflow. An arc at its upper bound has its flow equal to the
                // capacity, and raising that would leave it marked as full when it no longer is.
                if (circ.capacity[k] == INF || ns16._state[ns16._internal_arc_of[k]] == NS16::STATE_UPPER) continue;
                ns16._arc_capacity[k] += 2;
                changed.capacity[k] += 2;
            }
            for (int k = 0; k + 2 < n; k += 3) {
                ns16.add_additional_arc(k + 2, k, -2, 3);
                changed.source.push_back(k + 2);
                changed.target.push_back(k);
                changed.cost.push_back(-2);
                changed.capacity.push_back(3);
            }
            ASSERT_EQ(ns16.runContinuation("NS", stats, m_perf, rule == 5, false, 0), NS16::OPTIMAL);
            const LEMON_REF_RESULT changed_ref = lemon_ref_network_simplex(changed, 0);
            EXPECT_TRUE(optimal(changed, ns_flows(ns16), ns_potentials(ns16), changed_ref.total_cost));
            EXPECT_TRUE(ns16._lower.empty() && ns16._upper.empty());
        }

        // With supplies: the graph-mode simplex and both cost-scaling solvers.
        const LEMON_REF_PROBLEM sup = random_problem(seed + 100, n, n * 6, 1000, true);
        const LEMON_REF_RESULT sup_ref = lemon_ref_network_simplex(sup, 0);
        ASSERT_EQ(sup_ref.status, 1);
        lemon::SmartDigraph g;
        std::vector<lemon::SmartDigraph::Node> nodes;
        std::vector<lemon::SmartDigraph::Arc> arcs;
        for (int u = 0; u < n; ++u) nodes.push_back(g.addNode());
        for (size_t a = 0; a < sup.source.size(); ++a)
            arcs.push_back(g.addArc(nodes[sup.source[a]], nodes[sup.target[a]]));
        lemon::SmartDigraph::ArcMap<long> cost(g), cap(g);
        lemon::SmartDigraph::NodeMap<long> supply(g);
        for (size_t a = 0; a < arcs.size(); ++a) {
            cost[arcs[a]] = sup.cost[a];
            cap[arcs[a]] = sup.capacity[a];
        }
        for (int u = 0; u < n; ++u) supply[nodes[u]] = sup.supply[u];
        const auto read = [&](auto& solver) {
            std::vector<long> f;
            std::vector<long long> pi;
            for (auto a : arcs) f.push_back(solver.flow(a));
            for (auto v : nodes) pi.push_back(solver.potential(v));
            return optimal(sup, f, pi, solver.template totalCost<long long>());
        };
        for (int rule = 0; rule <= 5; ++rule) {
            NS64 ns(g);
            ns.costMap(cost).upperMap(cap).supplyMap(supply);
            ns.reset(rule == 5);
            ASSERT_TRUE(ns.init());
            RTM_LEMON_STATS stats;
            ASSERT_EQ(ns.start(static_cast<NS64::PivotRule>(rule), "NS", stats, false, 0, false), NS64::OPTIMAL);
            EXPECT_TRUE(read(ns)) << "rule " << rule;
            if (rule == 5) {
                // On a graph the parallel rule falls back to the first-eligible rule and says so
                // in the log; the result must be optimal all the same.
                EXPECT_TRUE(rtm_logged("NS: The parallel list pivot rule needs an incremental solver, using the first "
                                       "eligible rule"));
            }
            EXPECT_EQ(ns.totalCost<long long>(), sup_ref.total_cost);
        }
        // Flow, potentials and cost must be valid with the circulation option on as well as off.
        for (bool skip : {true, false}) {
            SCOPED_OPTION circulation(RTM_CFG::RTM_FLOW_RETIMER_SKIP_CIRCULATION, skip);
            CS cs(g, &m_perf);
            cs.costMap(cost).upperMap(cap).supplyMap(supply);
            ASSERT_EQ(cs.run("CS", CS::PARTIAL_AUGMENT, 16), CS::OPTIMAL);
            EXPECT_TRUE(read(cs)) << "skip " << skip;
        }
        ICS ics(&m_perf);
        fill(ics, n, sup);
        for (int u = 0; u < n; ++u) ics._supply[u] = sup.supply[u];
        ASSERT_EQ(ics.run("ICS", ICS::PARTIAL_AUGMENT, 16, false), ICS::OPTIMAL);
        std::vector<long> f;
        std::vector<long long> pi;
        for (int a = 0; a < ics._arc_num; ++a) f.push_back(ics.flow(a));
        for (int u = 0; u < n; ++u) pi.push_back(ics.potential(u));
        EXPECT_TRUE(optimal(sup, f, pi, ics.totalCost<long long>()));
        EXPECT_EQ(ics.totalCost<long long>(), sup_ref.total_cost);
        // The cost recomputed from the flows must agree too, so a mistake in totalCost() cannot
        // hide behind matching numbers.
        EXPECT_EQ(total_of(sup, f), sup_ref.total_cost);
    }
}

// A solver whose layout is released after each solve restarts warm (and
// solves afresh) exactly as one that keeps it: flows, potentials, basis and
// pivot counts, round after round of capacity changes, rebased costs and
// additional arcs; with supplies (first-eligible rule) the basis holds
// artificial arcs, whose sources the release keeps.
TEST_F(LemonSolvers, ReleasedLayoutRestartsAsAKeptOne)
{
    SCOPED_OPTION blocks(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 40);
    SCOPED_OPTION seq(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_SEQUENTIAL_PIVOT_LIMIT, 20);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (int rule : {0, 5}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " rule " << rule);
            const int n = 12 + int(seed) * 3;
            // Supplies are used with rule 0 and even seeds. In the other cases the supply vector
            // is empty and the loop that copies it does nothing.
            const LEMON_REF_PROBLEM p = random_problem(seed + 40, n, n * 6, 3, rule == 0 && seed % 2 == 0);
            NS8 kept(m_empty), released(m_empty);
            RTM_LEMON_STATS kept_stats, released_stats;
            for (NS8* ns : {&kept, &released}) {
                fill(*ns, n, p);
                for (size_t u = 0; u < p.supply.size(); ++u) ns->_supply[u] = p.supply[u];
            }
            ASSERT_EQ(solve(kept, rule, kept_stats), NS8::OPTIMAL);
            ASSERT_EQ(solve(released, rule, released_stats), NS8::OPTIMAL);
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(round);
                released.release_layout();
                // The arc ends, capacities and node ranges are gone now. The edits below must
                // therefore manage with the flows, the states and the arc mapping, which are still
                // there.
                EXPECT_TRUE(released._source.empty() && released._cap.empty() && released._first_out.empty());
                for (NS8* ns : {&kept, &released}) {
                    for (int k = n + round; k < ns->_arc_num; k += 5) ns->decrease_capacity(k, 1);
                    for (int k = n + 2 + round; k < ns->_arc_num; k += 7) {
                        // As above, uncapacitated arcs and arcs at their upper bound are not
                        // raised, because the basis would no longer fit the new capacity.
                        if (ns->_arc_capacity[k] != INF &&
                            ns->_state[ns->_internal_arc_of[k]] != NS8::STATE_UPPER)
                            ns->_arc_capacity[k] += 2;
                    }
                    // Rebasing in the second round alone gives rounds before and after it, so both
                    // original and rebased costs are restarted from.
                    if (round == 1) ns->rebase_costs_on_potentials();
                    for (int k = round; k + 2 < n; k += 4) ns->add_additional_arc(k + 2, k, -2, 3);
                }
                ASSERT_EQ(kept.runContinuation("NS", kept_stats, m_perf, rule == 5, false, 0), NS8::OPTIMAL);
                ASSERT_EQ(released.runContinuation("NS", released_stats, m_perf, rule == 5, false, 0),
                          NS8::OPTIMAL);
                EXPECT_EQ(released_stats.num_pivots, kept_stats.num_pivots);
                EXPECT_EQ(ns_basis(released), ns_basis(kept));
            }
            released.release_layout();
            // After four rounds of changes a fresh solve need not end optimal. Both solvers must
            // give the same answer, and the bases are compared only if it is OPTIMAL.
            const NS8::ProblemType fresh = solve(kept, rule, kept_stats);
            ASSERT_EQ(solve(released, rule, released_stats), fresh);
            if (fresh != NS8::OPTIMAL) continue;
            EXPECT_EQ(released_stats.num_pivots, kept_stats.num_pivots);
            EXPECT_EQ(ns_basis(released), ns_basis(kept));
        }
    }
}

// A warm restart with nothing to pivot (each additional arc runs beside a
// tree arc at its cost, so its reduced cost is 0) re-lays the arcs out and
// leaves every arc's flow and state, every node's potential and tree arc
// where they were, the additional arcs at their lower bounds: with the
// layout kept or released, on the mixed layout and on the by-source one
// that the parallel rule mixes again.
TEST_F(LemonSolvers, WarmRestartWithNothingToPivotKeepsTheBasis)
{
    SCOPED_OPTION blocks(RTM_CFG::RTM_FLOW_RETIMER_NETWORK_SIMPLEX_BLOCK_SIZE, 40);
    // Flow and state by solver arc; potential and tree arc by node (a solver
    // arc id, or -2 - source and the flow for an artificial arc).
    const auto arcs_of = [](const NS8& ns) {
        std::vector<long> r;
        for (int k = 0; k < ns._arc_num; ++k) {
            r.push_back(ns._flow[ns._internal_arc_of[k]]);
            r.push_back(ns._state[ns._internal_arc_of[k]]);
        }
        return r;
    };
    const auto nodes_of = [](const NS8& ns) {
        // Builds the way back from internal position to solver arc, since the solver itself keeps
        // none after a solve. Positions without a solver arc stay at -1.
        std::vector<int> arc_at(ns._source.size(), -1);
        for (int k = 0; k < ns._arc_num; ++k) arc_at[ns._internal_arc_of[k]] = k;
        std::vector<long> r;
        for (int u = 0; u <= ns._node_num; ++u) {
            const int t = ns._pred[u];
            r.push_back(ns._pi[u]);
            if (t < 0) {
                r.push_back(-1);
            } else if (t < ns._arc_num) {
                r.push_back(arc_at[t]);
            } else {
                // Source 0 gives -2, source 1 gives -3, so an artificial arc cannot be mistaken
                // for the root's -1 or for a solver arc id, which is 0 or more.
                r.push_back(-2 - ns._source[t]);
                r.push_back(ns._flow[t]);
            }
        }
        return r;
    };
    const LEMON_REF_PROBLEM p = random_problem(77, 30, 240, 9, false);
    for (int rule : {0, 5}) {
        for (bool released : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "rule " << rule << " released " << released);
            NS8 ns(m_empty);
            fill(ns, p.num_nodes, p);
            RTM_LEMON_STATS stats;
            ASSERT_EQ(solve(ns, rule, stats), NS8::OPTIMAL);
            std::vector<long> arcs = arcs_of(ns);
            const std::vector<long> nodes = nodes_of(ns);
            int added = 0;
            // The additional arcs do not change _arc_num before the restart, so the loop sees just
            // the original arcs.
            for (int k = 0; k < ns._arc_num && added < 6; ++k) {
                if (ns._state[ns._internal_arc_of[k]] != NS8::STATE_TREE) continue;
                ns.add_additional_arc(ns._arc_source[k], ns._arc_target[k], ns._arc_cost[k], 5);
                // The new arcs get the next ids, so their expected flow 0 and lower-bound state go
                // to the end of the list.
                arcs.insert(arcs.end(), {0, NS8::STATE_LOWER});
                ++added;
            }
            // Makes sure the tree held at least six real arcs; with fewer, the test would restart
            // with less than it claims to add.
            ASSERT_EQ(added, 6);
            if (released) ns.release_layout();
            ASSERT_EQ(ns.runContinuation("NS", stats, m_perf, rule == 5, false, 0), NS8::OPTIMAL);
            EXPECT_EQ(arcs_of(ns), arcs);
            // Tree arcs are compared by solver id, because their internal positions may change
            // with the new layout.
            EXPECT_EQ(nodes_of(ns), nodes);
        }
    }
}

TEST_F(LemonSolvers, RebasedCostsKeepTheOptimum)
{
    const LEMON_REF_PROBLEM p = random_problem(21, 10, 50, 3, false);
    NS8 ns(m_empty);
    fill(ns, p.num_nodes, p);
    RTM_LEMON_STATS stats;
    ASSERT_EQ(solve(ns, 0, stats), NS8::OPTIMAL);
    const std::vector<long> flows = ns_flows(ns);
    // The potentials are folded into the costs: each arc's cost becomes its reduced cost and the
    // potentials return to 0. Signs of the reduced costs stay the same, so the flow remains
    // optimal.
    ns.rebase_costs_on_potentials();
    for (int u = 0; u <= ns._node_num; ++u) EXPECT_EQ(ns._pi[u], 0);
    EXPECT_EQ(ns.runContinuation("NS", stats, m_perf, false, false, 0), NS8::OPTIMAL);
    EXPECT_EQ(ns_flows(ns), flows);

    NS8 hard(m_empty);
    hard.add_node();
    hard.add_node();
    hard.add_arc(0, 1, 1, INF);
    hard.add_arc(1, 0, -1, 1);
    ASSERT_EQ(solve(hard, 0, stats), NS8::OPTIMAL);
    // A forged potential of 5 pushes the reduced cost of the arc 0 -> 1, which is 1 + pi(0) - 5,
    // below zero. That arc has no capacity limit, and a negative cost on it cannot be taken over
    // as a new cost.
    hard._pi[1] = 5;
    EXPECT_EQ(rtm_internal_error([&] { hard.rebase_costs_on_potentials(); }),
              "!(_original_cost[i] < 0 && _upper[i] == INF)");
}

TEST_F(LemonSolvers, IncrementalLayoutHoldsExactlyTheArtificialArcs)
{
    // Supplies that balance take one artificial arc per node; a surplus of
    // demand (GEQ) takes a second one per supplying node. The supplies are
    // set before the layout or between it and init().
    struct CASE
    {
        const char* what;
        int demand;  // added to the last node's supply
        bool after_reset;
    };
    const std::vector<CASE> cases = {
        {"balanced", 0, false},
        {"surplus of demand", -7, false},
        {"surplus of demand, set after the layout", -7, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        LEMON_REF_PROBLEM p = random_problem(41, 12, 60, 9, true);
        // Applied after the supplies were balanced, so -7 makes the whole sum -7 and leaves demand
        // that the supplies cannot cover.
        p.supply.back() += c.demand;
        const LEMON_REF_RESULT ref = lemon_ref_network_simplex(p, 0);
        ASSERT_EQ(ref.status, 1);
        int supplying = 0;
        for (const long s : p.supply) supplying += s > 0 ? 1 : 0;
        NS16 ns(m_empty);
        fill(ns, p.num_nodes, p);
        const auto set_supplies = [&] {
            for (int u = 0; u < p.num_nodes; ++u) ns._supply[u] = p.supply[u];
        };
        // Both orders must lead to the same arrays, so the size cannot be settled by reset()
        // alone; init() has to take account of supplies set in between.
        if (!c.after_reset) set_supplies();
        ns.reset(false);
        if (c.after_reset) set_supplies();
        ASSERT_TRUE(ns.init());
        // With 60 arcs, 12 nodes and, say, 5 supplying nodes this is 72 when balanced and 77 with
        // a surplus of demand.
        const int all = ns._arc_num + p.num_nodes + (c.demand == 0 ? 0 : supplying);
        EXPECT_EQ(ns._all_arc_num, all);
        for (const size_t size :
             {ns._source.size(), ns._target.size(), ns._cap.size(), ns._cost.size(), ns._flow.size(), ns._state.size()})
            EXPECT_EQ(size, size_t(all));
        EXPECT_TRUE(ns._solver_arc_of.empty());
        RTM_LEMON_STATS stats;
        ns._host_node = 0;
        ASSERT_EQ(ns.start(NS16::BLOCK_SEARCH, "NS", stats, false, 0, false), NS16::OPTIMAL);
        // Only the cost is compared, because optimal() wants each node's balance to equal its
        // supply, which a surplus of demand rules out.
        EXPECT_EQ(total_of(p, ns_flows(ns)), ref.total_cost);
        ns.release_layout();
        // Flows and states, artificial arcs included, outlive the release: they are the basis a
        // warm restart continues from.
        EXPECT_EQ(ns._flow.size(), size_t(all));
        EXPECT_EQ(ns._state.size(), size_t(all));
    }
}

}  // namespace
