// Recommendations and the report's chains.
//
// Searches: the timing end points behind a node (rtm_get_transfers) on
// generated host netlists of n combinational nodes, forward from an input
// pin and backward from an output pin:
//   - "chain": pin -> n0 -> ... -> n(n-1) -> pin, the deepest search;
//   - "mesh": 64 rows of n/64 columns, every node feeding the nodes of its
//     own and the next row in the next column, one input pin before the
//     first column and one output pin per row after the last, so that most
//     nodes are reached along two edges.
// The counter ns_per_node is the time per node (of n); the goal is linear
// time.
//
// Recommendations: post-fit run states of generated register pipelines
// (bench_write_generated_blif) whose every register slot carries a
// don't-touch record with several slot reasons, all lags 0 and the
// generator's test option on, so that every clocked slot gives one
// recommendation per restriction type. Timed per recommendation
// (ns_per_rec): the generation alone, the filing into the report's default
// classification tree, and the propagate and table-report visits of every
// super clock transfer. The goal is at most 1.5x more per recommendation
// from the largest size to the one before (1e5 over 1e4 here).
//
// Chains: the "Critical Chain Details" table and the locate string of one
// chain of n entries (paths of 100 entries over the nodes of a generated
// run state, in node order, again from the first node when the chain is
// longer). Goal: linear (ns_per_entry flat).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rtm_netlist_gen.h"
#include "bench/bench_rtm_run_state.h"
#include "host/dmgr/dmgr.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/dual_graph/rtm_dual_graph.h"
#include "rtm/hold/rtm_nc_analyzer.h"
#include "rtm/netlist/rtm_node_capacity.h"
#include "rtm/netlist/rtm_rnl_netlist.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_classifier.h"
#include "rtm/recommendations/rtm_recommendation_generator.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"
#include "rtm/report/rtm_report.h"
#include "rtm/restrictions/rtm_dont_touch.h"
#include "rtm/timing/rtm_common_timing_analysis.h"
#include "rtm/timing/rtm_timing_analysis_iterator.h"
#include "tests/support/rtm_test_graphs.h"

namespace {

class L_SEARCH_FIXTURE : protected RTM_TEST_HOST_NETLIST, protected RTM_TEST_BUILD_INPUTS
{
public:
    L_SEARCH_FIXTURE(int n, bool mesh) : RTM_TEST_HOST_NETLIST(false)
    {
        m_in = pin("p", true);
        if (!mesh) {
            TDB_NODE* prev = m_in;
            for (int i = 0; i < n; ++i) {
                TDB_NODE* next = node("n" + std::to_string(i));
                edge(prev, next);
                prev = next;
            }
            m_out = pin("o", false);
            edge(prev, m_out);
        } else {
            const int rows = 64;
            const int columns = n / rows > 0 ? n / rows : 1;
            std::vector<TDB_NODE*> column(rows, nullptr);
            for (int c = 0; c < columns; ++c) {
                std::vector<TDB_NODE*> next(rows, nullptr);
                for (int r = 0; r < rows; ++r) {
                    next[r] = node("n" + std::to_string(c) + "_" + std::to_string(r));
                    if (c == 0) {
                        edge(m_in, next[r]);
                        continue;
                    }
                    edge(column[r], next[r]);
                    edge(column[(r + rows - 1) % rows], next[r]);
                }
                column.swap(next);
            }
            for (int r = 0; r < rows; ++r) {
                TDB_NODE* out = pin("o" + std::to_string(r), false);
                edge(column[r], out);
                if (r == 0) m_out = out;
            }
        }
        m_cap = std::make_unique<RTM_NODE_CAPACITY_NO_RES>(false);
        make_build_inputs(&m_view, &m_tdb, &m_atoms);
    }
    ~L_SEARCH_FIXTURE() { release_build_inputs(); }

    size_t search(bool forward) const
    {
        return rtm_get_transfers(RNL_NODE_P(forward ? m_in : m_out), forward, *m_mgr, nullptr).size();
    }

private:
    TDB_NODE* m_in = nullptr;
    TDB_NODE* m_out = nullptr;
};

void l_search(benchmark::State& state, bool mesh, bool forward)
{
    const int n = static_cast<int>(state.range(0));
    L_SEARCH_FIXTURE fixture(n, mesh);
    size_t found = 0;
    for (auto _ : state) {
        found = fixture.search(forward);
        benchmark::DoNotOptimize(found);
    }
    state.counters["end_points"] = static_cast<double>(found);
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_TransfersChainForward(benchmark::State& state) { l_search(state, false, true); }
void BM_TransfersChainBackward(benchmark::State& state) { l_search(state, false, false); }
void BM_TransfersMeshForward(benchmark::State& state) { l_search(state, true, true); }
void BM_TransfersMeshBackward(benchmark::State& state) { l_search(state, true, false); }

BENCHMARK(BM_TransfersChainForward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersChainBackward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersMeshForward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransfersMeshBackward)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// --- Recommendations -----------------------------------------------------------------------

// Counts what it is given and frees it at once.
class L_COUNTER : public RTM_RECOMMENDATION_CLASSIFIER
{
public:
    L_COUNTER() : RTM_RECOMMENDATION_CLASSIFIER(true) {}
    bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE&) override
    {
        delete rec;
        ++m_count;
        return true;
    }
    void clear_recommendations() override {}
    void accept_visitor(RTM_CLASSIFIER_VISITOR&) override {}
    int get_deep_count() const override { return static_cast<int>(m_count); }
    void set_deep_count(int) override {}
    int get_classifier_count() const override { return 0; }
    bool get_context_string(std::string&, RTM_RECOMMENDATION*, RTM_FLOW_STATE&) override { return false; }
    void get_descriptor_string(std::string&, RTM_RECOMMENDATION*, int) override {}

    size_t m_count = 0;
};

// Keeps what it is given, in filing order.
class L_HOLDER : public RTM_RECOMMENDATION_CLASSIFIER
{
public:
    L_HOLDER() : RTM_RECOMMENDATION_CLASSIFIER(true) {}
    bool classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE&) override
    {
        m_recs.emplace_back(rec);
        return true;
    }
    void clear_recommendations() override { m_recs.clear(); }
    void accept_visitor(RTM_CLASSIFIER_VISITOR&) override {}
    int get_deep_count() const override { return static_cast<int>(m_recs.size()); }
    void set_deep_count(int) override {}
    int get_classifier_count() const override { return 0; }
    bool get_context_string(std::string&, RTM_RECOMMENDATION*, RTM_FLOW_STATE&) override { return false; }
    void get_descriptor_string(std::string&, RTM_RECOMMENDATION*, int) override {}

    std::vector<std::unique_ptr<RTM_RECOMMENDATION>> m_recs;
};

// Reasons of the records, those keyed by slot kept: several restriction
// types per slot.
const int l_reasons[] = {16, 17, 22, 23, 33, 34, 39, 40, 43, 51};

// The run state of a generated pipeline with a record on every register
// slot and all lags 0; null (with the reason) when the build stopped.
RTM_FLOW_STATE* l_rec_state(int stages, std::string& stop)
{
    BENCH_RUN_STATE_SETUP setup;
    setup.make_path = [stages] { return bench_write_generated_blif(stages); };
    setup.remove_file = true;
    BENCH_RUN_STATE& r = bench_run_state("rec" + std::to_string(stages), setup);
    if (r.state == nullptr || r.state->dual_graph() == nullptr) {
        stop = r.build_stop.empty() ? std::string("no dual graph") : r.build_stop;
        return nullptr;
    }
    RTM_FLOW_STATE& fs = *r.state;
    DMGR_UTILITY::set_current_device(r.session->design().device.get());
    if (fs.cumulative_solution() == nullptr) fs.make_cumulative_solution();
    fs.cumulative_solution()->set_zero();
    const RTM_DUAL_GRAPH& dg = *fs.dual_graph();
    for (unsigned int id = 0; id < dg.get_num_edges(); ++id) {
        const int slot = dg.get_edge(id).get_drix_slot_id();
        if (fs.dont_touch_mgr()->dont_touch_exists(slot)) continue;
        RTM_DONT_TOUCH dt(17, slot);
        for (int reason : l_reasons)
            if (RTM_DONT_TOUCH::get_type_group(static_cast<RTM_DONT_TOUCH::TYPE>(reason), false) ==
                RTM_DONT_TOUCH::DRIX_SLOT_TYPE)
                dt.m_types.set(reason);
        fs.dont_touch_mgr()->add_dont_touch(dt);
    }
    return &fs;
}

// The generator's test option for the scope: untouched edges count.
struct L_TEST_GENERATOR
{
    L_TEST_GENERATOR() { RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value = true; }
    ~L_TEST_GENERATOR() { RTM_CFG::RTM_TEST_RECOMMENDATION_GENERATOR.m_value = false; }
};

void l_per_rec(benchmark::State& state, double seconds, long runs, size_t recs)
{
    state.counters["recommendations"] = static_cast<double>(recs);
    state.counters["ns_per_rec"] = runs == 0 || recs == 0 ? 0.0 : seconds / static_cast<double>(runs) * 1e9 / recs;
}

void BM_RecommendationsGenerate(benchmark::State& state)
{
    std::string stop;
    RTM_FLOW_STATE* fs = l_rec_state(static_cast<int>(state.range(0)), stop);
    if (fs == nullptr) return state.SkipWithError(("run state stopped at: " + stop).c_str());
    L_TEST_GENERATOR test_option;
    size_t recs = 0;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        L_COUNTER counter;
        const auto start = std::chrono::steady_clock::now();
        RTM_RECOMMENDATION_GENERATOR(*fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE)
            .generate_recommendations(&counter);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        recs = counter.m_count;
    }
    l_per_rec(state, seconds, runs, recs);
}

void BM_RecommendationsFileDefaultTree(benchmark::State& state)
{
    std::string stop;
    RTM_FLOW_STATE* fs = l_rec_state(static_cast<int>(state.range(0)), stop);
    if (fs == nullptr) return state.SkipWithError(("run state stopped at: " + stop).c_str());
    L_TEST_GENERATOR test_option;
    size_t recs = 0;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        L_HOLDER holder;
        RTM_RECOMMENDATION_GENERATOR(*fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE).generate_recommendations(&holder);
        recs = holder.m_recs.size();
        auto root = std::make_unique<RTM_ROOT_CLASSIFICATION_SCHEME>();
        RTM_REPORT::build_default_classification_scheme(*root);
        const auto start = std::chrono::steady_clock::now();
        for (std::unique_ptr<RTM_RECOMMENDATION>& rec : holder.m_recs)
            root->get_classifier()->classify_recommendation(rec.release(), *fs);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    l_per_rec(state, seconds, runs, recs);
}

void BM_RecommendationsVisitPerSuperct(benchmark::State& state)
{
    std::string stop;
    RTM_FLOW_STATE* fs = l_rec_state(static_cast<int>(state.range(0)), stop);
    if (fs == nullptr) return state.SkipWithError(("run state stopped at: " + stop).c_str());
    L_TEST_GENERATOR test_option;
    if (fs->timing_analysis() == nullptr || fs->timing_analysis()->m_common_timing_analysis == nullptr)
        return state.SkipWithError("no timing analysis");
    const int supercts =
        static_cast<int>(fs->timing_analysis()->m_common_timing_analysis->get_domain_mgr().get_num_superct());
    size_t recs = 0;
    size_t rows = 0;
    double seconds = 0;
    long runs = 0;
    for (auto _ : state) {
        // A fresh tree per run: the propagator adds to the deep counts.
        RTM_ROOT_CLASSIFICATION_SCHEME root;
        RTM_REPORT::build_default_classification_scheme(root);
        L_COUNTER counter;
        RTM_RECOMMENDATION_GENERATOR(*fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE)
            .generate_recommendations(&counter);
        recs = counter.m_count;
        RTM_RECOMMENDATION_GENERATOR(*fs, RTM_RECOMMENDATION::RECOMMENDATION_MESSAGE)
            .generate_recommendations(root.get_classifier());
        const auto start = std::chrono::steady_clock::now();
        rows = 0;
        for (int s = 0; s < supercts; ++s) {
            RTM_PROPAGATE_VISITOR propagate(*fs, s);
            root.get_classifier()->accept_visitor(propagate);
            std::vector<std::string> table_rows;
            RTM_TABLE_REPORT_VISITOR table(*fs, &table_rows, s);
            root.get_classifier()->accept_visitor(table);
            rows += table_rows.size();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["supercts"] = supercts;
    l_per_rec(state, seconds, runs, recs);
}

// Seven recommendations per stage: 143 to 14300 stages give about 1e3 to
// 1e5 recommendations (the 14300-stage run state takes about 6 GB, so 1e6
// is out of reach here). The three of one size are registered together so
// that each run state is built once.
#define L_RECOMMENDATION_BENCHMARKS(STAGES)                                                                            \
    BENCHMARK(BM_RecommendationsGenerate)->Arg(STAGES)->Unit(benchmark::kMillisecond);                                 \
    BENCHMARK(BM_RecommendationsFileDefaultTree)->Arg(STAGES)->Unit(benchmark::kMillisecond);                          \
    BENCHMARK(BM_RecommendationsVisitPerSuperct)->Arg(STAGES)->Unit(benchmark::kMillisecond)
L_RECOMMENDATION_BENCHMARKS(143);
L_RECOMMENDATION_BENCHMARKS(1430);
L_RECOMMENDATION_BENCHMARKS(14300);

// --- Chains -------------------------------------------------------------------------------

void l_chain(benchmark::State& state, bool locate)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::string stop;
    // The largest run state above; a chain longer than its node count
    // walks the nodes again.
    RTM_FLOW_STATE* fs = l_rec_state(14300, stop);
    if (fs == nullptr) return state.SkipWithError(("run state stopped at: " + stop).c_str());
    const RNL_NETLIST* rnl = fs->rnl_netlist();
    RTM_NC_PATHS paths;
    size_t entries = 0;
    const int num_nodes = rnl->get_rtm_netlist()->get_num_nodes();
    for (int k = 0; k < 4 * num_nodes && entries < n; ++k) {
        const RNL_NODE_P node = rnl->find_node(k % num_nodes);
        if (!node) continue;
        if (paths.empty() || paths.back().size() == 100) paths.emplace_back();
        RTM_NC_PATH_ENTRY entry(node);
        entry.m_is_long = true;
        paths.back().push_back(entry);
        ++entries;
    }
    if (entries < n) return state.SkipWithError("too few nodes");
    RTM_REPORT report(fs, false, true);
    double seconds = 0;
    long runs = 0;
    size_t out_size = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (locate) {
            std::string loc;
            report.build_loc_critical_chain_string(paths, loc);
            out_size = loc.size();
        } else {
            RDB_TCL_TABLE_OBJECT* table = nullptr;
            RTM_REPORT::RTM_CRITICAL_CHAIN_INFO info;
            std::vector<std::string> names;
            report.build_critical_chain_table(table, RTM_CHAIN::RTL_LOOP_TYPE, paths, info, names);
            out_size = table->get_row_count();
            delete table;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    state.counters["output"] = static_cast<double>(out_size);
    state.counters["ns_per_entry"] = runs == 0 ? 0.0 : seconds / static_cast<double>(runs) * 1e9 / n;
}

void BM_ChainTable(benchmark::State& state) { l_chain(state, false); }
void BM_ChainLocateString(benchmark::State& state) { l_chain(state, true); }

BENCHMARK(BM_ChainTable)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainLocateString)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
