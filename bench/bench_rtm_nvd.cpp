// The register-property database: n entries through each of the builder's
// five operations, then the ".nvd" model file written and read back
// through the model handler. The counter ns_per_entry is the time per
// entry (of n).
//
// The report's fill of that database over a generated dual graph of n
// edges: a bipartite graph whose even nodes sit at lag 0 and odd nodes at
// lag 1, so that exactly one end of every edge is at lag 0. Seven in eight
// edges lie on routing-element slots of their own, one in eight on a
// flip-flop's register slot with a minimum of one register; one node in
// three holds a don't-touch reason. The counter ns_per_edge is the time per
// edge (of n).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <vector>

#include "host/nvd/nvd_rtm_database.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/flow/rtm_nvd_handover.h"
#include "rtm/report/rtm_nvd_database_builder.h"
#include "rtm/report/rtm_report_nvd.h"
#include "tests/support/rtm_test_graphs.h"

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

class L_FILL_FIXTURE : protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
public:
    explicit L_FILL_FIXTURE(unsigned int n) : RTM_TEST_HOST_NETLIST(false)
    {
        m_cap = std::make_unique<RTM_NODE_CAPACITY_TORVEX10>(nullptr, nullptr);
        // The slots: routing-element sites in chains of eight, each chain
        // ending in a flip-flop's data input.
        std::vector<const TDB_NODE*> keepers(n, nullptr);
        TDB_NODE* prev = nullptr;
        for (unsigned int e = 0; e < n; ++e) {
            if (e % 8 == 7) {
                const FF f = ff("f" + std::to_string(e));
                edge(prev, f.d);
                keepers[e] = f.reg;
                prev = f.q;
                continue;
            }
            TDB_NODE* site = re_site("k" + std::to_string(e));
            if (prev != nullptr) edge(prev, site);
            keepers[e] = site;
            prev = site;
        }
        m_atoms.assign_instance_names();
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
        // Nodes 1..k (k even); edge e joins node a = e % k with a node at an
        // odd distance from it, so its ends differ in parity.
        const unsigned int k = n < 4 ? 2 : n / 2 - (n / 2) % 2;
        m_rdg->create_host_node();
        std::vector<std::vector<unsigned int>> in(k + 1), out(k + 1);
        for (unsigned int e = 0; e < n; ++e) {
            const bool required = e % 8 == 7;
            m_rdg->create_edge(rtm_test_slot_params(slot_of(keepers[e]), required ? 1 : 0, 1, required ? 1 : 0));
            const unsigned int a = e % k;
            const unsigned int b = (a + 1 + 2 * ((e / k) % (k / 2))) % k;
            out[a + 1].push_back(e);
            in[b + 1].push_back(e);
        }
        for (unsigned int v = 1; v <= k; ++v) m_rdg->create_node(in[v], out[v]);
        m_solution = std::make_unique<RTM_RETIMING_SOLUTION>(m_rdg.get());
        for (unsigned int v = 1; v <= k; ++v) m_solution->set_r(v, v % 2 == 0 ? 0 : 1);
        const int reasons[] = {RTM_DONT_TOUCH::DT_MULTI_REQS_COMB_1, RTM_DONT_TOUCH::DT_CROSS_CLK_TRANSFER_COMB,
                               RTM_DONT_TOUCH::DT_MULTI_CLK_TRANSFERS_COMB};
        for (unsigned int v = 3; v <= k; v += 3) {
            RTM_DONT_TOUCH dt;
            dt.m_rdg_node_id = v;
            dt.m_types.set(reasons[(v / 3) % 3]);
            m_dt->add_dont_touch(dt);
        }
    }
    ~L_FILL_FIXTURE()
    {
        m_solution.reset();
        release_build_inputs();
    }
    RTM_NVD_FILL_RUN run() const
    {
        RTM_NVD_FILL_RUN r;
        r.dual_graph = m_rdg.get();
        r.cumulative_solution = m_solution.get();
        r.slot_mgr = m_mgr.get();
        r.dont_touch_mgr = m_dt.get();
        r.rnl_netlist = &m_view;
        return r;
    }

private:
    std::unique_ptr<RTM_RETIMING_SOLUTION> m_solution;
};

void BM_NvdFillRegPropertyInfo(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    L_FILL_FIXTURE fixture(n);
    const RTM_NVD_FILL_RUN run = fixture.run();
    size_t entries = 0;
    for (auto _ : state) {
        NVD_RTM_DATABASE db;
        RTM_NVD_DATABASE_BUILDER builder(&db);
        rtm_nvd_build_reg_property_info(run, builder);
        entries = db.m_re_dont_touch.size() + db.m_atom_dont_touch.size() + db.m_required_regs.size();
        benchmark::DoNotOptimize(entries);
    }
    if (entries == 0) state.SkipWithError("the fill recorded nothing");
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["ns_per_edge"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

}  // namespace

BENCHMARK(BM_NvdFillRegPropertyInfo)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NvdBuildSaveLoad)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
