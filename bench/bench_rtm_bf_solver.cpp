// The Bellman-Ford feasibility check against LEMON's BellmanFord on the same
// difference-constraint graphs (1e4 to 1e6 edges), feasible and infeasible,
// and the per-SCT binary search serial against parallel (8 threads).
//
// LEMON works on a StaticDigraph copy with a virtual source joined to every
// node by a 0-weight arc. Feasible graphs use checkedStart(); infeasible ones
// run rounds and look for a negative cycle in the predecessor graph after
// each round (LEMON's way to stop early; checkedRun would run all n rounds).
// Both answers are compared once per graph before timing.
//
// What each side keeps between iterations: LEMON its graph copy and its
// BellmanFord object (maps reset by init()); ours its solver object (node
// records and its copy of the constraint graph's edges, kept while the
// graph's edit count stays). BM_RtmBellmanFordAfterEdit notes an edit before
// each solve, so that each copies the edges afresh.
#include <benchmark/benchmark.h>

#include <lemon/bellman_ford.h>
#include <lemon/static_graph.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>

#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/solver/rtm_bf_solver.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/config/rtm_runtime_stats.h"

namespace {

using CG = RTM_CONSTRAINT_GRAPH;
using SOLVER = RTM_MBFCT_SOLVER<CG>;
using DEFAULT = SOLVER::SKIP_EDGE_DEFAULT;
using CACHED = SOLVER::SKIP_EDGE_PER_SCT_RETIMER_CACHED;
using WRAPPER = RTM_PER_SCT_BINARY_SOLVER_WRAPPER;

struct EDGE
{
    uint32_t u, v;
    int w;
    int slack;  // setup edges only
    int sct;    // -1: a basic edge
};

// A host netlist, slot manager and don't-touch manager for graphs of plain
// dual-graph nodes (no slots, so no base constraints).
struct L_WORLD
{
    DEV_DEVICE device{4, 3, 12};
    TDB_NETLIST tdb;
    RNL_NETLIST view{&tdb, nullptr};
    std::unique_ptr<RTM_DRIX_SLOT_MGR> slots;
    std::unique_ptr<RTM_DONT_TOUCH_MGR> dont_touch;
    L_WORLD()
    {
        DMGR_UTILITY::set_current_device(&device);
        tdb.add_corner("slow");
        sta_get_db_mgr()->set_current(&tdb, nullptr);
        slots = std::make_unique<RTM_DRIX_SLOT_MGR>(&view, false, nullptr, nullptr, nullptr, nullptr);
        dont_touch =
            std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *slots, nullptr, false, false, false);
        RTM_CFG::RTM_NO_DRIX_IN_SYNCHRONIZER_REGION.m_value = false;
    }
};

L_WORLD& l_world()
{
    static L_WORLD s_world;
    return s_world;
}

// One graph in both forms.
struct L_GRAPH
{
    unsigned int num_nodes = 0;  // the host (0) included
    std::vector<EDGE> edges;
    std::unique_ptr<RTM_DUAL_GRAPH> dual;
    std::unique_ptr<CG> cg;
    RTM_DOMAIN_MGR domains;
    lemon::StaticDigraph lg;
    std::unique_ptr<lemon::StaticDigraph::ArcMap<int>> length;
    lemon::StaticDigraph::Node source;

    void build(unsigned int num_scts, const std::vector<std::vector<unsigned int>>* node_scts, bool with_lemon)
    {
        L_WORLD& w = l_world();
        dual = std::make_unique<RTM_DUAL_GRAPH>(*w.slots);
        dual->create_host_node();
        for (unsigned int i = 1; i < num_nodes; ++i) dual->create_node({}, {});
        cg = std::make_unique<CG>(dual.get(), w.dont_touch.get(), nullptr, nullptr, *w.slots, nullptr);
        if (node_scts != nullptr) {
            bool found = false;
            for (unsigned int i = 0; i < num_scts; ++i) domains.find_or_create_ct_index(int(i), int(i), found);
            domains.finalize_super_ct_sets(DISJOINT_SETS(num_scts));
            for (uint32_t k = 0; k < node_scts->size(); ++k) {
                KTL_BOOL_VECTOR cts;
                cts.resize(num_scts, false);
                for (unsigned int s : (*node_scts)[k]) cts.set(s);
                cg->add_relevant_cts(k, cts);
            }
            cg->finalize_rdg_node_super_ct_maps(domains);
        }
        const CG::ATOM_VECTOR no_atoms;
        for (const EDGE& e : edges) {
            if (e.sct < 0)
                cg->add_non_timing_constraint_edge(e.u, e.v, e.w, RBF_EDGE::BASIC, RBF_EDGE::INVALID_ID,
                                                   RBF_EDGE::INVALID_ID, nullptr, no_atoms);
            else
                cg->add_setup_constraint_edge(e.u, e.v, e.w, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID,
                                              RBF_EDGE::INVALID_ID, nullptr, RTM_SLACK{e.slack, 1000}, e.sct, no_atoms);
        }
        if (!with_lemon) return;
        // Arcs sorted by source, as StaticDigraph::build wants; node
        // num_nodes is the virtual source.
        std::vector<std::pair<std::pair<int, int>, int>> arcs;
        arcs.reserve(edges.size() + num_nodes);
        for (const EDGE& e : edges) arcs.push_back({{int(e.u), int(e.v)}, e.w});
        for (unsigned int i = 0; i < num_nodes; ++i) arcs.push_back({{int(num_nodes), int(i)}, 0});
        std::stable_sort(arcs.begin(), arcs.end(),
                         [](const auto& a, const auto& b) { return a.first.first < b.first.first; });
        std::vector<std::pair<int, int>> ends;
        ends.reserve(arcs.size());
        for (const auto& a : arcs) ends.push_back(a.first);
        lg.build(int(num_nodes) + 1, ends.begin(), ends.end());
        source = lg.node(int(num_nodes));
        length = std::make_unique<lemon::StaticDigraph::ArcMap<int>>(lg);
        for (size_t i = 0; i < arcs.size(); ++i) (*length)[lg.arc(int(i))] = arcs[i].second;
    }
};

// ~edges / 4 nodes; w = p(v) - p(u) + noise keeps every edge satisfiable
// by the potentials p, drawn from [-lag, lag]: lag 1000 gives long chains
// of improvements (a hard case for label-correcting solvers), lag 2 the
// small lags and weights of retiming constraints. An infeasible graph also
// gets a cycle of 12 random nodes whose weights sum to -1.
std::unique_ptr<L_GRAPH> l_random_graph(size_t num_edges, bool feasible, int lag)
{
    auto g = std::make_unique<L_GRAPH>();
    std::mt19937 rng(static_cast<unsigned>(num_edges * 4 + (feasible ? 1 : 0) + 2 * lag));
    g->num_nodes = static_cast<unsigned int>(num_edges / 4 + 1);
    std::vector<int> p(g->num_nodes);
    for (int& x : p) x = int(rng() % (2 * lag + 1)) - lag;
    p[0] = 0;
    g->edges.reserve(num_edges + 16);
    for (size_t k = 0; k < num_edges; ++k) {
        const uint32_t u = rng() % g->num_nodes, v = rng() % g->num_nodes;
        g->edges.push_back({u, v, p[v] - p[u] + int(rng() % (lag > 10 ? 6 : 2)), 0, -1});
    }
    if (!feasible) {
        std::vector<uint32_t> ring;
        for (int k = 0; k < 12; ++k) ring.push_back(1 + rng() % (g->num_nodes - 1));
        for (size_t k = 0; k < ring.size(); ++k) {
            const uint32_t u = ring[k], v = ring[(k + 1) % ring.size()];
            g->edges.push_back({u, v, p[v] - p[u] - (k == 0 ? 1 : 0), 0, -1});
        }
    }
    g->build(1, nullptr, true);
    return g;
}

using L_LEMON_BF = lemon::BellmanFord<lemon::StaticDigraph, lemon::StaticDigraph::ArcMap<int>>;

bool l_lemon_feasible(L_LEMON_BF& bf, L_GRAPH& g, bool early_cycle_check)
{
    bf.init();
    bf.addSource(g.source);
    if (!early_cycle_check) return bf.checkedStart();
    const int n = lemon::countNodes(g.lg);
    for (int i = 0; i < n; ++i) {
        if (bf.processNextRound()) return true;
        if (!bf.negativeCycle().empty()) return false;
    }
    return false;
}

bool l_rtm_feasible(L_GRAPH& g, SOLVER& solver, RTM_RETIMING_SOLUTION& r, RTM_BF_SOLVER_ITER_STATS* stats = nullptr)
{
    static const RTM_SLACK_VEC s_thresholds(1, RTM_SLACK{0, 1000});
    CG::NEW_NEG_CYCLES cycles;
    return solver.solve<DEFAULT>(r, cycles, s_thresholds, *g.cg, -1, nullptr, nullptr, stats, 1, 100);
}

L_GRAPH& l_cached_graph(const benchmark::State& state)
{
    static std::map<std::tuple<int64_t, int64_t, int64_t>, std::unique_ptr<L_GRAPH>> s_graphs;
    auto& slot = s_graphs[{state.range(0), state.range(1), state.range(2)}];
    if (!slot) slot = l_random_graph(static_cast<size_t>(state.range(0)), state.range(1) != 0, int(state.range(2)));
    return *slot;
}

void l_rtm_bellman_ford(benchmark::State& state, bool after_edit)
{
    const bool feasible = state.range(1) != 0;
    L_GRAPH& g = l_cached_graph(state);
    SOLVER solver;
    RTM_RETIMING_SOLUTION r;
    L_LEMON_BF bf(g.lg, *g.length);
    if (l_rtm_feasible(g, solver, r) != feasible || l_lemon_feasible(bf, g, !feasible) != feasible) {
        state.SkipWithError("the solvers disagree on feasibility");
        return;
    }
    for (auto _ : state) {
        if (after_edit) g.cg->note_edit();
        benchmark::DoNotOptimize(l_rtm_feasible(g, solver, r));
    }
    state.counters["edges"] = static_cast<double>(g.edges.size());
    // The work per solve: node scans and edge relaxations.
    RTM_BF_SOLVER_ITER_STATS stats;
    l_rtm_feasible(g, solver, r, &stats);
    state.counters["scans"] = static_cast<double>(stats.stats.queue_iters);
    state.counters["relaxed"] = static_cast<double>(stats.stats.relaxed);
}

// Solves of an unchanged graph: the edge copy is made once.
void BM_RtmBellmanFord(benchmark::State& state) { l_rtm_bellman_ford(state, false); }
// Solves each after an edit: each copies the graph's edges.
void BM_RtmBellmanFordAfterEdit(benchmark::State& state) { l_rtm_bellman_ford(state, true); }

void BM_LemonBellmanFord(benchmark::State& state)
{
    const bool feasible = state.range(1) != 0;
    L_GRAPH& g = l_cached_graph(state);
    L_LEMON_BF bf(g.lg, *g.length);
    for (auto _ : state) benchmark::DoNotOptimize(l_lemon_feasible(bf, g, !feasible));
    state.counters["edges"] = static_cast<double>(g.edges.size());
}

void l_sizes(benchmark::internal::Benchmark* b)
{
    for (int lag : {2, 1000})
        for (int feasible : {1, 0})
            for (int64_t e : {10000, 100000, 1000000}) b->Args({e, feasible, lag});
    b->ArgNames({"edges", "feasible", "lag"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RtmBellmanFord)->Apply(l_sizes);
BENCHMARK(BM_RtmBellmanFordAfterEdit)->Apply(l_sizes);
BENCHMARK(BM_LemonBellmanFord)->Apply(l_sizes);

// --- Per-SCT search ------------------------------------------------------------
// NUM_SCTS transfers of NODES nodes each (the first node of a transfer also
// in the previous one), random feasible edges and loops gated at per-SCT
// slacks, searched over [-2000, 2000] with epsilon 1.

constexpr unsigned int l_num_scts = 64;
constexpr unsigned int l_nodes_per_sct = 1000;

L_GRAPH& l_sct_graph()
{
    static std::unique_ptr<L_GRAPH> s_graph;
    if (s_graph) return *s_graph;
    s_graph = std::make_unique<L_GRAPH>();
    L_GRAPH& g = *s_graph;
    g.num_nodes = 1 + l_num_scts * l_nodes_per_sct;
    std::vector<std::vector<unsigned int>> node_scts(g.num_nodes);
    std::mt19937 rng(5);
    for (unsigned int s = 0; s < l_num_scts; ++s) {
        const uint32_t base = 1 + s * l_nodes_per_sct;
        for (uint32_t k = 0; k < l_nodes_per_sct; ++k) node_scts[base + k].push_back(s);
        if (s > 0) node_scts[base].push_back(s - 1);
        std::vector<int> p(l_nodes_per_sct);
        for (int& x : p) x = int(rng() % 201) - 100;
        for (uint32_t k = 0; k < 4 * l_nodes_per_sct; ++k) {
            const uint32_t a = rng() % l_nodes_per_sct, b = rng() % l_nodes_per_sct;
            g.edges.push_back({base + a, base + b, p[b] - p[a] + int(rng() % 3), 0, -1});
        }
        for (int k = 0; k < 40; ++k) {
            const uint32_t a = 1 + rng() % (l_nodes_per_sct - 1), b = 1 + rng() % (l_nodes_per_sct - 1);
            const int slack = -1500 + int(rng() % 3000);
            g.edges.push_back({base + a, base + b, p[b] - p[a] - 1, slack, int(s)});
        }
    }
    g.build(l_num_scts, &node_scts, false);
    g.cg->build_skip_edge_cache();
    return g;
}

WRAPPER::RESULT<CG> l_per_sct(L_GRAPH& g, bool parallel)
{
    const RTM_SLACK_VEC low(l_num_scts, RTM_SLACK{-2000, 1000}), high(l_num_scts, RTM_SLACK{2000, 1000});
    const RTM_SLACK_VEC eps(l_num_scts, RTM_SLACK{1, 1000});
    RTM_RACAD_BIN_STATS bin;
    return WRAPPER::run_per_sct_retimer<CACHED>(
        low, high, eps, BINARY_SEARCH_SETTINGS{}, *g.cg, nullptr, g.num_nodes, 0, [](unsigned long) { return true; },
        bin, parallel);
}

bool l_same(const WRAPPER::RESULT<CG>& a, const WRAPPER::RESULT<CG>& b)
{
    auto same_vec = [](const RTM_SLACK_VEC& x, const RTM_SLACK_VEC& y) {
        if (x.size() != y.size() || !(x.m_ct_enabled == y.m_ct_enabled)) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].m_slack != y[i].m_slack || x[i].m_relationship != y[i].m_relationship) return false;
        return true;
    };
    return *std::get<0>(a) == *std::get<0>(b) && same_vec(std::get<1>(a), std::get<1>(b)) &&
           same_vec(std::get<2>(a), std::get<2>(b)) && same_vec(std::get<3>(a), std::get<3>(b)) &&
           std::get<4>(a) == std::get<4>(b) && std::get<5>(a) == std::get<5>(b) && std::get<6>(a) == std::get<6>(b) &&
           std::get<7>(a) == std::get<7>(b);
}

void BM_PerSctSearch(benchmark::State& state)
{
    const bool parallel = state.range(0) != 0;
    L_GRAPH& g = l_sct_graph();
    tbb::task_arena arena(8);
    static std::unique_ptr<WRAPPER::RESULT<CG>> s_serial;
    if (!s_serial) s_serial = std::make_unique<WRAPPER::RESULT<CG>>(l_per_sct(g, false));
    bool same = true;
    for (auto _ : state) {
        WRAPPER::RESULT<CG> result = arena.execute([&] { return l_per_sct(g, parallel); });
        same = same && l_same(result, *s_serial);
    }
    if (!same) state.SkipWithError("parallel and serial results differ");
    state.counters["scts"] = l_num_scts;
    state.counters["succeeded"] = std::get<4>(*s_serial);
    state.counters["edges"] = static_cast<double>(g.edges.size());
}
BENCHMARK(BM_PerSctSearch)->Arg(0)->Arg(1)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
