// The generic database's write-then-read round trip through its model file:
// rtm_write_to_generic_rtm_db of a database of n clock names, then, as a
// new process would, rtm_get_generic_rtm_db reading the file back. The
// counter ns_per_entry is the time per entry.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/gen/gen_path.h"
#include "host/khd/khd.h"
#include "rtm/report/rtm_generic_database.h"

namespace {

void BM_GenericDbRoundTrip(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    char pattern[] = "/tmp/rtm_bench_generic_db_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = pattern;
    gen_set_db_dir_path_string(dir);
    KDB_MODEL_SERVICE* service = KHD_ROOT::get()->get_model_service();
    service->reset();

    RTM_GENERIC_DATABASE db;
    for (int i = 0; i < n; ++i) db.m_c_cycle_map["clock_domain_" + std::to_string(i)] = i % 7;
    size_t read_back = 0;
    for (auto _ : state) {
        rtm_write_to_generic_rtm_db(db);
        service->reset();
        const RTM_GENERIC_DATABASE* copy = rtm_get_generic_rtm_db();
        read_back = copy == nullptr ? 0 : copy->m_c_cycle_map.size();
        benchmark::DoNotOptimize(read_back);
    }
    if (read_back != static_cast<size_t>(n)) state.SkipWithError("the round trip lost entries");
    state.counters["ns_per_entry"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    service->reset();
    gen_set_db_dir_path_string("");
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_GenericDbRoundTrip)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
