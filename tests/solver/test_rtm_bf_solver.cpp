// The multi-root Bellman-Ford solve and its skip policies on the constraint
// graph. Results are checked by certificates: lags satisfy every kept edge,
// reported cycles are closed and negative.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {
using CG = RTM_CONSTRAINT_GRAPH;
using SOLVER = RTM_MBFCT_SOLVER<CG>;
using DEFAULT = SOLVER::SKIP_EDGE_DEFAULT;
using NO_CACHE = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_NO_CACHE;
using CACHED = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED;

// A constraint graph over a dual graph of the host (node 0) and n plain
// nodes without register slots, so it starts without edges.
class RtmBfSolver : public ::testing::Test, protected RTM_TEST_CONSTRAINT_GRAPHS
{
protected:
    RtmBfSolver() : RTM_TEST_CONSTRAINT_GRAPHS(0) {}

    void make(unsigned int n) { build(n + 1); }
    uint64_t edge(uint32_t u, uint32_t v, int w, RBF_EDGE::EDGE_TYPE type = RBF_EDGE::BASIC)
    {
        RBF_EDGE* e = nullptr;
        m_graph->add_non_timing_constraint_edge(u, v, w, type, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e, {});
        return e->get_id();
    }
    uint64_t setup(uint32_t u, uint32_t v, int w, RTM_SLACK slack, int sct)
    {
        RBF_EDGE* e = nullptr;
        m_graph->add_setup_constraint_edge(u, v, w, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, &e,
                                           slack, sct, {});
        return e->get_id();
    }
    // SCT i is clock transfer i; node k joins the SCTs listed for it.
    void assign_scts(unsigned int num_scts, const std::vector<std::vector<unsigned int>>& node_scts)
    {
        rtm_test_make_domain(m_domain, num_scts);
        add_cts(m_domain, node_scts);
    }

    // Every kept edge satisfies w + r(u) - r(v) >= 0 in the policy's ids.
    template <class POLICY>
    ::testing::AssertionResult certificate(const RTM_RETIMING_SOLUTION& r, const RTM_SLACK_VEC& t, short sct)
    {
        if (r.get_r(r.get_host_node_id()) != 0) return ::testing::AssertionFailure() << "r(host) != 0";
        for (uint32_t id = 0; id < m_graph->get_num_edges(); ++id) {
            const RBF_EDGE* e = m_graph->get_edge_ptr(id);
            if (e == nullptr || POLICY::skip_edge(*m_graph, *e, t, sct, id)) continue;
            const int ru = r.get_r(POLICY::get_local_bf_node_id(*m_graph, sct, e->get_src_node_id()));
            const int rv = r.get_r(POLICY::get_local_bf_node_id(*m_graph, sct, e->get_dst_node_id()));
            if (e->get_weight() + ru - rv < 0) return ::testing::AssertionFailure() << "edge " << id << " violated";
        }
        return ::testing::AssertionSuccess();
    }
    // Read from the back the edges follow each other and close; the weights sum below 0.
    ::testing::AssertionResult negative(const CG::NEW_NEG_CYCLE& c)
    {
        if (c.empty()) return ::testing::AssertionFailure() << "empty cycle";
        long sum = 0;
        for (size_t j = 0; j < c.size(); ++j) {
            const RBF_EDGE& e = m_graph->get_edge(c[j]);
            const RBF_EDGE& next = m_graph->get_edge(c[j == 0 ? c.size() - 1 : j - 1]);
            if (e.get_dst_node_id() != next.get_src_node_id()) return ::testing::AssertionFailure() << "open at " << j;
            sum += e.get_weight();
        }
        if (sum >= 0) return ::testing::AssertionFailure() << "weight " << sum;
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> solver_lines()
    {
        std::vector<std::string> out;
        for (const std::string& l : rtm_channel_lines())
            if (l.rfind("BF Solver: SCT=", 0) == 0) out.push_back(l);
        return out;
    }
    template <class POLICY>
    bool solve(SOLVER& s, RTM_RETIMING_SOLUTION& r, CG::NEW_NEG_CYCLES& cycles, const RTM_SLACK_VEC& t, short sct,
               uint32_t max_cycles = 1, uint32_t percent = 100)
    {
        return s.solve<POLICY>(r, cycles, t, *m_graph, sct, nullptr, nullptr, nullptr, max_cycles, percent);
    }

    const RTM_SLACK_VEC m_t1{1, RTM_SLACK{0, 1000}};
};

TEST_F(RtmBfSolver, FeasibleGraphsYieldLagsThatMeetEveryKeptEdge)
{
    // Random potentials p; w = p(v) - p(u) + noise >= 0 keeps it feasible;
    // setup edges of slack 100 drop out at the threshold 0 only when worse.
    make(60);
    std::mt19937 rng(7);
    std::vector<int> p(61);
    for (int& x : p) x = int(rng() % 41) - 20;
    p[0] = 0;
    for (int k = 0; k < 400; ++k) {
        const uint32_t u = rng() % 61, v = rng() % 61;
        edge(u, v, p[v] - p[u] + int(rng() % 3));
    }
    // Infeasible when kept, skipped at the threshold: slack 100 >= 0.
    const uint64_t loop = setup(5, 5, -1, RTM_SLACK{100, 1000}, 0);
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    ASSERT_TRUE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    EXPECT_TRUE(cycles.empty());
    EXPECT_EQ(r.get_size(), 61u);
    EXPECT_EQ(r.get_host_node_id(), 0u);
    EXPECT_TRUE(certificate<DEFAULT>(r, m_t1, -1));

    // A threshold above the loop's slack keeps it: its self-loop is the cycle.
    const RTM_SLACK_VEC t2(1, RTM_SLACK{200, 1000});
    EXPECT_FALSE(solve<DEFAULT>(s, r, cycles, t2, -1));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], (CG::NEW_NEG_CYCLE{loop}));
    // The same object solves again after a cycle.
    EXPECT_TRUE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    EXPECT_TRUE(certificate<DEFAULT>(r, m_t1, -1));
}

TEST_F(RtmBfSolver, CycleLimitsDuplicatesAndRootLimit)
{
    // Two disjoint negative cycles (1-2 and 5-6), reached from many roots.
    make(8);
    for (uint32_t k = 1; k <= 8; ++k) edge(0, k, 0);
    edge(1, 2, -1);
    edge(2, 1, 0);
    edge(5, 6, 0);
    edge(6, 5, -2);
    edge(3, 1, 0);
    edge(4, 2, 0);
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;

    EXPECT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1, 1));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_TRUE(negative(cycles[0]));

    // Later roots find the same cycles again; those are dropped.
    EXPECT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1, 10));
    ASSERT_EQ(cycles.size(), 2u);
    for (const auto& c : cycles) EXPECT_TRUE(negative(c));
    EXPECT_NE(cycles[0], cycles[1]);

    // percent 0: no root starts after the first cycle.
    EXPECT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1, 10, 0));
    EXPECT_EQ(cycles.size(), 1u);
}

TEST_F(RtmBfSolver, NodeCountOfOneSolverObjectIsFixed)
{
    make(4);
    assign_scts(2, {{0, 1}, {0}, {0}, {1}, {1}});
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    const RTM_SLACK_VEC t(2, RTM_SLACK{0, 1000});
    ASSERT_TRUE(solve<DEFAULT>(s, r, cycles, t, -1));
    EXPECT_EQ(internal_error_text([&] { solve<NO_CACHE>(s, r, cycles, t, 0); }), "m_node_count == node_count");
}

TEST_F(RtmBfSolver, OneLogLinePerCallWithTheThresholdText)
{
    make(2);
    edge(1, 2, 0);
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    struct CASE
    {
        RTM_SLACK_VEC thresholds;
        short sct;
        const char* text;
    };
    RTM_SLACK_VEC two(2, RTM_SLACK{0, 1000});
    two[1].m_slack = 33;
    const std::vector<CASE> cases = {
        {RTM_SLACK_VEC(1, RTM_SLACK{-42, 1000}), -1, "threshold=-42, neg_cycles=0"},
        {two, -1, "threshold=multi_ct, neg_cycles=0"},
    };
    for (const CASE& c : cases) {
        msg_clear_records();
        ASSERT_TRUE(solve<DEFAULT>(s, r, cycles, c.thresholds, c.sct));
        const std::vector<std::string> lines = solver_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.text), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("local_bf_node_count=3"), std::string::npos) << lines[0];
    }
    // One SCT: its own entry.
    assign_scts(2, {{0, 1}, {1}, {1}});
    msg_clear_records();
    SOLVER s2;
    ASSERT_TRUE(solve<NO_CACHE>(s2, r, cycles, two, 1));
    const std::vector<std::string> lines = solver_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("BF Solver: SCT=1, ", 0), 0u);
    EXPECT_NE(lines[0].find("threshold=33, "), std::string::npos) << lines[0];
}

TEST_F(RtmBfSolver, WeightArgumentsOfComputingGraphsAreExactlyOne)
{
    int a = 0, b = 0;
    EXPECT_EQ(internal_error_text([&] { rtm_bf_check_weight_arguments(&a, &b); }),
              "MBFCT Solver Complaints: One and only one must be provided: thread_edge_weight_vec_uptr_ptr or "
              "global_adjusted_weights_raw_ptr");
    EXPECT_EQ(internal_error_text([&] { rtm_bf_check_weight_arguments(nullptr, nullptr); }),
              "MBFCT Solver Complaints: One and only one must be provided: thread_edge_weight_vec_uptr_ptr or "
              "global_adjusted_weights_raw_ptr");
    bool logged = false;
    for (const std::string& l : rtm_channel_lines()) logged |= l.rfind("thread_edge_weight_vec_uptr_ptr=", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_EQ(internal_error_text([&] { rtm_bf_check_weight_arguments(&a, nullptr); }), "");
    EXPECT_EQ(internal_error_text([&] { rtm_bf_check_weight_arguments(nullptr, &b); }), "");
}

TEST_F(RtmBfSolver, ThresholdRuleTable)
{
    struct CASE
    {
        int slack;
        int rel;
        int super_ct;
        RTM_SLACK threshold;
        bool skipped;
    };
    const std::vector<CASE> cases = {
        {100, 1000, 0, {50, 1000}, true},    // already better than the threshold
        {100, 1000, 0, {200, 1000}, false},  // worse: stays
        {100, 1000, 0, {10, 100}, true},     // equal ratios reach it
        {5, 0, 0, {5, 1}, true},             // edge relationship 0 counts as 1
        {5, 0, 0, {6, 1}, false},
        {100, 1000, 0, {1, 0}, false},  // threshold relationship 0 counts as 1: 1000 > 100
        {100, 1000, 0, {-1, -5}, true},
        {-500, 1000, -1, {0, 1000}, false},  // every transfer: never threshold-skipped
    };
    for (const CASE& c : cases) {
        RBF_EDGE e;
        e.set_type(RBF_EDGE::SETUP);
        e.set_slack(RTM_SLACK{c.slack, c.rel});
        e.set_super_ct(c.super_ct);
        const RTM_SLACK_VEC t(1, c.threshold);
        EXPECT_EQ(rtm_bf_threshold_skip(e, t), c.skipped) << c.slack << "/" << c.rel;
    }
    // A real transfer without a threshold entry is an internal error.
    RBF_EDGE e;
    e.set_type(RBF_EDGE::HEURISTIC_SETUP);
    e.set_slack(RTM_SLACK{1, 1});
    e.set_super_ct(3);
    EXPECT_EQ(internal_error_text([&] { rtm_bf_threshold_skip(e, m_t1); }), "super_ct < thresholds.size()");
}

TEST_F(RtmBfSolver, OneSctSolveKeepsToItsNodesAndRootsInListOrder)
{
    // SCT 0: nodes 1, 2, 3; SCT 1: nodes 4, 5; host in both.
    make(5);
    assign_scts(2, {{0, 1}, {0}, {0}, {0}, {1}, {1}});
    edge(1, 2, -1);
    edge(2, 3, -1);
    edge(3, 0, 0);
    edge(4, 5, -3);
    edge(5, 4, 0);  // a negative cycle of SCT 1 only
    edge(3, 4, 0);  // across SCTs: never in a one-SCT solve
    const RTM_SLACK_VEC t(2, RTM_SLACK{0, 1000});

    EXPECT_EQ(DEFAULT::get_num_bf_nodes(*m_graph, 0), 6u);
    ASSERT_EQ(DEFAULT::outer_loop_iter_max(*m_graph, 0), 4u);
    std::vector<uint32_t> roots;
    for (size_t i = 0; i < 4; ++i) roots.push_back(DEFAULT::outer_loop_idx_to_bf_id(*m_graph, 0, i));
    EXPECT_EQ(roots, (std::vector<uint32_t>{0, 1, 2, 3}));

    SOLVER all, d0, n0, c0, n1;
    RTM_RETIMING_SOLUTION r, rn, rc;
    CG::NEW_NEG_CYCLES cycles;
    EXPECT_FALSE(solve<DEFAULT>(all, r, cycles, t, -1));
    ASSERT_TRUE(solve<DEFAULT>(d0, r, cycles, t, 0));
    EXPECT_TRUE(certificate<DEFAULT>(r, t, 0));
    EXPECT_EQ(r.get_r(1), 2);
    // Local numbering: 4 nodes, host local 0; the cached policy agrees.
    ASSERT_TRUE(solve<NO_CACHE>(n0, rn, cycles, t, 0));
    EXPECT_EQ(rn.get_size(), 4u);
    EXPECT_TRUE(certificate<NO_CACHE>(rn, t, 0));
    m_graph->build_skip_edge_cache();
    ASSERT_TRUE(solve<CACHED>(c0, rc, cycles, t, 0));
    EXPECT_EQ(rc, rn);
    EXPECT_FALSE(solve<NO_CACHE>(n1, rn, cycles, t, 1));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_TRUE(negative(cycles[0]));
    EXPECT_EQ(internal_error_text([&] { NO_CACHE::get_global_node_id_from_local(*m_graph, 1, 3); }),
              "local_node_id < nodes->size()");
}

TEST_F(RtmBfSolver, CachedPolicyMatchesTheUncachedOneOnEveryEntryKind)
{
    // Nodes 1, 2 in SCT 0; 3 in SCT 1; 4 in both.
    make(4);
    assign_scts(2, {{0, 1}, {0}, {0}, {1}, {0, 1}});
    std::vector<uint64_t> ids = {
        edge(1, 2, 0),                            // single SCT 0
        edge(3, 4, 0),                            // single SCT 1
        edge(4, 0, 0),                            // both ends in both SCTs
        edge(1, 3, 0),                            // across: no SCT
        setup(4, 0, -1, RTM_SLACK{-5, 1000}, 1),  // several, but its transfer is 1
        setup(1, 2, -1, RTM_SLACK{-5, 1000}, 0),
    };
    const uint64_t gone = edge(2, 1, 7);
    m_graph->disable_constraint(&m_graph->get_edge(gone));
    ids.push_back(gone);
    m_graph->build_skip_edge_cache();
    bool seen[3] = {false, false, false};
    for (uint64_t id : ids) {
        const uint16_t entry = m_graph->get_skip_edge_cache_entry(id);
        seen[entry == 0xFFFF ? 0 : entry == 0xFFFE ? 1 : 2] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    const RTM_SLACK_VEC t(2, RTM_SLACK{0, 1000});
    for (short sct : {0, 1}) {
        for (uint64_t id : ids) {
            const RBF_EDGE& e = *m_graph->get_edge_ptr(id);
            EXPECT_EQ(CACHED::skip_edge(*m_graph, e, t, sct, id), NO_CACHE::skip_edge(*m_graph, e, t, sct, id))
                << "edge " << id << " sct " << sct;
        }
    }
    // Disabled edges are skipped by every policy, whatever the transfer.
    const RBF_EDGE& d = *m_graph->get_edge_ptr(gone);
    EXPECT_TRUE(DEFAULT::skip_edge(*m_graph, d, t, -1, gone));
    EXPECT_TRUE(NO_CACHE::skip_edge(*m_graph, d, t, 0, gone));
    EXPECT_TRUE(CACHED::skip_edge(*m_graph, d, t, 0, gone));
}

TEST_F(RtmBfSolver, CyclesNameTheirEdgesOnCrowdedAndIrregularLists)
{
    // Crowded nodes keep their edges in hashes, and a record disabled in
    // place stays on its list: the solve walks those lists in their own
    // order, and its cycles must still name real, closed edge chains.
    const int saved = RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD.m_value;
    RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD.m_value = 3;
    make(40);
    std::mt19937 rng(11);
    for (int k = 0; k < 300; ++k) {
        const uint32_t u = rng() % 8, v = rng() % 41;  // nodes 0..7 crowded
        edge(u, v, int(rng() % 5));
    }
    const uint64_t gone = edge(20, 21, -9);
    edge(20, 22, 1);
    m_graph->get_edge(gone).set_type(RBF_EDGE::DISABLED);
    RTM_CFG::RTM_EDGE_HASH_TABLE_THRESHOLD.m_value = saved;
    ASSERT_TRUE(m_graph->src_edges().is_hashed(3));
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    ASSERT_TRUE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    EXPECT_TRUE(certificate<DEFAULT>(r, m_t1, -1));

    // Negative loops through crowded nodes and through the irregular one.
    for (uint32_t k = 1; k < 8; ++k) edge(k, k + 1, -1);
    edge(8, 1, 0);
    edge(21, 20, -1);
    edge(20, 21, 0);
    ASSERT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1, 20));
    ASSERT_GE(cycles.size(), 2u);
    for (const CG::NEW_NEG_CYCLE& c : cycles) EXPECT_TRUE(negative(c));
}

TEST_F(RtmBfSolver, EdgeCopyIsKeptUntilTheGraphChanges)
{
    make(30);
    assign_scts(2, {{0, 1}});
    std::mt19937 rng(3);
    std::vector<int> p(31);
    for (int& x : p) x = int(rng() % 21) - 10;
    p[0] = 0;
    for (int k = 0; k < 200; ++k) {
        const uint32_t u = rng() % 31, v = rng() % 31;
        edge(u, v, p[v] - p[u] + int(rng() % 2));
    }
    // A loop of SCT 0 that only a threshold above its slack keeps.
    const uint64_t loop = setup(7, 9, p[9] - p[7] - 1, RTM_SLACK{50, 1000}, 0);
    edge(9, 7, p[7] - p[9]);
    RTM_SLACK_VEC low(2, RTM_SLACK{0, 1000}), high(2, RTM_SLACK{0, 1000});
    high[0].m_slack = 100;

    // Each solve of the kept solver object against a fresh one: same lags,
    // cycles and counters.
    auto counters = [this]() {
        const std::vector<std::string> lines = solver_lines();
        return lines.empty() ? std::string() : lines.back().substr(lines.back().find("Skipped="));
    };
    SOLVER kept;
    auto same_as_fresh = [&](const RTM_SLACK_VEC& t) {
        RTM_RETIMING_SOLUTION r1, r2;
        CG::NEW_NEG_CYCLES c1, c2;
        msg_clear_records();
        const bool ok1 = solve<DEFAULT>(kept, r1, c1, t, -1, 5);
        const std::string n1 = counters();
        SOLVER fresh;
        msg_clear_records();
        const bool ok2 = solve<DEFAULT>(fresh, r2, c2, t, -1, 5);
        EXPECT_EQ(ok1, ok2);
        EXPECT_EQ(c1, c2);
        EXPECT_EQ(n1, counters());
        if (ok1) {
            EXPECT_EQ(r1, r2);
        }
        return ok1;
    };
    EXPECT_TRUE(same_as_fresh(low));
    EXPECT_FALSE(kept.reused_edge_copy());
    EXPECT_FALSE(same_as_fresh(high));  // the threshold rule is applied anew
    EXPECT_TRUE(kept.reused_edge_copy());
    EXPECT_TRUE(same_as_fresh(low));
    EXPECT_TRUE(kept.reused_edge_copy());
    // A change through the graph makes the next solve copy again.
    m_graph->update_edge_weight(&m_graph->get_edge(loop), p[9] - p[7]);
    EXPECT_TRUE(same_as_fresh(high));
    EXPECT_FALSE(kept.reused_edge_copy());
    EXPECT_TRUE(same_as_fresh(high));
    EXPECT_TRUE(kept.reused_edge_copy());
    // Another SCT is another copy.
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES c;
    solve<DEFAULT>(kept, r, c, high, 0);
    EXPECT_FALSE(kept.reused_edge_copy());
}

TEST_F(RtmBfSolver, KeptCopyFollowsThresholdChangesOfSingleScts)
{
    // SCT s owns nodes 1 + 12s .. 12 + 12s, with feasible random edges and
    // loops gated at slacks of its own, two of them through the host, whose
    // out-list reaches every node. A kept solver object follows a run of
    // threshold vectors that change one SCT, several, or the vector's size;
    // each solve must equal a fresh solver's.
    constexpr unsigned int SCTS = 6, NODES = 12;
    make(SCTS * NODES);
    assign_scts(SCTS, {std::vector<unsigned int>{0, 1, 2, 3, 4, 5}});
    std::mt19937 rng(5);
    std::vector<int> p(SCTS * NODES + 1);
    for (int& x : p) x = int(rng() % 21) - 10;
    p[0] = 0;
    for (uint32_t k = 1; k <= SCTS * NODES; ++k) {
        edge(0, k, p[k] - p[0] + int(rng() % 3));
        if (k % 3 == 0) edge(k, 0, p[0] - p[k] + 1);
    }
    for (unsigned int s = 0; s < SCTS; ++s) {
        const uint32_t base = 1 + s * NODES;
        for (int k = 0; k < 40; ++k) {
            const uint32_t u = base + rng() % NODES, v = base + rng() % NODES;
            edge(u, v, p[v] - p[u] + int(rng() % 2));
        }
        for (int g = 0; g < 3; ++g) {
            const uint32_t a = base + rng() % NODES, b = base + rng() % NODES;
            const int gate = 10 * int(s) + 7 * g;
            if (g == 2) {
                setup(0, a, p[a] - p[0] - 1, RTM_SLACK{gate, 1000}, int(s));
                edge(a, 0, p[0] - p[a]);
            } else {
                setup(a, b, p[b] - p[a] - 1, RTM_SLACK{gate, 1000}, int(s));
                edge(b, a, p[a] - p[b]);
            }
        }
    }
    uint32_t host_edges = 0;
    RTM_BF_GRAPH_TRAITS<CG>::for_each_out_edge(*m_graph, 0, [&](const RBF_EDGE&) { return ++host_edges > 0; });
    ASSERT_GT(host_edges, 64u);

    SOLVER kept;
    auto counters = [this]() {
        const std::vector<std::string> lines = solver_lines();
        return lines.empty() ? std::string() : lines.back().substr(lines.back().find("Skipped="));
    };
    // A target near SCT s's gates: at most 10s keeps none of its loops.
    auto near_gates = [&rng](size_t s) { return 10 * int(s) + int(rng() % 31) - 25; };
    RTM_SLACK_VEC t(SCTS, RTM_SLACK{100, 1000});
    std::vector<RTM_SLACK_VEC> seen;
    int failures = 0, successes = 0;
    for (int step = 0; step < 60; ++step) {
        const unsigned int pick = rng() % 10;
        if (pick < 6) {
            const size_t s = rng() % SCTS;
            t[s].m_slack = near_gates(s);
        } else if (pick < 8) {
            for (size_t s = 0; s < t.size(); ++s) t[s].m_slack = near_gates(s);
        } else if (pick == 8 && !seen.empty()) {
            t = seen[rng() % seen.size()];
        } else {
            RTM_SLACK_VEC resized(t.size() == SCTS ? SCTS + 1 : SCTS, RTM_SLACK{0, 1000});
            for (size_t s = 0; s < SCTS; ++s) resized[s] = t[s];
            t = resized;
        }
        seen.push_back(t);
        for (const uint32_t max_cycles : {1u, 4u}) {
            RTM_RETIMING_SOLUTION r1, r2;
            CG::NEW_NEG_CYCLES c1, c2;
            msg_clear_records();
            const bool ok1 = solve<DEFAULT>(kept, r1, c1, t, -1, max_cycles);
            const std::string n1 = counters();
            SOLVER fresh;
            msg_clear_records();
            const bool ok2 = solve<DEFAULT>(fresh, r2, c2, t, -1, max_cycles);
            ASSERT_EQ(ok1, ok2) << "step " << step;
            EXPECT_EQ(c1, c2) << "step " << step;
            EXPECT_EQ(n1, counters()) << "step " << step;
            for (const CG::NEW_NEG_CYCLE& c : c1) EXPECT_TRUE(negative(c)) << "step " << step;
            if (ok1) {
                EXPECT_EQ(r1, r2) << "step " << step;
                EXPECT_TRUE(certificate<DEFAULT>(r1, t, -1)) << "step " << step;
            }
            (ok1 ? successes : failures) += 1;
        }
    }
    EXPECT_GT(failures, 10);
    EXPECT_GT(successes, 10);
}

TEST_F(RtmBfSolver, SolveAfterAnInPlaceEditSeesTheNewWeight)
{
    // Nodes 1 and 2 pinned to the host by don't-touch pairs of weight 0,
    // and r(2) <= r(1) - 3: no solution until node 2's pair is re-weighted
    // in place to 5.
    make(2);
    edge(1, 2, -3);
    m_graph->make_node_unmovable(1);
    m_graph->make_node_unmovable(2);
    SOLVER s;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    ASSERT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    ASSERT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    ASSERT_TRUE(s.reused_edge_copy());
    const uint64_t before = m_graph->edit_count();
    ASSERT_EQ(m_graph->update_rdg_dt_weight(2, 0, 5), 2u);
    EXPECT_NE(m_graph->edit_count(), before);
    ASSERT_TRUE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    EXPECT_FALSE(s.reused_edge_copy());
    EXPECT_TRUE(certificate<DEFAULT>(r, m_t1, -1));
    EXPECT_EQ(r.get_r(2), -3);

    // A graph built the same way anew (likely where the old one lay) has
    // counts of its own: the first solve copies it.
    make(2);
    edge(1, 2, -3);
    m_graph->make_node_unmovable(1);
    m_graph->make_node_unmovable(2);
    EXPECT_FALSE(solve<DEFAULT>(s, r, cycles, m_t1, -1));
    EXPECT_FALSE(s.reused_edge_copy());
}

TEST_F(RtmBfSolver, GraphEditsMoveTheEditCount)
{
    make(4);
    const uint64_t id = edge(1, 2, 3);
    m_graph->make_node_unmovable(3);
    struct CASE
    {
        const char* what;
        std::function<void()> edit;
        bool moves;
    };
    const RTM_RETIMING_SOLUTION zero(5, 0);
    const std::vector<CASE> cases = {
        {"new edge", [&] { edge(2, 3, 1); }, true},
        {"existing edge again", [&] { edge(2, 3, 1); }, false},
        {"weight update", [&] { m_graph->update_edge_weight(&m_graph->get_edge(id), 4); }, true},
        {"same weight", [&] { m_graph->update_edge_weight(&m_graph->get_edge(id), 4); }, false},
        {"re-basing", [&] { m_graph->recalculate_weights(zero); }, true},
        {"disable", [&] { m_graph->disable_constraint(&m_graph->get_edge(id)); }, true},
        {"node count", [&] { m_graph->set_num_nodes(6); }, true},
        {"in-place re-weighting", [&] { m_graph->update_rdg_dt_weight(3, 0, 2); }, true},
        {"SCT maps", [&] { assign_scts(1, {}); }, true},
        {"skip-edge cache", [&] { m_graph->build_skip_edge_cache(); }, true},
        {"skip-edge cache released", [&] { m_graph->release_skip_edge_cache(); }, true},
        {"clock transfers mapped", [&] { m_graph->map_ct_to_super_ct(m_domain, true); }, true},
        {"noted in-place edit", [&] { m_graph->note_edit(); }, true},
    };
    for (const CASE& c : cases) {
        const uint64_t before = m_graph->edit_count();
        c.edit();
        EXPECT_EQ(m_graph->edit_count() != before, c.moves) << c.what;
    }
}

}  // namespace
