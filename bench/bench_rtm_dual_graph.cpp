// The dual graph's whole-graph passes on a generated graph of 1e6 edges:
// the topological numbering and the strongly connected components (with
// and without the register-free-edges filter). The graph is a grid of
// regions, each feeding the next region and one region further on, with a
// back edge every 64 regions so that the components are not trivial.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_scc.h"

namespace {

constexpr unsigned int NUM_EDGES = 1000000;
constexpr unsigned int NUM_REGIONS = NUM_EDGES / 2;

struct L_FIXTURE
{
    TDB_NETLIST tdb;
    RNL_NETLIST view;
    std::unique_ptr<RTM_DRIX_SLOT_MGR> mgr;
    std::unique_ptr<RTM_DUAL_GRAPH> graph;

    L_FIXTURE() : view(&tdb, nullptr)
    {
        for (unsigned int i = 0; i < NUM_EDGES; ++i) tdb.create_node("n" + std::to_string(i), 0);
        mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&view, false, nullptr, nullptr, nullptr, nullptr);
        graph = std::make_unique<RTM_DUAL_GRAPH>(*mgr);
        graph->create_host_node();
        // Region i (node id i + 1) has edges to i + 1 and i + 2 (a back
        // edge to i - 63 instead of i + 2 every 64 regions); one in four
        // slots holds a register.
        std::vector<std::vector<unsigned int>> in(NUM_REGIONS), out(NUM_REGIONS);
        int slot = 0;
        auto arc = [&](unsigned int src, unsigned int dst) {
            PARAMS_FOR_EDGE_CREATION p{slot, slot % 4 == 0 ? 1 : 0, 4, 0, true};
            ++slot;
            const unsigned int e = graph->create_edge(p);
            out[src].push_back(e);
            in[dst].push_back(e);
        };
        for (unsigned int i = 0; i < NUM_REGIONS; ++i) {
            arc(i, (i + 1) % NUM_REGIONS);
            arc(i, i % 64 == 63 ? i - 63 : (i + 2) % NUM_REGIONS);
        }
        for (unsigned int i = 0; i < NUM_REGIONS; ++i) graph->create_node(in[i], out[i]);
        graph->finalize_edges();
    }
};

L_FIXTURE& l_fixture()
{
    static L_FIXTURE s_fixture;
    return s_fixture;
}

void BM_TopologicSort(benchmark::State& state)
{
    L_FIXTURE& f = l_fixture();
    const bool old = RTM_CFG::RTM_DO_TOP_SORT.m_value;
    RTM_CFG::RTM_DO_TOP_SORT.m_value = true;
    for (auto _ : state) {
        f.graph->topologic_sort();
        benchmark::DoNotOptimize(f.graph->rdg_node_id_to_top_sort_index(1));
    }
    RTM_CFG::RTM_DO_TOP_SORT.m_value = old;
    state.SetItemsProcessed(state.iterations() * NUM_EDGES);
}
BENCHMARK(BM_TopologicSort)->Unit(benchmark::kMillisecond);

void BM_Scc(benchmark::State& state)
{
    L_FIXTURE& f = l_fixture();
    const bool register_free_only = state.range(0) != 0;
    for (auto _ : state) {
        RTM_SCC scc(f.graph.get(), register_free_only);
        benchmark::DoNotOptimize(scc.get_num_groups());
    }
    state.SetItemsProcessed(state.iterations() * NUM_EDGES);
}
BENCHMARK(BM_Scc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
