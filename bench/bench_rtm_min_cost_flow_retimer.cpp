// Min-cost-flow retiming steps on the constraint graphs of generated designs
// (open register chains on one clock, bench_write_resolution_blif) with
// about 1e4, 1e5 and 1e6 constraint edges: the run state built as far as the
// engine goes, then the first analysis of the live timing analysis adds
// setup constraints on every timed path (those the zero solution fails are
// relaxed). Every step starts from the zero solution.
//
// BM_RetimePerTransfer/<stages>/<solver> times one retime_at_achievable_slack
// per super clock transfer (solver 0: 64-bit network simplex, 1: 8-bit
// network simplex, 2: cost scaling). Counters: "edges", "nodes", "transfers",
// "build_s" (the run state and analysis, once), "step_ns_per_edge" (wall),
// the nine instruction counts of the steps (summed over the transfers, per
// step as the retimer logs them; 0 where the kernel offers no counter),
// "own_per_edge" (instructions of the step outside the solve: build,
// read-back, checks, accounting), "solver_s" (the solver's own stopwatch
// lines, 10 ms resolution), "own_wall_ns_per_edge" (step wall time outside
// those) and "own_growth", "own_wall_growth" (over the next smaller size,
// same solver).
//
// BM_RetimerOwnShare/<stages>/<holder> times the retimer's own parts
// directly, per transfer: the network build into a fresh holder (0: the
// flow problem of the 64-bit solvers, 1: the 8-bit network simplex), the
// hard-constraint check and the accounting pass. Counters:
// "build_ns_per_edge", "checks_ns_per_edge", "accounting_ns_per_edge",
// "own_ns_per_edge" (their sum) and "own_growth" (over the next smaller
// size, same holder).
//
// BM_KeptSolver/<stages> times transfer 0's fresh 8-bit step of iteration 2,
// which records its arcs and keeps its solver, and the step of iteration 3
// that reuses the kept solver after a small change (new constraint edges,
// one per thousand edges; each iteration adds its own, so the graph grows
// by that much per iteration). Counters: "fresh_ms", "reuse_ms",
// "reuse_over_fresh", "increases", "decreases" (capacity updates of the
// kept arcs) and "additional_arcs" (arcs the update added).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/dmgr/dmgr.h"
#include "host/lchip/lchip.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_perf.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/flow_retimers/rtm_min_cost_flow_retimer.h"
#include "rtm/flow_retimers/rtm_small_ns_solver.h"
#include "rtm/timing/rtm_common_timing_analysis_iterator.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

namespace {

using CFG = RTM_CFG;
using RETIMER = RTM_MIN_COST_FLOW_RETIMER;

constexpr int CHAIN_LENGTH = 64;
constexpr int LUTS = 3;

// The nine instruction counts a step logs, in its order.
const char* const COUNTER_NAMES[] = {"m_pre_min_cost_flow_algorithm_time",
                                     "m_run_min_cost_flow_algorithm_time",
                                     "m_post_min_cost_flow_algorithm_time",
                                     "m_pre_init_flow_problem_time",
                                     "m_init_flow_problem_time",
                                     "m_solve_min_cost_flow_problem_time",
                                     "m_min_cost_flow_problem_failure_handling_time",
                                     "m_post_solve_stats_time",
                                     "m_retime_at_achievable_slack_time"};
constexpr int NUM_COUNTERS = 9;
constexpr int RUN_COUNTER = 1;
constexpr int TOTAL_COUNTER = 8;

// The run state of the generated design with its first analysis.
struct BENCH_RETIMING_INPUT
{
    RTM_FLOW_STATE* state = nullptr;
    RTM_TIMING_ANALYSIS_ITERATOR* analysis = nullptr;
    const RTM_DOMAIN_MGR* domain = nullptr;
    double build_seconds = 0;
};

// Null state (and the benchmark skipped) when the build did not reach the
// constraint graph or the analysis failed.
BENCH_RETIMING_INPUT l_input(benchmark::State& state, int stages)
{
    static auto& s_analysis = *new std::unique_ptr<RTM_TIMING_ANALYSIS_ITERATOR>;
    static int s_stages = -1;
    static double s_analysis_seconds = 0;
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages] {
        // The build stops before the run's own first analysis.
        LCHIP_DRIX_MANAGER::fail_next_construction();
        return bench_write_resolution_blif(stages, CHAIN_LENGTH, LUTS, false);
    };
    setup.remove_file = true;
    if (s_stages != stages) s_analysis.reset();
    BENCH_RUN_STATE& r = bench_run_state("mcf/" + std::to_string(stages), setup);
    BENCH_RETIMING_INPUT in;
    if (r.state == nullptr || r.state->constraint_graph() == nullptr || r.state->dual_graph() == nullptr) {
        state.SkipWithError(("run state stopped at: " + r.build_stop).c_str());
        return in;
    }
    DMGR_UTILITY::set_current_device(r.session->design().device.get());
    if (s_stages != stages) {
        s_stages = stages;
        const auto start = std::chrono::steady_clock::now();
        s_analysis = std::make_unique<RTM_TIMING_ANALYSIS_ITERATOR>(*r.state, nullptr);
        const NODE_TO_RDG_NODE_ID* map =
            r.state->node_to_rdg_node_id_available() ? r.state->node_to_rdg_node_id() : nullptr;
        const bool union_setup_hold = CFG::RTM_UNION_SETUP_HOLD.m_value;
        const bool limit = CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS.m_value;
        const bool heuristic_limit = CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value;
        const auto restore = [&] {
            CFG::RTM_UNION_SETUP_HOLD.m_value = union_setup_hold;
            CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS.m_value = limit;
            CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value = heuristic_limit;
        };
        CFG::RTM_UNION_SETUP_HOLD.m_value = true;
        CFG::RTM_LIMIT_FIRST_TIME_CONSTRAINTS.m_value = false;
        CFG::RTM_LIMIT_FIRST_TIME_HEURISTIC_CONSTRAINTS.m_value = false;
        try {
            // Setup and hold constraints on every timed path.
            s_analysis->perform_timing_analysis(map, false, true, true, false);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            restore();
            s_analysis.reset();
            state.SkipWithError(("first analysis failed: " + e.expression()).c_str());
            return in;
        }
        restore();
        s_analysis_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Setup constraints the zero solution fails (paths too slow for any
        // retiming at the larger sizes) are relaxed, as the flow relaxes
        // targets it cannot reach; every step then has a feasible start.
        const RTM_CONSTRAINT_GRAPH& g = *r.state->constraint_graph();
        std::map<int, unsigned int> types;
        unsigned int relaxed = 0;
        for (uint32_t id = 0; id < g.get_num_edges(); ++id) {
            RBF_EDGE* e = g.get_edge_ptr(id);
            if (e == nullptr) continue;
            ++types[e->get_int_type()];
            if ((e->get_type() == RBF_EDGE::SETUP || e->get_type() == RBF_EDGE::HEURISTIC_SETUP) &&
                !e->has_relaxed_weight() && e->get_weight() < 0) {
                e->relax_weight();
                ++relaxed;
            }
        }
        std::string by_type;
        for (const auto& t : types) by_type += " " + std::to_string(t.first) + ":" + std::to_string(t.second);
        std::fprintf(stderr,
                     "run state %d stages: %u constraint edges (by type%s), %u dual-graph nodes, %u super clock "
                     "transfers, %u failing setup constraints relaxed, built in %.1f s, analysed in %.1f s\n",
                     stages, g.get_num_edges(), by_type.c_str(), r.state->dual_graph()->get_num_nodes(),
                     s_analysis->common_timing_analysis()->get_domain_mgr().get_num_superct(), relaxed, r.build_seconds,
                     s_analysis_seconds);
    }
    if (s_analysis == nullptr) {
        state.SkipWithError("first analysis failed");
        return in;
    }
    in.state = r.state.get();
    in.analysis = s_analysis.get();
    in.domain = &s_analysis->common_timing_analysis()->get_domain_mgr();
    in.build_seconds = r.build_seconds + s_analysis_seconds;
    return in;
}

// Adds the nine counts of the recorded step lines to `sums` and the
// solver's stopwatch seconds to sums[NUM_COUNTERS], then forgets the
// records.
void l_collect_counters(double* sums)
{
    for (const MSG_DEBUG_LINE& line : msg_debug_lines()) {
        if (line.tag != "rtm") continue;
        for (int k = 0; k < NUM_COUNTERS; ++k) {
            const std::string key = std::string(": ") + COUNTER_NAMES[k] + ":";
            const size_t at = line.text.find(key);
            if (at == std::string::npos) continue;
            sums[k] += std::strtod(line.text.c_str() + at + key.size(), nullptr);
            break;
        }
        const size_t took = line.text.find(": Solver took ");
        if (took != std::string::npos) sums[NUM_COUNTERS] += std::strtod(line.text.c_str() + took + 14, nullptr);
    }
    msg_clear_records();
}

// The retimer of one step over the run state's graph.
std::unique_ptr<RETIMER> l_retimer(const BENCH_RETIMING_INPUT& in, RTM_RETIMING_SOLUTION& current,
                                   const RTM_RETIMING_SOLUTION& cumulative, const RTM_SLACK_VEC& thresholds,
                                   const KTL_BOOL_VECTOR& relaxed, RTM_PERF& perf, int sct, int solver, int iteration)
{
    return std::make_unique<RETIMER>(current, cumulative, thresholds, relaxed, *in.state->constraint_graph(),
                                     *in.domain, false, true, false, sct, perf, *in.state, solver == 2, solver == 1,
                                     false, iteration, false, nullptr);
}

// The small change of a later iteration: new constraint edges, as a later
// timing analysis adds them; here copies of basic edges, one per thousand
// constraint edges (at least one), looser by 1 + `round` (an edge of the same ends, kind and weight would not
// be added).
void l_small_change(RTM_CONSTRAINT_GRAPH& graph, int round)
{
    std::vector<const RBF_EDGE*> basic;
    for (uint32_t id = 0; id < graph.get_num_edges(); ++id) {
        const RBF_EDGE* e = graph.get_edge_ptr(id);
        if (e != nullptr && e->get_type() == RBF_EDGE::BASIC) basic.push_back(e);
    }
    const size_t count = std::max<size_t>(1, graph.get_num_edges() / 1000);
    const size_t step = std::max<size_t>(1, basic.size() / count);
    std::vector<std::pair<uint32_t, std::pair<uint32_t, int>>> copies;
    for (size_t k = 0; k < basic.size(); k += step)
        copies.push_back(
            {basic[k]->get_src_node_id(), {basic[k]->get_dst_node_id(), basic[k]->get_weight() + 1 + round}});
    for (const auto& c : copies)
        graph.add_non_timing_constraint_edge(c.first, c.second.first, c.second.second, RBF_EDGE::BASIC,
                                             RBF_EDGE::INVALID_ID, RBF_EDGE::INVALID_ID, nullptr, {});
}

// Step logging on for the nine counts; restored on destruction.
struct STEP_LOG
{
    explicit STEP_LOG(int verbosity) : m_verbosity(CFG::RTM_FLOW_RETIMER_VERBOSITY.m_value)
    {
        CFG::RTM_FLOW_RETIMER_VERBOSITY.m_value = verbosity;
        msg_clear_records();
        msg_set_debug_channel("rtm", 2);
    }
    ~STEP_LOG()
    {
        msg_set_debug_channel("rtm", -1);
        msg_clear_records();
        CFG::RTM_FLOW_RETIMER_VERBOSITY.m_value = m_verbosity;
    }
    STEP_LOG(const STEP_LOG&) = delete;
    STEP_LOG& operator=(const STEP_LOG&) = delete;

    int m_verbosity;
};

double l_seconds_since(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void l_graph_counters(benchmark::State& state, const BENCH_RETIMING_INPUT& in)
{
    state.counters["edges"] = in.state->constraint_graph()->get_num_edges();
    state.counters["nodes"] = in.state->dual_graph()->get_num_nodes();
    state.counters["transfers"] = in.domain->get_num_superct();
    state.counters["build_s"] = in.build_seconds;
}

// Arguments: stages, solver.
void BM_RetimePerTransfer(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const int solver = static_cast<int>(state.range(1));
    const BENCH_RETIMING_INPUT in = l_input(state, stages);
    if (in.state == nullptr) return;
    const int transfers = static_cast<int>(in.domain->get_num_superct());
    const RTM_DUAL_GRAPH* dual = in.state->dual_graph();
    const RTM_RETIMING_SOLUTION cumulative(dual);
    const RTM_SLACK_VEC thresholds(static_cast<size_t>(transfers), RTM_SLACK(0, 1000));
    const KTL_BOOL_VECTOR relaxed;
    RTM_PERF perf;
    l_graph_counters(state, in);
    double sums[NUM_COUNTERS + 1] = {};
    double seconds = 0;
    long runs = 0;
    {
        const STEP_LOG log(1);
        try {
            for (auto _ : state) {
                for (int sct = 0; sct < transfers; ++sct) {
                    RTM_RETIMING_SOLUTION current(dual);
                    const auto start = std::chrono::steady_clock::now();
                    const bool ok = l_retimer(in, current, cumulative, thresholds, relaxed, perf, sct, solver, 1)
                                        ->retime_at_achievable_slack();
                    seconds += l_seconds_since(start);
                    state.PauseTiming();
                    l_collect_counters(sums);
                    state.ResumeTiming();
                    if (!ok) {
                        state.SkipWithError(("step of transfer " + std::to_string(sct) + " failed").c_str());
                        return;
                    }
                }
                ++runs;
            }
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            state.SkipWithError(e.expression().c_str());
            return;
        }
    }
    if (runs == 0) return;
    const double edges = in.state->constraint_graph()->get_num_edges();
    state.counters["step_ns_per_edge"] = seconds * 1e9 / runs / edges;
    for (int k = 0; k < NUM_COUNTERS; ++k) state.counters[COUNTER_NAMES[k] + 2] = sums[k] / runs;
    const double own = (sums[TOTAL_COUNTER] - sums[RUN_COUNTER]) / runs / edges;
    state.counters["own_per_edge"] = own;
    state.counters["solver_s"] = sums[NUM_COUNTERS] / runs;
    const double own_wall = (seconds - sums[NUM_COUNTERS]) * 1e9 / runs / edges;
    state.counters["own_wall_ns_per_edge"] = own_wall;
    // Per solver and size; sizes run in ascending order.
    static auto& s_own = *new std::map<std::pair<int, int>, std::pair<double, double>>;
    s_own[{solver, stages}] = {own, own_wall};
    auto smaller = s_own.find({solver, stages});
    if (smaller != s_own.begin() && (--smaller)->first.first == solver) {
        if (smaller->second.first > 0) state.counters["own_growth"] = own / smaller->second.first;
        if (smaller->second.second > 0) state.counters["own_wall_growth"] = own_wall / smaller->second.second;
    }
}

// Arguments: stages, holder (0: the flow problem of the 64-bit solvers, 1:
// the 8-bit network simplex).
void BM_RetimerOwnShare(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const int holder = static_cast<int>(state.range(1));
    const BENCH_RETIMING_INPUT in = l_input(state, stages);
    if (in.state == nullptr) return;
    const int transfers = static_cast<int>(in.domain->get_num_superct());
    const RTM_DUAL_GRAPH* dual = in.state->dual_graph();
    const RTM_RETIMING_SOLUTION cumulative(dual);
    const RTM_SLACK_VEC thresholds(static_cast<size_t>(transfers), RTM_SLACK(0, 1000));
    const KTL_BOOL_VECTOR relaxed;
    RTM_PERF perf;
    l_graph_counters(state, in);
    const int nodes = static_cast<int>(dual->get_num_nodes());
    double build = 0, checks = 0, accounting = 0;
    long runs = 0;
    try {
        for (auto _ : state) {
            for (int sct = 0; sct < transfers; ++sct) {
                RTM_RETIMING_SOLUTION current(dual);
                const std::unique_ptr<RETIMER> r =
                    l_retimer(in, current, cumulative, thresholds, relaxed, perf, sct, holder, 1);
                auto start = std::chrono::steady_clock::now();
                if (holder == 0) {
                    FLOW_PROBLEM problem(nodes, 5 * nodes, r->arcs_as_supplies(), 0, r->get_name());
                    r->init_flow_problem(problem);
                    build += l_seconds_since(start);
                } else {
                    RTM_SMALL_NS_SOLVER solver(&perf);
                    r->init_flow_problem(solver);
                    build += l_seconds_since(start);
                }
                start = std::chrono::steady_clock::now();
                const bool met = r->check_unrelaxed_constraints();
                checks += l_seconds_since(start);
                start = std::chrono::steady_clock::now();
                r->accumulate_costs_and_num_violations();
                accounting += l_seconds_since(start);
                if (!met) {
                    state.SkipWithError("the zero solution violates a hard constraint");
                    return;
                }
            }
            ++runs;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        state.SkipWithError(e.expression().c_str());
        return;
    }
    if (runs == 0) return;
    const double per_edge = 1e9 / runs / in.state->constraint_graph()->get_num_edges();
    state.counters["build_ns_per_edge"] = build * per_edge;
    state.counters["checks_ns_per_edge"] = checks * per_edge;
    state.counters["accounting_ns_per_edge"] = accounting * per_edge;
    const double own = (build + checks + accounting) * per_edge;
    state.counters["own_ns_per_edge"] = own;
    static auto& s_own = *new std::map<std::pair<int, int>, double>;
    s_own[{holder, stages}] = own;
    auto smaller = s_own.find({holder, stages});
    if (smaller != s_own.begin() && (--smaller)->first.first == holder && smaller->second > 0)
        state.counters["own_growth"] = own / smaller->second;
}

// Arguments: stages.
void BM_KeptSolver(benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const BENCH_RETIMING_INPUT in = l_input(state, stages);
    if (in.state == nullptr) return;
    const int transfers = static_cast<int>(in.domain->get_num_superct());
    const RTM_DUAL_GRAPH* dual = in.state->dual_graph();
    RTM_FLOW_STATE& s = *in.state;
    const RTM_RETIMING_SOLUTION zero(dual);
    const RTM_SLACK_VEC thresholds(static_cast<size_t>(transfers), RTM_SLACK(0, 1000));
    const KTL_BOOL_VECTOR relaxed;
    RTM_PERF perf;
    l_graph_counters(state, in);
    double fresh = 0, reuse = 0;
    int increases = 0, decreases = 0;
    long runs = 0;
    static int s_round = 0;
    try {
        for (auto _ : state) {
            state.PauseTiming();
            s.set_kept_solver(
                std::unique_ptr<RTM_SMALL_NS_SOLVER, RTM_SMALL_NS_SOLVER_DELETER>(new RTM_SMALL_NS_SOLVER(nullptr)), 0);
            s.set_flow_retiming_completed_once(true);
            RTM_RETIMING_SOLUTION first(dual);
            std::unique_ptr<RETIMER> r = l_retimer(in, first, zero, thresholds, relaxed, perf, 0, 1, 2);
            state.ResumeTiming();
            auto start = std::chrono::steady_clock::now();
            bool ok = r->retime_at_achievable_slack();
            r.reset();
            fresh += l_seconds_since(start);
            state.PauseTiming();
            if (!ok) {
                state.SkipWithError("fresh step failed");
                return;
            }
            l_small_change(*s.constraint_graph(), s_round++);
            RTM_RETIMING_SOLUTION second(dual);
            r = l_retimer(in, second, zero, thresholds, relaxed, perf, 0, 1, 3);
            if (!r->reuse_saved_solver()) {
                state.SkipWithError("the kept solver is not reused");
                return;
            }
            state.ResumeTiming();
            start = std::chrono::steady_clock::now();
            ok = r->retime_at_achievable_slack();
            reuse += l_seconds_since(start);
            state.PauseTiming();
            if (!ok || r->solver_aborted()) {
                state.SkipWithError("reusing step failed");
                return;
            }
            increases = r->get_num_capacity_increases();
            decreases = r->get_num_capacity_decreases();
            state.counters["additional_arcs"] = static_cast<double>(r->get_num_constraint_arcs());
            r.reset();
            state.ResumeTiming();
            ++runs;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        state.SkipWithError(e.expression().c_str());
        return;
    }
    if (runs == 0) return;
    state.counters["fresh_ms"] = fresh * 1e3 / runs;
    state.counters["reuse_ms"] = reuse * 1e3 / runs;
    state.counters["reuse_over_fresh"] = fresh > 0 ? reuse / fresh : 0.0;
    state.counters["increases"] = increases;
    state.counters["decreases"] = decreases;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stages for about 1e4, 1e5 and 1e6 constraint edges, and the
    // iterations of each (0: as many as the minimum time asks). The
    // benchmarks of one design follow each other, so each is built once.
    const std::pair<int, int> sizes[] = {{2100, 0}, {13500, 0}, {75000, 3}};
    const auto fix = [](benchmark::internal::Benchmark* b, int iterations) {
        b->Unit(benchmark::kMillisecond);
        if (iterations > 0) b->Iterations(iterations);
    };
    for (const auto& size : sizes) {
        for (const int solver : {0, 1, 2})
            fix(benchmark::RegisterBenchmark("BM_RetimePerTransfer", BM_RetimePerTransfer)->Args({size.first, solver}),
                size.second);
        for (const int holder : {0, 1})
            fix(benchmark::RegisterBenchmark("BM_RetimerOwnShare", BM_RetimerOwnShare)->Args({size.first, holder}),
                size.second);
        // A fixed count: every iteration grows the graph.
        fix(benchmark::RegisterBenchmark("BM_KeptSolver", BM_KeptSolver)->Args({size.first}), 5);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
