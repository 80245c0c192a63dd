// Resolution rounds on the run states of generated designs (register chains
// with fan-out, one-register feedback loops and small combinational loops,
// one clock) whose dual graphs have about 1e4, 1e5 and 1e6 edges.
//
// BM_ResolutionRound/<stages>/<pattern> times a whole round (open, apply,
// close) on a zero cumulative solution with a constructed increment (pattern
// 0: forward moves, 1: backward, 2: both). Counters: "edges", "nodes",
// "groups", "open_ns_per_edge", "apply_ns_per_edge", "close_ns_per_edge",
// "round_ns_per_edge", "moves" (single moves the increment asks for: |lag|
// per group or ungrouped node), "moves_per_second" (over apply),
// "passes" (the walk's passes, counted on an untimed round from its
// per-pass debug lines), "last_pass_share" (registers the last pass moved
// over "moves": 1 for a walk done in one pass), "round_growth" (round cost
// per edge over that of the next smaller size, same pattern), "build_s"
// (the run state, once).
//
// BM_ResolutionOpen/<stages>/<threads> times opening a round (all-zero
// increment) on one or eight threads (tbb::global_control). Counters:
// "open_ns_per_edge", and on eight threads "open_one_over_eight" (time on
// one thread over time on eight).
#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/design/design_session.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/dual_graph/rtm_scc.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/resolution/rtm_resolution.h"

namespace {

constexpr int CHAIN_LENGTH = 64;

// The run state of the generated design, with its power-up map and a
// cumulative solution; null (and the benchmark skipped) when the build did
// not reach its graphs.
RTM_FLOW_STATE* l_state(benchmark::State& state, int stages, int luts, double& build_seconds)
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages, luts] { return bench_write_resolution_blif(stages, CHAIN_LENGTH, luts, true); };
    setup.remove_file = true;
    BENCH_RUN_STATE& r = bench_run_state(std::to_string(stages) + "/" + std::to_string(luts), setup);
    build_seconds = r.build_seconds;
    if (!bench_run_state_complete(r) || r.state->dual_graph() == nullptr || r.state->scc() == nullptr) {
        state.SkipWithError(("run state stopped at: " + r.build_stop).c_str());
        return nullptr;
    }
    DMGR_UTILITY::set_current_device(r.session->design().device.get());
    if (r.state->power_up_map() == nullptr) r.state->setup_powers_up_map();
    if (r.state->cumulative_solution() == nullptr) {
        r.state->make_cumulative_solution();
        // Once per run state: its size, for the record.
        const RTM_DUAL_GRAPH& g = *r.state->dual_graph();
        uint64_t registers = 0;
        unsigned int holding = 0;
        for (unsigned int id = 0; id < g.get_num_edges(); ++id) {
            registers += static_cast<uint64_t>(g.get_edge(id).get_reg_count());
            holding += g.get_edge(id).get_reg_count() > 0 ? 1u : 0u;
        }
        std::fprintf(stderr,
                     "run state %d stages, %d LUTs: %u edges (%u with registers, %llu registers), %u nodes, "
                     "%llu groups, built in %.1f s\n",
                     stages, luts, g.get_num_edges(), holding, static_cast<unsigned long long>(registers),
                     g.get_num_nodes(), static_cast<unsigned long long>(r.state->scc()->get_num_groups()),
                     r.build_seconds);
    }
    return r.state.get();
}

// Registers on an edge under `lags` (host and unset ends at 0).
long long l_count(const RDG_EDGE& edge, const std::vector<int>& lags)
{
    const RDG_NODE_ID src = edge.get_src_node_id();
    const RDG_NODE_ID dst = edge.get_dst_node_id();
    return static_cast<long long>(edge.get_reg_count()) + (src == RDG_INVALID_NODE_ID ? 0 : lags[src]) -
           (dst == RDG_INVALID_NODE_ID ? 0 : lags[dst]);
}

// An increment for the zero cumulative solution, and the single moves it
// asks for.
struct LAG_PATTERN
{
    RTM_RETIMING_SOLUTION lags;
    uint64_t moves = 0;
};

// Lags of +1 (forward) or -1 (backward) on about one node in eight, each
// with the nodes that must move along so that no edge falls below its
// minimum: a forward move takes a register from every incoming edge, so the
// source of an edge with none to spare moves too (a chain of moves the walk
// resolves by recursion); the whole group of a grouped node moves. A set
// that grows past 32 nodes or reaches the host is dropped. Pattern 2
// alternates the directions.
LAG_PATTERN l_make_pattern(RTM_FLOW_STATE& s, int pattern)
{
    const RTM_DUAL_GRAPH& graph = *s.dual_graph();
    const RTM_SCC& scc = *s.scc();
    const unsigned int num_nodes = graph.get_num_nodes();
    const RDG_NODE_ID host = graph.get_host_node_id();
    std::vector<int> lags(num_nodes, 0);
    std::vector<unsigned int> set;
    std::vector<unsigned int> work;
    int candidates = 0;
    for (unsigned int v = 0; v < num_nodes; v += 8) {
        if (v == host || lags[v] != 0) continue;
        const int dir = pattern == 0 ? 1 : pattern == 1 ? -1 : (candidates % 2 == 0 ? 1 : -1);
        ++candidates;
        set.clear();
        work.assign(1, v);
        bool ok = true;
        while (ok && !work.empty()) {
            const unsigned int n = work.back();
            work.pop_back();
            if (lags[n] == dir) continue;
            if (n == host || lags[n] != 0 || set.size() >= 32) {
                ok = false;
                break;
            }
            lags[n] = dir;
            set.push_back(n);
            const unsigned int group = scc.node_id_to_group_id(n);
            if (group != RTM_INVALID_SCC_GROUP_ID)
                for (unsigned int m : scc.get_group_node_list(group)) work.push_back(m);
            // The emit edges: incoming for a forward move, outgoing otherwise.
            const RDG_NODE& node = graph.get_node(n);
            const unsigned int begin = dir > 0 ? node.in_begin() : node.out_begin();
            const unsigned int end = dir > 0 ? node.in_end() : node.out_end();
            for (unsigned int o = begin; o < end; ++o) {
                const RDG_EDGE& e = graph.get_edge(graph.get_combined_edge_from_offset(o));
                if (l_count(e, lags) >= e.get_reg_min()) continue;
                const RDG_NODE_ID remote = dir > 0 ? e.get_src_node_id() : e.get_dst_node_id();
                if (remote == RDG_INVALID_NODE_ID) {
                    ok = false;
                    break;
                }
                work.push_back(remote);
            }
        }
        // Every edge at the set must keep its minimum.
        for (size_t k = 0; ok && k < set.size(); ++k) {
            const RDG_NODE& node = graph.get_node(set[k]);
            for (unsigned int o = node.in_begin(); ok && o < node.in_end(); ++o) {
                const RDG_EDGE& e = graph.get_edge(graph.get_combined_edge_from_offset(o));
                ok = l_count(e, lags) >= e.get_reg_min();
            }
            for (unsigned int o = node.out_begin(); ok && o < node.out_end(); ++o) {
                const RDG_EDGE& e = graph.get_edge(graph.get_combined_edge_from_offset(o));
                ok = l_count(e, lags) >= e.get_reg_min();
            }
        }
        if (!ok)
            for (unsigned int n : set) lags[n] = 0;
    }
    LAG_PATTERN out;
    out.lags = RTM_RETIMING_SOLUTION(num_nodes, host);
    std::vector<char> group_seen(scc.get_num_groups(), 0);
    for (unsigned int n = 0; n < num_nodes; ++n) {
        if (lags[n] == 0) continue;
        out.lags.set_r(n, lags[n]);
        const unsigned int group = scc.node_id_to_group_id(n);
        if (group != RTM_INVALID_SCC_GROUP_ID) {
            if (group_seen[group] != 0) continue;
            group_seen[group] = 1;
        }
        out.moves += static_cast<uint64_t>(lags[n] < 0 ? -lags[n] : lags[n]);
    }
    return out;
}

// The whole pattern keeps every edge at or above its minimum; aborts the
// program otherwise (a benchmark on an illegal solution measures nothing).
void l_check_pattern(const RTM_DUAL_GRAPH& graph, const LAG_PATTERN& p)
{
    const std::vector<int>& lags = p.lags.get_r_vector();
    for (unsigned int id = 0; id < graph.get_num_edges(); ++id) {
        const RDG_EDGE& e = graph.get_edge(id);
        const long long n = l_count(e, lags);
        if (n < 0 || n < e.get_reg_min()) {
            std::fprintf(stderr, "illegal lag pattern: edge %u holds %lld (minimum %d)\n", id, n, e.get_reg_min());
            std::abort();
        }
    }
}

// The pattern of the run state of `stages`, made once.
const LAG_PATTERN& l_pattern(RTM_FLOW_STATE& s, int stages, int pattern)
{
    static auto& s_patterns = *new std::map<std::pair<int, int>, LAG_PATTERN>;
    const auto key = std::make_pair(stages, pattern);
    auto it = s_patterns.find(key);
    if (it != s_patterns.end()) return it->second;
    // Only the current run state's.
    for (auto at = s_patterns.begin(); at != s_patterns.end();)
        at = at->first.first == stages ? std::next(at) : s_patterns.erase(at);
    LAG_PATTERN p = l_make_pattern(s, pattern);
    l_check_pattern(*s.dual_graph(), p);
    unsigned int lagged = 0;
    for (int r : p.lags.get_r_vector()) lagged += r != 0 ? 1u : 0u;
    std::fprintf(stderr, "pattern %d: %u nodes lagged, %llu moves\n", pattern, lagged,
                 static_cast<unsigned long long>(p.moves));
    return s_patterns.emplace(key, std::move(p)).first->second;
}

double l_seconds_since(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void l_graph_counters(benchmark::State& state, RTM_FLOW_STATE& s, double build_seconds)
{
    state.counters["edges"] = s.dual_graph()->get_num_edges();
    state.counters["nodes"] = s.dual_graph()->get_num_nodes();
    state.counters["groups"] = static_cast<double>(s.scc()->get_num_groups());
    state.counters["build_s"] = build_seconds;
}

// The passes of one round of the pattern: the walk's per-pass lines on the
// host debug channel, recorded for this round only.
int l_count_passes(RTM_RESOLUTION& resolution, const LAG_PATTERN& p, const RTM_RETIMING_SOLUTION& cumulative)
{
    msg_clear_records();
    msg_set_debug_channel("rtm", 2);
    resolution.initialize_for_new_round(&p.lags, &cumulative, false, false);
    resolution.apply();
    resolution.finalize_for_new_round();
    msg_set_debug_channel("rtm", -1);
    int passes = 0;
    for (const MSG_DEBUG_LINE& line : msg_debug_lines())
        if (line.tag == "rtm" && line.text.rfind("Resolution Iteration ", 0) == 0) ++passes;
    msg_clear_records();
    return passes;
}

// Arguments: stages, pattern.
void BM_ResolutionRound(benchmark::State& state)
{
    double build_seconds = 0;
    RTM_FLOW_STATE* s = l_state(state, static_cast<int>(state.range(0)), 3, build_seconds);
    if (s == nullptr) return;
    const LAG_PATTERN& p = l_pattern(*s, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const RTM_RETIMING_SOLUTION cumulative(s->dual_graph());
    RTM_RESOLUTION resolution(s, 0);
    double open = 0, apply = 0, close = 0;
    uint64_t moved = 0;
    long runs = 0;
    l_graph_counters(state, *s, build_seconds);
    try {
        state.counters["passes"] = l_count_passes(resolution, p, cumulative);
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            resolution.initialize_for_new_round(&p.lags, &cumulative, false, false);
            open += l_seconds_since(start);
            start = std::chrono::steady_clock::now();
            const RTM_RESOLUTION_RESULT_INFO info = resolution.apply();
            apply += l_seconds_since(start);
            start = std::chrono::steady_clock::now();
            resolution.finalize_for_new_round();
            close += l_seconds_since(start);
            if (info.status != RTM_RESOLUTION_SUCCESS) {
                state.SkipWithError(
                    ("round ended in " + std::string(RTM_RESOLUTION::result_type_string(info.status))).c_str());
                break;
            }
            moved = info.moved;
            ++runs;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        state.SkipWithError(e.expression().c_str());
        return;
    }
    if (runs == 0) return;
    const double edges = s->dual_graph()->get_num_edges();
    const double per_edge = 1e9 / runs / edges;
    state.counters["open_ns_per_edge"] = open * per_edge;
    state.counters["apply_ns_per_edge"] = apply * per_edge;
    state.counters["close_ns_per_edge"] = close * per_edge;
    const double round = (open + apply + close) * per_edge;
    state.counters["round_ns_per_edge"] = round;
    // Per pattern and size; sizes run in ascending order.
    static auto& s_rounds = *new std::map<std::pair<int, int>, double>;
    const int stages = static_cast<int>(state.range(0));
    const int pattern = static_cast<int>(state.range(1));
    s_rounds[{pattern, stages}] = round;
    auto smaller = s_rounds.find({pattern, stages});
    if (smaller != s_rounds.begin() && (--smaller)->first.first == pattern && smaller->second > 0)
        state.counters["round_growth"] = round / smaller->second;
    state.counters["moves"] = static_cast<double>(p.moves);
    state.counters["moves_per_second"] = apply > 0 ? static_cast<double>(p.moves) * runs / apply : 0.0;
    state.counters["last_pass_share"] = p.moves == 0 ? 0.0 : static_cast<double>(moved) / static_cast<double>(p.moves);
}

// Arguments: stages, threads.
void BM_ResolutionOpen(benchmark::State& state)
{
    double build_seconds = 0;
    const int stages = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    RTM_FLOW_STATE* s = l_state(state, stages, 3, build_seconds);
    if (s == nullptr) return;
    const RTM_RETIMING_SOLUTION zero(s->dual_graph());
    RTM_RESOLUTION resolution(s, 0);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
    l_graph_counters(state, *s, build_seconds);
    double seconds = 0;
    long runs = 0;
    try {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            resolution.initialize_for_new_round(&zero, &zero, false, false);
            seconds += l_seconds_since(start);
            state.PauseTiming();
            resolution.finalize_for_new_round();
            state.ResumeTiming();
            ++runs;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        state.SkipWithError(e.expression().c_str());
        return;
    }
    if (runs == 0) return;
    const double edges = s->dual_graph()->get_num_edges();
    const double per = seconds / runs;
    state.counters["open_ns_per_edge"] = per * 1e9 / edges;
    // Per size: the one-thread time, and its ratio to the eight-thread one.
    static auto& s_one_thread = *new std::map<int, double>;
    if (threads == 1) s_one_thread[stages] = per;
    auto it = s_one_thread.find(stages);
    if (threads > 1 && it != s_one_thread.end() && per > 0) state.counters["open_one_over_eight"] = it->second / per;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Stages for about 1e4, 1e5 and 1e6 dual-graph edges, and the iterations
    // of the largest (0: as many as the minimum time asks). The benchmarks of
    // one design follow each other, so each is built once.
    const std::pair<int, int> sizes[] = {{3300, 0}, {20000, 0}, {120000, 5}};
    const auto fix = [](benchmark::internal::Benchmark* b, int iterations) {
        b->Unit(benchmark::kMillisecond);
        if (iterations > 0) b->Iterations(iterations);
    };
    for (const auto& size : sizes) {
        for (const int pattern : {0, 1, 2})
            fix(benchmark::RegisterBenchmark("BM_ResolutionRound", BM_ResolutionRound)->Args({size.first, pattern}),
                size.second);
        for (const int threads : {1, 8})
            fix(benchmark::RegisterBenchmark("BM_ResolutionOpen", BM_ResolutionOpen)->Args({size.first, threads}),
                size.second);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
