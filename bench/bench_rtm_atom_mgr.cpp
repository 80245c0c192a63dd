// The atom manager's application of a resolution to the host atom netlist,
// on the largest bundled example: the test mode that makes every
// routing-element location a register and bypasses every other register
// gives the records. The counter records_per_second is records (of the
// last application) over time; build_seconds is the run state's build, for
// comparison with the design's timing build.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_rtm_run_state.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/resolution/rtm_atom_mgr.h"

namespace {

BENCH_RUN_STATE& l_example_state()
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [] { return std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif"; };
    return bench_run_state("s9234", setup);
}

void BM_ApplyChangesAllRoutingRegisters(benchmark::State& state)
{
    BENCH_RUN_STATE& r = l_example_state();
    if (!bench_run_state_complete(r)) {
        state.SkipWithError(("run state: " + r.build_stop).c_str());
        return;
    }
    const bool old = RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value;
    RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = true;
    size_t records = 0;
    std::string stop;
    for (auto _ : state) {
        RTM_ATOM_MGR mgr(r.state.get());
        try {
            mgr.apply_changes_to_atom_netlist(nullptr);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            stop = e.expression();
            break;
        }
        records = mgr.slot_to_convert_info_vec_hash().size();
        benchmark::DoNotOptimize(records);
    }
    RTM_CFG::RTM_TEST_MAKE_ALL_DRIX_REG.m_value = old;
    if (!stop.empty()) {
        state.SkipWithError(("application: " + stop).c_str());
        return;
    }
    state.counters["records"] = static_cast<double>(records);
    state.counters["records_per_second"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["build_seconds"] = r.build_seconds;
}
BENCHMARK(BM_ApplyChangesAllRoutingRegisters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
