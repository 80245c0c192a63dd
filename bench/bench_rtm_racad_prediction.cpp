// One full placer call of the retiming-aware timing prediction
// (perform_retiming_prediction: restriction passes, timing, constraint graph,
// solve and clock-edge delays) and the removal of its delays, on generated
// unbalanced register rings of about 1e4, 1e5 and 1e6 timing edges at a
// clock they fail. The counter "ns_per_edge" shows whether the cost per timing edge
// stays flat as the design grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// A ring of `stages` registers on one clock whose stages alternate between
// six and two two-input LUTs (the second input from the previous stage's
// register), so that retiming has slack to move: about 21 timing edges per
// stage. Returns its path; the caller removes the file.
std::string l_write_unbalanced_blif(int stages)
{
    const std::string path = "/tmp/bench_rtm_racad_" + std::to_string(getpid()) + "_" + std::to_string(stages) + ".blif";
    std::ofstream out(path);
    out << ".model gen\n.inputs clk x\n.outputs y\n";
    std::vector<int> luts(static_cast<size_t>(stages));
    for (int i = 0; i < stages; ++i) luts[static_cast<size_t>(i)] = i % 2 == 0 ? 6 : 2;
    for (int i = 0; i < stages; ++i) {
        const int prev = (i + stages - 1) % stages;
        out << ".latch c" << prev << "_" << luts[static_cast<size_t>(prev)] - 1 << " r" << i << " re clk 0\n";
    }
    for (int i = 0; i < stages; ++i) {
        const std::string other = i == 0 ? std::string("x") : "r" + std::to_string(i - 1);
        out << ".names r" << i << " " << other << " c" << i << "_0\n11 1\n";
        for (int k = 1; k < luts[static_cast<size_t>(i)]; ++k)
            out << ".names c" << i << "_" << k - 1 << " " << other << " c" << i << "_" << k << "\n10 1\n";
    }
    out << ".names c" << stages - 1 << "_" << luts.back() - 1 << " y\n1 1\n.end\n";
    return path;
}

// A generated design of about `edges_k` thousand timing edges, opened once
// and kept to the end of the process (its host objects go with it).
DESIGN_SESSION& l_session(int edges_k)
{
    static auto* s_sessions = new std::map<int, std::unique_ptr<DESIGN_SESSION>>();
    std::unique_ptr<DESIGN_SESSION>& s = (*s_sessions)[edges_k];
    if (s) return *s;
    const int stages = std::max(2, edges_k * 1000 / 21 / 2 * 2);
    const std::string path = l_write_unbalanced_blif(stages);
    BLIF_IMPORT_OPTIONS options;
    options.clock_periods = {{"clk", 300}};
    std::unique_ptr<DESIGN> design = blif_import(path, options, nullptr);
    std::remove(path.c_str());
    design->atoms->assign_instance_names();
    DESIGN_TIMING timing = design_build_timing(*design);
    s = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    return *s;
}

void BM_PlacerPrediction(benchmark::State& state)
{
    const int edges_k = static_cast<int>(state.range(0));
    // The generated registers power up at 0: free them, as a design
    // compiled with power-up don't care has them.
    cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
    DESIGN_SESSION& session = l_session(edges_k);
    const int edges = sta_get_db_mgr()->get_tdb_netlist()->get_edge_count();
    for (auto _ : state) {
        state.PauseTiming();
        GEN_PROFILE_BINS::clear_records();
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
    state.counters["timing_edges"] = edges;
    state.counters["ns_per_edge"] =
        benchmark::Counter(static_cast<double>(edges) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlacerPrediction)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
