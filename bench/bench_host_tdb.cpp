// The timing netlist's disk copy: writing and reading it against building
// the netlist from the design (design_build_timing), on the largest bundled
// example and on generated placed and routed designs of about 1e4 to 1e6
// timing edges.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "host/design/design.h"
#include "host/tdb/tdb_disk_copy.h"

namespace {

std::string l_source_dir() { return RTM_SOURCE_DIR; }

std::string l_tmp(const std::string& name) { return "/tmp/bench_host_tdb_" + std::to_string(::getpid()) + "_" + name; }

// A ring of registers, each feeding a chain of two-input LUTs (the second
// input from a register further round) into the next register; imported
// through the BLIF importer, so placed and routed.
std::unique_ptr<DESIGN> l_generate(int luts)
{
    const int depth = 6;
    const int regs = std::max(2, luts / depth);
    const std::string path = l_tmp("gen.blif");
    {
        std::ofstream out(path);
        out << ".model gen\n.inputs clk\n.outputs q0\n";
        for (int r = 0; r < regs; ++r) out << ".latch d" << r << " q" << r << " re clk 0\n";
        for (int r = 0; r < regs; ++r) {
            std::string prev = "q" + std::to_string(r);
            for (int k = 0; k < depth; ++k) {
                const std::string n = k + 1 == depth ? "d" + std::to_string((r + 1) % regs)
                                                     : "n" + std::to_string(r) + "_" + std::to_string(k);
                out << ".names " << prev << " q" << (r * 7 + k + 3) % regs << " " << n << "\n11 1\n";
                prev = n;
            }
        }
        out << ".end\n";
    }
    BLIF_IMPORT_OPTIONS options;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::unique_ptr<DESIGN> d = blif_import(path, options, nullptr);
    std::remove(path.c_str());
    return d;
}

// One design per size, built once.
const DESIGN& l_design(int size)
{
    static std::map<int, std::unique_ptr<DESIGN>> designs;
    std::unique_ptr<DESIGN>& d = designs[size];
    if (d == nullptr)
        d = size == 0 ? blif_import(l_source_dir() + "/examples/iscas89/s9234.blif", {}, nullptr) : l_generate(size);
    return *d;
}

void l_report(benchmark::State& state, const TDB_NETLIST& nl)
{
    const double edges = nl.get_edge_count();
    state.counters["edges"] = edges;
    // Seconds per (edge * 1e-9): nanoseconds per edge.
    state.counters["ns_per_edge"] = benchmark::Counter(edges * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TdbBuildTiming(benchmark::State& state)
{
    const DESIGN& d = l_design(static_cast<int>(state.range(0)));
    DESIGN_TIMING t = design_build_timing(d);
    for (auto _ : state) benchmark::DoNotOptimize(design_build_timing(d).netlist.get());
    l_report(state, *t.netlist);
}

void BM_TdbCopyWrite(benchmark::State& state)
{
    const DESIGN& d = l_design(static_cast<int>(state.range(0)));
    DESIGN_TIMING t = design_build_timing(d);
    const std::string path = l_tmp("copy.tdb");
    for (auto _ : state) TDB_DISK_COPY::write(*t.netlist, path);
    std::remove(path.c_str());
    l_report(state, *t.netlist);
}

void BM_TdbCopyRead(benchmark::State& state)
{
    const DESIGN& d = l_design(static_cast<int>(state.range(0)));
    DESIGN_TIMING t = design_build_timing(d);
    const std::string path = l_tmp("copy.tdb");
    TDB_DISK_COPY::write(*t.netlist, path);
    for (auto _ : state) benchmark::DoNotOptimize(TDB_DISK_COPY::read(path, d.atoms.get()).get());
    std::remove(path.c_str());
    l_report(state, *t.netlist);
}

// 0: the largest bundled example; otherwise the generated design's LUTs.
#define TDB_SIZES ->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_TdbBuildTiming) TDB_SIZES;
BENCHMARK(BM_TdbCopyWrite) TDB_SIZES;
BENCHMARK(BM_TdbCopyRead) TDB_SIZES;

}  // namespace
