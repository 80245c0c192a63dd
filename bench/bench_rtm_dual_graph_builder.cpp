// Building the dual graph: the serial and the parallel builder on the
// largest bundled example and on generated designs of about 1e4 to 1e6
// timing edges. Reports the time per netlist edge and, in the parallel runs,
// the parallel/serial time ratio of the same design.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/amm/amm.h"
#include "host/dmgr/dmgr.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_dual_graph_builder.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/dual_graph/rtm_skip.h"
#include "rtm/restrictions/rtm_synchronizer.h"
#include "rtm/hold/rtm_variable_latency.h"

namespace {

// Google Benchmark may call this several times with different iteration counts, and each call
// repeats the untimed set-up. mgr, skip, vlat and sync are made once per call and shared by its
// iterations, while the dual graph, the dont-touch manager and dt_node_set are new for each build.
void l_build(benchmark::State& state, int stages, bool parallel)
{
    const BENCH_DESIGN& b = bench_design(stages);
    DMGR_UTILITY::set_current_device(b.design->device.get());
    sta_get_db_mgr()->set_current(b.timing.netlist.get(), b.timing.engine.get());
    TDB_NETLIST* tdb = b.timing.netlist.get();
    CDB_ATOM_NETLIST* atoms = b.design->atoms.get();
    RNL_NETLIST view(tdb, nullptr);
    const RTM_NODE_CAPACITY_TORVEX10 cap(nullptr, nullptr);
    RTM_DRIX_SLOT_MGR mgr(&view, false, nullptr, nullptr, nullptr, nullptr);
    mgr.initialize_rtm_drix_slot_info(tdb, cap, atoms);
    RTM_KSF ksf(nullptr, true);
    RTM_SKIP skip(&ksf, mgr, false, false);
    // vlat is constructed from skip, and skip then takes vlat's address in its netlist
    // initialization, so these two lines cannot be swapped.
    RTM_VARIABLE_LATENCY vlat(skip, mgr, nullptr);
    skip.initialize_with_netlist(&vlat);
    // The synchronizer search asks the host's atom-modification manager.
    AMM_ATOM_MOD_MANAGER::create(AMM_FLOW_RETIMER, atoms);
    const RTM_SYNCHRONIZER sync(mgr);
    NODE_TO_RDG_NODE_ID node_map(static_cast<unsigned int>(tdb->get_node_count()), &view);

    double seconds = 0;
    long runs = 0;
    unsigned int rdg_nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dt = std::make_unique<RTM_DONT_TOUCH_MGR>(&skip, &ksf, nullptr, mgr, atoms, false, false, false);
        auto rdg = std::make_unique<RTM_DUAL_GRAPH>(mgr);
        KTL_HASH_SET_LITE<int, KTL_OPS<int, void>> dt_node_set;
        // The map outlives the iterations, so the entries of the previous build are cleared before
        // the next one.
        node_map.reset();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            // The enclosing braces end the builder's life before the clock is read, so its
            // destructor counts as part of the build.
            RTM_DUAL_GRAPH_BUILDER builder(rdg.get(), skip, *dt, ksf, cap, mgr, false, false, nullptr, vlat, sync,
                                           &node_map, nullptr, false);
            builder.build_dual_graph(false, &dt_node_set, parallel);
        }
        // A clock of its own gives the counters a per-build time, without the cost of pausing and
        // resuming the benchmark timer.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        // The count is read before the graph is destroyed; both resets run while the timer is
        // paused, which keeps their teardown out of the reported time.
        rdg_nodes = rdg->get_num_nodes();
        rdg.reset();
        dt.reset();
        state.ResumeTiming();
    }
    const double per_build = runs == 0 ? 0.0 : seconds / runs;
    const int edges = tdb->get_edge_count();
    state.counters["edges"] = edges;
    state.counters["rdg_nodes"] = rdg_nodes;
    // With 0.5 s per build and 1,000,000 edges this gives 0.5 * 1e9 / 1e6 = 500 ns. A design
    // without edges reports 0 instead of dividing by zero.
    state.counters["ns_per_edge"] = edges == 0 ? 0.0 : per_build * 1e9 / edges;
    bench_parallel_ratio(state, stages, parallel, per_build);
    skip.set_netlist_invalid();
    AMM_ATOM_MOD_MANAGER::destroy();
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

void BM_DualGraphLargestExampleSerial(benchmark::State& state) { l_build(state, 0, false); }
void BM_DualGraphLargestExampleParallel(benchmark::State& state) { l_build(state, 0, true); }
BENCHMARK(BM_DualGraphLargestExampleSerial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualGraphLargestExampleParallel)->Unit(benchmark::kMillisecond);

void BM_DualGraphGeneratedSerial(benchmark::State& state) { l_build(state, static_cast<int>(state.range(0)), false); }
void BM_DualGraphGeneratedParallel(benchmark::State& state) { l_build(state, static_cast<int>(state.range(0)), true); }
// At about 38 timing edges per stage, 260 stages give some 9,900 edges and 26000 stages some
// 988,000.
BENCHMARK(BM_DualGraphGeneratedSerial)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DualGraphGeneratedParallel)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);

}  // namespace
