// Open-addressing containers against the standard unordered ones on the same
// int keys, and the string-keyed argument table against
// std::unordered_map<std::string, int>. The per_op counter is time per
// element operation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ktl_dense_hash.h"
#include "ktl_hash.h"

namespace {

// Distinct keys in a scattered order: multiplication by an odd constant is a
// bijection of 32-bit values. Keys from n upwards never hit the first n.
std::vector<int> l_keys(std::int64_t first, std::int64_t count)
{
    // Multiplying in 32-bit unsigned arithmetic wraps instead of overflowing, and the cast to int
    // makes about half the keys negative: l_keys(0, 3) gives 0, -1640531535, 1013904226. Keys stay
    // distinct while first + count is at most 2^32; the largest use here reaches 2e7.
    std::vector<int> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = first; i < first + count; ++i)
        keys.push_back(static_cast<int>(static_cast<std::uint32_t>(i) * 0x9E3779B1u));
    return keys;
}

// The library multiplies the value by the iteration count, divides by the elapsed time and inverts
// the result, so callers pass the operations of one iteration only. With 1000 operations, 50
// iterations and 1 ms in all, the counter is 1 ms / 50000 = 20 ns.
void l_per_op(benchmark::State& state, std::int64_t ops_per_iteration)
{
    state.counters["per_op"] =
        benchmark::Counter(static_cast<double>(ops_per_iteration),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The operations, spelled once per container kind.
struct DENSE_SET
{
    using TYPE = KTL::DENSE_HASH_SET<int>;
    static void add(TYPE& c, int k) { c.insert(k); }
    static bool has(const TYPE& c, int k) { return c.exists(k); }
    static void remove(TYPE& c, int k) { c.erase(k); }
    static long long sum(const TYPE& c)
    {
        // Keys spread over the whole int range, so the sum needs the wider type to avoid signed
        // overflow.
        long long s = 0;
        for (int k : c) s += k;
        return s;
    }
};

struct STD_SET
{
    using TYPE = std::unordered_set<int>;
    static void add(TYPE& c, int k) { c.insert(k); }
    static bool has(const TYPE& c, int k) { return c.find(k) != c.end(); }
    static void remove(TYPE& c, int k) { c.erase(k); }
    static long long sum(const TYPE& c)
    {
        long long s = 0;
        for (int k : c) s += k;
        return s;
    }
};

struct DENSE_MAP
{
    using TYPE = KTL::DENSE_HASH<int, int>;
    // The value equals the key, so sum() over a map's values gives the same total as sum() over a
    // set's keys.
    static void add(TYPE& c, int k) { c[k] = k; }
    static bool has(const TYPE& c, int k) { return c.exists(k); }
    static void remove(TYPE& c, int k) { c.erase(k); }
    static long long sum(const TYPE& c)
    {
        long long s = 0;
        for (const auto& e : c) s += e.second;
        return s;
    }
};

struct STD_MAP
{
    using TYPE = std::unordered_map<int, int>;
    static void add(TYPE& c, int k) { c[k] = k; }
    static bool has(const TYPE& c, int k) { return c.find(k) != c.end(); }
    static void remove(TYPE& c, int k) { c.erase(k); }
    static long long sum(const TYPE& c)
    {
        long long s = 0;
        for (const auto& e : c) s += e.second;
        return s;
    }
};

// The container starts empty with no size hint, so it grows while being filled; callers do this
// before their timed loop.
template <class C>
typename C::TYPE l_filled(const std::vector<int>& keys)
{
    typename C::TYPE c;
    for (int k : keys) C::add(c, k);
    return c;
}

template <class C>
void BM_insert(benchmark::State& state)
{
    const std::vector<int> keys = l_keys(0, state.range(0));
    for (auto _ : state) {
        // A new container per iteration means that growth from empty is part of the measured time.
        // Its destruction at the end of the loop body is timed too, unlike in BM_erase.
        typename C::TYPE c;
        for (int k : keys) C::add(c, k);
        benchmark::DoNotOptimize(c);
    }
    l_per_op(state, state.range(0));
}

// `first` picks the probes: 0 repeats the stored keys in insertion order, and the container's size
// n gives n keys that are all absent. For n = 1000 the misses come from indices 1000 to 1999.
template <class C>
void l_find(benchmark::State& state, std::int64_t first)
{
    const typename C::TYPE c = l_filled<C>(l_keys(0, state.range(0)));
    const std::vector<int> probes = l_keys(first, state.range(0));
    for (auto _ : state) {
        std::int64_t hits = 0;
        for (int k : probes) hits += C::has(c, k);
        // The hit count must be consumed, or the compiler could drop the lookups.
        benchmark::DoNotOptimize(hits);
    }
    l_per_op(state, state.range(0));
}

template <class C>
void BM_find_hit(benchmark::State& state)
{
    l_find<C>(state, 0);
}

template <class C>
void BM_find_miss(benchmark::State& state)
{
    l_find<C>(state, state.range(0));
}

// Every iteration empties a full container, so each one needs its own copy of `full`; copying and
// freeing are kept off the clock. Keys are erased in the order they were inserted.
template <class C>
void BM_erase(benchmark::State& state)
{
    const std::vector<int> keys = l_keys(0, state.range(0));
    const typename C::TYPE full = l_filled<C>(keys);
    for (auto _ : state) {
        state.PauseTiming();
        typename C::TYPE c = full;
        state.ResumeTiming();
        for (int k : keys) C::remove(c, k);
        benchmark::DoNotOptimize(c);
        state.PauseTiming();
        {
            // Moving the container into a local of this block makes its storage go while the clock
            // is stopped. Without this, c would be destroyed at the end of the loop body, after
            // ResumeTiming, and that cost would count as erasing.
            typename C::TYPE gone = std::move(c);
        }
        state.ResumeTiming();
    }
    l_per_op(state, state.range(0));
}

template <class C>
void BM_iterate(benchmark::State& state)
{
    // Summing leaves the container unchanged, so one filled before the loop serves every
    // iteration.
    const typename C::TYPE c = l_filled<C>(l_keys(0, state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(C::sum(c));
    l_per_op(state, state.range(0));
}

// 1e3 to 1e6 timed normally; 1e7 once, to keep the run short.
#define L_SIZES(bm)                                                                                                    \
    BENCHMARK_TEMPLATE(bm, DENSE_SET)->RangeMultiplier(10)->Range(1000, 1000000);                                      \
    BENCHMARK_TEMPLATE(bm, STD_SET)->RangeMultiplier(10)->Range(1000, 1000000);                                        \
    BENCHMARK_TEMPLATE(bm, DENSE_MAP)->RangeMultiplier(10)->Range(1000, 1000000);                                      \
    BENCHMARK_TEMPLATE(bm, STD_MAP)->RangeMultiplier(10)->Range(1000, 1000000);                                        \
    BENCHMARK_TEMPLATE(bm, DENSE_SET)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);                    \
    BENCHMARK_TEMPLATE(bm, STD_SET)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);                      \
    BENCHMARK_TEMPLATE(bm, DENSE_MAP)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);                    \
    BENCHMARK_TEMPLATE(bm, STD_MAP)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond)

// Each of these lines registers 20 runs: four container kinds at four sizes from 1e3 to 1e6, plus
// one run of each kind at 1e7.
L_SIZES(BM_insert);
L_SIZES(BM_find_hit);
L_SIZES(BM_find_miss);
L_SIZES(BM_erase);
L_SIZES(BM_iterate);

// Argument-name table of a Tcl command: a dozen names, looked up by text
// that lives elsewhere than the stored keys.
const char* const s_arg_names[] = {"-period", "-clock",  "-from",    "-to",   "-through", "-setup",
                                   "-hold",   "-corner", "-verbose", "-file", "-limit",   "-name"};
constexpr int s_num_args = sizeof(s_arg_names) / sizeof(s_arg_names[0]);

// Copying the names into strings gives every probe a different address from the stored key, so a
// lookup succeeds only by comparing text. The added miss differs from "-period" in its last
// character alone.
std::vector<std::string> l_probe_texts()
{
    std::vector<std::string> texts(s_arg_names, s_arg_names + s_num_args);
    texts.push_back("-periods");  // one miss per round
    return texts;
}

void BM_names_ktl_hash(benchmark::State& state)
{
    // The key type is a bare pointer, so the characters must outlive the table; string literals
    // do.
    KTL_HASH<char const*, int, KTL_CSTR_OPS> table;
    for (int i = 0; i < s_num_args; ++i) table[s_arg_names[i]] = i;
    const std::vector<std::string> texts = l_probe_texts();
    for (auto _ : state) {
        int total = 0;
        for (const std::string& t : texts) {
            const int* value = table.find(t.c_str());
            // A miss is told by the null pointer and not by the value, since "-period" is stored
            // with the valid value 0. One round adds 0 to 11 and then -1 for the miss, 65 in all.
            total += value ? *value : -1;
        }
        benchmark::DoNotOptimize(total);
    }
    // One iteration looks up 13 texts, the twelve names and the miss.
    l_per_op(state, static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_names_ktl_hash);

void BM_names_std_string_map(benchmark::State& state)
{
    // This table owns copies of its keys, unlike the pointer-keyed one. Contents, probes and the
    // total of 65 per round are meant to match, so the two times can be compared.
    std::unordered_map<std::string, int> table;
    for (int i = 0; i < s_num_args; ++i) table[s_arg_names[i]] = i;
    const std::vector<std::string> texts = l_probe_texts();
    for (auto _ : state) {
        int total = 0;
        for (const std::string& t : texts) {
            // Callers hold a const char*, so the key string is built per lookup.
            auto it = table.find(std::string(t.c_str()));
            total += it != table.end() ? it->second : -1;
        }
        benchmark::DoNotOptimize(total);
    }
    l_per_op(state, static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_names_std_string_map);

}  // namespace
