// The extended variable-latency cuts: one analysis of the largest bundled
// example and of generated designs of about 1e4 to 1e6 timing nodes (their
// I/O paths are unconstrained regions), with one worker and with eight.
// Reports the time per timing node and, in the parallel runs, the
// parallel/serial time ratio of the same design.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <oneapi/tbb/task_arena.h>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/hold/rtm_variable_latency.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

void l_analyse(benchmark::State& state, int stages, bool parallel)
{
    const BENCH_DESIGN& b = bench_design(stages);
    DMGR_UTILITY::set_current_device(b.design->device.get());
    sta_get_db_mgr()->set_current(b.timing.netlist.get(), b.timing.engine.get());
    TDB_NETLIST* tdb = b.timing.netlist.get();
    // The edges' worst slacks, as a run reads them.
    b.timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
    RNL_NETLIST view(tdb, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(tdb, cap, b.design->atoms.get());
    RTM_KSF ksf(nullptr, true);
    RTM_SKIP skip(&ksf, mgr, false, false);

    tbb::task_arena arena(parallel ? 8 : 1);
    double seconds = 0;
    long runs = 0;
    size_t cuts = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<RTM_VARIABLE_LATENCY> vlat;
        arena.execute([&] { vlat = std::make_unique<RTM_VARIABLE_LATENCY>(skip, mgr, nullptr); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        cuts = vlat->m_input_extended_cut_nodes.size() + vlat->m_output_extended_cut_nodes.size();
        state.PauseTiming();
        vlat.reset();
        state.ResumeTiming();
    }
    const double per_run = runs == 0 ? 0.0 : seconds / runs;
    const int nodes = tdb->get_node_count();
    state.counters["nodes"] = nodes;
    state.counters["cuts"] = static_cast<double>(cuts);
    state.counters["ns_per_node"] = nodes == 0 ? 0.0 : per_run * 1e9 / nodes;
    bench_parallel_ratio(state, stages, parallel, per_run);
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

void BM_VlatLargestExampleSerial(benchmark::State& state) { l_analyse(state, 0, false); }
void BM_VlatLargestExampleParallel(benchmark::State& state) { l_analyse(state, 0, true); }
BENCHMARK(BM_VlatLargestExampleSerial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VlatLargestExampleParallel)->Unit(benchmark::kMillisecond);

void BM_VlatGeneratedSerial(benchmark::State& state) { l_analyse(state, static_cast<int>(state.range(0)), false); }
void BM_VlatGeneratedParallel(benchmark::State& state) { l_analyse(state, static_cast<int>(state.range(0)), true); }
BENCHMARK(BM_VlatGeneratedSerial)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VlatGeneratedParallel)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
