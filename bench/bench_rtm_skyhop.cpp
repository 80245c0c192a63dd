// The Skyhop exploration's steps on post-fit run states of generated
// register pipelines (bench_write_generated_blif). Arguments: stages and the
// side-chain window. With window 0 the side chain runs through the whole
// ring, every register reaches every later one without a register between,
// and the timing pass proposes setup constraints per register pair: at 2e3
// stages 6.8e6 queued proposals (450 MB of the 540 MB peak, for 5.9e5 kept
// edges), 17 s to build; 2e4 stages does not fit 24 GB. Windows of 50 stages
// keep the paths local: 2e3 to 1e5 stages (1.8e4 to 2.4e6 nodes, the larger
// placements route over more hops); 5.5e4 stages give 1.08e6 nodes in a
// 3.8 GB peak, 1e5 stages need 8.4 GB.
//   - BM_SkyhopRelaxTimingAtEdge: relax_timing_constraints_at_edge at one
//     dual-graph edge in the middle of the pipeline (us per call), with the
//     size of what it searches: nodes of the fan-in and fan-out levels and
//     the constraint edges leaving the fan-in levels. The goal is local work
//     (flat within 1.5x). With window 0 each level's register-free stretch
//     is the whole ring: the search grows with the design.
//   - BM_SkyhopFindEdgeToFixup: find_edge_to_fixup over a fixed cycle of 16
//     basic edges (us per call); flat.
//   - BM_SkyhopFixupDt: fixup_dt_constraints on a !touch edge (ns per node +
//     slot); the goal is linear in nodes + slots. The generated pipeline has
//     far more setup edges than nodes: relaxing the !touch edges by a scan
//     of every constraint edge gave 23 and 231 ns per element at 2e2 and 2e3
//     stages; over the host's edges alone, 6.6 and 6.8 (RelWithDebInfo).
//     Also the constraint graph's update alone and where the records lie
//     along the two walks (the fixup's over the edges, the update's over
//     the slot map): the cost per element follows the share of the
//     don't-touch store that stays in the cache, so the record's size is
//     reported too ("record_bytes"; 232 with the details inline, 64 with
//     them out of line), with the records that stay effective after the
//     fixup. Lifting the records in a walk of their own before the update's
//     walk read the store twice: 5.25 / 8.47 / 8.59 ns per element at 2e3 /
//     2e4 / 5e4 stages; lifting each record in the update's walk, 4.26 /
//     6.18 / 5.36 (Release, fastest of six runs). A walk in storage order (pool
//     block by block) was slower than bucket order: the records of one
//     block come from several key ranges, so the lookups by key that follow
//     jump about, and the blocks lie apart in memory.
//   - BM_SkyhopBreakCycles against BM_SkyhopRetiming: one relaxation step
//     over all super clock transfers against the retiming call of a step
//     (ms); the goal is at most 0.5x.
//   - BM_SkyhopHoldPriority and BM_SkyhopFixupBroadcast, on the windowed
//     pipeline with four broadcast registers of fan-out `stages` (argument),
//     built with a static hold margin of 150 ps so that its short paths have
//     static hold constraints: get_constraint_priority over 16 of them with
//     the broadcast option on (us per edge; each call builds its own hold
//     analyser), against one hold-path enumeration between the same nodes;
//     and fixup_broadcast_signal once per broadcast signal (ns per
//     constraint edge, which it scans; the goal is linear). About half of
//     a call is the walk down the signal's routing tree, some 180 ns per
//     node at every size, but the tree grows from 3% to 5% of the
//     constraint edges from 1e3 to 2e4 stages; the rest is the walk over
//     the constraint edges. That walk reads the store page by page and
//     tests the slots of an arch or s_hold record against bit vectors of
//     the signal's slot ids, instead of a lookup by id and the hash sets
//     (one or two lookups per record, most of the s_hold records matching):
//     10.8 / 19.3 / 20.6 ns per constraint edge at 1e3 / 1e4 / 2e4 stages
//     before, 8.1 / 14.4 / 14.1 after (Release, fastest of seven
//     alternated runs). The small design's whole working set stays in the
//     cache, so the ratio from 1e3 to 2e4 is still 1.7x to 1.8x.
// Counters: dual-graph nodes, constraint edges and the run state's build
// seconds.
// Build with -DCMAKE_BUILD_TYPE=Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "rtm/hold/rtm_hold.h"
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
    int broadcasts = -1;
    unsigned int hold_edges = 0;  // static hold edges of a broadcast design
    double build_seconds = 0;
    std::unique_ptr<DESIGN_SESSION> session;
    Tcl_Interp* interp = nullptr;
    std::unique_ptr<RTM_FLOW> flow;
    RTM_FMAX_INFO fmax;
    std::string stop;
};

// The run of `stages`, `window` and `broadcasts`; a broadcast design is built
// with a static hold margin at which its short paths fail, so that it has
// static hold constraints.
L_SKYHOP_RUN& l_run(int stages, int window, int broadcasts)
{
    static auto* s_run = new L_SKYHOP_RUN;
    L_SKYHOP_RUN& r = *s_run;
    if (r.stages == stages && r.window == window && r.broadcasts == broadcasts) return r;
    r.flow.reset();
    r.session.reset();
    r.stop.clear();
    r.stages = stages;
    r.window = window;
    r.broadcasts = broadcasts;
    r.hold_edges = 0;
    if (r.interp == nullptr) {
        Tcl_FindExecutable(nullptr);
        r.interp = Tcl_CreateInterp();
        ztcl_set_interpreter(r.interp);
    }
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages, window, broadcasts] { return bench_write_generated_blif(stages, window, broadcasts); };
    setup.remove_file = true;
    if (broadcasts > 0) setup.options = {{"RTM_STATIC_HOLD_TH_MARGIN", "150"}};
    BENCH_RUN_STATE& b = bench_run_state(
        "skyhop" + std::to_string(stages) + "_" + std::to_string(window) + "_" + std::to_string(broadcasts), setup);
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
        if (broadcasts > 0) {
            const RTM_CONSTRAINT_GRAPH& graph = *r.flow->flow_state()->constraint_graph();
            for (uint32_t id = 0; id < graph.get_num_edges(); ++id)
                if (graph.get_edge_ptr(id) != nullptr && graph.get_edge(id).get_type() == RBF_EDGE::STATIC_HOLD)
                    ++r.hold_edges;
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        r.stop = e.expression();
        r.flow.reset();
    }
    return r;
}

L_SKYHOP_RUN& l_run(const benchmark::State& state)
{
    return l_run(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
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
    // An asynchronous clear on every register slot without a record (the
    // run state's own passes give most slots one) and a !touch edge from the
    // host to the middle edge's destination.
    const double records_before = static_cast<double>(dtm.slot_dont_touches().size());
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
    // The constraint graph's update alone (part of the fixup above): the
    // fastest of three calls.
    double update = 0;
    for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        fs.constraint_graph()->update_dont_touch_constraints();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        update = k == 0 ? t : std::min(update, t);
    }
    state.counters["update_ns_per_element"] = update * 1e9 / elements;
    state.counters["slot_records"] = static_cast<double>(dtm.slot_dont_touches().size());
    double effective_slots = 0, effective_nodes = 0;
    for (const auto& entry : dtm.slot_dont_touches()) effective_slots += entry.second.is_effective() ? 1 : 0;
    for (const auto& entry : dtm.rdg_node_dont_touches()) effective_nodes += entry.second.is_effective() ? 1 : 0;
    state.counters["node_records"] = static_cast<double>(dtm.rdg_node_dont_touches().size());
    state.counters["effective_slot_records"] = effective_slots;
    state.counters["effective_node_records"] = effective_nodes;
    state.counters["record_bytes"] = static_cast<double>(sizeof(RTM_DONT_TOUCH));
    state.counters["slot_records_added"] = static_cast<double>(dtm.slot_dont_touches().size()) - records_before;
    // Where the records lie: the share of the steps of the slot map's walk
    // (bucket order, which the update follows) that stay within 4 KB of the
    // record before and within 16 slot ids of its key, and the same share
    // for the fixup's walk over the edges.
    double near = 0, key_near = 0, steps = 0;
    const char* last = nullptr;
    int last_key = 0;
    for (const auto& entry : dtm.slot_dont_touches()) {
        const char* here = reinterpret_cast<const char*>(&entry.second);
        if (last != nullptr) {
            near += std::abs(here - last) < 4096 ? 1 : 0;
            key_near += std::abs(entry.first - last_key) < 16 ? 1 : 0;
            ++steps;
        }
        last = here;
        last_key = entry.first;
    }
    state.counters["map_walk_near"] = steps == 0 ? 0 : near / steps;
    state.counters["map_walk_key_near"] = steps == 0 ? 0 : key_near / steps;
    near = steps = 0;
    last = nullptr;
    for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
        const RTM_DONT_TOUCH* dt = dtm.get_dont_touch(dg.get_edge(id).get_drix_slot_id());
        if (dt == nullptr) continue;
        const char* here = reinterpret_cast<const char*>(dt);
        if (last != nullptr) {
            near += std::abs(here - last) < 4096 ? 1 : 0;
            ++steps;
        }
        last = here;
    }
    state.counters["edge_walk_near"] = steps == 0 ? 0 : near / steps;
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

// The static hold edges of a broadcast design, from the middle of the edge
// store on: at most `count`.
std::vector<RBF_EDGE*> l_hold_edges(RTM_CONSTRAINT_GRAPH& graph, size_t count)
{
    std::vector<RBF_EDGE*> out;
    for (uint32_t id = graph.get_num_edges() / 2; id < graph.get_num_edges() && out.size() < count; ++id) {
        RBF_EDGE* edge = graph.get_edge_ptr(id);
        if (edge != nullptr && edge->get_type() == RBF_EDGE::STATIC_HOLD) out.push_back(edge);
    }
    for (uint32_t id = 0; id < graph.get_num_edges() / 2 && out.size() < count; ++id) {
        RBF_EDGE* edge = graph.get_edge_ptr(id);
        if (edge != nullptr && edge->get_type() == RBF_EDGE::STATIC_HOLD) out.push_back(edge);
    }
    return out;
}

void l_broadcast_counters(benchmark::State& state, L_SKYHOP_RUN& r)
{
    l_nodes(state, r);
    state.counters["s_hold_edges"] = r.hold_edges;
}

// The broadcast option on and the build's hold margin back in force (the
// paths behind a static hold edge are the ones failing at that margin).
struct L_BROADCAST_OPTIONS
{
    L_BROADCAST_OPTIONS()
        : m_broadcast(RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value),
          m_margin(RTM_CFG::RTM_STATIC_HOLD_TH_MARGIN.m_value)
    {
        RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value = true;
        RTM_CFG::RTM_STATIC_HOLD_TH_MARGIN.m_value = 150;
    }
    ~L_BROADCAST_OPTIONS()
    {
        RTM_CFG::RTM_ENABLE_SH_OF_BROADCAST_SIGNALS.m_value = m_broadcast;
        RTM_CFG::RTM_STATIC_HOLD_TH_MARGIN.m_value = m_margin;
    }
    bool m_broadcast;
    int m_margin;
};

// get_constraint_priority over 16 static hold edges with the broadcast
// option on (us per edge), against the hold-path enumeration between the
// same two nodes on one analyser built beforehand ("enumerate_us").
void BM_SkyhopHoldPriority(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(static_cast<int>(state.range(0)), 50, 4);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_FLOW_STATE& fs = l_state(r);
    RTM_CONSTRAINT_GRAPH& graph = *fs.constraint_graph();
    const std::vector<RBF_EDGE*> cycle = l_hold_edges(graph, 16);
    if (cycle.empty()) return state.SkipWithError("no static hold edge");
    RTM_SHC shc(*r.flow, fs, r.fmax, r.interp);
    const L_BROADCAST_OPTIONS options;
    double broadcast = 0;
    double timed = 0;
    try {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            for (RBF_EDGE* edge : cycle) {
                const int priority = shc.get_constraint_priority(edge, RTM_CHAIN::NONE_TYPE);
                benchmark::DoNotOptimize(priority);
                if (priority == RTM_SHC::SP_BROADCAST_LIMIT) ++broadcast;
            }
            timed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return state.SkipWithError(e.expression().c_str());
    }
    const double calls = static_cast<double>(state.iterations()) * static_cast<double>(cycle.size());
    // The enumeration alone, outside the timed loop.
    RTM_STATIC_HOLD hold(fs.dual_graph(), &graph, fs.skip(), fs.clock_map(),
                         &fs.timing_analysis()->m_common_timing_analysis->get_domain_mgr(),
                         const_cast<RTM_DELAY_MODEL*>(fs.delay_model()), *fs.drix_slot_mgr(), fs.corner_mgr());
    const int rounds = 20;
    double paths = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < rounds; ++k)
        for (RBF_EDGE* edge : cycle) {
            RTM_STATIC_HOLD::NC_PATHS found;
            hold.enumerate_hold_paths(edge->get_src_node_id(), edge->get_dst_node_id(), &found);
            paths += static_cast<double>(found.size());
        }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["edges"] = static_cast<double>(cycle.size());
    state.counters["us_per_edge"] = calls == 0 ? 0.0 : timed / calls * 1e6;
    state.counters["broadcast_share"] = calls == 0 ? 0.0 : broadcast / calls;
    state.counters["enumerate_us"] = seconds / (rounds * static_cast<double>(cycle.size())) * 1e6;
    state.counters["paths_per_edge"] = paths / (rounds * static_cast<double>(cycle.size()));
    l_broadcast_counters(state, r);
}

// Up to `count` broadcast signals not yet relaxed, each with the first
// static hold or arch edge (in id order) that it causes.
void l_broadcast_signals(RTM_SHC& shc, const RTM_CONSTRAINT_GRAPH& graph, size_t count, std::vector<RBF_EDGE*>& edges,
                         std::vector<CDB_ATOM_OTERM*>& oterms)
{
    for (uint32_t id = 0; id < graph.get_num_edges() && edges.size() < count; ++id) {
        RBF_EDGE* edge = graph.get_edge_ptr(id);
        if (edge == nullptr ||
            (edge->get_type() != RBF_EDGE::STATIC_HOLD && edge->get_type() != RBF_EDGE::ARCHITECTURAL))
            continue;
        CDB_ATOM_OTERM* oterm = shc.get_broadcast_oterm_from_sp_constraint(edge);
        if (oterm == nullptr || graph.broadcast_signal_is_relaxed(oterm) ||
            std::find(oterms.begin(), oterms.end(), oterm) != oterms.end())
            continue;
        edges.push_back(edge);
        oterms.push_back(oterm);
    }
}

// fixup_broadcast_signal once per broadcast register (ms per call, ns per
// constraint edge): each call relaxes another signal, so the run state is
// left with every broadcast relaxed.
void BM_SkyhopFixupBroadcast(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(static_cast<int>(state.range(0)), 50, 4);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_FLOW_STATE& fs = l_state(r);
    RTM_CONSTRAINT_GRAPH& graph = *fs.constraint_graph();
    RTM_SHC shc(*r.flow, fs, r.fmax, r.interp);
    const L_BROADCAST_OPTIONS options;
    // One static hold or arch edge per signal not yet relaxed.
    std::vector<RBF_EDGE*> edges;
    std::vector<CDB_ATOM_OTERM*> oterms;
    l_broadcast_signals(shc, graph, static_cast<size_t>(state.max_iterations), edges, oterms);
    if (edges.size() < static_cast<size_t>(state.max_iterations))
        return state.SkipWithError("fewer broadcast signals than iterations");
    size_t next = 0;
    double seconds = 0;
    std::vector<int> slots, leaves;
    for (auto _ : state) {
        state.PauseTiming();
        slots.clear();
        leaves.clear();
        shc.get_slots_fed_by_oterm(oterms[next], slots, leaves);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        shc.fixup_broadcast_signal(edges[next++]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double runs = static_cast<double>(next);
    state.counters["ns_per_cg_edge"] = seconds / runs * 1e9 / static_cast<double>(graph.get_num_edges());
    state.counters["slots_fed"] = static_cast<double>(slots.size());
    state.counters["leaf_slots"] = static_cast<double>(leaves.size());
    l_broadcast_counters(state, r);
}

// get_slots_fed_by_oterm alone on the broadcast registers' routing trees
// (ns per tree node); it edits nothing, so every iteration walks again.
void BM_SkyhopSlotsFedByOterm(benchmark::State& state)
{
    L_SKYHOP_RUN& r = l_run(static_cast<int>(state.range(0)), 50, 4);
    if (r.flow == nullptr) return state.SkipWithError(("run state stopped at: " + r.stop).c_str());
    RTM_SHC shc(*r.flow, l_state(r), r.fmax, r.interp);
    std::vector<RBF_EDGE*> edges;
    std::vector<CDB_ATOM_OTERM*> oterms;
    l_broadcast_signals(shc, *l_state(r).constraint_graph(), 4, edges, oterms);
    if (oterms.empty()) return state.SkipWithError("no broadcast signal not yet relaxed");
    size_t walks = 0;
    double slots_walked = 0;
    for (auto _ : state) {
        std::vector<int> slots, leaves;
        shc.get_slots_fed_by_oterm(oterms[walks++ % oterms.size()], slots, leaves);
        slots_walked += static_cast<double>(slots.size());
        state.counters["slots_fed"] = static_cast<double>(slots.size());
        state.counters["leaf_slots"] = static_cast<double>(leaves.size());
    }
    state.counters["ns_per_slot"] =
        benchmark::Counter(slots_walked, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    l_broadcast_counters(state, r);
}

// Registered design by design, so that each run state is built once: the
// whole-ring side chain (window 0) at 2e2 and 2e3 stages, then side chains of
// 50 stages from 2e3 to 1e5 stages (1.8e4 to 9e5 nodes).
const bool l_registered = [] {
    const std::vector<std::pair<int, int>> designs = {{200, 0},    {2000, 0},   {2000, 50},  {20000, 50},
                                                      {50000, 50}, {55000, 50}, {100000, 50}};
    for (const auto& d : designs) {
        const std::vector<int64_t> args = {d.first, d.second};
        benchmark::RegisterBenchmark("BM_SkyhopRelaxTimingAtEdge", BM_SkyhopRelaxTimingAtEdge)
            ->Args(args)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_SkyhopFindEdgeToFixup", BM_SkyhopFindEdgeToFixup)
            ->Args(args)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_SkyhopFixupDt", BM_SkyhopFixupDt)->Args(args)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SkyhopBreakCycles", BM_SkyhopBreakCycles)
            ->Args(args)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SkyhopRetiming", BM_SkyhopRetiming)
            ->Args(args)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    // Broadcast designs (windows of 50, four broadcast registers of fan-out
    // `stages`); the fixup bench runs last, as it relaxes every broadcast.
    for (const int stages : {1000, 10000, 20000}) {
        benchmark::RegisterBenchmark("BM_SkyhopHoldPriority", BM_SkyhopHoldPriority)
            ->Arg(stages)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_SkyhopSlotsFedByOterm", BM_SkyhopSlotsFedByOterm)
            ->Arg(stages)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SkyhopFixupBroadcast", BM_SkyhopFixupBroadcast)
            ->Arg(stages)
            ->Iterations(4)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
