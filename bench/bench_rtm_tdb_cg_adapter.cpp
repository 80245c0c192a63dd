// The prediction's timing-netlist constraint graph on random timing
// netlists of about 1e4, 1e5 and 1e6 edges (tests/support's generator, one
// clock per 1000 registers): generation with condensation, the pre-solve
// weight vector, and the all-SCT binary search. The second argument caps
// the threads (0: the machine's): the parallel/serial ratio is the 4-thread
// time over the 1-thread time. One all-SCT solve at a fixed target is timed
// against LEMON's BellmanFord on the same difference
// constraints (the edges the all-SCT skip bits keep, with the pre-solve
// weights, on a StaticDigraph with a virtual source joined to every node by
// a 0-weight arc), at a target that is solvable and at one that is not;
// the solver keeps its edge copy from one solve to the next, as inside a
// binary search.
#include <benchmark/benchmark.h>

#include <lemon/bellman_ford.h>
#include <lemon/static_graph.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"
#include "rtm/prediction/rtm_tdb_cg_adapter.h"
#include "rtm/prediction/rtm_tdb_cg_pre_solve.h"
#include "rtm/solver/rtm_bf_tdb_cg.h"
#include "tests/support/rtm_test_random_timing_netlist.h"

namespace {

using CG = RTM_TDB_CG_ADAPTER;
using TA = RTM_RACAD_TIMING_ANALYSIS;
using ALL_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;

// A netlist and its prediction, kept per size.
struct L_CASE
{
    TDB_NETLIST tdb;
    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> p;
    int clocks = 0;
};

L_CASE& l_case(int edges_k)
{
    // Kept to the end of the process: the predictions must not be deleted
    // after the host's services at exit.
    static auto* s_cases = new std::map<int, std::unique_ptr<L_CASE>>();
    std::unique_ptr<L_CASE>& c = (*s_cases)[edges_k];
    if (c) return *c;
    c = std::make_unique<L_CASE>();
    RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
    c->p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
    RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
    // About 1.4 edges per node; 4 combinational nodes per register.
    const int nodes = edges_k * 1000 * 10 / 14;
    const int regs = std::max(1, nodes / 5);
    c->clocks = std::max(1, regs / 1000);
    std::mt19937 rng(12345);
    std::vector<short> cts;
    rtm_test_random_timing_netlist(c->tdb, rng, c->clocks, regs / c->clocks, 4 * regs / c->clocks, cts);
    c->p->m_tdb_netlist = &c->tdb;
    TA& ta = c->p->get_racad_timing_analysis();
    nlohmann::ordered_json dm = {{"num_sct", c->clocks}, {"ct_sct_list", nlohmann::ordered_json::array()}};
    for (int k = 0; k < c->clocks; ++k)
        dm["ct_sct_list"].push_back({{"src_clk_id", k}, {"dst_clk_id", k}, {"ct", k}, {"sct", k}});
    ta.get_domain_mgr().load_data_from_json(dm);
    ta.edges_single_ct() = cts;
    ta.edges_has_multi_reqs_or_cts().resize(static_cast<unsigned int>(cts.size()), false);
    for (int id = 0; id < static_cast<int>(cts.size()); ++id) {
        ta.edge_id_to_wc_slack_data_hash()[id] = TA::WC_SLACK_DATA(cts[static_cast<size_t>(id)], RTM_SLACK(0, 1000));
        const TDB_EDGE* e = c->tdb.get_edge(id);
        for (int end : {e->get_src_id(), e->get_dst_id()}) {
            CG::SCT_LIST& list = ta.node_id_to_sct_list_hash()[end];
            if (list.empty()) list.push_back(cts[static_cast<size_t>(id)]);
        }
    }
    c->p->m_num_movable_registers_per_sct.assign(static_cast<size_t>(c->clocks), 1);
    c->p->m_wc_slack_per_sct = RTM_SLACK_VEC(static_cast<size_t>(c->clocks), RTM_SLACK(0, 1000));
    return *c;
}

std::unique_ptr<CG> l_generate(L_CASE& c)
{
    auto cg = std::make_unique<CG>(c.p.get());
    CG::EDGE_TDB_CG::s_tdb_cg = cg.get();
    cg->generate_graph(nullptr);
    return cg;
}

template <class F>
void l_run(benchmark::State& state, F&& f)
{
    // 0: every thread of the machine; else at most that many.
    std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
    if (state.range(1) > 0)
        claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(static_cast<int>(state.range(1)), 0, false);
    f();
}

void BM_TdbCgGenerate(benchmark::State& state)
{
    L_CASE& c = l_case(static_cast<int>(state.range(0)));
    l_run(state, [&] {
        size_t edges = 0;
        GEN_PROFILE_BINS::clear_records();
        for (auto _ : state) edges = l_generate(c)->get_num_edges();
        // Wall-clock milliseconds per build of its phases.
        const double n = static_cast<double>(state.iterations());
        state.counters["node_loop_ms"] =
            GEN_PROFILE_BINS::get_record("parallelized portion of initial graph construction").seconds * 1e3 / n;
        state.counters["sort_ms"] = GEN_PROFILE_BINS::get_record("sort primary").seconds * 1e3 / n;
        state.counters["condense_ms"] = GEN_PROFILE_BINS::get_record("condense_adj_list").seconds * 1e3 / n;
        state.counters["order_ms"] = GEN_PROFILE_BINS::get_record("order side records").seconds * 1e3 / n;
        state.counters["tdb_edges"] = c.tdb.get_edge_count();
        state.counters["cg_edges"] = static_cast<double>(edges);
        state.counters["ns_per_tdb_edge"] =
            benchmark::Counter(static_cast<double>(c.tdb.get_edge_count()) * 1e-9,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    });
}

void BM_TdbCgPreSolveWeights(benchmark::State& state)
{
    L_CASE& c = l_case(static_cast<int>(state.range(0)));
    std::unique_ptr<CG> cg = l_generate(c);
    const RTM_SLACK_VEC targets(static_cast<size_t>(c.clocks), RTM_SLACK(100, 1000));
    std::vector<int> w;
    l_run(state, [&] {
        for (auto _ : state) {
            cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, targets, -1);
            benchmark::DoNotOptimize(w.data());
        }
        state.counters["ns_per_cg_edge"] =
            benchmark::Counter(static_cast<double>(cg->get_num_edges()) * 1e-9,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    });
}

void BM_TdbCgAllSctSearch(benchmark::State& state)
{
    L_CASE& c = l_case(static_cast<int>(state.range(0)));
    std::unique_ptr<CG> cg = l_generate(c);
    l_run(state, [&] {
        for (auto _ : state) {
            RTM_BF_SOLVER<CG> solver(cg.get(), c.p->get_racad_timing_analysis().get_domain_mgr());
            RTM_SLACK_VEC low(static_cast<size_t>(c.clocks), RTM_SLACK(-8000, 1000));
            RTM_SLACK_VEC high(static_cast<size_t>(c.clocks), RTM_SLACK(1000, 1000));
            CG::NEW_NEG_CYCLES cycles;
            auto result =
                RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, low, high, 200, BINARY_SEARCH_SETTINGS{}, *cg, cycles);
            benchmark::DoNotOptimize(std::get<2>(result));
        }
    });
}

// One fixed target over every SCT: the skip bits and pre-solve weights
// loaded for it, and the same constraints as a LEMON graph.
struct L_FIXED_TARGET
{
    RTM_SLACK_VEC targets;
    std::vector<int> weights;
    lemon::StaticDigraph lg;
    std::unique_ptr<lemon::StaticDigraph::ArcMap<int>> length;
    lemon::StaticDigraph::Node source;
    unsigned int num_local = 0;
    unsigned int local_host = 0;
};

void l_load_target(CG& cg, L_FIXED_TARGET& t, int slack)
{
    t.targets = RTM_SLACK_VEC(t.targets.size(), RTM_SLACK(slack, 1000));
    CG::SKIP_EDGE_MGR& mgr = cg.m_skip_edge_mgr;
    mgr.all_sct_load(cg, t.targets);
    mgr.load(cg, t.targets);
    t.weights.assign(cg.get_num_edges(), 0);
    cg.build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(t.weights, t.targets, -1);
    t.num_local = static_cast<unsigned int>(ALL_SCT::get_num_bf_nodes(cg, -1));
    t.local_host = static_cast<unsigned int>(ALL_SCT::get_local_bf_node_id(cg, -1, cg.get_host_node_id()));
    const int n = cg.get_node_count();
    std::vector<std::pair<std::pair<int, int>, int>> arcs;
    for (size_t i = 0; i < cg.get_num_edges(); ++i) {
        if (ALL_SCT::skip_index(cg, -1, i)) continue;
        const CG::EDGE_TDB_CG& e = cg.get_edge(i);
        arcs.push_back({{e.get_src_node_id(), e.get_dst_node_id()}, t.weights[i]});
    }
    for (int v = 0; v < n; ++v) arcs.push_back({{n, v}, 0});
    std::stable_sort(arcs.begin(), arcs.end(),
                     [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
    std::vector<std::pair<int, int>> ends;
    for (const auto& a : arcs) ends.push_back(a.first);
    t.lg.build(n + 1, ends.begin(), ends.end());
    t.source = t.lg.node(n);
    t.length = std::make_unique<lemon::StaticDigraph::ArcMap<int>>(t.lg);
    for (size_t i = 0; i < arcs.size(); ++i) (*t.length)[t.lg.arc(static_cast<int>(i))] = arcs[i].second;
}

bool l_rtm_solve(CG& cg, L_FIXED_TARGET& t, RTM_TDB_CG_MBFCT_SOLVER& solver, RTM_BF_SOLVER_ITER_STATS* stats = nullptr)
{
    RTM_RETIMING_SOLUTION r(t.num_local, t.local_host);
    CG::NEW_NEG_CYCLES cycles;
    return solver.solve<ALL_SCT>(r, cycles, t.targets, cg, -1, nullptr, &t.weights, stats, 1, 100);
}

using L_LEMON_BF = lemon::BellmanFord<lemon::StaticDigraph, lemon::StaticDigraph::ArcMap<int>>;

// A feasible graph runs checkedStart(); an infeasible one runs rounds and
// stops at the first negative cycle in the predecessor graph.
bool l_lemon_solve(L_FIXED_TARGET& t, L_LEMON_BF& bf, bool early_cycle_check)
{
    bf.init();
    bf.addSource(t.source);
    if (!early_cycle_check) return bf.checkedStart();
    const int n = lemon::countNodes(t.lg);
    for (int i = 0; i < n; ++i) {
        if (bf.processNextRound()) return true;
        if (!bf.negativeCycle().empty()) return false;
    }
    return false;
}

// range(0): thousands of timing edges; range(1): 1 at a solvable target
// (the search's result), 0 at one 2 ns above it (slack per 1000 ps of
// relationship); range(2): 1 times LEMON instead.
void BM_TdbCgSolveAgainstLemon(benchmark::State& state)
{
    L_CASE& c = l_case(static_cast<int>(state.range(0)));
    std::unique_ptr<CG> cg = l_generate(c);
    RTM_SLACK_VEC low(static_cast<size_t>(c.clocks), RTM_SLACK(-8000, 1000));
    RTM_SLACK_VEC high(static_cast<size_t>(c.clocks), RTM_SLACK(1000, 1000));
    {
        RTM_BF_SOLVER<CG> search(cg.get(), c.p->get_racad_timing_analysis().get_domain_mgr());
        CG::NEW_NEG_CYCLES cycles;
        RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(search, low, high, 200, BINARY_SEARCH_SETTINGS{}, *cg, cycles);
    }
    int found = 1000;
    for (size_t s = 0; s < low.size(); ++s)
        if (low.is_ct_enabled(s)) found = std::min(found, low[s].m_slack);
    const bool feasible = state.range(1) != 0;
    L_FIXED_TARGET t;
    t.targets = RTM_SLACK_VEC(static_cast<size_t>(c.clocks), RTM_SLACK(0, 1000));
    l_load_target(*cg, t, feasible ? found : found + 2000);
    RTM_TDB_CG_MBFCT_SOLVER solver;
    L_LEMON_BF bf(t.lg, *t.length);
    if (l_rtm_solve(*cg, t, solver) != feasible || l_lemon_solve(t, bf, !feasible) != feasible) {
        state.SkipWithError("the solvers disagree on feasibility");
        return;
    }
    const bool lemon_side = state.range(2) != 0;
    // The graph and its skip data stay as loaded: the solves share one
    // edge copy, as the binary searches' solves do.
    const RTM_TDB_CG_MBFCT_SOLVER::SAME_TOPOLOGY same_topology(solver);
    for (auto _ : state)
        benchmark::DoNotOptimize(lemon_side ? l_lemon_solve(t, bf, !feasible) : l_rtm_solve(*cg, t, solver));
    state.counters["cg_edges"] = static_cast<double>(cg->get_num_edges());
    if (!lemon_side) {
        // The engine's work per solve: node scans and edge relaxations.
        RTM_BF_SOLVER_ITER_STATS stats;
        l_rtm_solve(*cg, t, solver, &stats);
        state.counters["scans"] = static_cast<double>(stats.stats.queue_iters);
        state.counters["relaxed"] = static_cast<double>(stats.stats.relaxed);
    }
    state.counters["kept_edges"] = static_cast<double>(lemon::countArcs(t.lg) - lemon::countNodes(t.lg) + 1);
    state.counters["target_slack"] = feasible ? found : found + 2000;
}

// The worst-case slack lookup the pre-solve makes for every edge, alone:
// range(1) 1 looks the keys up in the graph's edge order (sorted by
// source, so the timing-edge ids jump about), 0 in ascending id order. The
// lookups are the same; a gap between the two orders that widens with the
// size is the cost of the memory hierarchy, not of the hash.
void BM_TdbCgWcSlackLookup(benchmark::State& state)
{
    L_CASE& c = l_case(static_cast<int>(state.range(0)));
    std::unique_ptr<CG> cg = l_generate(c);
    std::vector<int> ids;
    ids.reserve(cg->get_num_edges());
    for (size_t i = 0; i < cg->get_num_edges(); ++i) ids.push_back(cg->get_edge(i).get_edge_id());
    if (state.range(1) == 0) std::sort(ids.begin(), ids.end());
    const TA& ta = c.p->get_racad_timing_analysis();
    for (auto _ : state) {
        long long sum = 0;
        for (const int id : ids) sum += ta.get_edge_wc_slack(id).m_relationship;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(ids.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

// Rates over wall-clock time: ns_per_* reads as nanoseconds.
BENCHMARK(BM_TdbCgGenerate)->ArgsProduct({{10, 100, 1000}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdbCgPreSolveWeights)
    ->ArgsProduct({{10, 100, 1000}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TdbCgWcSlackLookup)
    ->ArgsProduct({{10, 100, 1000}, {1, 0}})
    ->ArgNames({"edges_k", "graph_order"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TdbCgAllSctSearch)->ArgsProduct({{10, 100}, {0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TdbCgSolveAgainstLemon)
    ->ArgsProduct({{10, 100, 1000}, {1, 0}, {0, 1}})
    ->ArgNames({"edges_k", "feasible", "lemon"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
