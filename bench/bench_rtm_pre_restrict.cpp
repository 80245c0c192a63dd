// Pre-restriction of slots that no clock reaches, on the run state of the
// largest bundled example and of generated register pipelines, on one
// thread and on all cores (the counter "parallel_over_serial").
#include <benchmark/benchmark.h>

#include <tbb/task_arena.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cfg/cfg.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"

namespace {

struct RUN_STATE
{
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
};

// A post-fit run state of the design (stages 0: the largest bundled
// example), built up to the first step not built yet without the
// pre-restriction, once per program.
RUN_STATE& l_run_state(int stages)
{
    // Kept to the end of the process: run states must not outlive the host's
    // own statics, which static destruction order would not promise.
    static auto& s_states = *new std::map<int, RUN_STATE>;
    auto it = s_states.find(stages);
    if (it != s_states.end()) return it->second;
    RUN_STATE r;
    const std::string path =
        stages == 0 ? std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif" : bench_write_generated_blif(stages);
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    if (stages != 0) std::remove(path.c_str());
    DESIGN_TIMING timing = design_build_timing(*design);
    r.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    cfg_set_value("RTM_PRE_RESTRICT_DRIX_SLOTS", "off");
    RTM_CFG::refresh_all_cfgs();
    r.state = std::make_unique<RTM_FLOW_STATE>(r.session->design().atoms.get(), &r.session->facade(), nullptr, nullptr);
    try {
        r.state->initialize(&r.session->env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // The build stops at its first unbuilt step, after the constraint graph.
    }
    cfg_clear_all();
    RTM_CFG::refresh_all_cfgs();
    return s_states.emplace(stages, std::move(r)).first->second;
}

// Arguments: stages (0 for the example), 1 for all cores or 0 for one thread.
void BM_PreRestrictDrixSlots(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const bool parallel = state.range(1) != 0;
    RUN_STATE& r = l_run_state(stages);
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
