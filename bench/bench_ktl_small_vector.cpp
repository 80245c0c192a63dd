// KTL_SMALL_VECTOR and KTL_TINY_VECTOR against std::vector: push_back (a fresh
// vector filled to n, construction and release included), indexed reads and
// iteration. The "per_op" counter is the time per element.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "ktl_small_vector.h"
#include "ktl_tiny_vector_sys.h"

namespace {

// Runs the same three templated loops over two element types, a plain int and an int paired with
// an enum, with a custom and a standard container for each. Small overloads build an element from
// an index and turn it back into an int, so the loops need no knowledge of the element type. The
// index and iterate benchmarks fill their container before timing, while push_back makes a new one
// in each iteration.
enum BENCH_VLAT_TYPE
{
    BENCH_VLAT_A,
    BENCH_VLAT_B
};
using ENTRY = std::pair<int, BENCH_VLAT_TYPE>;

// The unnamed second parameter is a tag: its type picks the overload and its value is ignored.
int l_make(int i, int) { return i; }
ENTRY l_make(int i, const ENTRY&) { return {i, BENCH_VLAT_A}; }
template <class V>
typename V::value_type l_value(int i)
{
    // The default-constructed value_type selects the l_make overload, so a container of another
    // element type needs its own l_make and l_key.
    return l_make(i, typename V::value_type());
}

int l_key(int x) { return x; }
int l_key(const ENTRY& e) { return e.first; }

template <class V>
V l_filled(int n)
{
    V v;
    for (int i = 0; i < n; ++i) v.push_back(l_value<V>(i));
    return v;
}

void l_per_element(benchmark::State& state)
{
    state.counters["per_op"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class V>
void bm_push_back(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        V v;
        // No capacity is reserved, so any growth on the way to n is timed.
        for (int i = 0; i < n; ++i) v.push_back(l_value<V>(i));
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    l_per_element(state);
}

template <class V>
void bm_index(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const V v = l_filled<V>(n);
    for (auto _ : state) {
        long sum = 0;
        // Summing the keys makes the result depend on each read; n = 4 gives 0 + 1 + 2 + 3 = 6.
        for (int i = 0; i < n; ++i) sum += l_key(v[i]);
        benchmark::DoNotOptimize(sum);
    }
    l_per_element(state);
}

template <class V>
void bm_iterate(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const V v = l_filled<V>(n);
    for (auto _ : state) {
        long sum = 0;
        for (const auto& x : v) sum += l_key(x);
        benchmark::DoNotOptimize(sum);
    }
    l_per_element(state);
}

void l_sizes(benchmark::internal::Benchmark* b)
{
    // Small counts are sampled densely because construction and release are spread over few
    // elements there: at n = 1 a single push_back carries all of it.
    for (int n : {1, 2, 4, 5, 8, 16, 32, 1000, 10000, 100000, 1000000}) b->Arg(n);
}

using SMALL = KTL_SMALL_VECTOR<int>;
using STD_INT = std::vector<int>;
using TINY = KTL_TINY_VECTOR<ENTRY>;
using STD_ENTRY = std::vector<ENTRY>;

BENCHMARK_TEMPLATE(bm_push_back, SMALL)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_push_back, STD_INT)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_push_back, TINY)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_push_back, STD_ENTRY)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_index, SMALL)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_index, STD_INT)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_index, TINY)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_index, STD_ENTRY)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_iterate, SMALL)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_iterate, STD_INT)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_iterate, TINY)->Apply(l_sizes);
BENCHMARK_TEMPLATE(bm_iterate, STD_ENTRY)->Apply(l_sizes);

}  // namespace
