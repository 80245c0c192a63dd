// KTL_HASH_LITE and KTL_HASH_SET_LITE against std::unordered_map and
// std::unordered_set on the same int keys: insert, find (hit and miss),
// erase and iteration. The counter ns_per_op is the time per key.
//
// Keys are distinct pseudo-random 32-bit values visited in a shuffled order;
// the misses come from the same generator and never collide with the hits.
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using KtlMap = KTL_HASH_LITE<int, int>;
using StdMap = std::unordered_map<int, int>;
using KtlSet = KTL_HASH_SET_LITE<int>;
using StdSet = std::unordered_set<int>;

// Key sets for one size n, each vector holding n keys. lookup_order is a permutation of
// insert_order, and misses shares no key with either.
struct KEYS
{
    std::vector<int> insert_order;
    std::vector<int> lookup_order;
    std::vector<int> misses;
};

// i -> i * 2654435761 is a bijection of the 32-bit values, so keys are
// distinct; hits use i < n, misses n <= i < 2n.
const KEYS& l_keys(std::size_t n)
{
    // Sets are kept until the program ends, so every container type is measured on identical keys
    // and the shuffling is done once per size. The returned reference stays valid as further sizes
    // are added, because each KEYS is a separate heap object. At n = 1e7 the three vectors take at
    // least 120 MB.
    static std::map<std::size_t, std::unique_ptr<KEYS>> s_cache;
    std::unique_ptr<KEYS>& slot = s_cache[n];
    if (!slot) {
        slot = std::make_unique<KEYS>();
        // Seeding with n makes the orders repeat from run to run of the same build.
        std::mt19937 rng(static_cast<unsigned int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            slot->insert_order.push_back(static_cast<int>(static_cast<std::uint32_t>(i) * 2654435761u));
            slot->misses.push_back(static_cast<int>(static_cast<std::uint32_t>(i + n) * 2654435761u));
        }
        std::shuffle(slot->insert_order.begin(), slot->insert_order.end(), rng);
        // Copied after the first shuffle and then shuffled again, so lookups do not follow
        // insertion order. Otherwise a container that allocates one node per insert could be
        // walked nearly in allocation order, which flatters its cache behaviour.
        slot->lookup_order = slot->insert_order;
        std::shuffle(slot->lookup_order.begin(), slot->lookup_order.end(), rng);
        std::shuffle(slot->misses.begin(), slot->misses.end(), rng);
    }
    return *slot;
}

// These overloads hide the differing insert signatures from the templates below. emplace leaves an
// existing entry alone, which never matters here because the keys are distinct.
void l_insert(KtlMap& c, int k) { c.insert(k, k); }
void l_insert(StdMap& c, int k) { c.emplace(k, k); }
void l_insert(KtlSet& c, int k) { c.insert(k); }
void l_insert(StdSet& c, int k) { c.insert(k); }

// Map entries yield their value and set entries the key itself; as l_insert stores k under k, both
// give the same sums.
int l_value(const std::pair<const int, int>& entry) { return entry.second; }
int l_value(int key) { return key; }

// Returning a pointer lets the caller choose when the container is destroyed, and spares the
// benchmarks from copying one.
template <class C>
std::unique_ptr<C> l_build(const std::vector<int>& keys)
{
    auto c = std::make_unique<C>();
    for (int k : keys) l_insert(*c, k);
    return c;
}

void l_per_key(benchmark::State& state, std::size_t n)
{
    // The flag brings in the iteration count for this counter, while SetItemsProcessed expects the
    // total over all iterations and so multiplies by hand. For n = 1000 and 20 us per iteration
    // the counter is 2e-8 seconds, or 20 ns.
    state.counters["ns_per_op"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

template <class C>
void BM_Insert(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const KEYS& keys = l_keys(n);
    for (auto _ : state) {
        auto c = std::make_unique<C>();
        for (int k : keys.insert_order) l_insert(*c, k);
        benchmark::DoNotOptimize(c.get());
        state.PauseTiming();
        // Freed with the clock stopped, so only construction, growth and inserts are measured.
        // Left to the end of the loop body, the destructor would run after ResumeTiming.
        c.reset();
        state.ResumeTiming();
    }
    l_per_key(state, n);
}

template <class C>
void l_find(benchmark::State& state, bool hit)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const KEYS& keys = l_keys(n);
    const std::unique_ptr<C> c = l_build<C>(keys.insert_order);
    // The const reference selects the const find and end.
    const C& table = *c;
    const std::vector<int>& probes = hit ? keys.lookup_order : keys.misses;
    for (auto _ : state) {
        long long sum = 0;
        for (int k : probes) {
            auto it = table.find(k);
            // Reading the entry makes a hit pay for reaching the element as well as for finding
            // it. With the misses the sum stays 0.
            if (it != table.end()) sum += l_value(*it);
        }
        benchmark::DoNotOptimize(sum);
    }
    l_per_key(state, n);
}

template <class C>
void BM_FindHit(benchmark::State& state)
{
    l_find<C>(state, true);
}

template <class C>
void BM_FindMiss(benchmark::State& state)
{
    l_find<C>(state, false);
}

// Erasing uses up the container, so each iteration builds a new one off the clock. lookup_order
// holds exactly the inserted keys, so every erase finds its key and the container ends empty.
template <class C>
void BM_Erase(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const KEYS& keys = l_keys(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<C> c = l_build<C>(keys.insert_order);
        state.ResumeTiming();
        unsigned long long erased = 0;
        for (int k : keys.lookup_order) erased += c->erase(k);
        benchmark::DoNotOptimize(erased);
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
    l_per_key(state, n);
}

template <class C>
void BM_Iterate(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::unique_ptr<C> c = l_build<C>(l_keys(n).insert_order);
    // Iteration goes through the const interface and visits entries in the container's own order;
    // the sum does not depend on that order.
    const C& table = *c;
    for (auto _ : state) {
        long long sum = 0;
        for (const auto& entry : table) sum += l_value(entry);
        benchmark::DoNotOptimize(sum);
    }
    l_per_key(state, n);
}

// 1e3 to 1e7 keys; the largest sizes get short minimum times.
void l_sizes(benchmark::internal::Benchmark* b)
{
    // Gives the five sizes 1e3, 1e4, 1e5, 1e6 and 1e7, each with a minimum of 0.2 s of measured
    // time. Paused work does not count towards it, so BM_Erase, which rebuilds its container each
    // iteration, runs for longer than that.
    b->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

}  // namespace

// Five operations on four containers at five sizes make 100 runs, all drawing on the key sets
// cached by l_keys.
BENCHMARK_TEMPLATE(BM_Insert, KtlMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Insert, StdMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Insert, KtlSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Insert, StdSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindHit, KtlMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindHit, StdMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindHit, KtlSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindHit, StdSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindMiss, KtlMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindMiss, StdMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindMiss, KtlSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_FindMiss, StdSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Erase, KtlMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Erase, StdMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Erase, KtlSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Erase, StdSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Iterate, KtlMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Iterate, StdMap)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Iterate, KtlSet)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_Iterate, StdSet)->Apply(l_sizes);
