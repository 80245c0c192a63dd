// Host timing analysis: full setup and hold analysis of the largest bundled
// example and of generated designs of 1e4 to 1e6 timing edges, also right
// after a delay-only or a structural edit, a fresh engine's first run with
// and without records, incremental updates (also after the retimer's kind of
// structural edit on a BLIF design), and designs of 10 to 1000 clocks.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "host/design/design.h"
#include "host/put/put.h"
#include "host/sta/sta.h"
#include "host/sta/sta_tdc.h"
#include "tests/support/rtm_test_many_clocks_design.h"

namespace {

std::string l_source_dir() { return RTM_SOURCE_DIR; }

// A generated design: `regs` registers on one clock, each feeding a chain of
// LUT-like nodes of `depth` into the next register, with cross links, about
// `edges` timing edges in all.
std::unique_ptr<TDB_NETLIST> l_generate(int edges, STA_CONSTRAINTS& c)
{
    auto nl = std::make_unique<TDB_NETLIST>();
    TDB_CORNER* slow = nl->add_corner("slow");
    TDB_NODE* clk = nl->create_node("clk", TDB_NODE_FLAG_PIN);
    const int depth = 8;
    const int regs = std::max(2, edges / (depth * 2 + 2));
    std::vector<TDB_NODE*> r;
    for (int i = 0; i < regs; ++i) {
        TDB_NODE* reg = nl->create_node("r" + std::to_string(i), TDB_NODE_FLAG_REG);
        TDB_EDGE* e = nl->create_edge_internal(clk, reg, TDB_EDGE_FANIN_TYPE_CLOCK);
        e->set_4_delays(500 + i % 17, 450, 500 + i % 17, 450, slow);
        r.push_back(reg);
    }
    for (int i = 0; i < regs; ++i) {
        TDB_NODE* prev = r[static_cast<size_t>(i)];
        TDB_NODE* side = r[static_cast<size_t>((i * 7 + 3) % regs)];
        for (int k = 0; k < depth; ++k) {
            TDB_NODE* n = nl->create_node("n", 0);
            TDB_EDGE* a = nl->create_edge_internal(prev, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            a->set_4_delays(100 + k, 80, 110, 85, slow);
            TDB_EDGE* b = nl->create_edge_internal(side, n, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB);
            b->set_4_delays(90, 70, 95, 75, slow);
            prev = n;
        }
        TDB_EDGE* e = nl->create_edge_internal(prev, r[static_cast<size_t>((i + 1) % regs)], TDB_EDGE_FANIN_TYPE_SYNCH);
        e->set_4_delays(0, 0, 0, 0, slow);
    }
    c.clocks = {STA_CLOCK{"clk", clk->get_id(), 10000, 0, 5000, 0}};
    return nl;
}

void l_report(benchmark::State& state, int edges)
{
    state.counters["edges"] = edges;
    state.counters["edges_per_second"] = benchmark::Counter(
        static_cast<double>(edges) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StaGenerated(benchmark::State& state)
{
    STA_CONSTRAINTS c;
    std::unique_ptr<TDB_NETLIST> nl = l_generate(static_cast<int>(state.range(0)), c);
    STA_TIMER_ENGINE engine(nl.get(), c);
    engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);  // graph prepared once
    for (auto _ : state) benchmark::DoNotOptimize(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    l_report(state, nl->get_edge_count());
}
BENCHMARK(BM_StaGenerated)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

// The first run of a fresh engine, as a one-shot command makes it (graph
// preparation included): every record kept (records:1), or the per-clock
// results alone (records:0).
void BM_StaGeneratedFirstRun(benchmark::State& state)
{
    STA_CONSTRAINTS c;
    std::unique_ptr<TDB_NETLIST> nl = l_generate(static_cast<int>(state.range(0)), c);
    for (auto _ : state) {
        STA_TIMER_ENGINE engine(nl.get(), c);
        engine.set_keep_records(state.range(1) != 0);
        benchmark::DoNotOptimize(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    }
    l_report(state, nl->get_edge_count());
}
BENCHMARK(BM_StaGeneratedFirstRun)
    ->ArgNames({"edges", "records"})
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A generated netlist of about `edges` edges, analysed once, and the edge
// the edit benches change (halfway through the store).
struct L_ANALYSED
{
    STA_CONSTRAINTS c;
    std::unique_ptr<TDB_NETLIST> nl;
    std::unique_ptr<STA_TIMER_ENGINE> engine;
    const TDB_CORNER* slow = nullptr;
    TDB_EDGE* edited = nullptr;

    explicit L_ANALYSED(int edges) : nl(l_generate(edges, c))
    {
        engine = std::make_unique<STA_TIMER_ENGINE>(nl.get(), c);
        engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
        slow = nl->get_corner(0);
        edited = nl->get_edge(nl->get_edge_count() / 2);
    }
};

// What a full analysis costs after an edit, against BM_StaGenerated (no
// edit): range(1) 0 changes one edge delay (the graph re-reads its delays),
// 1 adds and deletes an edge (the graph is prepared afresh).
void BM_StaGeneratedAfterEdit(benchmark::State& state)
{
    L_ANALYSED a(static_cast<int>(state.range(0)));
    TDB_NODE* src = a.edited->get_src_node();
    TDB_NODE* dst = a.edited->get_dst_node();
    int k = 0;
    for (auto _ : state) {
        if (state.range(1) == 0) {
            const int d = 100 + (++k & 1);
            a.edited->set_4_delays(d, d, d, d, a.slow);
        } else {
            a.nl->delete_edge(a.nl->create_edge_internal(src, dst, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB));
        }
        benchmark::DoNotOptimize(a.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    }
    l_report(state, a.nl->get_edge_count());
}
BENCHMARK(BM_StaGeneratedAfterEdit)
    ->ArgNames({"edges", "structural"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One incremental update (netlist step and slack step, with the touched
// keepers) after a one-edge delay edit, against BM_StaGeneratedAfterEdit.
void BM_StaGeneratedIncremental(benchmark::State& state)
{
    L_ANALYSED a(static_cast<int>(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        const int d = 100 + (++k & 1);
        a.edited->set_4_delays(d, d, d, d, a.slow);
        a.engine->incremental_update_netlist();
        benchmark::DoNotOptimize(a.engine->incremental_update_slacks());
    }
    l_report(state, a.nl->get_edge_count());
}
BENCHMARK(BM_StaGeneratedIncremental)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

// One incremental update, every corner, after the retimer's kind of edit on
// a BLIF design (RTM_BENCH_BLIF, default the largest example): a register
// put on a data edge between combinational nodes, and taken out again the
// next time, so that the structure is built anew each time. On
// RTM_BENCH_THREADS workers (default 4).
void BM_StaDesignRegisterEdits(benchmark::State& state)
{
    const char* blif = std::getenv("RTM_BENCH_BLIF");
    const char* threads = std::getenv("RTM_BENCH_THREADS");
    const PUT_SCOPED_PARALLEL_CLAIM workers(threads != nullptr ? std::atoi(threads) : 4, 0, false);
    std::unique_ptr<DESIGN> d =
        blif_import(blif != nullptr ? blif : l_source_dir() + "/examples/iscas89/s9234.blif", {}, nullptr);
    DESIGN_TIMING t = design_build_timing(*d);
    TDB_NETLIST& nl = *t.netlist;
    STA_TIMER_ENGINE& engine = *t.engine;
    // The last data edge between combinational nodes, and the clock of the
    // first register with one.
    TDB_EDGE* in = nullptr;
    TDB_NODE* clock = nullptr;
    for (int id = nl.get_edge_count(); id-- > 0 && in == nullptr;) {
        TDB_EDGE* e = nl.get_edge(id);
        if (e != nullptr && !e->is_cut() && !e->get_src_node()->is_keeper() && !e->get_dst_node()->is_keeper()) in = e;
    }
    for (int id = 0; id < nl.get_node_count() && clock == nullptr; ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (n == nullptr || !n->is_reg()) continue;
        for (TDB_EDGE_ITER it = n->begin_fanin(); it.m_edge_id != -1 && clock == nullptr; ++it)
            if ((*it)->get_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK) clock = (*it)->get_src_node();
    }
    if (in == nullptr || clock == nullptr) {
        state.SkipWithError("no data edge or no clocked register");
        return;
    }
    auto set_delays = [&nl](TDB_EDGE* e, int v) {
        for (int c = 0; c < nl.get_num_corners(); ++c) e->set_4_delays(v, v / 2, v, v / 2, nl.get_corner(c));
    };
    engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
    TDB_NODE* reg = nullptr;
    for (auto _ : state) {
        if (reg == nullptr) {
            TDB_NODE* sink = in->get_dst_node();
            reg = nl.create_node("bench_reg", TDB_NODE_FLAG_REG);
            in->swap_dst_node(&nl, reg, TDB_EDGE_FANIN_TYPE_SYNCH);
            set_delays(nl.create_edge_internal(reg, sink, TDB_EDGE_FANIN_TYPE_ASYNCH_OR_COMB), 40);
            set_delays(nl.create_edge_internal(clock, reg, TDB_EDGE_FANIN_TYPE_CLOCK), 90);
        } else {
            TDB_EDGE* out = *reg->begin_fanout();
            in->swap_dst_node(&nl, out->get_dst_node(), out->get_fanin_type());
            nl.delete_node(reg, true);
            reg = nullptr;
        }
        engine.incremental_update_netlist();
        benchmark::DoNotOptimize(engine.incremental_update_slacks());
    }
    l_report(state, nl.get_edge_count());
}
BENCHMARK(BM_StaDesignRegisterEdits)->Unit(benchmark::kMillisecond);

void BM_StaLargestExample(benchmark::State& state)
{
    std::unique_ptr<DESIGN> d = blif_import(l_source_dir() + "/examples/iscas89/s9234.blif", {}, nullptr);
    DESIGN_TIMING t = design_build_timing(*d);
    const std::vector<const TDB_CORNER*> one{t.netlist->get_corner(0)};
    t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, one);
    for (auto _ : state)
        benchmark::DoNotOptimize(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD, one));
    l_report(state, t.netlist->get_edge_count());
}
BENCHMARK(BM_StaLargestExample)->Unit(benchmark::kMillisecond);

// The many-clocks design of the retime bench (one register per clock, few
// paths between clocks), placed and routed: `clocks` clocks, all corners.
struct L_MANY_CLOCKS
{
    std::unique_ptr<DESIGN> design;
    DESIGN_TIMING timing;

    explicit L_MANY_CLOCKS(int clocks)
    {
        const std::string path = "/tmp/bench_host_sta_clocks_" + std::to_string(getpid()) + ".blif";
        std::ofstream(path) << rtm_test_many_clocks_blif(clocks, 6);
        design = blif_import(path, {}, nullptr);
        std::remove(path.c_str());
        timing = design_build_timing(*design);
    }
};

// Repeated runs with records, as a retime's analyses make them.
void BM_StaManyClocks(benchmark::State& state)
{
    L_MANY_CLOCKS d(static_cast<int>(state.range(0)));
    d.timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
    for (auto _ : state) benchmark::DoNotOptimize(d.timing.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    l_report(state, d.timing.netlist->get_edge_count());
}
BENCHMARK(BM_StaManyClocks)->ArgName("clocks")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A fresh engine's first run, records kept (records:1) or not (records:0).
void BM_StaManyClocksFirstRun(benchmark::State& state)
{
    L_MANY_CLOCKS d(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        STA_TIMER_ENGINE engine(d.timing.netlist.get(), d.timing.engine->get_constraints());
        engine.set_keep_records(state.range(1) != 0);
        benchmark::DoNotOptimize(engine.perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
    }
    l_report(state, d.timing.netlist->get_edge_count());
}
BENCHMARK(BM_StaManyClocksFirstRun)
    ->ArgNames({"clocks", "records"})
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The callback mode on the largest example: setup analysis of every corner,
// each sub-domain's edges reported to a callback that counts them.
class L_COUNTING_CALLBACK : public TDC_ACCESSORIES_CALLBACK_INTERFACE
{
public:
    long edges = 0;
    void clear_tdb_netlist_cached_data() override {}
    void before_tdc_timing_analysis(TDB_NETLIST*) override {}
    void after_tdc_timing_analysis(bool) override {}
    void after_tdc_domain_analysis() override {}
    void dump_tdb_netlist_to_file(TDB_NETLIST*, const char*, bool) override {}
    void after_tdc_edge_processing_during_sub_domain_analysis(int, TDB_EDGE*, int, int) override { ++edges; }
    void record_domain_statistics(const std::string&) override {}
    void after_tdc_sub_domain_analysis(int, int, e_tdc_accessories_domain_type, bool, bool, int, int, int, int, int,
                                       int, int) override
    {}
    int get_tdc_open_subdomain_data_idx(int) override { return 0; }
};

void BM_StaTdcCallbackLargestExample(benchmark::State& state)
{
    std::unique_ptr<DESIGN> d = blif_import(l_source_dir() + "/examples/iscas89/s9234.blif", {}, nullptr);
    DESIGN_TIMING t = design_build_timing(*d);
    L_COUNTING_CALLBACK cb;
    sta_get_db_mgr()->set_current(t.netlist.get(), t.engine.get());
    sta_set_tdc_callback_pointer(&cb);
    sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(sta_kx2_compute_slack_for_tdc(true, false, nullptr, true, false, true, false));
    sta_set_tdc_callback_pointer(nullptr);
    sta_get_db_mgr()->set_current(nullptr, nullptr);
    state.counters["reported_edges"] = static_cast<double>(cb.edges) / static_cast<double>(state.iterations() + 1);
    l_report(state, t.netlist->get_edge_count() * t.netlist->get_num_corners());
}
BENCHMARK(BM_StaTdcCallbackLargestExample)->Unit(benchmark::kMillisecond);

}  // namespace
