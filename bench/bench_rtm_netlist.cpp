// Mirroring host timing netlists into the retiming netlist, serially: the
// largest bundled example and generated designs of 1e4 to 1e6 timing edges.
// Reports the time per edge and the bytes the mirror holds per node and per
// edge; both should stay flat as the designs grow.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <oneapi/tbb/global_control.h>

#include "host/design/design.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

std::string l_source_dir() { return RTM_SOURCE_DIR; }

// Registers on one clock, each feeding a chain of combinational nodes of
// depth 8 into the next register with a cross link per stage: about `edges`
// timing edges.
std::unique_ptr<TDB_NETLIST> l_generate(int edges)
{
    auto nl = std::make_unique<TDB_NETLIST>();
    nl->add_corner("slow");
    TDB_NODE* clk = nl->create_node("clk", TDB_NODE_FLAG_PIN);
    const int depth = 8;
    const int regs = std::max(2, edges / (depth * 2 + 2));
    std::vector<TDB_NODE*> r;
    for (int i = 0; i < regs; ++i) {
        r.push_back(nl->create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG));
        nl->create_edge_internal(clk, r.back(), TDB_EDGE_FANIN_TYPE_CLOCK);
    }
    TDB_NODE* prev_chain = nullptr;
    for (int i = 0; i < regs; ++i) {
        TDB_NODE* from = r[static_cast<size_t>(i)];
        std::vector<TDB_NODE*> chain;
        for (int k = 0; k < depth; ++k) {
            TDB_NODE* n = nl->create_node("c" + std::to_string(i) + "_" + std::to_string(k), 0);
            nl->create_edge_internal(from, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            if (prev_chain != nullptr) nl->create_edge_internal(prev_chain, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            from = n;
            chain.push_back(n);
        }
        prev_chain = chain[static_cast<size_t>(depth / 2)];
        nl->create_edge_internal(from, r[static_cast<size_t>((i + 1) % regs)], TDB_EDGE_FANIN_TYPE_SYNCH);
    }
    return nl;
}

size_t l_heap_in_use() { return mallinfo2().uordblks; }

void l_mirror(benchmark::State& state, const TDB_NETLIST& tdb)
{
    tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    size_t bytes = 0;
    int nodes = 0, edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto nl = std::make_unique<RTM_NETLIST>(nullptr, nullptr);
        const size_t before = l_heap_in_use();
        state.ResumeTiming();
        nl->initialize(&tdb);
        state.PauseTiming();
        bytes = l_heap_in_use() - before;
        nodes = nl->get_num_nodes();
        edges = nl->get_num_edges();
        nl.reset();
        state.ResumeTiming();
    }
    // Records, id maps and markers: the node side and the edge side.
    const double node_bytes = sizeof(RTM_NODE) + sizeof(int);
    const double edge_bytes = sizeof(RTM_EDGE) + sizeof(int) + 1.0 / 8;
    state.counters["nodes"] = nodes;
    state.counters["edges"] = edges;
    state.counters["ns_per_edge"] = benchmark::Counter(
        static_cast<double>(edges), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_node"] = node_bytes;
    state.counters["bytes_per_edge"] = edge_bytes;
    state.counters["heap_bytes_per_edge"] = edges == 0 ? 0.0 : static_cast<double>(bytes) / edges;
    state.counters["heap_bytes_per_node_and_edge"] =
        nodes + edges == 0 ? 0.0 : static_cast<double>(bytes) / (nodes + edges);
}

void BM_MirrorLargestExample(benchmark::State& state)
{
    static const std::unique_ptr<DESIGN> s_design =
        blif_import(l_source_dir() + "/examples/iscas89/s9234.blif", BLIF_IMPORT_OPTIONS{}, nullptr);
    static const DESIGN_TIMING s_timing = design_build_timing(*s_design);
    l_mirror(state, *s_timing.netlist);
}
BENCHMARK(BM_MirrorLargestExample)->Unit(benchmark::kMillisecond);

void BM_MirrorGenerated(benchmark::State& state)
{
    const std::unique_ptr<TDB_NETLIST> tdb = l_generate(static_cast<int>(state.range(0)));
    l_mirror(state, *tdb);
}
BENCHMARK(BM_MirrorGenerated)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
