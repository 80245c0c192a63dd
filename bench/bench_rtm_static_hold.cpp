// The global static hold pass on the run state of generated register
// pipelines (chains of two-input LUTs between registers, routed through
// routing register sites) of about 1e4, 1e5 and 1e6 timing nodes, and on the
// bundled examples plus designs given by path (arguments, or RTM_BENCH_BLIF
// with paths separated by ':'). Each is timed on one worker (a PUT claim of
// one thread) and on eight.
//
// Counters: "nodes" (timing nodes of the unified view), "ns_per_node" per
// pass, "constraints" a timed pass adds (0: the untimed first pass added
// them), and for eight workers
// "one_over_eight" (time on one worker over time on eight).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/put/put.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_hold.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

namespace {

// A run state built as far as the engine goes, without its own static hold
// pass; the options stay set for the timed passes.
BENCH_RUN_STATE& l_bench(const std::string& key, const std::function<std::string()>& make_path, bool generated)
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = make_path;
    setup.remove_file = generated;
    setup.options = {{"RTM_PRE_RESTRICT_DRIX_SLOTS", "off"}, {"RTM_HOLD_DISABLE_STATIC_CONSTRAINTS", "on"}};
    setup.keep_options = true;
    return bench_run_state(key, setup);
}

std::unique_ptr<RTM_STATIC_HOLD> l_make_hold(RTM_FLOW_STATE& s)
{
    return std::make_unique<RTM_STATIC_HOLD>(s.dual_graph(), s.constraint_graph(), s.skip(), s.clock_map(),
                                             &s.timing_analysis()->m_common_timing_analysis->get_domain_mgr(),
                                             const_cast<RTM_DELAY_MODEL*>(s.delay_model()), *s.drix_slot_mgr(),
                                             s.corner_mgr());
}

void l_run(benchmark::State& state, const std::string& key, const std::function<std::string()>& make_path,
           bool generated, int workers)
{
    BENCH_RUN_STATE& b = l_bench(key, make_path, generated);
    if (!bench_run_state_complete(b)) {
        state.SkipWithError(("run state stopped at: " + b.build_stop).c_str());
        return;
    }
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    // A margin at which short paths fail, so constraints are placed.
    RTM_CFG::RTM_STATIC_HOLD_TH_MARGIN.m_value = 150;
    RTM_CFG::RTM_PARALLELIZE_ADD_HOLD_TIMING_CONSTRAINTS.m_value = true;
    double seconds = 0;
    long runs = 0;
    unsigned int added = 0;
    unsigned int nodes = 0;
    // One claim for all passes, as a host request makes one; a pass before
    // the timed ones starts the workers.
    const PUT_SCOPED_PARALLEL_CLAIM claim(workers, 0, false);
    l_make_hold(*b.state)->apply_global_hold_constraints(nullptr);
    for (auto _ : state) {
        std::unique_ptr<RTM_STATIC_HOLD> hold = l_make_hold(*b.state);
        nodes = hold->get_num_view_nodes();
        const auto start = std::chrono::steady_clock::now();
        hold->apply_global_hold_constraints(nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        added = hold->get_num_added();
        ++runs;
    }
    const double per = runs == 0 ? 0.0 : seconds / runs;
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] = nodes == 0 ? 0.0 : per * 1e9 / nodes;
    state.counters["constraints"] = added;
    static std::map<std::string, double> s_one_worker;
    if (workers == 1) s_one_worker[key] = per;
    auto it = s_one_worker.find(key);
    if (workers > 1 && it != s_one_worker.end() && per > 0) state.counters["one_over_eight"] = it->second / per;
}

// Generated pipelines: about 20 timing nodes per stage.
void l_generated(benchmark::State& state, int workers)
{
    const int stages = static_cast<int>(state.range(0)) / 20;
    const std::string key = "gen" + std::to_string(stages);
    l_run(
        state, key, [stages] { return bench_write_generated_blif(stages); }, true, workers);
}
void BM_StaticHoldGeneratedOneWorker(benchmark::State& state) { l_generated(state, 1); }
void BM_StaticHoldGeneratedEightWorkers(benchmark::State& state) { l_generated(state, 8); }
// One and eight workers of a size run back to back, so the design is built
// once per size.
BENCHMARK(BM_StaticHoldGeneratedOneWorker)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StaticHoldGeneratedEightWorkers)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StaticHoldGeneratedOneWorker)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StaticHoldGeneratedEightWorkers)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StaticHoldGeneratedOneWorker)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StaticHoldGeneratedEightWorkers)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths;
    for (const char* name : {"s27", "s298", "s1196", "s5378", "s9234"})
        paths.push_back(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif");
    if (const char* env = std::getenv("RTM_BENCH_BLIF")) {
        const std::string list = env;
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find(':', at), list.size());
            if (end > at) paths.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
    for (const std::string& p : paths) {
        const size_t slash = p.find_last_of('/');
        const std::string name = p.substr(slash == std::string::npos ? 0 : slash + 1);
        for (const int workers : {1, 8})
            benchmark::RegisterBenchmark(
                ("BM_StaticHoldDesign/" + name + "/workers:" + std::to_string(workers)).c_str(),
                [p, workers](benchmark::State& s) {
                    l_run(
                        s, p, [p] { return p; }, false, workers);
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
