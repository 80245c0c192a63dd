// The whole post-fit request, as `rtm-host retime` makes it: the engine
// created through its factory on an open design session and `retime()`
// called once, on the largest bundled example and on generated designs
// (register chains with fan-out, one-register feedback loops and small
// combinational loops, one clock) of about 1e5 and 1e6 timing edges.
// A design file or BLIF named by RTM_BENCH_DESIGN (or the first argument)
// is run too. RTM_BENCH_THREADS=N caps the threads, as rtm-host --threads.
//
// Designs of many clocks (one register each, paths between few of them)
// show how the request grows with the clock count: 10, 100 and 1000 clocks.
// `bench_rtm_retime --write-many-clocks N FILE` writes that design of N
// clocks to FILE, for rtm-host.
//
// Every design is run at a clock period of half its fmax, so that every
// transfer fails and the retimer has work, with power-ups don't care
// (RTM_INITIAL_CONDITION_DONT_CARE), since the power-up rules allow no move
// on designs whose registers all power up to 0 or 1. The timed region is the
// request; one two-corner host analysis of the same design is timed on its
// own for the ratio.
//
// Each run prints its phase table on standard error: the whole retime as
// rtm-host runs it (load, analysis, request, re-analysis of the edited
// design, the writes of its design file and BLIF), the request's phases
// (run-state build, solve, resolution, conversion, report) and, nested,
// the engine's profile bins inside them, each with its runs, wall and CPU
// seconds and the peak resident memory while it ran. Rows under 2% of the
// whole run are summed per level.
//
// Counters: "timing_edges"; "engine_s" (the request); "analysis_s" (one
// cold two-corner host analysis of a fresh load); "engine_over_analysis"; "ns_per_edge" (the
// request per timing edge); the phases from the engine's profile bins,
// "build_s" (run-state build), "solve_s" (binary searches and flow
// retimers), "resolution_s", "conversion_s", "reanalysis_s" (timing
// analyses inside the request); "fmax_before_mhz", "fmax_after_mhz"
// (worst clock, host analysis; after: of the edited design rebuilt, as
// written); "period_after_over_before" (the worst clock's period after the
// request over before it); "process_s" and "process_peak_mb" (the whole
// retime of the phase table); "registers_in_routing"
// (flip-flops placed in routing elements after the request); "engine_peak_mb"
// (growth of the peak resident size over the request); "completed" (1 when
// the request returned success without an internal error).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_phase_timer.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/flow/rtm_flow.h"

namespace {

constexpr int CHAIN_LENGTH = 64;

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

double l_bin_seconds(const char* name) { return GEN_PROFILE_BINS::get_record(name).seconds; }

// The worst fmax over the design's clocks in MHz (0 without a clock that
// launches and captures), from one setup and hold analysis of every corner;
// `seconds` receives its time.
double l_worst_fmax_mhz(const DESIGN& design, DESIGN_TIMING& timing, double& seconds)
{
    std::vector<const TDB_CORNER*> corners;
    for (int i = 0; i < timing.netlist->get_num_corners(); ++i) corners.push_back(timing.netlist->get_corner(i));
    const auto start = std::chrono::steady_clock::now();
    if (!timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, corners)) return 0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double worst_period = 0;
    for (size_t c = 0; c < design.clocks.size(); ++c)
        for (const TDB_CORNER* corner : corners) {
            const STA_CLOCK_RESULT& r =
                timing.engine->get_clock_results(timing.engine->find_analysis(STA_ANALYSIS_SETUP, corner))[c];
            if (r.has_self_transfer) worst_period = std::max(worst_period, r.min_period);
        }
    return worst_period > 0 ? 1e6 / worst_period : 0;
}

// Flip-flops placed in routing elements.
int l_registers_in_routing(const DESIGN& design)
{
    int n = 0;
    for (const CDB_ATOM_NODE* a : design.atoms->nodes())
        if (a->is_ff() && design.device->is_routing_gid(static_cast<unsigned>(a->get_location_index()))) ++n;
    return n;
}

// Opens the design with every clock at `period_ps` (its own periods at 0).
std::unique_ptr<DESIGN_SESSION> l_open(const std::string& path, int period_ps)
{
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    if (period_ps > 0)
        for (DESIGN_CLOCK& c : design->clocks) {
            c.period = period_ps;
            c.rise = 0;
            c.fall = period_ps / 2;
        }
    DESIGN_TIMING timing = design_build_timing(*design);
    return std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
}

// One row of the phase table: the phases of one name at one place in the
// nesting, summed over their runs.
struct L_ROW
{
    std::string name;
    int depth = 0;
    int calls = 0;
    double seconds = 0;
    double cpu_seconds = 0;
    unsigned long long peak_bytes = 0;
    std::vector<size_t> children;
};

// The timer's phases as a tree of rows (row 0 is the root), children in
// the order they first began.
std::vector<L_ROW> l_rows(const GEN_PHASE_TIMER& timer)
{
    std::vector<L_ROW> rows(1);
    std::map<std::vector<std::string>, size_t> index;
    for (const GEN_PHASE& p : timer.phases()) {
        std::vector<std::string> key = p.parents;
        const auto parent = key.empty() ? index.end() : index.find(key);
        const size_t up = parent == index.end() ? 0 : parent->second;
        key.push_back(p.name);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, rows.size()).first;
            rows[up].children.push_back(rows.size());
            rows.emplace_back();
            rows.back().name = p.name;
            rows.back().depth = p.depth;
        }
        L_ROW& r = rows[it->second];
        ++r.calls;
        r.seconds += p.seconds;
        r.cpu_seconds += p.cpu_seconds;
        r.peak_bytes = std::max(r.peak_bytes, p.peak_bytes);
        if (p.depth == 0) {
            rows[0].seconds += p.seconds;
            rows[0].cpu_seconds += p.cpu_seconds;
            rows[0].peak_bytes = std::max(rows[0].peak_bytes, p.peak_bytes);
        }
    }
    return rows;
}

void l_print_row(const char* indent, int depth, const std::string& name, const std::string& calls, double seconds,
                 double cpu_seconds, const std::string& peak, double total)
{
    const std::string label = std::string(static_cast<size_t>(depth) * 2, ' ') + indent + name;
    std::fprintf(stderr, "  %-58s %6s %9.3f %6.1f%% %9.3f %9s\n", label.c_str(), calls.c_str(), seconds,
                 total > 0 ? 100.0 * seconds / total : 0.0, cpu_seconds, peak.c_str());
}

std::string l_mb(unsigned long long bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / (1 << 20));
    return text;
}

// The rows under `at`: a row of at least 2% of the whole run is shown with
// its own rows; the smaller ones are summed into one line, and so is the
// time outside every row of the level, when it reaches 2%.
void l_print_children(const std::vector<L_ROW>& rows, size_t at, double total)
{
    const L_ROW& r = rows[at];
    double inside = 0, small = 0, small_cpu = 0;
    int smaller = 0;
    for (size_t c : r.children) {
        const L_ROW& child = rows[c];
        inside += child.seconds;
        // The host's own phases and the engine's main ones are always shown.
        if (child.seconds >= 0.02 * total || child.depth <= 1) {
            l_print_row("", child.depth, child.name, std::to_string(child.calls), child.seconds, child.cpu_seconds,
                        l_mb(child.peak_bytes), total);
            l_print_children(rows, c, total);
        } else {
            ++smaller;
            small += child.seconds;
            small_cpu += child.cpu_seconds;
        }
    }
    if (r.children.empty()) return;
    const int depth = rows[r.children.front()].depth;
    if (smaller > 0)
        l_print_row("", depth, "(" + std::to_string(smaller) + " smaller, each under 2%)", "", small, small_cpu, "",
                    total);
    const double outside = r.seconds - inside;
    if (at != 0 && outside >= 0.02 * total) l_print_row("", depth, "(outside these)", "", outside, 0, "", total);
}

// The phase table of one run on standard error: per phase its runs, wall
// seconds, share of the whole run, CPU seconds (all threads) and the peak
// resident memory while it ran.
void l_print_phases(const std::string& title, const GEN_PHASE_TIMER& timer)
{
    const std::vector<L_ROW> rows = l_rows(timer);
    const double total = rows[0].seconds;
    std::fprintf(stderr, "\nphases of %s\n", title.c_str());
    std::fprintf(stderr, "  %-58s %6s %9s %7s %9s %9s\n", "phase", "runs", "wall s", "share", "CPU s", "peak MB");
    l_print_children(rows, 0, total);
    l_print_row("", 0, "whole run", "", total, rows[0].cpu_seconds, l_mb(rows[0].peak_bytes), total);
}

// The design's fmax (the worst clock's, MHz) from one setup and hold
// analysis of every corner, as the host reads it before and after.
double l_analyse(const DESIGN& design, DESIGN_TIMING& timing)
{
    double seconds = 0;
    return l_worst_fmax_mhz(design, timing, seconds);
}

void l_write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void l_run(benchmark::State& state, const std::string& path)
{
    // First the design's own fmax, then the run at half its period.
    double analysis_s = 0;
    int period_ps = 0;
    {
        // One cold analysis, as a fresh load makes it: an open session has
        // analysed its design already.
        std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
        DESIGN_TIMING timing = design_build_timing(*design);
        const double mhz = l_worst_fmax_mhz(*design, timing, analysis_s);
        if (mhz <= 0) {
            state.SkipWithError("the design has no clock");
            return;
        }
        period_ps = std::max(1, static_cast<int>(1e6 / mhz / 2));
    }
    for (auto _ : state) {
        // The whole retime as rtm-host runs it, phase by phase: load,
        // analysis, request (with the passes of the engine's phases),
        // re-analysis of the edited design and the writes of its files.
        state.PauseTiming();
        GEN_PROFILE_BINS::clear_records();
        msg_clear_records();
        cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
        RTM_CFG::refresh_all_cfgs();
        GEN_PHASE_TIMER phases;
        phases.set_phase_peaks(true);
        phases.begin("load");
        std::unique_ptr<DESIGN_SESSION> session = l_open(path, period_ps);
        phases.end();
        phases.begin("analysis");
        const double before = l_analyse(session->design(), session->timing());
        phases.end();
        l_reset_peak();
        const long long rss_before = l_status_bytes("VmRSS");
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        bool result = false;
        phases.begin("request");
        {
            const GEN_ENGINE_PHASES engine_phases(phases, nullptr, true);
            std::unique_ptr<RTM_UTILITY> engine(rtm_utility_factory(&session->env()));
            if (engine != nullptr) result = engine->retime();
        }
        phases.end();
        const double engine_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long peak_growth = static_cast<long long>(phases.phases().back().peak_bytes) - rss_before;

        state.PauseTiming();
        // The timing after is that of the edited design as it is written.
        phases.begin("re-analysis");
        double after = 0;
        {
            DESIGN_TIMING edited = design_build_timing(session->design());
            after = l_analyse(session->design(), edited);
        }
        phases.end();
        phases.begin("write");
        {
            const std::string out = path + ".bench.design.json";
            const std::string out_blif = path + ".bench.blif";
            l_write_file(out, design_write_text(session->design()));
            l_write_file(out_blif, blif_write_text(session->design(), out_blif));
            std::remove(out.c_str());
            std::remove(out_blif.c_str());
        }
        phases.end();
        l_print_phases(path, phases);

        const double edges = static_cast<double>(session->timing().netlist->get_edge_count());
        state.counters["timing_edges"] = edges;
        state.counters["engine_s"] = engine_s;
        state.counters["analysis_s"] = analysis_s;
        state.counters["engine_over_analysis"] = analysis_s > 0 ? engine_s / analysis_s : 0;
        state.counters["ns_per_edge"] = edges > 0 ? engine_s * 1e9 / edges : 0;
        state.counters["build_s"] = l_bin_seconds("RTM_FLOW_STATE::initialize");
        state.counters["solve_s"] = l_bin_seconds("Bellman Ford binary-solver") + l_bin_seconds("run_flow_retimer");
        state.counters["resolution_s"] = l_bin_seconds("call_one_iteration_resolution");
        state.counters["conversion_s"] = l_bin_seconds("do_drix_conversion");
        state.counters["reanalysis_s"] =
            l_bin_seconds("incremental timing analysis") + l_bin_seconds("non-incremental timing analysis");
        state.counters["fmax_before_mhz"] = before;
        state.counters["fmax_after_mhz"] = after;
        state.counters["period_after_over_before"] = after > 0 ? before / after : 0;
        state.counters["engine_peak_mb"] = static_cast<double>(peak_growth) / (1 << 20);
        state.counters["process_s"] = phases.elapsed();
        state.counters["process_peak_mb"] = static_cast<double>(phases.process_peak_bytes()) / (1 << 20);
        state.counters["registers_in_routing"] = l_registers_in_routing(session->design());
        const bool completed = result && msg_posted_internal_error_count() == 0;
        state.counters["completed"] = completed ? 1 : 0;
        if (!completed)
            for (const MSG_POSTED& m : msg_posted_messages())
                std::fprintf(stderr, "%s: %s\n", path.c_str(), m.text.c_str());
        // The session outlives nothing of the request.
        session.reset();
        state.ResumeTiming();
    }
}

void BM_RetimeExample(benchmark::State& state)
{
    l_run(state, std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif");
}
BENCHMARK(BM_RetimeExample)->Unit(benchmark::kSecond)->Iterations(1);

// Stages of the generated design: about 1e5 and 1e6 timing edges.
void BM_RetimeGenerated(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const std::string path = bench_write_resolution_blif(stages, CHAIN_LENGTH, 8, true);
    l_run(state, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_RetimeGenerated)->Arg(2500)->Arg(25000)->Unit(benchmark::kSecond)->Iterations(1);

// Clocks of the generated design, one register each.
void BM_RetimeManyClocks(benchmark::State& state)
{
    const std::string path = bench_write_many_clocks_blif(static_cast<int>(state.range(0)), 6);
    l_run(state, path);
    std::remove(path.c_str());
}
BENCHMARK(BM_RetimeManyClocks)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RetimeGiven(benchmark::State& state)
{
    const char* path = std::getenv("RTM_BENCH_DESIGN");
    if (path == nullptr || *path == '\0') {
        state.SkipWithError("set RTM_BENCH_DESIGN (or pass a path) to run a design of your own");
        return;
    }
    l_run(state, path);
}
BENCHMARK(BM_RetimeGiven)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-many-clocks") == 0) {
        const std::string path = bench_write_many_clocks_blif(std::atoi(argv[2]), 6);
        bool written = false;
        {
            std::ifstream in(path);
            std::ofstream out(argv[3]);
            written = static_cast<bool>(out << in.rdbuf());
        }
        std::remove(path.c_str());
        return written ? 0 : 1;
    }
    // A first argument that is no benchmark flag names a design.
    if (argc > 1 && argv[1][0] != '-') {
        ::setenv("RTM_BENCH_DESIGN", argv[1], 1);
        --argc;
        ++argv;
        argv[0] = argv[-1];
    }
    // One heap for all threads, as rtm-host keeps it for the BLIF designs
    // these benchmarks read (a design file given by name keeps one a thread,
    // as there): the figures are those of the process the user runs.
    const char* design = std::getenv("RTM_BENCH_DESIGN");
    const size_t design_len = design == nullptr ? 0 : std::strlen(design);
    if (design == nullptr || (design_len >= 5 && std::strcmp(design + design_len - 5, ".blif") == 0))
        mallopt(M_ARENA_MAX, 1);
    // The engine's package lives in the host's interpreter, as in rtm-host.
    Tcl_FindExecutable("/proc/self/exe");
    Tcl_Interp* interp = Tcl_CreateInterp();
    ztcl_set_dynamically_loading(false);
    ztcl_set_interpreter(interp);
    // RTM_BENCH_THREADS=N: at most N threads in parallel sections, as
    // rtm-host --threads N.
    std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
    if (const char* threads = std::getenv("RTM_BENCH_THREADS"); threads != nullptr && std::atoi(threads) > 0)
        claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(std::atoi(threads), 0, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
