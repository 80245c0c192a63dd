// The grid clock map: the multi-source fill of one grid of 1e4 to 1e6
// cells from 1 to 8 clock leaves, against boost::breadth_first_search from
// a virtual source over the same grid and seeds; cell lookups on one
// thread and from 8 TBB workers; and the map's scan over generated designs,
// in either form, with the family form's pre-caching.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "host/cfg/cfg.h"
#include "host/dmgr/dmgr.h"
#include "host/msg/msg.h"
#include "host/design/design_session.h"
#include "rtm/clock/rtm_clock_map.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/flow/rtm_flow_state.h"

namespace {

using COORDS = RTM_LOCATION_MAP::COORDS;

// Rounds to the nearest whole side, so the real grid can differ a little from the requested size:
// 100000 cells give side 316 and 99856 cells.
int l_side(long cells) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(cells)))); }

// Seeds spread over the grid, deterministic.
std::vector<COORDS> l_seeds(int side, int sources)
{
    // Seed s depends only on s and the side, so the fill and the boost run start from the same
    // cells. On a side of 100, seed 0 is (13, 31) and seed 1 is (32, 60).
    std::vector<COORDS> out;
    for (int s = 0; s < sources; ++s)
        out.emplace_back(static_cast<int>((s * 7919L + 13) % side), static_cast<int>((s * 104729L + 31) % side));
    return out;
}

void l_fill(RTM_LOCATION_MAP& grid, int side, const std::vector<COORDS>& seeds)
{
    // The bounds are inclusive, hence side - 1 on both axes.
    grid.resize(0, side - 1, 0, side - 1);
    for (size_t s = 0; s < seeds.size(); ++s) {
        CLOCK_DATA& cell = grid.get_nearest_clock_data(seeds[s]);
        // If two seeds fall on one cell, the first keeps it and the later one is not pushed. The
        // seed's index serves as its clock leaf number.
        if (cell.is_valid()) continue;
        cell = CLOCK_DATA(static_cast<unsigned int>(s));
        grid.push_seed(seeds[s], &cell);
    }
    grid.multi_source_bfs();
}

void l_counters(benchmark::State& state, double seconds, long runs, long cells, int sources)
{
    // The mean time of one run; zero runs report 0 instead of dividing by zero. With 0.01 s per
    // run, 1e6 cells and 2 sources, this gives 10 ns per cell and 5 ns per cell and source.
    const double per = runs == 0 ? 0.0 : seconds / runs;
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["ns_per_cell"] = per * 1e9 / cells;
    state.counters["ns_per_cell_source"] = per * 1e9 / (static_cast<double>(cells) * sources);
}

// The fill seconds per grid, by (cells, sources), for the boost ratio.
std::map<std::pair<long, int>, double>& l_fill_seconds()
{
    // A function-local static outlives the single benchmark calls, which is how a later boost run
    // can read the time of an earlier fill.
    static std::map<std::pair<long, int>, double> s_seconds;
    return s_seconds;
}

void BM_ClockGridFill(benchmark::State& state)
{
    const long cells = state.range(0);
    const int sources = static_cast<int>(state.range(1));
    const int side = l_side(cells);
    const std::vector<COORDS> seeds = l_seeds(side, sources);
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The grid is built inside the timed span, so its allocation counts as part of the fill,
        // just as the owner and color vectors count in the boost run. Its destruction comes after
        // the clock is read and stays out of the seconds.
        RTM_LOCATION_MAP grid;
        l_fill(grid, side, seeds);
        // Reading the far corner cell makes the result observable, so the compiler can't drop the
        // work.
        benchmark::DoNotOptimize(grid.get_nearest_clock_data(COORDS(side - 1, side - 1)).get());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    l_counters(state, seconds, runs, static_cast<long>(side) * side, sources);
    // The key is the requested cell count, not side * side, because the boost run looks it up by
    // the same argument. A repeated call with the same arguments overwrites the earlier mean.
    l_fill_seconds()[{cells, sources}] = runs == 0 ? 0.0 : seconds / runs;
}

// The same grid as a graph: vertex side*side is the virtual source with an
// edge to each seed; the tree edges hand each cell its parent's leaf.
struct OWNER_VISITOR : boost::default_bfs_visitor
{
    // A pointer, because boost takes visitors by value: the copies all write to the one vector of
    // the caller.
    std::vector<unsigned int>* owner = nullptr;
    template <class EDGE, class GRAPH>
    void tree_edge(EDGE e, const GRAPH& g) const
    {
        const auto s = boost::source(e, g);
        const auto t = boost::target(e, g);
        (*owner)[t] = (*owner)[s];
    }
};

void BM_ClockGridBoostBfs(benchmark::State& state)
{
    const long cells_wanted = state.range(0);
    const int sources = static_cast<int>(state.range(1));
    const int side = l_side(cells_wanted);
    const size_t cells = static_cast<size_t>(side) * side;
    const std::vector<COORDS> seeds = l_seeds(side, sources);
    using GRAPH = boost::compressed_sparse_row_graph<boost::directedS>;
    std::vector<std::pair<size_t, size_t>> edges;
    // Four edges per cell is an upper bound, since border cells have fewer, so the vector never
    // regrows while it is filled.
    edges.reserve(cells * 4 + seeds.size());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Cells are numbered row by row. On a side of 3, cell (1, 2) is vertex 7, with edges
            // to 4 above, 6 on the left and 8 on the right, and none below as it is in the last
            // row.
            const size_t v = static_cast<size_t>(y) * side + x;
            if (y > 0) edges.emplace_back(v, v - side);
            if (y + 1 < side) edges.emplace_back(v, v + side);
            if (x > 0) edges.emplace_back(v, v - 1);
            if (x + 1 < side) edges.emplace_back(v, v + 1);
        }
    for (const COORDS& c : seeds) edges.emplace_back(cells, static_cast<size_t>(c.y) * side + c.x);
    // The edges_are_sorted constructor requires ascending source vertices. The order among edges
    // of one source doesn't matter to it.
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One vertex more than there are cells, for the virtual source with index side * side.
    const GRAPH g(boost::edges_are_sorted, edges.begin(), edges.end(), cells + 1);
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<unsigned int> owner(cells + 1, 0xFFFFFFFFu);
        std::vector<boost::default_color_type> color(cells + 1, boost::white_color);
        OWNER_VISITOR vis;
        vis.owner = &owner;
        // A single search from the virtual source reaches every cell, as the grid is connected.
        // Vertex ids are plain indices, so the raw pointer to the colors works as a property map.
        boost::breadth_first_search(g, cells, boost::visitor(vis).color_map(color.data()));
        benchmark::DoNotOptimize(owner[cells - 1]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    l_counters(state, seconds, runs, static_cast<long>(cells), sources);
    const auto it = l_fill_seconds().find({cells_wanted, sources});
    // Set only if the fill with the same arguments ran earlier in this process; a filter that
    // leaves the fill out also leaves out this counter. Below 1 the fill is faster: 2 ms against
    // 10 ms gives 0.2.
    if (it != l_fill_seconds().end() && runs > 0) state.counters["fill_over_boost"] = it->second / (seconds / runs);
}

// Both benchmarks must use this same list, or the boost run finds no fill time under its key.
void l_grid_args(benchmark::internal::Benchmark* b)
{
    for (long cells : {10000L, 100000L, 1000000L})
        for (int sources : {1, 2, 8}) b->Args({cells, sources});
}
BENCHMARK(BM_ClockGridFill)->Apply(l_grid_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockGridBoostBfs)->Apply(l_grid_args)->Unit(benchmark::kMillisecond);

// Every cell looked up once, on one thread or from 8 workers.
void l_lookups(benchmark::State& state, bool parallel)
{
    const long cells = state.range(0);
    const int side = l_side(cells);
    // Kept per side across calls, so the serial and parallel runs read the same grid and its fill
    // happens once, outside the timed loop.
    static std::map<int, RTM_LOCATION_MAP> s_grids;
    RTM_LOCATION_MAP& grid = s_grids[side];
    if (grid.is_empty()) l_fill(grid, side, l_seeds(side, 8));
    const RTM_LOCATION_MAP& g = grid;
    // Sums the leaf numbers of rows begin to end - 1. The sum has no meaning of its own; it keeps
    // the lookups from being optimized away.
    auto rows = [&](int begin, int end) {
        unsigned long sum = 0;
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < side; ++x) sum += g.get_nearest_clock_data(COORDS(x, y)).get();
        return sum;
    };
    // Created before the loop so that its construction isn't timed. The limit of 8 includes the
    // calling thread.
    tbb::task_arena arena(8);
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        unsigned long sum = 0;
        if (parallel) {
            std::atomic<unsigned long> total{0};
            arena.execute([&] {
                // The grain of 16 rows keeps chunks large, and each chunk adds to the shared
                // atomic just once, so contention on the total hardly affects the time per lookup.
                tbb::parallel_for(tbb::blocked_range<int>(0, side, 16),
                                  [&](const tbb::blocked_range<int>& r) { total += rows(r.begin(), r.end()); });
            });
            sum = total;
        } else {
            sum = rows(0, side);
        }
        benchmark::DoNotOptimize(sum);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double per = runs == 0 ? 0.0 : seconds / runs;
    state.counters["ns_per_lookup"] = per * 1e9 / (static_cast<double>(side) * side);
    bench_parallel_ratio(state, side, parallel, per);
}
void BM_ClockGridLookupsSerial(benchmark::State& state) { l_lookups(state, false); }
void BM_ClockGridLookupsParallel(benchmark::State& state) { l_lookups(state, true); }
BENCHMARK(BM_ClockGridLookupsSerial)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClockGridLookupsParallel)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A generated register ring of `stages` registers whose clocks take turns
// over `clocks` inputs, opened with its run state; cached per shape.
struct SCAN_BENCH
{
    // Declared before the state, which holds pointers into the session: members are destroyed in
    // reverse order, so the state goes first.
    std::unique_ptr<DESIGN_SESSION> session;
    std::unique_ptr<RTM_FLOW_STATE> state;
};

SCAN_BENCH& l_scan_bench(int stages, int clocks)
{
    // One design at a time (they are large); the last one is kept to the
    // end of the process, as the host's own statics go first.
    static auto* s_shape = new std::pair<int, int>(0, 0);
    static auto* s_bench = new SCAN_BENCH;
    SCAN_BENCH& b = *s_bench;
    // The benchmark library may call a function several times for one argument set; a call with an
    // unchanged shape reuses the open design.
    if (*s_shape == std::make_pair(stages, clocks)) return b;
    // The state must go before the session whose atoms and facade it points to. Both go before the
    // new design is built, so two large designs are never held at once.
    b.state.reset();
    b.session.reset();
    *s_shape = {stages, clocks};
    const std::string path = "/tmp/bench_rtm_clock_map_" + std::to_string(getpid()) + ".blif";
    {
        // The inner scope closes the stream, which flushes the file before it is loaded.
        std::ofstream out(path);
        out << ".model gen\n.inputs x";
        for (int c = 0; c < clocks; ++c) out << " clk" << c;
        out << "\n.outputs y\n";
        // Register i reads the gate output of register i - 1, and register 0 that of the last one,
        // which closes the ring. With 3 stages and 2 clocks, r0 reads n2 on clk0, r1 reads n0 on
        // clk1 and r2 reads n1 on clk0.
        for (int i = 0; i < stages; ++i)
            out << ".latch n" << (i + stages - 1) % stages << " r" << i << " re clk" << i % clocks << " 0\n";
        // Each stage's gate is the AND of its register and the input x.
        for (int i = 0; i < stages; ++i) out << ".names r" << i << " x n" << i << "\n11 1\n";
        out << ".names n" << stages - 1 << " y\n1 1\n.end\n";
    }
    std::unique_ptr<DESIGN> design = design_load(path, {}, nullptr);
    std::remove(path.c_str());
    DESIGN_TIMING timing = design_build_timing(*design);
    b.session = std::make_unique<DESIGN_SESSION>(std::move(design), std::move(timing));
    b.state = std::make_unique<RTM_FLOW_STATE>(b.session->design().atoms.get(), &b.session->facade(), nullptr, nullptr);
    try {
        b.state->initialize(&b.session->env(), false);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // The run state stops at its first unbuilt step, after the slots.
    }
    return b;
}

// Scans of a design of `stages` registers (about ten per device cell) on
// `clocks` clock sources, in the grid form or in the family form; the
// family form is then pre-cached over the run's dual-graph edges. The run
// state of 1e5 registers on 8 clocks needs more than 10 GB, so that shape
// is left out.
void l_scan(benchmark::State& state, bool family)
{
    const int stages = static_cast<int>(state.range(0));
    const int clocks = static_cast<int>(state.range(1));
    SCAN_BENCH& b = l_scan_bench(stages, clocks);
    DMGR_UTILITY::set_current_device(b.session->design().device.get());
    // The options are set before the refresh, and both before the map is constructed, so that the
    // map runs in the chosen form.
    cfg_set_value("RTM_ENABLE_T10_CLOCK_MAP", family ? "on" : "off");
    cfg_set_value("RTM_CLOCK_MAP_USE_ROWCLK_TAPOFF_MAP", "off");
    RTM_CFG::refresh_all_cfgs();
    const DEV_DEVICE& dev = *b.session->design().device;
    const long cells = static_cast<long>(dev.get_columns() + 2) * (dev.get_rows() + 2);
    double seconds = 0;
    double pre_cache_seconds = 0;
    long runs = 0;
    size_t map_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Heap bytes in use before the map exists; the difference taken after the scan covers the
        // map and whatever else the run allocated and still holds.
        const size_t before = mallinfo2().uordblks;
        auto map = std::make_unique<RTM_NEAREST_CLOCK_MAP>(b.state.get());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        map->scan();
        const auto scanned = std::chrono::steady_clock::now();
        seconds += std::chrono::duration<double>(scanned - start).count();
        if (family) {
            map->pre_cache_slot_maps();
            // Counted from the end of the scan, so the pre-caching stays out of the scan's own
            // counters, though the library's reported time includes both.
            pre_cache_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - scanned).count();
        }
        ++runs;
        state.PauseTiming();
        // Read before the reset, while the map is still alive. Each run overwrites it, so the
        // counter shows the last run.
        map_bytes = mallinfo2().uordblks - before;
        map.reset();
        state.ResumeTiming();
    }
    l_counters(state, seconds, runs, cells, clocks);
    state.counters["registers"] = stages;
    state.counters["ns_per_register"] = runs == 0 ? 0.0 : seconds / runs * 1e9 / stages;
    // Without a dual graph, or with one that has no edges, the counter is left out, which also
    // avoids a division by zero.
    if (family && b.state->dual_graph() != nullptr && b.state->dual_graph()->get_num_edges() > 0) {
        const double edges = static_cast<double>(b.state->dual_graph()->get_num_edges());
        state.counters["pre_cache_ns_per_edge"] = runs == 0 ? 0.0 : pre_cache_seconds / runs * 1e9 / edges;
    }
    state.counters["map_bytes"] = static_cast<double>(map_bytes);
    // The map is already freed here, so this is mainly the open design and its run state.
    state.counters["heap_bytes"] = static_cast<double>(mallinfo2().uordblks);
    // Undoes the global options and the current device, so that the next benchmark doesn't inherit
    // them.
    cfg_clear_all();
    RTM_CFG::refresh_all_cfgs();
    DMGR_UTILITY::set_current_device(nullptr);
}
void BM_ClockMapScan(benchmark::State& state) { l_scan(state, false); }
void BM_ClockMapScanFamily(benchmark::State& state) { l_scan(state, true); }
BENCHMARK(BM_ClockMapScan)
    ->Args({2000, 1})
    ->Args({2000, 8})
    ->Args({20000, 1})
    ->Args({20000, 8})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockMapScanFamily)
    ->Args({10000, 1})
    ->Args({10000, 4})
    ->Args({100000, 1})
    ->Args({100000, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
