// Building the register-slot model: the largest bundled example and
// generated designs of about 1e4 to 1e6 timing edges, on one thread and in
// parallel. Reports the time per node, the bytes the model holds per node,
// and (in the parallel runs) the parallel/serial time ratio of the same
// design.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/design/design.h"
#include "host/dmgr/dmgr.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"

namespace {

std::string l_source_dir() { return RTM_SOURCE_DIR; }

struct BUILT
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;
};

// A BLIF design of `stages` registers on one clock, each feeding a chain of
// four two-input LUTs (the second input from the previous stage's chain)
// into the next register.
std::string l_write_generated(int stages)
{
    const std::string path =
        "/tmp/bench_rtm_drix_slot_" + std::to_string(getpid()) + "_" + std::to_string(stages) + ".blif";
    std::ofstream out(path);
    out << ".model gen\n.inputs clk x\n.outputs y\n";
    for (int i = 0; i < stages; ++i) out << ".latch c" << (i + stages - 1) % stages << "_3 r" << i << " re clk 0\n";
    for (int i = 0; i < stages; ++i) {
        const std::string other = i == 0 ? std::string("x") : "c" + std::to_string(i - 1) + "_1";
        out << ".names r" << i << " " << other << " c" << i << "_0\n11 1\n";
        for (int k = 1; k < 4; ++k)
            out << ".names c" << i << "_" << k - 1 << " " << other << " c" << i << "_" << k << "\n10 1\n";
    }
    out << ".names c" << stages - 1 << "_3 y\n1 1\n.end\n";
    return path;
}

const BUILT& l_design(const std::string& key, int stages)
{
    static std::mutex s_lock;
    static std::map<std::string, BUILT> s_built;
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = s_built.find(key);
    if (it != s_built.end()) return it->second;
    BUILT b;
    const std::string path = stages == 0 ? l_source_dir() + "/examples/iscas89/s9234.blif" : l_write_generated(stages);
    b.design = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    if (stages != 0) std::remove(path.c_str());
    b.timing = design_build_timing(*b.design);
    return s_built.emplace(key, std::move(b)).first->second;
}

size_t l_heap_in_use() { return mallinfo2().uordblks; }

// Serial seconds per build by design, for the ratio of the parallel runs.
std::map<std::string, double>& l_serial_seconds()
{
    static std::map<std::string, double> s_seconds;
    return s_seconds;
}

void l_build(benchmark::State& state, const std::string& key, int stages, bool parallel)
{
    const BUILT& b = l_design(key, stages);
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
    if (!parallel) {
        l_serial_seconds()[key] = per_build;
    } else {
        auto it = l_serial_seconds().find(key);
        if (it != l_serial_seconds().end() && it->second > 0)
            state.counters["parallel_over_serial"] = per_build / it->second;
    }
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    DMGR_UTILITY::set_current_device(nullptr);
}

void BM_SlotModelLargestExampleSerial(benchmark::State& state) { l_build(state, "s9234", 0, false); }
void BM_SlotModelLargestExampleParallel(benchmark::State& state) { l_build(state, "s9234", 0, true); }
BENCHMARK(BM_SlotModelLargestExampleSerial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotModelLargestExampleParallel)->Unit(benchmark::kMillisecond);

// About 38 timing edges per stage.
void BM_SlotModelGeneratedSerial(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    l_build(state, "gen" + std::to_string(stages), stages, false);
}
void BM_SlotModelGeneratedParallel(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    l_build(state, "gen" + std::to_string(stages), stages, true);
}
BENCHMARK(BM_SlotModelGeneratedSerial)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotModelGeneratedParallel)->Arg(260)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond);

}  // namespace
