// The register-property database: n entries through each of the builder's
// five operations, then the ".nvd" model file written and read back
// through the model handler. The counter ns_per_entry is the time per
// entry (of n).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/nvd/nvd_rtm_database.h"
#include "rtm/flow/rtm_nvd_handover.h"
#include "rtm/report/rtm_nvd_database_builder.h"

namespace {

void BM_NvdBuildSaveLoad(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    char pattern[] = "/tmp/rtm_bench_nvd_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = pattern;
    const std::string file = dir + "/design.rtm.nvd";
    RTM_NVD_MODEL_HANDLER handler("rtm", RTM_NVD_MODEL::get_pdb_type_extension());
    const KDB_PATH path("design", "rtm");
    size_t read_back = 0;
    for (auto _ : state) {
        auto model = std::make_unique<RTM_NVD_MODEL>();
        model->set_object(new NVD_RTM_DATABASE());
        RTM_NVD_DATABASE_BUILDER builder(model->get_object());
        for (unsigned int i = 0; i < n; ++i) {
            const HDB_NAME_GUID name(i, i % 3);
            builder.add_drix_re_reg(name, i);
            NVD_RTM_ITERM_INFO iterm;
            iterm.m_atom_name = HDB_NAME_GUID(i + 1, 1);
            iterm.m_port_type = static_cast<std::uint16_t>(i % 17);
            builder.add_drix_iterm_reg(name, iterm);
            builder.add_re_dt_info(i, NVD_RTM_DONT_TOUCH_INFO("routing element text", true, false));
            builder.add_atom_dt_info(name, NVD_RTM_DONT_TOUCH_INFO("atom text", false, false));
            builder.add_required_reg(name);
        }
        if (!handler.write_model_to_file(model.get(), KDB_FILE(FIO_PATH(file)), true)) {
            state.SkipWithError("write failed");
            break;
        }
        std::unique_ptr<KDB_MODEL> read(handler.read_model_from_file(path, KDB_FILE(FIO_PATH(file))));
        const RTM_NVD_MODEL* typed = dynamic_cast<const RTM_NVD_MODEL*>(read.get());
        read_back = typed == nullptr || typed->get_object() == nullptr ? 0 : typed->get_object()->m_re_regs.size();
        benchmark::DoNotOptimize(read_back);
    }
    if (read_back != n) state.SkipWithError("the round trip lost entries");
    state.counters["ns_per_entry"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_NvdBuildSaveLoad)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
