// Pre-restriction of slots that no clock reaches, on the run state of the
// largest bundled example and of generated register pipelines, on one
// thread and on all cores (the counter "parallel_over_serial").
#include <benchmark/benchmark.h>

#include <tbb/task_arena.h>

#include <chrono>
#include <string>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"

namespace {

// A post-fit run state of the design (stages 0: the largest bundled
// example), built up to the first step not built yet without the
// pre-restriction.
BENCH_RUN_STATE& l_run_state(int stages)
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages] {
        return stages == 0 ? std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif"
                           : bench_write_generated_blif(stages);
    };
    setup.remove_file = stages != 0;
    setup.options = {{"RTM_PRE_RESTRICT_DRIX_SLOTS", "off"}};
    return bench_run_state(std::to_string(stages), setup);
}

// Arguments: stages (0 for the example), 1 for all cores or 0 for one thread.
void BM_PreRestrictDrixSlots(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const bool parallel = state.range(1) != 0;
    BENCH_RUN_STATE& r = l_run_state(stages);
    if (r.state == nullptr) {
        state.SkipWithError(("run state stopped at: " + r.build_stop).c_str());
        return;
    }
    DMGR_UTILITY::set_current_device(r.session->design().device.get());
    tbb::task_arena arena(parallel ? tbb::task_arena::automatic : 1);
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] { r.state->pre_restrict_drix_slots(); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double edges = r.state->dual_graph() != nullptr ? r.state->dual_graph()->get_num_edges() : 0;
    state.counters["dual_graph_edges"] = edges;
    state.counters["ns_per_edge"] = runs == 0 || edges == 0 ? 0.0 : seconds / runs * 1e9 / edges;
    bench_parallel_ratio(state, stages, parallel, runs == 0 ? 0.0 : seconds / runs);
    DMGR_UTILITY::set_current_device(nullptr);
}
BENCHMARK(BM_PreRestrictDrixSlots)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
