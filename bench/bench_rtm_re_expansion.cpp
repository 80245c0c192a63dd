// Routing-element expansion of both netlists, serially: the largest bundled
// example and generated placed-and-routed designs of about 1e4, 1e5 and 1e6
// timing edges. The timing twin expands a freshly built host netlist; the
// retiming twin expands a freshly mirrored retiming netlist, whose mirror
// time is reported beside it ("mirror_ns_per_edge"). Counters: ns per timing
// edge, RE nodes per second and heap bytes per RE node.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

#include <oneapi/tbb/global_control.h>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cmp/cmp.h"
#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_netlist_drix_utils.h"
#include "rtm/conversion/rtm_tdb_drix_utils.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// This is a level for the whole process, not for one object, so callers read it before and after
// the expansion and use the difference.
size_t l_heap_in_use() { return mallinfo2().uordblks; }

// About 38 timing edges per generated stage.
int l_stages(benchmark::State& state) { return static_cast<int>(state.range(0) / 38); }

// Both twins call this once after their loop, so the node count and bytes are those of the last
// iteration, while the rates use the time of the whole run.
void l_counters(benchmark::State& state, int edges, int re_nodes, size_t bytes)
{
    state.counters["edges"] = edges;
    state.counters["re_nodes"] = re_nodes;
    // The invariant rate multiplies the edges by the iterations and divides by the measured time;
    // the invert flag then turns edges per second into seconds per edge. With 10000 edges and 2 ms
    // per iteration, 5e6 edges per second becomes 2e-7 s, which is 200 ns.
    state.counters["ns_per_edge"] = benchmark::Counter(
        static_cast<double>(edges), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["re_nodes_per_second"] =
        benchmark::Counter(static_cast<double>(re_nodes), benchmark::Counter::kIsIterationInvariantRate);
    // An expansion that adds no nodes reports 0 instead of dividing by zero.
    state.counters["heap_bytes_per_re_node"] = re_nodes == 0 ? 0.0 : static_cast<double>(bytes) / re_nodes;
}

void l_timing_twin(benchmark::State& state, int stages)
{
    // The limit holds as long as this object lives, so it covers the design setup as well as every
    // iteration.
    tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    const BENCH_DESIGN& b = bench_design(stages);
    DMGR_UTILITY::set_current_device(b.design->device.get());
    CMP_FACADE facade;
    int edges = 0;
    int re_nodes = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The expansion adds nodes to the netlist in place, so each iteration needs an unexpanded
        // one, built while the clock is stopped.
        DESIGN_TIMING t = design_build_timing(*b.design);
        // Read before the expansion, so the cost is per edge of the original netlist.
        edges = t.netlist->get_edge_count();
        const int nodes_before = t.netlist->get_node_count();
        const size_t before = l_heap_in_use();
        state.ResumeTiming();
        RTM_TDB_DRIX_UTILS::update_netlist_with_res(t.netlist.get(), &facade, false, nullptr,
                                                    dedicated_iterms_empty_set);
        state.PauseTiming();
        bytes = l_heap_in_use() - before;
        re_nodes = t.netlist->get_node_count() - nodes_before;
        state.ResumeTiming();
    }
    l_counters(state, edges, re_nodes, bytes);
    DMGR_UTILITY::set_current_device(nullptr);
}

void l_retiming_twin(benchmark::State& state, int stages)
{
    tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
    const BENCH_DESIGN& b = bench_design(stages);
    DMGR_UTILITY::set_current_device(b.design->device.get());
    CMP_FACADE facade;
    TDB_NETLIST* tdb = b.timing.netlist.get();
    int re_nodes = 0;
    size_t bytes = 0;
    double mirror_seconds = 0;
    long iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rtm = std::make_unique<RTM_NETLIST>(nullptr, nullptr);
        // The benchmark's own timer is paused here, so the mirror step needs a separate clock,
        // summed over the iterations.
        const auto start = std::chrono::steady_clock::now();
        rtm->initialize(tdb);
        mirror_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
        // Taken after the mirror step, so that mirrored nodes and their memory are not counted as
        // expansion results.
        const int nodes_before = rtm->get_num_nodes();
        const size_t before = l_heap_in_use();
        state.ResumeTiming();
        RTM_NETLIST_DRIX_UTILS::update_netlist_with_res(rtm.get(), tdb, &facade, false, nullptr,
                                                        rtm_netlist_drix_utils_dedicated_iterms_empty_set);
        state.PauseTiming();
        bytes = l_heap_in_use() - before;
        re_nodes = rtm->get_num_nodes() - nodes_before;
        // Freed before the timer resumes, which keeps the teardown out of the expansion time.
        rtm.reset();
        state.ResumeTiming();
    }
    const int edges = tdb->get_edge_count();
    l_counters(state, edges, re_nodes, bytes);
    // A plain value, because its time comes from the separate clock: 0.5 s over 10 iterations on
    // 100000 edges gives 500 ns.
    state.counters["mirror_ns_per_edge"] =
        iterations == 0 || edges == 0 ? 0.0 : mirror_seconds * 1e9 / static_cast<double>(iterations) / edges;
    DMGR_UTILITY::set_current_device(nullptr);
}

// Stage count 0 selects the largest bundled example instead of a generated design.
void BM_TimingTwinLargestExample(benchmark::State& state) { l_timing_twin(state, 0); }
BENCHMARK(BM_TimingTwinLargestExample)->Unit(benchmark::kMillisecond);

// The arguments are target edge counts, not stages: 10000 / 38 truncates to 263 stages.
void BM_TimingTwinGenerated(benchmark::State& state) { l_timing_twin(state, l_stages(state)); }
BENCHMARK(BM_TimingTwinGenerated)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RetimingTwinLargestExample(benchmark::State& state) { l_retiming_twin(state, 0); }
BENCHMARK(BM_RetimingTwinLargestExample)->Unit(benchmark::kMillisecond);

void BM_RetimingTwinGenerated(benchmark::State& state) { l_retiming_twin(state, l_stages(state)); }
BENCHMARK(BM_RetimingTwinGenerated)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
