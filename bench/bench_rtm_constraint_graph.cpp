// Building the base constraints of generated dual graphs: one basic and one
// architectural constraint per dual-graph edge (up to 1e6 constraint edges),
// inserted serially, or queued from a parallel loop and replayed in the
// batch order. The batched graph must be the same for every thread count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/flow/rtm_flow_state.h"

namespace {

struct GEN_EDGE
{
    uint32_t m_src;
    uint32_t m_dst;
    int m_count;
    int m_capacity;
};

// A dual graph of n / 4 nodes and n edges, numbered as a builder numbers
// them: each node's outgoing edges in a run, mostly to nearby nodes, one in
// sixteen to a random node, and one in 64 leaving the host node 0 (its
// high fan-out switches it to the hashed index).
std::vector<GEN_EDGE> l_generate(uint32_t num_edges, uint32_t& num_nodes)
{
    num_nodes = num_edges / 4 + 2;
    std::mt19937 rng(12345);
    std::vector<GEN_EDGE> edges(num_edges);
    for (uint32_t i = 0; i < num_edges; ++i) {
        uint32_t src = 1 + (i / 4) % (num_nodes - 1);
        uint32_t dst = rng() % 16 == 0 ? rng() % num_nodes : 1 + (src + rng() % 8) % (num_nodes - 1);
        if (i % 64 == 0) src = 0;
        const int count = static_cast<int>(rng() % 2);
        edges[i] = {src, dst, count, count + static_cast<int>(rng() % 3)};
    }
    return edges;
}

void l_insert_serial(RTM_CONSTRAINT_GRAPH& g, const std::vector<GEN_EDGE>& edges)
{
    for (uint32_t i = 0; i < edges.size(); ++i) {
        const GEN_EDGE& e = edges[i];
        if (e.m_src == e.m_dst) continue;
        g.add_non_timing_constraint_edge(e.m_src, e.m_dst, e.m_count, RBF_EDGE::BASIC, i, 0xFFFFFFFF, nullptr, {});
        g.add_non_timing_constraint_edge(e.m_dst, e.m_src, e.m_capacity - e.m_count, RBF_EDGE::ARCHITECTURAL, i,
                                         0xFFFFFFFF, nullptr, {});
    }
}

void l_insert_batched(RTM_CONSTRAINT_GRAPH& g, const std::vector<GEN_EDGE>& edges)
{
    g.start_batch_constraint_update();
    RTM_FLOW_STATE::set_multi_threaded(true);
    tbb::parallel_for(size_t(0), edges.size(), [&](size_t i) {
        const GEN_EDGE& e = edges[i];
        if (e.m_src == e.m_dst) return;
        const uint32_t id = static_cast<uint32_t>(i);
        g.add_non_timing_constraint_wrapper(e.m_src, e.m_dst, e.m_count, RBF_EDGE::BASIC, id, 0xFFFFFFFF, nullptr, {});
        g.add_non_timing_constraint_wrapper(e.m_dst, e.m_src, e.m_capacity - e.m_count, RBF_EDGE::ARCHITECTURAL, id,
                                            0xFFFFFFFF, nullptr, {});
    });
    RTM_FLOW_STATE::set_multi_threaded(false);
    unsigned int added = 0;
    g.end_batch_constraint_update_for_non_timing(added);
}

// Order-sensitive fingerprint of the whole store.
uint64_t l_fingerprint(const RTM_CONSTRAINT_GRAPH& g)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
        const RBF_EDGE& e = g.get_edge(id);
        mix(e.get_src_node_id());
        mix(e.get_dst_node_id());
        mix(e.get_edge1());
        mix(static_cast<uint64_t>(e.get_weight() + 65536));
        mix(static_cast<uint64_t>(e.get_int_type()));
        mix(e.get_next_src());
        mix(e.get_next_dst());
    }
    return h;
}

void BM_constraint_graph_serial(benchmark::State& state)
{
    uint32_t num_nodes = 0;
    const std::vector<GEN_EDGE> edges = l_generate(static_cast<uint32_t>(state.range(0)), num_nodes);
    uint32_t built = 0;
    for (auto _ : state) {
        RTM_CONSTRAINT_GRAPH g;
        g.set_num_nodes(num_nodes);
        l_insert_serial(g, edges);
        built = g.get_num_edges();
        benchmark::DoNotOptimize(built);
    }
    state.counters["constraint_edges"] = built;
    state.SetComplexityN(built);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * built);
}

void BM_constraint_graph_batched(benchmark::State& state)
{
    uint32_t num_nodes = 0;
    const std::vector<GEN_EDGE> edges = l_generate(static_cast<uint32_t>(state.range(0)), num_nodes);
    const int threads = static_cast<int>(state.range(1));

    // The reference: the same batch with one thread.
    uint64_t reference = 0;
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        RTM_CONSTRAINT_GRAPH g;
        g.set_num_nodes(num_nodes);
        l_insert_batched(g, edges);
        reference = l_fingerprint(g);
    }

    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    uint32_t built = 0;
    uint64_t fingerprint = 0;
    for (auto _ : state) {
        RTM_CONSTRAINT_GRAPH g;
        g.set_num_nodes(num_nodes);
        l_insert_batched(g, edges);
        built = g.get_num_edges();
        state.PauseTiming();
        fingerprint = l_fingerprint(g);
        state.ResumeTiming();
    }
    if (fingerprint != reference) state.SkipWithError("batched graph differs from the one-thread batch");
    state.counters["constraint_edges"] = built;
    state.SetComplexityN(built);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * built);
}

}  // namespace

BENCHMARK(BM_constraint_graph_serial)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 19)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_constraint_graph_batched)
    ->ArgsProduct({{1 << 15, 1 << 17, 1 << 19}, {1, 8}})
    ->Unit(benchmark::kMillisecond);
