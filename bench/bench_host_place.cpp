// Host placement: the wirelength placement of the BLIF importer against file
// order, on the bundled examples, on BLIF files named on the command line or
// in RTM_BENCH_BLIF (paths separated by ':'), and on generated designs of 1e4
// to 1e5 atoms.
//
// Counters per design: fmax (MHz, worst corner), wire hops per connection,
// the routing share of the longest register-to-register path (slow corner:
// routing-element delays over the whole path delay, clock skew left out),
// each for file order (_fo) and wirelength (_wl); the wirelength ratio; and
// the placement time against one two-corner timing analysis (building the
// timing netlist and a setup and hold analysis of both corners) of the
// same design.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/placement.h"
#include "host/sta/sta.h"
#include "tests/support/rtm_test_generated_blif.h"

namespace {

// Reads the steady clock, so a change of the system time during a run cannot distort an interval.
// The value only has meaning as the difference of two calls.
double l_now_ms()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Results of one measured design. The zero defaults are what the caller reports when the design
// has no clock transfer or no register-to-register path.
struct L_FIGURES
{
    double fmax = 0.0;
    double hops_per_connection = 0.0;
    double routing_share = 0.0;
    int path_wires = 0;
    double path_ns = 0.0;
    long long wirelength = 0;
};

// Takes the figures in three steps: wires counted over the route trees, the clock period from a
// full two-corner analysis, then a path search over the timing graph that keeps one predecessor
// edge per node so the path can be walked backwards.
L_FIGURES l_measure(const DESIGN& d)
{
    L_FIGURES f;
    f.wirelength = design_placement_wirelength(*d.atoms, *d.device);
    long long wires = 0, connections = 0;
    for (const auto& a : d.atoms->atom_list())
        for (const auto& o : a->oterms()) {
            const CDB_RE_ROUTE_TREE* tree = d.atoms->get_routing().find_tree(o.get());
            // An output without a route tree adds neither wires nor connections, so the average
            // covers routed nets only.
            if (tree == nullptr) continue;
            // Connections are counted per sink but wires per tree node, so a wire shared by
            // several sinks counts once. A tree of 3 wires serving 2 sinks gives 1.5 wires per
            // connection.
            connections += static_cast<long long>(tree->sink_leaf.size());
            for (const CDB_RE_ROUTE_TREE::NODE& n : tree->nodes) {
                DEV_ROUTE_INFO ri;
                // Tree nodes that are not wires, or that the device cannot describe, are left out
                // of the count.
                if (d.device->get_route_info(n.gid, ri) && ri.element == DEV_RE_KIND_WIRE) ++wires;
            }
        }
    f.hops_per_connection = connections == 0 ? 0.0 : static_cast<double>(wires) / static_cast<double>(connections);

    DESIGN_TIMING t = design_build_timing(d);
    // Must come before the results are looked up below, since find_analysis asks for the setup
    // analysis of each corner.
    t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
    double period = 0.0;
    for (int c = 0; c < t.netlist->get_num_corners(); ++c) {
        const auto& results =
            t.engine->get_clock_results(t.engine->find_analysis(STA_ANALYSIS_SETUP, t.netlist->get_corner(c)));
        // Only clocks with a transfer from the clock to itself have a period that counts here. The
        // largest over all clocks and corners is kept, so the slowest corner sets the frequency.
        for (const STA_CLOCK_RESULT& r : results)
            if (r.has_self_transfer) period = std::max(period, r.min_period);
    }
    // The period is in picoseconds and the result in MHz: 4000 ps gives 250. Without a self
    // transfer the period stays 0 and so does fmax.
    f.fmax = period > 0.0 ? 1e6 / period : 0.0;

    // The longest register-to-register data path of the slow corner.
    const TDB_NETLIST& nl = *t.netlist;
    const TDB_CORNER* slow = nl.get_corner(0);
    const int n = nl.get_node_count();
    // Widened to 64 bits so that the sums along a path do not overflow an int.
    auto delay = [&](const TDB_EDGE* e) {
        return static_cast<long long>(e->get_delay(TDB_MAX, TDB_DELAY_EDGE_RISE_OR_FALL, slow));
    };
    // True for nodes a path may pass through. Keepers end a path, and an id without a node counts
    // as not passable.
    auto comb = [&](int id) {
        const TDB_NODE* x = nl.get_node(id);
        return x != nullptr && !x->is_keeper();
    };
    std::vector<int> indeg(static_cast<size_t>(n), 0), order;
    for (int e = 0; e < nl.get_edge_count(); ++e) {
        const TDB_EDGE* x = nl.get_edge(e);
        if (x != nullptr && !x->is_cut() && comb(x->get_dst_id()) && comb(x->get_src_id()))
            ++indeg[static_cast<size_t>(x->get_dst_id())];
    }
    // LLONG_MIN marks a node that no register has reached. It is tested before each addition, so
    // that it is never taken for a real arrival time.
    std::vector<long long> arrival(static_cast<size_t>(n), LLONG_MIN);
    // Id of the edge that gave the node its current arrival. Registers keep -1, which is what
    // stops the walk back.
    std::vector<int> pred(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const TDB_NODE* x = nl.get_node(i);
        if (x != nullptr && x->is_reg()) {
            // Paths launch at time 0 from registers only; other keepers get no arrival, so paths
            // starting at them are not measured.
            arrival[static_cast<size_t>(i)] = 0;
            order.push_back(i);
        } else if (comb(i) && indeg[static_cast<size_t>(i)] == 0) {
            order.push_back(i);
        }
    }
    long long worst = LLONG_MIN;
    int worst_edge = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        const int u = order[k];
        for (TDB_EDGE_ITER it = nl.get_node(u)->begin_fanout(); it.m_edge_id != -1; ++it) {
            const TDB_EDGE* e = *it;
            if (e->is_cut()) continue;
            const int v = e->get_dst_id();
            const TDB_NODE* dv = nl.get_node(v);
            if (dv->is_reg()) {
                // A path ends only at a synchronous input of a register; edges of other fanin
                // types into it are passed over.
                if (e->get_fanin_type() == TDB_EDGE_FANIN_TYPE_SYNCH && arrival[static_cast<size_t>(u)] != LLONG_MIN &&
                    arrival[static_cast<size_t>(u)] + delay(e) > worst) {
                    worst = arrival[static_cast<size_t>(u)] + delay(e);
                    worst_edge = it.m_edge_id;
                }
                // The search does not go on through a register, so its own arrival stays 0 and its
                // predecessor stays -1.
                continue;
            }
            if (!comb(v)) continue;
            if (arrival[static_cast<size_t>(u)] != LLONG_MIN &&
                arrival[static_cast<size_t>(u)] + delay(e) > arrival[static_cast<size_t>(v)]) {
                arrival[static_cast<size_t>(v)] = arrival[static_cast<size_t>(u)] + delay(e);
                pred[static_cast<size_t>(v)] = it.m_edge_id;
            }
            if (--indeg[static_cast<size_t>(v)] == 0) order.push_back(v);
        }
    }
    // Without a register-to-register path the share and path figures keep their zeros, and the
    // sentinel in worst is never used as a delay.
    if (worst_edge < 0) return f;
    // A routed connection's edge carries its route's delay; its leaf hop
    // leads back through the route's elements.
    const TDB_RE_HOP_MANAGER& hops = nl.get_re_hop_manager();
    long long routing = 0;
    for (int e = worst_edge; e >= 0;) {
        const TDB_EDGE* x = nl.get_edge(e);
        const int leaf = nl.get_re_hop_for_ic_edge(x);
        // Edges without a leaf hop are not routed connections: their delay is part of the path
        // total but not of the routing sum.
        if (leaf != KGL::INVALID_ID) {
            routing += delay(x);
            // This walk only counts wires. The delay of the whole route was already added from the
            // edge, so adding it per hop would count it twice.
            for (int h = leaf; h != KGL::INVALID_ID; h = hops.get_parent(h)) {
                DEV_ROUTE_INFO ri;
                if (d.device->get_route_info(hops.get_gid(h), ri) && ri.element == DEV_RE_KIND_WIRE) ++f.path_wires;
            }
        }
        // Steps to the edge that set the source's arrival; at the launching register this is -1
        // and the loop ends.
        e = pred[static_cast<size_t>(x->get_src_id())];
    }
    // The flip-flops' tco and tsu are on their edges, already in the path.
    const double total = static_cast<double>(worst);
    f.routing_share = static_cast<double>(routing) / total;
    f.path_ns = total / 1000.0;
    return f;
}

// One two-corner timing analysis: timing netlist and setup and hold of both
// corners, best of three; `analysis` gets the analysis alone.
double l_sta_ms(const DESIGN& d, double* analysis = nullptr)
{
    double best = 1e30, best_analysis = 1e30;
    for (int k = 0; k < 3; ++k) {
        const double t0 = l_now_ms();
        DESIGN_TIMING t = design_build_timing(d);
        const double t1 = l_now_ms();
        benchmark::DoNotOptimize(t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD));
        const double t2 = l_now_ms();
        // The two minima are kept separately, so the total and the analysis time may come from
        // different rounds.
        best = std::min(best, t2 - t0);
        best_analysis = std::min(best_analysis, t2 - t1);
    }
    if (analysis != nullptr) *analysis = best_analysis;
    return best;
}

// The placement alone, on the netlist of a file-order import and a device
// sized as the importer sizes it.
double l_place_ms(DESIGN& d, int* atoms)
{
    // The clock starts before the placer is constructed, so its setup and the building of the
    // device count as placement time.
    const double t0 = l_now_ms();
    DESIGN_PLACER placer(*d.atoms, d.device->get_sites_per_block());
    const int blocks = std::max(1, placer.get_num_logic_blocks());
    // Near-square grid with rows rounded up: 10 blocks give 4 columns and 3 rows, room for 12. The
    // device below is never smaller than the imported one in either direction.
    const int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(blocks)))));
    const int rows = std::max(d.device->get_rows(), (blocks + cols - 1) / cols);
    DEV_DEVICE dev(std::max(cols + 2, d.device->get_columns()), rows, d.device->get_sites_per_block());
    placer.place(dev, "bench");
    const double ms = l_now_ms() - t0;
    if (atoms != nullptr) *atoms = d.atoms->num_atoms();
    return ms;
}

void l_bench_design(benchmark::State& state, const std::string& path)
{
    BLIF_IMPORT_OPTIONS fo;
    fo.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::unique_ptr<DESIGN> before = blif_import(path, fo, nullptr);
    std::unique_ptr<DESIGN> after = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    double place = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round places a freshly imported netlist, so none starts from the previous result.
        // The import is kept out of the benchmark's own time by the pause.
        std::unique_ptr<DESIGN> d = blif_import(path, fo, nullptr);
        state.ResumeTiming();
        place += l_place_ms(*d, nullptr);
    }
    place /= static_cast<double>(state.iterations());
    const L_FIGURES b = l_measure(*before), a = l_measure(*after);
    double analysis = 0.0;
    const double sta = l_sta_ms(*after, &analysis);
    state.counters["atoms"] = after->atoms->num_atoms();
    state.counters["fmax_fo"] = b.fmax;
    state.counters["fmax_wl"] = a.fmax;
    state.counters["hops_fo"] = b.hops_per_connection;
    state.counters["hops_wl"] = a.hops_per_connection;
    state.counters["share_fo"] = b.routing_share;
    state.counters["share_wl"] = a.routing_share;
    state.counters["path_wires_fo"] = b.path_wires;
    state.counters["path_wires_wl"] = a.path_wires;
    // Below 1 the wirelength placement is shorter: 800 against 1000 gives 0.8. The floor of 1
    // avoids a division by zero when the file-order wirelength is 0.
    state.counters["wl_ratio"] = static_cast<double>(a.wirelength) / static_cast<double>(std::max(1LL, b.wirelength));
    state.counters["place_ms"] = place;
    state.counters["sta_ms"] = sta;
    // Compares the mean placement time of the rounds with the best of three timing runs.
    state.counters["place_per_sta"] = place / sta;
    state.counters["analysis_ms"] = analysis;
}

// A generated netlist of `luts` 4-input LUTs (see
// rtm_test_write_generated_blif).
std::string l_generate(int luts)
{
    const std::string path = "/tmp/rtm_bench_place_" + std::to_string(luts) + ".blif";
    rtm_test_write_generated_blif(path, luts, 64, 200);
    return path;
}

void BM_PlaceGenerated(benchmark::State& state)
{
    const std::string path = l_generate(static_cast<int>(state.range(0)));
    BLIF_IMPORT_OPTIONS fo;
    fo.placement = BLIF_PLACEMENT_FILE_ORDER;
    double place = 0.0;
    int atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<DESIGN> d = blif_import(path, fo, nullptr);
        state.ResumeTiming();
        place += l_place_ms(*d, &atoms);
    }
    place /= static_cast<double>(state.iterations());
    std::unique_ptr<DESIGN> after = blif_import(path, BLIF_IMPORT_OPTIONS{}, nullptr);
    const L_FIGURES a = l_measure(*after);
    state.counters["atoms"] = atoms;
    state.counters["place_ms"] = place;
    // Milliseconds to microseconds per atom: 50 ms over 10000 atoms is 5.
    state.counters["us_per_atom"] = place * 1000.0 / atoms;
    state.counters["hops_wl"] = a.hops_per_connection;
    state.counters["sta_ms"] = l_sta_ms(*after);
    // The file is removed only here because the import after the loop still reads it.
    std::remove(path.c_str());
}
BENCHMARK(BM_PlaceGenerated)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    // Has to run first: it takes the library's own flags out of argv, and what remains is read as
    // BLIF paths below.
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths;
    for (const char* name : {"s27", "s298", "s1196", "s5378", "s9234"})
        paths.push_back(std::string(RTM_SOURCE_DIR) + "/examples/iscas89/" + name + ".blif");
    if (const char* env = std::getenv("RTM_BENCH_BLIF")) {
        std::string list = env;
        for (size_t at = 0; at <= list.size();) {
            // A missing separator gives npos, which is cut to the end of the list. Empty entries
            // are skipped: "a::b" yields a and b.
            const size_t end = std::min(list.find(':', at), list.size());
            if (end > at) paths.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
    for (const std::string& p : paths) {
        const size_t slash = p.find_last_of('/');
        const std::string name = p.substr(slash == std::string::npos ? 0 : slash + 1);
        // Cases are named by the file name without its directory and must be registered before the
        // run call below.
        benchmark::RegisterBenchmark(("BM_PlaceDesign/" + name).c_str(), l_bench_design, p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
