// Building the register-slot model: the largest bundled example and
// generated designs of about 1e4 to 1e6 timing edges, on one thread and in
// parallel. Reports the time per node, the bytes the model holds per node,
// and (in the parallel runs) the parallel/serial time ratio of the same
// design.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/dmgr/dmgr.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

size_t l_heap_in_use() { return mallinfo2().uordblks; }

void l_build(benchmark::State& state, int stages, bool parallel)
{
    const BENCH_DESIGN& b = bench_design(stages);
    DMGR_UTILITY::set_current_device(b.design->device.get());
    sta_get_db_mgr()->set_current(b.timing.netlist.get(), b.timing.engine.get());
    TDB_NETLIST* tdb = b.timing.netlist.get();
    RNL_NETLIST view(tdb, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    // One thread: the host's own claim, as the INI switch would start it.
    std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
    if (!parallel) claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(1, 0, false);
    size_t bytes = 0;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mgr = std::make_unique<RTM_DRIX_SLOT_MGR>(&view, false, nullptr, nullptr, nullptr, nullptr);
        const size_t before = l_heap_in_use();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        mgr->initialize_rtm_drix_slot_info(tdb, cap, b.design->atoms.get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        bytes = l_heap_in_use() - before;
        mgr.reset();
        state.ResumeTiming();
    }
    const double per_build = runs == 0 ? 0.0 : seconds / runs;
    const int nodes = tdb->get_node_count();
    state.counters["nodes"] = nodes;
    state.counters["edges"] = tdb->get_edge_count();
    state.counters["ns_per_node"] = nodes == 0 ? 0.0 : per_build * 1e9 / nodes;
    state.counters["bytes_per_node"] = nodes == 0 ? 0.0 : static_cast<double>(bytes) / nodes;
    bench_parallel_ratio(state, stages, parallel, per_build);
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

void BM_SlotModelLargestExampleSerial(benchmark::State& state) { l_build(state, 0, false); }
void BM_SlotModelLargestExampleParallel(benchmark::State& state) { l_build(state, 0, true); }
BENCHMARK(BM_SlotModelLargestExampleSerial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotModelLargestExampleParallel)->Unit(benchmark::kMillisecond);

// About 38 timing edges per stage.
void BM_SlotModelGeneratedSerial(benchmark::State& state) { l_build(state, static_cast<int>(state.range(0)), false); }
void BM_SlotModelGeneratedParallel(benchmark::State& state) { l_build(state, static_cast<int>(state.range(0)), true); }
BENCHMARK(BM_SlotModelGeneratedSerial)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotModelGeneratedParallel)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);

}  // namespace
