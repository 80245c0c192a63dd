// The engine's network-flow solvers beside LEMON's own (compiled in another
// translation unit) on the same problems: random min-cost-flow problems with
// supplies and retiming-shaped networks (uncapacitated hard arcs, priced
// soft arcs, register-move arcs, optimal lags within +-100, or within +-20
// where the costs must fit 8 bits), at 1e5 and 1e6 arcs.
//
// Problems are generated once with a fixed seed and handed over as plain
// arrays; building each side's input is not timed. Each benchmark reports
// "same" = 1 when its status and total cost equal those of LEMON's network
// simplex with block search.
#include <benchmark/benchmark.h>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <climits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "rtm/lemon/cost_scaling.h"
#include "rtm/lemon/incremental_cost_scaling.h"
#include "rtm/lemon/network_simplex.h"
#include "tests/lemon/lemon_reference.h"

namespace {
using NS8 = lemon::NetworkSimplex<lemon::SmartDigraph, long, signed char>;
using NS64 = lemon::NetworkSimplex<lemon::SmartDigraph, long, long>;
using CS = lemon::CostScaling<lemon::SmartDigraph, long, long>;
using ICS = lemon::IncrementalCostScaling<long, long>;
// As a capacity this marks an arc without an upper bound.
constexpr long INF = LONG_MAX;

// The values are passed as the first benchmark argument, key the caches and enter the random seed,
// so renumbering them changes the generated problems.
enum KIND
{
    RANDOM = 0,  // random arcs and supplies
    RETIMING = 1,
    RETIMING_SMALL = 2  // costs and lags that fit 8 bits, no supplies
};

// Equal arguments give an equal problem with the same standard library, since the seed depends on
// kind and size alone: RETIMING with 100000 arcs uses 12345 + 7 + 100000 = 112352. The two
// retiming kinds leave the supply vector empty, which the code that loads a problem reads as zero
// supply at every node.
LEMON_REF_PROBLEM generate(KIND kind, int arcs)
{
    std::mt19937 rng(12345u + unsigned(kind) * 7u + unsigned(arcs));
    LEMON_REF_PROBLEM p;
    // 100000 arcs give 12500 nodes, an average of eight arcs leaving each.
    const int n = std::max(arcs / 8, 4);
    p.num_nodes = n;
    auto add = [&p](int u, int v, long c, long cap) {
        p.source.push_back(u);
        p.target.push_back(v);
        p.cost.push_back(c);
        p.capacity.push_back(cap);
    };
    std::uniform_int_distribution<int> node(0, n - 1);
    if (kind == RANDOM) {
        // This ring of uncapacitated arcs links every node to every other, so any supplies that
        // sum to zero can be routed and the problem has a feasible flow.
        for (int u = 0; u < n; ++u) add(u, (u + 1) % n, 1000, INF);
        std::uniform_int_distribution<int> cost(-1000, 1000), cap(1, 100), amount(-50, 50);
        while (int(p.source.size()) < arcs) {
            const int u = node(rng), v = node(rng);
            if (u == v) continue;
            const long c = cost(rng);
            // An arc of negative cost gets a finite capacity of 1 to 100. No cycle of unbounded
            // arcs can then have a negative cost, so the minimum stays finite.
            add(u, v, c, c < 0 ? cap(rng) : INF);
        }
        p.supply.assign(n, 0);
        // The last node takes the negated sum of the others, which keeps the total at zero:
        // supplies of 10, -30 and 5 leave it with 15.
        for (int u = 0; u + 1 < n; ++u) {
            p.supply[u] = amount(rng);
            p.supply[n - 1] -= p.supply[u];
        }
        return p;
    }
    // A hard arc costs r(v) - r(u) + s (s >= 0) for lags r with r(host 0)
    // = 0, so r keeps every hard constraint (for cost scaling, which takes
    // no negative uncapacitated arc, max(0, r(v) - r(u)) + s: retimed
    // weights at a start that keeps them); a soft arc costs r(v) - r(u) - 1 - s, negative
    // where the start violates it, and pays per unit of violation; each
    // node has move arcs to and from the host.
    const int lag = kind == RETIMING ? 100 : 20;
    std::uniform_int_distribution<int> r(-lag, lag), slack(0, 3), price(1, 16);
    // Entry 0 stays 0 because the host is the reference for the lags; the loop below starts at
    // node 1.
    std::vector<int> lags(n);
    for (int u = 1; u < n; ++u) lags[u] = r(rng);
    // These 2 * (n - 1) arcs count towards the requested size: with 100000 arcs and 12500 nodes
    // they take 24998, and the loop below draws the remaining 75002.
    for (int u = 1; u < n; ++u) {
        add(u, 0, 0, 1);
        add(0, u, 0, 1);
    }
    while (int(p.source.size()) < arcs) {
        const int u = node(rng), v = node(rng);
        if (u == v) continue;
        const long w = lags[v] - lags[u];
        // One draw in four makes a soft arc. For RETIMING_SMALL the lag difference lies within -40
        // to 40, so soft costs reach down to -44 and hard costs up to 43, which fits a signed
        // char.
        if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
            add(u, v, w - 1 - slack(rng), price(rng));
        } else {
            // With lags of 5 at u and -10 at v, w is -15: RETIMING clamps it to 0, RETIMING_SMALL
            // keeps it. Unclamped costs still leave the problem bounded, because the lag
            // differences cancel around a cycle and a cycle of hard arcs costs the sum of its
            // slacks, which is 0 or more.
            add(u, v, (kind == RETIMING ? std::max(0L, w) : w) + slack(rng), INF);
        }
    }
    return p;
}

// Generates a problem at its first use and keeps it until the program ends, so the returned
// reference stays valid and all benchmarks with the same kind and size solve the same arrays.
const LEMON_REF_PROBLEM& problem(KIND kind, int arcs)
{
    static std::map<std::pair<int, int>, std::unique_ptr<LEMON_REF_PROBLEM>> cache;
    auto& slot = cache[{int(kind), arcs}];
    if (!slot) slot.reset(new LEMON_REF_PROBLEM(generate(kind, arcs)));
    return *slot;
}

// Solves each problem once with pivot rule 2, block search, and keeps the result. The benchmarks
// get here through report(), after their timed loop, so this solve does not enter their times.
const LEMON_REF_RESULT& reference(KIND kind, int arcs)
{
    static std::map<std::pair<int, int>, LEMON_REF_RESULT> cache;
    auto it = cache.find({int(kind), arcs});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(int(kind), arcs), lemon_ref_network_simplex(problem(kind, arcs), 2)).first;
    return it->second;
}

// Compares status and cost exactly. Flows are not compared, since different flows can share the
// optimal cost.
void report(benchmark::State& state, int status, long long total, KIND kind, int arcs)
{
    const LEMON_REF_RESULT& ref = reference(kind, arcs);
    state.counters["same"] = (status == ref.status && total == ref.total_cost) ? 1 : 0;
}

// A SmartDigraph filled with one problem, for the graph-mode solvers.
struct GRAPH
{
    // The maps below are constructed on this graph, so it has to be declared before them.
    lemon::SmartDigraph g;
    std::vector<lemon::SmartDigraph::Arc> arcs;
    lemon::SmartDigraph::ArcMap<long> cost{g}, cap{g};
    lemon::SmartDigraph::NodeMap<long> supply{g};
    explicit GRAPH(const LEMON_REF_PROBLEM& p)
    {
        std::vector<lemon::SmartDigraph::Node> nodes;
        for (int u = 0; u < p.num_nodes; ++u) {
            nodes.push_back(g.addNode());
            // An empty supply vector means zero supply at every node.
            supply[nodes.back()] = p.supply.empty() ? 0 : p.supply[u];
        }
        for (size_t a = 0; a < p.source.size(); ++a) {
            arcs.push_back(g.addArc(nodes[p.source[a]], nodes[p.target[a]]));
            cost[arcs.back()] = p.cost[a];
            cap[arcs.back()] = p.capacity[a];
        }
    }
};

// Rule 2 repeats the reference solve, while rule 0 checks another pivot rule against it.
void BM_LemonNetworkSimplex(benchmark::State& state)
{
    const KIND kind = KIND(state.range(0));
    const int arcs = int(state.range(1)), rule = int(state.range(2));
    const LEMON_REF_PROBLEM& p = problem(kind, arcs);
    LEMON_REF_RESULT r;
    for (auto _ : state) r = lemon_ref_network_simplex(p, rule);
    report(state, r.status, r.total_cost, kind, arcs);
}

void BM_RtmNetworkSimplex64(benchmark::State& state)
{
    const KIND kind = KIND(state.range(0));
    const int arcs = int(state.range(1)), rule = int(state.range(2));
    const LEMON_REF_PROBLEM& p = problem(kind, arcs);
    GRAPH g(p);
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new solver for each iteration keeps a finished solve from serving as the next one's
        // start; its construction and the copying of the maps are not timed.
        NS64 ns(g.g);
        ns.costMap(g.cost).upperMap(g.cap).supplyMap(g.supply);
        state.ResumeTiming();
        RTM_LEMON_STATS stats;
        ns.reset(false);
        // When init() fails, the status is 0, the value LEMON gives to INFEASIBLE, so it can be
        // compared with the reference.
        status = ns.init() ? ns.start(static_cast<NS64::PivotRule>(rule), "NS", stats, false, 0, false) : 0;
        total = ns.totalCost<long long>();
    }
    report(state, status, total, kind, arcs);
}

void BM_RtmNetworkSimplex8(benchmark::State& state)
{
    const int arcs = int(state.range(1)), rule = int(state.range(2));
    // The kind is fixed whatever the first argument says, because the solver stores costs as
    // signed char and just this kind keeps them in that range.
    const LEMON_REF_PROBLEM& p = problem(RETIMING_SMALL, arcs);
    lemon::SmartDigraph empty;
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The solver starts from an empty digraph and receives nodes and arcs directly. Arcs go in
        // by problem index, which the cost sum after the solve relies on.
        NS8 ns(empty);
        for (int u = 0; u < p.num_nodes; ++u) ns.add_node();
        for (size_t a = 0; a < p.source.size(); ++a) ns.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
        state.ResumeTiming();
        RTM_LEMON_STATS stats;
        // Rule 5 alone is started with a true flag here, the same value that the parallel list
        // benchmark passes.
        ns.reset(rule == 5);
        status = ns.init() ? ns.start(static_cast<NS8::PivotRule>(rule), "NS", stats, false, 0, false) : 0;
        total = 0;
        // Flows are stored in the solver's internal arc order, so _internal_arc_of translates
        // problem arc k before its flow is multiplied by the problem's own cost. This sum is part
        // of the timed section.
        for (int k = 0; k < ns._arc_num; ++k) total += p.cost[k] * ns._flow[ns._internal_arc_of[k]];
    }
    report(state, status, total, RETIMING_SMALL, arcs);
}

void BM_LemonCostScaling(benchmark::State& state)
{
    const KIND kind = KIND(state.range(0));
    const int arcs = int(state.range(1));
    const LEMON_REF_PROBLEM& p = problem(kind, arcs);
    LEMON_REF_RESULT r;
    for (auto _ : state) r = lemon_ref_cost_scaling(p);
    report(state, r.status, r.total_cost, kind, arcs);
}

// range(2): threads, 0 for all cores.
void BM_RtmCostScaling(benchmark::State& state)
{
    const KIND kind = KIND(state.range(0));
    const int arcs = int(state.range(1)), threads = int(state.range(2));
    const LEMON_REF_PROBLEM& p = problem(kind, arcs);
    GRAPH g(p);
    RTM_PERF perf;
    int status = -1;
    long long total = 0;
    // The arena caps the threads that TBB work started inside execute() can use; it is made once,
    // outside the timed loop.
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    for (auto _ : state) {
        state.PauseTiming();
        CS cs(g.g, &perf);
        cs.costMap(g.cost).upperMap(g.cap).supplyMap(g.supply);
        state.ResumeTiming();
        arena.execute([&] { status = cs.run("CS", CS::PARTIAL_AUGMENT, 16); });
        total = cs.totalCost<long long>();
    }
    report(state, status, total, kind, arcs);
}

// Loads all nodes but just the first `arcs` arcs, so that a caller can append the rest after a
// first run. Supplies are written by node index, right after the node is added.
void fill_ics(ICS& s, const LEMON_REF_PROBLEM& p, size_t arcs)
{
    for (int u = 0; u < p.num_nodes; ++u) {
        s.add_node();
        s._supply[u] = p.supply.empty() ? 0 : p.supply[u];
    }
    for (size_t a = 0; a < arcs; ++a) s.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
}

// After 1 % more arcs: the kept incremental solver's second run, against a
// graph filled anew and solved by the cost-scaling copy.
void BM_IncrementalCostScalingKeep(benchmark::State& state)
{
    const int arcs = int(state.range(1));
    const LEMON_REF_PROBLEM& p = problem(RETIMING, arcs);
    // For 100000 arcs this is 99000, which leaves 1000 to be added after the first solve.
    const size_t first = p.source.size() - p.source.size() / 100;
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ICS s;
        fill_ics(s, p, first);
        // The untimed first run builds the state that the timed run continues from. The solver is
        // new in each iteration, since one that has already taken the extra arcs would have
        // nothing left to add.
        s.run("ICS", ICS::PARTIAL_AUGMENT, 16, true);
        for (size_t a = first; a < p.source.size(); ++a) s.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
        state.ResumeTiming();
        status = s.run("ICS", ICS::PARTIAL_AUGMENT, 16, true);
        total = s.totalCost<long long>();
    }
    report(state, status, total, RETIMING, arcs);
}

void BM_CostScalingRefilled(benchmark::State& state)
{
    const int arcs = int(state.range(1));
    const LEMON_REF_PROBLEM& p = problem(RETIMING, arcs);
    RTM_PERF perf;
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        // Nothing is paused here: filling the graph and loading the solver are part of the cost
        // that the kept solver avoids.
        GRAPH g(p);
        CS cs(g.g, &perf);
        cs.costMap(g.cost).upperMap(g.cap).supplyMap(g.supply);
        status = cs.run("CS", CS::PARTIAL_AUGMENT, 16);
        total = cs.totalCost<long long>();
    }
    report(state, status, total, RETIMING, arcs);
}

// The 8-bit warm restart after 1 % more arcs, against a fresh solve of
// the whole problem.
void BM_RtmNetworkSimplex8Continuation(benchmark::State& state)
{
    const int arcs = int(state.range(1));
    const bool warm = state.range(2) != 0;
    const LEMON_REF_PROBLEM& p = problem(RETIMING_SMALL, arcs);
    const size_t first = p.source.size() - p.source.size() / 100;
    lemon::SmartDigraph empty;
    RTM_PERF perf;
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NS8 ns(empty);
        RTM_LEMON_STATS stats;
        for (int u = 0; u < p.num_nodes; ++u) ns.add_node();
        // A warm run loads 99 % of the arcs here and appends the others after its first solve; a
        // cold run loads them all at once.
        for (size_t a = 0; a < (warm ? first : p.source.size()); ++a)
            ns.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
        if (warm) {
            ns.reset(false);
            ns.init();
            ns.start<NS8::FirstEligiblePivotRule>("NS", stats, false, 0, false);
            // The extra arcs follow in problem order, so arc k still matches p.cost[k] in the sum
            // below.
            for (size_t a = first; a < p.source.size(); ++a)
                ns.add_additional_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
        }
        state.ResumeTiming();
        // Both branches end with the same full problem, so one reference serves both. The warm
        // branch times the continuation alone, the cold one a complete solve with the pivot rule
        // that the warm start used.
        if (warm) {
            status = ns.runContinuation("NS", stats, perf, false, false, 0);
        } else {
            ns.reset(false);
            status = ns.init() ? ns.start<NS8::FirstEligiblePivotRule>("NS", stats, false, 0, false) : 0;
        }
        total = 0;
        for (int k = 0; k < ns._arc_num; ++k) total += p.cost[k] * ns._flow[ns._internal_arc_of[k]];
    }
    report(state, status, total, RETIMING_SMALL, arcs);
}

// The parallel list rule at 1 thread and at all cores; the pivot counts
// must be equal.
void BM_RtmParallelListRule(benchmark::State& state)
{
    const int arcs = int(state.range(1)), threads = int(state.range(2));
    const LEMON_REF_PROBLEM& p = problem(RETIMING_SMALL, arcs);
    lemon::SmartDigraph empty;
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    // Declared outside the loop so that the pivot count is still there to report afterwards.
    RTM_LEMON_STATS stats;
    int status = -1;
    long long total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NS8 ns(empty);
        for (int u = 0; u < p.num_nodes; ++u) ns.add_node();
        for (size_t a = 0; a < p.source.size(); ++a) ns.add_arc(p.source[a], p.target[a], p.cost[a], p.capacity[a]);
        state.ResumeTiming();
        // reset() and init() run inside the arena too, so the thread limit covers the whole solve.
        arena.execute([&] {
            ns.reset(true);
            status = ns.init() ? ns.start_parallel_list_pivot_rule("NS", stats, false, 0, false) : 0;
        });
        total = 0;
        for (int k = 0; k < ns._arc_num; ++k) total += p.cost[k] * ns._flow[ns._internal_arc_of[k]];
    }
    // Nothing here compares the counts; the rows for the two thread settings have to be read side
    // by side.
    state.counters["pivots"] = stats.num_pivots;
    report(state, status, total, RETIMING_SMALL, arcs);
}

// Registers each combination of kind, size and third argument: two kinds and two third values give
// 2 * 2 * 2 = 8 runs. The third argument is a pivot rule, a thread count or the warm flag,
// depending on the benchmark, and some ignore it.
void sizes(benchmark::internal::Benchmark* b, std::vector<int> kinds, std::vector<int> third)
{
    for (int kind : kinds)
        for (int arcs : {100000, 1000000})
            for (int t : third) b->Args({kind, arcs, t});
    b->Unit(benchmark::kMillisecond);
}
}  // namespace

BENCHMARK(BM_LemonNetworkSimplex)->Apply([](auto* b) { sizes(b, {RANDOM, RETIMING, RETIMING_SMALL}, {0, 2}); });
BENCHMARK(BM_RtmNetworkSimplex64)->Apply([](auto* b) { sizes(b, {RANDOM, RETIMING}, {0, 2}); });
BENCHMARK(BM_RtmNetworkSimplex8)->Apply([](auto* b) { sizes(b, {RETIMING_SMALL}, {0, 2, 5}); });
// RETIMING_SMALL is left out for cost scaling because its hard arcs can be both negative and
// uncapacitated.
BENCHMARK(BM_LemonCostScaling)->Apply([](auto* b) { sizes(b, {RANDOM, RETIMING}, {0}); });
BENCHMARK(BM_RtmCostScaling)->Apply([](auto* b) { sizes(b, {RANDOM, RETIMING}, {1, 0}); });
BENCHMARK(BM_IncrementalCostScalingKeep)->Apply([](auto* b) { sizes(b, {RETIMING}, {0}); });
BENCHMARK(BM_CostScalingRefilled)->Apply([](auto* b) { sizes(b, {RETIMING}, {0}); });
// The third argument selects the warm restart with 1 and the fresh solve with 0.
BENCHMARK(BM_RtmNetworkSimplex8Continuation)->Apply([](auto* b) { sizes(b, {RETIMING_SMALL}, {1, 0}); });
// The kind is listed just to keep the argument positions, as the function always solves
// RETIMING_SMALL; 2000000 arcs give 250000 nodes.
BENCHMARK(BM_RtmParallelListRule)
    ->Args({RETIMING_SMALL, 2000000, 1})
    ->Args({RETIMING_SMALL, 2000000, 0})
    ->Unit(benchmark::kMillisecond);
