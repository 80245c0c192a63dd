// The scans of the iterative algorithm's checks over generated constraint
// graphs of about 1e4, 1e5 and 1e6 edges, each beside one weight
// recalculation over the same graph (the yardstick: a scan should cost at
// most two). Items are constraint edges, so items/s gives the per-edge cost;
// it should grow at most 1.5x from 1e5 to 1e6 edges.
//
// The graph: a dual graph of n/4 slot edges over n/16 nodes in four super
// clock transfers (nodes by id block, edges inside their block), whose base
// constraints give n/2 edges; then n/4 setup edges (one in eight with a
// negative weight) and n/4 hold edges of weight 0 or more. The slots of
// the generated graph are plain node ids without keepers, so the two scans
// that read slots, the over-capacity dump and the register maps, run on the
// run state of the largest bundled example instead (its dual-graph edges are
// the items there).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_device.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_hash_set_lite_sys.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_disjoint_sets.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"

namespace {

constexpr unsigned int l_num_scts = 4;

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
        // One host node per slot id of the largest graph.
        for (int i = 0; i < 250000; ++i) tdb.create_node("n" + std::to_string(i), 0);
        slots = std::make_unique<RTM_DRIX_SLOT_MGR>(&view, false, nullptr, nullptr, nullptr, nullptr);
        dont_touch =
            std::make_unique<RTM_DONT_TOUCH_MGR>(nullptr, nullptr, nullptr, *slots, nullptr, false, false, false);
    }
};

L_WORLD& l_world()
{
    static L_WORLD s_world;
    return s_world;
}

struct L_RUN
{
    RTM_DOMAIN_MGR domains;
    std::unique_ptr<RTM_FLOW_STATE> state;
    RTM_RETIMING_SOLUTION solution;
    RTM_SLACK_VEC thresholds;
    RTM_SLACK_VEC current;
    uint32_t num_edges = 0;
};

// Nodes 1 .. in blocks of `block` ids, one block per transfer (the last
// takes the rest).
unsigned int l_sct_of(uint32_t node, uint32_t block)
{
    const unsigned int sct = (node - 1) / block;
    return sct < l_num_scts ? sct : l_num_scts - 1;
}

std::unique_ptr<L_RUN> l_make(uint32_t target_edges)
{
    L_WORLD& w = l_world();
    auto run = std::make_unique<L_RUN>();
    const uint32_t num_nodes = target_edges / 16 + 2;
    const uint32_t block = (num_nodes - 1) / l_num_scts;
    std::mt19937 rng(4711);
    // A node in the same block as `node`, near it.
    auto near = [&](uint32_t node) {
        const unsigned int sct = l_sct_of(node, block);
        const uint32_t first = 1 + sct * block;
        const uint32_t size = sct + 1 == l_num_scts ? num_nodes - first : block;
        return first + (node - first + 1 + rng() % 7) % size;
    };

    auto dual = std::make_unique<RTM_DUAL_GRAPH>(*w.slots);
    dual->create_host_node();
    std::vector<std::vector<unsigned int>> in(num_nodes), out(num_nodes);
    const uint32_t num_slots = target_edges / 4;
    for (uint32_t e = 0; e < num_slots; ++e) {
        const uint32_t src = 1 + e % (num_nodes - 1);
        const uint32_t dst = near(src);
        PARAMS_FOR_EDGE_CREATION p;
        p.m_drix_slot_id = static_cast<int>(e);
        p.m_count = static_cast<int>(rng() % 2);
        p.m_capacity = p.m_count + static_cast<int>(rng() % 3);
        p.m_min = 0;
        p.m_is_valid = true;
        dual->create_edge(p);
        out[src].push_back(e);
        in[dst].push_back(e);
    }
    for (uint32_t n = 1; n < num_nodes; ++n) dual->create_node(in[n], out[n]);
    dual->finalize_edges();

    auto graph =
        std::make_unique<RTM_CONSTRAINT_GRAPH>(dual.get(), w.dont_touch.get(), nullptr, nullptr, *w.slots, nullptr);
    bool found = false;
    for (unsigned int i = 0; i < l_num_scts; ++i) run->domains.find_or_create_ct_index(int(i), int(i), found);
    run->domains.finalize_super_ct_sets(DISJOINT_SETS(l_num_scts));
    for (uint32_t n = 1; n < num_nodes; ++n) {
        KTL_BOOL_VECTOR cts;
        cts.resize(l_num_scts, false);
        cts.set(l_sct_of(n, block));
        graph->add_relevant_cts(n, cts);
    }
    graph->finalize_rdg_node_super_ct_maps(run->domains);
    const RTM_CONSTRAINT_GRAPH::ATOM_VECTOR no_atoms;
    for (uint32_t i = 0; i < target_edges / 4; ++i) {
        const uint32_t src = 1 + rng() % (num_nodes - 1);
        const uint32_t dst = near(src);
        const int weight = rng() % 8 == 0 ? -1 : static_cast<int>(rng() % 3);
        graph->add_setup_constraint_edge(src, dst, weight, RBF_EDGE::SETUP, RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID,
                                         nullptr, RTM_SLACK(-static_cast<int>(rng() % 500), 1000),
                                         static_cast<int>(l_sct_of(src, block)), no_atoms);
    }
    for (uint32_t i = 0; i < target_edges / 4; ++i) {
        const uint32_t src = 1 + rng() % (num_nodes - 1);
        graph->add_hold_constraint_edge(src, near(src), static_cast<int>(rng() % 3), RBF_EDGE::DYNAMIC_HOLD,
                                        RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, nullptr, 0,
                                        static_cast<int>(l_sct_of(src, block)));
    }
    run->num_edges = graph->get_num_edges();

    run->state = std::make_unique<RTM_FLOW_STATE>();
    run->state->adopt_graphs(std::move(dual), std::move(graph));
    run->state->make_cumulative_solution();
    run->state->make_offset_map();
    run->solution = RTM_RETIMING_SOLUTION(run->state->dual_graph());
    for (uint32_t n = 1; n < num_nodes; ++n) run->solution.set_r(n, static_cast<int>(rng() % 5) - 2);
    // Thresholds below every setup slack: no setup edge is critical, and
    // no setup slack is worse than the current one, so nothing is corrected.
    run->thresholds = RTM_SLACK_VEC(l_num_scts, RTM_SLACK(-100000, 1000));
    run->current = RTM_SLACK_VEC(l_num_scts, RTM_SLACK(-100000, 1000));
    return run;
}

L_RUN& l_run(int64_t edges)
{
    static std::unique_ptr<L_RUN> s_runs[3];
    const int slot = edges <= 10000 ? 0 : edges <= 100000 ? 1 : 2;
    if (s_runs[slot] == nullptr) s_runs[slot] = l_make(static_cast<uint32_t>(edges));
    return *s_runs[slot];
}

template <class F>
void l_bench(benchmark::State& bench, F&& scan)
{
    L_RUN& run = l_run(bench.range(0));
    for (auto _ : bench) scan(run);
    bench.SetItemsProcessed(bench.iterations() * run.num_edges);
    bench.counters["edges"] = run.num_edges;
}

void BM_RecalculateWeights(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) {
        // Zero lags: the weights stay as they are.
        run.state->constraint_graph()->recalculate_weights(*run.state->cumulative_solution());
    });
}

void BM_ArchitecturalConstraintsSatisfied(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) {
        benchmark::DoNotOptimize(RTM_FLOW::are_architectural_constraints_satisfied(*run.state));
    });
}

void BM_CountConstraintViolations(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) {
        int hold = 0;
        int arch = 0;
        RTM_FLOW::count_constraint_violations(*run.state, hold, arch, nullptr, false);
        benchmark::DoNotOptimize(hold + arch);
    });
}

void BM_CountConstraintViolationsWithSolution(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) {
        int hold = 0;
        int arch = 0;
        RTM_FLOW::count_constraint_violations(*run.state, hold, arch, &run.solution, false);
        benchmark::DoNotOptimize(hold + arch);
    });
}

void BM_CheckStrictViolations(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) { RTM_FLOW::check_strict_violations(*run.state, run.thresholds, nullptr); });
}

void BM_DetectPessimism(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) {
        KTL_HASH_SET_LITE<int> corrected;
        KTL_BOOL_VECTOR flags;
        flags.resize(l_num_scts, false);
        RTM_FLOW::detect_pessimism(*run.state, corrected, run.current, flags);
        benchmark::DoNotOptimize(flags.any());
    });
}

void BM_CheckStraddlers(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) { RTM_FLOW::check_straddlers(*run.state); });
}

void BM_CollectRMaxStats(benchmark::State& bench)
{
    l_bench(bench, [](L_RUN& run) { RTM_FLOW::collect_r_max_stats(*run.state); });
}

// The run state of the largest bundled example, built as far as the run
// state goes, with a zero cumulative solution and an empty offset map.
struct L_EXAMPLE
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
    L_EXAMPLE()
    {
        std::unique_ptr<DESIGN> design =
            design_load(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif", {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
        state = std::make_unique<RTM_FLOW_STATE>(session->design().atoms.get(), &session->facade(), nullptr, nullptr);
        try {
            state->initialize(&session->env(), false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
            // The build stops where the engine ends; the graphs exist.
        }
        state->make_cumulative_solution();
        state->make_offset_map();
    }
};

template <class F>
void l_bench_example(benchmark::State& bench, F&& scan)
{
    static L_EXAMPLE s_example;
    RTM_FLOW_STATE& state = *s_example.state;
    for (auto _ : bench) scan(state);
    bench.SetItemsProcessed(bench.iterations() * state.dual_graph()->get_num_edges());
    bench.counters["edges"] = state.dual_graph()->get_num_edges();
}

void BM_DumpExcessRegUsageS9234(benchmark::State& bench)
{
    l_bench_example(bench, [](RTM_FLOW_STATE& state) { RTM_FLOW::dump_excess_reg_usage(state); });
}

void BM_BuildRegMapsS9234(benchmark::State& bench)
{
    l_bench_example(bench, [](RTM_FLOW_STATE& state) {
        state.make_offset_map();
        RTM_FLOW::build_reg_maps(state);
    });
}

void BM_RecalculateWeightsS9234(benchmark::State& bench)
{
    l_bench_example(bench, [](RTM_FLOW_STATE& state) {
        state.constraint_graph()->recalculate_weights(*state.cumulative_solution());
    });
}

#define L_SIZES RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_RecalculateWeights)->L_SIZES;
BENCHMARK(BM_ArchitecturalConstraintsSatisfied)->L_SIZES;
BENCHMARK(BM_CountConstraintViolations)->L_SIZES;
BENCHMARK(BM_CountConstraintViolationsWithSolution)->L_SIZES;
BENCHMARK(BM_CheckStrictViolations)->L_SIZES;
BENCHMARK(BM_DetectPessimism)->L_SIZES;
BENCHMARK(BM_CheckStraddlers)->L_SIZES;
BENCHMARK(BM_CollectRMaxStats)->L_SIZES;
BENCHMARK(BM_RecalculateWeightsS9234)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DumpExcessRegUsageS9234)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildRegMapsS9234)->Unit(benchmark::kMicrosecond);

}  // namespace
