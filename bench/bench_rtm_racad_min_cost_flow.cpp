// The prediction's min-cost flow (RACAD_FLOW_PROBLEM on the engine's 64-bit
// cost network simplex, in incremental mode) beside LEMON's own network
// simplex (block search, 64-bit costs) on the same circulation, for random
// two-clock timing netlists of growing size. The constraint graph and its
// Bellman-Ford lags are built once per size and not timed; each side builds
// its own network inside the timed call.
//
// Counters: "arcs" of the circulation, and "same" = 1 when the engine's
// total |skew| equals minus LEMON's optimal cost.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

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

namespace {

using CG = RTM_TDB_CG_ADAPTER;
using TA = RTM_RACAD_TIMING_ANALYSIS;
using ALL_SCT = RTM_TDB_CG_MBFCT_SOLVER::SKIP_EDGE_USE_CACHE_ALL_SCT;
constexpr int l_period = 1000;

// One size: the netlist, its prediction in unit-test mode, the graph, the
// Bellman-Ford lags and targets, and the same circulation as plain arrays.
struct CASE
{
    std::unique_ptr<TDB_NETLIST> tdb;
    std::unique_ptr<RTM_RACAD_RETIMING_PREDICTION> p;
    std::unique_ptr<CG> cg;
    RTM_SLACK_VEC targets;
    RTM_RETIMING_SOLUTION lags;
    LEMON_REF_PROBLEM reference;
};

CASE& l_case(int regs_per_clock)
{
    static std::map<int, std::unique_ptr<CASE>> cases;
    std::unique_ptr<CASE>& slot = cases[regs_per_clock];
    if (slot != nullptr) return *slot;
    slot = std::make_unique<CASE>();
    CASE& c = *slot;
    RTM_CFG::RTM_TREAT_ALL_CLOCK_SOURCES_AS_TIMING_NODES.m_value = false;
    c.p = std::make_unique<RTM_RACAD_RETIMING_PREDICTION>(nullptr, false, true);
    c.tdb = std::make_unique<TDB_NETLIST>();
    std::mt19937 rng(4242u + static_cast<unsigned int>(regs_per_clock));
    rtm_test_racad_two_clock_netlist(*c.p, *c.tdb, rng, regs_per_clock, 3 * regs_per_clock, l_period);
    TA& ta = c.p->get_racad_timing_analysis();
    c.cg = std::make_unique<CG>(c.p.get());
    CG::EDGE_TDB_CG::s_tdb_cg = c.cg.get();
    c.cg->generate_graph(nullptr);
    RTM_BF_SOLVER<CG> solver(c.cg.get(), ta.get_domain_mgr());
    RTM_SLACK_VEC lo(2, RTM_SLACK(-8000, l_period)), hi(2, RTM_SLACK(l_period, l_period));
    CG::NEW_NEG_CYCLES cycles;
    auto result =
        RTM_ALL_SCT_BINARY_SOLVER_WRAPPER::run(solver, lo, hi, 2, BINARY_SEARCH_SETTINGS{19, 20, 19, 0}, *c.cg, cycles);
    c.targets = std::get<1>(result);
    c.lags = *std::get<0>(result);

    std::vector<int> w;
    c.cg->build_recalculated_edge_weight_vector_pre_solve<ALL_SCT>(w, c.targets, -1);
    std::vector<int> id(static_cast<size_t>(c.cg->get_node_count()), -1);
    LEMON_REF_PROBLEM& r = c.reference;
    const auto node = [&](int g) {
        int& n = id[static_cast<size_t>(g)];
        if (n == -1) n = r.num_nodes++;
        return n;
    };
    const int host = node(c.cg->get_host_node_id());
    for (size_t i = 0; i < c.cg->get_num_edges(); ++i) {
        const CG::EDGE_TDB_CG& e = c.cg->get_edge(i);
        const short s = e.get_super_ct();
        if (s >= 0 && !c.targets.is_ct_enabled(static_cast<size_t>(s))) continue;
        r.source.push_back(node(e.get_src_node_id()));
        r.target.push_back(node(e.get_dst_node_id()));
        r.cost.push_back(w[i]);
        r.capacity.push_back(RACAD_FLOW_PROBLEM::INFINITE_CAPACITY);
    }
    for (int n = 0; n < r.num_nodes; ++n) {
        if (n == host) continue;
        for (const auto& [s, t] : {std::pair<int, int>{n, host}, std::pair<int, int>{host, n}}) {
            r.source.push_back(s);
            r.target.push_back(t);
            r.cost.push_back(0);
            r.capacity.push_back(1);
        }
    }
    return c;
}

long long l_reference_cost(const CASE& c)
{
    static std::map<const CASE*, long long> costs;
    const auto it = costs.find(&c);
    if (it != costs.end()) return it->second;
    return costs[&c] = lemon_ref_network_simplex(c.reference, 2).total_cost;
}

void BM_RacadMinCostFlow(benchmark::State& state)
{
    CASE& c = l_case(static_cast<int>(state.range(0)));
    CG::EDGE_TDB_CG::s_tdb_cg = c.cg.get();
    long long total = 0;
    for (auto _ : state) {
        RTM_RACAD_MIN_COST_FLOW mcf(c.cg.get(), c.targets);
        const bool ok = mcf.compute_solution_using_min_cost_flow(std::make_unique<RTM_RETIMING_SOLUTION>(c.lags));
        benchmark::DoNotOptimize(ok);
        total = 0;
        for (short s : mcf.get_clock_skew_solution()) total += std::abs(s);
    }
    state.counters["arcs"] = static_cast<double>(c.reference.source.size());
    state.counters["same"] = total == -l_reference_cost(c) ? 1 : 0;
}

void BM_LemonNetworkSimplex(benchmark::State& state)
{
    CASE& c = l_case(static_cast<int>(state.range(0)));
    long long cost = 0;
    for (auto _ : state) {
        cost = lemon_ref_network_simplex(c.reference, 2).total_cost;
        benchmark::DoNotOptimize(cost);
    }
    state.counters["arcs"] = static_cast<double>(c.reference.source.size());
    state.counters["same"] = cost == l_reference_cost(c) ? 1 : 0;
}

BENCHMARK(BM_RacadMinCostFlow)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LemonNetworkSimplex)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
