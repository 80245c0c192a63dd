// Host load: BLIF import, timing build and one analysis of both corners as
// `rtm-host analyze` runs them (design_build_timing_for_analysis: the route
// trees, the device and then the atoms go during the build, so the figures
// are those of that flow, not of a build that keeps the design whole), on the
// largest bundled example, on a BLIF given by path (argument --blif=PATH or
// RTM_BENCH_BLIF) and on generated designs of 1e5, 1e6 and 1e7 timing edges
// (1e7 only with more than 10 GB of memory available). Also the design file:
// writing it and reading it back, against the BLIF import; and the load of
// the design files of generated designs of 1e5 and 1e6 timing edges
// (BM_LoadDesignFileGenerated: the read in place of the import, with the
// mapped text in the peak, as `rtm-host analyze` loads them). And the routing's
// node view, built on its first use (BM_RoutingViewGenerated). --threads=N
// limits the host's parallel sections to N threads; they are started before
// the first case. Each case runs once: --benchmark_repetitions=N with
// --benchmark_report_aggregates_only=true gives the counters' medians over N
// runs in one process, steadier than one run on a busy machine.
//
// Counters: load_s (import and timing build; import_s and build_s apart),
// analysis_s (the first two-corner analysis, graph preparation included),
// load_per_analysis, edges_per_second (of the load), peak_bytes_per_edge
// (growth of the peak resident size over the case, from /proc/self/status),
// the growth of the peak up to the end of the import and of the timing build
// (import_peak_bytes_per_edge, build_peak_bytes_per_edge), and the resident
// growth per edge of the design (design_bytes_per_edge) and over the timing
// build (timing_bytes_per_edge, below 0 where the build lets go more than it
// makes).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include "host/design/design.h"
#include "host/put/put.h"
#include "host/sta/sta.h"

namespace {

std::string g_blif_path;

std::string l_source_dir() { return RTM_SOURCE_DIR; }

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long l_status_bytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':')
            return std::atoll(line.c_str() + len + 1) * 1024LL;
    return 0;
}

// Gives freed memory back to the system and resets the peak resident size
// to the current one.
void l_reset_peak()
{
    malloc_trim(0);
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

long long l_available_bytes()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    long long value = 0;
    std::string unit;
    while (in >> key >> value >> unit)
        if (key == "MemAvailable:") return value * 1024LL;
    return 0;
}

double l_seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string l_temp_path(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/bench_host_load_" + std::to_string(::getpid()) +
           "_" + name;
}

// A generated BLIF of about `edges` timing edges: registers on one clock,
// each starting a chain of 8 three-input LUTs that ends at the next
// register; a LUT's other inputs come from neighbouring registers, so that
// routes stay local.
std::string l_generate_blif(long long edges)
{
    const int depth = 8;
    const long long regs = std::max<long long>(4, edges / (depth * 6 + 4));
    const std::string path = l_temp_path(std::to_string(edges) + ".blif");
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return std::string();
    std::fprintf(f, ".model gen\n.inputs clk\n.outputs o\n");
    for (long long i = 0; i < regs; ++i) {
        const long long a = (i + 1) % regs, b = (i + regs - 1) % regs;
        std::string prev = "r" + std::to_string(i);
        for (int k = 0; k < depth; ++k) {
            const std::string out = "n" + std::to_string(i) + "_" + std::to_string(k);
            std::fprintf(f, ".names %s r%lld r%lld %s\n1-- 1\n-11 1\n", prev.c_str(), k % 2 ? a : b, (i + k) % regs,
                         out.c_str());
            prev = out;
        }
        std::fprintf(f, ".latch %s r%lld re clk 0\n", prev.c_str(), (i + 1) % regs);
    }
    std::fprintf(f, ".names r0 o\n1 1\n.end\n");
    std::fclose(f);
    return path;
}

struct L_FIGURES
{
    double load_s = 0, analysis_s = 0, import_s = 0;
    long long edges = 0, peak = 0;
    // Resident growth after the import and after the timing build.
    long long imported = 0, built = 0;
    // Peak resident growth at the end of the import and of the timing build.
    long long import_peak = 0, build_peak = 0;
    // Routing: route nodes per routed connection (driver and input mux
    // included), and the share of interconnect delay on a setup-critical
    // path of the first corner.
    double hops_per_connection = 0, routing_share = 0;
};

// Route nodes per routed connection of a loaded design (before the build,
// which drops the routes).
double l_hops_per_connection(const DESIGN& d)
{
    long long connections = 0, hops = 0;
    for (const auto& net : d.atoms->get_routing().trees())
        for (const auto& sink : net.second.sink_leaf) {
            ++connections;
            for (int at = sink.second; at >= 0; at = net.second.nodes[static_cast<size_t>(at)].parent) ++hops;
        }
    return connections > 0 ? static_cast<double>(hops) / static_cast<double>(connections) : 0;
}

// The share of interconnect delay on a critical path (after the timed part).
void l_routing_share(DESIGN_TIMING& t, L_FIGURES& fig)
{
    // Along the edges of the worst setup slack from a launching keeper to a
    // capturing one, lowest edge ids first.
    const TDB_NETLIST& nl = *t.netlist;
    const TDB_CORNER* corner = nl.get_corner(0);
    t.engine->perform_analysis(STA_ANALYSIS_SETUP, {corner});
    int worst = TDB_UNCONSTRAINED_SLACK;
    for (int e = 0; e < nl.get_edge_count(); ++e)
        if (const TDB_EDGE* edge = nl.get_edge(e)) worst = std::min(worst, edge->get_wc_slack());
    const TDB_EDGE* at = nullptr;
    for (int e = 0; e < nl.get_edge_count() && at == nullptr; ++e) {
        const TDB_EDGE* edge = nl.get_edge(e);
        if (edge != nullptr && edge->get_wc_slack() == worst && edge->get_src_node()->is_keeper()) at = edge;
    }
    long long routing = 0, total = 0;
    for (int steps = 0; at != nullptr && steps < nl.get_edge_count(); ++steps) {
        const long long delay = std::max(0, at->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, corner));
        total += delay;
        if ((at->get_flags() & TDB_EDGE_FLAG_IN_CELL) == 0) routing += delay;
        const TDB_NODE* v = at->get_dst_node();
        at = nullptr;
        if (v->is_keeper()) break;
        for (TDB_EDGE_ITER it = v->begin_fanout(); it.m_edge_id != -1 && at == nullptr; ++it)
            if ((*it)->get_wc_slack() == worst) at = *it;
    }
    fig.routing_share = total > 0 ? static_cast<double>(routing) / static_cast<double>(total) : 0;
}

L_FIGURES l_load_and_analyze(const std::string& path, BLIF_PLACEMENT placement, bool routing_figures)
{
    L_FIGURES fig;
    l_reset_peak();
    const long long base = l_status_bytes("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<DESIGN> d;
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".blif") == 0) {
        BLIF_IMPORT_OPTIONS opt;
        opt.placement = placement;
        d = blif_import(path, opt, nullptr);
    } else {
        d = design_read_file(path);
    }
    fig.imported = l_status_bytes("VmRSS") - base;
    fig.import_peak = l_status_bytes("VmHWM") - base;
    fig.import_s = l_seconds_since(t0);
    double hops_s = 0;
    if (routing_figures) {
        const auto h0 = std::chrono::steady_clock::now();
        fig.hops_per_connection = l_hops_per_connection(*d);
        hops_s = l_seconds_since(h0);
    }
    DESIGN_TIMING t = design_build_timing_for_analysis(*d);
    fig.load_s = l_seconds_since(t0) - hops_s;
    fig.built = l_status_bytes("VmRSS") - base;
    fig.build_peak = l_status_bytes("VmHWM") - base;
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    fig.analysis_s = l_seconds_since(t1);
    fig.edges = t.netlist->get_edge_count();
    fig.peak = l_status_bytes("VmHWM") - base;
    if (routing_figures) l_routing_share(t, fig);
    return fig;
}

void l_report(benchmark::State& state, const L_FIGURES& f)
{
    state.counters["edges"] = static_cast<double>(f.edges);
    state.counters["load_s"] = f.load_s;
    state.counters["import_s"] = f.import_s;
    state.counters["build_s"] = f.load_s - f.import_s;
    state.counters["analysis_s"] = f.analysis_s;
    state.counters["load_per_analysis"] = f.analysis_s > 0 ? f.load_s / f.analysis_s : 0;
    state.counters["edges_per_second"] = f.load_s > 0 ? static_cast<double>(f.edges) / f.load_s : 0;
    const double edges = f.edges > 0 ? static_cast<double>(f.edges) : 1.0;
    state.counters["peak_bytes_per_edge"] = static_cast<double>(f.peak) / edges;
    state.counters["import_peak_bytes_per_edge"] = static_cast<double>(f.import_peak) / edges;
    state.counters["build_peak_bytes_per_edge"] = static_cast<double>(f.build_peak) / edges;
    state.counters["design_bytes_per_edge"] = static_cast<double>(f.imported) / edges;
    state.counters["timing_bytes_per_edge"] = static_cast<double>(f.built - f.imported) / edges;
    if (f.hops_per_connection > 0) {
        state.counters["hops_per_connection"] = f.hops_per_connection;
        state.counters["routing_share_critical"] = f.routing_share;
    }
}

void l_run(benchmark::State& state, const std::string& path, BLIF_PLACEMENT placement, bool routing_figures = false)
{
    if (path.empty()) {
        state.SkipWithError("no design");
        return;
    }
    L_FIGURES f;
    for (auto _ : state) f = l_load_and_analyze(path, placement, routing_figures);
    l_report(state, f);
}

void BM_LoadLargestExample(benchmark::State& state)
{
    l_run(state, l_source_dir() + "/examples/iscas89/s9234.blif", BLIF_PLACEMENT_WIRELENGTH, true);
}
BENCHMARK(BM_LoadLargestExample)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadBlifByPath(benchmark::State& state)
{
    if (g_blif_path.empty()) {
        state.SkipWithError("no BLIF given (--blif=PATH or RTM_BENCH_BLIF)");
        return;
    }
    l_run(state, g_blif_path, BLIF_PLACEMENT_WIRELENGTH, true);
}
BENCHMARK(BM_LoadBlifByPath)->Iterations(1)->Unit(benchmark::kMillisecond);

// The design file of the BLIF given by path: writing it, then loading it
// against importing the BLIF (counter read_per_import).
void BM_DesignFileByPath(benchmark::State& state)
{
    if (g_blif_path.empty()) {
        state.SkipWithError("no BLIF given (--blif=PATH or RTM_BENCH_BLIF)");
        return;
    }
    const std::string file = l_temp_path("design.json");
    double import_s = 0, write_s = 0, read_s = 0;
    long long bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<DESIGN> d = blif_import(g_blif_path, {}, nullptr);
        import_s = l_seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        design_write_file(*d, file);
        write_s = l_seconds_since(t0);
        d.reset();
        t0 = std::chrono::steady_clock::now();
        d = design_read_file(file);
        read_s = l_seconds_since(t0);
        std::ifstream in(file, std::ios::ate | std::ios::binary);
        bytes = static_cast<long long>(in.tellg());
    }
    std::remove(file.c_str());
    state.counters["import_s"] = import_s;
    state.counters["write_s"] = write_s;
    state.counters["read_s"] = read_s;
    state.counters["read_per_import"] = import_s > 0 ? read_s / import_s : 0;
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DesignFileByPath)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadGenerated(benchmark::State& state)
{
    const long long edges = state.range(0);
    if (edges >= 10000000 && l_available_bytes() < 10LL * 1024 * 1024 * 1024) {
        state.SkipWithError("less than 10 GB available");
        return;
    }
    const std::string path = l_generate_blif(edges);
    l_run(state, path, BLIF_PLACEMENT_FILE_ORDER);
    if (!path.empty()) std::remove(path.c_str());
}
BENCHMARK(BM_LoadGenerated)->RangeMultiplier(10)->Range(100000, 10000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The design file of a generated design, written before the case: read,
// timing build and analysis (import_s is the read).
void BM_LoadDesignFileGenerated(benchmark::State& state)
{
    const std::string blif = l_generate_blif(state.range(0));
    const std::string file = l_temp_path(std::to_string(state.range(0)) + ".design.json");
    if (!blif.empty()) {
        BLIF_IMPORT_OPTIONS opt;
        opt.placement = BLIF_PLACEMENT_FILE_ORDER;
        design_write_file(*blif_import(blif, opt, nullptr), file);
        std::remove(blif.c_str());
    }
    l_run(state, blif.empty() ? std::string() : file, BLIF_PLACEMENT_FILE_ORDER);
    std::remove(file.c_str());
}
BENCHMARK(BM_LoadDesignFileGenerated)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The routing's node view, which only the engine and the routing editors
// read: its build on first use after the load, on the generated designs
// (counters view_s, nodes, nodes_per_second, view_bytes_per_edge: peak
// resident growth of the build per timing edge, view_bytes_per_node).
void BM_RoutingViewGenerated(benchmark::State& state)
{
    const std::string path = l_generate_blif(state.range(0));
    if (path.empty()) {
        state.SkipWithError("no design");
        return;
    }
    double view_s = 0;
    long long edges = 0, nodes = 0, grown = 0;
    for (auto _ : state) {
        BLIF_IMPORT_OPTIONS opt;
        opt.placement = BLIF_PLACEMENT_FILE_ORDER;
        std::unique_ptr<DESIGN> d = blif_import(path, opt, nullptr);
        edges = design_build_timing(*d).netlist->get_edge_count();
        l_reset_peak();
        const long long base = l_status_bytes("VmRSS");
        const auto t0 = std::chrono::steady_clock::now();
        nodes = d->atoms->get_routing().num_nodes();
        view_s = l_seconds_since(t0);
        grown = l_status_bytes("VmHWM") - base;
    }
    std::remove(path.c_str());
    state.counters["view_s"] = view_s;
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["nodes_per_second"] = view_s > 0 ? static_cast<double>(nodes) / view_s : 0;
    state.counters["view_bytes_per_edge"] = edges > 0 ? static_cast<double>(grown) / static_cast<double>(edges) : 0;
    state.counters["view_bytes_per_node"] = nodes > 0 ? static_cast<double>(grown) / static_cast<double>(nodes) : 0;
}
BENCHMARK(BM_RoutingViewGenerated)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Starts the host's worker threads before any case, as a compiler process
// has them running before a request: each case's first parallel section
// would pay for their start, and the analysis after it would not.
void l_start_worker_threads()
{
    const int n = PUT_PROCESSOR_MANAGER::get_max_threads(0);
    if (n <= 1) return;
    std::atomic<int> arrived{0};
    tbb::parallel_for(
        tbb::blocked_range<int>(0, n, 1),
        [&](const tbb::blocked_range<int>&) {
            // Each task waits a little for the others, so that every thread
            // takes one.
            arrived.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (arrived.load() < n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        },
        tbb::simple_partitioner());
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* env = std::getenv("RTM_BENCH_BLIF")) g_blif_path = env;
    int kept = 1, threads = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--blif=", 7) == 0)
            g_blif_path = argv[i] + 7;
        else if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = std::atoi(argv[i] + 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, threads < 1);
    l_start_worker_threads();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
