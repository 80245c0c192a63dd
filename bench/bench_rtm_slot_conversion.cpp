// Slot conversion and the preparation content around it, on post-fit run
// states of the largest bundled example and generated placed-and-routed
// designs of about 1e4, 1e5 and 1e6 timing edges (the expansion benchmark's
// designs; arg 0 is the bundled example):
// - the preparation content after the expansion (incoming adjustment, saved
//   original register delays, transformation for the retimer), per node;
// - one conversion round on the post-fit path (record by record) and on the
//   whole-collection path (no retiming netlist, routing-element nodes in the
//   host netlist), both in incremental mode: 1% of the routing-element slots
//   become registers, the next round turns them back; ns per record and per
//   timing edge;
// - the keeper-record pass, one thread against all cores, with a check that
//   both fill the store alike.
// A stop of the engine (a part not built yet) ends the benchmark with its
// text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/conversion/rtm_tdb_netlist_mgr.h"
#include "rtm/netlist/rtm_drix_slot.h"
#include "rtm/netlist/rtm_dygr.h"
#include "rtm/netlist/rtm_netlist.h"

namespace {

// `whole`: the run has no retiming netlist and the host netlist holds the
// routing-element nodes, so each collection is converted as a whole.
BENCH_RUN_STATE& l_run_state(int arg, bool whole = false)
{
    const int stages = arg / 38;
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages] {
        return stages == 0 ? std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s9234.blif"
                           : bench_write_generated_blif(stages);
    };
    setup.remove_file = stages != 0;
    setup.options = {{"RTM_DRIX_INCLUDE_Q_NODE", "on"}};
    if (whole)
        setup.options.insert(setup.options.end(),
                             {{"RTM_NETLIST_ENABLE", "off"}, {"RTM_NETLIST_EXPAND_TDB_RES", "on"}});
    setup.keep_options = true;
    return bench_run_state((whole ? "whole_" : "slot_conversion_") + std::to_string(arg), setup);
}

bool l_usable(benchmark::State& state, BENCH_RUN_STATE& r)
{
    if (r.state == nullptr || r.state->tdb_netlist_mgr() == nullptr) {
        state.SkipWithError(("no run state: " + r.build_stop).c_str());
        return false;
    }
    return true;
}

template <class F>
bool l_try(benchmark::State& state, F&& f)
{
    try {
        f();
        return true;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        state.SkipWithError(("stopped at: " + e.expression()).c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    return false;
}

void BM_PreparationContent(benchmark::State& state)
{
    BENCH_RUN_STATE& r = l_run_state(static_cast<int>(state.range(0)));
    if (!l_usable(state, r)) return;
    RTM_TDB_NETLIST_MGR& mgr = *r.state->tdb_netlist_mgr();
    TDB_NETLIST* tdb = mgr.tdb_netlist();
    for (auto _ : state) {
        const bool ok = l_try(state, [&] {
            if (RTM_CFG::RTM_NETLIST_EXPAND_TDB_RES.m_value) mgr.adjust_incoming_drix_delays(tdb);
            if (mgr.rtm_netlist() != nullptr) mgr.adjust_incoming_drix_delays(mgr.rtm_netlist());
            mgr.save_all_original_ff_delays();
            mgr.transform_netlist_for_retimer();
        });
        if (!ok) return;
    }
    const int nodes = tdb->get_node_count();
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The routing-element slots a conversion can make registers: not
// pre-placed, at a routing register location outside logic blocks.
std::vector<int> l_re_slots(RTM_FLOW_STATE& s)
{
    RTM_DRIX_SLOT_MGR& slots = *s.drix_slot_mgr();
    const RTM_DYGR* dygr = slots.dygr();
    std::vector<int> out;
    RTM_NETLIST* rtm = s.rtm_netlist();
    const TDB_NETLIST* tdb = s.tdb_netlist_mgr()->tdb_netlist();
    if (dygr == nullptr) return out;
    const int count = rtm != nullptr ? rtm->node_store().size() : tdb->get_node_count();
    for (int id = 0; id < count; ++id) {
        const RNL_NODE_P node = rtm != nullptr ? RNL_NODE_P(rtm->node_store().find(id)) : RNL_NODE_P(tdb->get_node(id));
        if (!node || !slots.is_node_anchor_site(node)) continue;
        const RTM_DRIX_SLOT slot = slots.get_slot_from_slot_id(id);
        const unsigned int gid = slot.get_re_gid_safe();
        if (slot.get_type() == RTM_NODE_TYPE_RE && !slot.is_drix_pre_placed() && dygr->is_drix_gid(gid) &&
            !dygr->is_drix_lab_gid(gid))
            out.push_back(id);
    }
    return out;
}

// The clock source of the design's first flip-flop register.
const TDB_NODE* l_clock_source(const TDB_NETLIST* tdb)
{
    for (int id = 0; id < tdb->get_node_count(); ++id) {
        const TDB_NODE* n = tdb->get_node(id);
        if (n == nullptr || !n->is_reg() || n->deprecated_clock_edges_size() == 0) continue;
        const TDB_NODE* clk = (*n->begin_clock_edges())->get_src_node();
        if (clk != nullptr && !clk->fanin_edges_empty()) return (*clk->begin_fanin())->get_src_node();
    }
    return nullptr;
}

void l_conversion_rounds(benchmark::State& state, bool whole)
{
    BENCH_RUN_STATE& r = l_run_state(static_cast<int>(state.range(0)), whole);
    if (!l_usable(state, r)) return;
    RTM_FLOW_STATE& s = *r.state;
    RTM_TDB_NETLIST_MGR& mgr = *s.tdb_netlist_mgr();
    RTM_DRIX_SLOT_MGR& slots = *s.drix_slot_mgr();
    const std::vector<int> all = l_re_slots(s);
    std::vector<int> chosen;
    for (size_t i = 0; i < all.size(); i += 100) chosen.push_back(all[i]);
    const TDB_NODE* clk_src = l_clock_source(mgr.tdb_netlist());
    if (chosen.empty() || clk_src == nullptr) {
        state.SkipWithError("no routing-element slot or clock");
        return;
    }
    auto round = [&](bool to_reg) {
        RTM_DRIX_CONVERT_INFO_COLLECTION& batch = mgr.get_convert_info();
        for (int id : chosen) {
            RTM_DRIX_CONVERT_INFO info(slots.get_slot_from_slot_id(id), slots);
            info.set_was_reg(!to_reg);
            info.set_is_reg(to_reg);
            info.set_is_ff(false);
            info.m_clk_src_node = clk_src;
            batch.push_back(info);
        }
        mgr.do_drix_conversion();
    };
    if (!l_try(state, [&] { s.set_sta_incremental_mode(true); })) return;
    for (auto _ : state) {
        if (!l_try(state, [&] {
                round(true);
                round(false);
            }))
            break;
    }
    l_try(state, [&] { s.set_sta_incremental_mode(false); });
    const int edges = mgr.tdb_netlist()->get_edge_count();
    state.counters["records"] = static_cast<double>(chosen.size());
    state.counters["edges"] = edges;
    // Two rounds an iteration.
    state.counters["ns_per_record"] =
        benchmark::Counter(2.0 * static_cast<double>(chosen.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_edge"] =
        benchmark::Counter(2.0 * edges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ConversionRoundPostFit(benchmark::State& state) { l_conversion_rounds(state, false); }
void BM_ConversionRoundWholeCollection(benchmark::State& state) { l_conversion_rounds(state, true); }

void l_keeper_pass(benchmark::State& state, bool parallel)
{
    BENCH_RUN_STATE& r = l_run_state(static_cast<int>(state.range(0)));
    if (!l_usable(state, r)) return;
    RTM_FLOW_STATE& s = *r.state;
    std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
    if (!parallel) claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(1, 0, false);
    double seconds = 0;
    long runs = 0;
    size_t records = 0;
    for (auto _ : state) {
        // A fresh manager has an empty store.
        state.PauseTiming();
        std::unique_ptr<RTM_TDB_NETLIST_MGR> mgr;
        if (!l_try(state, [&] { mgr = std::make_unique<RTM_TDB_NETLIST_MGR>(&s); })) return;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!l_try(state, [&] { mgr->save_all_keeper_node_info(); })) return;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        records = 0;
        for (int id = 0; id < mgr->tdb_netlist()->get_node_count(); ++id) records += mgr->has_original_node_info(id);
        mgr.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(records);
    const double per_pass = runs == 0 ? 0.0 : seconds / runs;
    const int nodes = s.tdb_netlist_mgr()->tdb_netlist()->get_node_count();
    state.counters["ns_per_node"] = nodes == 0 ? 0.0 : per_pass * 1e9 / nodes;
    static std::map<long, size_t> s_serial_records;
    if (!parallel) s_serial_records[state.range(0)] = records;
    if (parallel && s_serial_records.count(state.range(0)) != 0)
        state.counters["same_records"] = s_serial_records[state.range(0)] == records ? 1 : 0;
    bench_parallel_ratio(state, static_cast<int>(state.range(0) / 38), parallel, per_pass);
}

void BM_KeeperRecordsSerial(benchmark::State& state) { l_keeper_pass(state, false); }
void BM_KeeperRecordsParallel(benchmark::State& state) { l_keeper_pass(state, true); }

// The benchmarks of one design stand together: the run state is rebuilt
// whenever the design changes.
#define L_DESIGN(arg)                                                                                                  \
    BENCHMARK(BM_PreparationContent)->Arg(arg)->Unit(benchmark::kMillisecond);                                         \
    BENCHMARK(BM_ConversionRoundPostFit)->Arg(arg)->Unit(benchmark::kMillisecond);                                     \
    BENCHMARK(BM_KeeperRecordsSerial)->Arg(arg)->Unit(benchmark::kMillisecond);                                        \
    BENCHMARK(BM_KeeperRecordsParallel)->Arg(arg)->Unit(benchmark::kMillisecond);                                      \
    BENCHMARK(BM_ConversionRoundWholeCollection)->Arg(arg)->Unit(benchmark::kMillisecond)

L_DESIGN(0);
L_DESIGN(10000);
L_DESIGN(100000);
L_DESIGN(1000000);

}  // namespace
