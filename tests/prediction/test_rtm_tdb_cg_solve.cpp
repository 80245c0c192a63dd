// The Bellman-Ford searches on the timing-netlist constraint graph: the
// weight-argument check, the all-SCT and per-SCT wrappers on random
// netlists (with and without condensation, serial and parallel), and the
// graph built from the predictor's own analysis of real designs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/config/rtm_prl_grain.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"
#include "tests/support/rtm_test_racad.h"
#include "tests/support/rtm_test_random_timing_netlist.h"
#include "tests/support/rtm_test_run_state.h"
#include "tests/support/rtm_test_support.h"

namespace {

using CFG = RTM_CFG;
using CG = RTM_TDB_CG_ADAPTER;
using EDGE = CG::EDGE_TDB_CG;
using TA = RTM_RACAD_TIMING_ANALYSIS;
using PER_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_PER_SCT;
using ALL_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
using WRAPPER = RTM_PER_SCT_BINARY_SOLVER_WRAPPER;

constexpr int l_period = 1000;

// Whether cycle (edge ids, as a solve lists it: backwards, each edge's
// source the next one's destination, the last one's source the first one's
// destination) is closed in the graph and negative under weights w.
::testing::AssertionResult l_is_negative_cycle(const CG& graph, const std::vector<int>& w,
                                               const CG::NEW_NEG_CYCLE& cycle)
{
    if (cycle.empty()) return ::testing::AssertionFailure() << "empty cycle";
    long long sum = 0;
    for (size_t j = 0; j < cycle.size(); ++j) {
        if (cycle[j] >= graph.get_num_edges()) return ::testing::AssertionFailure() << "edge id " << cycle[j];
        const EDGE& e = graph.get_edge(cycle[j]);
        const EDGE& next = graph.get_edge(cycle[(j + 1) % cycle.size()]);
        if (e.get_src_node_id() != next.get_dst_node_id())
            return ::testing::AssertionFailure()
                   << "edge " << cycle[j] << " does not follow edge " << cycle[(j + 1) % cycle.size()];
        sum += w[cycle[j]];
    }
    if (sum >= 0) return ::testing::AssertionFailure() << "weight " << sum;
    return ::testing::AssertionSuccess();
}

// Whether lags r (graph ids) meet every edge of the graph that the all-SCT
// skip data keeps, at the targets. Nodes the graph does not reach (merged
// away by condensation) take the smallest lag their in-edges allow, as a
// retiming of the chain would.
::testing::AssertionResult l_meets_constraints(const CG& graph, const RTM_SLACK_VEC& targets, std::vector<long long> r,
                                               const std::vector<bool>& solved)
{
    std::vector<int> w;
    graph.build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, targets, -1);
    const long long unset = std::numeric_limits<long long>::max() / 4;
    for (size_t v = 0; v < r.size(); ++v)
        if (!solved[v]) r[v] = unset;
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < graph.get_num_edges(); ++i) {
            const EDGE& e = graph.get_edge(i);
            const size_t u = static_cast<size_t>(e.get_src_node_id()), v = static_cast<size_t>(e.get_dst_node_id());
            if (solved[v] || r[u] == unset) continue;
            if (r[u] + w[i] < r[v]) {
                r[v] = r[u] + w[i];
                changed = true;
            }
        }
    }
    for (size_t i = 0; i < graph.get_num_edges(); ++i) {
        const EDGE& e = graph.get_edge(i);
        const short s = e.get_super_ct();
        if (s >= 0 && !targets.is_ct_enabled(static_cast<size_t>(s))) continue;
        const long long ru = r[static_cast<size_t>(e.get_src_node_id())];
        const long long rv = r[static_cast<size_t>(e.get_dst_node_id())];
        if (ru == unset) continue;
        if (rv == unset || w[i] + ru - rv < 0)
            return ::testing::AssertionFailure() << "edge " << i << " (" << e.get_src_node_id() << " -> "
                                                 << e.get_dst_node_id() << ", weight " << w[i] << ") with lags " << ru
                                                 << ", " << rv;
    }
    return ::testing::AssertionSuccess();
}

// A random netlist of two clocks, its prediction in unit-test mode and
// the graph.
class RtmTdbCgSolve : public testing::Test
{
protected:
    void SetUp() override
    {
        msg_set_debug_channel("rtm", 2);
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
    }
    void TearDown() override
    {
        EDGE::s_tdb_cg = nullptr;
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
    }

    // A fresh prediction over a random netlist of `seed`.
    void make(unsigned int seed)
    {
        m_cg.reset();
        m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
        m_tdb = std::make_unique<TDB_NETLIST>();
        rtm_test_racad_random_two_clocks(*m_p, *m_tdb, seed, l_period);
    }
    CG& generate()
    {
        m_cg = rtm_test_racad_generate(*m_p);
        return *m_cg;
    }
    static RTM_SLACK_VEC low() { return RTM_SLACK_VEC(2, RTM_SLACK(-8000, l_period)); }
    static RTM_SLACK_VEC high() { return RTM_SLACK_VEC(2, RTM_SLACK(l_period, l_period)); }

    struct RUN
    {
        bool found = false;
        RTM_SLACK_VEC targets;
        std::vector<long long> lags;
        std::vector<bool> solved;  // node reached by the graph
    };
    RUN all_sct(CG& cg, int epsilon = 2)
    {
        RTM_BF_SOLVER<CG> solver(&cg, m_p->get_racad_timing_analysis().get_domain_mgr());
        RTM_SLACK_VEC lo = low(), hi = high();
        CG::NEW_NEG_CYCLES cycles;
        const BINARY_SEARCH_SETTINGS settings{19, 20, 19, 0};
        RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT result =
            RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, lo, hi, epsilon, settings, cg, cycles);
        RUN run;
        run.found = std::get<2>(result);
        run.targets = std::get<1>(result);
        const RTM_RETIMING_SOLUTION& s = *std::get<0>(result);
        EXPECT_EQ(s.get_size(), static_cast<unsigned int>(cg.get_node_count()));
        EXPECT_EQ(s.get_host_node_id(), static_cast<unsigned int>(cg.get_host_node_id()));
        EXPECT_FALSE(std::get<3>(result));
        EXPECT_TRUE(cg.m_skip_edge_mgr.m_all_sct_local_to_global.empty()) << "numbering released";
        EXPECT_TRUE(cg.m_skip_edge_mgr.m_sct_edge_enabled.empty()) << "skip data released";
        for (int v : s.get_r_vector()) run.lags.push_back(v);
        run.solved = reached(cg);
        return run;
    }
    RUN per_sct(CG& cg, bool parallel)
    {
        RTM_SLACK_VEC lo = low();
        cg.m_skip_edge_mgr.load(cg, lo);
        RTM_RACAD_BIN_STATS stats;
        const auto keeper = [&](unsigned long id) {
            const TDB_NODE* n = m_tdb->get_node(static_cast<int>(id % static_cast<unsigned long>(m_tdb->get_node_count())));
            return n != nullptr && n->is_keeper();
        };
        auto result = WRAPPER::run_per_sct(lo, l_period, 2, BINARY_SEARCH_SETTINGS{19, 20, 19, 0}, cg, nullptr,
                                           static_cast<size_t>(cg.get_node_count()),
                                           static_cast<size_t>(cg.get_host_node_id()), keeper, stats, parallel);
        cg.m_skip_edge_mgr.reset();
        RUN run;
        run.targets = std::get<1>(result);
        run.found = std::get<2>(result) == 2;
        for (int v : std::get<0>(result)->get_r_vector()) run.lags.push_back(v);
        run.solved = reached(cg);
        return run;
    }
    static std::vector<bool> reached(const CG& cg)
    {
        std::vector<bool> out(static_cast<size_t>(cg.get_node_count()), false);
        out[static_cast<size_t>(cg.get_host_node_id())] = true;
        for (const EDGE& e : cg.m_edge_vec) {
            out[static_cast<size_t>(e.get_src_node_id())] = true;
            out[static_cast<size_t>(e.get_dst_node_id())] = true;
        }
        return out;
    }
    std::vector<long long> keeper_lags(const RUN& run) const
    {
        std::vector<long long> out;
        for (int id = 0; id < m_tdb->get_node_count(); ++id)
            if (m_tdb->get_node(id)->is_keeper()) out.push_back(run.lags[static_cast<size_t>(id)]);
        return out;
    }

    std::unique_ptr<TDB_NETLIST> m_tdb;
    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> m_p;
    std::unique_ptr<CG> m_cg;
};

TEST_F(RtmTdbCgSolve, ExactlyOneWeightVectorMustBeGiven)
{
    make(1);
    CG& cg = generate();
    const RTM_SLACK_VEC t = low();
    cg.m_skip_edge_mgr.all_sct_load(cg, t);
    RTM_TDB_CG_MBFCT_SOLVER solver;
    RTM_RETIMING_SOLUTION r;
    CG::NEW_NEG_CYCLES cycles;
    RTM_TDB_CG_MBFCT_SOLVER::EDGE_WEIGHT_UPTR mine = std::make_unique<std::vector<int>>();
    const std::vector<int> global(cg.get_num_edges(), 0);
    for (bool both : {true, false}) {
        msg_clear_records();
        EXPECT_EQ(internal_error_text([&] {
                      solver.solve<ALL_SCT>(r, cycles, t, cg, -1, both ? &mine : nullptr, both ? &global : nullptr,
                                            nullptr, 1, 100);
                  }),
                  "MBFCT Solver Complaints: One and only one must be provided: thread_edge_weight_vec_uptr_ptr or "
                  "global_adjusted_weights_raw_ptr");
        EXPECT_TRUE(rtm_logged_containing("thread_edge_weight_vec_uptr_ptr=")) << both;
    }
}

TEST_F(RtmTdbCgSolve, RandomNetlistsMeetEveryConstraintAtTheFoundTargets)
{
    // Condensation re-marks keeper-to-keeper short chains as simple
    // pipeline edges, which take their own ratio: with one ratio for all,
    // the condensed graph states the same constraints.
    for (unsigned int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        make(seed);  // reloads the options
        CFG::RTM_RACAD_PIPELINE_SHORT_PATH_ADJ_RATIO.m_value = CFG::RTM_RACAD_SHORT_PATH_ADJ_RATIO.m_value;
        // The uncondensed graph, for the constraints and the reference solve.
        CFG::RTM_RACAD_CONDENSE_ADJ_LIST.m_value = false;
        CG& plain = generate();
        const RUN plain_run = all_sct(plain);
        std::unique_ptr<CG> uncondensed = std::move(m_cg);
        CFG::RTM_RACAD_CONDENSE_ADJ_LIST.m_value = true;
        CG& condensed = generate();
        ASSERT_LE(condensed.get_num_edges(), uncondensed->get_num_edges());
        const RUN run = all_sct(condensed);
        ASSERT_TRUE(run.found);
        ASSERT_TRUE(plain_run.found);
        // The same constraints: the searches end within epsilon of each
        // other (the cycles they meet on the way may differ), and on the
        // same targets with the same lags.
        for (size_t s = 0; s < 2; ++s)
            EXPECT_LE(std::abs(run.targets[s].m_slack - plain_run.targets[s].m_slack), 2) << s;
        if (run.targets.get_string() == plain_run.targets.get_string()) {
            EXPECT_EQ(keeper_lags(run), keeper_lags(plain_run));
        }
        EDGE::s_tdb_cg = uncondensed.get();
        EXPECT_TRUE(l_meets_constraints(*uncondensed, run.targets, run.lags, run.solved));
        EXPECT_TRUE(l_meets_constraints(*uncondensed, plain_run.targets, plain_run.lags, plain_run.solved));

        // One SCT at a time: serial and parallel agree, and each SCT's lags
        // meet its constraints at its target.
        EDGE::s_tdb_cg = m_cg.get();
        const RUN serial = per_sct(condensed, false);
        const RUN parallel = per_sct(condensed, true);
        ASSERT_TRUE(serial.found);
        EXPECT_EQ(serial.targets.get_string(), parallel.targets.get_string());
        EXPECT_EQ(serial.lags, parallel.lags);
        EDGE::s_tdb_cg = uncondensed.get();
        EXPECT_TRUE(l_meets_constraints(*uncondensed, serial.targets, serial.lags, serial.solved));
        // The two SCTs do not share nodes: the per-SCT targets are the
        // all-SCT ones.
        for (size_t s = 0; s < 2; ++s)
            EXPECT_LE(std::abs(serial.targets[s].m_slack - run.targets[s].m_slack), 4) << s;
        EDGE::s_tdb_cg = m_cg.get();
    }
}

// Inside a topology scope one solver keeps its edge copy over solves at
// changing targets (so changing weights), feasible or not: each solve
// gives what a fresh solver gives, cycles included. One solver per SCT
// choice (all at once, or one), as a solver keeps its node count.
TEST_F(RtmTdbCgSolve, KeptEdgeCopySolvesAsAFreshCopy)
{
    for (unsigned int seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        make(seed);
        CG& cg = generate();
        const RTM_SLACK_VEC loaded = low();
        cg.m_skip_edge_mgr.all_sct_load(cg, loaded);
        cg.m_skip_edge_mgr.load(cg, loaded);
        const std::vector<std::pair<short, std::vector<int>>> runs = {
            {-1, {-8000, -2000, -500, 600, -500, -900}}, {0, {-3000, -200, 800}}, {1, {-3000, -700}}};
        int reused = 0;
        for (const auto& [sct, slacks] : runs) {
            RTM_TDB_CG_MBFCT_SOLVER kept;
            const RTM_TDB_CG_MBFCT_SOLVER::SAME_TOPOLOGY same_topology(kept);
            for (size_t i = 0; i < slacks.size(); ++i) {
                SCOPED_TRACE("sct " + std::to_string(sct) + " slack " + std::to_string(slacks[i]));
                const RTM_SLACK_VEC targets(2, RTM_SLACK(slacks[i], l_period));
                struct OUT
                {
                    bool ok = false;
                    std::vector<int> r;
                    CG::NEW_NEG_CYCLES cycles;
                };
                const auto solve = [&](RTM_TDB_CG_MBFCT_SOLVER& solver) {
                    std::vector<int> w;
                    OUT out;
                    RTM_RETIMING_SOLUTION r;
                    if (sct < 0) {
                        cg.build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, targets, -1);
                        out.ok = solver.solve<ALL_SCT>(r, out.cycles, targets, cg, -1, nullptr, &w, nullptr, 4, 100);
                    } else {
                        cg.build_recalculated_edge_weight_vector_pre_solve<PER_SCT>(w, targets, sct);
                        out.ok = solver.solve<PER_SCT>(r, out.cycles, targets, cg, sct, nullptr, &w, nullptr, 4, 100);
                    }
                    out.r = r.get_r_vector();
                    for (const CG::NEW_NEG_CYCLE& c : out.cycles) EXPECT_TRUE(l_is_negative_cycle(cg, w, c));
                    return out;
                };
                RTM_TDB_CG_MBFCT_SOLVER fresh;
                const OUT want = solve(fresh);
                EXPECT_FALSE(fresh.reused_edge_copy()) << "no scope, no kept copy";
                const OUT got = solve(kept);
                EXPECT_EQ(kept.reused_edge_copy(), i > 0);
                reused += kept.reused_edge_copy() ? 1 : 0;
                EXPECT_EQ(got.ok, want.ok);
                EXPECT_EQ(got.r, want.r);
                EXPECT_EQ(got.cycles, want.cycles);
            }
        }
        EXPECT_EQ(reused, 8);
        cg.m_skip_edge_mgr.reset();
    }
}

TEST_F(RtmTdbCgSolve, OneWorkerBuildsAndSolvesTheSameGraph)
{
    make(7);
    CG& first = generate();
    std::vector<std::vector<int>> edges;
    for (const EDGE& e : first.m_edge_vec) edges.push_back({e.get_src_node_id(), e.get_dst_node_id(), e.get_weight()});
    const RUN parallel = all_sct(first);
    std::vector<std::vector<int>> edges_one;
    RUN serial;
    {
        const PUT_SCOPED_PARALLEL_CLAIM one_worker(1, 0, false);
        CG& second = generate();
        for (const EDGE& e : second.m_edge_vec)
            edges_one.push_back({e.get_src_node_id(), e.get_dst_node_id(), e.get_weight()});
        serial = all_sct(second);
    }
    EXPECT_EQ(edges, edges_one);
    EXPECT_EQ(parallel.targets.get_string(), serial.targets.get_string());
    EXPECT_EQ(parallel.lags, serial.lags);
}

// Every field of every edge in graph order, with the adjacency index.
struct L_GRAPH_IMAGE
{
    std::vector<std::vector<int>> edges;
    std::vector<uint32_t> adj;
    bool operator==(const L_GRAPH_IMAGE& o) const { return edges == o.edges && adj == o.adj; }
};

L_GRAPH_IMAGE l_image(const CG& cg)
{
    L_GRAPH_IMAGE out;
    for (const EDGE& e : cg.m_edge_vec) {
        const CG::EDGE_SECONDARY& s = e.get_secondary();
        std::vector<int> row = {
            e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(), s.m_edge_type,
            s.m_super_ct,        s.m_weight,          s.m_base_weight, static_cast<int>(s.m_period_factor)};
        if (e.has_compressed_edge_list())
            for (int id : e.get_compressed_edge_list()) row.push_back(id);
        out.edges.push_back(std::move(row));
    }
    out.adj = cg.m_adj_list;
    return out;
}

// Netlists with don't-touch and forward-only edges on the host: one of
// more nodes than the loops that run on the calling thread below
// RTM_PRL_MIN_RECORDS take, and one whose graph is sorted on the workers
// from RTM_PRL_MIN_EDGES_WORKED edges but below RTM_PRL_MIN_EDGES_SORTED.
// Built by 4 workers, the graph is the one a single worker builds, field
// for field and in order, and its order is that of a full sort of its
// edges.
TEST_F(RtmTdbCgSolve, WorkersBuildTheGraphOfOneWorkerOnALargeNetlist)
{
    struct L_SIZE
    {
        int regs, comb;
        size_t min_nodes, min_edges, max_edges;
        size_t min_from_host;
    };
    const L_SIZE sizes[] = {
        {54000, 215000, size_t{1} << 19, size_t{1} << 20, SIZE_MAX, 1000},
        {1500, 6000, 0, RTM_PRL_MIN_EDGES_WORKED, RTM_PRL_MIN_EDGES_SORTED - 1, 100},
    };
    for (const L_SIZE& size : sizes) {
        SCOPED_TRACE(size.regs);
        m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
        m_tdb = std::make_unique<TDB_NETLIST>();
        std::mt19937 rng(11);
        rtm_test_racad_two_clock_netlist(*m_p, *m_tdb, rng, size.regs, size.comb, l_period);
        ASSERT_GT(static_cast<size_t>(m_tdb->get_node_count()), size.min_nodes);
        for (int id = 0; id < m_tdb->get_node_count(); id += 97)
            m_p->m_extra_racad_dont_touch_tdb_nodes[id] = RACAD_EXTRA_DONT_TOUCH;
        CFG::RTM_RACAD_FORWARD_ONLY.m_value = true;
        L_GRAPH_IMAGE one, four;
        {
            const PUT_SCOPED_PARALLEL_CLAIM workers(1, 0, false);
            one = l_image(generate());
        }
        {
            const PUT_SCOPED_PARALLEL_CLAIM workers(4, 0, false);
            four = l_image(generate());
        }
        EXPECT_TRUE(one == four);
        EXPECT_GT(one.edges.size(), size.min_edges);
        EXPECT_LE(one.edges.size(), size.max_edges);
        const CG& cg = *m_cg;
        EXPECT_TRUE(std::is_sorted(cg.m_edge_vec.begin(), cg.m_edge_vec.end()));
        std::vector<EDGE> shuffled = cg.m_edge_vec;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        std::stable_sort(shuffled.begin(), shuffled.end());
        for (size_t i = 0; i < shuffled.size(); ++i)
            if (!(!(shuffled[i] < cg.m_edge_vec[i]) && !(cg.m_edge_vec[i] < shuffled[i]))) {
                ADD_FAILURE() << "edge " << i << " out of the full order";
                break;
            }
        // The index: each node's out-edges start where the ones before end.
        ASSERT_EQ(one.adj.size(), static_cast<size_t>(cg.get_node_count()) + 1);
        std::vector<uint32_t> counted(one.adj.size(), 0);
        for (const EDGE& e : cg.m_edge_vec) ++counted[static_cast<size_t>(e.get_src_node_id()) + 1];
        for (size_t k = 1; k < counted.size(); ++k) counted[k] += counted[k - 1];
        EXPECT_EQ(one.adj, counted);
        size_t from_host = 0;
        for (const EDGE& e : cg.m_edge_vec) from_host += e.get_src_node_id() == cg.get_host_node_id() ? 1 : 0;
        EXPECT_GT(from_host, size.min_from_host);
    }
}

// The graph as stored, in storage order: each edge with its side-record
// index, each side record with its list index, each list with its form.
struct L_STORE_IMAGE
{
    std::vector<std::vector<long long>> edges, side, lists;
    bool operator==(const L_STORE_IMAGE& o) const { return edges == o.edges && side == o.side && lists == o.lists; }
};

L_STORE_IMAGE l_store_image(const CG& cg)
{
    L_STORE_IMAGE out;
    for (const EDGE& e : cg.m_edge_vec)
        out.edges.push_back({e.get_src_node_id(), e.get_dst_node_id(), e.get_edge_id(), e.get_secondary_idx()});
    for (const CG::EDGE_SECONDARY& s : cg.m_edges_secondary)
        out.side.push_back({s.m_compressed_edge_idx, s.m_weight, s.m_base_weight, s.m_super_ct, s.m_edge_type,
                            static_cast<int>(s.m_period_factor)});
    for (const CG::COMPRESSED_LIST& list : cg.m_compressed_edges) {
        std::vector<long long> row = {list.is_inline() ? 1 : 0};
        row.insert(row.end(), list.begin(), list.end());
        out.lists.push_back(std::move(row));
    }
    return out;
}

// The condensation of a netlist large enough for its passes to run in
// parts on 4 workers stores every edge, side record and list where one
// worker's walk of all edges in order stores them, and logs the same
// lines: on all SCTs at once, where the side records come in edge order,
// and per SCT, where the second finds them moved by the first. Side records
// and lists move into freed slots: a part that took another part's freed
// slot would show, as would a restriction edge's end left unmarked by the
// parts that count the out-edges.
TEST_F(RtmTdbCgSolve, WorkersCondenseAsOneWorkerOnALargeNetlist)
{
    m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
    m_tdb = std::make_unique<TDB_NETLIST>();
    std::mt19937 rng(5);
    rtm_test_racad_two_clock_netlist(*m_p, *m_tdb, rng, 54000, 215000, l_period);
    // Don't-touch nodes, and backward-only ones, whose one edge from the
    // host stops chains through them at its destination.
    for (int id = 0; id < m_tdb->get_node_count(); id += 89) {
        m_p->m_extra_racad_dont_touch_tdb_nodes[id] = RACAD_EXTRA_DONT_TOUCH;
        if (id + 44 < m_tdb->get_node_count()) m_p->m_implied_restrictions_tdb_nodes[id + 44] = IMPLIED_BACKWARD_ONLY;
    }
    CFG::RTM_RACAD_CONDENSE_ADJ_LIST.m_value = false;  // generated sorted, condensed below
    for (const bool per_sct : {false, true}) {
        SCOPED_TRACE(per_sct ? "per SCT" : "all SCTs");
        L_STORE_IMAGE images[2];
        std::vector<std::string> lines[2];
        for (int k = 0; k < 2; ++k) {
            const PUT_SCOPED_PARALLEL_CLAIM workers(k == 0 ? 1 : 4, 0, false);
            CG& cg = generate();
            ASSERT_GT(cg.get_num_edges(), size_t{1} << 20);
            msg_clear_records();
            if (per_sct) {
                cg.condense_adj_list(0);
                cg.condense_adj_list(1);
            } else {
                cg.condense_adj_list(CG::ALL_CLOCK_TRANSFERS);
            }
            images[k] = l_store_image(cg);
            lines[k] = rtm_channel_lines();
        }
        EXPECT_TRUE(images[0] == images[1]);
        EXPECT_EQ(lines[0], lines[1]);
        // Each condensation freed side records and lists; moved side
        // records sit below edges of greater index, many of them.
        int freed_edges = 0, freed_lists = 0;
        for (const std::string& line : lines[0]) {
            int a = 0, b = 0;
            if (std::sscanf(line.c_str(), "Edges count: orig=%d new=%d", &a, &b) == 2) {
                EXPECT_GT(a - b, 10000) << line;
                ++freed_edges;
            }
            if (std::sscanf(line.c_str(), "Compressed edges count: during=%d, final=%d", &a, &b) == 2) {
                EXPECT_GT(a - b, 1000) << line;
                ++freed_lists;
            }
        }
        EXPECT_EQ(freed_edges, per_sct ? 2 : 1);
        EXPECT_EQ(freed_lists, per_sct ? 2 : 1);
        size_t moved = 0;
        for (size_t i = 0; i < images[0].edges.size(); ++i) moved += images[0].edges[i][3] < static_cast<long long>(i);
        EXPECT_GT(moved, size_t{1} << 16);
    }
}

TEST_F(RtmTdbCgSolve, EpsilonHoldsAtTheFoundTargetsAndPerSctResultsAreIllegalUnlessSolved)
{
    make(3);
    CG& cg = generate();
    RUN run = all_sct(cg, 2);
    ASSERT_TRUE(run.found);
    // 2 ps more on any enabled SCT fails.
    for (size_t s = 0; s < 2; ++s) {
        RTM_SLACK_VEC more = run.targets;
        more[s].m_slack += 3;
        if (more[s].m_slack > l_period) continue;
        cg.m_skip_edge_mgr.all_sct_load(cg, more);
        RTM_TDB_CG_MBFCT_SOLVER solver;
        RTM_RETIMING_SOLUTION r;
        CG::NEW_NEG_CYCLES cycles;
        RTM_TDB_CG_MBFCT_SOLVER::EDGE_WEIGHT_UPTR w = std::make_unique<std::vector<int>>();
        EXPECT_FALSE(solver.solve<ALL_SCT>(r, cycles, more, cg, -1, &w, nullptr, nullptr, 1, 100)) << s;
    }
    // Only SCT 1 enabled: the final targets of SCT 0 stay illegal and
    // disabled.
    RTM_SLACK_VEC lo = low();
    lo.set_ct_enabled(0, false);
    cg.m_skip_edge_mgr.load(cg, lo);
    RTM_RACAD_BIN_STATS stats;
    msg_clear_records();
    auto result = WRAPPER::run_per_sct(lo, l_period, 2, BINARY_SEARCH_SETTINGS{}, cg, nullptr,
                                       static_cast<size_t>(cg.get_node_count()),
                                       static_cast<size_t>(cg.get_host_node_id()),
                                       [](unsigned long) { return false; }, stats, false);
    EXPECT_TRUE(rtm_logged("Per-SCT BF Solver saw 2 SCTs, attempted on 1 SCTs, succeeded on 1 SCTs"));
    EXPECT_EQ(std::get<2>(result), 1u);
    EXPECT_FALSE(std::get<1>(result).is_ct_enabled(0));
    EXPECT_EQ(std::get<1>(result)[0], RTM_SLACK::ILLEGAL_SLACK);
    EXPECT_TRUE(std::get<1>(result).is_ct_enabled(1));
}

// ---------------------------------------------------------------------------
// On designs: the graph from the predictor's own analysis
// ---------------------------------------------------------------------------

class RtmTdbCgOnDesign : public testing::Test
{
protected:
    void TearDown() override
    {
        EDGE::s_tdb_cg = nullptr;
        m_p.reset();
        msg_set_debug_channel("rtm", -1);
        cfg_clear_all();
        if (!m_file.empty()) std::remove(m_file.c_str());
    }
    // The predictor over the open session, analysed, and its graph.
    void predict(DESIGN_SESSION& session)
    {
        CFG::RTM_WRITE_LOG_FILE.m_value = true;
        msg_set_debug_channel("rtm", 2);
        TDB_NETLIST* tdb = sta_get_db_mgr()->get_tdb_netlist();
        CDB_ATOM_NETLIST* atoms = session.design().atoms.get();
        m_p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(&session.facade(), false, false);
        m_p->m_tdb_netlist = tdb;
        RTM_RACAD_RETIMING_PREDICTION::OBJECT_PTRS& o = m_p->m_object_ptrs;
        o.m_rnl_netlist = new RNL_NETLIST(tdb, nullptr);
        o.m_drix_slot_mgr = new RTM_DRIX_SLOT_MGR(o.m_rnl_netlist, false, nullptr, nullptr, nullptr, nullptr);
        o.m_drix_slot_mgr->initialize_rtm_drix_slot_info(tdb, *o.m_node_capacity, atoms);
        o.m_skip = new RTM_SKIP(o.m_ksf, *o.m_drix_slot_mgr, true, false);
        o.m_dont_touch_mgr =
            new RTM_DONT_TOUCH_MGR(o.m_skip, o.m_ksf, nullptr, *o.m_drix_slot_mgr, atoms, true, false, false);
        TA& ta = m_p->get_racad_timing_analysis();
        ta.initialize(&session.facade(), o.m_ksf, o.m_skip, o.m_dont_touch_mgr, o.m_drix_slot_mgr);
        ASSERT_TRUE(ta.perform_racad_timing_analysis(true, true));
        ta.clock_domain_data_post_processing();
        ta.compute_wc_slack_per_edge();
        const size_t num_scts = ta.get_domain_mgr().get_num_superct();
        m_p->m_num_movable_registers_per_sct.assign(num_scts, 1);
        m_p->m_wc_slack_per_sct = m_p->get_worst_case_slack_per_super_ct();
        m_p->m_racad_constraint_graph = std::make_unique<CG>(m_p.get());
        m_cg = m_p->m_racad_constraint_graph.get();
        EDGE::s_tdb_cg = m_cg;
        m_cg->generate_graph(nullptr);
        m_cg->adjust_negative_weight_on_short_path_timing_edges();
        m_cg->adjust_short_path_weight(m_p->m_short_path_weight_relaxation_scaling_factor,
                                       m_p->m_short_path_adjustment_delta, m_p->m_relax_drix_short_path_weight);
    }
    // The all-SCT search from the analysed worst slacks up to slack =
    // relationship, with the placer's epsilon.
    RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT solve(RTM_SLACK_VEC& low)
    {
        low = m_p->m_wc_slack_per_sct;
        RTM_SLACK_VEC high = low;
        for (size_t s = 0; s < high.size(); ++s) high[s].m_slack = high[s].m_relationship;
        RTM_BF_SOLVER<CG> solver(m_cg, m_p->get_racad_timing_analysis().get_domain_mgr());
        CG::NEW_NEG_CYCLES cycles;
        return RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, low, high, m_p->m_abs_epsilon, BINARY_SEARCH_SETTINGS{},
                                                      *m_cg, cycles);
    }

    std::string m_file;
    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> m_p;
    CG* m_cg = nullptr;
};

TEST_F(RtmTdbCgOnDesign, S5378GraphIsSolvedAtOrAboveTheAnalysedSlack)
{
    std::unique_ptr<DESIGN_SESSION> session = rtm_test_example_session("s5378");
    predict(*session);
    ASSERT_GT(m_cg->get_num_edges(), 100u);
    RTM_SLACK_VEC low;
    RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT result = solve(low);
    ASSERT_TRUE(std::get<2>(result));
    const RTM_SLACK_VEC& found = std::get<1>(result);
    const RTM_SLACK_VEC analysed = m_p->m_wc_slack_per_sct;
    std::vector<long long> lags;
    for (int v : std::get<0>(result)->get_r_vector()) lags.push_back(v);
    std::vector<bool> all(lags.size(), true);
    EXPECT_TRUE(l_meets_constraints(*m_cg, found, lags, all));
    for (size_t s = 0; s < found.size(); ++s) {
        if (!found.is_ct_enabled(s)) continue;
        EXPECT_GE(found[s], analysed[s]) << "retiming never makes a transfer worse: " << s;
    }
}

TEST_F(RtmTdbCgOnDesign, UnbalancedRingIsBalancedWithinEpsilon)
{
    m_file = testing::TempDir() + "racad_ring_" + std::to_string(::getpid()) + ".blif";
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods = {{"clk", l_period}};
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::unique_ptr<DESIGN_SESSION> session =
        rtm_test_blif_session(m_file, rtm_test_unbalanced_ring_blif(9, 3).c_str(), options);
    predict(*session);
    RTM_SLACK_VEC low;
    RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::RESULT result = solve(low);
    ASSERT_TRUE(std::get<2>(result));
    // The stage slacks: the worst slack of each register's data input.
    const TDB_NETLIST* tdb = m_p->m_tdb_netlist;
    const TA& ta = m_p->get_racad_timing_analysis();
    std::vector<int> stage_slacks;
    int sct = -1;
    for (int id = 0; id < tdb->get_node_count(); ++id) {
        const TDB_NODE* n = tdb->get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        for (TDB_EDGE_ITER it = n->begin_synch_edges(); it != TDB_NODE::end_edges(); ++it) {
            const RTM_SLACK& s = ta.get_edge_wc_slack((*it)->get_id());
            if (s == RTM_SLACK::MAX_SLACK) continue;
            stage_slacks.push_back(s.m_slack);
            sct = m_p->get_racad_timing_analysis().get_domain_mgr().find_super_ct_index(
                static_cast<unsigned int>(ta.get_edge_wc_ct((*it)->get_id())));
        }
    }
    ASSERT_EQ(stage_slacks.size(), 2u);
    ASSERT_GE(sct, 0);
    ASSERT_NE(stage_slacks[0], stage_slacks[1]) << "the stages are unbalanced";
    const int balanced = (stage_slacks[0] + stage_slacks[1]) / 2;
    const RTM_SLACK& found = std::get<1>(result)[static_cast<size_t>(sct)];
    EXPECT_LE(std::abs(found.m_slack - balanced), m_p->m_abs_epsilon)
        << "found " << found.m_slack << ", stages " << stage_slacks[0] << " and " << stage_slacks[1];
    EXPECT_EQ(m_p->m_abs_epsilon, 200);
}

}  // namespace
