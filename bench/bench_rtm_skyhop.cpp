// The Skyhop exploration's steps on post-fit run states of generated
// register pipelines (bench_write_generated_blif). Arguments: stages and the
// side-chain window. With window 0 the side chain runs through the whole
// ring, every register reaches every later one without a register between,
// and the timing pass proposes setup constraints per register pair: at 2e3
// stages 6.8e6 queued proposals (450 MB of the 540 MB peak, for 5.9e5 kept
// edges), 17 s to build; 2e4 stages does not fit 24 GB. Windows of 50 stages
// keep the paths local: 2e3 to 1e5 stages (1.8e4 to 2.4e6 nodes, the larger
// placements route over more hops), about 4 KB per node (8.4 GB at 1e5).
//   - BM_SkyhopRelaxTimingAtEdge: relax_timing_constraints_at_edge at one
//     dual-graph edge in the middle of the pipeline (us per call), with the
//     size of what it searches: nodes of the fan-in and fan-out levels and
//     the constraint edges leaving the fan-in levels. The goal is local work
//     (flat within 1.5x). With window 0 each level's register-free stretch
//     is the whole ring: the search grows with the design.
//   - BM_SkyhopFindEdgeToFixup: find_edge_to_fixup over a fixed cycle of 16
//     basic edges (us per call); flat.
//   - BM_SkyhopFixupDt: fixup_dt_constraints on a !touch edge of reason 41
//     with such a record on every register slot (ns per node + slot); the
//     goal is linear in nodes + slots. The generated pipeline has far more
//     setup edges than nodes: relaxing the !touch edges by a scan of every
//     constraint edge gave 23 and 231 ns per element at 2e2 and 2e3 stages;
//     over the host's edges alone, 6.6 and 6.8 (RelWithDebInfo).
//   - BM_SkyhopBreakCycles against BM_SkyhopRetiming: one relaxation step
//     over all super clock transfers against the retiming call of a step
//     (ms); the goal is at most 0.5x.
// Counters: dual-graph nodes, constraint edges and the run state's build
// seconds.
// Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <tcl.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/ztcl/ztcl.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_constraint_graph.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow.h"
#include "rtm/netlist/rtm_slack.h"
#include "rtm/recommendations/rtm_shc.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"

namespace {

// A flow over the generated run state of `stages` and side-chain `window`
// (one at a time).
struct L_SKYHOP_RUN
{
    int stages = -1;
    int window = -1;
    double build_seconds = 0;
    std::unique_ptr<DESIGN_SESSION> session;
    Tcl_Interp* interp = nullptr;
    std::unique_ptr<RTM_FLOW> flow;
    RTM_FMAX_INFO fmax;
    std::string stop;
};

L_SKYHOP_RUN& l_run(const benchmark::State& state)
{
    const int stages = static_cast<int>(state.range(0));
    const int window = static_cast<int>(state.range(1));
    static auto* s_run = new L_SKYHOP_RUN;
    L_SKYHOP_RUN& r = *s_run;
    if (r.stages == stages && r.window == window) return r;
    r.flow.reset();
    r.session.reset();
    r.stop.clear();
    r.stages = stages;
    r.window = window;
    if (r.interp == nullptr) {
        Tcl_FindExecutable(nullptr);
        r.interp = Tcl_CreateInterp();
        ztcl_set_interpreter(r.interp);
    }
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages, window] { return bench_write_generated_blif(stages, window); };
    setup.remove_file = true;
    BENCH_RUN_STATE& b = bench_run_state("skyhop" + std::to_string(stages) + "_" + std::to_string(window), setup);
    r.build_seconds = b.build_seconds;
    if (b.state == nullptr || b.state->dual_graph() == nullptr) {
        r.stop = b.build_stop.empty() ? std::string("no dual graph") : b.build_stop;
        return r;
    }
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    b.state->make_cumulative_solution();
    b.state->make_offset_map();
    r.session = std::move(b.session);
    r.flow = std::make_unique<RTM_FLOW>(r.interp, &r.session->env());
    r.flow->adopt_flow_state(std::move(b.state));
    // The flow's own set-up of a retiming request (costs, report).
    try {
        r.flow->pre_retiming_setup_operations(false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        r.stop = e.expression();
        r.flow.reset();
    }
    return r;
}

RTM_FLOW_STATE& l_state(L_SKYHOP_RUN& r) { return *r.flow->flow_state(); }

// A dual-graph edge with both ends set, about the middle of the graph.
const RDG_EDGE* l_middle_edge(const RTM_DUAL_GRAPH& dg)
{
    for (unsigned int e = dg.get_num_edges() / 2; e < dg.get_num_edges(); ++e) {
        const RDG_EDGE& edge = dg.get_edge(e);
        if (edge.get_src_node_id() != RDG_INVALID_NODE_ID && edge.get_dst_node_id() != RDG_INVALID_NODE_ID &&
            !edge.is_self_loop())
            return &edge;
    }
    return nullptr;
}

void l_nodes(benchmark::State& state, L_SKYHOP_RUN& r)
{
    state.counters["rdg_nodes"] = static_cast<double>(l_state(r).dual_graph()->get_num_nodes());
    state.counters["cg_edges"] = static_cast<double>(l_state(r).constraint_graph()->get_num_edges());
    state.counters["build_s"] = r.build_seconds;
}

void BM_SkyhopRelaxTimingAtEdge(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(state);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_SHC shc(*r.flow, l_state(r), r.fmax, r.interp);
    const RDG_EDGE* edge = l_middle_edge(*l_state(r).dual_graph());
    if (edge == nullptr) return state.SkipWithError("no edge");
    // A transfer no constraint has: the search runs in full, nothing changes.
    // The generated pipeline's side chain joins the stages without
    // registers: the search walks that whole stretch.
    try {
        for (auto _ : state) benchmark::DoNotOptimize(shc.relax_timing_constraints_at_edge(*edge, 77, 0, 0));
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return state.SkipWithError(e.expression().c_str());
    }
    // What a call searches: nodes on the fan-in and fan-out levels, and the
    // constraint edges leaving the fan-in levels (what the scan walks).
    const RTM_DUAL_GRAPH& dg = *l_state(r).dual_graph();
    const RTM_CONSTRAINT_GRAPH& graph = *l_state(r).constraint_graph();
    const int levels = RTM_CFG::RTM_MAX_WEIGHT_FOR_BROKEN_TIMING_CONSTRAINT_SEARCH.m_value + 2;
    std::vector<KTL_HASH_SET_LITE<unsigned>> fanin;
    std::vector<KTL_HASH_SET_LITE<unsigned>> fanout;
    shc.find_rdg_nodes_by_level(dg.get_node(edge->get_src_node_id()), fanin, false, levels);
    shc.find_rdg_nodes_by_level(dg.get_node(edge->get_dst_node_id()), fanout, true, levels);
    double fanin_nodes = 0, fanout_nodes = 0, leaving = 0;
    for (const auto& level : fanin) {
        fanin_nodes += static_cast<double>(level.size());
        for (const unsigned u : level)
            for (auto it = graph.begin_src_edges(u); it != graph.end_src_edges(u); ++it) ++leaving;
    }
    for (const auto& level : fanout) fanout_nodes += static_cast<double>(level.size());
    state.counters["fanin0_nodes"] = static_cast<double>(fanin[0].size());
    state.counters["fanin_nodes"] = fanin_nodes;
    state.counters["fanout_nodes"] = fanout_nodes;
    state.counters["fanin_constraints"] = leaving;
    l_nodes(state, r);
}

void BM_SkyhopFindEdgeToFixup(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(state);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_SHC shc(*r.flow, l_state(r), r.fmax, r.interp);
    const RTM_CONSTRAINT_GRAPH& graph = *l_state(r).constraint_graph();
    std::vector<unsigned long> cycle;
    for (uint32_t id = 0; id < graph.get_num_edges() && cycle.size() < 16; ++id)
        if (graph.get_edge_ptr(id) != nullptr && graph.get_edge(id).get_type() == RBF_EDGE::BASIC) cycle.push_back(id);
    if (cycle.empty()) return state.SkipWithError("no basic edge");
    for (auto _ : state) benchmark::DoNotOptimize(shc.find_edge_to_fixup(cycle, RTM_CHAIN::NONE_TYPE));
    l_nodes(state, r);
}

void BM_SkyhopFixupDt(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(state);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_FLOW_STATE& fs = l_state(r);
    RTM_SHC shc(*r.flow, fs, r.fmax, r.interp);
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    RTM_DONT_TOUCH_MGR& dtm = *fs.dont_touch_mgr();
    const RDG_EDGE* edge = l_middle_edge(dg);
    if (edge == nullptr) return state.SkipWithError("no edge");
    // An asynchronous clear on every register slot and a !touch edge from
    // the host to the middle edge's destination.
    for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
        const int slot = dg.get_edge(id).get_drix_slot_id();
        if (dtm.get_dont_touch(slot) != nullptr) continue;
        RTM_DONT_TOUCH dt(RTM_DONT_TOUCH::DT_ASYNCH_CLEAR, slot);
        dtm.add_dont_touch(dt);
    }
    RBF_EDGE dt_edge;
    dt_edge.set_record(dg.get_host_node_id(), edge->get_dst_node_id(), 0, RBF_EDGE::DONT_TOUCH, edge->get_id(),
                       RBF_EDGE::INVALID_ID, RBF_EDGE::ALL_CLOCK_TRANSFERS);
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (unsigned int id = 0; id < dg.get_num_edges(); ++id)
            if (RTM_DONT_TOUCH* dt = dtm.get_dont_touch(dg.get_edge(id).get_drix_slot_id())) dt->m_relaxed_types = 0;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        shc.fixup_dt_constraints(&dt_edge);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double elements = static_cast<double>(dg.get_num_nodes()) + dg.get_num_edges();
    state.counters["ns_per_element"] = runs == 0 ? 0.0 : seconds / runs * 1e9 / elements;
    l_nodes(state, r);
}

RTM_SLACK_VEC l_wc(RTM_FLOW_STATE& fs)
{
    RTM_SLACK_VEC wc;
    fs.timing_analysis()->m_common_timing_analysis->get_adjusted_wc_slack_vec(wc);
    return wc;
}

void BM_SkyhopBreakCycles(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(state);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_FLOW_STATE& fs = l_state(r);
    RTM_SHC shc(*r.flow, fs, r.fmax, r.interp);
    const RTM_SLACK_VEC measured = l_wc(fs);
    for (auto _ : state) {
        RTM_SLACK_VEC target = measured;
        RTM_SHC::LIMITS limits;
        bool keep_iterating = false;
        bool pipeline_added = false;
        std::vector<bool> fixed;
        benchmark::DoNotOptimize(shc.break_cycles(target, 25000000, limits, keep_iterating, pipeline_added, fixed));
    }
    l_nodes(state, r);
}

void BM_SkyhopRetiming(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(state);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    for (auto _ : state) benchmark::DoNotOptimize(r.flow->run_retiming_algorithm(RTM_SLACK_VEC(), false, false));
    l_nodes(state, r);
}

// Registered design by design, so that each run state is built once: the
// whole-ring side chain (window 0) at 2e2 and 2e3 stages, then side chains of
// 50 stages from 2e3 to 1e5 stages (1.8e4 to 9e5 nodes).
const bool l_registered = [] {
    const std::vector<std::pair<int, int>> designs = {{200, 0}, {2000, 0}, {2000, 50}, {20000, 50}, {100000, 50}};
    for (const auto& d : designs) {
        const std::vector<int64_t> args = {d.first, d.second};
        benchmark::RegisterBenchmark("BM_SkyhopRelaxTimingAtEdge", BM_SkyhopRelaxTimingAtEdge)
            ->Args(args)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_SkyhopFindEdgeToFixup", BM_SkyhopFindEdgeToFixup)
            ->Args(args)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_SkyhopFixupDt", BM_SkyhopFixupDt)
            ->Args(args)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SkyhopBreakCycles", BM_SkyhopBreakCycles)
            ->Args(args)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SkyhopRetiming", BM_SkyhopRetiming)
            ->Args(args)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
