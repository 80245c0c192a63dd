// One full placer call of the retiming-aware timing prediction
// (perform_retiming_prediction: restriction passes, timing, constraint graph,
// solve and clock-edge delays) and the removal of its delays, on generated
// unbalanced register rings of about 1e4, 1e5 and 1e6 timing edges at a
// clock they fail, and on a design of the caller's (BM_PlacerPredictionGiven:
// RTM_BENCH_DESIGN=FILE.blif, RTM_BENCH_CLOCK=NAME=PS). The counter
// "ns_per_edge" shows whether the cost per timing edge stays flat as the
// design grows; the "_ms" counters split the call into its phases. The
// last argument caps the threads: 4-thread over 1-thread time is the
// parallel/serial ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "bench/bench_rtm_racad_designs.h"
#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// The phases of a call, by the profile bins they run in.
const std::pair<const char*, const char*> l_phases[] = {
    {"restrictions_ms", "process_tdb_netlist_for_racad_restrictions"},
    {"host_analysis_ms", "RACAD::perform_timing_analysis"},
    {"wc_slack_per_edge_ms", "RACAD_TA::compute_wc_slack_per_edge"},
    {"adapter_ms", "make_adapter"},
    {"cg_generate_ms", "RTM_TDB_CG_ADAPTER::generate_graph()"},
    {"cg_node_loop_ms", "parallelized portion of initial graph construction"},
    {"cg_condense_ms", "condense_adj_list"},
    {"bf_binary_solve_ms", "compute_solution_using_bf_binary_solve"},
    {"flip_pre_solve_ms", "Flip: build_recalculated_edge_weight_vector_pre_solve"},
};

void l_placer_call(benchmark::State& state, DESIGN_SESSION& session, int threads)
{
    const PUT_SCOPED_PARALLEL_CLAIM claim(threads, 0, false);
    // Registers with a power-up value are freed, as a design compiled with
    // power-up don't care has them.
    cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
    const int edges = sta_get_db_mgr()->get_tdb_netlist()->get_edge_count();
    GEN_PROFILE_BINS::clear_records();
    for (auto _ : state) {
        state.PauseTiming();
        msg_clear_records();
        PREDICTION::m_num_racad_calls = 0;
        PREDICTION::m_num_calls_in_router = 0;
        auto p = std::make_unique<PREDICTION>(&session.facade(), false, false);
        state.ResumeTiming();
        bool stopped = false;
        try {
            p->perform_retiming_prediction();
            p->remove_retiming_aware_timing_prediction_clock_delays(false, false);
        } catch (...) {
            stopped = true;
        }
        state.PauseTiming();
        if (stopped) state.SkipWithError("the prediction stopped by an internal error");
        state.counters["adjusted_clock_edges"] = static_cast<double>(p->m_prev_clock_edge_adjustments.size());
        p->delete_racad_constraint_graph();
        p.reset();
        state.ResumeTiming();
    }
    for (const auto& phase : l_phases)
        state.counters[phase.first] =
            GEN_PROFILE_BINS::get_record(phase.second).seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["timing_edges"] = edges;
    state.counters["ns_per_edge"] = benchmark::Counter(
        static_cast<double>(edges) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlacerPrediction(benchmark::State& state)
{
    l_placer_call(state, bench_racad_ring_session(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
}
// Both thread counts of a size in a row: the design is opened once.
BENCHMARK(BM_PlacerPrediction)
    ->Args({10, 1})
    ->Args({10, 4})
    ->Args({100, 1})
    ->Args({100, 4})
    ->Args({1000, 1})
    ->Args({1000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_PlacerPredictionGiven(benchmark::State& state)
{
    DESIGN_SESSION* session = bench_racad_given_session();
    if (session == nullptr) {
        state.SkipWithError("set RTM_BENCH_DESIGN to run a design of your own");
        return;
    }
    l_placer_call(state, *session, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PlacerPredictionGiven)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
