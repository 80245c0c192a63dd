// KTL_PAGED_VECTOR append and index against std::vector, and KTL_BOOL_VECTOR
// set, test and count against std::vector<bool>. The "per_op" counter is the
// time per element.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_paged_vector_sys.h"

namespace {

// Times the paged container and the bit vector on the same loops as their standard counterparts,
// so a pair of results differs by the container alone. An append benchmark builds and destroys its
// container inside the timed loop; the index, set, test and count benchmarks fill or size theirs
// before it. The benchmarks take their element count from the registered range and end by passing
// the number of operations in one iteration to the shared counter helper, which makes the figures
// comparable across sizes.
struct RECORD
{
    int id = -1;
    int value = 0;
};

using PAGED = KTL_PAGED_VECTOR<RECORD, 8>;

// n is the work of one iteration, not of the whole run: the library multiplies it by the iteration
// count, divides by the elapsed time and inverts the result, giving seconds per element.
void l_per_op(benchmark::State& state, int64_t n)
{
    state.counters["per_op"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Ids 0..n-1 in a fixed shuffled order.
std::vector<int> l_shuffled_ids(int n)
{
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    // The constant seed gives both containers the same visiting order for a given n, so the
    // random-read results can be set side by side.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(12345));
    return ids;
}

// Short runs for the large sizes.
void l_sizes(benchmark::internal::Benchmark* b) { b->RangeMultiplier(10)->Range(1000, 10000000)->MinTime(0.05); }

void BM_PagedVectorAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PAGED pv;
        for (int id = 0; id < n; ++id) {
            // The masked bits are zero at the first id of a page, so the page is created just
            // before the first write into it. This holds because ids ascend from 0 without gaps.
            if ((id & PAGED::SLOT_MASK) == 0) pv.create_page(id >> PAGED::PAGE_SHIFT);
            pv[id] = RECORD{id, id};
        }
        benchmark::DoNotOptimize(pv.page_table().data());
    }
    l_per_op(state, n);
}
BENCHMARK(BM_PagedVectorAppend)->Apply(l_sizes);

void BM_StdVectorAppend(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<RECORD> v;
        // There is no reserve, so the cost of growing and moving the records is part of the time.
        for (int id = 0; id < n; ++id) v.push_back(RECORD{id, id});
        benchmark::DoNotOptimize(v.data());
    }
    l_per_op(state, n);
}
BENCHMARK(BM_StdVectorAppend)->Apply(l_sizes);

template <bool RANDOM>
void BM_PagedVectorIndex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PAGED pv;
    for (int id = 0; id < n; ++id) {
        // Called for each id, unlike the append loop, but this fill runs before timing starts and
        // the repeated calls stay out of per_op.
        pv.create_page(id >> PAGED::PAGE_SHIFT);
        pv[id] = RECORD{id, id & 7};
    }
    // The sequential variant leaves ids empty and counts instead, so it pays nothing for reading
    // an index array. The random variant pays that cost with both containers.
    std::vector<int> ids = RANDOM ? l_shuffled_ids(n) : std::vector<int>();
    for (auto _ : state) {
        int64_t sum = 0;
        if (RANDOM) {
            for (int id : ids) sum += pv[id].value;
        } else {
            for (int id = 0; id < n; ++id) sum += pv[id].value;
        }
        benchmark::DoNotOptimize(sum);
    }
    l_per_op(state, n);
}
BENCHMARK_TEMPLATE(BM_PagedVectorIndex, false)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_PagedVectorIndex, true)->Apply(l_sizes);

template <bool RANDOM>
void BM_StdVectorIndex(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<RECORD> v;
    // Values cycle through 0 to 7, as in the paged fill, so n = 1000 sums to 125 * 28 = 3500 in
    // either order.
    for (int id = 0; id < n; ++id) v.push_back(RECORD{id, id & 7});
    std::vector<int> ids = RANDOM ? l_shuffled_ids(n) : std::vector<int>();
    for (auto _ : state) {
        int64_t sum = 0;
        if (RANDOM) {
            for (int id : ids) sum += v[static_cast<size_t>(id)].value;
        } else {
            for (int id = 0; id < n; ++id) sum += v[static_cast<size_t>(id)].value;
        }
        benchmark::DoNotOptimize(sum);
    }
    l_per_op(state, n);
}
BENCHMARK_TEMPLATE(BM_StdVectorIndex, false)->Apply(l_sizes);
BENCHMARK_TEMPLATE(BM_StdVectorIndex, true)->Apply(l_sizes);

// Bit sets: every third bit set, every bit tested, then counted.
void BM_BoolVectorSet(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    KTL_BOOL_VECTOR v;
    v.resize(n, false);
    for (auto _ : state) {
        // The bits are not cleared between iterations, so from the second iteration on this sets
        // bits that are already set.
        for (unsigned int i = 0; i < n; i += 3) v.set(i);
        benchmark::DoNotOptimize(v.words());
    }
    // Rounds up to the number of bits the loop sets: n = 1000 touches 0, 3, ..., 999, which is
    // 1002 / 3 = 334.
    l_per_op(state, (n + 2) / 3);
}
BENCHMARK(BM_BoolVectorSet)->Apply(l_sizes);

void BM_StdVectorBoolSet(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<bool> v(n, false);
    for (auto _ : state) {
        for (unsigned int i = 0; i < n; i += 3) v[i] = true;
        // std::vector<bool> has no data() to pass to DoNotOptimize, so a compiler memory barrier
        // is used here.
        benchmark::ClobberMemory();
    }
    l_per_op(state, (n + 2) / 3);
}
BENCHMARK(BM_StdVectorBoolSet)->Apply(l_sizes);

void BM_BoolVectorTest(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    KTL_BOOL_VECTOR v;
    v.resize(n, false);
    for (unsigned int i = 0; i < n; i += 3) v.set(i);
    for (auto _ : state) {
        unsigned int hits = 0;
        // Adds the bit as 0 or 1 with no branch in the loop; n = 1000 gives 334 hits.
        for (unsigned int i = 0; i < n; ++i) hits += v[i];
        benchmark::DoNotOptimize(hits);
    }
    l_per_op(state, n);
}
BENCHMARK(BM_BoolVectorTest)->Apply(l_sizes);

void BM_StdVectorBoolTest(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<bool> v(n, false);
    for (unsigned int i = 0; i < n; i += 3) v[i] = true;
    for (auto _ : state) {
        unsigned int hits = 0;
        for (unsigned int i = 0; i < n; ++i) hits += v[i];
        benchmark::DoNotOptimize(hits);
    }
    l_per_op(state, n);
}
BENCHMARK(BM_StdVectorBoolTest)->Apply(l_sizes);

void BM_BoolVectorCount(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    KTL_BOOL_VECTOR v;
    v.resize(n, false);
    for (unsigned int i = 0; i < n; i += 3) v.set(i);
    for (auto _ : state) benchmark::DoNotOptimize(v.count());
    // The time is divided by all n bits scanned, not by the third of them that are set.
    l_per_op(state, n);
}
BENCHMARK(BM_BoolVectorCount)->Apply(l_sizes);

void BM_StdVectorBoolCount(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    std::vector<bool> v(n, false);
    for (unsigned int i = 0; i < n; i += 3) v[i] = true;
    for (auto _ : state) benchmark::DoNotOptimize(std::count(v.begin(), v.end(), true));
    l_per_op(state, n);
}
BENCHMARK(BM_StdVectorBoolCount)->Apply(l_sizes);

}  // namespace
