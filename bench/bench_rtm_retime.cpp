// The whole post-fit request, as `rtm-host retime` makes it: the engine
// created through its factory on an open design session and `retime()`
// called once, on the largest bundled example and on generated designs
// (register chains with fan-out, one-register feedback loops and small
// combinational loops, one clock) of about 1e5 and 1e6 timing edges.
// A design file or BLIF named by RTM_BENCH_DESIGN (or the first argument)
// is run too.
//
// Designs of many clocks (one register each, paths between few of them)
// show how the request grows with the clock count: 10, 100 and 1000 clocks.
// `bench_rtm_retime --write-many-clocks N FILE` writes that design of N
// clocks to FILE, for rtm-host.
//
// Every design is run at a clock period of half its fmax, so that every
// transfer fails and the retimer has work, with power-ups don't care
// (RTM_INITIAL_CONDITION_DONT_CARE), since the power-up rules allow no move
// on designs whose registers all power up to 0 or 1. The host's load (design import,
// timing build) is outside the timed region; one two-corner host analysis of
// the same design is timed on its own for the ratio.
//
// Counters: "timing_edges"; "engine_s" (the request); "analysis_s" (one
// cold two-corner host analysis of a fresh load); "engine_over_analysis"; "ns_per_edge" (the
// request per timing edge); the phases from the engine's profile bins,
// "build_s" (run-state build), "solve_s" (binary searches and flow
// retimers), "resolution_s", "conversion_s", "reanalysis_s" (timing
// analyses inside the request); "fmax_before_mhz", "fmax_after_mhz"
// (worst clock, host analysis); "period_after_over_before" (the worst
// clock's period after the request over before it); "registers_in_routing"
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
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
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

double l_worst_fmax_mhz(DESIGN_SESSION& session, double& seconds)
{
    return l_worst_fmax_mhz(session.design(), session.timing(), seconds);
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
        state.PauseTiming();
        std::unique_ptr<DESIGN_SESSION> session = l_open(path, period_ps);
        double before_s = 0;
        const double before = l_worst_fmax_mhz(*session, before_s);
        GEN_PROFILE_BINS::clear_records();
        msg_clear_records();
        cfg_set_value("RTM_INITIAL_CONDITION_DONT_CARE", "on");
        RTM_CFG::refresh_all_cfgs();
        l_reset_peak();
        const long long rss_before = l_status_bytes("VmRSS");
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        bool result = false;
        {
            std::unique_ptr<RTM_UTILITY> engine(rtm_utility_factory(&session->env()));
            if (engine != nullptr) result = engine->retime();
        }
        const double engine_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long peak_growth = l_status_bytes("VmHWM") - rss_before;

        state.PauseTiming();
        double after_s = 0;
        const double after = l_worst_fmax_mhz(*session, after_s);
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
    // The engine's package lives in the host's interpreter, as in rtm-host.
    Tcl_FindExecutable("/proc/self/exe");
    Tcl_Interp* interp = Tcl_CreateInterp();
    ztcl_set_dynamically_loading(false);
    ztcl_set_interpreter(interp);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
