// The prediction's restriction passes one by one, as a router's first call
// runs them (so that the hold pass runs too): a don't-touch-only call
// (generate_dont_touch_data_only) on generated unbalanced register rings of
// about 1e4, 1e5 and 1e6 timing edges, and on a design of the caller's
// (BM_RestrictionPassesGiven: RTM_BENCH_DESIGN=FILE.blif,
// RTM_BENCH_CLOCK=NAME=PS). Each pass's wall-clock time comes from the
// profile bin it runs in: "<pass>_ns" is nanoseconds per timing edge, flat
// when the pass is linear. The second argument is the thread count (1 runs
// under a one-worker claim); the parallel/serial ratio of a pass is its
// 4-thread time over its 1-thread time. The 2e5 and 4e5 rings, one thread
// only, place the knee of the passes that follow edges rather than ids.
//
// "keepers" and "dt_keepers" count the ring's registers and those left
// don't-touch. The router's hold pass marks the keepers that fail hold, and
// on the stand-in their share grows with the ring (1 of 4.8k at 1e5 edges,
// 1% at 2e5, 29% of 47.6k at 1e6): the implied-restriction search and
// the skippable-cloud walks start from don't-touch nodes, so their work per
// timing edge grows with that share rather than with the search.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_rtm_racad_designs.h"
#include "host/cfg/cfg.h"
#include "host/gen/gen_profile_bins.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/prediction/rtm_racad_retiming_prediction.h"

namespace {

using PREDICTION = RTM_RACAD_RETIMING_PREDICTION;

// Counter name and profile bin of each pass, in the order they run.
const std::pair<const char*, const char*> l_passes[] = {
    {"depop_dt", "identify_depop_drix_tdb_nodes"},
    {"hold", "identify_registers_with_hold_violations"},
    {"non_depop_dt", "identify_non_depop_registers_as_dont_touch"},
    {"dt_keepers", "identify_general_dont_touch_keepers"},
    {"dual_graph_scc", "build_dual_graph_and_scc"},
    {"extra_dt_rules", "identify_racad_general_extra_dont_touch_rules"},
    {"partition", "identify_partition_restrictions"},
    {"loops", "identify_registers_in_loops"},
    {"min_reg", "identify_min_registers_next_to_dont_touch_registers"},
    {"vlat", "identify_vlat_registers"},
    {"implied", "run_implied_restriction_finder"},
    {"synchronizer_implied", "identify_synchronizer_implied_restrictions"},
    {"initial_condition", "identify_registers_with_initial_condition"},
    {"dsp", "find_dsp_nodes_and_edges"},
    {"skippable_clouds", "identify_skippable_nodes"},
    {"all_passes", "process_tdb_netlist_for_racad_restrictions"},
};

// Keepers of the timing netlist, and those the passes left don't-touch.
void l_count_keepers(const PREDICTION& p, int& keepers, int& dt_keepers)
{
    const TDB_NETLIST* netlist = sta_get_db_mgr()->get_tdb_netlist();
    keepers = dt_keepers = 0;
    for (int i = 0; i < netlist->get_node_count(); ++i) {
        const TDB_NODE* node = netlist->get_node(i);
        if (node == nullptr || node->get_id() == -1 || !node->is_keeper()) continue;
        ++keepers;
        if (p.is_tdb_node_dont_touch(i, nullptr) || p.is_tdb_node_vlat_dont_touch(i)) ++dt_keepers;
    }
}

void l_passes_call(benchmark::State& state, DESIGN_SESSION& session, int threads)
{
    // Registers with a power-up value are freed, as a design compiled with
    // power-up don't care has them; the stand-in's family would switch the
    // router's hold pass off.
    cfg_set_value("RTM_RACAD_RESTRICT_REGS_WITH_IC", "off");
    cfg_set_value("RTM_RACAD_CONSTRAINT_KEEPERS_WITH_HOLD_FAILURES_FOR_ROUTER", "on");
    const int edges = sta_get_db_mgr()->get_tdb_netlist()->get_edge_count();
    std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(threads, 0, false);
    GEN_PROFILE_BINS::clear_records();
    int keepers = 0, dt_keepers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        msg_clear_records();
        PREDICTION::m_num_racad_calls = 0;
        PREDICTION::m_num_calls_in_router = 0;
        auto p = std::make_unique<PREDICTION>(&session.facade(), false, false);
        p->setup_retiming_aware_timing_parameters(true);
        state.ResumeTiming();
        bool stopped = false;
        try {
            p->generate_dont_touch_data_only(nullptr);
        } catch (...) {
            stopped = true;
        }
        state.PauseTiming();
        if (stopped) state.SkipWithError("the restriction passes stopped by an internal error");
        l_count_keepers(*p, keepers, dt_keepers);
        p->delete_racad_constraint_graph();
        p.reset();
        state.ResumeTiming();
    }
    const double per_edge = 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(edges);
    for (const auto& pass : l_passes)
        state.counters[std::string(pass.first) + "_ns"] = GEN_PROFILE_BINS::get_record(pass.second).seconds * per_edge;
    state.counters["timing_edges"] = edges;
    state.counters["keepers"] = keepers;
    state.counters["dt_keepers"] = dt_keepers;
    state.counters["threads"] = threads;
}

void BM_RestrictionPasses(benchmark::State& state)
{
    l_passes_call(state, bench_racad_ring_session(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)));
}
// Both thread counts of a size in a row: the design is opened once.
BENCHMARK(BM_RestrictionPasses)
    ->Args({10, 1})
    ->Args({10, 4})
    ->Args({100, 1})
    ->Args({100, 4})
    ->Args({200, 1})
    ->Args({400, 1})
    ->Args({1000, 1})
    ->Args({1000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_RestrictionPassesGiven(benchmark::State& state)
{
    DESIGN_SESSION* session = bench_racad_given_session();
    if (session == nullptr) {
        state.SkipWithError("set RTM_BENCH_DESIGN to run a design of your own");
        return;
    }
    l_passes_call(state, *session, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RestrictionPassesGiven)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The hold pass's search from a keeper over failing fan-ins, which has no
// memo: on reconvergent logic it follows every path. A keeper is fed
// through `levels` levels of `width` combinational nodes, each fed by every
// node of the level below, down to depopulated registers (which end a path
// without a find), every edge failing hold: the search walks all
// width^levels paths. "paths" counts them, "ns_per_path" is the time over
// them.
void BM_HoldFaninSearch(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int levels = static_cast<int>(state.range(1));
    TDB_NETLIST tdb;
    const auto failing = [&](TDB_NODE* from, TDB_NODE* to, TDB_EDGE_FANIN_TYPE type) {
        tdb.create_edge_internal(from, to, type)->set_wc_slack(-1);
    };
    TDB_NODE* keeper = tdb.create_node("k", TDB_NODE_FLAG_REG, -1);
    std::vector<TDB_NODE*> above = {keeper};
    for (int level = 0; level <= levels; ++level) {
        const bool last = level == levels;
        std::vector<TDB_NODE*> below;
        for (int i = 0; i < (last ? 1 : width); ++i)
            below.push_back(tdb.create_node("n" + std::to_string(level) + "_" + std::to_string(i),
                                            last ? TDB_NODE_FLAG_REG : 0, -1));
        for (TDB_NODE* to : above)
            for (TDB_NODE* from : below)
                failing(from, to, to == keeper ? TDB_EDGE_FANIN_TYPE_SYNCH : TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
        above.swap(below);
    }
    PREDICTION p(nullptr, false, true);
    p.m_tdb_netlist = &tdb;
    p.m_depop_drix_tdb_nodes[above.front()->get_id()] = RACAD_SIMPLE_DEPOP_DRIX_REG;
    bool found = true;
    for (auto _ : state) {
        found = p.recursive_search_for_non_depop_reg_fanin_hold_failure(keeper, 0);
        benchmark::DoNotOptimize(found);
    }
    if (found) state.SkipWithError("the search found a failing fan-in");
    double paths = 1;
    for (int level = 0; level < levels; ++level) paths *= width;
    state.counters["paths"] = paths;
    state.counters["ns_per_path"] = benchmark::Counter(paths * static_cast<double>(state.iterations()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HoldFaninSearch)
    ->Args({1, 9})
    ->Args({2, 6})
    ->Args({2, 9})
    ->Args({3, 9})
    ->Args({4, 9})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
